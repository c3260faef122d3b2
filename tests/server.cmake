# The server runs of the tests: the same executables once more on a fresh
# database of the throwaway cluster that scripts/test starts (CORVELL_TEST_PG),
# labelled "postgres" (ctest -L postgres runs only them, -LE postgres skips them).
if(NOT TARGET PkgConfig::LIBPQ)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
endif()

set(CORVELL_SERVER_TEST_ENV "QT_QPA_PLATFORM=offscreen;CORVELL_TEST_ENGINE=postgres")

# corvell_add_server_test(<target>)
# Registers <target>_pg: the test executable <target> (already made by
# corvell_add_test) run on the server engine.
function(corvell_add_server_test target)
  add_test(NAME ${target}_pg COMMAND ${target})
  set_tests_properties(${target}_pg PROPERTIES
    ENVIRONMENT "${CORVELL_SERVER_TEST_ENV}" LABELS postgres TIMEOUT 600)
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
