// The software renderer's record, Open and Close, the small slots and the
// scene and flush dispatch.
#include "sw_driver.h"

#include "mesh.h"

#include <new>
#include <string.h>

// Installs a software renderer behind a table of function pointers and routes the host's calls to
// the drawing code. sw_GetDriver has to run first: it stores the context, display and render
// pointers in sw and publishes sw_driver, which the other slots then read. sw_Open checks the
// processor and hooks the display's surface callbacks, and sw_Close puts them back. Within a
// scene, sw_BeginScene locks the page and prepares buffers and plotters, sw_FlushQueue turns
// pending polygons into draws, and sw_EndScene unlocks. State set through sw_SetState lives as
// bits in sw_driver.flags.
SoftDriverState sw;
RenderDriver sw_driver;

// Initialised by position, so the entries must keep the field order of RenderDriver. It stays
// constant and serves as the template from which sw_GetDriver refills the writable sw_driver.
const RenderDriver sw_staticDriver = {
    nullptr,            // module: written by the host
    sw_FlushQueue,      // 0
    sw_CreateTexture,   // 1
    sw_ReleaseTexture,  // 2
    sw_UpdateTexture,   // 3
    sw_ShareTexture,    // 4
    sw_SetRenderTarget, // 5
    sw_Open,            // 6
    sw_Close,           // 7
    sw_SetState,        // 8
    sw_Clear,           // 9
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,                   // 10..16: no programmable path
    sw_BeginScene,             // 17
    sw_EndScene,               // 18
    sw_ReadBuffer,             // 19
    sw_DrawLinesPoints,        // 20
    sw_DrawIndexedLinesPoints, // 21
    sw_Control,                // 22
    sw_CreateMeshBuffer,       // 23
    sw_ReleaseMeshBuffer,      // 24
    sw_QueryMeshBuffer,        // 25
    sw_UpdateMeshBuffer,       // 26
    sw_DrawRenderList,         // 27
    sw_SetMeshBufferParam,     // 28
    "Software Renderer",       // name: the installed copy carries the description text
    0,                         // flags: set by Open
    RENDER_CAP_DRIVER_0x10 | RENDER_CAP_DRIVER_0x40 | RENDER_CAP_DRIVER_0x80 | RENDER_CAP_DRIVER_0x800 |
        RENDER_CAP_SOFTWARE_PATHS,
    0,                 // pixelShaderLevel
    0,                 // vertexShaderLevel
    11,                // maxTextureLog2: 2048 texels
    RENDERER_SOFTWARE, // rendererKind
    2,                 // textureUnits
    8,                 // maxLights
    PROGRAM_NONE,      // vertexLanguage
    PROGRAM_NONE,      // pixelLanguage
    0,                 // maxVertexConstants
    0,                 // blendMatrices
    0,                 // maxAnisotropyLevel
};

RenderDriver *sw_GetDriver(SystemContext *context)
{
    sw.context = context;
    sw.display = context->display;
    sw.render = context->render;
    sw.kernels = sw_variant.kernels;
    // The whole record is overwritten, so calling this again drops flags gathered by Open and
    // SetState. The name is copied afterwards, because this assignment would replace it with the
    // template's.
    sw_driver = sw_staticDriver;
    sw.render->driver = &sw_driver;
    strcpy(sw_driver.name, sw_variant.description);
    return sw.render->driver;
}

i32 ORQ_CALL sw_Open(u32 options)
{
    const u32 edx = sw.context->cpu.leaf1[3];
    // All required bits must be present, not just one of them. The test comes before any change,
    // so a refused Open leaves the flags and the display hooks as they were.
    if ((edx & sw_variant.requiredFeatures) != sw_variant.requiredFeatures)
        return -1;
    // Clears bits 13, 17, 20 and 21 before the new options are merged in. Other bits already set
    // survive a repeated Open, since the options are only ORed on top.
    sw_driver.flags &= 0xffcddfffu;
    sw_driver.caps |= RENDER_CAP_DRIVER_0x40;
    sw_driver.flags |= (options & ~(u32)RENDER_FLAG_EXTENSIONS) | RENDER_FLAG_SOFTWARE;
    DisplayDriver *d = sw.display->driver;
    // Hooks once only. A second pass would save this driver's own callbacks as the originals, and
    // sw_Close would then restore the hooks instead of removing them.
    if (d && !sw.hooked) {
        sw.savedCreateSurfaces = d->CreateSurfaces;
        sw.savedReleaseSurfaces = d->ReleaseSurfaces;
        d->CreateSurfaces = sw_OnCreateSurfaces;
        d->ReleaseSurfaces = sw_OnReleaseSurfaces;
        sw.hooked = true;
    }
    return 0;
}

i32 ORQ_CALL sw_Close(void)
{
    // Tolerates a Close before sw_GetDriver, when sw.display is still null from static
    // initialisation.
    DisplayDriver *d = sw.display ? sw.display->driver : nullptr;
    if (d && sw.hooked) {
        d->CreateSurfaces = sw.savedCreateSurfaces;
        d->ReleaseSurfaces = sw.savedReleaseSurfaces;
    }
    sw.hooked = false;
    return 1;
}

// Returns 1 when the state was taken and 0 when it is refused or unknown. Only the flag bit
// changes here; the depth bit picks the plotters when sw_BeginScene next runs.
i32 ORQ_CALL sw_SetState(i32 id, i32 value)
{
    switch (id) {
    case RENDER_STATE_DEPTH:
        sw_driver.flags = value ? sw_driver.flags | RENDER_FLAG_DEPTH : sw_driver.flags & ~(u32)RENDER_FLAG_DEPTH;
        return 1;
    case RENDER_STATE_STENCIL:
        sw_driver.flags = value ? sw_driver.flags | RENDER_FLAG_STENCIL : sw_driver.flags & ~(u32)RENDER_FLAG_STENCIL;
        return 1;
    case RENDER_STATE_FOG:
        // Fog is never drawn by this renderer.
        sw_driver.flags &= ~(u32)RENDER_FLAG_FOG;
        return 0;
    default: return 0;
    }
}

i32 ORQ_CALL sw_Control(i32 code, i32)
{
    if (code == RENDER_CONTROL_FRAME)
        sw_ResetClipToSurface();
    return 0;
}

namespace {
constexpr u32 MESH_HANDLE_COPY_FLAGS = 0x4;
constexpr u32 MESH_HANDLE_SHARE = 0x20;

// The mesh's flags word and the handle it already carries.
u32 meshFlagsOf(const Mesh *mesh) { return mesh->flags; }
SoftMeshHandle *existingHandleOf(const Mesh *mesh) { return (SoftMeshHandle *)mesh->driverBuffer; }
} // namespace

// Returns a new handle, or null for a null mesh, a failed allocation or a kind other than 0 and 1.
// The mesh itself is not modified, so its driverBuffer still holds the old handle on return.
DriverMeshBuffer ORQ_CALL sw_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags)
{
    if (!mesh)
        return nullptr;
    if (kind == 0) {
        SoftMeshHandle *h = new (std::nothrow) SoftMeshHandle();
        if (!h)
            return nullptr;
        h->kind = 0;
        h->mesh = mesh;
        SoftMeshHandle *old = existingHandleOf(mesh);
        // Copy is tested before share: flags 0x24 with an old handle takes this branch, keeping
        // the old handle's flags but reading the mesh flags afresh. Without an old handle, both
        // requests fall through to the plain case and the argument is stored.
        if ((flags & MESH_HANDLE_COPY_FLAGS) && old) {
            h->flags = old->flags;
            h->meshFlags = meshFlagsOf(mesh);
        } else if ((flags & MESH_HANDLE_SHARE) && old) {
            *h = *old;
            // The structure copy has just overwritten mesh, so it is set again; sharedFrom must
            // likewise be written after the copy.
            h->mesh = mesh;
            h->sharedFrom = old;
        } else {
            h->flags = flags;
            h->meshFlags = meshFlagsOf(mesh);
        }
        return h;
    }
    if (kind == 1) {
        SoftMeshHandle *h = new (std::nothrow) SoftMeshHandle();
        if (!h)
            return nullptr;
        h->kind = 1;
        h->flags = flags;
        h->mesh = mesh;
        return h;
    }
    return nullptr;
}

void ORQ_CALL sw_ReleaseMeshBuffer(DriverMeshBuffer buffer)
{
    SoftMeshHandle *h = (SoftMeshHandle *)buffer;
    if (h && h->kind == 0)
        delete h;
}

// Only query 2 is answered, with the handle's flags. Otherwise the result is 0 and out is left
// untouched.
i32 ORQ_CALL sw_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *out)
{
    const SoftMeshHandle *h = (const SoftMeshHandle *)buffer;
    if (what != 2 || !h || !out)
        return 0;
    *out = (i32)h->flags;
    return 1;
}

void ORQ_CALL sw_UpdateMeshBuffer(DriverMeshBuffer, Mesh *, u32) {}

i32 ORQ_CALL sw_SetMeshBufferParam(DriverMeshBuffer, i32 what, i32) { return what == 1 ? 1 : 0; }

void ORQ_CALL sw_BeginScene(void)
{
    // Page 1 stays locked until sw_EndScene releases it, so the two calls must be paired.
    sw_LockPage(1);
    sw_PrepareBuffers();
    sw_PrepareRaster();
    sw_ImportCombiners();
    // The plotter choice is a snapshot of the flags and pixel size at this point; 4 bytes per
    // pixel selects the 32-bit set.
    sw_SelectPlotters((sw_driver.flags & SW_FLAG_ANTIALIAS_LINES) != 0, (sw_driver.flags & RENDER_FLAG_DEPTH) != 0,
                      sw.display->bytesPerPixel * 8);
    sw.display->runtimeFlags |= DISPLAY_RUN_SCENE_OPEN;
}

void ORQ_CALL sw_EndScene(void)
{
    sw_UnlockPage(1);
    sw.display->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
}

// Textured polygons of a deep depth range are drawn perspective-correct;
// shallow ones (the nearest and farthest 1/z within 15%) affine.
static bool wantsPerspective(const Polygon *p)
{
    if (!(p->material->flags & MATERIAL_TEXTURE_COUNT_MASK) || !p->positions)
        return false;
    float qmin = p->positions[0][3], qmax = qmin;
    for (u32 v = 1; v < p->count; v++) {
        const float q = p->positions[v][3];
        qmin = q < qmin ? q : qmin;
        qmax = q > qmax ? q : qmax;
    }
    // With 1/z from 0.9 to 1.0, 0.9 exceeds 0.85 and the polygon is affine; from 0.8 to 1.0 it is
    // perspective. A largest value of zero or less also gives perspective.
    return !(qmax > 0.0f && qmin > 0.85f * qmax);
}

// Mode 0 draws the pending polygons: render mode 0 as points, 1 as
// outlines, sprite materials through the display's blitter, every other
// polygon filled. Mode 1 is the stencil shadow pass.
void ORQ_CALL sw_FlushQueue(i32 mode)
{
    RenderState *rs = sw.render;
    if (mode == RENDER_FLUSH_SHADOW_GEOMETRY) {
        sw_ShadowPass();
        return;
    }
    if (mode != RENDER_FLUSH_PENDING || !rs || !rs->pending)
        return;
    if (sw_driver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES)
        return;
    for (u32 i = 0; i < rs->pendingCount; i++) {
        const Polygon *p = rs->pending[i];
        if (!p || !p->material)
            continue;
        const Material *m = p->material;
        if (m->shading == 0) {
            sw_DrawPointsPolygon(p);
            continue;
        }
        if (m->shading == 1) {
            sw_DrawOutline(p);
            continue;
        }
        // Reached only for shading values other than 0 and 1, so point and outline modes take
        // precedence over sprites.
        if ((m->options & MATERIAL_OPT_MODE_MASK) == 0x8) {
            sw_DrawSpritePolygon(p);
            continue;
        }
        // A polygon queued unclipped with vertices far off the screen goes
        // through the screen clipper first: its 16.16 positions would not fit.
        const u16 used = rs->poolUsed;
        const Polygon *q = p;
        bool far = false;
        // The 16384 limit is half the signed 16.16 range, so even the difference of two accepted
        // coordinates, at most just under 32768, still fits. The negated comparison makes a NaN
        // coordinate count as far.
        for (u32 v = 0; v < p->count && p->positions; v++)
            far |= !(p->positions[v][0] > -16384.0f && p->positions[v][0] < 16384.0f &&
                     p->positions[v][1] > -16384.0f && p->positions[v][1] < 16384.0f);
        if (far) {
            q = sw_ClipScreen((Polygon *)p);
            if (q->flags & POLYGON_REJECTED) {
                rs->poolUsed = used;
                continue;
            }
        }
        // Decided on the clipped polygon, whose 1/z range can be narrower than the original's. The
        // flag is written both ways because it persists in sw.raster from one polygon to the next,
        // and it is settled before the filler is selected.
        if (wantsPerspective(q))
            sw.raster.flags |= SW_RASTER_PERSPECTIVE;
        else
            sw.raster.flags &= ~(u32)SW_RASTER_PERSPECTIVE;
        sw_SelectFiller(m);
        sw_DrawPolygon(q);
        // Gives back pool entries taken while clipping. This must follow the draw, since q may lie
        // in that space.
        rs->poolUsed = used;
    }
}
