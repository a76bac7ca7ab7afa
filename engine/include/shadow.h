// Shadow casters and the per-frame shadow geometry: a mesh's welded,
// triangulated copy with per-triangle normals and adjacency (the record the
// renderer plug-ins read through a mesh buffer of kind 1), the light brought
// into a mesh's own space, the stencil shadow volume built from the caster
// and the planar shadow items, both queued as render items of kind 0x2000.
#ifndef ORQ_SHADOW_H
#define ORQ_SHADOW_H

#include "polygon.h"
#include "render_driver.h"

struct Light;
struct LightState;
struct Mesh;
struct PointerList;
struct ShadowTriangle;

// ShadowCaster.flags.
enum ShadowCasterFlags : u32 {
    SHADOW_SHARED = 0x1,     // triangles, normals and adjacency belong to another caster
    SHADOW_FRONT_CAPS = 0x4, // the volume closes with the lit triangles
    SHADOW_BACK_CAPS = 0x8,  // the volume closes with the extruded unlit triangles
    SHADOW_EDGE_LIST = 0x20, // silhouette from an edge list instead of the adjacency
};

// One entry of a triangle's adjacency list; a list ends with an entry whose
// neighbour is null, and holds at most one entry per edge.
struct ShadowNeighbour {
    u8 edge;      // this triangle's edge: 0 vertices 0-1, 1 vertices 1-2, 2 vertices 2-0
    u8 otherEdge; // the same edge's index in the neighbour
    ShadowTriangle *neighbour;
};

struct ShadowTriangle {
    u32 v[3];                    // vertex indices into the caster's positions
    ShadowNeighbour *neighbours; // this triangle's list (all lists lie in one block)
};

struct ShadowCaster {
    u16 vertexCount;       // vertices of the mesh
    u16 triangleCount;     // triangles after welding and removal
    float (*normals)[4];   // one unit normal per triangle, 16-byte aligned
    float (*positions)[4]; // 2 x vertexCount: the mesh's vertices, then their extruded copies
    ShadowTriangle *triangles;
    Polygon *quads; // 6 x triangleCount polygons of 4 vertices (XYZ | INDEX), rewritten each frame
    Mesh *owner;
    DriverMeshBuffer buffer; // the renderer's mesh buffer of kind 1
    u32 flags;               // ShadowCasterFlags
};

#if ORQ_TARGET_I686
ORQ_CHECK_SIZE(ShadowNeighbour, 8);
ORQ_CHECK_SIZE(ShadowTriangle, 16);
ORQ_CHECK_SIZE(ShadowCaster, 32);
#endif

// ---- Casters (shadow_caster.cpp) ----

// Builds the caster of a mesh whose faces index its vertices and hands it to
// the renderer; returns the adjacency block's size in bytes. Storage, when
// given, must hold that many bytes from the current memory interface; the
// caster takes it over. A mesh with more vertices or triangles than the
// render state's scratch holds gets no caster (reported through the
// engine's report hook) and 0.
u32 mesh_BuildShadowCaster(Mesh *mesh, float weld, void *adjacencyStorage);
// Gives target a caster sharing source's triangles, normals and adjacency,
// with its own positions, quads and renderer buffer. A shared caster must
// be released before the caster it shares.
void mesh_ShareShadowCaster(Mesh *target, const Mesh *source);
// Releases the mesh's caster and clears the mesh's pointer.
void mesh_FreeShadowCaster(Mesh *mesh);
// Copies the mesh's current vertices into its caster (after a skin or key
// block moved them), so the next volume follows the deformed mesh.
void shadow_CopyPositions(Mesh *mesh);

// Merges vertices within the weld distance; returns the merges that changed a triangle.
u32 shadow_WeldVertices(ShadowCaster *caster, float weldSquared);
// vertexCount + 1 lists of the triangles at each vertex (heap interface); null on failure.
PointerList *shadow_BuildVertexFaces(ShadowCaster *caster);
// Bytes of the adjacency block; clears every triangle's list pointer.
u32 shadow_AdjacencySize(PointerList *lists, ShadowCaster *caster);
// Writes one triangle's list into storage; returns its entries, end entry included.
u32 shadow_BuildAdjacency(ShadowTriangle *triangle, PointerList *lists, ShadowNeighbour *storage);

// ---- Light in local space and shadow items (shadow_volume.cpp) ----

// Fills a light state for a mesh in the mesh's own space; toLocal is the
// matrix that maps the mesh's space to the world (the node's matrix).
void light_PrepareLocal(const Mesh *mesh, LightState *state, const Light *light, const float toLocal[16]);
// Adds the edge (a, b) to the silhouette edge list, or removes it when
// (a, b) or (b, a) is already there.
void shadow_ToggleEdge(u16 a, u16 b);
// Writes the extruded copies of the vertices marked in clipCodes.
void shadow_Extrude(LightState *state, ShadowCaster *caster, float length);
// Builds the mesh's shadow volume for one light into the caster's quads;
// volume becomes a scratch mesh record describing it (face count in faceCount).
void shadow_BuildVolume(Mesh *volume, const float matrix[16], ShadowCaster *caster, const Light *light,
                        LightState *state);
// Builds and queues a stencil volume item; 0.
i32 shadow_QueueVolume(Mesh *mesh, const void *node, const Light *light);
// Queues a planar shadow item onto the plane; 0.
i32 shadow_QueuePlanar(Mesh *mesh, const void *node, const Light *light, const float plane[4]);
// Queues the mesh's shadows for every shadow-casting frame light.
void shadow_QueueForLights(Mesh *mesh, const void *node);
// The planar projection matrix onto a plane from a light (row-vector form,
// point v projected as v·M); the planar item's matrix is the node's matrix
// followed by it.
void shadow_PlanarMatrix(float out[16], const Light *light, const float plane[4]);
// The silhouette edge list of the last edge-list volume: its pairs and count.
const u16 *shadow_EdgeList(u32 *count);

#endif
