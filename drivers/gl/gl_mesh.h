// The OpenGL plug-in's mesh buffers: the driver form of a finished mesh
// (vertex arrays in a buffer object or in host memory, 16-bit index lists,
// runs of faces that share a material with their index ranges, and skin
// weights), read by the mesh pipeline.
#ifndef ORQ_GL_MESH_H
#define ORQ_GL_MESH_H

#include "orq_types.h"

struct Mesh;

// GlMeshBuffer.flags (the CreateMeshBuffer flags).
enum GlMeshBufferFlags : u32 {
    GL_MESH_FLAGS_FROM_BUFFER = 0x4, // creation: take the flags of the mesh's existing buffer
    GL_MESH_SHARE = 0x20,            // creation: share the mesh's existing buffer's GL objects
    GL_MESH_INDEXED = 0x100,         // shared vertices, else one vertex per face corner
    GL_MESH_STATIC = 0x400,          // static data
};

// GlMeshBuffer.storage.
enum GlMeshStorage : u32 {
    GL_MESH_HOST_COPY = 0,   // unrolled copies in host memory
    GL_MESH_HOST_ARRAYS = 1, // the mesh's own arrays
    GL_MESH_BUFFER_OBJECTS = 4,
};

struct GlRunRange {
    u16 min, max;
};

struct GlMeshBuffer {
    u32 kind;             // 0 mesh buffer, 1 stub record
    u32 flags;            // GlMeshBufferFlags
    u32 meshFlags;        // the mesh's flags, with 0x200 when it has normals
    GlMeshBuffer *source; // the buffer whose GL objects this one shares
    Mesh *mesh;
    u32 vertexCount; // unrolled: the number of face corners
    u32 runCount;
    i32 tessellation; // curved-surface level
    GlRunRange *runRanges;
    i32 *runCounts;         // indices of each run, ended by 0
    i32 *runMaterials;      // each run's material index in the mesh (indexed layout)
    uintptr_t indexBase;    // the index array, or offset 0 in the element buffer
    u16 *indices;           // the index array in host memory
    u8 *runModes;           // unrolled: the GL primitive of each face
    uintptr_t *runPointers; // start of each run's indices (indexBase + 2 x first)
    i32 *runFirst;
    uintptr_t positions, normals, colours, speculars; // host address or buffer offset, 0 absent
    uintptr_t attributes[4];
    uintptr_t uvSets[7]; // ended by 0
    float *blendWeights; // k weights per vertex
    u16 *blendIndices;   // k palette indices (bone x 3) per vertex
    u32 dataSize;        // bytes of vertex data
    u32 indexCount;
    u32 vertexStride;     // bytes per vertex over position, normal, coordinates and colours
    u32 weightsPerVertex; // k, at most 4
    u32 lightLimit;       // at most the eight GL light slots
    u32 storage;          // GlMeshStorage
    u16 minIndex, maxIndex;
    u32 vertexBuffer, indexBuffer;
    u32 reserved;
    // The plug-in's own bookkeeping after the shared layout.
    u8 *hostBlock; // unrolled host copy
    u32 uvCount;   // coordinate sets in the vertex data
    u32 attributeCount;
    uintptr_t weightOffset, paletteOffset; // skin data in the buffer object
};

// Stand-in for a mesh the renderer keeps no geometry for (shadow casters).
struct GlMeshStub {
    u32 kind; // 1
    u32 flags;
    u32 zero[2];
    Mesh *mesh;
};

#if ORQ_TARGET_I686
ORQ_CHECK_SIZE(GlMeshStub, 20);
ORQ_CHECK_OFFSET(GlMeshBuffer, positions, 64);
ORQ_CHECK_OFFSET(GlMeshBuffer, vertexBuffer, 160);
#endif

// Corners an unrolled buffer can address with 16-bit indices.
#define GL_MESH_MAX_CORNERS 65536u

#endif
