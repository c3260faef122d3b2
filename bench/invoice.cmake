# The invoice browse, sums and line saving over a million invoices against raw SQLite.
add_executable(bench_invoice ${CMAKE_CURRENT_LIST_DIR}/bench_invoice.cpp)
target_link_libraries(bench_invoice PRIVATE corvell_sales corvell_purchasing PkgConfig::SQLITE3)
