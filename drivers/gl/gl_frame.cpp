// The renderer slots that programs, mesh buffers and the render list fill
// in. In this first form they draw nothing: programs and mesh buffers
// cannot be created (each creation reports failure), releases and queries
// do nothing.
#include "gl_driver.h"

DriverProgram ORQ_CALL gl_CreateVertexProgram(const char *, const ProgramBinding *, u32, char **, i32)
{
    return nullptr;
}

void ORQ_CALL gl_ReleaseVertexProgram(DriverProgram)
{
}

DriverProgram ORQ_CALL gl_CreatePixelProgram(const char *, const ProgramBinding *, char **, i32)
{
    return nullptr;
}

void ORQ_CALL gl_ReleasePixelProgram(DriverProgram)
{
}

DriverProgram ORQ_CALL gl_CloneVertexProgram(DriverProgram, const ProgramBinding *)
{
    return nullptr;
}

DriverProgram ORQ_CALL gl_ClonePixelProgram(DriverProgram, const ProgramBinding *)
{
    return nullptr;
}

i32 ORQ_CALL gl_LinkPrograms(DriverProgram, DriverProgram)
{
    return 0;
}

DriverMeshBuffer ORQ_CALL gl_CreateMeshBuffer(Mesh *, i32, u32)
{
    return nullptr;
}

void ORQ_CALL gl_ReleaseMeshBuffer(DriverMeshBuffer)
{
}

i32 ORQ_CALL gl_QueryMeshBuffer(DriverMeshBuffer, i32, i32 *)
{
    return 0;
}

void ORQ_CALL gl_UpdateMeshBuffer(DriverMeshBuffer, Mesh *, u32)
{
}

i32 ORQ_CALL gl_DrawRenderList(RenderItem *, u32, i32)
{
    return 0;
}

i32 ORQ_CALL gl_SetMeshBufferParam(DriverMeshBuffer, i32, i32)
{
    return 0;
}
