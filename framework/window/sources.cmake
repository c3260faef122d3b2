# Execution contexts and the program's services, the procedure registry, the window manager and builder
# with its control builders, window positions and the message-box presenter.
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls.h
  ${CMAKE_CURRENT_LIST_DIR}/execution_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/execution_context.h
  ${CMAKE_CURRENT_LIST_DIR}/field_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_owner.h
  ${CMAKE_CURRENT_LIST_DIR}/field_value.h
  ${CMAKE_CURRENT_LIST_DIR}/message_box_presenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box_presenter.h
  ${CMAKE_CURRENT_LIST_DIR}/procedure_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/procedure_registry.h
  ${CMAKE_CURRENT_LIST_DIR}/program_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_services.h
  ${CMAKE_CURRENT_LIST_DIR}/request.h
  ${CMAKE_CURRENT_LIST_DIR}/window_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_builder.h
  ${CMAKE_CURRENT_LIST_DIR}/window_def.h
  ${CMAKE_CURRENT_LIST_DIR}/window_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_host.h
  ${CMAKE_CURRENT_LIST_DIR}/window_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/window_position.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_position.h
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace.h
)

# The program's own icons (drawn by resources/icons/make_icons.sh), reached as ":/icons/<name>.png".
qt_add_resources(corvell_framework "corvell_icons"
  PREFIX "/icons"
  BASE "${PROJECT_SOURCE_DIR}/resources/icons"
  FILES
    ${PROJECT_SOURCE_DIR}/resources/icons/add.png
    ${PROJECT_SOURCE_DIR}/resources/icons/close.png
    ${PROJECT_SOURCE_DIR}/resources/icons/customer.png
    ${PROJECT_SOURCE_DIR}/resources/icons/delete.png
    ${PROJECT_SOURCE_DIR}/resources/icons/invoice.png
    ${PROJECT_SOURCE_DIR}/resources/icons/note.png
    ${PROJECT_SOURCE_DIR}/resources/icons/open.png
    ${PROJECT_SOURCE_DIR}/resources/icons/printer.png
    ${PROJECT_SOURCE_DIR}/resources/icons/select.png)
