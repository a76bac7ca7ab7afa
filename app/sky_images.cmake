# The sky's images in the media folder, drawn by our skinsheet tool on the
# build machine: moon2.png from the Moon's full disc of Debian kstars-data
# (textures/moon18.png, 256 x 256 grey and alpha) as square RGBA, and the
# Sun's lens-flare images sun.png, flare.jpg and lz2.png. ORQ_SKY_IMAGES
# lists the files for the archive packer.
set(ORQ_MOON_DISC /usr/share/kstars/textures/moon18.png)
if(NOT EXISTS ${ORQ_MOON_DISC})
  message(FATAL_ERROR "${ORQ_MOON_DISC} not found: run scripts/setup.sh (package kstars-data)")
endif()
set(ORQ_SKY_IMAGES ${ORQ_MEDIA_DIR}/moon2.png ${ORQ_MEDIA_DIR}/sun.png ${ORQ_MEDIA_DIR}/flare.jpg
    ${ORQ_MEDIA_DIR}/lz2.png)
add_custom_command(OUTPUT ${ORQ_SKY_IMAGES}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                   COMMAND ${ORQ_HOST_SKINSHEET} sky ${ORQ_MEDIA_DIR} ${ORQ_MOON_DISC}
                   DEPENDS ${ORQ_HOST_TOOL_DEPENDS} ${ORQ_MOON_DISC}
                   COMMENT "media: the Moon's disc and the Sun's flare images")
add_custom_target(halcyra_sky_images DEPENDS ${ORQ_SKY_IMAGES})
add_dependencies(halcyra halcyra_sky_images)
halcyra_pack_media(TARGET halcyra_sky_images FILES ${ORQ_SKY_IMAGES})
