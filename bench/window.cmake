# The employee browse over a million records against raw SQLite.
add_executable(bench_browse ${CMAKE_CURRENT_LIST_DIR}/bench_browse.cpp)
target_link_libraries(bench_browse PRIVATE corvell_purchasing Qt6::Test PkgConfig::SQLITE3)
