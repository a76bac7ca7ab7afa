// The Direct3D 9 renderer plug-in's own declarations: the one block of
// driver-wide state (host pointers, the Direct3D object and device, the
// display mode and present parameters, the device objects and caches), the
// two static records and the routines of each slot, defined in the file of
// its concern. Only the plug-in's own files include this header.
#ifndef ORQ_D3D_DRIVER_H
#define ORQ_D3D_DRIVER_H

#include "rdc_windows.h"

#define Polygon Win32GdiPolygon
#include <d3d9.h>
#include <d3dx9core.h>
#include <d3dx9shader.h>
#undef Polygon
#undef near
#undef far

#include <vector>

#include "display.h"
#include "driver_common.h"
#include "render_state.h"
#include "system_context.h"

// Driver flags that Open clears before merging the host's options
// (multitexture, software, extensions and 0x1000000).
#define D3D_OPEN_CLEAR_MASK 0xFECFDFFFu

// Driver flag 0x80000: the depth buffer is made lockable.
#define D3D_FLAG_LOCKABLE_DEPTH 0x80000u
// Driver flag 0x200000 also asks for a pure device.
#define D3D_FLAG_PURE_DEVICE RENDER_FLAG_EXTENSIONS

// Error codes of CreateSurfaces.
enum D3dCreateError : i32 {
    D3D_ERR_CREATE = -41, // every device type and vertex-processing mode refused
    D3D_ERR_NO_DEVICE = -42,
    D3D_ERR_CAPS = -43,
};

// Dynamic vertex buffer kinds (pre-transformed formats first).
enum DynamicBufferKind : i32 {
    DYN_XYZRHW = 0,
    DYN_DIFFUSE = 1,
    DYN_TEX1 = 2,
    DYN_TEX2 = 3,
    DYN_DIFFUSE_TEX1 = 4,
    DYN_DIFFUSE_TEX2 = 5,
    DYN_PSIZE_DIFFUSE = 6,
    DYN_WORLD_DIFFUSE_TEX2 = 7,
    DYN_KIND_COUNT = 10,
};

// Vertices of every dynamic buffer (kind 0 holds at least the line list).
#define D3D_DYNAMIC_VERTICES 256

// The swap-file marker written at every display opening.
struct SwapFileMarker {
    char path[MAX_PATH]; // full name of the marker file
    u32 generation;      // compared by the mesh buffers with their own
    u8 dirty;            // set at start, cleared at each default-pool creation
};

// A pair of callbacks around every Reset: release drops a subsystem's
// default-pool objects, restore makes them again once the device is back.
struct D3dResetHook {
    void (*release)(void);
    void (*restore)(void);
};

// Cached per-stage sampler and texture state; -1 is "unknown".
struct D3dStageCache {
    const TextureRecord *texture;
    i32 texCoordSet;
    i32 filter;
    i32 mip;
    i32 address;
};

// A texture of the plug-in: the TextureRecord handle points at it. Render
// targets are chained through nextTarget so that the reset hooks can drop
// and re-make their default-pool objects.
struct D3dTexture {
    IDirect3DBaseTexture9 *base; // 2D texture or cube map
    IDirect3DSurface9 *surface;  // a further surface, released with the record
    IDirect3DSurface9 *depth;    // depth-stencil surface of a render target
    D3DFORMAT format;            // as created
    D3DFORMAT sourceFormat;      // layout of the texels handed to D3DX
    u32 flags;                   // creation flags
    i32 imageBits;               // the image's bits per pixel
    i32 chosenBits;              // bits per texel of the chosen layout
    u32 width, height;           // as created
    u32 levels;                  // as asked of the device
    DWORD usage;
    D3dTexture *nextTarget;
};

// The Direct3D texture behind a host record, or null.
inline IDirect3DBaseTexture9 *d3d_TextureOf(const TextureRecord *record)
{
    return record && record->handle ? ((const D3dTexture *)(uintptr_t)record->handle)->base : nullptr;
}

// A vertex program: the shader (null for a program made without text),
// its declaration, the D3DX constant table of an HLSL program, and the
// host's constant entries. A clone shares its parent's objects, holding
// its own reference on each.
struct D3dVertexProgram {
    IDirect3DVertexShader9 *shader; // first two fields: the tests read them
    IDirect3DVertexDeclaration9 *declaration;
    const ProgramBinding *bindings;
    ID3DXConstantTable *table;
    i32 kind; // 2 HLSL, else 0
    const D3dVertexProgram *parent;
    u32 vertexFormat; // the VertexFormat of the declaration, 0 when empty
    u32 stride;       // bytes a vertex as the declaration lays it out
};

struct D3dPixelProgram {
    IDirect3DPixelShader9 *shader; // first: the tests read it
    const ProgramBinding *bindings;
    ID3DXConstantTable *table;
    i32 kind; // as given at creation
    const D3dPixelProgram *parent;
};

// The shadow-map programs: the depth pair (pass 7) and the apply pair
// (pass 8).
struct D3dShadowPrograms {
    D3dVertexProgram *depthVertex;
    D3dPixelProgram *depthPixel;
    D3dVertexProgram *applyVertex;
    D3dPixelProgram *applyPixel;
};

#define D3D_MAX_STAGES 8
#define D3D_MAX_RESET_HOOKS 8

struct D3dState {
    SystemContext *context;
    RenderState *render;
    DisplayState *display;

    IDirect3D9 *d3d;
    IDirect3DDevice9 *device;
    UINT adapter;
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DDISPLAYMODE desktop;
    D3DCMPFUNC depthFunc;
    D3DCULL defaultCull;

    HWND window;
    RdcRect savedRect; // client rectangle, screen coordinates
    RdcRect *savedRectPointer;
    i32 backWidth, backHeight; // pixels
    u32 chosenRefresh;         // Hz
    i32 chosenBits;
    D3DPRESENT_PARAMETERS present;
    DWORD behaviour;
    D3DDEVTYPE deviceType;
    DWORD qualityLevels[2]; // kept from the multisample checks
    D3DCAPS9 caps;
    i32 depthBits, stencilBits; // of the chosen depth format

    IDirect3DSurface9 *lockedSurface; // between Lock and Unlock
    IDirect3DSurface9 *dcSurface;     // between GetInfo 2 and 257
    ID3DXFont *font;
    char faceName[64];
    i32 viewportOrigin[2];

    IDirect3DVertexBuffer9 *buffers[DYN_KIND_COUNT];
    D3dVertexProgram *generated[DYN_KIND_COUNT]; // programmable vertex path only
    i32 boundKind;                               // -1 unknown

    D3dStageCache stages[D3D_MAX_STAGES];
    i32 lastTexturedStage;
    i32 blendIndex;
    i32 fillMode, shadeMode;
    u32 materialFlags;
    bool materialFlagsKnown;

    D3dResetHook resetHooks[D3D_MAX_RESET_HOOKS];
    i32 resetHookCount;

    SwapFileMarker marker;

    D3dTexture *renderTarget;     // the active target, null = the back buffer
    IDirect3DSurface9 *savedBack; // render target 0 kept while a target is active
    D3dTexture *targets;          // every live render target
};

extern D3dState g_d3d;
extern RenderDriver d3d_renderDriver;
extern DisplayDriver d3d_displayDriver;

// The Direct3D object's factory; tests replace it through the seam below.
typedef IDirect3D9 *(WINAPI *D3dCreateFn)(UINT sdkVersion);
extern D3dCreateFn d3d_create;

// Colour word 0xFF000000 | r << 16 | g << 8 | b from three bytes.
inline D3DCOLOR d3d_Colour(const u8 *rgb) { return 0xFF000000u | (u32)rgb[0] << 16 | (u32)rgb[1] << 8 | rgb[2]; }
// The red, green and blue of a host pixel in the display's layout.
void d3d_DecodePixel(u32 pixel, u8 rgb[3]);

// Entry file: renderer slots of the record and the marker.
i32 ORQ_CALL d3d_Open(u32 options);
i32 ORQ_CALL d3d_Close(void);
i32 ORQ_CALL d3d_Clear(const u8 *colour, float depth, TextureRecord *background, u32 flags);
void d3d_WriteSwapMarker(void);
void d3d_ReleaseDirect3D(void);
i32 d3d_OpenDirect3D(void);
// The viewport rectangle, or the display's clip rectangle when no render
// state is known (a host that loads only the display half).
void d3d_ViewRect(float *x0, float *y0, float *x1, float *y1);

// Display half (d3d_display.cpp).
intptr_t ORQ_CALL d3d_Lock(void);
void ORQ_CALL d3d_Unlock(void);
void ORQ_CALL d3d_Flip(void);
void ORQ_CALL d3d_WaitRetrace(void);
DisplayMode *ORQ_CALL d3d_EnumModes(i32 bitsPerPixel);
i32 ORQ_CALL d3d_SetMode(u32 modeNumber);
u32 ORQ_CALL d3d_FindMode(i32 width, i32 height, i32 bitsPerPixel, i32 refresh);
i32 ORQ_CALL d3d_CreateSurfaces(i32 flags);
void ORQ_CALL d3d_ReleaseSurfaces(void);
i32 ORQ_CALL d3d_CloseDisplay(void);
i32 ORQ_CALL d3d_OpenDisplay(OrqWindow window, i32 arg);
i32 ORQ_CALL d3d_WindowEvent(i32 kind, i32 a, i32 b);
i32 ORQ_CALL d3d_GetInfo(u32 code, void *inOut);
D3DFORMAT d3d_FormatForBits(i32 bits);
i32 d3d_BitsForFormat(D3DFORMAT format);
i32 d3d_CreateDevice(void);
bool d3d_ChooseDepthFormat(i32 *depthBits, i32 *stencilBits);
// Present with recovery of a lost device.
void d3d_PresentFrame(void);
// Releases every default-pool object, resets, restores; true on success.
bool d3d_ResetDevice(D3DPRESENT_PARAMETERS *parameters);

// 2D drawing table (d3d_draw2d.cpp).
void d3d_InstallPrimitives(DisplayState *display);
void d3d_ReleaseFont(void);

// Device objects, capabilities, states and stages (d3d_device.cpp).
void d3d_ReadDeviceCaps(void);
i32 d3d_CreateDeviceObjects(void);
void d3d_ReleaseDeviceObjects(void);
void d3d_SetViewport(float x0, float y0, float x1, float y1);
void d3d_SelectDynamicBuffer(i32 kind);
void d3d_ResetCaches(bool unbindAll);
void d3d_SetBlendMode(i32 index);
void d3d_BindStage(i32 stage, const TextureRecord *texture, u32 word, i32 mode, u32 textureFlags);
i32 d3d_ApplyMaterial(const Material *material);
void d3d_AddResetHook(void (*release)(void), void (*restore)(void));
i32 ORQ_CALL d3d_SetState(i32 id, i32 value);
i32 ORQ_CALL d3d_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out);
void ORQ_CALL d3d_BeginScene(void);
void ORQ_CALL d3d_EndScene(void);
i32 ORQ_CALL d3d_Control(i32 code, i32 arg);
extern const u32 d3d_dynamicStride[DYN_KIND_COUNT];
extern const DWORD d3d_dynamicFormat[DYN_KIND_COUNT];

// Lines and points (d3d_lines.cpp).
void ORQ_CALL d3d_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                  float size, u32 texture);
i32 ORQ_CALL d3d_DrawIndexedLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *indices,
                                        u32 count, u32 flags, float size, u32 texture);

// Textures and render targets (d3d_texture.cpp).
i32 ORQ_CALL d3d_CreateTexture(TextureRecord *record, const Image *image, u32 flags);
void ORQ_CALL d3d_ReleaseTexture(TextureRecord *record);
void ORQ_CALL d3d_UpdateTexture(TextureRecord *record, const Image *image);
i32 ORQ_CALL d3d_ShareTexture(TextureRecord *record, u32 driverTexture);
i32 ORQ_CALL d3d_SetRenderTarget(TextureRecord *target, u32 flags);

// Polygon lists (d3d_polygons.cpp): the pending list of FlushQueue mode 0
// and the host's sorted list, which the render-list executor draws.
struct Polygon;
void ORQ_CALL d3d_FlushQueue(i32 mode);
void d3d_DrawPendingPolygons(Polygon *const *list, u32 count);
void d3d_DrawSortedPolygons(Polygon *const *list, u32 count);

// Programs (d3d_programs.cpp).
DriverProgram ORQ_CALL d3d_CreateVertexProgram(const char *text, const ProgramBinding *bindings, u32 vertexFormat,
                                               char **errorText, i32 kind);
void ORQ_CALL d3d_ReleaseVertexProgram(DriverProgram program);
DriverProgram ORQ_CALL d3d_CreatePixelProgram(const char *text, const ProgramBinding *bindings, char **errorText,
                                              i32 kind);
void ORQ_CALL d3d_ReleasePixelProgram(DriverProgram program);
DriverProgram ORQ_CALL d3d_CloneVertexProgram(DriverProgram program, const ProgramBinding *bindings);
DriverProgram ORQ_CALL d3d_ClonePixelProgram(DriverProgram program, const ProgramBinding *bindings);
i32 ORQ_CALL d3d_LinkPrograms(DriverProgram vertexProgram, DriverProgram pixelProgram);
// The declaration of a VertexFormat (ended by D3DDECL_END, at most
// MAXD3DDECLLENGTH elements); returns the stride it lays out.
u32 d3d_BuildDeclaration(u32 format, D3DVERTEXELEMENT9 *elements);
// Binds a vertex program (or none) for a draw in a fixed-function format,
// and uploads its constants; only what differs from the caches is set.
void d3d_BindVertexProgram(const D3dVertexProgram *program, DWORD fvf);
// Binds a pixel program (null unbinds) and uploads its constants.
void d3d_BindPixelProgram(const D3dPixelProgram *program);
// Forgets what the bind caches know (the shaders are unbound by the caller).
void d3d_ForgetPrograms(void);
const D3dVertexProgram *d3d_CurrentVertexProgram(void);
// The assembly text of the generated program of a dynamic format.
u32 d3d_GeneratedProgramText(u32 format, u32 language, char *out, u32 size);
void d3d_CreateGeneratedPrograms(void);
void d3d_ReleaseGeneratedPrograms(void);
void d3d_CreateShadowPrograms(void);
void d3d_ReleaseShadowPrograms(void);
const D3dShadowPrograms *d3d_ShadowPrograms(void);

// Mesh buffers (d3d_mesh.cpp). Creation flags: 0x100 indexed, 0x400 static
// (managed pool, not dynamic), 0x4 the flags of the mesh's existing buffer,
// 0x20 the existing buffer's geometry shared.
#define D3D_MESH_FLAGS_FROM_BUFFER 0x4u
#define D3D_MESH_SHARE 0x20u
#define D3D_MESH_INDEXED 0x100u
#define D3D_MESH_STATIC 0x400u

// One draw range: an indexed buffer's triangles (or a strip face's
// primitives) from an index start, with one material.
struct D3dMeshRange {
    u32 count; // triangles, or a strip's primitives
    u32 start; // first index
    u32 material;
    u32 lowest, span; // the vertices the range reaches
};

struct Mesh;
struct SkinVertex;

// A mesh buffer (kind 0); the kind comes first in both records.
struct D3dMeshBuffer {
    i32 kind;
    u32 flags;
    u32 generation; // the swap-file marker's when built
    D3dMeshBuffer *next;
    D3dMeshBuffer *shared; // whose geometry this one draws, or null
    Mesh *mesh;
    DWORD usage;
    u32 lightLimit;
    float nPatchLevel;
    IDirect3DVertexBuffer9 *vertices;
    u32 stride;
    u32 fvf;
    u32 vertexCount;
    IDirect3DIndexBuffer9 *indices;
    u32 indexCount;
    bool index32;
    bool indexed; // else one vertex a face corner
    bool stale;   // its default-pool buffer was dropped by a reset
    std::vector<D3dMeshRange> ranges;
    u8 parts[3]; // has parts drawn in sub-pass 0, 1, 2
    u8 programFlag;
};

// A shadow-volume record (kind 1): two positions a caster vertex, 36
// indices a face.
struct D3dShadowBuffer {
    i32 kind;
    Mesh *mesh;
    IDirect3DIndexBuffer9 *indices;
    IDirect3DVertexBuffer9 *vertices;
    D3dShadowBuffer *next;
    bool index32;
    bool stale;
};

u32 d3d_MeshStride(u32 fvf);
bool d3d_NeedsIndex32(u32 vertices);
// Whether the device can index this many vertices (32-bit indices past 16).
bool d3d_CanIndex(u32 vertices);
void d3d_SkinWeights(const SkinVertex *vertex, u32 maxInfluences, u32 keep, float *weights, u16 *bones);
bool d3d_CheckMeshBuffer(D3dMeshBuffer *buffer);
bool d3d_MakeShadowBuffers(D3dShadowBuffer *shadow);
const u8 (*d3d_BlendGate(void))[8];

// Slots that later work fills (d3d_pending.cpp): they refuse or do nothing.
DriverMeshBuffer ORQ_CALL d3d_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags);
void ORQ_CALL d3d_ReleaseMeshBuffer(DriverMeshBuffer buffer);
i32 ORQ_CALL d3d_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *out);
void ORQ_CALL d3d_UpdateMeshBuffer(DriverMeshBuffer buffer, Mesh *mesh, u32 flags);
i32 ORQ_CALL d3d_DrawRenderList(RenderItem *items, u32 count, i32 pass);
i32 ORQ_CALL d3d_SetMeshBufferParam(DriverMeshBuffer buffer, i32 what, i32 value);

#endif
