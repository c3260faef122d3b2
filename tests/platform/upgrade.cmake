# The file-upgrade service.
corvell_add_test(tst_upgrade_service SOURCES tst_upgrade_service.cpp LIBS corvell_platform)
corvell_add_server_test(tst_upgrade_service)
# The server engine's maintenance side, on the test server.
corvell_add_server_only_test(tst_pg_maintenance SOURCES tst_pg_maintenance.cpp LIBS corvell_platform)
# Its change mark and compaction read the server as a whole (snapshots, the
# oldest transaction still running): other server tests' work beside it would
# move them, so it runs alone.
set_tests_properties(tst_pg_maintenance_pg PROPERTIES RUN_SERIAL TRUE)
