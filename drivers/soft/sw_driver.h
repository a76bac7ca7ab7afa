// The software renderer plug-in's shared state and internal entry points.
// Everything here is portable C++: the plug-in draws only through the
// display state's surface fields and the display driver's slots, so the
// same sources also build natively for the sanitizer and fuzz runs.
#ifndef ORQ_SW_DRIVER_H
#define ORQ_SW_DRIVER_H

#include "display.h"
#include "material.h"
#include "memory_interface.h"
#include "polygon.h"
#include "render_state.h"
#include "system_context.h"

// One cached lock of a display page; entry 1 is the drawing page.
struct SoftPageLock {
    i32 pitch;         // bytes from one row to the next
    u8 *pixels;        // first pixel; null while unlocked
    i32 heldElsewhere; // 1: the host or a render target owns the lock, never Unlock it
};

// Inclusive pixel bounds as floats.
struct SoftClipRect {
    float x0, y0, x1, y1;
};

// current: what was drawn since the last reset; saved: the previous region
// kept across the shadow pass.
struct SoftClipRegion {
    SoftClipRect current;
    SoftClipRect saved;
};

// One scanline of one side of a triangle (176 bytes): every attribute that
// the span fillers step along the edge.
struct SoftEdgeEntry {
    i32 x;     // 16.16
    i32 depth; // depth x 2^29
    i32 spare0[2];
    i32 colour[4];   // 16.16 of 0..255 channels
    i32 uv[4][4];    // per stage u, v (16.16 texture units), two spare words
    float uvq[4][4]; // per stage u*q, v*q, q, spare
    i32 spare1[4];
};
static_assert(sizeof(SoftEdgeEntry) == 176, "edge entries are 176 bytes");

// SoftRasterContext.flags.
enum SoftRasterFlags : u32 {
    SW_RASTER_COLOUR = 0x1,  // 3 or 4 bytes per pixel
    SW_RASTER_SWAP_RB = 0x2, // the display's red field is not at bit 0
    SW_RASTER_PERSPECTIVE = 0x4,
    SW_RASTER_LONG_RIGHT = 0x10, // the long edge is on the right: tables swapped
    SW_RASTER_SHADOW = 0x80,
    SW_RASTER_PAGE0 = 0x400, // RenderDriverFlags 0x20000
};

// RenderDriverFlags bits of this driver that the shared header leaves unnamed.
enum : u32 {
    SW_FLAG_ANTIALIAS_LINES = 0x80,
    SW_FLAG_DRAW_REGION = 0x800, // colour clears cover only the drawn region
    SW_FLAG_PAGE0 = 0x20000,     // draw into page 0
};

typedef void (*SoftSpanFiller)(void);
typedef SoftSpanFiller (*SoftFillerSelector)(const Material *m, u32 rasterFlags);

struct SoftRasterContext {
    SoftEdgeEntry *rightEdge;
    SoftEdgeEntry *leftEdge; // after set-up always the left side
    u8 *colourRow;           // frame-buffer address of the first visible line
    i32 *depthRow;           // depth row of that line, or null
    u8 *stencilRow;
    const u32 *vertexColours;
    u32 flags;      // SoftRasterFlags
    i32 firstLine;  // first visible line
    i32 lineCount;  // visible lines
    i32 depthPitch; // values per depth row
    i32 depthOn;
    i32 colourPitch;    // bytes per frame-buffer row
    i32 dzdx;           // depth step per pixel
    i32 spanX0, spanX1; // columns the spans may write, inclusive
    u32 flatColour;     // the material's colour in the display layout
    const Material *material;
    const Polygon *polygon;
    SoftSpanFiller filler;
    SoftFillerSelector selector;
    const Material *previousMaterial;
};

// The integer span code, in one variant per instruction set. Each routine
// fills n pixels from p; with a depth row it writes only where the stored
// value is below z (stepping z by dz per pixel) and stores z there.
struct SoftSpanKernels {
    const char *name;
    void (*flat16)(u16 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour);
    void (*flat32)(u32 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour);
};
extern const SoftSpanKernels sw_kernelsScalar;
extern const SoftSpanKernels sw_kernelsMmx;
extern const SoftSpanKernels sw_kernelsSse2;

// What tells one build of the plug-in from the other.
struct SoftVariant {
    const char *description; // "Software Renderer/SSE" or "/SSE2"
    u32 requiredFeatures;    // CPUID leaf-1 EDX bits Open insists on
    const SoftSpanKernels *kernels;
};
extern const SoftVariant sw_variant;

// The driver's whole state; one instance per loaded plug-in.
struct SoftDriverState {
    SystemContext *context;
    DisplayState *display;
    RenderState *render;
    i32(ORQ_CALL *savedCreateSurfaces)(i32 flags);
    void(ORQ_CALL *savedReleaseSurfaces)(void);
    bool hooked;
    SoftPageLock pages[2];
    TextureRecord *target;
    // What attaching a render target changed in the display state.
    bool targetSaved;
    u8 *savedPixels;
    i32 savedPitch;
    i32 savedClipX1, savedClipY1;
    u32 savedLockedFlag;
    i32 *depthBuffer;
    u8 *stencilBuffer;
    i32 width, height; // of the depth and stencil buffers
    i32 *activeDepth;
    u8 *activeStencil;
    SoftEdgeEntry *edgeTables; // left table, then the right one
    i32 edgeLines;
    SoftClipRegion clip;
    SoftRasterContext raster;
    const SoftSpanKernels *kernels;
};
extern SoftDriverState sw;
extern RenderDriver sw_driver;
extern const RenderDriver sw_staticDriver;

// Entry points (the record's slots and the exports' work).
RenderDriver *sw_GetDriver(SystemContext *context);
i32 ORQ_CALL sw_Open(u32 options);
i32 ORQ_CALL sw_Close(void);
i32 ORQ_CALL sw_SetState(i32 id, i32 value);
i32 ORQ_CALL sw_Control(i32 code, i32 arg);
void ORQ_CALL sw_BeginScene(void);
void ORQ_CALL sw_EndScene(void);
void ORQ_CALL sw_FlushQueue(i32 mode);
i32 ORQ_CALL sw_CreateTexture(TextureRecord *record, const Image *image, u32 flags);
DriverMeshBuffer ORQ_CALL sw_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags);
void ORQ_CALL sw_ReleaseMeshBuffer(DriverMeshBuffer buffer);
i32 ORQ_CALL sw_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *out);
void ORQ_CALL sw_UpdateMeshBuffer(DriverMeshBuffer buffer, Mesh *mesh, u32 flags);
i32 ORQ_CALL sw_SetMeshBufferParam(DriverMeshBuffer buffer, i32 what, i32 value);

// Pages, buffers and clear.
u8 *sw_LockPage(u32 page);
void sw_UnlockPage(u32 page);
i32 ORQ_CALL sw_SetRenderTarget(TextureRecord *target, u32 flags);
i32 ORQ_CALL sw_Clear(const u8 *rgba, float depth, TextureRecord *background, u32 flags);
i32 ORQ_CALL sw_OnCreateSurfaces(i32 arg);
void ORQ_CALL sw_OnReleaseSurfaces(void);
void sw_ResetClipToSurface(void);
void sw_ResetClipToViewport(void);
void sw_PrepareBuffers(void);
u32 sw_PackColour(const u8 rgba[4]);
// The empty clip rectangle.
SoftClipRect sw_EmptyRect(void);

// Set-up and rasteriser.
void sw_PrepareRaster(void);
void sw_ImportCombiners(void);
void sw_SelectFiller(const Material *m);
void sw_DrawPolygon(const Polygon *poly);
// v rounded to the nearest integer, halves to even; magnitudes beyond the
// i32 range saturate and NaN gives 0.
i32 sw_Nearest(double v);
SoftSpanFiller sw16_SelectFiller(const Material *m, u32 rasterFlags);
SoftSpanFiller sw32_SelectFiller(const Material *m, u32 rasterFlags);
void sw16_Flat(void);
void sw32_Flat(void);
// The combine table: the display's six callbacks, then keep-first and take-second.
extern DisplayCombiners sw_combine;
u32 ORQ_CALL sw_KeepFirst(u32 destination, u32 source);
u32 ORQ_CALL sw_TakeSecond(u32 destination, u32 source);

// Clipper: each stage returns the input when nothing needs clipping, a
// pool polygon with the clipped vertices, or a polygon marked rejected.
Polygon *sw_ClipNear(Polygon *poly);
Polygon *sw_ClipFar(Polygon *poly);
Polygon *sw_ClipScreen(Polygon *poly);
void sw_ClipCopyVertex(u32 from, u32 to, Polygon *dst, const Polygon *src);
// Vertex k of dst at t from vertex i towards vertex j of src; plane is the
// depth plane's value, or 0 to interpolate 1/z (screen stage).
void sw_ClipLerpVertex(Polygon *dst, u32 i, const Polygon *src, float plane, float t, u32 k, u32 j);

#endif
