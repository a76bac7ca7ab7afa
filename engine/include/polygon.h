// Vertex formats and the Polygon record through which every piece of
// geometry reaches a renderer (mesh faces, sprite quads, screen quads, the
// frame's pending polygons, the clippers' results), the frame polygon pool,
// and the near and screen clippers.
#ifndef ORQ_POLYGON_H
#define ORQ_POLYGON_H

#include "orq_types.h"

struct Material;

// VertexFormat bits (the names of the "FVF" element of shader scripts).
enum VertexFormat : u32 {
    FVF_XYZ = 0x2,    // position (four floats a vertex)
    FVF_XYZRHW = 0x4, // transformed position
    FVF_XYZB1 = 0x6,  // position with 1 to 5 blend weights
    FVF_XYZB2 = 0x8,
    FVF_XYZB3 = 0xa,
    FVF_XYZB4 = 0xc,
    FVF_XYZB5 = 0xe,
    FVF_NORMAL = 0x10,
    FVF_PSIZE = 0x20,
    FVF_DIFFUSE = 0x40,  // diffuse colour (u32)
    FVF_SPECULAR = 0x80, // specular colour; stored only together with DIFFUSE
    FVF_TEX0 = 0x000,    // texture-coordinate set count in bits 8 to 11
    FVF_TEX1 = 0x100,
    FVF_TEX2 = 0x200,
    FVF_TEX3 = 0x300,
    FVF_TEX4 = 0x400,
    FVF_TEX5 = 0x500,
    FVF_TEX6 = 0x600,
    FVF_TEX7 = 0x700,
    FVF_TEX8 = 0x800,
    FVF_INDEX = 0x2000,       // one u32 index a vertex
    FVF_CST_FLOAT1 = 0x10000, // constant float streams (program inputs)
    FVF_CST_FLOAT2 = 0x20000,
    FVF_CST_FLOAT3 = 0x40000,
    FVF_CST_FLOAT4 = 0x80000,
    FVF_VERTEX_ATTRIB_1 = 0x100000, // generic vertex attributes
    FVF_VERTEX_ATTRIB_2 = 0x200000,
    FVF_VERTEX_ATTRIB_3 = 0x400000,
    FVF_VERTEX_ATTRIB_4 = 0x800000,
    FVF_TANGENT = 0x1000000,
    FVF_BINORMAL = 0x2000000,
};

#define FVF_TEXCOUNT_SHIFT 8
#define FVF_TEXCOUNT_MASK 0xf00

// PolygonFlags.
enum PolygonFlags : u16 {
    POLYGON_REJECTED = 0x1,          // clipped away; in the frame pool, a record that may be reused
    POLYGON_OWN_STORAGE = 0x8,       // the storage block was given by the caller: not freed with the polygon
    POLYGON_LAID_OUT = 0x10,         // the polygon has laid-out storage
    POLYGON_FACE_IMAGE = 0x40,       // the face carries a face-image record
    POLYGON_STRIP = 0x100,           // a triangle strip rather than a fan; cleared on clipper results
    POLYGON_SHADOW_RECEIVER = 0x200, // the face belongs to a shadow-receiving mesh
    POLYGON_SPECULAR_BANK = 0x400,   // the colour array holds a specular bank after the diffuse bank
};

// The polygon record. With laid-out storage the arrays sit in one block, in
// this order: positions, colours (both banks), the set pointer list, the set
// arrays, indices.
struct Polygon {
    u16 count;                 // vertices
    u16 flags;                 // PolygonFlags
    Material *material;        // how it is drawn; its flags decide which arrays travel
    u32 *indices;              // count vertex indices (INDEX), else null
    float (*positions)[4];     // count positions x, y, z, w; the start of the storage block
    float (**uvSets)[2];       // null-terminated list of count (u, v) pairs each; null without sets
    float (*meshPositions)[4]; // for a mesh face: the mesh's vertices that indices refer to
    u32 *colours;              // count diffuse colours, then (SPECULAR) count specular colours
    void *extra;               // null after layout
};

// Bytes of storage for n vertices of a format.
u32 vertexFormat_Size(u32 n, u32 format);
// Lay the arrays of n vertices out in storage, or in a block from the
// current memory interface when storage is null; returns the storage size
// (0, with no arrays, when that allocation fails).
u32 polygon_Layout(Polygon *polygon, u32 n, u32 format, void *storage);
// Free an allocated storage block (not a given one); returns 1.
i32 polygon_FreeStorage(Polygon *polygon);
// One block: n records followed by their n storage slices, each laid out.
Polygon *polygon_CreateArray(u32 n, u32 vertices, u32 format);
// The set-count bits of a material's texture stages (0 to 0x700).
u32 material_UvFormat(const Material *material);
// The format that a mesh face needs.
u32 polygon_FaceFormat(const Polygon *face);
// The format a mesh face is laid out in (meshFlags: the mesh's flag word;
// renderer: a driver is installed).
u32 polygon_MeshFaceFormat(const Polygon *face, u32 meshFlags, i32 renderer);
// Bytes of storage that count mesh faces need: the sum over the faces of
// vertexFormat_Size(face count, face format) with the formats that a mesh
// chooses (meshFlags: the mesh's flag word; renderer: a driver is installed).
u32 polygon_FaceStorageSize(const Polygon *faces, u32 count, u32 meshFlags, i32 renderer);
// The next frame pool record, or a reusable one (flag 0x1); null when none.
Polygon *polygonPool_Get(void);
// Screen pixels to device coordinates of the default viewport's rectangle.
void polygon_ToDeviceCoords(Polygon *polygon);
// Queue a polygon on the frame's pending list (flags 2 near clip, 1 screen
// clip, 4 pooled copy); the polygon queued, or null when clipped away.
Polygon *frame_AddPolygon(Polygon *polygon, u8 flags);
// A pool record with p's material pointer, count, flags, positions and
// first texture set; null when the pool is exhausted or p has more vertices
// than a pool record holds.
Polygon *frame_CopyPolygon(const Polygon *p);
// Moves the copy's material into the frame's material scratch, sharing the
// last record when it is byte-for-byte equal; a full scratch leaves the
// copy's pointer as it is. Returns the copy.
Polygon *frame_InternMaterial(Polygon *copy);
// The pooled copy of a polygon with its material interned (the sprites'
// frame code); used by frame_AddPolygon's flag 4.
Polygon *frame_PoolPolygon(const Polygon *polygon);

// ---- Clipping (clip.cpp) ----

// Copy material, count, flags, positions, the material's texture sets and
// (shaded materials) both colour banks into a laid-out target.
void polygon_Copy(const Polygon *source, Polygon *target);
// Copy one vertex (position, sets, and for shade mode 4 both colours).
void clip_CopyVertex(u32 from, u32 to, Polygon *target, const Polygon *source);
// Build vertex `to` between source vertices a and b at t; plane != 0 is the
// z of the clip plane, 0 interpolates 1/z (screen clipping).
void clip_LerpVertex(const Polygon *source, Polygon *target, u32 a, u32 b, u32 to, float t, float plane);
// Clip against the near plane and project; null when the pool is exhausted.
Polygon *polygon_ClipNear(Polygon *polygon);
// Clip against the viewport rectangle.
Polygon *polygon_ClipScreen(Polygon *polygon);

#if ORQ_TARGET_I686
ORQ_CHECK_SIZE(Polygon, 32);
ORQ_CHECK_OFFSET(Polygon, material, 4);
ORQ_CHECK_OFFSET(Polygon, positions, 12);
ORQ_CHECK_OFFSET(Polygon, colours, 24);
#endif

#endif
