# The purchase-order form's sums over a million order lines and the vendor browse
# over a hundred thousand vendors, against raw SQLite.
add_executable(bench_purchasing ${CMAKE_CURRENT_LIST_DIR}/bench_purchasing.cpp)
target_link_libraries(bench_purchasing PRIVATE corvell_purchasing Qt6::Test PkgConfig::SQLITE3)
