// Renderer slots of the Direct3D 9 plug-in that the program, mesh
// buffer, render-list and polygon-list work fills in: until then each one
// refuses what it is given or draws nothing, so that the host sees a
// renderer without those features.
#include "d3d_driver.h"

DriverProgram ORQ_CALL d3d_CreateVertexProgram(const char *, const ProgramBinding *, u32, char **, i32)
{
    return nullptr;
}

void ORQ_CALL d3d_ReleaseVertexProgram(DriverProgram) {}

DriverProgram ORQ_CALL d3d_CreatePixelProgram(const char *, const ProgramBinding *, char **, i32) { return nullptr; }

void ORQ_CALL d3d_ReleasePixelProgram(DriverProgram) {}

DriverProgram ORQ_CALL d3d_CloneVertexProgram(DriverProgram, const ProgramBinding *) { return nullptr; }

DriverProgram ORQ_CALL d3d_ClonePixelProgram(DriverProgram, const ProgramBinding *) { return nullptr; }

i32 ORQ_CALL d3d_LinkPrograms(DriverProgram, DriverProgram) { return 0; }

DriverMeshBuffer ORQ_CALL d3d_CreateMeshBuffer(Mesh *, i32, u32) { return nullptr; }

void ORQ_CALL d3d_ReleaseMeshBuffer(DriverMeshBuffer) {}

i32 ORQ_CALL d3d_QueryMeshBuffer(DriverMeshBuffer, i32, i32 *) { return 0; }

void ORQ_CALL d3d_UpdateMeshBuffer(DriverMeshBuffer, Mesh *, u32) {}

i32 ORQ_CALL d3d_DrawRenderList(RenderItem *, u32, i32) { return 0; }

i32 ORQ_CALL d3d_SetMeshBufferParam(DriverMeshBuffer, i32, i32) { return 0; }
