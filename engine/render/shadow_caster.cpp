// Shadow casters: a mesh's faces triangulated, its vertices welded, its
// collapsed and sliver triangles removed, one unit normal per triangle, the
// neighbours of every triangle across each edge in one block, room for the
// extruded copy of every vertex and the pool of quads that the volume
// builder rewrites each frame. Everything a volume needs per frame is made
// here, so that building a volume allocates nothing.
#include "shadow.h"

#include "image.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_math.h"
#include "render_state.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

namespace {

// Reported through the engine's hook when a caster is refused.
const i32 SHADOW_REPORT_LEVEL = 1;
const i32 SHADOW_TOO_LARGE = -1;
const u32 DEFAULT_SCRATCH = 8192; // the render state's clipCapacity default

MemoryInterface *mem() { return g_sys.memory; }

// Each allocation has to go back the way it came: mem()->Alloc to freePlain, AllocAligned to
// freeAligned, and the temporary arrays on g_sys.heap to heapFree.
void freePlain(void *p)
{
    if (p)
        mem()->Free(p);
}
void freeAligned(void *p)
{
    if (p)
        mem()->FreeAligned(p);
}
void heapFree(void *p)
{
    if (p)
        g_sys.heap->Free(p);
}

// The vertices and faces a volume's scratch arrays can hold.
u32 scratchCapacity()
{
    const RenderState *rs = &g_renderState;
    return rs->clipCapacity ? rs->clipCapacity : DEFAULT_SCRATCH;
}

// Does nothing without an engine callback. count is the number of vertices or triangles that did
// not fit.
void report(const Mesh *mesh, u32 count)
{
    RenderState *rs = &g_renderState;
    if (rs->engineCallback)
        rs->engineCallback(SHADOW_REPORT_LEVEL, "shadow caster too large for the volume scratch", SHADOW_TOO_LARGE,
                           (i32)count);
    (void)mesh;
}

// The quad pool: 6 records per triangle of 4 XYZ | INDEX vertices, laid out
// on slices of one block; each face's indices refer to the caster's positions.
Polygon *makeQuads(ShadowCaster *c)
{
    // A caster without triangles still gets one record, so that null means failure alone.
    const u32 n = 6u * c->triangleCount;
    Polygon *quads = polygon_CreateArray(n ? n : 1, 4, FVF_XYZ | FVF_INDEX);
    if (!quads)
        return nullptr;
    for (u32 i = 0; i < n; i++) {
        // The quads keep this address, so the positions may be rewritten in place but never
        // reallocated while the quads exist.
        quads[i].meshPositions = c->positions;
        quads[i].count = 0;
    }
    return quads;
}

// The caster itself is passed where the driver expects a Mesh, so the fields the driver reads must
// lie at the same place in both types. Null if the driver makes no mesh buffers.
DriverMeshBuffer createBuffer(ShadowCaster *c)
{
    RenderDriver *d = g_renderState.driver;
    return (d && d->CreateMeshBuffer) ? d->CreateMeshBuffer((Mesh *)c, 1, 0) : nullptr;
}

// Fills the gap with the last triangle, so the order changes and pointers to triangles go stale.
// Callers walk from the last triangle down, which means the one moved in has already been checked.
// It must not run once the vertex lists or neighbours are built.
void removeTriangle(ShadowCaster *c, u32 t)
{
    const u32 last = c->triangleCount - 1u;
    c->triangles[t] = c->triangles[last];
    if (c->normals)
        memcpy(c->normals[t], c->normals[last], sizeof c->normals[t]);
    c->triangleCount = (u16)last;
}

bool degenerate(const ShadowTriangle &t) { return t.v[0] == t.v[1] || t.v[1] == t.v[2] || t.v[2] == t.v[0]; }

// Triangles of every face: fans (0, j-1, j), strips (j-2, j-1, j) with the
// first two corners swapped at odd j-2; corners that repeat an index or
// point past the vertices drop the triangle.
u32 triangulate(ShadowCaster *c, const Mesh *mesh)
{
    // Counts the triangles before any are dropped, which bounds the array: a face of 5 indices
    // needs room for 3.
    u32 room = 0;
    for (u32 f = 0; f < mesh->faceCount; f++)
        if (mesh->faces[f].count >= 3 && mesh->faces[f].indices)
            room += mesh->faces[f].count - 2u;
    if (room > scratchCapacity()) {
        report(mesh, room);
        return 0xffffffffu;
    }
    c->triangles = (ShadowTriangle *)mem()->Alloc((u32)sizeof(ShadowTriangle) * (room ? room : 1));
    if (!c->triangles)
        return 0xffffffffu;
    u32 n = 0;
    for (u32 f = 0; f < mesh->faceCount; f++) {
        const Polygon &face = mesh->faces[f];
        if (face.count < 3 || !face.indices)
            continue;
        const bool strip = (face.flags & POLYGON_STRIP) != 0;
        // A strip of 5 gives corners (0,1,2), (2,1,3), (2,3,4), the swap keeping the winding the
        // same; a fan of 4 gives (0,1,2), (0,2,3).
        for (u32 j = 2; j < face.count; j++) {
            u32 a = strip ? j - 2 : 0, b = j - 1;
            if (strip && (a & 1)) {
                const u32 s = a;
                a = b, b = s;
            }
            ShadowTriangle &t = c->triangles[n];
            t.v[0] = face.indices[a], t.v[1] = face.indices[b], t.v[2] = face.indices[j];
            t.neighbours = nullptr;
            // n is not advanced for a dropped triangle, so the next one overwrites its slot. The
            // range test lets later code use the corners as array indices unchecked.
            if (degenerate(t) || t.v[0] >= c->vertexCount || t.v[1] >= c->vertexCount || t.v[2] >= c->vertexCount)
                continue;
            n++;
        }
    }
    c->triangleCount = (u16)n;
    return n;
}

// Unit normals, last triangle first; slivers (normal length at most 1e-5)
// are removed as they are met.
void computeNormals(ShadowCaster *c)
{
    for (u32 t = c->triangleCount; t-- > 0;) {
        const ShadowTriangle &tri = c->triangles[t];
        const float *p0 = c->positions[tri.v[0]], *p1 = c->positions[tri.v[1]], *p2 = c->positions[tri.v[2]];
        float e1[3], e2[3];
        for (int k = 0; k < 3; k++)
            e1[k] = p1[k] - p0[k], e2[k] = p2[k] - p0[k];
        const float l1 = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2];
        const float l2 = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
        float len = 0.0f;
        float n[3] = {0, 0, 0};
        // Both edges are scaled to about unit length before the cross product, so len is close to
        // the sine of the angle at the first corner and the sliver test does not depend on the
        // triangle's size. Edges (2,0,0) and (0,3,0) give len near 1. A zero edge skips this,
        // keeps len at 0 and is removed.
        if (l1 > 0.0f && l2 > 0.0f) {
            const float r1 = math_RsqrtApprox(l1), r2 = math_RsqrtApprox(l2);
            for (int k = 0; k < 3; k++)
                e1[k] *= r1, e2[k] *= r2;
            n[0] = e1[1] * e2[2] - e1[2] * e2[1];
            n[1] = e1[2] * e2[0] - e1[0] * e2[2];
            n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
        if (len > 0.00001f) {
            // Dividing by the exact length removes the error of the approximate square roots.
            float *out = c->normals[t];
            out[0] = n[0] / len, out[1] = n[1] / len, out[2] = n[2] / len, out[3] = 0.0f;
        } else {
            removeTriangle(c, t);
        }
    }
}

bool inList(const PointerList &list, const void *data)
{
    for (const PointerNode *n = list.first; n; n = n->next)
        if (n->data == data)
            return true;
    return false;
}

// The edge of t whose ends are {a, b} in either order, or -1.
i32 findEdge(const ShadowTriangle *t, u32 a, u32 b)
{
    for (i32 m = 0; m < 3; m++) {
        const u32 x = t->v[m], y = t->v[(m + 1) % 3];
        if ((x == a && y == b) || (x == b && y == a))
            return m;
    }
    return -1;
}

// count must be the number the array was made with, vertexCount + 1, or the nodes of the last
// lists stay allocated.
void freeLists(PointerList *lists, u32 count)
{
    for (u32 i = 0; i < count; i++)
        list_Free(&lists[i]);
    g_sys.heap->Free(lists);
}

// Also used for half-built casters, whose missing parts are null. Triangles, normals and
// neighbours are left alone in a shared caster, as they belong to the one it was copied from.
void freeOwned(ShadowCaster *c)
{
    if (!(c->flags & SHADOW_SHARED)) {
        // The neighbours of all triangles lie in one block that begins with those of triangle 0,
        // so this one pointer frees them all.
        if (c->triangleCount && c->triangles)
            freePlain(c->triangles[0].neighbours);
        freePlain(c->triangles);
        freeAligned(c->normals);
    }
    freePlain(c->quads);
    freeAligned(c->positions);
    RenderDriver *d = g_renderState.driver;
    if (c->buffer && d && d->ReleaseMeshBuffer)
        d->ReleaseMeshBuffer(c->buffer);
    mem()->Free(c);
}

} // namespace

// Points triangles at the first of several vertices that lie within the weld distance, so that
// edges split by duplicate vertices find their neighbours later. Positions are neither moved nor
// removed: vertex numbers still match the mesh. Returns how many vertices in use were merged; 0
// also when memory runs out, which leaves the caster unwelded.
u32 shadow_WeldVertices(ShadowCaster *c, float weldSquared)
{
    const u32 n = c->vertexCount;
    if (n < 2)
        return 0;
    // remap[v]: the vertex v is merged into (v itself while unmerged);
    // used[v]: some triangle refers to v.
    u32 *remap = (u32 *)g_sys.heap->Alloc(n * (u32)sizeof(u32));
    u8 *used = (u8 *)g_sys.heap->Alloc(n);
    if (!remap || !used) {
        heapFree(remap);
        heapFree(used);
        return 0;
    }
    memset(used, 0, n);
    for (u32 t = 0; t < c->triangleCount; t++)
        for (int k = 0; k < 3; k++)
            used[c->triangles[t].v[k]] = 1;
    for (u32 v = 0; v < n; v++)
        remap[v] = v;
    u32 merges = 0;
    for (u32 i = 0; i < n; i++) {
        if (remap[i] != i)
            continue;
        const float *p = c->positions[i];
        // Distances are measured from the vertex i that is kept, and merges do not chain. With
        // points at 0, 1 and 2 on a line and a squared distance of 1, the second joins the first
        // but the third stays. A kept vertex is never merged later, so one look into remap gives
        // the final number.
        for (u32 j = i + 1; j < n; j++) {
            if (remap[j] != j)
                continue;
            const float *q = c->positions[j];
            const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
            if (dx * dx + dy * dy + dz * dz <= weldSquared) {
                remap[j] = i;
                // Merging a vertex that no triangle uses changes nothing below, so it is not
                // counted.
                if (used[j])
                    merges++;
            }
        }
    }
    if (merges) {
        for (u32 t = 0; t < c->triangleCount; t++)
            for (int k = 0; k < 3; k++)
                c->triangles[t].v[k] = remap[c->triangles[t].v[k]];
        // Merging can give a triangle the same corner twice; such triangles have no area and are
        // removed.
        for (u32 t = c->triangleCount; t-- > 0;)
            if (degenerate(c->triangles[t]))
                removeTriangle(c, t);
    }
    g_sys.heap->Free(remap);
    g_sys.heap->Free(used);
    return merges;
}

// Lists for each vertex the triangles that touch it. The nodes point into c->triangles, so no
// triangle may be moved or removed while the lists are in use. Returns null, with everything
// freed, if a node can't be allocated.
PointerList *shadow_BuildVertexFaces(ShadowCaster *c)
{
    const u32 count = c->vertexCount + 1u;
    PointerList *lists = (PointerList *)g_sys.heap->Alloc(count * (u32)sizeof(PointerList));
    if (!lists)
        return nullptr;
    memset(lists, 0, count * sizeof(PointerList));
    for (u32 t = 0; t < c->triangleCount; t++)
        for (int k = 0; k < 3; k++)
            if (!list_Append(&lists[c->triangles[t].v[k]], &c->triangles[t])) {
                freeLists(lists, count);
                return nullptr;
            }
    return lists;
}

// Gives an upper bound in bytes for the neighbour block: each triangle sharing an edge counts,
// plus one end entry per triangle. A closed tetrahedron has 3 neighbours on each of 4 triangles,
// so 4 * (3 + 1) = 16 entries.
u32 shadow_AdjacencySize(PointerList *lists, ShadowCaster *c)
{
    u32 entries = 0;
    for (u32 t = 0; t < c->triangleCount; t++) {
        ShadowTriangle *tri = &c->triangles[t];
        // shadow_BuildAdjacency takes a null pointer here to mean that the triangle has not been
        // listed yet.
        tri->neighbours = nullptr;
        u32 candidates = 0;
        for (int k = 0; k < 3; k++) {
            const u32 a = tri->v[k], b = tri->v[(k + 1) % 3];
            for (const PointerNode *n = lists[a].first; n; n = n->next)
                if (n->data != tri && inList(lists[b], n->data))
                    candidates++;
        }
        entries += candidates + 1;
    }
    return entries * (u32)sizeof(ShadowNeighbour);
}

// Writes the neighbours of one triangle into storage, at most one per edge, and returns the
// entries used with the end entry, which is where the next triangle's list begins. Run it over all
// triangles after shadow_AdjacencySize. If A, B and C share an edge and come in that order, A and
// B pair up and C finds neither free, so its edge stays open.
u32 shadow_BuildAdjacency(ShadowTriangle *tri, PointerList *lists, ShadowNeighbour *storage)
{
    u32 count = 0;
    for (u8 k = 0; k < 3; k++) {
        const u32 a = tri->v[k], b = tri->v[(k + 1) % 3];
        if (a == b)
            continue;
        for (const PointerNode *n = lists[a].first; n; n = n->next) {
            ShadowTriangle *other = (ShadowTriangle *)n->data;
            if (other == tri || !inList(lists[b], other))
                continue;
            bool taken = false;
            for (u32 e = 0; e < count; e++)
                taken |= storage[e].edge == k;
            if (taken)
                break;
            const i32 m = findEdge(other, a, b);
            if (m < 0)
                continue;
            // A triangle already listed takes this one back only if it chose
            // it across the same edge, so every edge has one partner.
            if (other->neighbours) {
                bool mutual = false;
                for (const ShadowNeighbour *e = other->neighbours; e->neighbour; e++)
                    mutual |= e->neighbour == tri && e->edge == (u8)m && e->otherEdge == k;
                if (!mutual)
                    continue;
            }
            storage[count].edge = k;
            storage[count].otherEdge = (u8)m;
            storage[count].neighbour = other;
            count++;
        }
    }
    // A null neighbour ends the list. A triangle without neighbours also gets this entry, so its
    // pointer is not null and it counts as listed.
    storage[count].edge = 0;
    storage[count].otherEdge = 0;
    storage[count].neighbour = nullptr;
    tri->neighbours = storage;
    return count + 1;
}

// Builds the caster and returns the size of its neighbour block in bytes. 0 does not always mean
// refusal: the caster may exist without neighbours. A given adjacencyStorage is used unmeasured,
// so it must hold what shadow_AdjacencySize gives, and it must come from mem()->Alloc because the
// caster frees it there. An old caster on the mesh is overwritten, so free it first.
u32 mesh_BuildShadowCaster(Mesh *mesh, float weld, void *adjacencyStorage)
{
    if (!mesh)
        return 0;
    if (mesh->vertexCount > scratchCapacity()) {
        report(mesh, mesh->vertexCount);
        freePlain(adjacencyStorage);
        return 0;
    }
    ShadowCaster *c = (ShadowCaster *)mem()->Alloc(sizeof(ShadowCaster));
    if (!c) {
        freePlain(adjacencyStorage);
        return 0;
    }
    memset(c, 0, sizeof *c);
    c->owner = mesh;
    c->vertexCount = mesh->vertexCount;
    const u32 n = mesh->vertexCount;
    // 32 bytes per vertex: 16 for the copied position and 16 for the extruded one.
    c->positions = (float(*)[4])mem()->AllocAligned(32u * (n ? n : 1), 16);
    if (!c->positions) {
        freeOwned(c);
        freePlain(adjacencyStorage);
        return 0;
    }
    memset(c->positions, 0, 32u * n);
    if (n && mesh->positions)
        memcpy(c->positions, mesh->positions, 16u * n);
    // Without this a negative distance would turn positive when squared: -0.5 would weld at 0.25.
    if (weld < 0.0f)
        weld = 0.0f;
    if (triangulate(c, mesh) == 0xffffffffu) {
        freeOwned(c);
        freePlain(adjacencyStorage);
        return 0;
    }
    // Welding, then normals, then quads: the first two steps remove triangles, and the quad pool
    // is sized by the final count.
    shadow_WeldVertices(c, weld * weld);
    c->normals = (float(*)[4])mem()->AllocAligned(16u * (c->triangleCount ? c->triangleCount : 1u), 16);
    if (!c->normals) {
        freeOwned(c);
        freePlain(adjacencyStorage);
        return 0;
    }
    computeNormals(c);
    c->quads = makeQuads(c);
    if (!c->quads) {
        freeOwned(c);
        freePlain(adjacencyStorage);
        return 0;
    }
    mesh->shadowCaster = c;

    u32 size = 0;
    PointerList *lists = shadow_BuildVertexFaces(c);
    if (lists) {
        size = shadow_AdjacencySize(lists, c);
        ShadowNeighbour *block = nullptr;
        if (size)
            block = (ShadowNeighbour *)(adjacencyStorage ? adjacencyStorage : mem()->Alloc(size));
        if (block) {
            // Starting with triangle 0 at the head of the block is what lets freeOwned release it
            // through that triangle.
            ShadowNeighbour *next = block;
            for (u32 t = 0; t < c->triangleCount; t++)
                next += shadow_BuildAdjacency(&c->triangles[t], lists, next);
        } else {
            size = 0;
        }
        freeLists(lists, c->vertexCount + 1u);
    } else if (adjacencyStorage) {
        freePlain(adjacencyStorage);
    }
    c->buffer = createBuffer(c);
    return size;
}

// Gives target a caster that borrows the source's triangles, normals and neighbours but has its
// own positions, quads and buffer. The source's caster therefore has to outlive it. On failure
// target is left without a caster.
void mesh_ShareShadowCaster(Mesh *target, const Mesh *source)
{
    const ShadowCaster *from = (const ShadowCaster *)source->shadowCaster;
    target->shadowCaster = nullptr;
    if (!from)
        return;
    ShadowCaster *c = (ShadowCaster *)mem()->Alloc(sizeof(ShadowCaster));
    if (!c)
        return;
    memcpy(c, from, sizeof *c);
    c->flags |= SHADOW_SHARED;
    c->owner = target;
    // The copied struct still holds the source's pointers. Clearing these two keeps freeOwned from
    // releasing the source's buffer and quads if an allocation below fails.
    c->buffer = nullptr;
    c->quads = nullptr;
    const u32 n = c->vertexCount;
    c->positions = (float(*)[4])mem()->AllocAligned(32u * (n ? n : 1), 16);
    if (c->positions) {
        memset(c->positions, 0, 32u * n);
        if (n && source->positions)
            memcpy(c->positions, source->positions, 16u * n);
        c->quads = makeQuads(c);
    }
    if (!c->positions || !c->quads) {
        freeOwned(c);
        return;
    }
    target->shadowCaster = c;
    c->buffer = createBuffer(c);
}

void mesh_FreeShadowCaster(Mesh *mesh)
{
    if (!mesh || !mesh->shadowCaster)
        return;
    freeOwned((ShadowCaster *)mesh->shadowCaster);
    mesh->shadowCaster = nullptr;
}

// Refreshes the caster after the mesh's vertices have moved. Only the first half of the positions
// is written, the extruded half and the normals stay as they were. Welding keeps the vertex
// numbers, so a straight copy is enough, and the smaller count guards both arrays.
void shadow_CopyPositions(Mesh *mesh)
{
    ShadowCaster *c = mesh ? (ShadowCaster *)mesh->shadowCaster : nullptr;
    if (!c || !c->positions || !mesh->positions)
        return;
    const u32 n = c->vertexCount < mesh->vertexCount ? c->vertexCount : mesh->vertexCount;
    memcpy(c->positions, mesh->positions, 16u * n);
}
