# The render system: the render state and frame, the renderer plug-in
# loader and the resource cache.
target_sources(orq_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/render_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_standins.cpp)
