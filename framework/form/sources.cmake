# Forms: the record form with its lookups, and the calendar.
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/calendar_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_window.h
  ${CMAKE_CURRENT_LIST_DIR}/form_spec.h
  ${CMAKE_CURRENT_LIST_DIR}/form_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_window.h
)
