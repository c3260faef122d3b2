# Start-up to the frame shown against a bare window, each in a process of its own.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/bench_startup.cpp)
target_link_libraries(bench_startup PRIVATE corvell_shell)
