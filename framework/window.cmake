# The window layer: execution contexts, the procedure registry, the window
# manager and builder, browses, forms, lookups, the calendar and window positions.
target_link_libraries(corvell_framework PUBLIC corvell_dictionary)
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/request.h
  ${CMAKE_CURRENT_LIST_DIR}/window_def.h
  ${CMAKE_CURRENT_LIST_DIR}/window_builder.h
  ${CMAKE_CURRENT_LIST_DIR}/window_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_host.h
  ${CMAKE_CURRENT_LIST_DIR}/window_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_position.h
  ${CMAKE_CURRENT_LIST_DIR}/window_position.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/window_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/procedure_registry.h
  ${CMAKE_CURRENT_LIST_DIR}/procedure_registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/execution_context.h
  ${CMAKE_CURRENT_LIST_DIR}/execution_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace.h
  ${CMAKE_CURRENT_LIST_DIR}/workspace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/field_owner.h
  ${CMAKE_CURRENT_LIST_DIR}/field_owner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_source.h
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.h
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.h
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.h
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_sort.h
  ${CMAKE_CURRENT_LIST_DIR}/background_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_spec.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_model.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_view.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_part.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_part.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_window.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_spec.h
  ${CMAKE_CURRENT_LIST_DIR}/form_window.h
  ${CMAKE_CURRENT_LIST_DIR}/form_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/calendar_window.h
  ${CMAKE_CURRENT_LIST_DIR}/calendar_window.cpp
)
