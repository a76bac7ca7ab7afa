// The program's model (see demo_model.h). The file's first mesh is a tube
// skinned to four bones spaced along it; the bones become a chain of dummy
// nodes under the tube's node, and the chain is cloned twice with
// node_CloneTree, so each clone has its own deformed copy of the mesh and
// its own bones. The source chain itself stays hidden.
#include "demo_model.h"

#include "mesh.h"
#include "render_driver.h"
#include "scene.h"
#include "skin.h"
#include "system_context.h"
#include "timer.h"
#include "tlh.h"

#include <math.h>
#include <string.h>

namespace {

enum { MODEL_BONES = 4 };
// Length of the tube between its first and last bone (tlhwrite's demo model).
const float kLength = 3.0f;

struct ModelDemo {
    SceneNode *left, *right;           // the clones' tube nodes
    SceneNode *leftBones[MODEL_BONES]; // the left clone's bones
};
ModelDemo s_model;

// A node's key as a fresh record would hold it: unit scale, no turn.
void resetKey(ObjectHead *h)
{
    memset(&h->key, 0, sizeof h->key);
    h->key.scale[0] = h->key.scale[1] = h->key.scale[2] = 1.0f;
    h->key.rotation.vector[3] = 1.0f;
    matrix_Identity(h->matrix);
}

// A joint's turn about z at a time: always bent, by 0.05 to 0.2 radians,
// back and forth every four seconds whatever the frame rate.
void setBend(SceneNode *bone, u32 ms)
{
    const float a = 0.125f + 0.075f * sinf((float)(ms % 4000u) * (6.2831853f / 4000.0f));
    float *q = node_MatrixSource(bone)->key.rotation.vector;
    q[0] = q[1] = 0.0f;
    q[2] = -sinf(a * 0.5f);
    q[3] = cosf(a * 0.5f);
    bone->flags |= NODE_DIRTY;
}

void place(SceneNode *tube, float x)
{
    ObjectHead *h = node_MatrixSource(tube);
    h->key.position[0] = x;
    h->key.position[1] = MODEL_FOOT_Y;
    h->key.position[2] = MODEL_Z;
    tube->flags |= NODE_DIRTY;
}

} // namespace

void modelDemo_Load(Scene *s)
{
    memset(&s_model, 0, sizeof s_model);
    Mesh *m = mesh_LoadTlhFile("media/model.tlh");
    if (!m)
        return;
    Skin *k = (Skin *)m->skin;
    if (!k || k->boneCount != MODEL_BONES) {
        tlh_FreeMesh(m);
        return;
    }
    m->flags |= MESH_LIT;
    mesh_UpdateFlagsFromMaterials(m);
    SceneObject *mo = scene_AddObject(s, "model", OBJECT_MESH, m);
    SceneNode *tube = scene_AddNode(s, mo, 0, 0);
    if (!tube)
        return;
    // The bones: a chain of dummies under the tube, each one segment above
    // the one before; the skin follows them by their node numbers.
    SceneNode *prev = tube, *parent = tube;
    for (u32 i = 0; i < MODEL_BONES; i++) {
        SceneObject *bo = scene_AddObject(s, "bone", OBJECT_DUMMY, nullptr);
        SceneNode *b = bo ? scene_AddNode(s, bo, 0, 0) : nullptr;
        if (!b)
            return;
        resetKey(node_MatrixSource(b));
        node_MatrixSource(b)->key.position[1] = i ? kLength / (MODEL_BONES - 1) : 0.0f;
        b->parent = parent;
        k->boneNodes[i] = (u16)(b - s->nodes);
        prev->next = b;
        prev = parent = b;
    }
    // The source only serves as the model: its clones are what is drawn.
    node_PrepareMeshes(tube, MESH_FINISH_VERTEX_UVS | MESH_FINISH_SPLIT, 1);
    tube->flags |= NODE_HIDDEN;
    SceneNode *left = node_CloneTree(s, tube, s, 0);
    SceneNode *right = node_CloneTree(s, tube, s, 0);
    if (!left || !right)
        return;
    left->flags &= (u16)~NODE_HIDDEN;
    right->flags &= (u16)~NODE_HIDDEN;
    node_PrepareMeshes(left, MESH_FINISH_VERTEX_UVS | MESH_FINISH_SPLIT, 1);
    node_PrepareMeshes(right, MESH_FINISH_VERTEX_UVS | MESH_FINISH_SPLIT, 1);
    place(left, MODEL_LEFT_X);
    place(right, MODEL_RIGHT_X);
    SceneNode *b = left->next;
    for (u32 i = 0; i < MODEL_BONES && b; i++, b = b->next)
        s_model.leftBones[i] = b;
    s_model.left = left;
    s_model.right = right;
    modelDemo_Frame(0);
}

void modelDemo_Frame(u32)
{
    RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    if (!s_model.left || !d)
        return;
    // The skin pass of this frame's transform deformed the clones' own
    // copies in software: their positions and normals go to the renderer.
    SceneNode *clones[2] = {s_model.left, s_model.right};
    for (SceneNode *n : clones) {
        Mesh *m = n->instanceMesh;
        if (m && m->driverBuffer && d->UpdateMeshBuffer)
            d->UpdateMeshBuffer(m->driverBuffer, m, 0x1 | 0x2);
    }
    const u32 ms = sys_Milliseconds();
    for (u32 i = 1; i < MODEL_BONES; i++)
        if (s_model.leftBones[i])
            setBend(s_model.leftBones[i], ms);
}

void modelDemo_Release(void) { memset(&s_model, 0, sizeof s_model); }
