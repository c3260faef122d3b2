# The file-upgrade service: layout book, table conversion, database copy, bad-file marker.
target_sources(corvell_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/upgrade_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_book.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_copy.cpp
)
