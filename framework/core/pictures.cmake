# Display pictures and list formats: formatting and parsing of every shown value.
target_sources(corvell_framework_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.h
  ${CMAKE_CURRENT_LIST_DIR}/picture_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_format.h
  ${CMAKE_CURRENT_LIST_DIR}/picture_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_parse.h
  ${CMAKE_CURRENT_LIST_DIR}/list_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_format.h
)
