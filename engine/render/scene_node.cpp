// Scene nodes: taking and initialising node slots, the world-matrix update
// (dirty parents first), a node's part of the frame (frame lights with
// their blinking and callbacks, culling, the visible list), the node's
// render item, the release of nodes and objects, and the Kochanek-Bartels
// spline.
#include "scene.h"

#include "mesh.h"
#include "render_standins.h"
#include "shadow.h"
#include "sprite.h"
#include "skin.h"
#include "vertex_program.h"
#include "memory_interface.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

namespace {

// Aligned and plain blocks go back through different calls of the memory interface, so a block
// must be released by the helper that matches its allocation. Null is ignored here.
void freeAligned(void *p)
{
    if (p)
        g_sys.memory->FreeAligned(p);
}

void freePlain(void *p)
{
    if (p)
        g_sys.memory->Free(p);
}

// A fresh node's matrix and key: identity rotation, zero translation, unit
// scale, identity quaternion.
void initFresh(SceneNode *n)
{
    // The clearing comes first because it also empties the parent, child, object and instance
    // links that a reused slot may hold.
    memset(n, 0, sizeof *n);
    matrix_Identity(n->matrix);
    n->key.scale[0] = n->key.scale[1] = n->key.scale[2] = 1.0f;
    n->key.rotation.vector[3] = 1.0f;
    // Starting dirty makes the first update build the matrix from whatever key the caller stores
    // after this.
    n->flags = NODE_FRESH | NODE_DIRTY;
    n->kind = ROTATION_QUATERNION;
}

// Rebuilds one node's matrix from its key and composes its parent's onto
// it (the parent is taken as it stands).
void rebuildOne(SceneNode *n)
{
    // The result lands wherever node_MatrixSource points, so for a node without its own matrix
    // this rewrites the head of the object's data.
    ObjectHead *s = node_MatrixSource(n);
    matrix_FromTransformKey(s->matrix, &s->key, n->kind);
    n->flags &= ~(u16)NODE_DIRTY;
}

// Expects the node's matrix to hold only its own key's transform. Running it twice without
// rebuildOne between would apply the parent twice.
void composeParent(SceneNode *n)
{
    if (!n->parent)
        return;
    ObjectHead *s = node_MatrixSource(n);
    const ObjectHead *ps = node_MatrixSource(n->parent);
    // Such a node follows its parent's position but not its rotation or scale: an own offset of
    // (1, 0, 0) under a parent at (10, 5, 0) ends at (11, 5, 0), however the parent is turned.
    if (n->flags & NODE_TRANSLATE_ONLY) {
        for (int i = 0; i < 4; i++)
            s->matrix[12 + i] += ps->matrix[12 + i];
    } else {
        matrix_Multiply(s->matrix, ps->matrix, s->matrix);
    }
}

// The box a mesh is culled by: the skin's bounds when it has a skin.
const float *cullBox(const Mesh *m) { return m->skin ? (const float *)m->skin : m->boxMin; }

// A full list drops the node for this pass. The callers here ignore the result, so such a node
// simply gets no render item.
bool appendVisible(RenderState *rs, SceneNode *n)
{
    if (rs->visibleCount >= rs->visibleCapacity || !rs->visibleNodes)
        return false;
    rs->visibleNodes[rs->visibleCount++] = n;
    return true;
}

// Mesh flags that exempt a mesh from culling.
const u32 kNeverCulledMesh = 0x10001040u;

} // namespace

// A slot is free when its object is null, and the lowest free one is taken. The caller must set
// the object before the next call, or the same slot is handed out again.
SceneNode *scene_AllocNode(Scene *s)
{
    if (!s || !s->nodes)
        return nullptr;
    for (u32 i = 0; i < s->capacity; i++) {
        SceneNode *n = &s->nodes[i];
        if (n->object)
            continue;
        initFresh(n);
        // nodeCount is one past the highest slot ever taken, not the number of live nodes:
        // refilling slot 1 while slot 2 is in use leaves it at 3. Loops over the table therefore
        // have to test the object.
        if (s->nodeCount < i + 1)
            s->nodeCount = (u16)(i + 1);
        return n;
    }
    return nullptr;
}

SceneNode *scene_AddNode(Scene *s, SceneObject *object, i32, u32 userValue)
{
    if (!object)
        return nullptr;
    SceneNode *n = scene_AllocNode(s);
    if (!n)
        return nullptr;
    n->object = object;
    object->refCount += 1;
    n->flags |= NODE_DIRTY;
    n->userValue = userValue;
    // The first node to place an object uses the matrix in the object's data. Later nodes of the
    // same object keep their own, so that moving one does not move the others; theirs starts from
    // the fresh key, not from the object's.
    if (object->flags & OBJECT_PLACED)
        n->flags |= NODE_OWN_MATRIX;
    object->flags |= OBJECT_PLACED;
    // The kind tells matrix_FromTransformKey how to read the key's rotation, so it has to agree
    // with the object's type.
    n->kind = object->type == OBJECT_CAMERA  ? ROTATION_TARGET_FROM
              : object->type == OBJECT_LIGHT ? ROTATION_DIRECTION
                                             : ROTATION_QUATERNION;
    return n;
}

// Both casts rely on SceneNode and the object's data starting with the same matrix and key layout
// as ObjectHead. Moving those fields in either would break every caller.
ObjectHead *node_MatrixSource(SceneNode *n)
{
    if ((n->flags & NODE_OWN_MATRIX) || !n->object || !n->object->data)
        return (ObjectHead *)n;
    return (ObjectHead *)n->object->data;
}

// The object's type is not checked, so callers must know it is a mesh before they use the result.
Mesh *node_Mesh(const SceneNode *n)
{
    if (n->instanceMesh)
        return n->instanceMesh;
    return n->object ? (Mesh *)n->object->data : nullptr;
}

// The node itself is rebuilt even when it is not marked dirty. The climb stops at the first clean
// parent, whose matrix is taken as final.
void node_UpdateMatrix(SceneNode *n)
{
    // Walk up through the dirty ancestors, rebuilding each from its key,
    // then compose from the top down. Each node's dirty mark is cleared
    // before its parent is looked at, so a parent chain that loops ends
    // where it comes back to a node already rebuilt.
    const u32 kDepth = 256;
    SceneNode *chain[kDepth];
    u32 depth = 0;
    SceneNode *cur = n;
    for (;;) {
        rebuildOne(cur);
        SceneNode *p = cur->parent;
        // With the chain full the climb also stops, and the current node is composed with its
        // parent as it stands.
        if (p && (p->flags & NODE_DIRTY) && depth < kDepth) {
            chain[depth++] = cur;
            cur = p;
            continue;
        }
        composeParent(cur);
        break;
    }
    // The last entry is the highest, so it is composed first. For a dirty node under dirty P under
    // clean G, P is composed with G above, then the node with P here.
    while (depth)
        composeParent(chain[--depth]);
}

// Returns 0 when the frame has no room for the light, 2 when it is switched off and 1 when it was
// added. The node needs an object with light data.
i32 light_AddToFrame(SceneNode *n)
{
    RenderState *rs = g_sys.render;
    Light *l = (Light *)n->object->data;
    void *source = node_MatrixSource(n);
    u32 t = rs->time;
    // Blinking is advanced before the capacity test, so a light keeps its rhythm even when the
    // frame lists are full. With offTime 700, a lit light due at 1000 and seen at 1001 goes off
    // until 1701; there is one change per call, however late it comes.
    if ((l->state & LIGHT_STATE_BLINKING) && t > l->nextToggle) {
        if (l->state & LIGHT_STATE_OFF) {
            l->nextToggle = t + l->onTime;
            l->state &= ~(u8)LIGHT_STATE_OFF;
        } else {
            l->nextToggle = t + l->offTime;
            l->state |= LIGHT_STATE_OFF;
        }
    }
    if (rs->frameLightCount >= rs->frameLightCapacity || !rs->frameLights || !rs->frameLightStates)
        return 0;
    if (l->state & LIGHT_STATE_OFF)
        return 2;
    u32 i = rs->frameLightCount;
    rs->frameLights[i] = l;
    rs->frameLightStates[i].light = l;
    // Only the address is kept. scene_QueueItems reads the matrix through it later, so the node
    // and its object must stay in place until then.
    rs->frameLightStates[i].matrixSource = source;
    if (l->callback && l->callbackData) {
        // The first argument is 0 the first time the callback runs for a light and 1 afterwards;
        // object_Free calls it with 2.
        l->callback((l->state & LIGHT_STATE_ANNOUNCED) ? 1 : 0, l, source);
        l->state |= LIGHT_STATE_ANNOUNCED;
    }
    rs->frameLightCount += 1;
    return 1;
}

// Returns 1 when the box is outside the frustum or the sphere looks too small. The box is four
// floats of minimum followed by four of maximum; a null centre leaves out the size test.
i32 node_IsCulled(const float box[8], const float matrix[16], const float *centre, float radius)
{
    RenderState *rs = g_sys.render;
    Box b;
    memcpy(b.min, box, 4 * sizeof(float));
    memcpy(b.max, box + 4, 4 * sizeof(float));
    if (!frustum_TestBox(&b, rs->viewport.frustum, matrix))
        return 1;
    if (centre) {
        // The longest matrix row gives the largest scale, so an unevenly scaled mesh is not judged
        // too small: radius 3 with scales 1, 2 and 0.5 counts as 6.
        float longest = 0.0f;
        for (int i = 0; i < 3; i++) {
            const float *row = matrix + 4 * i;
            float len = sqrtf(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
            if (len > longest)
                longest = len;
        }
        float r = radius * longest;
        float c[4];
        vec_TransformByNode(matrix, centre, c);
        // The size shrinks with distance: xScale 2, a transformed z of 10 and r of 6 give 1.2,
        // which is compared with smallObjectSize. The absolute value makes the sign of z
        // irrelevant.
        float size = fabsf(rs->viewport.xScale / c[2] * r);
        if (size < rs->smallObjectSize)
            return 1;
    }
    return 0;
}

// Expects a node with an object. The matrix is refreshed before the NODE_NO_ITEMS test, so a node
// that draws nothing still carries its children correctly.
void node_Render(SceneNode *n)
{
    RenderState *rs = g_sys.render;
    if (n->flags & NODE_HIDDEN)
        return;
    if (n->flags & NODE_DIRTY)
        node_UpdateMatrix(n);
    if (n->flags & NODE_NO_ITEMS)
        return;
    SceneObject *o = n->object;
    switch (o->type) {
    case OBJECT_LIGHT:
        // A light that is switched off returns 2 and is still listed as visible; only one that
        // found no room is left out.
        if (o->data && light_AddToFrame(n) != 0)
            appendVisible(rs, n);
        break;
    case OBJECT_MESH: {
        Mesh *m = node_Mesh(n);
        if (!m)
            break;
        if (!(n->flags & NODE_NEVER_CULLED) && !(m->flags & kNeverCulledMesh)) {
            // A skinned mesh is tested with the bounds at the start of its skin, since its own box
            // does not follow the bones. A culled node leaves the switch but still reaches the
            // callback below.
            if (node_IsCulled(cullBox(m), node_MatrixSource(n)->matrix, m->centre, m->radius)) {
                n->flags |= NODE_CULLED;
                rs->stats.objectsCulled += 1;
                break;
            }
        }
        // node_QueueItem reads this count later to tell whether any stencil marks were made in the
        // pass, so it must be complete before items are queued.
        if (m->flags & MESH_STENCIL_MARK)
            rs->stencilMarkCount += 1;
        appendVisible(rs, n);
        break;
    }
    case OBJECT_SPRITE_CLOUD: {
        Mesh *cloud = (Mesh *)o->data;
        if (!cloud)
            break;
        // The cloud is tested with the matrix in its own data, not through node_MatrixSource, and
        // is not added to the culled statistics.
        if (!(n->flags & NODE_NEVER_CULLED) &&
            node_IsCulled(cloud->boxMin, cloud->matrix, cloud->centre, cloud->radius)) {
            n->flags |= NODE_CULLED;
            break;
        }
        appendVisible(rs, n);
        break;
    }
    default: break;
    }
    if (o->callback)
        o->callback(1, n);
}

// lightView is 1 when light_RenderView gathers items for a shadow map and 0 for the camera's view.
void node_QueueItem(SceneNode *n, i32 lightView)
{
    RenderState *rs = g_sys.render;
    SceneObject *o = n->object;
    if (!o)
        return;
    if (o->type == OBJECT_SPRITE_CLOUD) {
        if (o->data)
            sprite_DrawCloud(o->data);
        return;
    }
    if (o->type != OBJECT_MESH)
        return;
    Mesh *m = node_Mesh(n);
    if (!m)
        return;
    ObjectHead *s = node_MatrixSource(n);
    bool stencil = rs->driver && (rs->driver->flags & RENDER_FLAG_STENCIL);
    bool castsShadow = (m->flags & 0x1040) && m->shadowCaster && stencil;
    bool receiverOnly = (m->flags & MESH_STENCIL_DRAW) && rs->stencilMarkCount == 0 && stencil;
    if (castsShadow) {
        // Shadow work is queued only for the camera's view, otherwise each light view would queue
        // it again. A caster also skips the culling below, because its shadow can be in view when
        // the mesh is not.
        if (lightView != 1)
            shadow_QueueForLights(m, n);
    } else if (!receiverOnly && !(n->flags & NODE_NEVER_CULLED)) {
        // The test uses the frustum now in the render state, so a node that passed in node_Render
        // can still be dropped here while a light's view is being gathered.
        if (node_IsCulled(cullBox(m), s->matrix, m->centre, m->radius)) {
            n->flags |= NODE_CULLED;
            rs->stats.objectsCulled += 1;
            return;
        }
    }
    if (!m->driverBuffer || rs->renderCount >= rs->renderCapacity || !rs->renderList)
        return;
    RenderItem &item = rs->renderList[rs->renderCount++];
    // The matrix is copied, so later changes to the node do not alter the queued item.
    memcpy(item.matrix, s->matrix, sizeof item.matrix);
    item.kind = RENDER_ITEM_MESH;
    item.object = (void *)m->driverBuffer;
    item.aux = m;
    float z[4];
    vec_TransformByNode(s->matrix, m->boxMin, z);
    // The depth is the transformed z of the box's minimum corner, not of the mesh's centre.
    item.depth = z[2];
}

// Works on the object's shared mesh and its buffer, even when the node has an instance mesh.
// Returns 0 when there was nothing to update.
i32 node_UpdateVertexBuffer(SceneNode *n, u32 flags)
{
    RenderState *rs = g_sys.render;
    if (!n->object || n->object->type != OBJECT_MESH || !n->object->data)
        return 0;
    Mesh *m = (Mesh *)n->object->data;
    if (!m->driverBuffer || !rs || !rs->driver)
        return 0;
    rs->driver->UpdateMeshBuffer(m->driverBuffer, m, flags);
    return 1;
}

// Gives up the node's reference and what the node owns, but never frees the object, even at a
// count of zero. Nodes must be freed before object_Free, since the comparisons below read the
// source mesh.
void node_Free(SceneNode *n)
{
    SceneObject *o = n->object;
    if (!o)
        return;
    if (o->refCount > 0)
        o->refCount -= 1;
    freePlain(n->children);
    n->children = nullptr;
    if (Mesh *inst = n->instanceMesh) {
        // An instance shares with its source every array it did not copy.
        Mesh *base = (o->type == OBJECT_MESH && o->data) ? (Mesh *)o->data : inst->source;
        // An array belongs to the instance only if its pointer differs from the source's. With
        // only the materials copied, the positions compare equal and are left alone while the
        // materials are freed.
        if (inst != base) {
            RenderState *rs = g_sys.render;
            if (inst->shadowCaster && (!base || inst->shadowCaster != base->shadowCaster))
                mesh_FreeShadowCaster(inst);
            if (inst->driverBuffer && (!base || inst->driverBuffer != base->driverBuffer) && rs && rs->driver)
                rs->driver->ReleaseMeshBuffer(inst->driverBuffer);
            if (!base || inst->positions != base->positions)
                freeAligned(inst->positions);
            if (!base || inst->normals != base->normals)
                freeAligned(inst->normals);
            if (!base || inst->materials != base->materials)
                freePlain(inst->materials);
            if (inst->skin && (!base || inst->skin != base->skin)) {
                // The copy shares its arrays with the source's skin but holds
                // its own reference to its program.
                program_Release(RESOURCE_VSHADER, (DriverProgram)((Skin *)inst->skin)->program);
                freeAligned(inst->skin);
            }
            freeAligned(inst);
        }
        n->instanceMesh = nullptr;
    }
    // The callback runs while the node still has its object, but its child list and instance mesh
    // are already gone.
    if (o->callback)
        o->callback(2, n);
    // Clearing the object is what marks the slot free for scene_AllocNode. The scene's nodeCount
    // stays as it is.
    memset(n, 0, sizeof *n);
}

// The reference count is not looked at, so the caller has to be sure that no node still uses the
// object.
void object_Free(SceneObject *o)
{
    if (!o)
        return;
    u32 size = object_DataSize(o->type);
    // The copy holds the same inner pointers, so what they lead to is freed and the caller must
    // not follow them in its block afterwards. If the copy cannot be allocated, nothing is freed.
    if ((o->flags & OBJECT_CALLER_DATA) && o->data) {
        // The caller keeps its block: free a copy and what it points to.
        void *copy = g_sys.memory->AllocAligned(size, 16);
        if (copy)
            memcpy(copy, o->data, size);
        o->data = copy;
    }
    if (o->data) {
        switch (o->type) {
        case OBJECT_LIGHT: {
            Light *l = (Light *)o->data;
            // The light hears of its end while its data and projector still exist; the source
            // argument is null.
            if (l->callback)
                l->callback(2, l, nullptr);
            if (l->projector) {
                // The material lives inside the projector's block, so its textures have to go
                // first.
                material_FreeTextures(&l->projector->material);
                freeAligned(l->projector);
            }
            freeAligned(l);
            break;
        }
        case OBJECT_MESH: {
            Mesh *m = (Mesh *)o->data;
            if (m->keys) {
                keys_Free(m->keys);
                m->keys = nullptr;
            }
            if (m->skin) {
                skin_Free(m->skin);
                m->skin = nullptr;
            }
            freePlain(m->faceImages);
            m->faceImages = nullptr;
            mesh_Free(m);
            break;
        }
        default: freeAligned(o->data); break;
        }
    }
    memset(o, 0, sizeof *o);
    // The type is set after the clearing, which would otherwise overwrite it.
    o->type = OBJECT_FREE;
}

// Interpolates from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the tangents. With tension
// and bias 0, points 0, 1, 2, 3 give both tangents 1, and t = 0.5 yields 1.5. A tension of 1 makes
// both tangents zero.
float tcb_Hermite(float p0, float p1, float p2, float p3, float t, float tension, float bias)
{
    float a = (1.0f - tension) * (1.0f + bias) * 0.5f;
    float b = (1.0f - tension) * (1.0f - bias) * 0.5f;
    float t1 = a * (p1 - p0) + b * (p2 - p1);
    float t2 = a * (p2 - p1) + b * (p3 - p2);
    float tt = t * t, ttt = tt * t;
    return (2 * ttt - 3 * tt + 1) * p1 + (3 * tt - 2 * ttt) * p2 + (ttt - 2 * tt + t) * t1 + (ttt - tt) * t2;
}

void tcb_EvaluateVector(float out[4], const float p0[4], const float p1[4], const float p2[4], const float p3[4],
                        float t, float tension, float bias)
{
    for (int c = 0; c < 3; c++)
        out[c] = tcb_Hermite(p0[c], p1[c], p2[c], p3[c], t, tension, bias);
    out[3] = 0.0f;
}

float *tcb_Evaluate(float out[4], const float (*P)[4], i32 n, float s, float tension, float bias)
{
    if (n <= 0 || !P) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return out;
    }
    // Outside 0..1 (or NaN) the window would leave the list.
    if (!(s >= 0.0f))
        s = 0.0f;
    if (s > 1.0f)
        s = 1.0f;
    // Short lists repeat their end points to fill the window of four, so two points give a curve
    // from the first to the second.
    switch (n) {
    case 1: memcpy(out, P[0], 4 * sizeof(float)); break;
    case 2: tcb_EvaluateVector(out, P[0], P[0], P[1], P[1], s, tension, bias); break;
    case 3: tcb_EvaluateVector(out, P[0], P[1], P[2], P[2], s, tension, bias); break;
    case 4: tcb_EvaluateVector(out, P[0], P[1], P[2], P[3], s, tension, bias); break;
    default: {
        float x = (float)n * s * 0.5f;
        i32 k = (i32)x;
        // Indexes past the end use the last point. With n = 8 and s = 1, k is 4 and the window
        // would start at 8, so all four become P[7] and the result is exactly that point.
        auto at = [&](i32 i) { return P[i < n - 1 ? i : n - 1]; };
        tcb_EvaluateVector(out, at(2 * k), at(2 * k + 1), at(2 * k + 2), at(2 * k + 3), x - (float)k, tension, bias);
        break;
    }
    }
    return out;
}
