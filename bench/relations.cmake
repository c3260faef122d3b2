# Integrity rules against the same writes by hand.
add_executable(bench_relations ${CMAKE_CURRENT_LIST_DIR}/bench_relations.cpp)
target_link_libraries(bench_relations PRIVATE corvell_dictionary corvell_framework_core PkgConfig::SQLITE3)
