# The console of halcyra.exe and its font sheet, media/console.bmp and
# media/console.spc, made from Debian's DejaVu Sans Mono (fonts-dejavu-core)
# by tools/fontsheet, which runs on the build machine
# (cmake/OrqHostTools.cmake).
target_sources(halcyra_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/demo_console.cpp)
set(ORQ_CONSOLE_TTF /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
add_custom_command(
  OUTPUT ${ORQ_MEDIA_DIR}/console.bmp ${ORQ_MEDIA_DIR}/console.spc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
  COMMAND ${ORQ_HOST_FONTSHEET} ${ORQ_CONSOLE_TTF} 14 2 ${ORQ_MEDIA_DIR}/console.bmp
          ${ORQ_MEDIA_DIR}/console.spc
  DEPENDS ${ORQ_HOST_TOOL_DEPENDS} ${ORQ_CONSOLE_TTF}
  COMMENT "media/console.bmp and console.spc from DejaVu Sans Mono")
add_custom_target(halcyra_console_font DEPENDS ${ORQ_MEDIA_DIR}/console.bmp ${ORQ_MEDIA_DIR}/console.spc)
add_dependencies(halcyra halcyra_console_font)
halcyra_pack_media(TARGET halcyra_console_font FILES ${ORQ_MEDIA_DIR}/console.bmp ${ORQ_MEDIA_DIR}/console.spc)
