# The presenter that shows standard messages as message boxes.
target_sources(corvell_framework PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/message_box_presenter.h
  ${CMAKE_CURRENT_LIST_DIR}/message_box_presenter.cpp
)
