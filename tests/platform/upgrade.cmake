# The file-upgrade service.
corvell_add_test(tst_upgrade_service SOURCES tst_upgrade_service.cpp LIBS corvell_platform)
corvell_add_server_test(tst_upgrade_service)
# The server engine's maintenance side, on the test server.
corvell_add_server_only_test(tst_pg_maintenance SOURCES tst_pg_maintenance.cpp LIBS corvell_platform)
