# The window framework driven through real windows.
corvell_add_test(tst_window_framework
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_framework.cpp ${CMAKE_CURRENT_LIST_DIR}/test_procedures.h
  LIBS corvell_framework)
corvell_add_test(tst_edit_in_place SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_edit_in_place.cpp LIBS corvell_framework)
# The parts of a list on their own: the viewport against a vector, the key table,
# cell placement, and the background sort.
corvell_add_test(tst_browse_parts SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_browse_parts.cpp LIBS corvell_framework)
# Column-header sorting while the whole file is sorted off the GUI thread.
corvell_add_test(tst_header_sort
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_header_sort.cpp ${CMAKE_CURRENT_LIST_DIR}/test_procedures.h
  LIBS corvell_framework)
