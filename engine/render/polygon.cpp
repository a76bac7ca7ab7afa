// Vertex-format sizes, polygon storage layout and arrays, the frame polygon
// pool and its pooled copies, device coordinates, and the queueing of
// polygons on the frame's pending list.
#include "material.h"
#include "polygon.h"
#include "render_state.h"
#include "system_context.h"
#include "memory_interface.h"

#include <string.h>

namespace {

// Where each array of a laid-out block starts, and the block's size.
struct StorageLayout {
    u32 colours; // offset of the colour banks
    u32 setList; // offset of the set pointer list
    u32 sets;    // offset of the first set array
    u32 indices; // offset of the index array
    u32 size;    // bytes of the whole block
};

inline u32 roundUp(u32 v, u32 to) { return (v + to - 1) / to * to; }

// The storage rule: positions 16n, colours 4n (8n with a specular bank),
// then with k sets a null-terminated list of k + 1 pointers and k arrays of
// 8n, then indices 4n. The pointer list is kept on a pointer boundary and
// the block a whole number of pointers long, which on the 32-bit target is
// true of the plain sums already.
StorageLayout storageLayout(u32 n, u32 format)
{
    const u32 ptr = sizeof(void *);
    const u32 k = (format >> FVF_TEXCOUNT_SHIFT) & 15;
    StorageLayout l;
    u32 at = (format & FVF_XYZ) ? 16 * n : 0;
    l.colours = at;
    if (format & FVF_DIFFUSE)
        at += (format & FVF_SPECULAR) ? 8 * n : 4 * n;
    if (k > 0) {
        at = roundUp(at, ptr);
        l.setList = at;
        at += (k + 1) * ptr;
        l.sets = at;
        at += 8 * n * k;
    } else {
        l.setList = l.sets = at;
    }
    l.indices = at;
    if (format & FVF_INDEX)
        at += 4 * n;
    l.size = roundUp(at, ptr);
    return l;
}

inline bool hasSpecularBank(u32 format)
{
    return (format & (FVF_DIFFUSE | FVF_SPECULAR)) == (FVF_DIFFUSE | FVF_SPECULAR);
}

} // namespace

u32 vertexFormat_Size(u32 n, u32 format) { return storageLayout(n, format).size; }

// Lays out n vertices in the given block, or in one from the current memory
// interface. A record laid out in allocated storage loses flag 0x8, so that
// polygon_FreeStorage frees that block even if the record once had given
// storage.
u32 polygon_Layout(Polygon *polygon, u32 n, u32 format, void *storage)
{
    const StorageLayout l = storageLayout(n, format);
    const bool given = storage != nullptr;
    if (!given)
        storage = g_sys.memory->Alloc(l.size);
    polygon->meshPositions = nullptr;
    polygon->extra = nullptr;
    if (!storage) {
        polygon->count = 0;
        polygon->positions = nullptr;
        polygon->colours = nullptr;
        polygon->uvSets = nullptr;
        polygon->indices = nullptr;
        polygon->flags &= (u16) ~(POLYGON_LAID_OUT | POLYGON_OWN_STORAGE);
        return 0;
    }
    u8 *block = static_cast<u8 *>(storage);
    const u32 k = (format >> FVF_TEXCOUNT_SHIFT) & 15;
    polygon->count = (u16)n;
    polygon->flags |= POLYGON_LAID_OUT;
    if (given)
        polygon->flags |= POLYGON_OWN_STORAGE;
    else
        polygon->flags &= (u16)~POLYGON_OWN_STORAGE;
    if (hasSpecularBank(format))
        polygon->flags |= POLYGON_SPECULAR_BANK;
    polygon->positions = reinterpret_cast<float(*)[4]>(block);
    polygon->colours = (format & FVF_DIFFUSE) ? reinterpret_cast<u32 *>(block + l.colours) : nullptr;
    if (k > 0) {
        float(**list)[2] = reinterpret_cast<float(**)[2]>(block + l.setList);
        for (u32 i = 0; i < k; ++i)
            list[i] = reinterpret_cast<float(*)[2]>(block + l.sets + 8 * n * i);
        list[k] = nullptr;
        polygon->uvSets = list;
    } else {
        polygon->uvSets = nullptr;
    }
    polygon->indices = (format & FVF_INDEX) ? reinterpret_cast<u32 *>(block + l.indices) : nullptr;
    return l.size;
}

i32 polygon_FreeStorage(Polygon *polygon)
{
    if ((polygon->flags & POLYGON_LAID_OUT) && !(polygon->flags & POLYGON_OWN_STORAGE)) {
        g_sys.memory->Free(polygon->positions);
        polygon->positions = nullptr;
    }
    return 1;
}

Polygon *polygon_CreateArray(u32 n, u32 vertices, u32 format)
{
    const u32 slice = vertexFormat_Size(vertices, format);
    const u64 total = (u64)n * sizeof(Polygon) + (u64)n * slice;
    if (total > 0xffffffffu)
        return nullptr;
    Polygon *records = static_cast<Polygon *>(g_sys.memory->Alloc((u32)total));
    if (!records || n < 1)
        return records;
    u8 *storage = reinterpret_cast<u8 *>(records + n);
    for (u32 i = 0; i < n; ++i)
        polygon_Layout(&records[i], vertices, format, storage + (size_t)i * slice);
    return records;
}

u32 material_UvFormat(const Material *material)
{
    return ((material->flags >> MATERIAL_TEXTURE_COUNT_SHIFT) & 7) << FVF_TEXCOUNT_SHIFT;
}

u32 polygon_FaceFormat(const Polygon *face)
{
    u32 format = face->material ? material_UvFormat(face->material) : 0;
    if (face->positions)
        format |= FVF_XYZ;
    if (face->indices)
        format |= FVF_INDEX;
    if (face->material && ((face->material->flags >> 1) & 7) != 0)
        format |= FVF_DIFFUSE | FVF_SPECULAR;
    return format;
}

// With a renderer a face keeps only its indices, plus its texture sets when
// the mesh copies texture coordinates into the faces (flag 0x100 without
// 0x80); without one it keeps everything the host-side drawing needs.
u32 polygon_MeshFaceFormat(const Polygon *face, u32 meshFlags, i32 renderer)
{
    const u32 uv = face->material ? material_UvFormat(face->material) : 0;
    if (renderer)
        return ((meshFlags & 0x100) && !(meshFlags & 0x80)) ? (FVF_INDEX | uv) : FVF_INDEX;
    u32 format = uv | FVF_INDEX | FVF_XYZ;
    if (face->material && ((face->material->flags >> 1) & 7) != 0)
        format |= FVF_DIFFUSE | FVF_SPECULAR;
    return format;
}

u32 polygon_FaceStorageSize(const Polygon *faces, u32 count, u32 meshFlags, i32 renderer)
{
    u32 total = 0;
    for (u32 i = 0; i < count; ++i)
        total += vertexFormat_Size(faces[i].count, polygon_MeshFaceFormat(&faces[i], meshFlags, renderer));
    return total;
}

// Regular allocation hands out records 0 to poolCapacity - 2; after that a
// record that a clipper marked rejected (flag 0x1) is taken again.
Polygon *polygonPool_Get(void)
{
    RenderState *rs = g_sys.render;
    if ((i32)rs->poolUsed < (i32)rs->poolCapacity - 1) {
        Polygon *p = &rs->pool[rs->poolUsed++];
        p->flags &= (u16)~POLYGON_REJECTED;
        return p;
    }
    for (u32 i = 0; i < rs->poolCapacity; ++i) {
        Polygon *p = &rs->pool[i];
        if (p->flags & POLYGON_REJECTED) {
            p->flags &= (u16)~POLYGON_REJECTED;
            return p;
        }
    }
    return nullptr;
}

void polygon_ToDeviceCoords(Polygon *polygon)
{
    const RenderState *rs = g_sys.render;
    const Viewport &vp = rs->viewport;
    const bool openGl = rs->driver && rs->driver->rendererKind == RENDERER_OPENGL;
    for (u32 i = 0; i < polygon->count; ++i) {
        float *p = polygon->positions[i];
        p[0] = (p[0] - vp.x0) * 2.0f / (vp.x1 - vp.x0) - 1.0f;
        p[1] = 1.0f - (p[1] - vp.y0) * 2.0f / (vp.y1 - vp.y0);
        if (openGl)
            p[1] = -p[1];
    }
}

// A pool record with the material pointer, count, flags and positions of p,
// and the first texture set when both have one. A polygon with more
// vertices than a pool record holds is not copied.
Polygon *frame_CopyPolygon(const Polygon *p)
{
    if (p->count > g_sys.render->poolVertices)
        return nullptr;
    Polygon *copy = polygonPool_Get();
    if (!copy)
        return nullptr;
    copy->material = p->material;
    copy->count = p->count;
    copy->flags = p->flags;
    memcpy(copy->positions, p->positions, (size_t)p->count * sizeof(float[4]));
    if (p->uvSets && p->uvSets[0] && copy->uvSets && copy->uvSets[0])
        memcpy(copy->uvSets[0], p->uvSets[0], (size_t)p->count * sizeof(float[2]));
    return copy;
}

// Move the copy's material into the frame's material scratch, sharing the
// last record when it is byte-for-byte the same.
Polygon *frame_InternMaterial(Polygon *copy)
{
    RenderState *rs = g_sys.render;
    if (!copy->material || rs->materialCount >= rs->materialCapacity)
        return copy;
    if (rs->materialCount > 0) {
        Material *last = &rs->materialScratch[rs->materialCount - 1];
        if (memcmp(last, copy->material, sizeof(Material)) == 0) {
            copy->material = last;
            return copy;
        }
    }
    Material *slot = &rs->materialScratch[rs->materialCount++];
    if (slot != copy->material)
        memcpy(slot, copy->material, sizeof(Material));
    copy->material = slot;
    return copy;
}

Polygon *frame_PoolPolygon(const Polygon *polygon)
{
    Polygon *copy = frame_CopyPolygon(polygon);
    return copy ? frame_InternMaterial(copy) : nullptr;
}

Polygon *frame_AddPolygon(Polygon *polygon, u8 flags)
{
    if (flags & 2) {
        polygon = polygon_ClipNear(polygon);
        if (!polygon || (polygon->flags & POLYGON_REJECTED))
            return nullptr;
    }
    if (flags & 1) {
        polygon = polygon_ClipScreen(polygon);
        if (polygon->flags & POLYGON_REJECTED)
            return nullptr;
    }
    if (flags & 4) {
        polygon = frame_PoolPolygon(polygon);
        if (!polygon)
            return nullptr;
    }
    RenderState *rs = g_sys.render;
    if (rs->pendingCount < rs->pendingCapacity)
        rs->pending[rs->pendingCount++] = polygon;
    return polygon;
}
