# Browses: row sources and paging, header sort, the list model and view, in-place row editing, the browse window.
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
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_sort.h
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keyed_source.h
  ${CMAKE_CURRENT_LIST_DIR}/row_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/row_editor.h
  ${CMAKE_CURRENT_LIST_DIR}/row_source.h
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sorted_source.h
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumb_scale.h
)
