# Storage engine against raw SQLite on an Invoice-shaped file.
add_executable(bench_storage ${CMAKE_CURRENT_LIST_DIR}/bench_storage.cpp)
target_link_libraries(bench_storage PRIVATE corvell_dictionary corvell_framework_core PkgConfig::SQLITE3)
