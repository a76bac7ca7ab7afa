# Application base, main window and message pump; keyboard and mouse
# clients; processor, clock and Windows identification.
orq_add_engine_module(orq_platform)
target_sources(orq_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/osversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tracker.cpp)
if(ORQ_WINDOWS)
  target_sources(orq_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/clock_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/dinput_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/input_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/osversion_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/window_win32.cpp)
  target_link_libraries(orq_platform PUBLIC user32 gdi32 shell32 dinput dxguid winmm)
else()
  target_sources(orq_platform PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/clock_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/input_posix.cpp)
endif()
