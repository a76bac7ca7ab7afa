// Scene pieces shared by the tests (see test_scene.h).
#include "test_scene.h"

#include "mesh.h"
#include "polygon.h"
#include "render_system.h"
#include "system_context.h"
#include "sphere.h"

#include <string.h>

// Null when the object cannot be added; the scene's active camera is then left as it was.
SceneNode *tst_AddCamera(Scene *scene, i32 fieldOfView)
{
    SceneObject *o = scene_AddObject(scene, "camera", OBJECT_CAMERA, nullptr);
    if (!o)
        return nullptr;
    Camera *c = (Camera *)o->data;
    matrix_Identity(c->matrix);
    c->fieldOfView = fieldOfView;
    SceneNode *n = scene_AddNode(scene, o, 0, 0);
    // Kind 0 is no rotation mode: the matrix update leaves the matrix.
    n->kind = 0;
    scene_SetCamera(scene, n);
    return n;
}

// The mesh is built and finished before it joins the scene, so a failed build returns null with
// the scene untouched.
SceneNode *tst_AddSphere(Scene *scene, float radius, float z, u32 rings, u32 segments, bool textured)
{
    SphereMesh sm;
    sphere_Construct(&sm);
    const u32 flags = MESH_LIT | (textured ? (u32)MESH_TEXTURED : 0u);
    const u32 format = FVF_XYZ | FVF_NORMAL | (textured ? (u32)FVF_TEX1 : 0u);
    Mesh *m = sphere_BuildRound(&sm, radius, rings, segments, 1, flags, format);
    if (!m)
        return nullptr;
    Material &mat = m->materials[0];
    // Fields not set below stay zero. The material must be complete before material_Prepare, and
    // the mesh takes its flags from it before being finalised.
    memset(&mat, 0, sizeof mat);
    mat.flags = (2u << 1) | (textured ? 1u << MATERIAL_TEXTURE_COUNT_SHIFT : 0u);
    mat.shading = textured ? 5 : 2;
    mat.opacity = 255;
    memset(mat.diffuse, 255, 3);
    material_Prepare(&mat);
    mesh_UpdateFlagsFromMaterials(m);
    mesh_Finalise(m, 0x500);
    SceneObject *o = scene_AddObject(scene, "sphere", OBJECT_MESH, m);
    SceneNode *n = scene_AddNode(scene, o, 0, 0);
    // The sphere is placed through the node's key, not its vertices: radius 1 at z = -5 spans -6
    // to -4, in front of the camera.
    node_MatrixSource(n)->key.position[2] = z;
    return n;
}

// Needs an installed renderer, as the driver is used unchecked. The scene is transformed before
// the sort, and the sort comes before the passes are drawn.
void tst_DrawFrame(Scene *scene)
{
    renderSystem_ResetFrame();
    g_sys.render->driver->BeginScene();
    scene_ClearBackground(scene);
    scene_Transform(scene, nullptr, 1, 1);
    renderSystem_SortFrame();
    renderSystem_RenderFrame();
}
