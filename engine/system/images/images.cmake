# Images: the Image record and codec registry, the pixel-run converters
# (also compiled into the renderer plug-ins), resampling and screenshots,
# and the BMP, PNG (libpng 1.6) and JPEG (libjpeg-turbo) codecs.
orq_add_engine_module(orq_images)
target_sources(orq_images PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointer_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_convert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resample.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_jpeg.cpp)

# orq_image_libs: libpng, libjpeg and zlib with their headers, for the
# engine and for tests that read the codecs' output with the libraries.
if(NOT TARGET orq_image_libs)
  add_library(orq_image_libs INTERFACE)
  if(ORQ_WINDOWS)
    # Static libraries cross-built by scripts/deps.sh.
    foreach(lib libpng16.a libjpeg.a libz.a)
      if(NOT EXISTS ${ORQ_DEPS_PREFIX}/lib/${lib})
        message(FATAL_ERROR "${ORQ_DEPS_PREFIX}/lib/${lib} is missing: run scripts/deps.sh")
      endif()
    endforeach()
    target_include_directories(orq_image_libs INTERFACE ${ORQ_DEPS_PREFIX}/include)
    target_link_libraries(orq_image_libs INTERFACE
      ${ORQ_DEPS_PREFIX}/lib/libpng16.a ${ORQ_DEPS_PREFIX}/lib/libjpeg.a ${ORQ_DEPS_PREFIX}/lib/libz.a)
  else()
    # Debian: libpng-dev, libjpeg62-turbo-dev.
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(orq_image_libs INTERFACE PNG::PNG JPEG::JPEG)
  endif()
endif()
target_link_libraries(orq_images PUBLIC orq_image_libs)
