# The employee browse over a million records against raw SQLite.
add_executable(bench_browse ${CMAKE_CURRENT_LIST_DIR}/bench_browse.cpp)
target_link_libraries(bench_browse PRIVATE corvell_purchasing Qt6::Test PkgConfig::SQLITE3)
# The invoice list written to a CSV file over a million records against a raw SELECT written out.
add_executable(bench_csv_export ${CMAKE_CURRENT_LIST_DIR}/bench_csv_export.cpp)
target_link_libraries(bench_csv_export PRIVATE corvell_sales PkgConfig::SQLITE3)
