# The render system: the render state and frame, the renderer plug-in
# loader, the resource cache, textures, generated textures and materials,
# meshes, the sphere mesh, bounds and the collision tests, light intensity,
# shadow casters and shadow volumes,
# scenes, scene nodes and the scene transform, skins and key blocks,
# face-image atlases and the scene file reader; sprites and sprite sets, the
# star field and lens flares.
target_sources(orq_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/render_system.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_cache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_standins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proc_texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/material.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vertex_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_refs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sphere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/light_intensity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shadow_caster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shadow_volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_transform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sprite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene_instance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/atlas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tlh_reader.cpp)
