// Renderer slots of the Direct3D 9 plug-in that the mesh buffer and
// render-list work fills in: until then each one
// refuses what it is given or draws nothing, so that the host sees a
// renderer without those features.
#include "d3d_driver.h"

DriverMeshBuffer ORQ_CALL d3d_CreateMeshBuffer(Mesh *, i32, u32) { return nullptr; }

void ORQ_CALL d3d_ReleaseMeshBuffer(DriverMeshBuffer) {}

i32 ORQ_CALL d3d_QueryMeshBuffer(DriverMeshBuffer, i32, i32 *) { return 0; }

void ORQ_CALL d3d_UpdateMeshBuffer(DriverMeshBuffer, Mesh *, u32) {}

i32 ORQ_CALL d3d_DrawRenderList(RenderItem *, u32, i32) { return 0; }

i32 ORQ_CALL d3d_SetMeshBufferParam(DriverMeshBuffer, i32, i32) { return 0; }
