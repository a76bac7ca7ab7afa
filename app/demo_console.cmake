# The console of halcyra.exe and its font sheet, media/console.bmp and
# media/console.spc, made from Debian's DejaVu Sans Mono (fonts-dejavu-core)
# by tools/fontsheet, which is built for the build machine in a tree of its
# own (host-tools) since the Windows build cannot run it.
target_sources(halcyra_shell PRIVATE ${CMAKE_CURRENT_LIST_DIR}/demo_console.cpp)
set(ORQ_CONSOLE_TTF /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
set(ORQ_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
add_custom_command(
  OUTPUT ${ORQ_HOST_TOOLS}/bin/fontsheet
  COMMAND env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}
          -B ${ORQ_HOST_TOOLS} -DORQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release > ${ORQ_HOST_TOOLS}.log
  COMMAND ${CMAKE_COMMAND} --build ${ORQ_HOST_TOOLS} --target fontsheet -j4 >> ${ORQ_HOST_TOOLS}.log
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontsheet/fontsheet.cpp
  COMMENT "fontsheet for the build machine")
add_custom_command(
  OUTPUT ${ORQ_MEDIA_DIR}/console.bmp ${ORQ_MEDIA_DIR}/console.spc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORQ_MEDIA_DIR}
  COMMAND ${ORQ_HOST_TOOLS}/bin/fontsheet ${ORQ_CONSOLE_TTF} 14 2 ${ORQ_MEDIA_DIR}/console.bmp
          ${ORQ_MEDIA_DIR}/console.spc
  DEPENDS ${ORQ_HOST_TOOLS}/bin/fontsheet ${ORQ_CONSOLE_TTF}
  COMMENT "media/console.bmp and console.spc from DejaVu Sans Mono")
add_custom_target(halcyra_console_font DEPENDS ${ORQ_MEDIA_DIR}/console.bmp ${ORQ_MEDIA_DIR}/console.spc)
add_dependencies(halcyra halcyra_console_font)
