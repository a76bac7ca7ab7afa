# 2D display: the driver loader and the host's display sequences, the
# software drawing callbacks and pixel combiners (also compiled into the
# ZEG_DIB plug-in), and the bitmap fonts with their SPC sheets.
orq_add_engine_module(orq_display)
target_sources(orq_display PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/display_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spc.cpp)
