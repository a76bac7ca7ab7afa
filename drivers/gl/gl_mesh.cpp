// The mesh-buffer slots: a finished mesh becomes index lists and runs of
// faces that share a material, with its vertex arrays either packed into a
// buffer object or read from host memory; updates refresh the arrays that
// changed, and buffers can share the GL objects of another.
#include "rdc_windows.h"
#include <GL/glew.h>

#include <string.h>

#include "driver_common.h"
#include "gl_driver.h"
#include "gl_mesh.h"
#include "gl_probe.h"
#include "memory_interface.h"
#include "mesh.h"
#include "skin.h"

namespace {

// Buffer objects may be switched off by the test hook below.
bool g_useBuffers = true;

// GLEW leaves glGenBuffersARB null when the driver lacks the entry point, so the pointer is tested
// as well as the probe's answer. Creation asks this once and records the outcome in storage, which
// later updates follow instead of asking again.
bool buffersOn() { return g_useBuffers && gl_probe.vertexBuffers && glGenBuffersARB; }

// A request for 0 bytes still allocates 4, so a null result means failure and not an empty array.
// The zero fill matters to callers: it supplies the closing 0 of the run tables and the null
// pointers that freeOwned relies on after a build that stopped halfway.
void *zalloc(u32 bytes)
{
    void *p = gl_context->memory->Alloc(bytes ? bytes : 4);
    if (p)
        memset(p, 0, bytes ? bytes : 4);
    return p;
}
void release(void *p)
{
    if (p)
        gl_context->memory->Free(p);
}

void report(const char *text)
{
    if (gl_context && gl_context->printHook)
        gl_context->printHook(text);
}

// The list ends at the first null pointer or at MESH_MAX_UV_SETS, whichever comes first, so a set
// after a gap is not counted. A null list counts as 0.
u32 uvChannels(float (**sets)[2])
{
    u32 n = 0;
    while (sets && n < MESH_MAX_UV_SETS && sets[n])
        ++n;
    return n;
}

// Stops at the first null entry and at 4, the length of GlMeshBuffer.attributes.
u32 attributeCount(const Mesh *m)
{
    u32 n = 0;
    while (m->attributes && n < 4 && m->attributes[n])
        ++n;
    return n;
}

// The counting pass, the filling pass and packUnrolled must skip exactly the same faces, because
// the tables are sized from the first pass. Each of them therefore asks this one test.
bool faceValid(const Mesh *m, const Polygon *f)
{
    if (f->count < 3 || !f->indices)
        return false;
    for (u32 i = 0; i < f->count; ++i)
        if (f->indices[i] >= m->vertexCount)
            return false;
    return true;
}

// Two null materials match and a null one differs from a real one. rdc_MaterialsEqual is reached
// only with two non-null pointers, so separate but equal materials can share a run.
bool sameMaterial(const Material *a, const Material *b)
{
    if (!a || !b)
        return a == b;
    return a == b || rdc_MaterialsEqual(a, b);
}

// The index is the pointer's distance from the start of the mesh's material array: a face pointing
// at the third entry gives 2. A null pointer, or one outside the array, gives 0.
i32 materialIndex(const Mesh *m, const Material *mat)
{
    if (!m->materials || mat < m->materials || mat >= m->materials + m->materialCount)
        return 0;
    return (i32)(mat - m->materials);
}

// Clears the pointers and counts as well as freeing, so a second call does nothing and a rebuild
// that fails afterwards leaves a buffer with no runs.
void freeRuns(GlMeshBuffer *b)
{
    release(b->runRanges);
    release(b->runCounts);
    release(b->runMaterials);
    release(b->indices);
    release(b->runModes);
    release(b->runPointers);
    release(b->runFirst);
    b->runRanges = nullptr;
    b->runCounts = b->runMaterials = b->runFirst = nullptr;
    b->indices = nullptr;
    b->runModes = nullptr;
    b->runPointers = nullptr;
    b->runCount = b->indexCount = 0;
}

// Each run table gets one zeroed entry more than there are runs, which ends runCounts with 0. On
// failure the arrays that did succeed stay in the buffer for freeRuns to release.
bool allocRuns(GlMeshBuffer *b, u32 runs, u32 indices, bool modes)
{
    b->runCounts = (i32 *)zalloc(4 * (runs + 1));
    b->runMaterials = (i32 *)zalloc(4 * (runs + 1));
    b->runRanges = (GlRunRange *)zalloc(4 * (runs + 1));
    b->runPointers = (uintptr_t *)zalloc(sizeof(uintptr_t) * (runs + 1));
    b->runFirst = (i32 *)zalloc(4 * (runs + 1));
    b->indices = (u16 *)zalloc(2 * (indices ? indices : 1));
    if (modes)
        b->runModes = (u8 *)zalloc(runs + 1);
    return b->runCounts && b->runMaterials && b->runRanges && b->runPointers && b->runFirst && b->indices &&
           (!modes || b->runModes);
}

// Index lists and runs of the indexed layout. Faces with fewer than three
// corners or with an index outside the mesh are left out.
bool buildIndexedRuns(GlMeshBuffer *b)
{
    const Mesh *m = b->mesh;
    // With MESH_FROM_ARRAYS each face already is a finished index list: it is copied as it stands
    // and forms its own run. Other faces are split into triangles and merged while the material
    // stays the same.
    const bool fromArrays = (m->flags & MESH_FROM_ARRAYS) != 0;
    u32 runs = 0, total = 0;
    const Material *prev = nullptr;
    for (u32 f = 0; f < m->faceCount; ++f) {
        const Polygon *face = &m->faces[f];
        if (!faceValid(m, face))
            continue;
        if (fromArrays) {
            total += face->count;
            ++runs;
        } else {
            // A face of n corners becomes n - 2 triangles, so a face of 5 corners takes 3 x 3 = 9
            // indices.
            total += 3 * (face->count - 2u);
            // Only neighbouring faces merge. Materials A, A, B, A give three runs, not two, since
            // the face order is kept.
            if (runs == 0 || !sameMaterial(prev, face->material))
                ++runs;
            prev = face->material;
        }
    }
    if (!allocRuns(b, runs, total, false))
        return false;
    u32 n = 0;
    i32 run = -1;
    // The second pass has to start from the same state as the first, or it would open a different
    // number of runs than allocRuns made room for.
    prev = nullptr;
    for (u32 f = 0; f < m->faceCount; ++f) {
        const Polygon *face = &m->faces[f];
        if (!faceValid(m, face))
            continue;
        if (fromArrays || run < 0 || !sameMaterial(prev, face->material)) {
            ++run;
            b->runFirst[run] = (i32)n;
            b->runMaterials[run] = materialIndex(m, face->material);
        }
        prev = face->material;
        if (fromArrays) {
            for (u32 i = 0; i < face->count; ++i)
                b->indices[n++] = (u16)face->indices[i];
        } else {
            // Fans the face out from corner 0: corners 0 to 4 give the triangles 0 1 2, 0 2 3 and
            // 0 3 4. This keeps the winding of the face.
            for (u32 j = 0; j + 2 < face->count; ++j) {
                b->indices[n++] = (u16)face->indices[0];
                b->indices[n++] = (u16)face->indices[j + 1];
                b->indices[n++] = (u16)face->indices[j + 2];
            }
        }
        // Recomputed after each face, so the count is right whichever face turns out to be the
        // last of the run.
        b->runCounts[run] = (i32)n - b->runFirst[run];
    }
    b->runCount = runs;
    b->indexCount = total;
    return true;
}

// Smallest and largest index of every run and over all runs, and where
// each run's indices start.
void buildRanges(GlMeshBuffer *b)
{
    // Starts from an inverted range, so the first index seen replaces both ends. Runs with indices
    // 4 to 9 and 2 to 6 give 2 to 9 overall.
    b->minIndex = 0xffff;
    b->maxIndex = 0;
    for (u32 r = 0; r < b->runCount; ++r) {
        u16 lo = 0xffff, hi = 0;
        for (i32 i = 0; i < b->runCounts[r]; ++i) {
            u16 v = b->indices[b->runFirst[r] + i];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        b->runRanges[r].min = lo;
        b->runRanges[r].max = hi;
        b->minIndex = lo < b->minIndex ? lo : b->minIndex;
        b->maxIndex = hi > b->maxIndex ? hi : b->maxIndex;
        // Indices are two bytes wide, so a run whose first index is number 30 starts 60 bytes
        // after indexBase. indexBase must therefore be set before this function runs.
        b->runPointers[r] = b->indexBase + 2u * (u32)b->runFirst[r];
    }
    // Without runs the inverted start value would remain, so the range becomes 0 to 0.
    if (b->runCount == 0)
        b->minIndex = 0;
}

// Skin weights: the k strongest influences of each vertex (k = the skin's
// most influences, at most 4), renormalised when some were dropped, with
// palette indices of bone x 3; missing slots weigh 0 and repeat the last bone.
bool buildWeights(GlMeshBuffer *b)
{
    const Mesh *m = b->mesh;
    const Skin *skin = static_cast<const Skin *>(m->skin);
    // The old arrays go first because updates call this again on a live buffer. A mesh without a
    // skin ends here as a success with weightsPerVertex 0, which the layout code reads as no skin
    // data.
    release(b->blendWeights);
    release(b->blendIndices);
    b->blendWeights = nullptr;
    b->blendIndices = nullptr;
    b->weightsPerVertex = 0;
    if (!skin)
        return true;
    const u32 k = skin->maxInfluences < 4 ? skin->maxInfluences : 4;
    b->weightsPerVertex = k;
    if (k == 0)
        return true;
    const u32 V = m->vertexCount;
    b->blendWeights = (float *)zalloc(4 * k * V);
    b->blendIndices = (u16 *)zalloc(2 * k * V);
    if (!b->blendWeights || !b->blendIndices)
        return false;
    // Vertices beyond the end of the skin keep the zeros from zalloc, that is, weight 0 on palette
    // index 0.
    for (u32 v = 0; v < V && v < skin->vertexCount && skin->vertices; ++v) {
        const SkinVertex &sv = skin->vertices[v];
        u32 count = sv.influenceCount < skin->maxInfluences ? sv.influenceCount : skin->maxInfluences;
        float w[16];
        u16 bone[16];
        // The local arrays hold 16 influences; further ones are ignored before the sort.
        if (count > 16)
            count = 16;
        for (u32 i = 0; i < count; ++i) {
            w[i] = sv.weights[i];
            bone[i] = sv.boneNumbers[i];
        }
        // The insertion sort runs only when influences must be dropped. With five weights 0.1,
        // 0.4, 0.3, 0.1, 0.1 and k = 4, the order becomes 0.4, 0.3, 0.1, 0.1, 0.1; the first four
        // sum to 0.9 and are divided by it, so they add up to 1 again.
        if (count > k) {
            // Stable: equal weights keep their order.
            for (u32 i = 1; i < count; ++i)
                for (u32 j = i; j > 0 && w[j] > w[j - 1]; --j) {
                    float tw = w[j];
                    w[j] = w[j - 1];
                    w[j - 1] = tw;
                    u16 tb = bone[j];
                    bone[j] = bone[j - 1];
                    bone[j - 1] = tb;
                }
            float sum = 0;
            for (u32 i = 0; i < k; ++i)
                sum += w[i];
            // Weights that sum to nothing are left as they are.
            if (sum > 0)
                for (u32 i = 0; i < k; ++i)
                    w[i] /= sum;
            count = k;
        }
        for (u32 i = 0; i < k; ++i) {
            b->blendWeights[v * k + i] = i < count ? w[i] : 0.0f;
            // With k = 4 and two influences on bones 3 and 7, the palette indices are 9, 21, 21,
            // 21 and the last two weights are 0. A vertex without influences uses index 0.
            u16 last = count ? bone[(i < count ? i : count - 1)] : 0;
            b->blendIndices[v * k + i] = (u16)(last * 3);
        }
    }
    return true;
}

// Which arrays the vertex data holds and the sizes of the block.
struct Layout {
    // Each is true only when the buffer's flags ask for the array and the mesh has it.
    bool normals, colours, speculars;
    // vertices is the mesh's vertex count in the indexed layout and the number of face corners in
    // the unrolled one.
    u32 uvCount, attributeCount, vertices;
};

// Takes uvCount and attributeCount from the buffer, so both must be set before this is called.
Layout layoutOf(const GlMeshBuffer *b, u32 vertices)
{
    const Mesh *m = b->mesh;
    Layout l;
    l.vertices = vertices;
    l.normals = (b->meshFlags & MESH_NORMALS) && m->normals;
    l.uvCount = b->uvCount;
    l.colours = (b->meshFlags & MESH_COLOURS) && m->colours;
    l.speculars = (b->meshFlags & MESH_COLOURS) && m->speculars;
    l.attributeCount = b->attributeCount;
    return l;
}

// Fills the offsets of every array in the block and its sizes.
void placeArrays(GlMeshBuffer *b, const Layout &l, uintptr_t base)
{
    // Arrays follow one another whole, not interleaved. For 100 vertices with normals and one
    // coordinate set, positions start at 0, normals at 1600, coordinates at 3200, and the block is
    // 4000 bytes. A base of 0 gives offsets into a buffer object; the address of a host block
    // gives pointers.
    const u32 V = l.vertices;
    uintptr_t at = 0;
    b->positions = base + at;
    at += 16u * V;
    // 0 marks an absent array, and the packing code skips it. Positions have no such mark, as
    // their offset is 0 in a buffer object.
    b->normals = l.normals ? base + at : 0;
    at += l.normals ? 16u * V : 0;
    memset(b->uvSets, 0, sizeof b->uvSets);
    for (u32 i = 0; i < l.uvCount; ++i) {
        b->uvSets[i] = base + at;
        at += 8u * V;
    }
    b->colours = l.colours ? base + at : 0;
    at += l.colours ? 4u * V : 0;
    b->speculars = l.speculars ? base + at : 0;
    at += l.speculars ? 4u * V : 0;
    // Attribute arrays and skin data are not part of this figure; with normals and one coordinate
    // set it is 16 + 16 + 8 = 40.
    b->vertexStride = 16 + (l.normals ? 16 : 0) + 8 * l.uvCount + (l.colours ? 4 : 0) + (l.speculars ? 4 : 0);
    memset(b->attributes, 0, sizeof b->attributes);
    for (u32 i = 0; i < l.attributeCount; ++i) {
        b->attributes[i] = base + at;
        at += 16u * V;
    }
    b->weightOffset = b->paletteOffset = 0;
    // weightsPerVertex must already be final here, so buildWeights comes before the layout.
    if (b->weightsPerVertex) {
        b->weightOffset = base + at;
        at += 4u * b->weightsPerVertex * V;
        b->paletteOffset = base + at;
        at += 2u * b->weightsPerVertex * V;
    }
    // at counts from 0 whatever the base, so the size is the same for offsets and for host
    // addresses.
    b->dataSize = (u32)at;
}

// Update bits by array: 0x1 positions, 0x2 normals, 0x4 coordinates, 0x8
// colours, 0x10 skin weights, 0x20 << i attribute array i.
enum : u32 {
    UPD_POSITIONS = 0x1,
    UPD_NORMALS = 0x2,
    UPD_UVS = 0x4,
    UPD_COLOURS = 0x8,
    UPD_WEIGHTS = 0x10,
    UPD_ATTRIBUTES = 0x20,
    UPD_ALL = 0xffff,
    // Lies outside UPD_ALL, so refreshing all arrays does not by itself rebuild the index lists.
    UPD_RUNS = 0x10000,
};

// Writes the chosen arrays of the indexed layout into a block laid out from
// offset 0 through `write(offset, source, bytes)`.
template <typename W>
void packIndexed(const GlMeshBuffer *b, u32 what, W write)
{
    // The sources are whole arrays of the mesh, copied in one piece each, while the skin data
    // comes from the buffer's own arrays made by buildWeights. An array is written only if its
    // update bit is set and the layout has a place for it.
    const Mesh *m = b->mesh;
    const u32 V = m->vertexCount;
    if (what & UPD_POSITIONS)
        write(b->positions, m->positions, 16u * V);
    if ((what & UPD_NORMALS) && b->normals)
        write(b->normals, m->normals, 16u * V);
    for (u32 i = 0; (what & UPD_UVS) && i < b->uvCount; ++i)
        write(b->uvSets[i], m->uvSets[i], 8u * V);
    if ((what & UPD_COLOURS) && b->colours)
        write(b->colours, m->colours, 4u * V);
    if ((what & UPD_COLOURS) && b->speculars)
        write(b->speculars, m->speculars, 4u * V);
    for (u32 i = 0; i < b->attributeCount; ++i)
        if (what & (UPD_ATTRIBUTES << i))
            write(b->attributes[i], m->attributes[i], 16u * V);
    if ((what & UPD_WEIGHTS) && b->weightsPerVertex) {
        write(b->weightOffset, b->blendWeights, 4u * b->weightsPerVertex * V);
        write(b->paletteOffset, b->blendIndices, 2u * b->weightsPerVertex * V);
    }
}

// The chosen arrays of the unrolled layout, one vertex per face corner, into
// the block at `out` (offsets relative to it).
void packUnrolled(const GlMeshBuffer *b, u32 what, u8 *out)
{
    const Mesh *m = b->mesh;
    // n counts corners over the valid faces in face order, the same numbering buildUnrolled gives
    // the indices, so corner n of the block is what index n fetches. The total must equal the
    // corner count the block was laid out for.
    u32 n = 0;
    for (u32 f = 0; f < m->faceCount; ++f) {
        const Polygon *face = &m->faces[f];
        if (!faceValid(m, face))
            continue;
        const u32 faceSets = uvChannels(face->uvSets);
        for (u32 i = 0; i < face->count; ++i, ++n) {
            const u32 v = face->indices[i];
            if (what & UPD_POSITIONS)
                memcpy(out + b->positions + 16u * n, m->positions[v], 16);
            if ((what & UPD_NORMALS) && b->normals)
                memcpy(out + b->normals + 16u * n, m->normals[v], 16);
            for (u32 c = 0; (what & UPD_UVS) && c < b->uvCount; ++c) {
                float *t = (float *)(out + b->uvSets[c] + 8u * n);
                // Coordinates belong to the face and are read by corner i, while the other arrays
                // are read by vertex v. A face with fewer sets than the buffer gets zeros, which
                // also overwrites what an earlier update left there.
                if (c < faceSets) {
                    t[0] = face->uvSets[c][i][0];
                    t[1] = face->uvSets[c][i][1];
                } else {
                    t[0] = t[1] = 0;
                }
            }
            if ((what & UPD_COLOURS) && b->colours)
                memcpy(out + b->colours + 4u * n, &m->colours[v], 4);
            if ((what & UPD_COLOURS) && b->speculars)
                memcpy(out + b->speculars + 4u * n, &m->speculars[v], 4);
        }
    }
}

u32 lightLimitOf(const Mesh *m)
{
    const Skin *skin = static_cast<const Skin *>(m->skin);
    // A skin that states its own light count overrides the driver's limit; a count of 0 falls back
    // to it. A limit of 16 comes out as 8.
    u32 lights = (skin && skin->programLights) ? skin->programLights : gl_renderDriver.maxLights;
    // OpenGL has eight fixed light slots.
    return lights < 8 ? lights : 8;
}

void uploadIndices(GlMeshBuffer *b)
{
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, b->indexBuffer);
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 2 * (GLsizeiptrARB)b->indexCount, b->indices, GL_STATIC_DRAW_ARB);
    // While an element buffer is bound, GL reads index pointers as offsets into it. Unbinding lets
    // buffers with host indices draw from their addresses.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Packs every array into a staging block and uploads it as the buffer's data.
bool uploadIndexedBlock(GlMeshBuffer *b)
{
    // Needs the offsets of placeArrays with base 0 and the finished skin arrays. The block is
    // temporary, since glBufferDataARB copies it before returning.
    u8 *staging = (u8 *)gl_context->heap->Alloc(b->dataSize ? b->dataSize : 4);
    if (!staging)
        return false;
    packIndexed(b, UPD_ALL, [staging](uintptr_t at, const void *src, u32 bytes) { memcpy(staging + at, src, bytes); });
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, b->vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, b->dataSize, staging,
                    (b->flags & GL_MESH_STATIC) ? GL_STATIC_DRAW_ARB : GL_DYNAMIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    gl_context->heap->Free(staging);
    return true;
}

// The array pointers of the client-array path: the mesh's own arrays.
void pointAtMesh(GlMeshBuffer *b)
{
    // Nothing is copied, so the mesh must keep these arrays alive for as long as the buffer is
    // drawn. An update only has to read the pointers again, as the new contents are already in
    // place.
    const Mesh *m = b->mesh;
    b->positions = (uintptr_t)m->positions;
    b->normals = ((b->meshFlags & MESH_NORMALS) && m->normals) ? (uintptr_t)m->normals : 0;
    memset(b->uvSets, 0, sizeof b->uvSets);
    for (u32 i = 0; i < b->uvCount; ++i)
        b->uvSets[i] = (uintptr_t)m->uvSets[i];
    b->colours = ((b->meshFlags & MESH_COLOURS) && m->colours) ? (uintptr_t)m->colours : 0;
    b->speculars = ((b->meshFlags & MESH_COLOURS) && m->speculars) ? (uintptr_t)m->speculars : 0;
    memset(b->attributes, 0, sizeof b->attributes);
    for (u32 i = 0; i < b->attributeCount; ++i)
        b->attributes[i] = (uintptr_t)m->attributes[i];
    b->vertexStride = 16 + (b->normals ? 16 : 0) + 8 * b->uvCount + (b->colours ? 4 : 0) + (b->speculars ? 4 : 0);
    // The stride leaves attributes out, so their 16 bytes per vertex and array are added here.
    b->dataSize = b->vertexStride * m->vertexCount + 16u * b->attributeCount * m->vertexCount;
}

bool buildIndexed(GlMeshBuffer *b)
{
    Mesh *m = b->mesh;
    // The weights come before the layout because their number per vertex sets the block size.
    // Anything allocated before a failure stays in the buffer, and gl_CreateMeshBuffer frees it.
    if (!buildIndexedRuns(b) || !buildWeights(b))
        return false;
    b->uvCount = (b->meshFlags & MESH_TEXTURED) ? uvChannels(m->uvSets) : 0;
    b->attributeCount = attributeCount(m);
    if (buffersOn()) {
        placeArrays(b, layoutOf(b, m->vertexCount), 0);
        glGenBuffersARB(1, &b->vertexBuffer);
        glGenBuffersARB(1, &b->indexBuffer);
        if (!uploadIndexedBlock(b))
            return false;
        uploadIndices(b);
        b->indexBase = 0;
        b->storage = GL_MESH_BUFFER_OBJECTS;
    } else {
        pointAtMesh(b);
        // Without an element buffer the runs start at real addresses in the index array, so
        // indexBase is that address instead of 0.
        b->indexBase = (uintptr_t)b->indices;
        b->storage = GL_MESH_HOST_ARRAYS;
    }
    // Comes last because the run pointers are computed from the indexBase chosen above.
    buildRanges(b);
    return true;
}

// The strip flag is tested first, so a strip of 3 or 4 corners is still drawn as a strip and not
// as a triangle or quad.
u32 primitiveOf(const Polygon *face)
{
    if (face->flags & POLYGON_STRIP)
        return GL_TRIANGLE_STRIP;
    if (face->count == 3)
        return GL_TRIANGLES;
    if (face->count == 4)
        return GL_QUADS;
    return GL_POLYGON;
}

bool buildUnrolled(GlMeshBuffer *b)
{
    const Mesh *m = b->mesh;
    // Each valid face becomes one run with its own primitive. sets ends as the largest number of
    // coordinate sets on one face, so all corners have the same layout.
    u32 corners = 0, runs = 0, sets = 0;
    for (u32 f = 0; f < m->faceCount; ++f) {
        const Polygon *face = &m->faces[f];
        if (!faceValid(m, face))
            continue;
        corners += face->count;
        ++runs;
        u32 s = uvChannels(face->uvSets);
        sets = s > sets ? s : sets;
    }
    // Sequential 16-bit indices reach 65536 corners; more would wrap.
    if (corners > GL_MESH_MAX_CORNERS) {
        report("!mesh buffer refused: more face corners than 16-bit indices reach");
        return false;
    }
    if (!allocRuns(b, runs, corners, true))
        return false;
    u32 n = 0, r = 0;
    for (u32 f = 0; f < m->faceCount; ++f) {
        const Polygon *face = &m->faces[f];
        if (!faceValid(m, face))
            continue;
        b->runFirst[r] = (i32)n;
        b->runCounts[r] = face->count;
        b->runModes[r] = (u8)primitiveOf(face);
        b->runMaterials[r] = materialIndex(m, face->material);
        // Every corner has its own vertex, so the indices simply count up across the faces.
        for (u32 i = 0; i < face->count; ++i, ++n)
            b->indices[n] = (u16)n;
        ++r;
    }
    b->runCount = runs;
    b->indexCount = corners;
    b->vertexCount = corners;
    b->uvCount = (b->meshFlags & MESH_TEXTURED) ? sets : 0;
    b->attributeCount = 0;
    b->weightsPerVertex = 0;
    // Packing works with offsets from the start of the block, so the layout is made with base 0
    // first, for either kind of storage.
    placeArrays(b, layoutOf(b, corners), 0);
    u8 *block = (u8 *)zalloc(b->dataSize);
    if (!block)
        return false;
    packUnrolled(b, UPD_ALL, block);
    if (buffersOn()) {
        glGenBuffersARB(1, &b->vertexBuffer);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b->vertexBuffer);
        glBufferDataARB(GL_ARRAY_BUFFER_ARB, b->dataSize, block,
                        (b->flags & GL_MESH_STATIC) ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        release(block);
        glGenBuffersARB(1, &b->indexBuffer);
        uploadIndices(b);
        b->indexBase = 0;
        b->storage = GL_MESH_BUFFER_OBJECTS;
    } else {
        // The buffer owns the block from here on and freeOwned releases it. The layout is then
        // repeated with the block's address as base, turning the offsets into pointers for drawing
        // from host memory.
        b->hostBlock = block;
        placeArrays(b, layoutOf(b, corners), (uintptr_t)block);
        b->indexBase = (uintptr_t)b->indices;
        b->storage = GL_MESH_HOST_COPY;
    }
    buildRanges(b);
    return true;
}

void freeOwned(GlMeshBuffer *b)
{
    // A sharing buffer holds copies of its source's pointers and GL names. Freeing them here would
    // free them twice, so only the source does it, and it has to outlive the buffers that share
    // it.
    if (b->source)
        return;
    freeRuns(b);
    // The delete call is made only for names that exist; on the host paths the GL entry point
    // itself may be null.
    if (b->vertexBuffer)
        glDeleteBuffersARB(1, &b->vertexBuffer);
    if (b->indexBuffer)
        glDeleteBuffersARB(1, &b->indexBuffer);
    b->vertexBuffer = b->indexBuffer = 0;
    release(b->blendWeights);
    release(b->blendIndices);
    release(b->hostBlock);
    b->blendWeights = nullptr;
    b->blendIndices = nullptr;
    b->hostBlock = nullptr;
}

// A stub is a smaller record that agrees with GlMeshBuffer in its first fields, so kind can be
// read from both, but a stub must not be used as a mesh buffer.
GlMeshBuffer *existingBuffer(const Mesh *mesh)
{
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(mesh->driverBuffer);
    return (b && b->kind == 0) ? b : nullptr;
}

} // namespace

// Returns null for a null mesh, a kind other than 0 or 1, a context that cannot be made current or
// a failed build. The new buffer is not stored in mesh->driverBuffer here.
DriverMeshBuffer ORQ_CALL gl_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags)
{
    if (!mesh || gl_MakeCurrent() != 0)
        return nullptr;
    if (kind == 1) {
        GlMeshStub *stub = (GlMeshStub *)zalloc(sizeof(GlMeshStub));
        if (stub) {
            stub->kind = 1;
            stub->flags = flags;
            stub->mesh = mesh;
        }
        return stub;
    }
    if (kind != 0)
        return nullptr;
    GlMeshBuffer *existing = existingBuffer(mesh);
    // A share request on a mesh without a buffer falls through and builds one of its own.
    if ((flags & GL_MESH_SHARE) && existing) {
        GlMeshBuffer *copy = (GlMeshBuffer *)zalloc(sizeof(GlMeshBuffer));
        if (!copy)
            return nullptr;
        memcpy(copy, existing, sizeof(GlMeshBuffer));
        copy->mesh = mesh;
        // Sharing from a buffer that itself shares points straight at the owner, so source is at
        // most one step away from the real data.
        copy->source = existing->source ? existing->source : existing;
        return copy;
    }
    if ((flags & GL_MESH_FLAGS_FROM_BUFFER) && existing)
        flags = existing->flags;
    GlMeshBuffer *b = (GlMeshBuffer *)zalloc(sizeof(GlMeshBuffer));
    if (!b)
        return nullptr;
    b->mesh = mesh;
    b->flags = flags;
    b->vertexCount = mesh->vertexCount;
    // Normals are used whenever the mesh has the array, even if its flags do not mention them.
    b->meshFlags = mesh->flags | (mesh->normals ? MESH_NORMALS : 0u);
    const bool ok = (flags & GL_MESH_INDEXED) ? buildIndexed(b) : buildUnrolled(b);
    b->lightLimit = lightLimitOf(mesh);
    if (!ok) {
        // source is still null here, so freeOwned releases whatever the build got done, including
        // GL buffers.
        freeOwned(b);
        release(b);
        return nullptr;
    }
    return b;
}

void ORQ_CALL gl_ReleaseMeshBuffer(DriverMeshBuffer handle)
{
    // The cast comes before the type is known; kind is the first field of both records, so it can
    // be read to tell them apart.
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(handle);
    if (!b || gl_MakeCurrent() != 0)
        return;
    // Stub records are the plug-in's allocations too.
    if (b->kind == 1) {
        release(b);
        return;
    }
    if (b->kind != 0)
        return;
    freeOwned(b);
    release(b);
}

i32 ORQ_CALL gl_QueryMeshBuffer(DriverMeshBuffer handle, i32 what, i32 *out)
{
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(handle);
    // Only question 2, the creation flags, has an answer; for anything else the result is 0 and
    // out is left alone.
    if (!b || what != 2 || !out)
        return 0;
    *out = (i32)b->flags;
    return 1;
}

// flags are the UPD_ bits. The storage chosen at creation stays, so the work splits by layout and
// storage: GL data is rewritten, host pointers are read again, and host copies are packed again.
void ORQ_CALL gl_UpdateMeshBuffer(DriverMeshBuffer handle, Mesh *mesh, u32 flags)
{
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(handle);
    if (!b || b->kind != 0 || gl_MakeCurrent() != 0)
        return;
    if (mesh)
        b->mesh = mesh;
    Mesh *m = b->mesh;
    // A sharing buffer does not own the run tables or the skin arrays.
    if (b->source)
        flags &= ~(u32)(UPD_RUNS | UPD_WEIGHTS);
    const bool indexed = (b->flags & GL_MESH_INDEXED) != 0;
    if (indexed && (flags & UPD_RUNS)) {
        freeRuns(b);
        // On failure the buffer is left with runCount 0, as freeRuns cleared it and the builder
        // sets it only at the end.
        if (!buildIndexedRuns(b))
            return;
        // The index array has been allocated anew, so a host indexBase must follow it before
        // buildRanges derives the run pointers.
        b->indexBase = b->storage == GL_MESH_BUFFER_OBJECTS ? 0 : (uintptr_t)b->indices;
        if (b->storage == GL_MESH_BUFFER_OBJECTS) {
            uploadIndexedBlock(b);
            uploadIndices(b);
        } else {
            pointAtMesh(b);
        }
        buildRanges(b);
        return;
    }
    // An unrolled buffer keeps its run tables and gets all its vertex data rewritten instead.
    if (!indexed && (flags & UPD_RUNS))
        flags |= UPD_ALL;
    // Done before the packing below, which copies the rebuilt arrays to the buffer object.
    if ((flags & UPD_WEIGHTS) && m->skin && indexed)
        buildWeights(b);
    if (indexed && b->storage == GL_MESH_BUFFER_OBJECTS) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b->vertexBuffer);
        // A full refresh maps the buffer once; a partial one sends just the chosen arrays. A
        // sharing buffer has lost its weights bit above, so it takes the partial path and leaves
        // the skin data alone.
        if ((flags & UPD_ALL) == UPD_ALL) {
            u8 *p = (u8 *)glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
            if (p) {
                packIndexed(b, UPD_ALL, [p](uintptr_t at, const void *src, u32 bytes) { memcpy(p + at, src, bytes); });
                glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
            }
        } else {
            packIndexed(b, flags, [](uintptr_t at, const void *src, u32 bytes) {
                glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, (GLintptrARB)at, bytes, src);
            });
        }
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else if (indexed) {
        pointAtMesh(b);
    } else if (b->storage == GL_MESH_BUFFER_OBJECTS) {
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, b->vertexBuffer);
        u8 *p = (u8 *)glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
        // If the mapping fails, the old contents stay as they were.
        if (p) {
            packUnrolled(b, flags, p);
            glUnmapBufferARB(GL_ARRAY_BUFFER_ARB);
        }
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    } else if (b->hostBlock) {
        // Offsets relative to the host block.
        GlMeshBuffer rel = *b;
        // The buffer's own fields hold addresses, while packUnrolled adds offsets to its block.
        // The local copy gets base 0 for the packing, and the buffer's pointers stay unchanged.
        placeArrays(&rel, layoutOf(b, b->vertexCount), 0);
        packUnrolled(&rel, flags, b->hostBlock);
    }
}

i32 ORQ_CALL gl_SetMeshBufferParam(DriverMeshBuffer handle, i32 what, i32 value)
{
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(handle);
    if (!b || what != 1)
        return 0;
    if (gl_probe.pnTriangles && (b->meshFlags & 0x2000)) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_PN_TRIANGLES_TESSELATION_LEVEL_ATI, &most);
        b->tessellation = value;
    }
    return 1;
}

// Test hook: switches buffer objects off (0) or back on for the buffers
// created after the call.
ORQ_EXPORT void ORQ_CALL orqgl_UseVertexBuffers(i32 on) { g_useBuffers = on != 0; }
