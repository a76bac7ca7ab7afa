# The program's resource archive bin/halcyra.zpk: every file the program
# reads below media/. A rule that makes such a file in the media folder
# beside the program (${ORQ_MEDIA_DIR}) lists it with
#   halcyra_pack_media(TARGET target FILES file... [LISTED_IN listing...])
# (the target that makes the files); a listing is a file of that folder
# in which each line that starts with a file name, a colon and a space
# ("NAME.EXT: ...") names a file beside it, for a tool that writes more
# files than its rule names. The archive packs the files under their path below the media
# folder, prefixed "media/". The loose folder stays beside the program
# too.
set(ORQ_MEDIA_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/media)
set(HALCYRA_MEDIA_MANIFEST ${CMAKE_BINARY_DIR}/gen/halcyra-zpk.files)
set(HALCYRA_MEDIA_ARCHIVE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/halcyra.zpk)

function(halcyra_pack_media)
  cmake_parse_arguments(PACK "" "TARGET" "FILES;LISTED_IN" ${ARGN})
  foreach(file ${PACK_FILES} ${PACK_LISTED_IN})
    cmake_path(IS_PREFIX ORQ_MEDIA_DIR ${file} NORMALIZE inside)
    if(NOT inside)
      message(FATAL_ERROR "halcyra_pack_media: ${file} is not below ${ORQ_MEDIA_DIR}")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY HALCYRA_MEDIA_FILES ${PACK_FILES})
  foreach(listing ${PACK_LISTED_IN})
    set_property(GLOBAL APPEND PROPERTY HALCYRA_MEDIA_FILES "@${listing}")
    set_property(GLOBAL APPEND PROPERTY HALCYRA_MEDIA_DEPENDS ${listing})
  endforeach()
  if(PACK_TARGET)
    set_property(GLOBAL APPEND PROPERTY HALCYRA_MEDIA_TARGETS ${PACK_TARGET})
  endif()
endfunction()

# The archive's rule, once every folder has listed its files (the list,
# one file or "@" and a listing a line, goes to HALCYRA_MEDIA_MANIFEST): the listed
# files are copied into a clean folder and packed by zpk, which orders the
# entries by name, so the same files always give the same archive.
function(halcyra_media_archive)
  get_property(files GLOBAL PROPERTY HALCYRA_MEDIA_FILES)
  get_property(targets GLOBAL PROPERTY HALCYRA_MEDIA_TARGETS)
  get_property(listings GLOBAL PROPERTY HALCYRA_MEDIA_DEPENDS)
  list(REMOVE_DUPLICATES files)
  list(SORT files)
  set(plain ${files})
  list(FILTER plain EXCLUDE REGEX "^@")
  string(REPLACE ";" "\n" lines "${files}")
  file(WRITE ${HALCYRA_MEDIA_MANIFEST}.in "${lines}\n")
  configure_file(${HALCYRA_MEDIA_MANIFEST}.in ${HALCYRA_MEDIA_MANIFEST} COPYONLY)
  add_custom_command(OUTPUT ${HALCYRA_MEDIA_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${HALCYRA_MEDIA_MANIFEST} -DMEDIA_DIR=${ORQ_MEDIA_DIR}
            -DSTAGE=${CMAKE_BINARY_DIR}/gen/halcyra-zpk -DZPK=${ORQ_HOST_ZPK} -DARCHIVE=${HALCYRA_MEDIA_ARCHIVE}
            -P ${CMAKE_SOURCE_DIR}/cmake/HalcyraPackMedia.cmake
    DEPENDS ${plain} ${listings} ${HALCYRA_MEDIA_MANIFEST} ${CMAKE_SOURCE_DIR}/cmake/HalcyraPackMedia.cmake
            ${ORQ_HOST_TOOL_DEPENDS}
    COMMENT "halcyra.zpk")
  add_custom_target(halcyra_media_zpk ALL DEPENDS ${HALCYRA_MEDIA_ARCHIVE})
  if(targets)
    list(REMOVE_DUPLICATES targets)
    add_dependencies(halcyra_media_zpk ${targets})
  endif()
endfunction()
