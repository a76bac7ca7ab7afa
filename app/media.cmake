# The interface's media, made by our tools on the build machine
# (cmake/OrqHostTools.cmake) into the media folder and packed into
# halcyra.zpk (cmake/HalcyraMedia.cmake):
# - menu.wav, option-change.wav, error.wav, click.wav: synthesised by
#   tools/sounds/make-sounds.sh with sox (Debian sox);
# - typo04.png and typo04.spc: the text font, DejaVu Sans (Debian
#   fonts-dejavu-core) for character map 2, by tools/fontsheet;
# - skyui.png and skyui.spc, the interface skin, with skin.png, skin.spc
#   and the lens-flare images of the demonstration scene, by
#   tools/skinsheet;
# - star.png, point.png, nebula.png and the menu's background halcyra.png
#   by tools/sprites from the star catalogue's source (Debian kstars-data).
set(HALCYRA_SOUNDS ${ORQ_MEDIA_DIR}/menu.wav ${ORQ_MEDIA_DIR}/option-change.wav ${ORQ_MEDIA_DIR}/error.wav
    ${ORQ_MEDIA_DIR}/click.wav)
set(HALCYRA_SOUND_SCRIPT ${CMAKE_SOURCE_DIR}/tools/sounds/make-sounds.sh)
find_program(HALCYRA_SOX sox)
if(NOT HALCYRA_SOX)
  message(FATAL_ERROR "sox not found: run scripts/setup.sh (package sox)")
endif()
add_custom_command(OUTPUT ${HALCYRA_SOUNDS}
                   COMMAND ${CMAKE_COMMAND} -E env SOX=${HALCYRA_SOX} ${HALCYRA_SOUND_SCRIPT} ${ORQ_MEDIA_DIR}
                   DEPENDS ${HALCYRA_SOUND_SCRIPT} COMMENT "media: the interface sounds")

set(HALCYRA_FONT_TTF /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(HALCYRA_FONT ${ORQ_MEDIA_DIR}/typo04.png ${ORQ_MEDIA_DIR}/typo04.spc)
add_custom_command(OUTPUT ${HALCYRA_FONT}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                   COMMAND ${ORQ_HOST_FONTSHEET} ${HALCYRA_FONT_TTF} 40 2 ${HALCYRA_FONT} 1024 pow2
                   DEPENDS ${ORQ_HOST_TOOL_DEPENDS} ${HALCYRA_FONT_TTF}
                   COMMENT "media: the text font from DejaVu Sans")

set(HALCYRA_SKINS ${ORQ_MEDIA_DIR}/skyui.png ${ORQ_MEDIA_DIR}/skyui.spc ${ORQ_MEDIA_DIR}/skin.png
    ${ORQ_MEDIA_DIR}/skin.spc ${ORQ_MEDIA_DIR}/flare_disc.png ${ORQ_MEDIA_DIR}/flare_ring.png
    ${ORQ_MEDIA_DIR}/flare_glow.png)
add_custom_command(OUTPUT ${HALCYRA_SKINS}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
                   COMMAND ${ORQ_HOST_SKINSHEET} ${ORQ_MEDIA_DIR}
                   DEPENDS ${ORQ_HOST_TOOL_DEPENDS} COMMENT "media: the skins and the lens-flare images")

set(HALCYRA_SPRITE_TOOL ${CMAKE_SOURCE_DIR}/tools/sprites/sprites.py)
set(HALCYRA_SPRITE_STARS /usr/share/kstars/stars.dat)
set(HALCYRA_SPRITES ${ORQ_MEDIA_DIR}/star.png ${ORQ_MEDIA_DIR}/point.png ${ORQ_MEDIA_DIR}/nebula.png
    ${ORQ_MEDIA_DIR}/halcyra.png)
add_custom_command(OUTPUT ${HALCYRA_SPRITES}
                   COMMAND /usr/bin/python3 ${HALCYRA_SPRITE_TOOL} ${HALCYRA_SPRITE_STARS} ${ORQ_MEDIA_DIR}
                   DEPENDS ${HALCYRA_SPRITE_TOOL} ${CMAKE_SOURCE_DIR}/tools/skycat/skycat.py ${HALCYRA_SPRITE_STARS}
                   COMMENT "media: the star, point and deep-sky sprites and the menu's background")

add_custom_target(halcyra_interface_media DEPENDS ${HALCYRA_SOUNDS} ${HALCYRA_FONT} ${HALCYRA_SKINS}
                                                  ${HALCYRA_SPRITES})
add_dependencies(halcyra halcyra_interface_media)
halcyra_pack_media(TARGET halcyra_interface_media FILES ${HALCYRA_SOUNDS} ${HALCYRA_FONT} ${HALCYRA_SKINS}
                   ${HALCYRA_SPRITES})
