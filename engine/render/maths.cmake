# 3D maths, quaternions, the batch transformer, viewports and cameras,
# polygons and their clipping, lines.
target_sources(orq_render PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/math3d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/math_batch_sse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/viewport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/polygon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lines.cpp)

# The four-lane unit needs SSE; Win32 threads start with 4-byte stack
# alignment, so its functions realign the stack for their __m128 spills.
set(ORQ_SSE_FLAGS -msse)
if(ORQ_WINDOWS)
  list(APPEND ORQ_SSE_FLAGS -mstackrealign)
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/math_batch_sse.cpp PROPERTIES
  COMPILE_OPTIONS "${ORQ_SSE_FLAGS}")
