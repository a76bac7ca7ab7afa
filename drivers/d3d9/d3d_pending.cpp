// The render-list slot of the Direct3D 9 plug-in, which the render-list
// executor fills in: until then it draws nothing, so that the host sees a
// renderer without meshes.
#include "d3d_driver.h"

i32 ORQ_CALL d3d_DrawRenderList(RenderItem *, u32, i32) { return 0; }
