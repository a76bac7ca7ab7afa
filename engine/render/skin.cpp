// Skins and morph key blocks: the skin record's one-block layout, binding
// to a mesh, clones with their own bone tables, the per-frame skin pass
// and the software deformation, and the key blocks that scene files carry.
#include "skin.h"
#include "vertex_program.h"

#include "memory_interface.h"
#include "mesh.h"
#include "render_standins.h"
#include "shadow.h"
#include "resource_cache.h"
#include "scene.h"
#include "system_context.h"

#include <string.h>

namespace {

// Works for any non-zero step, not just powers of two: 40 rounded to 16 is 55 / 16 * 16 = 48, and
// 48 stays 48.
inline uintptr_t roundUp(uintptr_t v, uintptr_t to) { return (v + to - 1) / to * to; }

// Offsets of the arrays inside a skin block, and the block's size. The
// order of bindMatrices, weights, bone numbers and bone nodes is the order
// of a scene file's skin block, which is read into it in one piece.
struct SkinLayout {
    uintptr_t bones, vertices, inverseBind, palette, paletteRows, bindMatrices, weights, boneNumbers, boneNodes,
        bindings, size;
};

// Room for the skinning program's constant bindings.
const uintptr_t kBindingsBytes = 320;

// A running offset places each array behind the previous one. After the first rounding to 16, the
// per-bone arrays of 64 and 48 bytes keep that alignment by themselves; the bone numbers and nodes
// can break it, so it is restored before the bindings. With V = 3, B = 2, W = 4, the span from the
// weights to the end of the bone nodes is 48 + 24 + 4 = 76 bytes, padded to 80.
SkinLayout skinLayout(u32 V, u32 B, u32 W)
{
    SkinLayout l;
    uintptr_t at = sizeof(Skin);
    l.bones = at;
    at += (uintptr_t)B * sizeof(void *);
    l.vertices = at;
    at += (uintptr_t)V * sizeof(SkinVertex);
    at = roundUp(at, 16);
    l.inverseBind = at;
    at += (uintptr_t)B * 64;
    l.palette = at;
    at += (uintptr_t)B * 64;
    l.paletteRows = at;
    at += (uintptr_t)B * 48;
    l.bindMatrices = at;
    at += (uintptr_t)B * 64;
    l.weights = at;
    at += (uintptr_t)V * W * 4;
    l.boneNumbers = at;
    at += (uintptr_t)V * W * 2;
    l.boneNodes = at;
    at += (uintptr_t)B * 2;
    at = roundUp(at, 16);
    l.bindings = at;
    at += kBindingsBytes;
    l.size = at;
    return l;
}

// Builds the palette entry of one bone: world ∘ inverse bind (and the
// model inverse in front), stored transposed with the translation in 12-14.
void paletteEntry(float out[16], const float *world, const float *inverseBind, const float *inverseModel)
{
    float t[16];
    matrix_Multiply(t, world, inverseBind);
    // The product is written over one of its own inputs, so matrix_Multiply has to tolerate that
    // aliasing.
    if (inverseModel)
        matrix_Multiply(t, inverseModel, t);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[4 * c + r] = t[4 * r + c];
    // With these constants, the fourth component in skin_Deform sums to the total weight for a
    // position and to zero for a normal.
    out[3] = out[7] = out[11] = 0.0f;
    out[12] = t[12];
    out[13] = t[13];
    out[14] = t[14];
    out[15] = 1.0f;
}

} // namespace

// Makes two allocations, the block and the rest pose, and returns null with nothing left allocated
// if either fails. V, B and W must fit in 16 bits, because the record stores them as u16 while the
// arrays are sized from the full values.
Skin *skin_Create(u32 V, u32 B, u32 W)
{
    MemoryInterface *mem = g_sys.memory;
    const SkinLayout l = skinLayout(V, B, W);
    if (l.size > 0x7fffffffu)
        return nullptr;
    u8 *block = (u8 *)mem->AllocAligned((u32)l.size, 16);
    if (!block)
        return nullptr;
    memset(block, 0, l.size);
    Skin *k = (Skin *)block;
    k->vertexCount = (u16)V;
    k->boneCount = (u16)B;
    k->maxInfluences = (u16)W;
    k->bones = (void **)(block + l.bones);
    k->vertices = (SkinVertex *)(block + l.vertices);
    k->inverseBind = (float(*)[16])(block + l.inverseBind);
    k->palette = (float(*)[16])(block + l.palette);
    k->paletteRows = (float(*)[12])(block + l.paletteRows);
    k->bindMatrices = (float(*)[16])(block + l.bindMatrices);
    k->boneNodes = (u16 *)(block + l.boneNodes);
    k->bindings = block + l.bindings;
    float *weights = (float *)(block + l.weights);
    u16 *numbers = (u16 *)(block + l.boneNumbers);
    // Each vertex gets a fixed slice of W slots in the shared arrays: with W = 4, vertex 2 starts
    // at slot 8.
    for (u32 v = 0; v < V; v++) {
        k->vertices[v].weights = weights + (uintptr_t)v * W;
        k->vertices[v].boneNumbers = numbers + (uintptr_t)v * W;
    }
    // 16 bytes of position and 16 of normal per vertex. The normals are the second half of this
    // one allocation, so only restPositions is ever freed.
    u32 rest = V ? V * 32u : 32u;
    u8 *restBlock = (u8 *)mem->AllocAligned(rest, 16);
    if (!restBlock) {
        mem->FreeAligned(block);
        return nullptr;
    }
    memset(restBlock, 0, rest);
    k->restPositions = (float(*)[4])restBlock;
    k->restNormals = (float(*)[4])(restBlock + (uintptr_t)V * 16);
    return k;
}

// The bind matrices must be filled in before this call. The mesh's vertices are copied as the rest
// pose because skin_Deform later overwrites the mesh's own arrays and must start from undeformed
// data every frame.
void skin_Bind(Skin *k, Mesh *m)
{
    for (u32 i = 0; i < k->boneCount; i++)
        matrix_Invert(k->inverseBind[i], k->bindMatrices[i]);
    u32 V = k->vertexCount < m->vertexCount ? k->vertexCount : m->vertexCount;
    if (m->positions)
        memcpy(k->restPositions, m->positions, (size_t)V * 16);
    if (m->normals)
        memcpy(k->restNormals, m->normals, (size_t)V * 16);
    memcpy(k->boundsMin, m->boxMin, sizeof k->boundsMin);
    memcpy(k->boundsMax, m->boxMax, sizeof k->boundsMax);
    m->skin = k;
}

// A shallow copy: apart from the record and the bone table, every array is still the source's, so
// the source must outlive the clone. skin_Free releases restPositions whenever it is set, so a
// clone still carrying the shared pointer must not go through it.
Skin *skin_Clone(const Skin *k)
{
    if (!k)
        return nullptr;
    const u32 size = (u32)(sizeof(Skin) + (uintptr_t)k->boneCount * sizeof(void *));
    u8 *block = (u8 *)g_sys.memory->AllocAligned(size, 16);
    if (!block)
        return nullptr;
    memset(block, 0, size);
    Skin *c = (Skin *)block;
    memcpy(c, k, sizeof(Skin));
    // The memcpy brought in the source's table pointer. Replacing it lets the clone follow other
    // bones; its entries start null.
    c->bones = (void **)(block + sizeof(Skin));
    // The copy holds its own reference to the skinning program, which its
    // owner gives back when it frees the copy.
    if (c->program)
        program_AddHolder(RESOURCE_VSHADER, (DriverProgram)c->program);
    return c;
}

void skin_Free(void *p)
{
    Skin *k = (Skin *)p;
    if (!k)
        return;
    MemoryInterface *mem = g_sys.memory;
    if (k->restPositions)
        mem->FreeAligned(k->restPositions);
    // The skin holds one reference to its skinning program (or clone).
    if (k->program)
        program_Release(RESOURCE_VSHADER, k->program);
    mem->FreeAligned(k);
}

// Blends each rest vertex through its bones' palette matrices. Both outputs need room for
// vertexCount entries and must not be the rest arrays, since they are cleared first. Without inv
// the result is in world space. Weights are used as stored, without normalising.
void skin_Deform(Skin *k, float (*out)[4], float (*outN)[4], const float *inv)
{
    for (u32 i = 0; i < k->boneCount; i++) {
        const float *world = (const float *)k->bones[i];
        // A bone without a matrix keeps its previous palette entry.
        if (world)
            paletteEntry(k->palette[i], world, k->inverseBind[i], inv);
    }
    const u32 V = k->vertexCount;
    memset(out, 0, (size_t)V * 16);
    if (outN)
        memset(outN, 0, (size_t)V * 16);
    for (u32 v = 0; v < V; v++) {
        const SkinVertex &sv = k->vertices[v];
        const float *p = k->restPositions[v];
        const float *n = k->restNormals[v];
        // A larger count would read into the next vertex's slice.
        u32 count = sv.influenceCount < k->maxInfluences ? sv.influenceCount : k->maxInfluences;
        for (u32 j = 0; j < count; j++) {
            u32 b = sv.boneNumbers[j];
            if (b >= k->boneCount)
                continue;
            const float w = sv.weights[j];
            // Example in x, without rotation: rest x = 1, one bone moved by 2 with weight 0.75 and
            // one unmoved with 0.25 give 0.75 * 3 + 0.25 * 1 = 2.5.
            const float *P = k->palette[b];
            for (int c = 0; c < 3; c++)
                out[v][c] += w * (P[c] * p[0] + P[4 + c] * p[1] + P[8 + c] * p[2] + P[12 + c]);
            out[v][3] += w * (P[3] * p[0] + P[7] * p[1] + P[11] * p[2] + P[15]);
            if (outN) {
                // Normals take no translation and are not brought back to unit length.
                for (int c = 0; c < 3; c++)
                    outN[v][c] += w * (P[c] * n[0] + P[4 + c] * n[1] + P[8 + c] * n[2]);
                outN[v][3] += w * (P[3] * n[0] + P[7] * n[1] + P[11] * n[2]);
            }
        }
    }
}

void scene_UpdateSkins(Scene *s)
{
    RenderState *rs = g_sys.render;
    if (!s || !rs || !rs->visibleNodes)
        return;
    for (u32 i = 0; i < rs->visibleCount; i++) {
        SceneNode *n = rs->visibleNodes[i];
        if (!n || !n->object || n->object->type != OBJECT_MESH || !n->object->data)
            continue;
        if (!((Mesh *)n->object->data)->skin)
            continue;
        Mesh *M = node_Mesh(n);
        Skin *K = (Skin *)M->skin;
        if (!K)
            continue;
        float inv[16];
        // Takes the bones' world positions into the mesh's space, where its box lies, and later
        // brings the deformed vertices there too.
        matrix_Invert(inv, node_MatrixSource(n)->matrix);
        bool bonesComplete = true;
        for (u32 b = 0; b < K->boneCount; b++) {
            // For a node with an instance mesh, the bone table is used as it stands.
            if (!n->instanceMesh) {
                // A bone number outside the scene's node table (or on a free
                // slot) has no matrix to follow.
                u32 node = K->boneNodes[b];
                SceneNode *bn = node < s->nodeCount ? &s->nodes[node] : nullptr;
                K->bones[b] = (bn && bn->object) ? (void *)node_MatrixSource(bn) : nullptr;
            }
            if (!K->bones[b])
                bonesComplete = false;
            // Restarting from the mesh's box at the first bone keeps one frame's growth out of the
            // next. Later bones add only their origins: a box reaching x = 1 with a bone at x = 3
            // gives a maximum of 3.
            if (b == 0) {
                memcpy(K->boundsMin, M->boxMin, sizeof K->boundsMin);
                memcpy(K->boundsMax, M->boxMax, sizeof K->boundsMax);
            } else if (K->bones[b]) {
                float p[4];
                matrix_TransformPoint(inv, (const float *)K->bones[b] + 12, p);
                p[3] = inv[15];
                for (int c = 0; c < 4; c++) {
                    if (p[c] < K->boundsMin[c])
                        K->boundsMin[c] = p[c];
                    if (p[c] > K->boundsMax[c])
                        K->boundsMax[c] = p[c];
                }
            }
        }
        // With a bone missing, the mesh keeps its last positions rather than being partly
        // deformed.
        if (K->mode == 0 && bonesComplete && M->positions) {
            skin_Deform(K, M->positions, (M->flags & MESH_LIT) ? M->normals : nullptr, inv);
            if (M->shadowCaster)
                shadow_CopyPositions(M);
        }
    }
}

// Target entries are left null for the caller to fill, with memory from AllocAligned, as keys_Free
// returns them through FreeAligned. Zero counts still allocate 4 bytes, so a null pointer can be
// read as failure.
KeyBlock *keys_Create(u32 F, u32 N, u32 C)
{
    MemoryInterface *mem = g_sys.memory;
    if ((u64)F * sizeof(KeyFrame) >= 0x7fffffffu || (u64)C * sizeof(void *) >= 0x7fffffffu)
        return nullptr;
    KeyBlock *k = (KeyBlock *)mem->Alloc(sizeof(KeyBlock));
    if (!k)
        return nullptr;
    memset(k, 0, sizeof *k);
    k->frameCount = F;
    k->vertexCount = N;
    k->targetCount = C;
    k->frames = (KeyFrame *)mem->Alloc(F ? F * (u32)sizeof(KeyFrame) : 4);
    k->targets = (float(**)[4])mem->Alloc(C ? C * (u32)sizeof(void *) : 4);
    k->scratch = (u32 *)mem->Alloc(C ? C * 4 : 4);
    bool ok = k->frames && k->targets && k->scratch;
    // Cleared even after a failed allocation, because keys_Free tells from null entries what was
    // never allocated: if frame 2 fails, it frees the weights of frames 0 and 1 and skips the
    // rest.
    if (k->frames)
        memset(k->frames, 0, F * sizeof(KeyFrame));
    if (k->targets)
        memset(k->targets, 0, C * sizeof(void *));
    for (u32 f = 0; ok && f < F; f++) {
        k->frames[f].weights = (float *)mem->Alloc(C ? C * 4 : 4);
        if (!k->frames[f].weights)
            ok = false;
        else
            memset(k->frames[f].weights, 0, C * 4);
    }
    if (!ok) {
        keys_Free(k);
        return nullptr;
    }
    return k;
}

// Also accepts a half-built block from keys_Create, hence the test of each array before walking
// it. Entries go before the arrays that hold their pointers.
void keys_Free(KeyBlock *k)
{
    if (!k)
        return;
    MemoryInterface *mem = g_sys.memory;
    for (u32 f = 0; k->frames && f < k->frameCount; f++)
        if (k->frames[f].weights)
            mem->Free(k->frames[f].weights);
    for (u32 c = 0; k->targets && c < k->targetCount; c++)
        if (k->targets[c])
            mem->FreeAligned(k->targets[c]);
    if (k->scratch)
        mem->Free(k->scratch);
    if (k->frames)
        mem->Free(k->frames);
    if (k->targets)
        mem->Free(k->targets);
    mem->Free(k);
}
