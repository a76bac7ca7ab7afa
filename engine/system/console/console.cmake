# The drop-down console: its lines, commands and variables, the system
# commands, the editor and the drawing.
orq_add_engine_module(orq_console)
target_sources(orq_console PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console_draw.cpp)
