# Display pictures, list formats and the entry fields that use them.
corvell_add_test(tst_picture SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_picture.cpp LIBS corvell_framework_core)
corvell_add_test(tst_list_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_list_format.cpp LIBS corvell_framework_core)
corvell_add_test(tst_picture_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_picture_edit.cpp LIBS corvell_framework)
