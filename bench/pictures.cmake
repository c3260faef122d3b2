# Formatting cost per list cell against QString::number.
add_executable(bench_picture ${CMAKE_CURRENT_LIST_DIR}/bench_picture.cpp)
target_link_libraries(bench_picture PRIVATE corvell_framework_core)
