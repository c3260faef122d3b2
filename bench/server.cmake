# The storage benchmark's page and prime-plus-insert cases on the server engine
# against raw libpq, with the embedded engine's figures beside them. Runs on
# CORVELL_TEST_PG when set, else on a throwaway cluster of its own (scripts/pg-cluster).
if(NOT TARGET PkgConfig::LIBPQ)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()
add_executable(bench_server ${CMAKE_CURRENT_LIST_DIR}/bench_server.cpp)
target_link_libraries(bench_server PRIVATE corvell_dictionary corvell_framework_core PkgConfig::SQLITE3 PkgConfig::LIBPQ)
target_compile_definitions(bench_server PRIVATE CORVELL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
