# The file-upgrade service: layout book, table conversion, database copy, bad-file marker.
target_sources(corvell_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/upgrade_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_copy.cpp
  # The server engine's maintenance side and its table work.
  ${CMAKE_CURRENT_LIST_DIR}/pg_maintenance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pg_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pg_layout_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pg_snapshot.cpp
)
