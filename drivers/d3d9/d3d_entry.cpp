// The Direct3D 9 plug-in's entry points: the exports of both host
// interfaces, the static renderer and display records, the renderer's Open,
// Close and Clear, and the swap-file marker.
#include "d3d_driver.h"

#include <stdio.h>
#include <string.h>

D3dState g_d3d;
D3dCreateFn d3d_create = Direct3DCreate9;

namespace {

// The writable copy that zeg_GetDriver installs.
DisplayDriver s_displayCopy;

} // namespace

RenderDriver d3d_renderDriver = {
    nullptr,                    // module: written by the host
    d3d_FlushQueue,             // 0
    d3d_CreateTexture,          // 1
    d3d_ReleaseTexture,         // 2
    d3d_UpdateTexture,          // 3
    d3d_ShareTexture,           // 4
    d3d_SetRenderTarget,        // 5
    d3d_Open,                   // 6
    d3d_Close,                  // 7
    d3d_SetState,               // 8
    d3d_Clear,                  // 9
    d3d_CreateVertexProgram,    // 10
    d3d_ReleaseVertexProgram,   // 11
    d3d_CreatePixelProgram,     // 12
    d3d_ReleasePixelProgram,    // 13
    d3d_CloneVertexProgram,     // 14
    d3d_ClonePixelProgram,      // 15
    d3d_LinkPrograms,           // 16
    d3d_BeginScene,             // 17
    d3d_EndScene,               // 18
    d3d_ReadBuffer,             // 19
    d3d_DrawLinesPoints,        // 20
    d3d_DrawIndexedLinesPoints, // 21
    d3d_Control,                // 22
    d3d_CreateMeshBuffer,       // 23
    d3d_ReleaseMeshBuffer,      // 24
    d3d_QueryMeshBuffer,        // 25
    d3d_UpdateMeshBuffer,       // 26
    d3d_DrawRenderList,         // 27
    d3d_SetMeshBufferParam,     // 28
    "DirectX 9.0c",             // name: Open puts the adapter's driver name here
    0,                          // flags
    // caps until the device is read: hardware, clips screen polygons, the
    // driver's own bits 0x10 and 0x10000, and multitexture for its two units
    RENDER_CAP_HARDWARE | RENDER_CAP_CLIPS_SCREEN | RENDER_CAP_DRIVER_0x10 | RENDER_CAP_DRIVER_0x10000 |
        RENDER_CAP_MULTITEXTURE,
    0,                 // pixelShaderLevel
    0,                 // vertexShaderLevel
    8,                 // maxTextureLog2
    RENDERER_DIRECT3D, // rendererKind
    2,                 // textureUnits
    16,                // maxLights
    PROGRAM_HLSL,      // vertexLanguage
    PROGRAM_NONE,      // pixelLanguage
    0,                 // maxVertexConstants
    0,                 // blendMatrices
    0,                 // maxAnisotropyLevel
};

DisplayDriver d3d_displayDriver = {
    nullptr, // module: 0, it comes with the renderer
    d3d_Lock,
    d3d_Unlock,
    d3d_Flip,
    d3d_WaitRetrace,
    d3d_EnumModes,
    d3d_SetMode,
    d3d_FindMode,
    d3d_CreateSurfaces,
    d3d_ReleaseSurfaces,
    d3d_CloseDisplay,
    d3d_OpenDisplay,
    d3d_WindowEvent,
    d3d_GetInfo,
    "DirectX 9.0c Feb05",      // name: Open puts the adapter's description here
    0,                         // driverFlags
    DISPLAY_OPTION_RESOLUTION, // optionBits: the capability reading adds full screen
    0,                         // maxSamples: probed by Open
};

ORQ_EXPORT i32 ORQ_CALL orq_GetVersion(void) { return RENDER_INTERFACE_VERSION; }

ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return DISPLAY_INTERFACE_VERSION; }

// Fills the kind, the version and the description text; the first 64
// bytes of the record are left alone.
ORQ_EXPORT const char *ORQ_CALL orq_GetDescription(DriverDescription *d)
{
    d->rendererKind = RENDERER_DIRECT3D;
    d->version = orq_GetVersion();
    // The registered sign is the one Windows-1252 byte 0xAE.
    snprintf(d->name, sizeof d->name, "%s", "Microsoft\xae DirectX 9.0c");
    return d->name;
}

// Keeps the host's pointers and installs both static records; given null
// it answers with the record of the render state it already knows.
ORQ_EXPORT RenderDriver *ORQ_CALL orq_GetDriver(SystemContext *c)
{
    g_d3d.context = c;
    if (!c)
        return g_d3d.render ? g_d3d.render->driver : nullptr;
    g_d3d.render = c->render;
    g_d3d.display = c->display;
    if (g_d3d.display)
        g_d3d.display->driver = &d3d_displayDriver;
    if (!g_d3d.render)
        return nullptr;
    g_d3d.render->driver = &d3d_renderDriver;
    return g_d3d.render->driver;
}

// The display half alone works on a writable copy of the static record.
ORQ_EXPORT i32 ORQ_CALL zeg_GetDriver(SystemContext *c)
{
    s_displayCopy = d3d_displayDriver;
    g_d3d.context = c;
    if (c && c->display) {
        g_d3d.display = c->display;
        g_d3d.display->driver = &s_displayCopy;
    }
    return 0;
}

// Test seam: replaces the Direct3D factory (null restores the system's).
ORQ_EXPORT void ORQ_CALL d3d_TestSetFactory(D3dCreateFn factory) { d3d_create = factory ? factory : Direct3DCreate9; }

i32 ORQ_CALL d3d_Open(u32 options)
{
    g_d3d.depthFunc = D3DCMP_GREATEREQUAL;
    g_d3d.defaultCull = D3DCULL_CW;
    d3d_renderDriver.flags &= D3D_OPEN_CLEAR_MASK;
    d3d_renderDriver.flags |= options;
    return d3d_OpenDirect3D();
}

// The Direct3D object, the adapter names and desktop mode, and the
// multisample probe; -1 without a Direct3D object.
i32 d3d_OpenDirect3D(void)
{
    if (!g_d3d.d3d)
        g_d3d.d3d = d3d_create(D3D_SDK_VERSION);
    if (!g_d3d.d3d)
        return -1;
    IDirect3D9 *d3d = g_d3d.d3d;
    memset(&g_d3d.identifier, 0, sizeof g_d3d.identifier);
    d3d->GetAdapterIdentifier(g_d3d.adapter, 0, &g_d3d.identifier);
    char name[sizeof g_d3d.identifier.Driver + 32];
    snprintf(name, sizeof name, "DirectX 9.0c Jun05 (%s)", g_d3d.identifier.Driver);
    snprintf(d3d_renderDriver.name, 64, "%s", name);
    snprintf(d3d_displayDriver.name, 64, "%s", g_d3d.identifier.Description);
    memset(&g_d3d.desktop, 0, sizeof g_d3d.desktop);
    d3d->GetAdapterDisplayMode(g_d3d.adapter, &g_d3d.desktop);
    // The highest sample count the desktop format takes, 0 when none.
    d3d_displayDriver.maxSamples = 0;
    for (int n = 2; n <= 16; n++)
        if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(g_d3d.adapter, D3DDEVTYPE_HAL, g_d3d.desktop.Format, FALSE,
                                                      (D3DMULTISAMPLE_TYPE)n, nullptr)))
            d3d_displayDriver.maxSamples = (u8)n;
    return 0;
}

void d3d_ReleaseDirect3D(void)
{
    if (g_d3d.device) {
        g_d3d.device->Release();
        g_d3d.device = nullptr;
    }
    if (g_d3d.d3d) {
        g_d3d.d3d->Release();
        g_d3d.d3d = nullptr;
    }
}

// May follow CloseDisplay, which already released everything: each release
// tests its pointer.
i32 ORQ_CALL d3d_Close(void)
{
    d3d_ReleaseFont();
    d3d_ReleaseDeviceObjects();
    d3d_ReleaseDirect3D();
    return g_d3d.display && g_d3d.display->driver ? 0 : 1;
}

namespace {

// The background quad: the texture stretched over the viewport, cropped to
// keep the image's aspect.
void drawBackground(const u8 *colour, const TextureRecord *background)
{
    IDirect3DDevice9 *dev = g_d3d.device;
    const Viewport &v = g_d3d.render->viewport;
    const bool open = g_d3d.display && (g_d3d.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
    if (!open)
        d3d_BeginScene();
    d3d_SelectDynamicBuffer(DYN_DIFFUSE_TEX1);
    float *q = nullptr;
    IDirect3DVertexBuffer9 *vb = g_d3d.buffers[DYN_DIFFUSE_TEX1];
    if (vb && SUCCEEDED(vb->Lock(0, 112, (void **)&q, D3DLOCK_DISCARD)) && q) {
        const float a = (v.x1 - v.x0) / (v.y1 - v.y0);
        const float r =
            background->width == background->height ? 0.75f : (float)background->height / (float)background->width;
        float du = 0, dv = 0;
        if (!(g_d3d.render->flags & RENDER_CROP_BACKGROUND_VERT))
            du = (1.0f - r * a) / 2.0f;
        else
            dv = (1.0f - 1.0f / (r * a)) / 2.0f;
        const float xs[4] = {v.x0, v.x0, v.x1 + 1, v.x1 + 1};
        const float ys[4] = {v.y0, v.y1 + 1, v.y1 + 1, v.y0};
        const float us[4] = {du, du, 1 - du, 1 - du};
        const float vs[4] = {dv, 1 - dv, 1 - dv, dv};
        const D3DCOLOR c = colour ? d3d_Colour(colour) : 0xFFFFFFFFu;
        for (int i = 0; i < 4; i++) {
            float *p = q + 7 * i;
            p[0] = xs[i];
            p[1] = ys[i];
            p[2] = p[3] = 0.5f;
            memcpy(&p[4], &c, 4);
            p[5] = us[i];
            p[6] = vs[i];
        }
        vb->Unlock();
    }
    if (!(d3d_renderDriver.flags & RENDER_FLAG_VERTEX_PROGRAMS)) {
        D3DMATRIX identity = {};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        dev->SetTransform(D3DTS_PROJECTION, &identity);
        dev->SetTransform(D3DTS_VIEW, &identity);
    }
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    dev->SetRenderState(D3DRS_STENCILENABLE, 0);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    d3d_BindStage(0, background, 0x80004, 0, 0);
    dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
    if (!open)
        d3d_EndScene();
}

} // namespace

i32 ORQ_CALL d3d_Clear(const u8 *colour, float depth, TextureRecord *background, u32)
{
    IDirect3DDevice9 *dev = g_d3d.device;
    if (!dev || !g_d3d.render)
        return 0;
    const Viewport &v = g_d3d.render->viewport;
    const D3DRECT rect = {(LONG)v.x0, (LONG)v.y0, (LONG)v.x1 + 1, (LONG)v.y1 + 1};
    if (background && background->handle)
        drawBackground(colour, background);
    DWORD what = 0;
    D3DCOLOR c = 0;
    if (colour && !(background && background->handle)) {
        what |= D3DCLEAR_TARGET;
        c = d3d_Colour(colour);
    }
    const u32 flags = d3d_renderDriver.flags;
    if (flags & (RENDER_FLAG_DEPTH | RENDER_FLAG_DEPTH_FROM_W))
        what |= D3DCLEAR_ZBUFFER;
    if (flags & RENDER_FLAG_STENCIL)
        what |= D3DCLEAR_STENCIL;
    dev->Clear(1, &rect, what, c, depth, 0);
    return 0;
}

// A fixed-name file in the temporary folder holding "Orq", a NUL and its
// own path; written at every display opening, never read back.
void d3d_WriteSwapMarker(void)
{
    SwapFileMarker &m = g_d3d.marker;
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "qzswp", 1, m.path);
    DeleteFileA(m.path);
    if (FILE *f = fopen(m.path, "a+b")) {
        fseek(f, 0, SEEK_END);
        fwrite("Orq", 1, 4, f);
        fclose(f);
    }
    if (FILE *f = fopen(m.path, "a+b")) {
        fseek(f, 0, SEEK_END);
        fwrite(m.path, 1, strlen(m.path), f);
        fclose(f);
    }
    m.generation = 0;
    m.dirty = 1;
}
