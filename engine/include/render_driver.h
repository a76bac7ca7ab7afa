// The renderer plug-in contract: the driver record that every renderer
// plug-in (orqdrv_*.dll) installs into the render state, its 29 operation
// slots with what each promises the host, the description record, the
// exports and the interface version. The host and every plug-in compile
// this header; only plain records, fixed-width integers, pointers and cdecl
// slots cross the boundary.
#ifndef ORQ_RENDER_DRIVER_H
#define ORQ_RENDER_DRIVER_H

#include "orq_types.h"

struct SystemContext;
struct Image;
struct Mesh;
struct ProgramBinding;
struct TextureRecord;
struct RenderItem;

// The interface version: orq_GetVersion must return exactly this.
#define RENDER_INTERFACE_VERSION 0x1413

// Exports of a renderer file, looked up by these undecorated names.
#define RENDER_EXPORT_GET_DESCRIPTION "orq_GetDescription"
#define RENDER_EXPORT_GET_VERSION "orq_GetVersion"
#define RENDER_EXPORT_GET_DRIVER "orq_GetDriver"

// RendererKind: what the host branches on (OpenGL's device y runs upwards).
enum RendererKind : u8 {
    RENDERER_SOFTWARE = 1,
    RENDERER_OPENGL = 2,
    RENDERER_DIRECT3D = 3,
};

// RenderDriverCaps: the bits the host reads, then the bits a driver sets
// for itself (named so that drivers spell them alike; the host reads none
// of the second group).
enum RenderDriverCaps : u32 {
    RENDER_CAP_HARDWARE = 0x1,      // the host does not lock the 2D surface around 3D drawing
    RENDER_CAP_CLIPS_SCREEN = 0x4,  // the renderer clips screen polygons itself
    RENDER_CAP_DEPTH_FROM_W = 0x20, // SetState 6 available
    RENDER_CAP_NON_POWER_OF_TWO = 0x200,
    RENDER_CAP_SQUARE_TEXTURES = 0x400, // textures must be square
    RENDER_CAP_MULTITEXTURE = 0x2000,   // two or more texture units
    RENDER_CAP_POINT_SPRITES = 0x40000,
    RENDER_CAP_SOFTWARE_PATHS = 0x100000, // the host picks its software variants
    RENDER_CAP_RECT_TEXTURES = 0x800000,
    RENDER_CAP_SHADOW_MAPS = 0x1000000, // render targets with depth compare

    RENDER_CAP_DRIVER_0x8 = 0x8,   // the OpenGL driver clears it at each probe
    RENDER_CAP_DRIVER_0x10 = 0x10, // set in the OpenGL driver's record
    RENDER_CAP_DRIVER_0x40 = 0x40, // raised by every OpenGL probe
    RENDER_CAP_DRIVER_0x80 = 0x80, // set in the OpenGL driver's record
    RENDER_CAP_CUBE_MAPS = 0x100,
    RENDER_CAP_DRIVER_0x800 = 0x800,     // set in the OpenGL driver's record
    RENDER_CAP_FOG_DISTANCE = 0x4000,    // GL_NV_fog_distance
    RENDER_CAP_DRIVER_0x10000 = 0x10000, // set in the OpenGL driver's record
    RENDER_CAP_PN_TRIANGLES = 0x80000,   // GL_ATI_pn_triangles
    RENDER_CAP_S3TC_ONLY = 0x400000,     // S3TC without ARB texture compression
};

// RenderDriverFlags: shared option and state bits; Open clears the driver's
// own option bits and merges the host's options in.
enum RenderDriverFlags : u32 {
    RENDER_FLAG_FRAMEBUFFER_OBJECTS = 0x1, // OpenGL: render into textures through FBOs
    RENDER_FLAG_DEPTH = 0x2,               // depth buffer present (SetState 4)
    RENDER_FLAG_DEPTH_FROM_W = 0x4,        // SetState 6; with 0x2 the pending polygons are sorted
    RENDER_FLAG_STENCIL = 0x8,             // stencil buffer present (SetState 7)
    RENDER_FLAG_LINEAR_FILTER = 0x10,
    RENDER_FLAG_ANISOTROPIC = 0x20, // also for materials that leave the filter at 0
    RENDER_FLAG_MIPMAPS = 0x40,
    RENDER_FLAG_FOG = 0x100, // SetState 3
    RENDER_FLAG_SHOW_SHADOW_VOLUMES = 0x400,
    RENDER_FLAG_DITHER = 0x1000,
    RENDER_FLAG_MULTITEXTURE = 0x2000, // SetState 18, only with caps 0x2000
    RENDER_FLAG_SOFTWARE = 0x100000,
    RENDER_FLAG_EXTENSIONS = 0x200000,      // extensions and hardware features allowed
    RENDER_FLAG_VERTEX_PROGRAMS = 0x800000, // meshes get generated vertex programs
};

// SetState ids the hardware renderers handle.
enum RenderStateId : i32 {
    RENDER_STATE_FOG = 3,
    RENDER_STATE_DEPTH = 4,
    RENDER_STATE_DEPTH_FUNC = 5, // value 1 to 8
    RENDER_STATE_DEPTH_FROM_W = 6,
    RENDER_STATE_STENCIL = 7,
    RENDER_STATE_STENCIL_FUNC = 9,
    RENDER_STATE_STENCIL_REF = 11,
    RENDER_STATE_STENCIL_MASK = 12,
    RENDER_STATE_STENCIL_OP = 13,
    RENDER_STATE_MULTITEXTURE = 18,
};

// FlushQueue modes.
enum RenderFlushMode : i32 {
    RENDER_FLUSH_PENDING = 0,         // the pending polygon list
    RENDER_FLUSH_SHADOW_GEOMETRY = 1, // the render list's shadow items into the stencil buffer
};

// TextureFlags: the host's texture-loading word; the low three bits name
// the material slot (1 to 6). The word travels on to the driver's
// CreateTexture, which reads the render-target, size, mipmap, compression,
// cube-map, depth, option and cube-face bits.
enum TextureFlags : u32 {
    TEX_SLOT_MASK = 0x7,
    TEX_RENDER_TARGET = 0x10, // size taken as given (render targets pass 0x810)
    TEX_KEEP_SIZE = 0x20,     // no reduction, never compressed; the driver keeps its copy
    TEX_KEEP_NPOT = 0x40,     // keep a non-power-of-two size when the driver takes one
    TEX_MIPMAP = 0x80,        // the driver builds the mipmap levels
    TEX_COMPRESS = 0x100,     // added by the upload's compression rule
    TEX_ALPHA_MAP = 0x200,    // decode as an alpha map
    TEX_CUBE_MAP = 0x400,
    TEX_TARGET = 0x800,            // with 0x10: a render target
    TEX_PAIR_BUMP = 0x1000,        // material_LoadTextures: pair a bump material's names
    TEX_NORMAL_MAP = 0x2000,       // make a normal map from an 8-bit height map
    TEX_TARGET_DEPTH = 0x4000,     // a render target with a depth buffer of its own
    TEX_SHININESS_ALPHA = 0x20000, // the normal map's alpha ramp takes the shininess as exponent
    TEX_DRIVER_OPTION = 0x80000,   // a driver texture option (wrap mode 2 for this texture)
    TEX_CUBE_FACE = 0x1000000,     // + face 0..5: upload one face of an existing cube map
};

// ReadBuffer kinds: what is read back, one value per pixel, row by row;
// y counts from the top of the window.
enum RenderReadKind : i32 {
    RENDER_READ_COLOUR = 0,    // 4 bytes R, G, B, A
    RENDER_READ_DEPTH = 1,     // depth as floats 0..1
    RENDER_READ_DEPTH_INT = 2, // depth as integers (u16 at 16 depth bits, else u32)
    RENDER_READ_STENCIL = 3,   // stencil bytes
};

// Control codes the host sends.
enum RenderControlCode : i32 {
    RENDER_CONTROL_FRAME = 5, // once per frame after the flip, argument 0
};

// DrawLinesPoints kinds.
enum RenderLinesPointsKind : i32 {
    RENDER_DRAW_POINTS = 0,
    RENDER_DRAW_LINES = 1, // vertices taken in pairs
};

// ProgramLanguage of vertexLanguage / pixelLanguage.
enum ProgramLanguage : u8 {
    PROGRAM_NONE = 0,
    PROGRAM_DX_TEXT = 1, // DirectX vs.1.1 text (pixel: ATI fragment shader from ps.1.x)
    PROGRAM_HLSL = 2,
    PROGRAM_NV_VERTEX = 3,
    PROGRAM_ARB = 5,
    PROGRAM_CG = 6,
    PROGRAM_GLSL = 7,
    PROGRAM_XBOX_VERTEX = 8,
    PROGRAM_ATI_TEXT = 9,
};

// Handles the host keeps for the driver: programs and mesh buffers are the
// driver's pointers; textures are 32-bit driver values (TextureRecord).
typedef void *DriverProgram;
typedef void *DriverMeshBuffer;

// One static record inside each plug-in; the host reaches it through
// RenderState.driver. A slot a renderer lacks is null.
struct RenderDriver {
    OrqModule module; // written by the host after binding; the plug-in leaves it 0

    // 0: RenderFlushMode 0 draws the pending polygon list; 1 draws the
    // render list's shadow-geometry items (kind 0x2000) into the stencil
    // buffer so that pass 6 lights only unshadowed receivers; other modes
    // do nothing.
    void(ORQ_CALL *FlushQueue)(i32 mode);
    // 1: 0 with the record filled {width, height, driver texture}; non-zero
    // on failure (record unusable). Flags are TextureFlags: TEX_RENDER_TARGET,
    // TEX_MIPMAP, TEX_COMPRESS, TEX_CUBE_MAP (an empty cube map),
    // TEX_CUBE_FACE + face (upload one face of it), TEX_TARGET_DEPTH.
    i32(ORQ_CALL *CreateTexture)(TextureRecord *record, const Image *image, u32 flags);
    // 2: frees the driver texture; the host clears its own references.
    void(ORQ_CALL *ReleaseTexture)(TextureRecord *record);
    // 3: replaces the texels of an existing texture of the same size.
    void(ORQ_CALL *UpdateTexture)(TextureRecord *record, const Image *image);
    // 4: the record refers to an existing driver texture, size taken from
    // it; non-zero when that texture has an alpha channel.
    i32(ORQ_CALL *ShareTexture)(TextureRecord *record, u32 driverTexture);
    // 5: drawing goes to the target until (null, 0) restores the frame buffer.
    i32(ORQ_CALL *SetRenderTarget)(TextureRecord *target, u32 flags);
    // 6: clears the driver's own option bits of flags, merges the options
    // (SystemContext.renderOpenOptions) and prepares; 0 on success.
    i32(ORQ_CALL *Open)(u32 options);
    // 7: releases all driver objects before the module is unloaded; the
    // host ignores the result.
    i32(ORQ_CALL *Close)(void);
    // 8: 1 when the id is handled, else 0; value 0 off, anything else on.
    i32(ORQ_CALL *SetState)(i32 id, i32 value);
    // 9: clears the current viewport: colour (when given and no background),
    // depth to depth while the driver's flags hold RENDER_FLAG_DEPTH, stencil
    // while RENDER_FLAG_STENCIL; a background texture is drawn over the
    // viewport instead of the colour clear.
    i32(ORQ_CALL *Clear)(const u8 *colour, float depth, TextureRecord *background, u32 flags);
    // 10: kind 2 high-level text, else assembly; null on failure and, when
    // errorText is given, a message from SystemContext.heap that the caller owns.
    DriverProgram(ORQ_CALL *CreateVertexProgram)(const char *text, const ProgramBinding *bindings, u32 vertexFormat,
                                                 char **errorText, i32 kind);
    // 11: frees a program of slot 10 or 14; the host drops its handle.
    void(ORQ_CALL *ReleaseVertexProgram)(DriverProgram program);
    // 12: as slot 10.
    DriverProgram(ORQ_CALL *CreatePixelProgram)(const char *text, const ProgramBinding *bindings, char **errorText,
                                                i32 kind);
    // 13: frees a program of slot 12 or 15; the host drops its handle.
    void(ORQ_CALL *ReleasePixelProgram)(DriverProgram program);
    // 14: a new instance of a compiled program bound to another binding table.
    DriverProgram(ORQ_CALL *CloneVertexProgram)(DriverProgram program, const ProgramBinding *bindings);
    // 15: as slot 14.
    DriverProgram(ORQ_CALL *ClonePixelProgram)(DriverProgram program, const ProgramBinding *bindings);
    // 16: makes a program pair ready; called only when non-null and a
    // vertex program exists.
    i32(ORQ_CALL *LinkPrograms)(DriverProgram vertexProgram, DriverProgram pixelProgram);
    // 17: starts a frame or a render-target pass.
    void(ORQ_CALL *BeginScene)(void);
    // 18: ends the pass begun by BeginScene.
    void(ORQ_CALL *EndScene)(void);
    // 19: RenderReadKind into out, one value per pixel, row by row; 0 on
    // success, non-zero when the kind cannot be served (the host falls back).
    i32(ORQ_CALL *ReadBuffer)(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out);
    // 20: RENDER_DRAW_LINES count vertices in pairs, RENDER_DRAW_POINTS count points; size
    // is the line width or point size; the texture applies to points.
    void(ORQ_CALL *DrawLinesPoints)(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                    float size, u32 texture);
    // 21: the indexed form of slot 20; the host never calls it.
    i32(ORQ_CALL *DrawIndexedLinesPoints)(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *indices,
                                          u32 count, u32 flags, float size, u32 texture);
    // 22: driver-specific requests; the host sends (5, 0) once per frame after the flip.
    i32(ORQ_CALL *Control)(i32 code, i32 arg);
    // 23: driver geometry for a mesh (kind 0) or a shadow caster (kind 1);
    // the host keeps the handle in the mesh.
    DriverMeshBuffer(ORQ_CALL *CreateMeshBuffer)(Mesh *mesh, i32 kind, u32 flags);
    // 24: frees the driver geometry of slot 23; the host drops its handle.
    void(ORQ_CALL *ReleaseMeshBuffer)(DriverMeshBuffer buffer);
    // 25: what 2 gives the buffer's flags; the host never calls it.
    i32(ORQ_CALL *QueryMeshBuffer)(DriverMeshBuffer buffer, i32 what, i32 *out);
    // 26: pushes changed mesh data; flags 0x10000 releases the buffer's driver objects.
    void(ORQ_CALL *UpdateMeshBuffer)(DriverMeshBuffer buffer, Mesh *mesh, u32 flags);
    // 27: walks the items in order, applying viewports, cameras and lights
    // and drawing the mesh nodes whose mesh flags the pass accepts.
    i32(ORQ_CALL *DrawRenderList)(RenderItem *items, u32 count, i32 pass);
    // 28: what 1 is the curved-surface tessellation level; 1 when handled;
    // the host never calls it.
    i32(ORQ_CALL *SetMeshBufferParam)(DriverMeshBuffer buffer, i32 what, i32 value);

    char name[128];       // the renderer's name ("/ver", start-up messages)
    u32 flags;            // RenderDriverFlags
    u32 caps;             // RenderDriverCaps
    u16 pixelShaderLevel; // ShaderLevel: major << 8 | minor (D3D), 0x100.. (GL)
    u16 vertexShaderLevel;
    u8 maxTextureLog2;      // textures are fitted below 1 << maxTextureLog2
    u8 rendererKind;        // RendererKind
    u8 textureUnits;        // at most 6
    u8 maxLights;           // at most 16
    u8 vertexLanguage;      // ProgramLanguage
    u8 pixelLanguage;       // ProgramLanguage
    u16 maxVertexConstants; // vertex-program constant registers
    u8 blendMatrices;       // fixed-pipeline vertex blend matrices
    u8 maxAnisotropyLevel;
};

// Filled by orq_GetDescription.
struct DriverDescription {
    u8 reserved[64];  // written by no plug-in
    char name[64];    // the renderer's description
    i32 rendererKind; // RendererKind
    i32 version;      // the interface version, 0x1413
};

// orq_GetVersion() -> the interface version.
typedef i32(ORQ_CALL *RenderGetVersionFn)(void);
// orq_GetDescription(d) -> fills d and returns the description text.
typedef const char *(ORQ_CALL *RenderGetDescriptionFn)(DriverDescription *description);
// orq_GetDriver(context) -> keeps the context, installs the record into
// context->render->driver (and a display half into context->display->driver)
// and returns it; the host reads RenderState.driver, not the result.
typedef RenderDriver *(ORQ_CALL *RenderGetDriverFn)(SystemContext *context);

ORQ_CHECK_OFFSET(RenderDriver, FlushQueue, 4);
ORQ_CHECK_OFFSET(RenderDriver, Open, 28);
ORQ_CHECK_OFFSET(RenderDriver, Close, 32);
ORQ_CHECK_OFFSET(RenderDriver, CreateVertexProgram, 44);
ORQ_CHECK_OFFSET(RenderDriver, BeginScene, 72);
ORQ_CHECK_OFFSET(RenderDriver, DrawLinesPoints, 84);
ORQ_CHECK_OFFSET(RenderDriver, Control, 92);
ORQ_CHECK_OFFSET(RenderDriver, DrawRenderList, 112);
ORQ_CHECK_OFFSET(RenderDriver, SetMeshBufferParam, 116);
ORQ_CHECK_OFFSET(RenderDriver, name, 120);
ORQ_CHECK_OFFSET(RenderDriver, flags, 248);
ORQ_CHECK_OFFSET(RenderDriver, caps, 252);
ORQ_CHECK_OFFSET(RenderDriver, pixelShaderLevel, 256);
ORQ_CHECK_OFFSET(RenderDriver, vertexShaderLevel, 258);
ORQ_CHECK_OFFSET(RenderDriver, maxTextureLog2, 260);
ORQ_CHECK_OFFSET(RenderDriver, rendererKind, 261);
ORQ_CHECK_OFFSET(RenderDriver, maxLights, 263);
ORQ_CHECK_OFFSET(RenderDriver, pixelLanguage, 265);
ORQ_CHECK_OFFSET(RenderDriver, maxVertexConstants, 266);
ORQ_CHECK_OFFSET(RenderDriver, maxAnisotropyLevel, 269);
ORQ_CHECK_SIZE(RenderDriver, 272);
ORQ_CHECK_OFFSET(DriverDescription, name, 64);
ORQ_CHECK_OFFSET(DriverDescription, rendererKind, 128);
ORQ_CHECK_OFFSET(DriverDescription, version, 132);
ORQ_CHECK_SIZE(DriverDescription, 136);

#endif
