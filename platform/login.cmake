# The login library: users, Argon2id password hashes and rights per procedure.
target_sources(corvell_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/login_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pg_login_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/login_place.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_locks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_permissions.cpp
)
target_link_libraries(corvell_platform PRIVATE PkgConfig::SODIUM)
