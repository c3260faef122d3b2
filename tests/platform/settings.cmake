# The settings store (Corvell.INI).
corvell_add_test(tst_settings_store SOURCES tst_settings_store.cpp LIBS corvell_platform)
