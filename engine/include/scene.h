// Scenes: a fixed-capacity table of named, typed objects (cameras, lights,
// meshes, dummies, sprite clouds, boxes), the nodes that place them in the
// world, the active camera, and the background and atmosphere (clear mode,
// ambient colour, fog). Also the per-node work of a frame, the frame light
// list, the scene transform with its light views and ray casts, and the
// Kochanek-Bartels spline that the application animates positions with.
#ifndef ORQ_SCENE_H
#define ORQ_SCENE_H

#include "light.h"
#include "material.h"
#include "orq_math.h"
#include "polygon.h"
#include "render_state.h"
#include "viewport.h"

struct KeyBlock;
struct Mesh;
struct SceneNode;

// ObjectType (SceneObject.type).
enum ObjectType : u16 {
    OBJECT_NONE = 0,         // a never-used slot
    OBJECT_CAMERA = 2,       // Camera
    OBJECT_LIGHT = 3,        // Light
    OBJECT_DUMMY = 4,        // matrix + TransformKey (what a fresh slot holds)
    OBJECT_MESH = 5,         // Mesh
    OBJECT_SPRITE_CLOUD = 8, // a mesh-sized record drawn by the sprite code
    OBJECT_BOX = 10,         // matrix, TransformKey and two 3-vectors
    OBJECT_FREE = 0xff,
};

// SceneObject.flags.
enum SceneObjectFlags : u16 {
    OBJECT_CALLER_DATA = 0x1, // data belongs to the caller: the release frees a copy
    OBJECT_PLACED = 0x2,      // some node already places this object
};

// Length of an object name; a full name has no terminator.
#define OBJECT_NAME_LENGTH 16

// SceneObject.callback: event 1 once per frame for each of its rendered
// nodes, 2 when one of its nodes is freed.
typedef void(ORQ_CALL *ObjectCallback)(i32 event, SceneNode *node);

// One slot of a scene's object table.
struct SceneObject {
    char name[OBJECT_NAME_LENGTH]; // not terminated when 16 characters long
    u16 flags;                     // SceneObjectFlags
    u16 type;                      // ObjectType; 0xff or 0 marks a free slot
    void *data;                    // the type's record, 16-byte aligned
    ObjectCallback callback;
    u32 refCount; // nodes that place the object
};

// SceneTrack.trackFlags.
#define TRACK_FOREIGN_DATA 0x1000000u

// One entry of a scene's track table (the engine only releases them).
struct SceneTrack {
    u32 trackFlags;   // 0x1000000: data belongs to somebody else
    SceneTrack *next; // chains entries
    void *data;       // 16-byte aligned block
    KeyBlock *keys;
};

// ClearMode (low 4 bits of Scene.clearMode).
enum ClearMode : u32 {
    CLEAR_DEPTH = 0, // also 3, 6, 7, 9..15
    CLEAR_BLACK = 1,
    CLEAR_COLOUR = 2,
    CLEAR_GRADIENT = 4,
    CLEAR_CUBE_MAP = 5,
    CLEAR_IMAGE = 8,
    CLEAR_MODE_MASK = 0xf,
    CLEAR_COLOUR_CHANGED = 0x20, // clearPixel must be recomputed
};

// Scene.fogFlags.
enum FogFlags : u32 {
    FOG_EQUATION_MASK = 0x3, // 0 none; 1, 2, 3 render fog modes 3, 1, 2
    FOG_MODE_0x1000 = 0x8,   // sets bit 0x1000 of the render fog mode
    FOG_MODE_0x100 = 0x10,   // sets bit 0x100 of the render fog mode
    FOG_CHANGED = 0x20,      // hand the fog to the render state at the next clear
};

// A scene (one allocation through the current memory interface).
struct Scene {
    u16 nodeCount;   // one past the highest node slot ever taken
    u16 trackCount;  // entries in use in tracks
    u16 objectCount; // one past the highest object slot ever taken
    u32 capacity;    // slots in each of the four tables
    SceneObject *objects;
    SceneNode *nodes;
    SceneTrack *tracks;
    u8 (*pairTable)[8];      // allocated and freed only
    Camera *camera;          // the active camera, or null
    u32 clearMode;           // ClearMode | 0x20
    char backgroundName[16]; // background image or cube map (modes 8, 5)
    u8 gradientFrom[4];      // first row of the gradient
    u8 clearColour[4];
    u8 gradientTo[4]; // last row of the gradient
    u8 ambient[4];    // copied into the render state every frame
    TextureRecord background;
    u32 clearPixel; // clearColour packed in the 2D display's layout
    u32 fogFlags;   // FogFlags
    float fogDensity;
    float fogStart;
    float fogEnd;
    u8 fogColour[4];
};

// SceneNodeFlags (SceneNode.flags).
enum SceneNodeFlags : u16 {
    NODE_FRESH = 0x1,            // set on every fresh node and instance
    NODE_HIDDEN = 0x2,           // skipped by the transform and by ray casts
    NODE_NO_ITEMS = 0x4,         // matrix updated, but joins no list and queues no item
    NODE_CULLED = 0x8,           // culled in the current frame
    NODE_DIRTY = 0x20,           // the matrix is out of date
    NODE_NO_CLONE = 0x40,        // left out when a model is cloned
    NODE_VISITING = 0x80,        // being visited by the current transform
    NODE_TRANSLATE_ONLY = 0x100, // inherits only its parent's translation
    NODE_NEVER_CULLED = 0x400,
    NODE_OWN_MATRIX = 0x800, // holds its own matrix and key
    NODE_DISABLED = 0x1000,  // skipped by the transform, counted as culled
};

// One slot of a scene's node table (free while object is null).
struct alignas(16) SceneNode {
    float matrix[16];    // the world matrix when the node holds its own (0x800)
    TransformKey key;    // the local transform when the node holds its own
    u16 flags;           // SceneNodeFlags; 0x21 when fresh
    u16 kind;            // RotationMode used when the matrix is rebuilt
    SceneNode *next;     // the next node of the same model
    SceneObject *object; // the placed object
    SceneNode *parent;
    i32 sourceIndex;      // for an instance: the node it was made from
    u32 userValue;        // fourth argument of scene_AddNode
    SceneNode **children; // null-terminated, built on request
    Mesh *instanceMesh;   // the node's own copy of its object's mesh, or null
};

// The head every object record starts with: the object's matrix and key.
struct alignas(16) ObjectHead {
    float matrix[16];
    TransformKey key;
};

// ---- scenes and objects (scene.cpp) ----

// A scene of capacity slots per table; it becomes the current scene. Null
// when the record or the object table cannot be had.
Scene *scene_Create(u32 capacity);
// The first free object slot as a fresh dummy named "node %d"; null when full.
SceneObject *scene_AllocObject(Scene *scene);
// An object of the type with the given record, or a fresh zero-filled one
// of object_DataSize(type) bytes; null when no slot is free.
SceneObject *scene_AddObject(Scene *scene, const char *name, i32 type, void *data);
// Bytes of an object's record by type.
u32 object_DataSize(i32 type);
// 1 when the object's name (at most 16 characters) equals name.
i32 object_NameIs(const SceneObject *object, const char *name);
// Makes the node's camera the active one; 0 (nothing changes) for null.
i32 scene_SetCamera(Scene *scene, SceneNode *node);
// Ambient colour and fog into the render state, then the frame's clear.
void scene_ClearBackground(Scene *scene);
// A vertical colour ramp over the default viewport through the 2D display.
void scene_FillGradient(const u8 *from, const u8 *to);
// What the clear mode needs (clear pixel, background texture or cube map).
void scene_LoadBackground(Scene *scene);
// Background, light announcements, mesh textures and face-image atlases.
void scene_LoadResources(Scene *scene);
// Frees the scene and everything it owns; null is ignored.
void scene_Release(Scene *scene);
// Releases one track entry, or with chained the whole chain from it.
void scene_FreeTrack(SceneTrack *entry, i32 chained);

// ---- nodes, frame lights and the spline (scene_node.cpp) ----

// The first free node slot, initialised as a fresh node; null when full.
SceneNode *scene_AllocNode(Scene *scene);
// A fresh node placing object; a second node of an object holds its own
// matrix. Null when no slot is free or object is null.
SceneNode *scene_AddNode(Scene *scene, SceneObject *object, i32 ignored, u32 userValue);
// The record that holds the node's matrix and key (the node or its object's).
ObjectHead *node_MatrixSource(SceneNode *node);
// The mesh a mesh node draws: its instance mesh, else its object's.
Mesh *node_Mesh(const SceneNode *node);
// Rebuilds the world matrix from the key, dirty parents first.
void node_UpdateMatrix(SceneNode *node);
// One node's part of the frame: matrix, frame lights, culling, visible
// list, object callback.
void node_Render(SceneNode *node);
// 1 joined the frame light list, 2 dark (blinking), 0 the list is full.
i32 light_AddToFrame(SceneNode *lightNode);
// 1 when the box placed by matrix is outside the frustum or, with a
// centre, smaller on screen than the render state's smallObjectSize.
i32 node_IsCulled(const float box[8], const float matrix[16], const float *centre, float radius);
// Appends the node's render item (lightView 1 during a light view).
void node_QueueItem(SceneNode *node, i32 lightView);
// UpdateMeshBuffer on the node's mesh buffer; 1 when there was one.
i32 node_UpdateVertexBuffer(SceneNode *node, u32 flags);
// Gives the node slot back (nothing for a free slot).
void node_Free(SceneNode *node);
// Frees the object's record and what it owns; the slot becomes free.
void object_Free(SceneObject *object);

float tcb_Hermite(float p0, float p1, float p2, float p3, float t, float tension, float bias);
void tcb_EvaluateVector(float out[4], const float p0[4], const float p1[4], const float p2[4], const float p3[4],
                        float t, float tension, float bias);
// The spline through count points at s in 0..1 (s is clamped, no points
// gives zeros).
float *tcb_Evaluate(float out[4], const float (*points)[4], i32 count, float s, float tension, float bias);

// ---- instancing, model cloning and mesh preparation (scene_instance.cpp) ----

// Mesh copy bits of cloneFlags (those of mesh_Clone).
enum CloneFlags : u32 {
    CLONE_POSITIONS = 0x1,
    CLONE_NORMALS = 0x2,
    CLONE_MATERIALS = 0x4,
};

// A new node of scene that places source's object with its own matrix and,
// where the instance must differ (a skin, a shadow caster, copy bits), its
// own copy of the mesh; sourceIndex is -1 when source is not a node of
// scene. Null when no node slot is free.
SceneNode *node_Instance(Scene *scene, SceneNode *source, u32 cloneFlags);
// Clones the chain from first (nodes with flag 0x40 left out) into scene:
// parents and the skins' bones point at the clones; sourceScene is the
// scene whose node table the source skins' bone numbers index. The first
// clone, or null when a node slot runs out (the clones made stay).
SceneNode *node_CloneTree(Scene *scene, SceneNode *first, Scene *sourceScene, u32 cloneFlags);
// Rebuilds the node's null-terminated list of children.
void node_BuildChildList(Scene *scene, SceneNode *node);
// Finishes the node's mesh for the renderer (and, with chained, those of
// the nodes after it); -1 when the first node has no mesh or only shared
// its source's buffer, else the result of finishing or of the instance's
// buffer.
i32 node_PrepareMeshes(SceneNode *node, u32 finishFlags, i32 chained);

// ---- the scene transform, light views and ray casts (scene_transform.cpp) ----

// Options of scene_RayCast.
enum RayCastOptions : u32 {
    RAY_SKIP_CULLED = 0x1,  // skip nodes culled this frame or disabled
    RAY_BOXES_ONLY = 0x4,   // the first mesh box crossed is the hit
    RAY_NEAREST = 0x8,      // nearest hit over all meshes
    RAY_BLENDED_TOO = 0x10, // also test blended polygons
};

// The per-frame transform of a scene (viewport: null keeps the render state's).
void scene_Transform(Scene *scene, Viewport *viewport, i32 reset, i32 queue);
// Appends the viewport, camera, light and mesh items; option 0x1 updates skins first.
void scene_QueueItems(Scene *scene, u32 options);
// The camera's matrix turned by the render state's camera copy's angles.
void camera_ApplyEuler(float out[16], const Camera *camera);
// Draws one light's shadow map: 1 drawn, 0 nothing drawn, -1 no visible nodes.
i32 light_RenderView(SceneNode *lightNode);
// light_RenderView for every shadow-mapped light of the scene.
void scene_RenderProjectors(Scene *scene);
// 0 when the segment hits a mesh of the scene (null: the current scene), 1 otherwise.
i32 scene_RayCast(Scene *scene, const float from[4], const float to[4], u32 options, SceneNode **node,
                  Polygon **polygon, float point[4]);
// 1 when a triangle of the polygon is hit nearer than *maxT (lowered to the hit).
i32 polygon_IntersectRay(const Polygon *polygon, const float (*positions)[4], const float origin[4], const float dir[4],
                         float hit[4], float *maxT);

#if ORQ_TARGET_I686
ORQ_CHECK_SIZE(SceneObject, 32);
ORQ_CHECK_SIZE(SceneTrack, 16);
ORQ_CHECK_OFFSET(SceneNode, flags, 128);
ORQ_CHECK_OFFSET(SceneNode, next, 132);
ORQ_CHECK_OFFSET(SceneNode, instanceMesh, 156);
ORQ_CHECK_SIZE(SceneNode, 160);
ORQ_CHECK_OFFSET(Scene, capacity, 8);
ORQ_CHECK_OFFSET(Scene, camera, 28);
ORQ_CHECK_OFFSET(Scene, backgroundName, 36);
ORQ_CHECK_OFFSET(Scene, background, 68);
ORQ_CHECK_OFFSET(Scene, fogColour, 96);
#endif

#endif
