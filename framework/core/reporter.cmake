# The message table, the process-wide error reporter and its per-context side.
target_sources(corvell_framework_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/message_table.h
  ${CMAKE_CURRENT_LIST_DIR}/message_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_text.h
  ${CMAKE_CURRENT_LIST_DIR}/message_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/presenter.h
  ${CMAKE_CURRENT_LIST_DIR}/error_reporter.h
  ${CMAKE_CURRENT_LIST_DIR}/error_reporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_reporter.h
  ${CMAKE_CURRENT_LIST_DIR}/context_reporter.cpp
)
