# The file-upgrade service.
corvell_add_test(tst_upgrade_service SOURCES tst_upgrade_service.cpp LIBS corvell_platform)
