// The software renderer plug-in's shared state and internal entry points.
// Everything here is portable C++: the plug-in draws only through the
// display state's surface fields and the display driver's slots, so the
// same sources also build natively for the sanitizer and fuzz runs.
#ifndef ORQ_SW_DRIVER_H
#define ORQ_SW_DRIVER_H

#include "display.h"
#include "image.h"
#include "material.h"
#include "memory_interface.h"
#include "polygon.h"
#include "render_state.h"
#include "system_context.h"

struct Mesh;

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

// The stored image: the driver texture behind a TextureRecord, one block
// from the memory interface. The texels follow the 8-byte header; paletted
// images (one byte a texel) carry 256 display pixels after the texel area.
struct SoftStoredImage {
    u8 kind;    // SoftImageKind
    u8 hasMips; // 1: smaller levels follow level 0
    u8 log2Width;
    u8 log2Height;
    u32 size; // bytes of the texel area: every level and plane
};
static_assert(sizeof(SoftStoredImage) == 8, "the stored image header is 8 bytes");

enum SoftImageKind : u8 {
    SW_IMAGE_PALETTED = 1, // 8-bit indices
    SW_IMAGE_PIXELS = 2,   // texels in the frame buffer's pixel format
    SW_IMAGE_ALPHA = 3,    // 8-bit indices, then an alpha plane of one byte a texel
};

inline u8 *sw_Texels(SoftStoredImage *s) { return (u8 *)(s + 1); }
inline const u8 *sw_Texels(const SoftStoredImage *s) { return (const u8 *)(s + 1); }
// The converted palette after the texels of a one-byte-a-texel image, at
// the next 4-byte boundary (a texel area of mip levels or odd sides need
// not end on one).
inline u32 sw_PaletteOffset(u32 size) { return (size + 3u) & ~3u; }
inline const u32 *sw_StoredPalette(const SoftStoredImage *s)
{
    return (const u32 *)(sw_Texels(s) + sw_PaletteOffset(s->size));
}

// A TextureRecord's handle is a 32-bit word: the stored image's address on
// the 32-bit target. Native 64-bit builds keep a table of the live stored
// images and hand out their slot numbers instead.
SoftStoredImage *sw_ImageOf(u32 handle);
u32 sw_HandleOf(SoftStoredImage *image);
void sw_ForgetHandle(u32 handle);

// One byte a texel: paletted, or the alpha kind below 24 bits per pixel.
bool sw_OneBytePerTexel(const SoftStoredImage *image);

// Per texture stage: the gradients and the fetch parameters of the level
// the stage samples from (refreshed per block in perspective mode).
struct SoftStageRaster {
    i32 dudx, dvdx;                 // 16.16 texture units per pixel
    float duqdx, dvqdx, dqdx;       // perspective gradients per pixel
    i32 columnShift, rowShift;      // 23 - log2 of the level's width / height
    i32 log2Width, log2Height;      // of the level
    i32 bilinearU, bilinearV;       // shift amounts that make the 16.16 integer part the texel index
    i32 bilinearUDir, bilinearVDir; // 0: shift right by the amount, 1: left
    u32 rowMask, columnMask;
    u32 texelCount;     // of the level, times 4 for 4-byte texels
    const u8 *texels;   // the level's first texel
    const u32 *palette; // stored palette, or null
    u32 alphaPlane;     // bytes from an index to its alpha byte (kind 3: the level 0 texel count)
    const SoftStoredImage *image;
};

// Texel fetch: (stage, u, v) in 16.16 texture units to a frame-buffer pixel.
typedef u32 (*SoftFetch)(const SoftStageRaster *stage, i32 u, i32 v);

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
    i32 dcdx[4];                     // colour gradients per pixel, 16.16
    SoftStageRaster stage[4];        // per texture stage
    SoftFetch fetch[4];              // per stage, chosen by the filler selector
    i32 stageCount;                  // stages the set-up walks
    u8 stage0Kind;                   // stored-image kind of stage 0
    DisplayCombineFn blend;          // by the material's blend code
    DisplayCombineFn textureCombine; // by its texture-combine code
    u8 shadeRow;                     // 16-bit flat-shaded textures: the first vertex's row
};

// The position along one span that a filler steps pixel by pixel.
struct SoftSpanCursor {
    u32 z;
    i32 c[4];                 // colour channels, 16.16
    i32 u[2], v[2];           // stages 0 and 1, 16.16 texture units
    float uq[2], vq[2], q[2]; // perspective terms at the current block start
    i32 uEnd[2], vEnd[2];     // u, v at the end of the current block
};

// The 24/32-bit fillers, in the order of SoftSpanKernels.fill32.
enum SoftFiller32 {
    SW32_GOURAUD,
    SW32_GOURAUD_MODULATE,
    SW32_TEX_FLAT,
    SW32_TEX_FLAT_PERSP,
    SW32_TEX_GOURAUD,
    SW32_TEX_GOURAUD_PERSP,
    SW32_TEX_FLAT_ALPHA,
    SW32_TEX_FLAT_ALPHA_PERSP,
    SW32_TEX_GOURAUD_ALPHA,
    SW32_TEX_GOURAUD_ALPHA_PERSP,
    SW32_TEX_BLEND,
    SW32_TEX_BLEND_PERSP,
    SW32_TWO_STAGE,
    SW32_TWO_STAGE_PERSP,
    SW32_NORMAL_MAP,
    SW32_NORMAL_MAP_PERSP,
    SW32_FLAT_BLEND,
    SW32_FILLER_COUNT
};

// The integer span code, in one variant per instruction set. Each routine
// fills n pixels from p; with a depth row it writes only where the stored
// value is below z (stepping z by dz per pixel) and stores z there.
struct SoftSpanKernels {
    const char *name;
    void (*flat16)(u16 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour);
    void (*flat32)(u32 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour);
    // The 24/32-bit fillers (SoftFiller32 order) and the bilinear fetches.
    SoftSpanFiller fill32[SW32_FILLER_COUNT];
    SoftFetch fetchBilinear;
    SoftFetch fetchBilinearPaletted;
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
// Per-stage fetch parameters of the level the stage's gradients call for.
void sw_SetupStage(i32 stage);
// Mip levels to skip for the gradients; *skipped gets their texel count.
i32 sw_ChooseLevel(const SoftStoredImage *image, i32 dudx, i32 dvdx, i32 *skipped);
// Perspective: the u, v steps of the 16-pixel block that starts at the
// cursor, the cursor's float terms advanced to the next block, the stage
// set-up rerun for the block's gradients. Shared by every build.
void sw_PerspectiveBlock(SoftSpanCursor &cursor, i32 stages);
// The cursor's u, v from its float terms (the first pixel of a span).
void sw_PerspectiveStart(SoftSpanCursor &cursor, i32 stages);

// 16-bit fillers.
void sw16_Flat(void);
void sw16_FlatBlend(void);
void sw16_GouraudRamp(void);
void sw16_GouraudRampBlend(void);
void sw16_Tex(void);
void sw16_TexPersp(void);
void sw16_TexFlatShade(void);
void sw16_TexFlatShadePersp(void);
void sw16_TexGouraudShade(void);
void sw16_TexGouraudShadePersp(void);
void sw16_TexAlpha(void);
void sw16_TexAlphaPersp(void);
void sw16_TexBlend(void);
void sw16_TexBlendPersp(void);
void sw16_LightMap(void);
void sw16_LightMapPersp(void);
// The 16-bit shade tables.
extern u16 sw16_diffuseRamp[256];
extern u16 sw16_specularRamp[256];
extern u16 sw16_shadeTable[64][256];
extern u32 sw16_shadeTableBuilds; // rows computed (not copied) since load
// 16-bit fetches.
u32 sw16_Fetch16(const SoftStageRaster *st, i32 u, i32 v);
u32 sw_FetchPaletted(const SoftStageRaster *st, i32 u, i32 v);
u32 sw16_FetchShadeRow(const SoftStageRaster *st, i32 u, i32 v, u32 row);
u32 sw16_FetchGouraudShade(const SoftStageRaster *st, i32 u, i32 v, u32 intensity);
u32 sw16_FetchLightMapped(const SoftStageRaster *st, i32 u0, i32 v0, i32 u1, i32 v1);
u32 sw16_FetchAlphaPlane(const SoftStageRaster *st, i32 u, i32 v, u8 *alpha);
// Texel index of (u, v) in a stage's level.
inline u32 sw_TexelIndex(const SoftStageRaster *st, i32 u, i32 v)
{
    return ((((u32)(v >> st->rowShift)) & st->rowMask) << st->log2Width) +
           (((u32)(u >> st->columnShift)) & st->columnMask);
}

// 24/32-bit fillers: each runs the build's kernel of that name.
void sw32_Flat(void);
void sw32_FlatBlend(void);
void sw32_Gouraud(void);
void sw32_GouraudModulate(void);
void sw32_TexFlat(void);
void sw32_TexFlatPersp(void);
void sw32_TexGouraud(void);
void sw32_TexGouraudPersp(void);
void sw32_TexFlatAlpha(void);
void sw32_TexFlatAlphaPersp(void);
void sw32_TexGouraudAlpha(void);
void sw32_TexGouraudAlphaPersp(void);
void sw32_TexBlend(void);
void sw32_TexBlendPersp(void);
void sw32_TwoStage(void);
void sw32_TwoStagePersp(void);
void sw32_NormalMap(void);
void sw32_NormalMapPersp(void);
u32 sw32_FetchStage0(const SoftStageRaster *st, i32 u, i32 v);
u32 sw32_Fetch(const SoftStageRaster *st, i32 u, i32 v);
u32 sw32_FetchPalettedStage0(const SoftStageRaster *st, i32 u, i32 v);
// The effective stage count of a material on a 24/32-bit frame buffer.
i32 sw32_StageCount(const Material *m);
// Combine callbacks by blend code and by texture-combine code.
DisplayCombineFn sw_BlendCallback(u32 blendCode);
DisplayCombineFn sw_TextureCombineCallback(u32 combineCode);

// Textures.
void ORQ_CALL sw_ReleaseTexture(TextureRecord *record);
void ORQ_CALL sw_UpdateTexture(TextureRecord *record, const Image *image);
i32 ORQ_CALL sw_ShareTexture(TextureRecord *record, u32 handle);
SoftStoredImage *sw_BuildMipsTrueColour(i32 width, i32 height, const u8 *texels, i32 levels);
SoftStoredImage *sw_BuildMipsPaletted(i32 width, i32 height, const u8 *indices, const u8 *palette, i32 levels);
// The stage-0 stored image of a material, or null.
const SoftStoredImage *sw_StageImage(const Material *m, i32 stage);

// Sprites: the descriptor the display's DrawSprite gets.
struct SoftSpriteDescriptor {
    SpriteFrame frame;
    u32 drawState[3]; // blend mode, packed colour, 0
};
extern SoftSpriteDescriptor sw_sprite;
void sw_BuildSpriteDescriptor(const Material *m);
i32 sw_DrawSpritePolygon(const Polygon *poly);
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

// The bookkeeping the host keeps in a mesh for this driver (its driver
// buffer and a mesh item's object).
struct SoftMeshHandle {
    u32 kind; // 0 mesh geometry, 1 derived primitive record
    u32 flags;
    u32 meshFlags;
    SoftMeshHandle *sharedFrom;
    Mesh *mesh;
    u32 extra; // kind 0 only
    // Written before each render-list walk: whether the item's mesh has
    // faces of blend class 0 (opaque), 1 (alpha) and 2 (the other blends).
    u8 hasClass[3];
};

// Render list: the light table, the lights chosen for a mesh and the
// per-vertex lighting.
struct Light;
struct RenderItem;

// What the vertex lighting reads of one light item.
struct SoftLightRecord {
    float matrix[16]; // the light item's matrix
    float ambient[4]; // the Light's colours / 255, alpha 1
    float diffuse[4];
    float specular[4];
    const Light *light;
    const RenderItem *item;
    float spotFull;   // cosine of the full-intensity cone
    float spotCutOff; // cosine of the cut-off cone
    float spotRecip;  // 1 / (spotFull - spotCutOff), 0 for a hard edge
};

#define SW_LIGHT_SLOTS 256
#define SW_MAX_LIGHTS 4

// Slot = light item kind - 2; slotsInUse is the highest filled slot + 1.
struct SoftLightTable {
    const RenderItem *items[SW_LIGHT_SLOTS];
    SoftLightRecord records[SW_LIGHT_SLOTS];
    u32 slotsInUse;
    // The lights chosen for the current mesh: slot and influence (slot -1
    // when empty) and the null-terminated list of their records.
    i32 selectedSlot[SW_MAX_LIGHTS];
    float selectedInfluence[SW_MAX_LIGHTS];
    const SoftLightRecord *selected[SW_MAX_LIGHTS + 1];
};
extern SoftLightTable sw_lights;

i32 ORQ_CALL sw_DrawRenderList(RenderItem *items, u32 count, i32 pass);
// walk = pass x 256 + class (0 forward, 1 and 2 the backward walks).
void sw_DrawMeshItem(const RenderItem *item, i32 walk);
// Called for every mesh item a walk draws, when set (tests read the walks).
extern void (*sw_meshDrawnHook)(const RenderItem *item, i32 walk);
// Object-space lighting of one vertex: colour mode writes RGBA diffuse and
// specular bytes; 16-bit mode writes the diffuse intensity into byte 0 and
// the specular one into byte 1 of the diffuse word.
void sw_LightVertex(const float n[3], u8 outDiffuse[4], u8 outSpecular[4], const Material *m, const float p[3]);
void sw_BumpVertex(const float t[3], const float b[3], const float n[3], const float p[3], u8 out[4]);
void sw_TexGen(const float n[3], const Material *m, float out[2]);
// The lighting products of a material for the selected lights.
void sw_SetupMaterialLighting(const Material *m);
// Shared by the render list and the shadow pass: projection and view
// items, out = a∘b (b applied first, engine matrices), a transformed
// vertex projected into a screen vertex (returns its outcode: 0x1 outside
// the viewport, 0x2 beyond the far plane, 0x4 nearer than the near plane),
// a face projected into the scratch polygon (codes gets the OR of its
// outcodes), and a polygon clipped by its outcodes and rasterised.
void sw_ApplyProjectionItem(void);
void sw_ApplyViewItem(const RenderItem &item);
void sw_Compose(float out[16], const float a[16], const float b[16]);
u8 sw_ProjectVertex(float out[4], u32 index);
Polygon *sw_ProjectFace(const Polygon &face, const Material *m, u8 *codes);
void sw_ClipAndDraw(Polygon *p, u8 codes);
float sw_InverseSqrt(float x);

// Points, lines and read-back. Plotters take pixel coordinates, a depth
// value (x 2^29) and a colour word in the display's layout; the walkers
// take (x, y, depth float) endpoints.
struct SoftPlotters {
    void(ORQ_CALL *point)(i32 x, i32 y, i32 depth, const u32 *colour);
    void(ORQ_CALL *antialiased)(i32 x, i32 y, i32 depth, const u32 *colour, u32 coverage);
    void(ORQ_CALL *line)(const float *a, const float *b, const u32 *colourA, const u32 *colourB);
};
extern SoftPlotters sw_plotters;
// Chosen at every BeginScene by the anti-aliased line flag, the depth flag
// and the frame buffer's bits per pixel.
void sw_SelectPlotters(bool antialias, bool depth, i32 bitsPerPixel);
// 1 when part of the segment lies in the viewport inset by one pixel, with
// the endpoints moved onto that rectangle.
i32 sw_ClipLine(float a[3], float b[3]);
void ORQ_CALL sw_LineAntialiased(const float *a, const float *b, const u32 *colourA, const u32 *colourB);
void ORQ_CALL sw_LinePlain(const float *a, const float *b, const u32 *colourA, const u32 *colourB);
// A polygon's edges (render mode 1 and wireframe) and its vertices (render mode 0).
void sw_DrawOutline(const Polygon *poly);
void sw_DrawPointsPolygon(const Polygon *poly);
void ORQ_CALL sw_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                 float size, u32 texture);
i32 ORQ_CALL sw_DrawIndexedLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *indices,
                                       u32 count, u32 flags, float size, u32 texture);
i32 ORQ_CALL sw_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out);

// Stencil shadows: FlushQueue mode 1 counts the render list's shadow
// volumes into the stencil bytes against the drawn depth, then darkens the
// pixels whose count has bit 7 set.
void sw_ShadowPass(void);
// Each walks the raster context's spans stepping depth, adding or taking 1
// from the stencil byte where the stored depth is below (pass) or not
// below (fail) the face's depth; nothing else is written.
void sw_StencilIncOnPass(void);
void sw_StencilDecOnPass(void);
void sw_StencilIncOnFail(void);
void sw_StencilDecOnFail(void);
// The walker for a triangle turned away (cross > 0) or not, by the render
// state's counting order (flag 0x2000: depth fail).
SoftSpanFiller sw_StencilWalker(bool turned);
void sw_DarkenShadow16(void);
void sw_DarkenShadow32(void);
// The 16-bit shadows' colour (red, green, blue) and blend factor.
extern u8 sw_shadowColour[4];

#endif
