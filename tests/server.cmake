# The server runs of the tests: the same executables once more on a fresh
# database of a throwaway cluster, labelled "postgres" (ctest -L postgres runs
# only them, -LE postgres skips them). The cluster is CORVELL_TEST_PG's when set
# (scripts/test starts one), else the one the fixture pg_cluster starts before
# them and stops after them, found through the file it writes in the build
# directory (CORVELL_TEST_PG_FILE); so plain ctest, -L and -R work in build/.
if(NOT TARGET PkgConfig::LIBPQ)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()

set(CORVELL_SERVER_TEST_ENV QT_QPA_PLATFORM=offscreen CORVELL_TEST_ENGINE=postgres
    CORVELL_TEST_PG_FILE=${CMAKE_BINARY_DIR}/test-pg.conninfo)

add_test(NAME pg_cluster_start COMMAND ${CMAKE_SOURCE_DIR}/tests/server_cluster.sh start ${CMAKE_BINARY_DIR})
add_test(NAME pg_cluster_stop COMMAND ${CMAKE_SOURCE_DIR}/tests/server_cluster.sh stop ${CMAKE_BINARY_DIR})
set_tests_properties(pg_cluster_start PROPERTIES FIXTURES_SETUP pg_cluster LABELS postgres TIMEOUT 120)
set_tests_properties(pg_cluster_stop PROPERTIES FIXTURES_CLEANUP pg_cluster LABELS postgres TIMEOUT 120)

# corvell_add_server_test(<target>)
# Registers <target>_pg: the test executable <target> (already made by
# corvell_add_test) run on the server engine.
function(corvell_add_server_test target)
  add_test(NAME ${target}_pg COMMAND ${target})
  set_tests_properties(${target}_pg PROPERTIES
    ENVIRONMENT "${CORVELL_SERVER_TEST_ENV}" LABELS postgres TIMEOUT 600
    FIXTURES_REQUIRED pg_cluster)
endfunction()

# corvell_add_server_only_test(<name> SOURCES <files...> LIBS <targets...>)
# A test that means something on the server only (between workstations, say):
# built like any other, registered as <name>_pg alone.
function(corvell_add_server_only_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE corvell_test_support Qt6::Test ${T_LIBS})
  corvell_add_server_test(${name})
endfunction()
