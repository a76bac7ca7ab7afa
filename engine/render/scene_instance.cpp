// Node instancing, model cloning and mesh preparation: instance nodes that
// share their source's object and copy its mesh only where an instance must
// differ (skins, shadow casters, asked-for copies), clones of a model's
// node chain with parents and skin bones pointed at the clones, child
// lists, and the preparation of a chain's meshes for the renderer.
#include "scene.h"

#include "memory_interface.h"
#include "mesh.h"
#include "render_standins.h"
#include "skin.h"
#include "vertex_program.h"
#include "system_context.h"

#include <string.h>

namespace {

// The position of node among the cloned nodes of the chain from first (the
// nodes with flag 0x40 are not counted), or -1 when it is not one of them.
i32 clonedPosition(const SceneNode *first, const SceneNode *node)
{
    i32 at = 0;
    for (const SceneNode *n = first; n; n = n->next) {
        if (n->flags & NODE_NO_CLONE)
            continue;
        if (n == node)
            return at;
        at++;
    }
    return -1;
}

SceneNode *cloneAt(SceneNode *firstClone, i32 position)
{
    SceneNode *c = firstClone;
    for (i32 i = 0; c && i < position; i++)
        c = c->next;
    return position >= 0 ? c : nullptr;
}

i32 prepareOne(SceneNode *n, u32 finishFlags)
{
    SceneObject *o = n->object;
    if (!o || o->type != OBJECT_MESH || !o->data)
        return -1;
    Mesh *B = (Mesh *)o->data;
    Mesh *I = n->instanceMesh;
    const Skin *baseSkin = (const Skin *)B->skin;
    bool needsProgram = B->keys || (baseSkin && baseSkin->mode == 0);
    if (I && !I->skin && !needsProgram) {
        I->driverBuffer = B->driverBuffer;
        if (I->materials && B->materials && I->materials != B->materials)
            memcpy(I->materials, B->materials, I->materialCount * sizeof(Material));
        return -1;
    }
    Mesh *M = I ? I : B;
    Skin *K = (Skin *)M->skin;
    if (K && K->mode == 0) {
        RenderState *rs = g_sys.render;
        u32 lights = (M->flags & MESH_LIT) && rs ? rs->programLightCount : 0;
        if (vp_SelectSkinProgram(K, mesh_GetVertexFormat(M), lights) == 0) {
            // Each material holds its own reference to the skin's program,
            // which it gives back when its textures are freed.
            for (u32 i = 0; M->materials && i < M->materialCount; i++) {
                Material &mat = M->materials[i];
                if (mat.vertexProgram == K->program)
                    continue;
                program_AddHolder(RESOURCE_VSHADER, (DriverProgram)K->program);
                program_Release(RESOURCE_VSHADER, (DriverProgram)mat.vertexProgram);
                mat.vertexProgram = K->program;
            }
            needsProgram = false;
        }
    }
    if (I) {
        I->driverBuffer = B->driverBuffer;
        i32 result = mesh_CreateDriverBuffer(I);
        if (I->materials && B->materials && I->materials != B->materials)
            memcpy(I->materials, B->materials, M->materialCount * sizeof(Material));
        return result;
    }
    u32 options = needsProgram ? (finishFlags & ~(u32)MESH_FINISH_SPLIT) : finishFlags;
    return (i32)mesh_Finalise(B, options);
}

} // namespace

SceneNode *node_Instance(Scene *s, SceneNode *src, u32 cloneFlags)
{
    SceneNode *n = scene_AllocNode(s);
    if (!n)
        return nullptr;
    SceneObject *o = src->object;
    n->object = o;
    if (o)
        o->refCount += 1;
    n->flags |= NODE_FRESH | NODE_OWN_MATRIX;
    // A source from another scene (the sky page clones planet-page nodes)
    // has no index in this one.
    n->sourceIndex = (src >= s->nodes && src < s->nodes + s->capacity) ? (i32)(src - s->nodes) : -1;
    if (!o || !o->data)
        return n;
    const ObjectHead *head = (const ObjectHead *)o->data;
    memcpy(n->matrix, head->matrix, sizeof n->matrix);
    memcpy(&n->key, &head->key, sizeof n->key);
    if (o->type != OBJECT_MESH)
        return n;
    Mesh *B = (Mesh *)o->data;
    if (B->skin) {
        const Skin *k = (const Skin *)B->skin;
        u32 flags = cloneFlags;
        if (k->mode == 0)
            flags |= 0x1 | 0x2;
        Mesh *c = mesh_Clone(B, flags);
        if (c) {
            Skin *own = skin_Clone(k);
            c->skin = own;
            if (own) {
                memcpy(own->boundsMin, c->boxMin, sizeof own->boundsMin);
                memcpy(own->boundsMax, c->boxMax, sizeof own->boundsMax);
            }
        }
        n->instanceMesh = c;
    } else if (B->shadowCaster || cloneFlags) {
        n->instanceMesh = mesh_Clone(B, cloneFlags);
    }
    return n;
}

SceneNode *node_CloneTree(Scene *s, SceneNode *first, Scene *srcScene, u32 cloneFlags)
{
    SceneNode *firstClone = nullptr, *last = nullptr;
    for (SceneNode *src = first; src; src = src->next) {
        if (src->flags & NODE_NO_CLONE)
            continue;
        SceneNode *c = node_Instance(s, src, cloneFlags);
        if (!c)
            return nullptr;
        if (last)
            last->next = c;
        else
            firstClone = c;
        last = c;
    }
    if (!firstClone)
        return nullptr;
    SceneNode *c = firstClone;
    for (SceneNode *src = first; src; src = src->next) {
        if (src->flags & NODE_NO_CLONE)
            continue;
        c->parent = src->parent ? cloneAt(firstClone, clonedPosition(first, src->parent)) : nullptr;
        c = c->next;
    }
    node_BuildChildList(s, firstClone);
    c = firstClone;
    for (SceneNode *src = first; src; src = src->next) {
        if (src->flags & NODE_NO_CLONE)
            continue;
        Skin *k = c->instanceMesh ? (Skin *)c->instanceMesh->skin : nullptr;
        const Mesh *B = (src->object && src->object->type == OBJECT_MESH) ? (const Mesh *)src->object->data : nullptr;
        const Skin *sk = B ? (const Skin *)B->skin : nullptr;
        if (k && sk && k->bones) {
            for (u32 i = 0; i < k->boneCount; i++) {
                // Bone numbers index the source scene's node table; one
                // outside it, or a bone that was not cloned, gets no bone.
                u32 node = sk->boneNodes[i];
                SceneNode *bone = (srcScene && node < srcScene->nodeCount) ? &srcScene->nodes[node] : nullptr;
                SceneNode *clone = bone ? cloneAt(firstClone, clonedPosition(first, bone)) : nullptr;
                k->bones[i] = clone ? (void *)node_MatrixSource(clone) : nullptr;
            }
        }
        c = c->next;
    }
    return firstClone;
}

void node_BuildChildList(Scene *s, SceneNode *n)
{
    u32 count = 0;
    for (u32 i = 0; i < s->nodeCount; i++)
        if (s->nodes[i].object && s->nodes[i].parent == n)
            count++;
    MemoryInterface *mem = g_sys.memory;
    if (n->children)
        mem->Free(n->children);
    n->children = (SceneNode **)mem->Alloc((count + 1) * (u32)sizeof(SceneNode *));
    if (!n->children)
        return;
    u32 at = 0;
    for (u32 i = 0; i < s->nodeCount; i++)
        if (s->nodes[i].object && s->nodes[i].parent == n)
            n->children[at++] = &s->nodes[i];
    n->children[at] = nullptr;
}

i32 node_PrepareMeshes(SceneNode *n, u32 finishFlags, i32 chained)
{
    i32 result = prepareOne(n, finishFlags);
    if (chained)
        for (SceneNode *next = n->next; next; next = next->next)
            prepareOne(next, finishFlags);
    return result;
}
