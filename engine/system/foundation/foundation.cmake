# Foundation services: system context, memory interfaces, strings, XML,
# registry, logging, message boxes and folders.
orq_add_engine_module(orq_foundation)
target_sources(orq_foundation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/system_context.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xml.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp)
if(ORQ_WINDOWS)
  target_sources(orq_foundation PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/memory_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/log_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/registry_win32.cpp)
  target_link_libraries(orq_foundation PUBLIC user32 gdi32 shell32 advapi32)
else()
  target_sources(orq_foundation PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/memory_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/log_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/registry_posix.cpp)
endif()
