# Browses: the list part and its three pieces (the viewport over a row source,
# the key and mouse table, the update strategies with in-place row editing),
# the list written out to a CSV file,
# row sources and header sort, the list model and view, the browse window.
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/background_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/background_sort.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_model.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_part.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_part.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_spec.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_view.h
  ${CMAKE_CURRENT_LIST_DIR}/browse_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/browse_window.h
  ${CMAKE_CURRENT_LIST_DIR}/csv_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_export.h
  ${CMAKE_CURRENT_LIST_DIR}/csv_export_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_export_window.h
  ${CMAKE_CURRENT_LIST_DIR}/csv_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_text.h
  ${CMAKE_CURRENT_LIST_DIR}/form_updates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form_updates.h
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.h
  ${CMAKE_CURRENT_LIST_DIR}/in_place_updates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_place_updates.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.h
  ${CMAKE_CURRENT_LIST_DIR}/list_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_input.h
  ${CMAKE_CURRENT_LIST_DIR}/list_updates.h
  ${CMAKE_CURRENT_LIST_DIR}/list_viewport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/list_viewport.h
  ${CMAKE_CURRENT_LIST_DIR}/locator_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locator_value.h
  ${CMAKE_CURRENT_LIST_DIR}/row_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_editor.h
  ${CMAKE_CURRENT_LIST_DIR}/row_source.h
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.h
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.h
  ${CMAKE_CURRENT_LIST_DIR}/tick_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tick_icon.h
)
