// The render system's one static state block, RenderState, and the records
// it holds: the render list and its items, the render passes, the frame
// statistics, the texture record and the resource cache. Every part of the
// 3D core and every renderer plug-in reaches it through SystemContext.render
// and reads it in place, so its layout is fixed (offset checks at the end).
#ifndef ORQ_RENDER_STATE_H
#define ORQ_RENDER_STATE_H

#include "lines.h"
#include "orq_math.h"
#include "polygon.h"
#include "render_driver.h"
#include "viewport.h"

struct Light;
struct LightState;
struct Material;
struct SceneNode;
struct Scene;

// RenderState.initMarker while the render system is started.
#define RENDER_INIT_MARKER 0x1413

// A driver texture as the host keeps it inside its own records;
// CreateTexture and ShareTexture fill it, ReleaseTexture ends it.
struct TextureRecord {
    u16 width;  // texels
    u16 height; // texels
    u32 handle; // driver texture, 0 = none
};

// RenderItem.kind. Kinds 2 to 0x3ff are frame light 0 to 0x3fd.
enum RenderItemKind : i32 {
    RENDER_ITEM_VIEWPORT = 0,    // matrix floats 0-7 the viewport terms, 8 tan(fov/2), 9 aspect
    RENDER_ITEM_CAMERA = 1,      // the camera's view matrix; object the Camera
    RENDER_ITEM_LIGHT = 2,       // + i: frame light i; object the Light
    RENDER_ITEM_MESH = 0x400,    // the node's matrix; object the driver buffer; aux the Mesh
    RENDER_ITEM_SORTED = 0x1000, // drivers draw the sorted polygon list here
    RENDER_ITEM_SHADOW = 0x2000, // shadow geometry; aux the volume's face count (planar: 0)
};

// One entry of the render list (80 bytes; swapped whole by the depth sort).
struct alignas(16) RenderItem {
    float matrix[16]; // a 4x4 matrix, or for a viewport item the viewport terms
    i32 kind;         // RenderItemKind
    void *object;     // what the item draws or applies
    void *aux;        // second value (a Mesh, or a face count)
    float depth;      // sort key: view z of the mesh's boxMin corner (larger is drawn first)
};

// The third argument of DrawRenderList: which mesh-node items a pass draws,
// chosen by their mesh's flags.
enum RenderPass : i32 {
    RENDER_PASS_UNSHADOWED = 0,    // meshes without 0x200000, after the shadow passes
    RENDER_PASS_RECEIVERS = 1,     // never sent; drivers take it like 5 and 6
    RENDER_PASS_STENCIL_MARK = 2,  // meshes with 0x8000000: mark the stencil, no colour
    RENDER_PASS_STENCIL_DRAW = 3,  // meshes with 0x10000000: drawn where marked
    RENDER_PASS_ALL = 4,           // every mesh: the single pass without shadow geometry
    RENDER_PASS_RECEIVER_BASE = 5, // receivers (0x200000), base pass with depth writes
    RENDER_PASS_RECEIVER_LIT = 6,  // receivers lit where the stencil shows no shadow
    RENDER_PASS_LIGHT_DEPTH = 7,   // every mesh: caster depth into a render target
    RENDER_PASS_PROJECTOR = 8,     // every mesh: the projector (shadow-map) application
};

// Mesh flags the passes select on.
enum RenderPassMeshFlags : u32 {
    MESH_RECEIVES_SHADOWS = 0x200000,
    MESH_STENCIL_MARK = 0x8000000,
    MESH_STENCIL_DRAW = 0x10000000,
};

// RenderStateFlags (RenderState.flags).
enum RenderStateFlags : u32 {
    RENDER_REPORT_LOAD_FAILURES = 0x1,  // report renderer-load failures through engineCallback
    RENDER_PARTIAL_VIEWPORT = 0x8,      // the viewport does not cover the whole screen
    RENDER_DEPTH_NEAR_ONE = 0x10,       // depth 1 at near and 0 at far, else 1 / distance
    RENDER_NO_CLIP_PLANE = 0x20,        // drivers leave the user clip plane off
    RENDER_CROP_BACKGROUND_VERT = 0x40, // Clear crops a background at its upper and lower edges
    RENDER_FRAME_DRAWN = 0x100,         // set after EndScene, cleared by the reset
    RENDER_NO_DEPTH_AFTER_BLEND = 0x200,
    RENDER_VIEWPORT_OUTSIDE = 0x400,     // the viewport lies wholly off the screen
    RENDER_LIST_ORDER = 0x800,           // drivers draw every item in list order
    RENDER_BLEND_BACK_TO_FRONT = 0x1000, // blended run drawn from the back of the list
    RENDER_REVERSE_SHADOW_FACES = 0x2000,
    RENDER_SINGLE_PASS_RECEIVERS = 0x4000,
    RENDER_DARKEN_STENCIL = 0x8000, // Direct3D: darken the stencilled area with a quad
};

// RenderState.flags after start-up (0x10 | 0x200 | 0x400 | 0x800 | 0x1000).
#define RENDER_STARTUP_FLAGS 0x1e10u

// RenderState.loadWarnings.
enum RenderLoadWarnings : u32 {
    RENDER_WARN_LOAD_PROBLEM = 0x1,
    RENDER_WARN_TEXTURE_MISSING = 0x2,
    RENDER_WARN_OLD_SCENE = 0x4,
};

// The engine's report hook: level, text (may be null), code, extra.
typedef void(ORQ_CALL *EngineCallback)(i32 level, const char *text, i32 code, i32 extra);

// Per-frame counters, zeroed at the start of every frame ("/stat").
struct RenderStats {
    u32 objectsTransformed;
    u32 verticesTransformed;
    u32 objectsCulled;
    u32 textureChanges;
    u32 textureStateChanges;
    u32 materialStateChanges;
    u32 drawCalls;
    u32 materialChanges;
    u32 drawTime; // ms
    u32 drawPasses;
    u32 textureBytes;       // bytes uploaded this frame
    u32 vertexBytes;        // bytes sent this frame
    u32 sceneTransformTime; // ms
    u32 unused13[2];
    u32 collision[8]; // collision-test statistics
    u32 unused23;
    u32 instancingMisses;
    u32 instancingHits;
};

// ResourceKind (ResourceEntry.kind).
enum ResourceKind : u32 {
    RESOURCE_FREE = 0,
    RESOURCE_TEXTURE = 1, // handle: driver texture
    RESOURCE_STREAM = 2,  // handle: TextureStream*
    RESOURCE_MATERIAL = 3,
    RESOURCE_VSHADER = 4, // handle: driver vertex program
    RESOURCE_PSHADER = 5, // handle: driver pixel program
};

// One cached driver resource under a 32-bit key.
struct ResourceEntry {
    u32 kind;         // ResourceKind; 0 marks a free entry
    u32 key;          // str_FormatHash of the resource's name or parameters
    u32 refCount;     // references held by the owners; 1 at insertion
    uintptr_t handle; // driver texture, TextureStream* or driver program
};

// The render state's table of shared driver resources.
struct ResourceCache {
    u32 count;              // entries in use
    u32 capacity;           // 512 unless set before start-up
    ResourceEntry *entries; // capacity entries carved from the frame block
};

// Indices of RenderState.matrices (the shader-script names).
enum RenderMatrixIndex {
    MATRIX_PROJECTION = 0,
    MATRIX_VIEW,
    MATRIX_PROJECTION_VIEW,
    MATRIX_MODEL,
    MATRIX_MODEL_INV_TRANS,
    MATRIX_MODEL_VIEW,
    MATRIX_NORMAL,
    MATRIX_MODEL_VIEW_PROJECTION,
    MATRIX_REFLECT,
    MATRIX_VIEW_TO_LIGHT_PROJ,
    RENDER_MATRIX_COUNT
};

// Indices of RenderState.constants (the shader-script names; three unnamed).
enum RenderConstantIndex {
    CONST_CONSTANTS = 0, // (0, 1, 2, 0.5)
    CONST_EYE_POSITION,
    CONST_EYE_DIRECTION,
    CONST_EYE_POSITION_LOCAL,
    CONST_EYE_DIRECTION_LOCAL,
    CONST_FOG,
    CONST_SHININESS,       // (1, 0, 1, 0.5) at start-up
    CONST_LIGHT_DIRECTION, // .. + 3
    CONST_LIGHT_POSITION = CONST_LIGHT_DIRECTION + 4,
    CONST_LIGHT_DIRECTION_LOCAL = CONST_LIGHT_POSITION + 4,
    CONST_LIGHT_POSITION_LOCAL = CONST_LIGHT_DIRECTION_LOCAL + 4,
    CONST_ATTENUATION = CONST_LIGHT_POSITION_LOCAL + 4,
    CONST_GENERATOR_0 = CONST_ATTENUATION + 4, // unnamed: vertex-program generator
    CONST_GENERATOR_1,
    CONST_DIFFUSE,
    CONST_SPECULAR = CONST_DIFFUSE + 4,
    CONST_AMBIENT = CONST_SPECULAR + 4,
    CONST_GLOBAL_AMBIENT, // unnamed: the drivers put globalAmbient here
    CONST_FOG_COLOR,
    RENDER_CONSTANT_COUNT // 40
};

// The render system's state. Capacities are element counts; each one is
// given its default at start-up only while it is still 0.
struct alignas(16) RenderState {
    RenderDriver *driver; // installed by the plug-in's orq_GetDriver; null when none
    char *banner;         // the engine banner text
    float *trigTables;    // 8192 floats: cos table (4096), arc-cosine table (4096)
    u32 initMarker;       // 0x1413 while started, else 0
    u32 loadWarnings;     // RenderLoadWarnings
    u32 flags;            // RenderStateFlags
    u32 alphaRef;         // alpha-test reference 0..255
    char mediaPath[256];  // folder of the media files
    u32 textureReduction; // halvings of every loaded texture
    u32 textureQuality;   // 0..3
    float lodBias;
    u32 maxAnisotropy;
    float smallObjectSize;         // projected radius below which mesh nodes are culled
    EngineCallback engineCallback; // the engine's report hook, never null once started
    u32 lightingFlags;             // 0x10 local viewer, 0x8 node matrices may scale
    u32 frameLightCount;
    u32 frameLightCapacity; // default 16
    u32 programLightCount;  // default 4
    float fogStart, fogEnd, fogDensity;
    u32 fogMode;                  // low 2 bits: the fog equation
    u8 fogColour[4];              // red, green, blue
    u8 ambient[4];                // red, green, blue; 51, 51, 51 at start-up
    u8 globalAmbient[4];          // red, green, blue
    Light **frameLights;          // frameLightCapacity pointers
    LightState *frameLightStates; // frameLightCapacity records
    void *pickIgnoreVertex;
    void *pickIgnoreMesh;
    Viewport viewport; // the default viewport
    alignas(16) float shadowPlane[4];
    Material *projectorSource;   // the projector being applied (its first texture is the map)
    float projectorBias;         // 1.1
    float projectorRange;        // 4.0
    float projectorTexel;        // 1 / projector texture size
    float projectorSoftness;     // 0.75
    u32 shadowItemCount;         // shadow-geometry items queued this frame
    u32 stencilMarkCount;        // visible nodes asking for the stencil-mark pass
    u32 projectorPending;        // non-zero when a light carries a projector this frame
    LineList lines;              // capacity 1024, width 1.0
    PointList points;            // capacity 1024, size 1.0
    Polygon **pending;           // pending polygon list (frame object list)
    Polygon **sorted;            // drawn at render items of kind 0x1000
    Polygon *pool;               // frame polygon pool, poolCapacity + 1 records
    float (*clipIn)[4];          // clipper input, clipCapacity vertices
    float (*clipOut)[4];         // clipper output, clipCapacity vertices
    float (*vertexUvScratch)[2]; // clipCapacity pairs
    u8 *faceScratch;             // clipCapacity x 8 bytes
    u8 *clipCodes;               // clipCapacity outcodes
    SceneNode **visibleNodes;    // visibleCapacity
    RenderItem *renderList;      // renderCapacity items
    Material *materialScratch;   // materialCapacity + 1 per-frame material copies
    u32 pendingCount;
    u32 pendingCapacity; // default 4096
    u32 sortedCount;
    u32 sortedCapacity; // default 4096
    u16 poolUsed;       // pool records handed out this frame
    u16 poolCapacity;   // default 1024
    u16 materialCount;
    u16 materialCapacity; // default 512
    u16 visibleCount;
    u16 visibleCapacity; // default 512
    u16 renderCount;     // items in renderList
    u16 renderCapacity;  // default 512
    u16 clipCapacity;    // default 8192
    u16 poolVertices;    // vertices per pool polygon, default 9
    u32 poolFormat;      // VertexFormat of the pool storage; 0 means 0x66c2
    Scene *currentScene;
    alignas(16) float matrices[RENDER_MATRIX_COUNT][16];
    alignas(16) float projectorMatrix[16];
    alignas(16) float projectorView[16];
    alignas(16) float constants[RENDER_CONSTANT_COUNT][4];
    double clipPlane[4]; // user clip plane (a, b, c, d)
    RenderStats stats;
    Camera camera; // a copy of the current camera
    ResourceCache cache;
    u32 time; // ms of the current frame
    u32 frameNumber;
    u32 ticksPerSecond; // 70
    float frameTicks;   // (time - previous time) x ticksPerSecond / 1000
};

// The one instance; SystemContext.render points at it.
extern RenderState g_renderState;

ORQ_CHECK_SIZE(TextureRecord, 8);
ORQ_CHECK_SIZE(RenderItem, 80);
ORQ_CHECK_OFFSET(RenderItem, kind, 64);
ORQ_CHECK_OFFSET(RenderItem, object, 68);
ORQ_CHECK_OFFSET(RenderItem, aux, 72);
ORQ_CHECK_OFFSET(RenderItem, depth, 76);
ORQ_CHECK_SIZE(RenderStats, 104);
ORQ_CHECK_SIZE(ResourceEntry, 16);
ORQ_CHECK_SIZE(ResourceCache, 12);
ORQ_CHECK_OFFSET(RenderState, initMarker, 12);
ORQ_CHECK_OFFSET(RenderState, flags, 20);
ORQ_CHECK_OFFSET(RenderState, mediaPath, 28);
ORQ_CHECK_OFFSET(RenderState, textureReduction, 284);
ORQ_CHECK_OFFSET(RenderState, maxAnisotropy, 296);
ORQ_CHECK_OFFSET(RenderState, engineCallback, 304);
ORQ_CHECK_OFFSET(RenderState, frameLightCount, 312);
ORQ_CHECK_OFFSET(RenderState, fogStart, 324);
ORQ_CHECK_OFFSET(RenderState, fogColour, 340);
ORQ_CHECK_OFFSET(RenderState, globalAmbient, 348);
ORQ_CHECK_OFFSET(RenderState, frameLights, 352);
ORQ_CHECK_OFFSET(RenderState, pickIgnoreMesh, 364);
ORQ_CHECK_OFFSET(RenderState, viewport, 368);
// The rest follows the maths headers' record sizes; these pin the order
// on the plug-ins' target.
#if ORQ_TARGET_I686
static_assert(offsetof(RenderState, shadowPlane) == offsetof(RenderState, viewport) + sizeof(Viewport),
              "RenderState.shadowPlane must follow the viewport");
static_assert(offsetof(RenderState, lines) == offsetof(RenderState, projectorPending) + 4, "RenderState.lines moved");
static_assert(offsetof(RenderState, points) == offsetof(RenderState, lines) + sizeof(LineList),
              "RenderState.points moved");
static_assert(offsetof(RenderState, renderCapacity) == offsetof(RenderState, poolUsed) + 14,
              "RenderState u16 counters moved");
static_assert(offsetof(RenderState, matrices) % 16 == 0 && offsetof(RenderState, constants) % 16 == 0,
              "RenderState matrices must stay 16-byte aligned");
static_assert(offsetof(RenderState, cache) == offsetof(RenderState, camera) + sizeof(Camera),
              "RenderState.cache moved");
#endif
ORQ_CHECK_OFFSET(RenderState, shadowPlane, 368 + sizeof(Viewport));

#endif
