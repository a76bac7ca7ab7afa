# The sky over the Earth scene (demo_sky.cpp) and the media it draws: the
# widget skin and the lens-flare images (app/media.cmake), and the text
# sheet that our fontsheet tool renders from Debian's DejaVu Sans
# (fonts-dejavu-core) on the build machine (cmake/OrqHostTools.cmake).
target_sources(halcyra_shell PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/demo_sky.cpp)
target_link_libraries(halcyra_shell PUBLIC halcyra_ui)

set(ORQ_DEJAVU /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
if(NOT EXISTS ${ORQ_DEJAVU})
  message(FATAL_ERROR "${ORQ_DEJAVU} not found: run scripts/setup.sh (package fonts-dejavu-core)")
endif()
add_custom_command(OUTPUT ${ORQ_MEDIA_DIR}/font.bmp ${ORQ_MEDIA_DIR}/font.spc
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                   COMMAND ${ORQ_HOST_FONTSHEET} ${ORQ_DEJAVU} 16 2 ${ORQ_MEDIA_DIR}/font.bmp
                           ${ORQ_MEDIA_DIR}/font.spc 256 pow2
                   DEPENDS ${ORQ_HOST_TOOL_DEPENDS} COMMENT "media: the text sheet from DejaVu Sans")
add_custom_target(halcyra_sky_media DEPENDS ${ORQ_MEDIA_DIR}/font.bmp ${ORQ_MEDIA_DIR}/font.spc)
add_dependencies(halcyra halcyra_sky_media)
halcyra_pack_media(TARGET halcyra_sky_media FILES ${ORQ_MEDIA_DIR}/font.bmp ${ORQ_MEDIA_DIR}/font.spc)
