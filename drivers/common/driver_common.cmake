# The driver-side helpers every renderer plug-in compiles, from this one
# place: orq_add_driver_common(target) adds them to a plug-in target, with
# the engine's software drawing source that the bitmap set-up comes from.
set(ORQ_DRIVER_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ORQ_DRIVER_ENGINE_DISPLAY_DIR ${CMAKE_CURRENT_LIST_DIR}/../../engine/system/display)
function(orq_add_driver_common target)
  target_sources(${target} PRIVATE ${ORQ_DRIVER_COMMON_DIR}/driver_common.cpp
                 ${ORQ_DRIVER_ENGINE_DISPLAY_DIR}/display_draw.cpp)
  if(ORQ_WINDOWS)
    target_sources(${target} PRIVATE ${ORQ_DRIVER_COMMON_DIR}/win32/driver_window_win32.cpp)
  endif()
  target_include_directories(${target} PRIVATE ${ORQ_DRIVER_COMMON_DIR} ${ORQ_DRIVER_COMMON_DIR}/win32
                             ${CMAKE_SOURCE_DIR}/engine/include)
endfunction()
