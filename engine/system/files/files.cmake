# Files: the disk driver, resource archives, memory files, gzip streams, the
# file and path helpers and the dynamic-library wrappers.
orq_add_engine_module(orq_files)
target_sources(orq_files PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fileio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diskfs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gzip.cpp)

if(ORQ_WINDOWS)
  target_sources(orq_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/win32/diskfs_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/library_win32.cpp)
  # Debian's mingw zlib (libz-mingw-w64-dev), linked statically so that no
  # zlib DLL ships with the program.
  set(ORQ_ZLIB_STATIC /usr/i686-w64-mingw32/lib/libz.a CACHE FILEPATH "Static zlib for the Windows target")
  if(NOT EXISTS ${ORQ_ZLIB_STATIC})
    message(FATAL_ERROR "zlib for mingw not found at ${ORQ_ZLIB_STATIC}: install libz-mingw-w64-dev")
  endif()
  target_link_libraries(orq_files PUBLIC ${ORQ_ZLIB_STATIC})
else()
  target_sources(orq_files PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/posix/diskfs_posix.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/library_posix.cpp)
  find_package(ZLIB REQUIRED)   # Debian: zlib1g-dev
  target_link_libraries(orq_files PUBLIC ZLIB::ZLIB ${CMAKE_DL_LIBS})
endif()
