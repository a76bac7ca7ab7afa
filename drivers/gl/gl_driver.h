// The OpenGL renderer plug-in's own declarations: the three host pointers
// it keeps, its two static records, and the routines of the renderer and
// display slots, each defined in the file of its concern.
#ifndef ORQ_GL_DRIVER_H
#define ORQ_GL_DRIVER_H

#include "display.h"
#include "render_state.h"
#include "system_context.h"

// Set by either GetDriver export, valid for the life of the library.
extern SystemContext *gl_context;
extern DisplayState *gl_display;
extern RenderState *gl_render; // only orq_GetDriver sets it

extern RenderDriver gl_renderDriver;
extern DisplayDriver gl_displayDriver;

// Driver-option bits that Open clears before it merges the host's options
// (multitexture, software, extensions).
#define GL_OPEN_CLEAR_MASK 0xFFCFDFFFu

// Renderer slots of the entry file.
i32 ORQ_CALL gl_Open(u32 options);
i32 ORQ_CALL gl_Close(void);
intptr_t ORQ_CALL gl_NoOp(void);                // DisplayDriver::Lock
i32 ORQ_CALL gl_NoOpControl(i32 code, i32 arg); // RenderDriver::Control
void ORQ_CALL gl_Unlock(void);

// The display half (gl_display.cpp).
void ORQ_CALL gl_FinishFlip(void);
void ORQ_CALL gl_SwapBuffers(void);
DisplayMode *ORQ_CALL gl_EnumModes(i32 bitsPerPixel);
i32 ORQ_CALL gl_SetMode(u32 modeNumber);
u32 ORQ_CALL gl_FindMode(i32 width, i32 height, i32 bitsPerPixel, i32 refresh);
i32 ORQ_CALL gl_CreateSurfaces(i32 flags);
void ORQ_CALL gl_ReleaseSurfaces(void);
i32 ORQ_CALL gl_CloseDisplay(void);
i32 ORQ_CALL gl_OpenDisplay(OrqWindow window, i32 arg);
i32 ORQ_CALL gl_WindowEvent(i32 kind, i32 a, i32 b);
i32 ORQ_CALL gl_GetInfo(u32 code, void *inOut);
// Makes the main context current; 0, or -1 without a window or on failure.
i32 gl_MakeCurrent(void);
// Presents the memory bitmap by a GDI copy (without page flipping).
void ORQ_CALL gl_FlipGdi(void);
// Entries of the active drawing table that gl_SetMode installs.
void ORQ_CALL gl_SetGammaRamp(const u16 ramp[256][3]);
void ORQ_CALL gl_GetGammaRamp(u16 ramp[256][3]);
i32 ORQ_CALL gl_DrawText(const char *text, i32 x, i32 y, i32 height, u32 colour, const char *face, u32 flags);
// The system's success value of the last gamma-ramp call (1 set or read, 0 refused).
extern i32 gl_gammaResult;

// The 2D drawing table (gl_draw2d.cpp).
DisplayState *gl_InstallPrimitives(DisplayState *display);
// Decodes a pixel of the display's layout into R, G, B and the top byte as alpha.
void gl_DecodeColour(u32 pixel, u8 rgba[4]);
void ORQ_CALL gl_DrawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 c);
void ORQ_CALL gl_DrawHLine(i32 x, i32 y, i32 n, u32 c);
void ORQ_CALL gl_DrawVLine(i32 x, i32 y, i32 n, u32 c);
void ORQ_CALL gl_DrawFrame(i32 x1, i32 y1, i32 x2, i32 y2, u32 c);
void ORQ_CALL gl_FillBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 c);
void ORQ_CALL gl_DrawShadedBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 c);
void ORQ_CALL gl_DrawBoxPixel(i32 x1, i32 y1, i32 x2, i32 y2, u32 p);
void ORQ_CALL gl_PutPixel(i32 x, i32 y, u32 c);
u32 ORQ_CALL gl_GetPixel(i32 x, i32 y);
void ORQ_CALL gl_Clear2D(void);
void ORQ_CALL gl_ClearPages(void);

// Renderer slots drawn by the later parts of the plug-in, each in the file of its concern.
void ORQ_CALL gl_FlushQueue(i32 mode);
i32 ORQ_CALL gl_CreateTexture(TextureRecord *record, const Image *image, u32 flags);
void ORQ_CALL gl_ReleaseTexture(TextureRecord *record);
void ORQ_CALL gl_UpdateTexture(TextureRecord *record, const Image *image);
i32 ORQ_CALL gl_ShareTexture(TextureRecord *record, u32 driverTexture);
i32 ORQ_CALL gl_SetRenderTarget(TextureRecord *target, u32 flags);
i32 ORQ_CALL gl_SetState(i32 id, i32 value);
i32 ORQ_CALL gl_Clear(const u8 *colour, float depth, TextureRecord *background, u32 flags);
DriverProgram ORQ_CALL gl_CreateVertexProgram(const char *text, const ProgramBinding *bindings, u32 vertexFormat,
                                              char **errorText, i32 kind);
void ORQ_CALL gl_ReleaseVertexProgram(DriverProgram program);
DriverProgram ORQ_CALL gl_CreatePixelProgram(const char *text, const ProgramBinding *bindings, char **errorText,
                                             i32 kind);
void ORQ_CALL gl_ReleasePixelProgram(DriverProgram program);
DriverProgram ORQ_CALL gl_CloneVertexProgram(DriverProgram program, const ProgramBinding *bindings);
DriverProgram ORQ_CALL gl_ClonePixelProgram(DriverProgram program, const ProgramBinding *bindings);
i32 ORQ_CALL gl_LinkPrograms(DriverProgram vertexProgram, DriverProgram pixelProgram);
void ORQ_CALL gl_BeginScene(void);
void ORQ_CALL gl_EndScene(void);
i32 ORQ_CALL gl_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out);
void ORQ_CALL gl_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                 float size, u32 texture);
i32 ORQ_CALL gl_DrawIndexedLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *indices,
                                       u32 count, u32 flags, float size, u32 texture);
DriverMeshBuffer ORQ_CALL gl_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags);
void ORQ_CALL gl_ReleaseMeshBuffer(DriverMeshBuffer buffer);
i32 ORQ_CALL gl_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *out);
void ORQ_CALL gl_UpdateMeshBuffer(DriverMeshBuffer buffer, Mesh *mesh, u32 flags);
i32 ORQ_CALL gl_DrawRenderList(RenderItem *items, u32 count, i32 pass);
i32 ORQ_CALL gl_SetMeshBufferParam(DriverMeshBuffer buffer, i32 what, i32 value);

#endif
