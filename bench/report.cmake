# The report engine: a 3-page invoice to PDF against a hand-written QPdfWriter
# loop, and a 5,000-line invoice to pages (time and memory).
add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/bench_report.cpp)
target_link_libraries(bench_report PRIVATE corvell_sales)
