// The OpenGL renderer plug-in's entry points: the exports of both host
// interfaces, the static renderer and display records, and the renderer's
// Open, Close and Control.
#include "gl_driver.h"

#include <string.h>

SystemContext *gl_context;
DisplayState *gl_display;
RenderState *gl_render;

RenderDriver gl_renderDriver = {
    nullptr,                   // module: written by the host
    gl_FlushQueue,             // 0
    gl_CreateTexture,          // 1
    gl_ReleaseTexture,         // 2
    gl_UpdateTexture,          // 3
    gl_ShareTexture,           // 4
    gl_SetRenderTarget,        // 5
    gl_Open,                   // 6
    gl_Close,                  // 7
    gl_SetState,               // 8
    gl_Clear,                  // 9
    gl_CreateVertexProgram,    // 10
    gl_ReleaseVertexProgram,   // 11
    gl_CreatePixelProgram,     // 12
    gl_ReleasePixelProgram,    // 13
    gl_CloneVertexProgram,     // 14
    gl_ClonePixelProgram,      // 15
    gl_LinkPrograms,           // 16
    gl_BeginScene,             // 17
    gl_EndScene,               // 18
    gl_ReadBuffer,             // 19
    gl_DrawLinesPoints,        // 20
    gl_DrawIndexedLinesPoints, // 21
    gl_NoOpControl,            // 22 Control
    gl_CreateMeshBuffer,       // 23
    gl_ReleaseMeshBuffer,      // 24
    gl_QueryMeshBuffer,        // 25
    gl_UpdateMeshBuffer,       // 26
    gl_DrawRenderList,         // 27
    gl_SetMeshBufferParam,     // 28
    "OpenGL",                  // name: the probe puts the GL renderer's here
    0,                         // flags
    // caps until the probe runs: hardware, clips screen polygons, point
    // sprites and the driver's own bits of its record
    RENDER_CAP_HARDWARE | RENDER_CAP_CLIPS_SCREEN | RENDER_CAP_DRIVER_0x10 | RENDER_CAP_DRIVER_0x80 |
        RENDER_CAP_DRIVER_0x800 | RENDER_CAP_DRIVER_0x10000 | RENDER_CAP_POINT_SPRITES,
    0,               // pixelShaderLevel
    0,               // vertexShaderLevel
    8,               // maxTextureLog2
    RENDERER_OPENGL, // rendererKind
    1,               // textureUnits
    16,              // maxLights
    PROGRAM_NONE,    // vertexLanguage
    PROGRAM_NONE,    // pixelLanguage
    0,               // maxVertexConstants
    0,               // blendMatrices
    0,               // maxAnisotropyLevel
};

DisplayDriver gl_displayDriver = {
    nullptr,        // module: 0, it comes with the renderer
    gl_NoOp,        // Lock
    gl_Unlock,      // Unlock
    gl_FinishFlip,  // Flip until CreateSurfaces installs the real one
    gl_SwapBuffers, // WaitRetrace
    gl_EnumModes, gl_SetMode, gl_FindMode, gl_CreateSurfaces, gl_ReleaseSurfaces, gl_CloseDisplay, gl_OpenDisplay,
    gl_WindowEvent, gl_GetInfo,
    "OpenGL", // name: the probe puts the GL renderer string here
    0,        // driverFlags
    // optionBits: resolution and full-screen choices offered, and the
    // driver's own bit 0x8000
    DISPLAY_OPTION_RESOLUTION | DISPLAY_OPTION_FULLSCREEN | 0x8000,
    0, // maxSamples: raised by the pixel-format search
};

ORQ_EXPORT i32 ORQ_CALL orq_GetVersion(void) { return RENDER_INTERFACE_VERSION; }

ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return DISPLAY_INTERFACE_VERSION; }

// Fills the kind, the version and the description text; the first 64
// bytes of the record are left alone.
ORQ_EXPORT const char *ORQ_CALL orq_GetDescription(DriverDescription *d)
{
    d->rendererKind = RENDERER_OPENGL;
    d->version = orq_GetVersion();
    // "OpenGL(R) (SGI)" with the registered sign as the one Windows-1252 byte 0xAE.
    static const char kDescription[] = "OpenGL\xae (SGI)";
    memcpy(d->name, kDescription, sizeof kDescription);
    return d->name;
}

// Keeps the host's pointers and installs both static records.
ORQ_EXPORT RenderDriver *ORQ_CALL orq_GetDriver(SystemContext *c)
{
    gl_context = c;
    gl_display = c->display;
    gl_render = c->render;
    gl_display->driver = &gl_displayDriver;
    gl_render->driver = &gl_renderDriver;
    return &gl_renderDriver;
}

// The display half alone: the render state is not touched.
ORQ_EXPORT DisplayDriver *ORQ_CALL zeg_GetDriver(SystemContext *c)
{
    gl_context = c;
    gl_display = c->display;
    gl_display->driver = &gl_displayDriver;
    return &gl_displayDriver;
}

// Clears the driver's multitexture, software and extension bits and merges
// the host's options. The context is made later, by CreateSurfaces.
i32 ORQ_CALL gl_Open(u32 options)
{
    gl_renderDriver.flags &= GL_OPEN_CLEAR_MASK;
    gl_renderDriver.flags |= options;
    return 0;
}

// 1 once the display half is gone; the display's ReleaseSurfaces and
// CloseDisplay free the context and the window's resources.
i32 ORQ_CALL gl_Close(void) { return gl_display && gl_display->driver ? 0 : 1; }

intptr_t ORQ_CALL gl_NoOp(void) { return 0; }

i32 ORQ_CALL gl_NoOpControl(i32, i32) { return 0; }

void ORQ_CALL gl_Unlock(void) {}
