# The data tools that run on the build machine: zpk, fontsheet, skinsheet,
# appicon.
# A native tree has them as its own targets. A cross tree cannot run what
# it builds, so it configures the engine and those tools once more,
# natively, in host-tools/ beside it (the tree's ORQ_HOST_TOOLS mode).
# Custom commands run ${ORQ_HOST_ZPK}, ${ORQ_HOST_FONTSHEET},
# ${ORQ_HOST_SKINSHEET} and ${ORQ_HOST_APPICON} and list ${ORQ_HOST_TOOL_DEPENDS} among their
# DEPENDS.
if(ORQ_WINDOWS)
  include(ExternalProject)
  set(ORQ_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
  set(ORQ_HOST_JOBS $ENV{ORQ_JOBS})
  if(NOT ORQ_HOST_JOBS)
    set(ORQ_HOST_JOBS 4)
  endif()
  set(ORQ_HOST_ZPK ${ORQ_HOST_TOOLS_DIR}/bin/zpk)
  set(ORQ_HOST_FONTSHEET ${ORQ_HOST_TOOLS_DIR}/bin/fontsheet)
  set(ORQ_HOST_SKINSHEET ${ORQ_HOST_TOOLS_DIR}/bin/skinsheet)
  set(ORQ_HOST_APPICON ${ORQ_HOST_TOOLS_DIR}/bin/appicon)
  # The cross compiler's variables are dropped so that the inner tree
  # finds the build machine's compilers.
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${ORQ_HOST_TOOLS_DIR}
    CONFIGURE_COMMAND env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}
                      -B ${ORQ_HOST_TOOLS_DIR} -DORQ_HOST_TOOLS=ON -DORQ_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${ORQ_HOST_TOOLS_DIR} -j${ORQ_HOST_JOBS} --target zpk fontsheet skinsheet appicon
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${ORQ_HOST_ZPK} ${ORQ_HOST_FONTSHEET} ${ORQ_HOST_SKINSHEET} ${ORQ_HOST_APPICON}
    BUILD_ALWAYS 1)
  set(ORQ_HOST_TOOL_DEPENDS host_tools ${ORQ_HOST_ZPK} ${ORQ_HOST_FONTSHEET} ${ORQ_HOST_SKINSHEET}
      ${ORQ_HOST_APPICON})
else()
  set(ORQ_HOST_ZPK $<TARGET_FILE:zpk>)
  set(ORQ_HOST_FONTSHEET $<TARGET_FILE:fontsheet>)
  set(ORQ_HOST_SKINSHEET $<TARGET_FILE:skinsheet>)
  set(ORQ_HOST_APPICON $<TARGET_FILE:appicon>)
  set(ORQ_HOST_TOOL_DEPENDS zpk fontsheet skinsheet appicon)
endif()
