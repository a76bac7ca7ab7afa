// The mesh record's life: creation by counts and by face sizes, cloning,
// freeing and resizing, flags from the materials, texture coordinates moved
// between faces and vertices, grouping faces by material, splitting vertices
// whose corners disagree, tangent space, the vertex format a mesh needs and
// the finishing step that hands the mesh to the renderer.
#include "mesh.h"

#include "render_standins.h"
#include "shadow.h"
#include "vertex_program.h"
#include "orq_memory.h"
#include "system_context.h"
#include "texture.h"

#include <math.h>
#include <string.h>

namespace {

MemoryInterface *mem() { return g_sys.memory; }

// A request for zero bytes becomes 16, so a null result means failure and not an empty array. The
// 16-byte alignment is what the aligned four-lane loads and stores need. The contents aren't
// cleared, and the block must go back through freeAligned, not freePlain.
void *allocAligned(u32 bytes) { return mem()->AllocAligned(bytes ? bytes : 16, 16); }
// For data handled without aligned four-lane access: pointer lists, texture coordinates, colours
// and materials. Blocks from here pair with freePlain.
void *alloc(u32 bytes) { return mem()->Alloc(bytes ? bytes : 4); }

void freeAligned(void *p)
{
    if (p)
        mem()->FreeAligned(p);
}
void freePlain(void *p)
{
    if (p)
        mem()->Free(p);
}

// Frees an array and clears the pointer that held it.
template <typename T>
void dropPlain(T *&p)
{
    freePlain(p);
    p = nullptr;
}
template <typename T>
void dropAligned(T *&p)
{
    freeAligned(p);
    p = nullptr;
}

// The tests run from the highest array downwards, so the largest requirement wins: a format with
// both the tangent and binormal bits gives 2, one with only the tangent bit gives 1. mesh_Create
// allocates this many arrays plus a null terminator.
u32 attributeArrays(u32 format)
{
    if (format & FVF_VERTEX_ATTRIB_4)
        return 4;
    if (format & FVF_VERTEX_ATTRIB_3)
        return 3;
    if (format & (FVF_VERTEX_ATTRIB_2 | FVF_BINORMAL))
        return 2;
    if (format & (FVF_VERTEX_ATTRIB_1 | FVF_TANGENT))
        return 1;
    return 0;
}

// Channels of a null-terminated coordinate list (at most six).
u32 channelCount(float (**sets)[2])
{
    u32 n = 0;
    // A null list counts as zero channels, so callers may pass uvSets straight from a mesh or face
    // without testing it first.
    while (sets && n < MESH_MAX_UV_SETS && sets[n])
        ++n;
    return n;
}

u32 textureCount(const Material *m) { return (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT; }

// A face's material, with values below 0xffff read as 1-based indices.
const Material *faceMaterial(const Mesh *mesh, const Polygon *face)
{
    // Example: with 3 materials, the value 1 gives materials[0] and 3 gives materials[2], while 0
    // and 4 give null. Larger values are taken as real pointers and returned as they are.
    uintptr_t v = (uintptr_t)face->material;
    if (v >= 0xffff)
        return face->material;
    if (v >= 1 && v <= mesh->materialCount && mesh->materials)
        return &mesh->materials[v - 1];
    return nullptr;
}

// The corner's vertex, or -1 when the face has no indices or it lies
// outside the mesh.
i32 cornerVertex(const Mesh *mesh, const Polygon *face, u32 corner)
{
    if (!face->indices)
        return -1;
    u32 v = face->indices[corner];
    // The bound is the current vertexCount, so a corner pointing at a vertex above it is skipped
    // by the callers and not read out of range.
    return v < mesh->vertexCount ? (i32)v : -1;
}

// Copies channel c between the faces' corners and the mesh's vertices
// (toFaces: vertex to corner), over every face that has the channel.
void copyCornerUvs(Mesh *mesh, u32 c, bool toFaces)
{
    for (u32 f = 0; f < mesh->faceCount; ++f) {
        Polygon *face = &mesh->faces[f];
        if (c >= channelCount(face->uvSets))
            continue;
        for (u32 i = 0; i < face->count; ++i) {
            const i32 v = cornerVertex(mesh, face, i);
            if (v < 0)
                continue;
            // Only the face's channel is tested here. The mesh's channel c must already exist:
            // mesh_ScatterUvs stays within the mesh's own channels, and mesh_GatherUvs allocates
            // the channel first.
            float *corner = face->uvSets[c][i], *vertex = mesh->uvSets[c][v];
            float *to = toFaces ? corner : vertex;
            const float *from = toFaces ? vertex : corner;
            // When gathering, corners that share a vertex overwrite one another, so the last
            // corner visited in face order decides the vertex's coordinates.
            to[0] = from[0];
            to[1] = from[1];
        }
    }
}

// Sort key comparison of two faces' materials: > 0 when a goes first.
int compareMaterials(const Material *a, const Material *b)
{
    // A null material compares as if its flags and texture handles were 0. Flags are the first
    // key, then texture 0, then texture 1, so faces that need the same state end up next to each
    // other.
    u32 fa = a ? a->flags : 0, fb = b ? b->flags : 0;
    i32 d = (i32)(fa - fb);
    if (d != 0)
        return d > 0 ? 1 : -1;
    u32 ta = a ? a->textures[0].handle : 0, tb = b ? b->textures[0].handle : 0;
    if (ta != tb)
        return ta > tb ? 1 : -1;
    ta = a ? a->textures[1].handle : 0;
    tb = b ? b->textures[1].handle : 0;
    if (ta != tb)
        return ta > tb ? 1 : -1;
    // Different materials with equal keys are ordered by address. Without this tie-break their
    // faces would count as equal and could stay interleaved.
    if (a != b)
        return (uintptr_t)a > (uintptr_t)b ? 1 : -1;
    return 0;
}

// An in-place quicksort in descending order, not stable: faces of one material may change their
// order among themselves. The range lo..hi includes both ends.
void sortFaces(Polygon *faces, i32 lo, i32 hi)
{
    if (lo >= hi)
        return;
    // The pivot is the material pointer, not a reference to the face, because the swaps below may
    // move the middle face elsewhere.
    const Material *pivot = faces[(lo + hi) / 2].material;
    i32 i = lo, j = hi;
    while (i <= j) {
        // Both scans stop on an equal material. The pivot's own entry, and later the swapped ones,
        // therefore stop them before they leave the range.
        while (compareMaterials(faces[i].material, pivot) > 0)
            ++i;
        while (compareMaterials(faces[j].material, pivot) < 0)
            --j;
        // Equal positions are swapped too, which does no harm but moves both indices on, so the
        // loop is sure to end with them crossed.
        if (i <= j) {
            Polygon t = faces[i];
            faces[i] = faces[j];
            faces[j] = t;
            ++i;
            --j;
        }
    }
    // Here lo..j holds faces that go no later than the pivot and i..hi those that go no earlier. A
    // single face left between j and i is already in place.
    sortFaces(faces, lo, j);
    sortFaces(faces, i, hi);
}

// The 16-bit corner key of a face corner (the word at byte 8 + 2c of its
// position entry); channels past 3 have no room in the entry and key 0.
u16 cornerKey(const Polygon *face, u32 corner, i32 c)
{
    if (!face->positions || c < 0 || c > 3)
        return 0;
    u16 key;
    // Copied bytewise, since the key lies inside an entry typed as floats and reading it through a
    // u16 pointer would break the aliasing rules.
    memcpy(&key, reinterpret_cast<const u8 *>(face->positions[corner]) + 8 + 2 * c, 2);
    return key;
}

// One walk of the split over every corner: marks conflicting corners
// through onConflict(face, corner, vertex) and returns their number.
template <typename F>
i32 splitWalk(Mesh *mesh, i32 c, u32 options, u32 *owner, F onConflict)
{
    // Keys are 16 bits wide, so 0xffffffff can't be one and marks a vertex that no corner has
    // claimed yet. The owner array needs one word for each of the mesh's current vertices.
    for (u32 v = 0; v < mesh->vertexCount; ++v)
        owner[v] = 0xffffffffu;
    // The channel pointer stays null when the mesh lacks channel c. Coordinates are then neither
    // copied nor compared, but the key and forced modes still work.
    float(*meshSet)[2] = (c >= 0 && (u32)c < channelCount(mesh->uvSets)) ? mesh->uvSets[c] : nullptr;
    i32 count = 0;
    for (u32 f = 0; f < mesh->faceCount; ++f) {
        Polygon *face = &mesh->faces[f];
        float(*faceSet)[2] = (c >= 0 && (u32)c < channelCount(face->uvSets)) ? face->uvSets[c] : nullptr;
        for (u32 i = 0; i < face->count; ++i) {
            i32 v = cornerVertex(mesh, face, i);
            if (v < 0)
                continue;
            u32 key = cornerKey(face, i, c);
            if (owner[v] == 0xffffffffu) {
                owner[v] = key;
                // The first corner to reach a vertex keeps it and writes its own coordinates
                // there. Later corners are measured against these values, and they remain the
                // vertex's coordinates after a split.
                if (meshSet && faceSet) {
                    meshSet[v][0] = faceSet[i][0];
                    meshSet[v][1] = faceSet[i][1];
                }
                continue;
            }
            bool conflict;
            // Option 0x4 treats every later corner of a claimed vertex as a conflict, and 0x8
            // compares corner keys. Otherwise a coordinate must differ by at least 1e-5: u = 0.25
            // against 0.5 conflicts, while 0.25 against 0.250001 shares the vertex.
            if (options & 0x4)
                conflict = true;
            else if (options & 0x8)
                conflict = owner[v] != key;
            else
                conflict =
                    meshSet && faceSet &&
                    (fabsf(faceSet[i][0] - meshSet[v][0]) >= 1e-5f || fabsf(faceSet[i][1] - meshSet[v][1]) >= 1e-5f);
            if (conflict) {
                ++count;
                onConflict(face, i, (u32)v);
            }
        }
    }
    return count;
}

// Adds a triangle's tangent and binormal contributions at its corners.
void addTriangle(const Mesh *mesh, float (*T)[4], float (*B)[4], const i32 v[3], const float *uv[3])
{
    // Solves edge = s·T + t·B for the two edges leaving the first corner. Example: edges (1,0,0)
    // and (0,1,0) with coordinates (0,0), (1,0), (0,1) give s1 = 1, t1 = 0, s2 = 0, t2 = 1 and r =
    // 1, hence T = (1,0,0) and B = (0,1,0).
    const float *pa = mesh->positions[v[0]], *pb = mesh->positions[v[1]], *pc = mesh->positions[v[2]];
    float d1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    float d2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    float s1 = uv[1][0] - uv[0][0], t1 = uv[1][1] - uv[0][1];
    float s2 = uv[2][0] - uv[0][0], t2 = uv[2][1] - uv[0][1];
    float r = s1 * t2 - t1 * s2;
    // Kept when the triangle has almost no area in texture space (|r| up to 1e-5), where the
    // division would blow up. Such a triangle adds the fixed direction (0,0,1) to both sums.
    float t[4] = {0, 0, 1, 0}, b[4] = {0, 0, 1, 0};
    if (fabsf(r) > 1e-5f) {
        for (int k = 0; k < 3; ++k) {
            t[k] = (t2 * d1[k] - t1 * d2[k]) / r;
            b[k] = (s1 * d2[k] - s2 * d1[k]) / r;
        }
        t[3] = b[3] = 0;
    }
    // Contributions are summed, not averaged, over the triangles that meet at a vertex.
    // mesh_ComputeTangents normalises the result, so only the direction matters.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 4; ++k) {
            T[v[j]][k] += t[k];
            B[v[j]][k] += b[k];
        }
}

} // namespace

// Replaces the whole flag word, so callers must pass the bits they want to keep. The
// shadow-receiver bit is also copied to each face, and changing mesh->flags directly would leave
// the faces out of step.
void mesh_SetFlags(Mesh *mesh, u32 flags)
{
    for (u32 i = 0; i < mesh->faceCount && mesh->faces; ++i) {
        if (flags & MESH_SHADOW_RECEIVER)
            mesh->faces[i].flags |= POLYGON_SHADOW_RECEIVER;
        else
            mesh->faces[i].flags &= (u16)~POLYGON_SHADOW_RECEIVER;
    }
    mesh->flags = flags;
}

// Returns null for zero vertices or when an allocation fails. Positions, normals, attributes and
// coordinates are allocated but not filled; the caller must write them.
Mesh *mesh_Create(u16 vertexCount, u16 faceCount, u16 materialCount, u16 verticesPerFace, u32 flags, u32 format)
{
    if (vertexCount == 0)
        return nullptr;
    Mesh *m = static_cast<Mesh *>(allocAligned(sizeof(Mesh)));
    if (!m)
        return nullptr;
    // The cleared record is what lets mesh_Free release a half-built mesh: arrays not reached yet
    // are null and get skipped.
    memset(m, 0, sizeof(Mesh));
    u32 k = (format >> FVF_TEXCOUNT_SHIFT) & 15;
    // The coordinate list has room for six channels; a format asking for
    // more is cut to six, for the mesh and for its faces alike.
    if (k > MESH_MAX_UV_SETS) {
        k = MESH_MAX_UV_SETS;
        format = (format & ~(u32)FVF_TEXCOUNT_MASK) | (k << FVF_TEXCOUNT_SHIFT);
    }
    if (flags & MESH_LIT)
        format |= FVF_NORMAL;
    m->vertexCount = vertexCount;
    m->faceCount = faceCount;
    m->materialCount = materialCount;
    // A face of n vertices makes n - 2 triangles, so 10 faces of 4 vertices give 20. Sizes below 2
    // are caught first because the subtraction would go negative.
    m->triangleCount = verticesPerFace >= 2 ? (u16)((verticesPerFace - 2) * faceCount) : 0;
    m->flags = flags;
    bool ok = (m->positions = static_cast<float(*)[4]>(allocAligned(16u * vertexCount))) != nullptr;
    if (ok && k > 0) {
        // Seven pointers: six channels and the null that ends the list. Room is made for all of
        // them at once so that mesh_GatherUvs can add channels later without growing the list.
        m->uvSets = static_cast<float(**)[2]>(alloc(7 * sizeof(void *)));
        ok = m->uvSets != nullptr;
        // A failed channel stores its null in the list, which ends it at the right place for the
        // clean-up in mesh_FreeArrays.
        for (u32 i = 0; ok && i < k; ++i)
            ok = (m->uvSets[i] = static_cast<float(*)[2]>(alloc(8u * vertexCount))) != nullptr;
        if (ok)
            m->uvSets[k] = nullptr;
    }
    if (ok && (format & FVF_NORMAL)) {
        ok = (m->normals = static_cast<float(*)[4]>(allocAligned(16u * vertexCount))) != nullptr;
        m->flags |= MESH_NORMALS;
    }
    // Colours need both the mesh flag and the format bit. They start with all bits set, whereas
    // the speculars below start at zero, so an untouched mesh has full colour and no specular.
    if (ok && (flags & MESH_COLOURS) && (format & FVF_DIFFUSE)) {
        ok = (m->colours = static_cast<u32 *>(alloc(4u * vertexCount))) != nullptr;
        for (u32 i = 0; ok && i < vertexCount; ++i)
            m->colours[i] = 0xffffffffu;
    }
    if (ok && (flags & MESH_COLOURS) && (format & FVF_SPECULAR)) {
        ok = (m->speculars = static_cast<u32 *>(alloc(4u * vertexCount))) != nullptr;
        if (ok)
            memset(m->speculars, 0, 4u * vertexCount);
    }
    const u32 n = attributeArrays(format);
    if (ok && n > 0) {
        m->attributes = static_cast<float(**)[4]>(alloc((n + 1) * sizeof(void *)));
        ok = m->attributes != nullptr;
        // The list is cleared before its arrays are allocated, since the raw memory could hold
        // stray pointers that mesh_FreeArrays would try to free after a failure.
        for (u32 i = 0; ok && i <= n; ++i)
            m->attributes[i] = nullptr;
        for (u32 i = 0; ok && i < n; ++i)
            ok = (m->attributes[i] = static_cast<float(*)[4]>(allocAligned(16u * vertexCount))) != nullptr;
    }
    if (ok && materialCount > 0) {
        ok = (m->materials = static_cast<Material *>(alloc((u32)sizeof(Material) * materialCount))) != nullptr;
        if (ok)
            memset(m->materials, 0, sizeof(Material) * materialCount);
    }
    if (ok && faceCount > 0) {
        // Mesh faces always carry their indices into the vertex arrays.
        m->faces = polygon_CreateArray(faceCount, verticesPerFace, format | FVF_INDEX);
        ok = m->faces != nullptr;
        for (u32 i = 0; ok && i < faceCount; ++i) {
            // Every face starts on the first material, or on null if the mesh has none. The
            // positions pointer is a second copy of the mesh's own, which mesh_ResizeVertices has
            // to refresh.
            m->faces[i].material = m->materials;
            m->faces[i].meshPositions = m->positions;
        }
    }
    if (!ok) {
        mesh_Free(m);
        return nullptr;
    }
    matrix_Identity(m->matrix);
    for (int i = 0; i < 4; ++i)
        m->key.scale[i] = 1.0f;
    // Runs last because the faces must exist to receive the shadow bit, and m->flags may have
    // gained MESH_NORMALS since the call began.
    mesh_SetFlags(m, m->flags);
    return m;
}

// Builds faces of differing sizes from a list ended by 0: {4, 3, 0} makes two faces. The mesh is
// created without faces, so triangleCount stays 0, and the faces are then laid out in one block.
Mesh *mesh_CreateFromArrays(u16 vertexCount, const u32 *faceSizes, u16 materialCount, u32 flags, u32 format)
{
    Mesh *m = mesh_Create(vertexCount, 0, materialCount, 0, flags | MESH_FROM_ARRAYS, format);
    if (!m)
        return nullptr;
    // mesh_Create cuts only its own copy of the format, so the same limit is applied again here.
    // Otherwise the faces could be laid out with more channels than the mesh has.
    u32 k = (format >> FVF_TEXCOUNT_SHIFT) & 15;
    if (k > MESH_MAX_UV_SETS)
        format = (format & ~(u32)FVF_TEXCOUNT_MASK) | (MESH_MAX_UV_SETS << FVF_TEXCOUNT_SHIFT);
    format |= FVF_INDEX;
    u32 f = 0;
    u64 total = 0;
    while (faceSizes && faceSizes[f]) {
        // Sizes are measured with FVF_INDEX already set, matching the format given to
        // polygon_Layout below. The sum is 64-bit so that a long list can't wrap before the limit
        // test.
        total += vertexFormat_Size(faceSizes[f], format);
        ++f;
    }
    // The face count must fit the 16-bit faceCount field, and the whole block must stay within 31
    // bits, which also makes the cast to u32 below lossless.
    if (f > 0xffff || total + (u64)f * sizeof(Polygon) > 0x7fffffff) {
        mesh_Free(m);
        return nullptr;
    }
    if (f > 0) {
        // The face records come first and their data follows in the same block, so freeing
        // mesh->faces releases everything.
        u8 *block = static_cast<u8 *>(alloc((u32)(f * sizeof(Polygon) + total)));
        if (!block) {
            mesh_Free(m);
            return nullptr;
        }
        m->faces = reinterpret_cast<Polygon *>(block);
        memset(m->faces, 0, f * sizeof(Polygon));
        u8 *next = block + f * sizeof(Polygon);
        for (u32 i = 0; i < f; ++i) {
            Polygon *face = &m->faces[i];
            // polygon_Layout returns the bytes it used, and that moves next to the following
            // face's data.
            next += polygon_Layout(face, faceSizes[i], format, next);
            // Marks the corner order as a strip, which mesh_ComputeTangents reads when it picks
            // triangles.
            face->flags |= POLYGON_STRIP;
            face->material = m->materials;
            face->meshPositions = m->positions;
        }
    }
    m->faceCount = (u16)f;
    mesh_SetFlags(m, m->flags);
    return m;
}

// Bits 0x1, 0x2 and 0x4 of copy ask for separate positions, normals and materials. Everything
// else, such as faces and texture coordinates, stays shared: both headers name the same memory,
// which may be released only once.
Mesh *mesh_Clone(const Mesh *source, u32 copy)
{
    Mesh *m = static_cast<Mesh *>(allocAligned(sizeof(Mesh)));
    if (!m)
        return nullptr;
    memcpy(m, source, sizeof(Mesh));
    if (source->shadowCaster)
        mesh_ShareShadowCaster(m, source);
    if (copy & 0x1) {
        m->positions = static_cast<float(*)[4]>(allocAligned(16u * source->vertexCount));
        if (m->positions)
            memcpy(m->positions, source->positions, 16u * source->vertexCount);
    }
    if ((copy & 0x2) && source->normals) {
        m->normals = static_cast<float(*)[4]>(allocAligned(16u * source->vertexCount));
        if (m->normals)
            memcpy(m->normals, source->normals, 16u * source->vertexCount);
    }
    if ((copy & 0x4) && source->materials) {
        m->materials = static_cast<Material *>(alloc((u32)sizeof(Material) * source->materialCount));
        if (m->materials)
            memcpy(m->materials, source->materials, sizeof(Material) * source->materialCount);
    }
    // A null here where the source has an array means a copy failed. Comparing with the source's
    // pointers tells copies from shared arrays, so only memory made by this call is freed.
    if (!m->positions || (source->normals && !m->normals) || (source->materials && !m->materials)) {
        if (m->positions != source->positions)
            freeAligned(m->positions);
        if (m->normals != source->normals)
            freeAligned(m->normals);
        if (m->materials != source->materials)
            freePlain(m->materials);
        if (m->shadowCaster)
            mesh_FreeShadowCaster(m);
        freeAligned(m);
        return nullptr;
    }
    m->source = const_cast<Mesh *>(source);
    // The copied header still names the source's buffer, which the driver
    // shares into the clone's own record.
    RenderDriver *d = g_renderState.driver;
    m->driverBuffer = (source->driverBuffer && d && d->CreateMeshBuffer) ? d->CreateMeshBuffer(m, 0, 0x20) : nullptr;
    return m;
}

// With withHeader 0 the header and the materials survive. Otherwise they are freed as well, but
// textures, shadow caster and driver buffer are not released here; mesh_Free does that.
void mesh_FreeArrays(Mesh *mesh, i32 withHeader)
{
    dropAligned(mesh->positions);
    if (mesh->uvSets) {
        // The first two channels may be the same array. Clearing the second pointer keeps it from
        // being freed twice.
        if (mesh->uvSets[0] && mesh->uvSets[1] == mesh->uvSets[0])
            mesh->uvSets[1] = nullptr;
        for (u32 i = 0; i < MESH_MAX_UV_SETS && mesh->uvSets[i]; ++i)
            freePlain(mesh->uvSets[i]);
        freePlain(mesh->uvSets);
        mesh->uvSets = nullptr;
    }
    dropAligned(mesh->normals);
    dropPlain(mesh->faces);
    dropPlain(mesh->colours);
    dropPlain(mesh->speculars);
    dropPlain(mesh->vertexOrigin);
    if (mesh->attributes) {
        for (u32 i = 0; i < 4 && mesh->attributes[i]; ++i)
            freeAligned(mesh->attributes[i]);
        freePlain(mesh->attributes);
        mesh->attributes = nullptr;
    }
    if (withHeader) {
        freePlain(mesh->materials);
        mesh->materials = nullptr;
        freeAligned(mesh);
    }
}

// Accepts null. The header goes last, because materialCount, shadowCaster and driverBuffer are
// read from it on the way.
void mesh_Free(Mesh *mesh)
{
    if (!mesh)
        return;
    // Passing 0 leaves the materials in place, as their textures must be released before the array
    // that holds them.
    mesh_FreeArrays(mesh, 0);
    if (mesh->materials) {
        for (u32 i = 0; i < mesh->materialCount; ++i)
            material_FreeTextures(&mesh->materials[i]);
        freePlain(mesh->materials);
        mesh->materials = nullptr;
    }
    if (mesh->shadowCaster)
        mesh_FreeShadowCaster(mesh);
    RenderDriver *d = g_renderState.driver;
    if (mesh->driverBuffer && d && d->ReleaseMeshBuffer)
        d->ReleaseMeshBuffer(mesh->driverBuffer);
    mesh->driverBuffer = nullptr;
    freeAligned(mesh);
}

// Returns 0, or -1 if a growing array couldn't be enlarged. In that case vertexCount keeps its old
// value, which every array still covers, although some may already be larger. New entries aren't
// given values here.
i32 mesh_ResizeVertices(Mesh *mesh, u16 count)
{
    const u32 old = mesh->vertexCount;
    bool ok = true;
    auto grow = [&](void *p, u32 size) -> void * {
        void *q = mem_GrowArray(p, old, count, size, 16);
        if (!q)
            ok = false;
        // On failure the field keeps its old pointer, so the mesh never ends up with a null where
        // it had data.
        return q ? q : p;
    };
    auto realloc = [&](void *p, u32 size) -> void * {
        // A count of 0 still asks for one element, since a zero-sized reallocation could return
        // null and look like a failure.
        void *q = mem()->Realloc(p, count ? size * count : size);
        if (!q)
            ok = false;
        return q ? q : p;
    };
    mesh->positions = static_cast<float(*)[4]>(grow(mesh->positions, 16));
    if (mesh->normals)
        mesh->normals = static_cast<float(*)[4]>(grow(mesh->normals, 16));
    // The attribute arrays grow too: the driver reads every per-vertex array
    // for vertexCount vertices.
    for (u32 i = 0; mesh->attributes && i < 4 && mesh->attributes[i]; ++i)
        mesh->attributes[i] = static_cast<float(*)[4]>(grow(mesh->attributes[i], 16));
    if (mesh->vertexOrigin)
        mesh->vertexOrigin = static_cast<u16 *>(realloc(mesh->vertexOrigin, 2));
    if (mesh->colours)
        mesh->colours = static_cast<u32 *>(realloc(mesh->colours, 4));
    if (mesh->speculars)
        mesh->speculars = static_cast<u32 *>(realloc(mesh->speculars, 4));
    const u32 sets = channelCount(mesh->uvSets);
    for (u32 i = 0; i < sets; ++i) {
        // Skips a channel that shares its array with the one before it. When channel 0 moves, the
        // code below gives channel 1 the new pointer, so this test then matches and the block
        // isn't reallocated twice.
        if (i > 0 && mesh->uvSets[i] == mesh->uvSets[i - 1]) {
            continue;
        }
        float(*before)[2] = mesh->uvSets[i];
        mesh->uvSets[i] = static_cast<float(*)[2]>(realloc(before, 8));
        if (i + 1 < sets && mesh->uvSets[i + 1] == before)
            mesh->uvSets[i + 1] = mesh->uvSets[i];
    }
    // The positions may have moved, and each face holds its own copy of the pointer.
    for (u32 f = 0; f < mesh->faceCount; ++f)
        mesh->faces[f].meshPositions = mesh->positions;
    // A failed shrink is accepted, because the old and larger arrays still hold count vertices.
    if (!ok && count > old)
        return -1;
    mesh->vertexCount = count;
    return 0;
}

// Returns 1 if the driver made a buffer and 0 if not, also when there is no driver. Unlike
// mesh_Finalise, it neither sorts faces nor gathers coordinates first.
i32 mesh_CreateDriverBuffer(Mesh *mesh)
{
    RenderDriver *d = g_renderState.driver;
    if (!d || !d->CreateMeshBuffer)
        return 0;
    mesh->driverBuffer = d->CreateMeshBuffer(mesh, 0, 0x20);
    return mesh->driverBuffer != nullptr;
}

void mesh_UpdateFlagsFromMaterials(Mesh *mesh)
{
    // These three bits are rebuilt from the materials, so they drop out when no material needs
    // them any more. MESH_VERTEX_UVS and MESH_NORMALS are only ever added below.
    u32 f = mesh->flags & ~(u32)(MESH_TEXGEN | MESH_TEXTURED | MESH_OPTION_MODES);
    for (u32 i = 0; mesh->materials && i < mesh->materialCount; ++i) {
        Material *m = &mesh->materials[i];
        material_Prepare(m);
        if (m->options & MATERIAL_OPT_MODE_MASK)
            f |= MESH_OPTION_MODES;
        if (m->flags & MATERIAL_TEXGEN_MASK)
            f |= MESH_TEXGEN;
        if (m->flags & MATERIAL_TEXTURE_COUNT_MASK)
            f |= MESH_TEXTURED;
    }
    if (channelCount(mesh->uvSets) > 0)
        f |= MESH_VERTEX_UVS;
    if (mesh->normals)
        f |= MESH_NORMALS;
    mesh_SetFlags(mesh, f);
}

void mesh_LoadMaterialTextures(Mesh *mesh)
{
    for (u32 i = 0; mesh->materials && i < mesh->materialCount; ++i) {
        Material *m = &mesh->materials[i];
        // A material with a texture count of 0 passes null in place of its name list.
        material_LoadTextures(m, textureCount(m) ? (const char **)m->textureNames : nullptr, 0x1080);
    }
}

void mesh_ScatterUvs(Mesh *mesh)
{
    const u32 sets = channelCount(mesh->uvSets);
    for (u32 c = 0; c < sets; ++c)
        copyCornerUvs(mesh, c, true);
}

// Returns 0 on every path. Success shows in MESH_VERTEX_UVS and in the filled channel, which is
// overwritten if it already existed.
i32 mesh_GatherUvs(Mesh *mesh, i32 c)
{
    // Channels are filled in order: channel c needs the ones before it.
    if (c < 0 || c >= MESH_MAX_UV_SETS || (u32)c > channelCount(mesh->uvSets))
        return 0;
    if (!mesh->uvSets) {
        mesh->uvSets = static_cast<float(**)[2]>(alloc(7 * sizeof(void *)));
        if (!mesh->uvSets)
            return 0;
        memset(mesh->uvSets, 0, 7 * sizeof(void *));
    }
    if (!mesh->uvSets[c]) {
        mesh->uvSets[c] = static_cast<float(*)[2]>(alloc(8u * mesh->vertexCount));
        if (!mesh->uvSets[c])
            return 0;
        // Vertices that no face corner uses keep the coordinates (0,0).
        memset(mesh->uvSets[c], 0, 8u * mesh->vertexCount);
        // Keeps the list terminated. The highest channel is 5, whose terminator goes into entry 6,
        // the last of the seven.
        mesh->uvSets[c + 1] = nullptr;
    }
    copyCornerUvs(mesh, (u32)c, false);
    mesh->flags |= MESH_VERTEX_UVS;
    return 0;
}

void mesh_SortFaces(Mesh *mesh)
{
    // Sorting moves whole face records, so a face's index in the array isn't stable across this
    // call.
    if (mesh->materialCount > 1 && mesh->faces && mesh->faceCount > 1)
        sortFaces(mesh->faces, 0, mesh->faceCount - 1);
}

// Counts corners whose coordinates differ from those of the first corner seen at the same vertex.
// The comparison is exact, without the 1e-5 tolerance of splitWalk. A vertex met with u = 0, 0, 1,
// 1 adds 2.
i32 mesh_CountUvConflicts(Mesh *mesh, i32 c)
{
    // One mark byte and one coordinate pair per vertex of this mesh; the
    // render state's clipper scratch is sized for the clipper, not for meshes.
    const u32 n = mesh->vertexCount;
    // Pairs come first and marks after them, which keeps the floats aligned: 100 vertices take 900
    // bytes, with the marks starting at byte 800.
    u8 *block = static_cast<u8 *>(alloc(n * 9u));
    if (!block)
        return 0;
    float(*scratch)[2] = reinterpret_cast<float(*)[2]>(block);
    u8 *mark = block + 8u * n;
    memset(mark, 0, n);
    i32 count = 0;
    for (u32 f = 0; f < mesh->faceCount; ++f) {
        Polygon *face = &mesh->faces[f];
        const Material *m = faceMaterial(mesh, face);
        // Untextured faces and those with generated coordinates don't use the stored ones, so
        // differences there don't count.
        if (!m || !textureCount(m) || (m->flags & MATERIAL_TEXGEN_MASK))
            continue;
        if (c < 0 || (u32)c >= channelCount(face->uvSets))
            continue;
        for (u32 i = 0; i < face->count; ++i) {
            i32 v = cornerVertex(mesh, face, i);
            if (v < 0)
                continue;
            const float *t = face->uvSets[c][i];
            if (mark[v] == 0) {
                mark[v] = 1;
                scratch[v][0] = t[0];
                scratch[v][1] = t[1];
            } else if (t[0] != scratch[v][0] || t[1] != scratch[v][1]) {
                ++count;
                // Any non-zero mark keeps the first pair as the reference, so later corners are
                // still compared with that and not with the one that conflicted.
                mark[v] = 2;
            }
        }
    }
    freePlain(block);
    return count;
}

// Gives each conflicting corner a vertex of its own and returns their number. A result of 0 means
// no conflicts, no memory, or too many vertices for 16 bits. Option 0x1 only counts, and 0x2
// records where new vertices came from.
i32 mesh_SplitVertices(Mesh *mesh, i32 c, u32 options)
{
    // One 32-bit owner word per vertex of this mesh, not the clipper's
    // byte-per-vertex scratch.
    u32 *owner = static_cast<u32 *>(alloc(4u * mesh->vertexCount));
    if (!owner)
        return 0;
    // The first walk sizes the growth. Even when only counting, it writes the first corner's
    // coordinates into the mesh's channel c.
    i32 count = splitWalk(mesh, c, options, owner, [](Polygon *, u32, u32) {});
    if ((options & 0x1) || count == 0) {
        freePlain(owner);
        return count;
    }
    const u32 first = mesh->vertexCount;
    // The new vertices must stay addressable by 16-bit indices.
    if (first + (u32)count > 0xffff || mesh_ResizeVertices(mesh, (u16)(first + count)) != 0) {
        freePlain(owner);
        return 0;
    }
    if ((options & 0x2) && !mesh->vertexOrigin) {
        // The resize has already raised vertexCount, so this covers the new vertices too. Old ones
        // map to themselves; an existing origin array was grown by the resize instead.
        mesh->vertexOrigin = static_cast<u16 *>(alloc(2u * mesh->vertexCount));
        for (u32 i = 0; mesh->vertexOrigin && i < mesh->vertexCount; ++i)
            mesh->vertexOrigin[i] = (u16)i;
    }
    // The second walk sees the old vertices only.
    mesh->vertexCount = (u16)first;
    u32 next = first;
    const u32 sets = channelCount(mesh->uvSets);
    // owner has words only for the first vertices, so the walk must run with the old count
    // restored. It resets owner and meets the corners in the same order, which finds the same
    // conflicts again.
    splitWalk(mesh, c, options, owner, [&](Polygon *face, u32 i, u32 v) {
        // Stops at the number of vertices the arrays were grown for, so a further conflict can't
        // write past their end.
        if (next >= first + (u32)count)
            return;
        const u32 n = next++;
        // Example: with 4 vertices, the first conflicting corner at vertex 2 creates vertex 4,
        // whose origin is 2.
        if (mesh->vertexOrigin)
            mesh->vertexOrigin[n] = (u16)v;
        memcpy(mesh->positions[n], mesh->positions[v], 16);
        if (mesh->normals)
            memcpy(mesh->normals[n], mesh->normals[v], 16);
        if (mesh->colours)
            mesh->colours[n] = mesh->colours[v];
        if (mesh->speculars)
            mesh->speculars[n] = mesh->speculars[v];
        for (u32 j = 0; mesh->attributes && j < 4 && mesh->attributes[j]; ++j)
            memcpy(mesh->attributes[j][n], mesh->attributes[j][v], 16);
        // Coordinates come from the corner, not from the old vertex, since they are the reason for
        // the split. This covers each channel that both the mesh and the face have.
        const u32 faceSets = channelCount(face->uvSets);
        for (u32 j = 0; j < sets && j < faceSets; ++j) {
            mesh->uvSets[j][n][0] = face->uvSets[j][i][0];
            mesh->uvSets[j][n][1] = face->uvSets[j][i][1];
        }
        // Redirects just this corner. Corners with equal coordinates aren't merged: three of them
        // in conflict at one vertex make three new vertices.
        face->indices[i] = n;
    });
    mesh->vertexCount = (u16)(first + count);
    freePlain(owner);
    return count;
}

// Both outputs take four floats per vertex and must be 16-byte aligned, because vec_NormaliseArray
// loads them that way. binormals may be null; without tangents nothing is written.
void mesh_ComputeTangents(Mesh *mesh, float *tangents, float *binormals)
{
    const u32 n = mesh->vertexCount;
    float(*T)[4] = static_cast<float(*)[4]>(allocAligned(16u * n));
    float(*B)[4] = static_cast<float(*)[4]>(allocAligned(16u * n));
    if (!T || !B || !tangents) {
        freeAligned(T);
        freeAligned(B);
        return;
    }
    memset(T, 0, 16u * n);
    memset(B, 0, 16u * n);
    // Coordinates come from the mesh's channel 0 when the flag says it is valid, otherwise from
    // each face's own channel 0. Faces without either add nothing.
    const bool vertexUvs = (mesh->flags & MESH_VERTEX_UVS) && channelCount(mesh->uvSets) > 0;
    for (u32 f = 0; f < mesh->faceCount; ++f) {
        const Polygon *face = &mesh->faces[f];
        if (!vertexUvs && channelCount(face->uvSets) == 0)
            continue;
        const bool strip = (face->flags & POLYGON_STRIP) != 0;
        for (u32 j = 0; j + 2 < face->count; ++j) {
            // With 4 corners a strip gives 0-1-2 and 1-2-3, while a fan gives 0-1-2 and 0-2-3. Odd
            // strip triangles need no reordering, since addTriangle gets the same T and B for
            // either winding.
            const u32 corner[3] = {strip ? j : 0, j + 1, j + 2};
            i32 v[3];
            const float *uv[3];
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                v[k] = cornerVertex(mesh, face, corner[k]);
                // Once a corner is invalid, the remaining uv entries stay unset; addTriangle is
                // then skipped for the whole triangle.
                valid = valid && v[k] >= 0;
                if (valid)
                    uv[k] = vertexUvs ? mesh->uvSets[0][v[k]] : face->uvSets[0][corner[k]];
            }
            if (valid)
                addTriangle(mesh, T, B, v, uv);
        }
    }
    for (u32 v = 0; v < n; ++v) {
        const float *t = T[v];
        float N[3] = {0, 0, 0};
        if (mesh->normals)
            memcpy(N, mesh->normals[v], 12);
        // Removes the part of the tangent along the normal, which must have unit length for this.
        // Example: N = (0,0,1) and t = (1,0,0.5) give d = 0.5 and the tangent (1,0,0). Without
        // normals N is zero and t passes unchanged.
        const float d = N[0] * t[0] + N[1] * t[1] + N[2] * t[2];
        for (int k = 0; k < 3; ++k)
            tangents[4 * v + k] = t[k] - N[k] * d;
        tangents[4 * v + 3] = t[3];
        if (binormals) {
            float C[4] = {N[1] * t[2] - N[2] * t[1], N[2] * t[0] - N[0] * t[2], N[0] * t[1] - N[1] * t[0], 0};
            // The cross product fixes the axis, and the summed binormal picks its sign, so
            // mirrored texture mapping is kept. Example: N = (0,0,1), t = (1,0,0) give C =
            // (0,1,0); a sum of (0,-1,0) turns it into (0,-1,0).
            const float s = B[v][0] * C[0] + B[v][1] * C[1] + B[v][2] * C[2] >= 0 ? 1.0f : -1.0f;
            for (int k = 0; k < 4; ++k)
                binormals[4 * v + k] = s * C[k];
        }
    }
    if (binormals)
        vec_NormaliseArray(binormals, (i32)n);
    vec_NormaliseArray(tangents, (i32)n);
    freeAligned(T);
    freeAligned(B);
}

u32 mesh_GetVertexFormat(const Mesh *mesh)
{
    u32 f = FVF_XYZ;
    // An array counts only if its mesh flag is set as well, so clearing a flag hides data without
    // freeing it.
    if (mesh->normals && (mesh->flags & MESH_NORMALS))
        f = FVF_XYZ | FVF_NORMAL;
    if (mesh->colours && (mesh->flags & MESH_COLOURS))
        f |= FVF_DIFFUSE;
    if (mesh->speculars && (mesh->flags & MESH_COLOURS))
        f |= FVF_SPECULAR;
    u32 m = 0;
    for (u32 i = 0; mesh->materials && i < mesh->materialCount; ++i) {
        const Material *mat = &mesh->materials[i];
        u32 t = (mat->flags >> 5) & 7;
        if (t > m)
            m = t;
        if (mat->shading == 16)
            m = 1;
        // Generated texture coordinates ask for normals in the format even when the mesh's own
        // flags leave them out.
        if (mat->flags & MATERIAL_TEXGEN_MASK)
            f |= FVF_NORMAL;
    }
    if (mesh->materials && mesh->materialCount > 0)
        f |= m << FVF_TEXCOUNT_SHIFT;
    return f;
}

// Returns the options actually used, which may differ from those passed in, or 0xffffffff if the
// mesh already has a buffer or the driver can't make one. Nothing is changed in that case.
u32 mesh_Finalise(Mesh *mesh, u32 options)
{
    RenderDriver *d = g_renderState.driver;
    if (mesh->driverBuffer || !d || !d->CreateMeshBuffer)
        return 0xffffffffu;
    // Grouping would reorder the faces, so a mesh with a fixed order loses the option before
    // anything reads it.
    if (mesh->flags & MESH_FIXED_ORDER)
        options &= ~(u32)MESH_FINISH_GROUP;
    if (d->flags & RENDER_FLAG_VERTEX_PROGRAMS)
        options |= MESH_FINISH_PROGRAM;
    // Sorting comes before the gathering below, where face order decides which corner's
    // coordinates a shared vertex receives.
    if ((options & MESH_FINISH_GROUP) && mesh->materialCount > 1)
        mesh_SortFaces(mesh);
    if ((options & MESH_FINISH_VERTEX_UVS) && (mesh->flags & MESH_TEXTURED) && !(mesh->flags & MESH_VERTEX_UVS)) {
        mesh_GatherUvs(mesh, 0);
        // Conflicts are looked for only when grouping. If splitting isn't allowed, or it returns
        // 0, the vertex-coordinate option is withdrawn, and both the driver and the caller see
        // that.
        if ((options & MESH_FINISH_GROUP) && mesh_CountUvConflicts(mesh, 0) != 0) {
            if (!(options & MESH_FINISH_SPLIT) || mesh_SplitVertices(mesh, 0, 0) == 0)
                options &= ~(u32)MESH_FINISH_VERTEX_UVS;
        }
    }
    // Comes after gathering and splitting, so the program is made for the mesh in its final state.
    // Unlit meshes ask for 0 lights.
    if (options & MESH_FINISH_PROGRAM)
        mesh_CreateVertexProgram(mesh, mesh_GetVertexFormat(mesh),
                                 (mesh->flags & MESH_LIT) ? g_renderState.programLightCount : 0);
    // The last step, because the driver receives the mesh with its faces, indices and vertex count
    // settled. The stored buffer also makes a second call return early.
    mesh->driverBuffer = d->CreateMeshBuffer(mesh, 0, options);
    return options;
}
