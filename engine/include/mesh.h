// The mesh: indexed geometry with its transform, bounds, flags, per-vertex
// arrays, faces (Polygon records whose indices point into those arrays) and
// the materials the faces use. The renderer plug-ins read it in place.
#ifndef ORQ_MESH_H
#define ORQ_MESH_H

#include "material.h"
#include "orq_math.h"
#include "polygon.h"

struct KeyBlock;

// MeshFlags (Mesh.flags).
enum MeshFlags : u32 {
    MESH_LIT = 0x2,             // vertex program built for programLightCount lights; gets normals
    MESH_TEXGEN = 0x4,          // derived: some material generates texture coordinates
    MESH_FIXED_ORDER = 0x8,     // mesh_Finalise neither sorts nor checks coordinates
    MESH_SHADOW_VOLUMES = 0x40, // casts shadow volumes; never culled
    MESH_VERTEX_UVS = 0x80,     // uvSets holds per-vertex coordinates
    MESH_TEXTURED = 0x100,      // derived: some material has textures
    MESH_NORMALS = 0x200,       // the mesh has normals
    MESH_COLOURS = 0x800,       // per-vertex colours (and speculars with SPECULAR)
    MESH_NEVER_CULLED = 0x1000,
    MESH_OPTION_MODES = 0x40000,     // derived: some material has option mode bits
    MESH_SHADOW_RECEIVER = 0x200000, // mirrored into every face's polygon flag 0x200
    MESH_PROGRAM_INPUT = 0x400000,   // read by the vertex-program generator
    MESH_FROM_ARRAYS = 0x800000,     // made by mesh_CreateFromArrays: faces are strips
};

// Options of mesh_Finalise (every bit also reaches the driver).
enum MeshFinaliseOptions : u32 {
    MESH_FINISH_GROUP = 0x8,        // group faces by material and check the coordinates
    MESH_FINISH_PROGRAM = 0x40,     // build a vertex program
    MESH_FINISH_VERTEX_UVS = 0x100, // hand per-vertex coordinates to the driver
    MESH_FINISH_SPLIT = 0x400,      // split vertices to make that possible
};

#define MESH_MAX_UV_SETS 6

struct alignas(16) Mesh {
    float matrix[16]; // local-to-parent; identity at creation
    TransformKey key; // scale (1, 1, 1, 1) at creation
    float centre[4];  // bounding sphere, mesh space
    float radius;
    float boxMin[4], boxMax[4]; // bounding box, mesh space
    u32 flags;                  // MeshFlags
    u16 vertexCount;
    u16 materialCount;
    u16 faceCount;
    u16 triangleCount;
    Material *materials;
    float (*positions)[4]; // 16-byte aligned
    Polygon *faces;        // one allocation
    float (**uvSets)[2];   // null-terminated list of at most six channels, or null
    float (*normals)[4];   // 16-byte aligned, or null
    u32 *colours;
    float (**attributes)[4];       // null-terminated list of one to four aligned arrays, or null
    DriverMeshBuffer driverBuffer; // 0 until mesh_Finalise
    KeyBlock *keys;
    void *skin;
    void *shadowCaster;
    Mesh *source; // the mesh this one was cloned from
    void *faceImages;
    u32 *speculars;
    u16 *vertexOrigin; // vertex each vertex was copied from by a split, or null
};

#if ORQ_TARGET_I686
ORQ_CHECK_OFFSET(Mesh, key, 64);
ORQ_CHECK_OFFSET(Mesh, centre, 128);
ORQ_CHECK_OFFSET(Mesh, radius, 144);
ORQ_CHECK_OFFSET(Mesh, boxMin, 148);
ORQ_CHECK_OFFSET(Mesh, flags, 180);
ORQ_CHECK_OFFSET(Mesh, vertexCount, 184);
ORQ_CHECK_OFFSET(Mesh, triangleCount, 190);
ORQ_CHECK_OFFSET(Mesh, materials, 192);
ORQ_CHECK_OFFSET(Mesh, faces, 200);
ORQ_CHECK_OFFSET(Mesh, driverBuffer, 220);
ORQ_CHECK_OFFSET(Mesh, skin, 228);
ORQ_CHECK_OFFSET(Mesh, vertexOrigin, 248);
ORQ_CHECK_SIZE(Mesh, 256);
static_assert(sizeof(Mesh) <= 288, "a mesh must fit the scene's mesh object");
#endif

Mesh *mesh_Create(u16 vertexCount, u16 faceCount, u16 materialCount, u16 verticesPerFace, u32 flags, u32 format);
// Faces of the sizes of the zero-terminated list, in strip order.
Mesh *mesh_CreateFromArrays(u16 vertexCount, const u32 *faceSizes, u16 materialCount, u32 flags, u32 format);
// copy 0x1 own positions, 0x2 own normals, 0x4 own materials; the rest shared.
Mesh *mesh_Clone(const Mesh *source, u32 copy);
void mesh_Free(Mesh *mesh);
void mesh_FreeArrays(Mesh *mesh, i32 withHeader);
// 0, or -1 (vertexCount kept) when an array cannot grow.
i32 mesh_ResizeVertices(Mesh *mesh, u16 count);
i32 mesh_CreateDriverBuffer(Mesh *mesh);
void mesh_SetFlags(Mesh *mesh, u32 flags);
void mesh_UpdateFlagsFromMaterials(Mesh *mesh);
void mesh_LoadMaterialTextures(Mesh *mesh);
void mesh_ScatterUvs(Mesh *mesh);
i32 mesh_GatherUvs(Mesh *mesh, i32 c);
void mesh_SortFaces(Mesh *mesh);
i32 mesh_CountUvConflicts(Mesh *mesh, i32 c);
i32 mesh_SplitVertices(Mesh *mesh, i32 c, u32 options);
void mesh_ComputeTangents(Mesh *mesh, float *tangents, float *binormals);
u32 mesh_GetVertexFormat(const Mesh *mesh);
// Returns the options used, or 0xffffffff when the mesh already has a
// driver buffer or no renderer driver is installed.
u32 mesh_Finalise(Mesh *mesh, u32 options);

// ---- Bounds (collision.cpp) ----

// centre/radius and boxMin/boxMax from the vertex positions.
void mesh_ComputeBounds(Mesh *mesh);
// Bounding sphere of n >= 1 aligned four-float points.
void bsphere_FromPoints(float centre[4], float *radius, u32 n, const float *points);

#endif
