// The renderer slots that textures, programs, mesh buffers and the frame's
// drawing fill in. In this first form they draw nothing: resources cannot be
// created (each creation reports failure), releases and queries do nothing,
// and the scene slots only keep the display's scene-open flag.
#include "gl_driver.h"

void ORQ_CALL gl_FlushQueue(i32)
{
}

i32 ORQ_CALL gl_CreateTexture(TextureRecord *, const Image *, u32)
{
    return -1;
}

void ORQ_CALL gl_ReleaseTexture(TextureRecord *)
{
}

void ORQ_CALL gl_UpdateTexture(TextureRecord *, const Image *)
{
}

i32 ORQ_CALL gl_ShareTexture(TextureRecord *, u32)
{
    return 0;
}

i32 ORQ_CALL gl_SetRenderTarget(TextureRecord *, u32)
{
    return -1;
}

i32 ORQ_CALL gl_SetState(i32, i32)
{
    return 0;
}

i32 ORQ_CALL gl_Clear(const u8 *, float, TextureRecord *, u32)
{
    return 0;
}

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

void ORQ_CALL gl_BeginScene(void)
{
    gl_display->runtimeFlags |= DISPLAY_RUN_SCENE_OPEN;
}

void ORQ_CALL gl_EndScene(void)
{
    gl_display->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
}

i32 ORQ_CALL gl_ReadBuffer(i32, i32, i32, i32, i32, void *)
{
    return -1;
}

void ORQ_CALL gl_DrawLinesPoints(i32, const float (*)[4], const u32 *, u32, u32, float, u32)
{
}

i32 ORQ_CALL gl_DrawIndexedLinesPoints(i32, const float (*)[4], const u32 *, const u32 *, u32, u32, float, u32)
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
