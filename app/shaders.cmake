# The program's shader scripts, copied into the media folder beside it, and
# its shader and bump-mapping sources with the relief map they read.
set(ORQ_SHADER_SCRIPTS dot3.xml lamberttex.xml dot3spec.xml earth.xml sunclock.xml glow.xml)
set(ORQ_SHADER_OUTPUTS)
foreach(script ${ORQ_SHADER_SCRIPTS})
  add_custom_command(OUTPUT ${ORQ_MEDIA_DIR}/${script}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/media/${script} ${ORQ_MEDIA_DIR}/${script}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/media/${script} COMMENT "media/${script}")
  list(APPEND ORQ_SHADER_OUTPUTS ${ORQ_MEDIA_DIR}/${script})
endforeach()
# The Earth's relief for its normal map, derived from the day map.
add_custom_command(OUTPUT ${ORQ_MEDIA_DIR}/earthbump.png
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                   COMMAND ${CMAKE_SOURCE_DIR}/tools/heightmap/make-heightmap.sh ${ORQ_EARTH_MAP} ${ORQ_MEDIA_DIR}/earthbump.png
                   DEPENDS ${ORQ_EARTH_MAP} ${CMAKE_SOURCE_DIR}/tools/heightmap/make-heightmap.sh
                   COMMENT "media/earthbump.png from the day map")
list(APPEND ORQ_SHADER_OUTPUTS ${ORQ_MEDIA_DIR}/earthbump.png)
add_custom_target(halcyra_shaders DEPENDS ${ORQ_SHADER_OUTPUTS})
add_dependencies(halcyra halcyra_shaders)
halcyra_pack_media(TARGET halcyra_shaders FILES ${ORQ_SHADER_OUTPUTS})
target_sources(halcyra_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/demo_bump.cpp)
target_link_libraries(halcyra_shell PUBLIC halcyra_glow)
