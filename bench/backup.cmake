# A backup of a million-invoice database against copying the file with cp, and how long a save waits meanwhile.
add_executable(bench_backup ${CMAKE_CURRENT_LIST_DIR}/bench_backup.cpp)
target_link_libraries(bench_backup PRIVATE corvell_backup PkgConfig::SQLITE3)
