# Fails unless the DLL's export table names exactly the nine plan404
# routines, undecorated. Run as: cmake -DOBJDUMP=... -DDLL=... -P this.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()
# The name table follows "[Ordinal/Name Pointer] Table", one "\t[   n] name"
# line per export, up to a blank line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "no export name table in ${DLL}")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(FIND "${table}" "\n\n" end)
string(SUBSTRING "${table}" 0 ${end} table)
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(names "")
foreach(e ${entries})
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${e}")
  string(STRIP "${name}" name)
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected Plan404 calc_jsat_loc calc_mars_uranus_satell_loc calc_ssat_loc
    compute_extinction compute_limiting_mag compute_sky_brightness
    set_brightness_params sidrlt)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${DLL}: '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
