# The settings store (Corvell.INI).
target_sources(corvell_platform PRIVATE settings_store.cpp)
