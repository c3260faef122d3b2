# Entry fields and list cells that show and read values through display pictures.
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cell_delegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cell_delegate.h
  ${CMAKE_CURRENT_LIST_DIR}/memo_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memo_edit.h
  ${CMAKE_CURRENT_LIST_DIR}/picture_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_edit.h
  ${CMAKE_CURRENT_LIST_DIR}/picture_validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_validator.h
)
