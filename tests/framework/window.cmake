# The window framework driven through real windows.
corvell_add_test(tst_window_framework
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window_framework.cpp ${CMAKE_CURRENT_LIST_DIR}/window_fixture.h
          ${CMAKE_CURRENT_LIST_DIR}/test_procedures.h
  LIBS corvell_framework)
corvell_add_test(tst_edit_in_place
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_edit_in_place.cpp ${CMAKE_CURRENT_LIST_DIR}/window_fixture.h
  LIBS corvell_framework)
