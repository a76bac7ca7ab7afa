// Mesh buffers of the Direct3D 9 plug-in: an engine mesh as one vertex
// buffer in a fixed-function vertex format, indexed (one vertex a mesh
// vertex, an index buffer of fan triangles or strips, one draw range per
// run of equal materials) or by corner (one vertex a face corner), with
// skin weights written into the blend area; and the shadow-volume record
// whose buffers the stencil shadows fill. Dynamic vertex buffers and
// shadow buffers live in the default pool: the reset hooks release them
// before a Reset, and they are made again at the next check or draw.
#include "d3d_driver.h"

#include <string.h>

#include "material.h"
#include "mesh.h"
#include "polygon.h"
#include "skin.h"

namespace {

D3dMeshBuffer *s_buffers; // every kind-0 record
D3dShadowBuffer *s_shadows;

// Which blend modes (material flags bits 21..23) each sub-pass draws.
const u8 kBlendGate[3][8] = {
    {1, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 0, 0},
    {0, 1, 0, 1, 1, 1, 1, 1},
};

u32 blendOf(const Material *m) { return (m->flags >> 21) & 7; }

u32 textureSetsOf(const Mesh *mesh)
{
    u32 sets = 0;
    for (u32 i = 0; i < mesh->materialCount; i++) {
        const Material &m = mesh->materials[i];
        const u32 n = (m.renderMode & 0xFF) == 16 ? 1 : (m.flags >> 5) & 7;
        if (n > sets)
            sets = n;
    }
    return sets > 8 ? 8 : sets;
}

// Weights a blend format keeps (0 without blend data).
u32 weightsOf(u32 format)
{
    const u32 position = format & 0xE;
    return position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB4 ? (position - D3DFVF_XYZB1) / 2 + 1 : 0;
}

// u16 bone indices a vertex carries: one a weight, padded to two or four
// (the program declarations read them as SHORT2 or SHORT4).
u32 indexSlotsOf(u32 weights) { return weights == 0 ? 0 : weights <= 2 ? 2 : 4; }

u32 materialIndex(const Mesh *mesh, const Material *m)
{
    if (!m || !mesh->materials || m < mesh->materials || m >= mesh->materials + mesh->materialCount)
        return 0;
    return (u32)(m - mesh->materials);
}

template <class T>
void releaseCom(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

bool dynamic(const D3dMeshBuffer *b) { return !(b->flags & D3D_MESH_STATIC); }

// Writes one vertex: the parts of the layout in order, each keeping its
// room when its source is missing.
u8 *writeVertex(const D3dMeshBuffer *b, u8 *out, u32 v, float (*const *uvSets)[2], u32 corner)
{
    const Mesh *m = b->mesh;
    const u32 f = b->fvf;
    memcpy(out, m->positions[v], 12);
    out += 12;
    const u32 weights = weightsOf(f);
    if (weights) {
        float w[4] = {0, 0, 0, 0};
        u16 bones[4] = {0, 0, 0, 0};
        const Skin *skin = (const Skin *)m->skin;
        if (skin && skin->vertices && v < skin->vertexCount) {
            d3d_SkinWeights(&skin->vertices[v], skin->maxInfluences, weights, w, bones);
            for (u32 i = 0; i < indexSlotsOf(weights); i++)
                bones[i] = (u16)(bones[i] * 3);
            memcpy(out, w, 4 * weights);
            memcpy(out + 4 * weights, bones, 2 * indexSlotsOf(weights));
        }
        out += 4 * weights + 2 * indexSlotsOf(weights);
    }
    if (f & D3DFVF_NORMAL) {
        if (m->normals)
            memcpy(out, m->normals[v], 12);
        out += 12;
    }
    if (f & D3DFVF_PSIZE)
        out += 4;
    if (f & D3DFVF_DIFFUSE) {
        if (m->colours) {
            u8 c[4];
            memcpy(c, &m->colours[v], 4);
            const u32 word = 0xFF000000u | (u32)c[0] << 16 | (u32)c[1] << 8 | c[2];
            memcpy(out, &word, 4);
        }
        out += 4;
    }
    if (f & D3DFVF_SPECULAR) {
        if (m->speculars)
            memcpy(out, &m->speculars[v], 4);
        out += 4;
    }
    const u32 sets = (f & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    bool present = uvSets != nullptr;
    for (u32 s = 0; s < sets; s++) {
        present = present && uvSets[s];
        if (present)
            memcpy(out, uvSets[s][corner], 8);
        out += 8;
    }
    return out;
}

// The vertex format of a mesh, and its stride.
void chooseFormat(D3dMeshBuffer *b)
{
    const Mesh *m = b->mesh;
    u32 f = D3DFVF_XYZ;
    if (m->normals && (m->flags & MESH_NORMALS))
        f |= D3DFVF_NORMAL;
    if (m->colours && (m->flags & MESH_COLOURS))
        f |= D3DFVF_DIFFUSE;
    if (m->speculars && (m->flags & MESH_COLOURS))
        f |= D3DFVF_SPECULAR;
    for (u32 i = 0; i < m->materialCount; i++)
        if (m->materials[i].flags & 0xF00)
            f |= D3DFVF_NORMAL;
    f |= textureSetsOf(m) << D3DFVF_TEXCOUNT_SHIFT;
    u32 stride = d3d_MeshStride(f);
    for (u32 i = 0; i < m->materialCount; i++) {
        const D3dVertexProgram *p = (const D3dVertexProgram *)m->materials[i].vertexProgram;
        if (!p)
            continue;
        b->programFlag = 1;
        if (p->stride > stride) {
            f = p->vertexFormat & 0xFFF;
            stride = d3d_MeshStride(f);
        }
    }
    b->fvf = f;
    b->stride = stride;
}

void countParts(D3dMeshBuffer *b)
{
    Mesh *m = b->mesh;
    for (u32 i = 0; i < m->materialCount; i++) {
        Material &mat = m->materials[i];
        for (u32 pass = 0; pass < 3; pass++)
            if (kBlendGate[pass][blendOf(&mat)])
                b->parts[pass] = 1;
        mat.driverWord &= ~1u;
    }
}

bool lockFill(IDirect3DVertexBuffer9 *vb, u32 bytes, bool discard, u8 **out)
{
    return vb && SUCCEEDED(vb->Lock(0, bytes, (void **)out, discard ? D3DLOCK_DISCARD : 0)) && *out;
}

void writeIndexedVertices(D3dMeshBuffer *b)
{
    u8 *out = nullptr;
    const Mesh *m = b->mesh;
    if (!lockFill(b->vertices, b->vertexCount * b->stride, dynamic(b), &out))
        return;
    for (u32 v = 0; v < b->vertexCount; v++)
        writeVertex(b, out + (size_t)v * b->stride, v, m->uvSets, v);
    b->vertices->Unlock();
}

void writeCornerVertices(D3dMeshBuffer *b)
{
    u8 *out = nullptr;
    const Mesh *m = b->mesh;
    if (!lockFill(b->vertices, b->vertexCount * b->stride, dynamic(b), &out))
        return;
    u32 k = 0;
    for (u32 i = 0; i < m->faceCount; i++) {
        const Polygon &face = m->faces[i];
        for (u32 c = 0; c < face.count && k < b->vertexCount; c++, k++) {
            const u32 v = face.indices ? face.indices[c] : 0;
            if (v < m->vertexCount)
                writeVertex(b, out + (size_t)k * b->stride, v, face.uvSets, c);
        }
    }
    b->vertices->Unlock();
}

bool makeVertexBuffer(D3dMeshBuffer *b)
{
    IDirect3DDevice9 *d = g_d3d.device;
    releaseCom(b->vertices);
    if (!d || !b->vertexCount)
        return false;
    const D3DPOOL pool = dynamic(b) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    if (FAILED(d->CreateVertexBuffer(b->vertexCount * b->stride, b->usage, b->fvf, pool, &b->vertices, nullptr))) {
        b->vertices = nullptr;
        return false;
    }
    if (dynamic(b))
        g_d3d.marker.dirty = 0;
    return true;
}

void pushRange(D3dMeshBuffer *b, u32 count, u32 start, u32 material, u32 low, u32 span)
{
    b->ranges.push_back(D3dMeshRange{count, start, material, low, span});
}

// The index list and the draw ranges of an indexed buffer.
void buildIndices(D3dMeshBuffer *b)
{
    const Mesh *m = b->mesh;
    std::vector<u32> indices;
    const bool strips = (m->flags & MESH_FROM_ARRAYS) != 0;
    u32 runMaterial = 0, runStart = 0, runTriangles = 0, low = 0xFFFFFFFFu, high = 0;
    const Material *runFirst = nullptr;
    auto closeRun = [&]() {
        if (runTriangles)
            pushRange(b, runTriangles, runStart, runMaterial, low, high - low + 1);
        runTriangles = 0;
        low = 0xFFFFFFFFu;
        high = 0;
    };
    for (u32 i = 0; i < m->faceCount; i++) {
        const Polygon &face = m->faces[i];
        if (face.count < 3 || !face.indices)
            continue;
        const u32 material = materialIndex(m, face.material);
        u32 faceLow = 0xFFFFFFFFu, faceHigh = 0;
        bool inside = true;
        for (u32 c = 0; c < face.count; c++) {
            const u32 v = face.indices[c];
            inside = inside && v < m->vertexCount;
            faceLow = v < faceLow ? v : faceLow;
            faceHigh = v > faceHigh ? v : faceHigh;
        }
        if (!inside)
            continue; // a face naming a vertex past the mesh is left out
        if (strips) {
            const u32 start = (u32)indices.size();
            for (u32 c = 0; c < face.count; c++)
                indices.push_back(face.indices[c]);
            pushRange(b, face.count - 2, start, material, faceLow, faceHigh - faceLow + 1);
            continue;
        }
        const Material *mat = m->materials ? &m->materials[material] : nullptr;
        if (runTriangles && !(runFirst && mat && rdc_MaterialsEqual(runFirst, mat))) {
            closeRun();
        }
        if (!runTriangles) {
            runStart = (u32)indices.size();
            runMaterial = material;
            runFirst = mat;
        }
        for (u32 k = 0; k + 2 < face.count; k++) {
            indices.push_back(face.indices[0]);
            indices.push_back(face.indices[k + 1]);
            indices.push_back(face.indices[k + 2]);
            runTriangles++;
        }
        low = faceLow < low ? faceLow : low;
        high = faceHigh > high ? faceHigh : high;
    }
    closeRun();
    b->indexCount = (u32)indices.size();
    if (indices.empty())
        return;
    b->index32 = d3d_NeedsIndex32(m->vertexCount);
    const u32 size = b->index32 ? 4 : 2;
    if (FAILED(g_d3d.device->CreateIndexBuffer(b->indexCount * size, D3DUSAGE_WRITEONLY,
                                               b->index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                               &b->indices, nullptr))) {
        b->indices = nullptr;
        return;
    }
    void *out = nullptr;
    if (SUCCEEDED(b->indices->Lock(0, 0, &out, 0)) && out) {
        for (u32 i = 0; i < b->indexCount; i++) {
            if (b->index32)
                ((u32 *)out)[i] = indices[i];
            else
                ((u16 *)out)[i] = (u16)indices[i];
        }
        b->indices->Unlock();
    }
}

void build(D3dMeshBuffer *b)
{
    Mesh *m = b->mesh;
    b->generation = g_d3d.marker.generation;
    b->usage = D3DUSAGE_WRITEONLY;
    if ((g_d3d.caps.DevCaps & D3DDEVCAPS_NPATCHES) && (m->flags & 0x2000))
        b->usage |= D3DUSAGE_NPATCHES;
    if (dynamic(b))
        b->usage |= D3DUSAGE_DYNAMIC;
    countParts(b);
    chooseFormat(b);
    b->ranges.clear();
    releaseCom(b->indices);
    b->indexCount = 0;
    // Without 32-bit indices a mesh past 16-bit indices goes by corner.
    const bool indexed = (b->flags & D3D_MESH_INDEXED) && d3d_CanIndex(m->vertexCount);
    b->indexed = indexed;
    if (indexed) {
        buildIndices(b);
        b->vertexCount = m->vertexCount;
        if (makeVertexBuffer(b))
            writeIndexedVertices(b);
    } else {
        u32 corners = 0;
        for (u32 i = 0; i < m->faceCount; i++)
            corners += m->faces[i].count;
        b->vertexCount = corners;
        if (makeVertexBuffer(b))
            writeCornerVertices(b);
    }
    b->stale = false;
}

void releaseDynamic(void)
{
    // A sharing record holds references on its owner's buffers: it lets
    // them go too, and takes them again once the owner is rebuilt.
    for (D3dMeshBuffer *b = s_buffers; b; b = b->next)
        if (dynamic(b)) {
            releaseCom(b->vertices);
            if (b->shared)
                releaseCom(b->indices);
            b->stale = true;
        }
    for (D3dShadowBuffer *s = s_shadows; s; s = s->next) {
        releaseCom(s->vertices);
        releaseCom(s->indices);
        s->stale = true;
    }
}

// Buffers are made again where they are next checked or drawn.
void restoreNothing(void) {}

void hookResets(void)
{
    for (i32 i = 0; i < g_d3d.resetHookCount; i++)
        if (g_d3d.resetHooks[i].release == releaseDynamic)
            return;
    d3d_AddResetHook(releaseDynamic, restoreNothing);
}

template <class T>
void unlink(T *&head, T *record)
{
    for (T **p = &head; *p; p = &(*p)->next)
        if (*p == record) {
            *p = record->next;
            return;
        }
}

D3dMeshBuffer *existingBuffer(const Mesh *mesh)
{
    for (D3dMeshBuffer *b = s_buffers; b; b = b->next)
        if (b->mesh == mesh && !b->shared)
            return b;
    return nullptr;
}

} // namespace

u32 d3d_MeshStride(u32 fvf)
{
    u32 stride = (fvf & 0xE) == D3DFVF_XYZRHW ? 16 : 12;
    const u32 weights = weightsOf(fvf);
    stride += 4 * weights + 2 * indexSlotsOf(weights);
    if (fvf & D3DFVF_NORMAL)
        stride += 12;
    if (fvf & D3DFVF_PSIZE)
        stride += 4;
    if (fvf & D3DFVF_DIFFUSE)
        stride += 4;
    if (fvf & D3DFVF_SPECULAR)
        stride += 4;
    stride += 8 * ((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    return stride;
}

bool d3d_NeedsIndex32(u32 vertices) { return vertices > 0xFFFF; }

bool d3d_CanIndex(u32 vertices)
{
    if (!d3d_NeedsIndex32(vertices))
        return true;
    return g_d3d.caps.MaxVertexIndex >= vertices - 1 &&
           SUCCEEDED(g_d3d.d3d->CheckDeviceFormat(g_d3d.adapter, g_d3d.deviceType, g_d3d.present.BackBufferFormat, 0,
                                                  D3DRTYPE_INDEXBUFFER, D3DFMT_INDEX32));
}

// The kept influences of a vertex: with more than the format keeps, the
// strongest by weight, scaled to sum 1; a vertex whose kept weights sum to
// 0 takes its first bone at full weight. Bones past the count repeat the
// last one.
void d3d_SkinWeights(const SkinVertex *sv, u32 maxInfluences, u32 keep, float *weights, u16 *bones)
{
    u32 n = sv->influenceCount < maxInfluences ? sv->influenceCount : maxInfluences;
    u16 b[8] = {};
    float w[8] = {};
    if (n > 8)
        n = 8;
    for (u32 i = 0; i < n; i++) {
        b[i] = sv->boneNumbers ? sv->boneNumbers[i] : 0;
        w[i] = sv->weights ? sv->weights[i] : 0.0f;
    }
    if (n > keep) {
        for (u32 i = 1; i < n; i++)
            for (u32 j = i; j > 0 && w[j] > w[j - 1]; j--) {
                const float tw = w[j];
                w[j] = w[j - 1];
                w[j - 1] = tw;
                const u16 tb = b[j];
                b[j] = b[j - 1];
                b[j - 1] = tb;
            }
        n = keep;
        float sum = 0.0f;
        for (u32 i = 0; i < n; i++)
            sum += w[i];
        if (sum > 0.0f) {
            for (u32 i = 0; i < n; i++)
                w[i] /= sum;
        } else {
            w[0] = 1.0f;
            for (u32 i = 1; i < n; i++)
                w[i] = 0.0f;
        }
    }
    for (u32 i = 0; i < 4; i++) {
        weights[i] = i < n && i < keep ? w[i] : 0.0f;
        bones[i] = i < n ? b[i] : (n ? b[n - 1] : 0);
    }
}

DriverMeshBuffer ORQ_CALL d3d_CreateMeshBuffer(Mesh *mesh, i32 kind, u32 flags)
{
    if (!mesh || !g_d3d.device)
        return nullptr;
    hookResets();
    if (kind == 1) {
        D3dShadowBuffer *s = new D3dShadowBuffer{};
        s->kind = 1;
        s->mesh = mesh;
        if (!d3d_MakeShadowBuffers(s)) {
            delete s;
            return nullptr;
        }
        s->next = s_shadows;
        s_shadows = s;
        return s;
    }
    if (kind != 0)
        return nullptr;
    D3dMeshBuffer *existing = existingBuffer(mesh);
    D3dMeshBuffer *b = new D3dMeshBuffer{};
    b->mesh = mesh;
    if ((flags & D3D_MESH_SHARE) && existing) {
        // The geometry of the existing buffer, drawn for another mesh.
        *b = *existing;
        b->next = nullptr;
        b->shared = existing;
        b->mesh = mesh;
        if (b->vertices)
            b->vertices->AddRef();
        if (b->indices)
            b->indices->AddRef();
    } else {
        b->flags = (flags & D3D_MESH_FLAGS_FROM_BUFFER) && existing ? existing->flags : flags;
        build(b);
    }
    b->lightLimit = g_d3d.render && d3d_renderDriver.maxLights < 8 ? d3d_renderDriver.maxLights : 8;
    const Skin *skin = (const Skin *)mesh->skin;
    if (skin && skin->programLights)
        b->lightLimit = skin->programLights;
    b->next = s_buffers;
    s_buffers = b;
    return b;
}

void ORQ_CALL d3d_ReleaseMeshBuffer(DriverMeshBuffer buffer)
{
    if (!buffer)
        return;
    if (*(const i32 *)buffer == 1) {
        D3dShadowBuffer *s = (D3dShadowBuffer *)buffer;
        unlink(s_shadows, s);
        releaseCom(s->vertices);
        releaseCom(s->indices);
        delete s;
        return;
    }
    D3dMeshBuffer *b = (D3dMeshBuffer *)buffer;
    unlink(s_buffers, b);
    // A buffer that shares another's geometry leaves it to its owner.
    for (D3dMeshBuffer *o = s_buffers; o; o = o->next)
        if (o->shared == b)
            o->shared = nullptr;
    releaseCom(b->vertices);
    releaseCom(b->indices);
    delete b;
}

// Rebuilt when stale (its dynamic buffer dropped by a reset, or a marker
// generation it was not built under); true when rebuilt.
bool d3d_CheckMeshBuffer(D3dMeshBuffer *b)
{
    if (b->shared) {
        D3dMeshBuffer *owner = b->shared;
        if (!b->stale && !d3d_CheckMeshBuffer(owner))
            return false;
        d3d_CheckMeshBuffer(owner);
        releaseCom(b->vertices);
        releaseCom(b->indices);
        b->vertices = owner->vertices;
        b->indices = owner->indices;
        if (b->vertices)
            b->vertices->AddRef();
        if (b->indices)
            b->indices->AddRef();
        b->ranges = owner->ranges;
        b->fvf = owner->fvf;
        b->stride = owner->stride;
        b->vertexCount = owner->vertexCount;
        b->indexCount = owner->indexCount;
        b->stale = false;
        return true;
    }
    if (b->stale || (dynamic(b) && b->generation != g_d3d.marker.generation) || !b->vertices) {
        build(b);
        return true;
    }
    return false;
}

void ORQ_CALL d3d_UpdateMeshBuffer(DriverMeshBuffer buffer, Mesh *mesh, u32 flags)
{
    if (!buffer || *(const i32 *)buffer != 0)
        return;
    D3dMeshBuffer *b = (D3dMeshBuffer *)buffer;
    if (mesh)
        b->mesh = mesh;
    if (flags & 0x10000) {
        build(b);
        return;
    }
    if (d3d_CheckMeshBuffer(b))
        return;
    if (b->indexed)
        writeIndexedVertices(b);
    else
        writeCornerVertices(b);
}

i32 ORQ_CALL d3d_QueryMeshBuffer(DriverMeshBuffer buffer, i32 what, i32 *out)
{
    if (buffer && what == 2 && out && *(const i32 *)buffer == 0)
        *out = (i32)((const D3dMeshBuffer *)buffer)->flags;
    return 1;
}

i32 ORQ_CALL d3d_SetMeshBufferParam(DriverMeshBuffer buffer, i32 what, i32 value)
{
    if (!buffer || what != 1 || *(const i32 *)buffer != 0)
        return 0;
    ((D3dMeshBuffer *)buffer)->nPatchLevel = (float)value;
    return 1;
}

// The shadow record's two default-pool buffers: two positions a vertex,
// 36 indices a face (32-bit where the doubled vertex count needs them).
bool d3d_MakeShadowBuffers(D3dShadowBuffer *s)
{
    IDirect3DDevice9 *d = g_d3d.device;
    const Mesh *m = s->mesh;
    releaseCom(s->vertices);
    releaseCom(s->indices);
    const u32 volumeVertices = 2u * m->vertexCount;
    s->index32 = d3d_NeedsIndex32(volumeVertices);
    if (s->index32 && !d3d_CanIndex(volumeVertices))
        return false;
    const u32 faces = m->faceCount ? m->faceCount : 1, vertices = m->vertexCount ? m->vertexCount : 1;
    const DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (FAILED(d->CreateIndexBuffer(faces * 36 * (s->index32 ? 4 : 2), usage,
                                    s->index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_DEFAULT, &s->indices,
                                    nullptr)) ||
        FAILED(d->CreateVertexBuffer(vertices * 24, usage, D3DFVF_XYZ, D3DPOOL_DEFAULT, &s->vertices, nullptr))) {
        releaseCom(s->vertices);
        releaseCom(s->indices);
        return false;
    }
    s->stale = false;
    return true;
}

const u8 (*d3d_BlendGate(void))[8] { return kBlendGate; }

// Test seam: a mesh buffer's Direct3D buffers and its draw ranges (five
// words each: count, start, material, lowest, span); returns the range
// count. A shadow record gives its buffers and 0.
ORQ_EXPORT u32 ORQ_CALL d3d_TestMeshBuffer(DriverMeshBuffer buffer, IDirect3DVertexBuffer9 **vertices,
                                           IDirect3DIndexBuffer9 **indices, u32 *ranges, u32 maxRanges)
{
    if (*(const i32 *)buffer == 1) {
        const D3dShadowBuffer *s = (const D3dShadowBuffer *)buffer;
        *vertices = s->vertices;
        *indices = s->indices;
        return 0;
    }
    const D3dMeshBuffer *b = (const D3dMeshBuffer *)buffer;
    *vertices = b->vertices;
    *indices = b->indices;
    const u32 n = (u32)b->ranges.size();
    for (u32 i = 0; i < n && i < maxRanges; i++) {
        const D3dMeshRange &r = b->ranges[i];
        const u32 words[5] = {r.count, r.start, r.material, r.lowest, r.span};
        memcpy(ranges + i * 5, words, sizeof words);
    }
    return n;
}
