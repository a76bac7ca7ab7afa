// The shell scene's moon and its shadow on the Earth (see demo_shadow.h).
#include "demo_shadow.h"

#include "light.h"
#include "material.h"
#include "mesh.h"
#include "render_state.h"
#include "scene.h"
#include "shadow.h"
#include "sphere.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>

namespace {

const u32 MOON_RINGS = 16, MOON_SEGMENTS = 32;
const u8 MOON_GREY = 200;

// The moon's surface: lit, smooth, light grey, opaque.
void moonMaterial(Material *m)
{
    // Clearing first leaves every field not set below at zero, so nothing the sphere builder put
    // there survives.
    memset(m, 0, sizeof *m);
    snprintf(m->name, sizeof m->name, "%s", "moon");
    m->flags = 2u << 1;
    m->shading = 2;
    m->opacity = 255;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = MOON_GREY;
    material_Prepare(m);
}

} // namespace

void shadowDemo_Load(Scene *scene)
{
    // Both the driver's stencil capability and actual stencil bits in the viewport are required.
    // Leaving here, before any flag changes, keeps the scene as it was.
    RenderState *rs = g_sys.render;
    if (!scene || !rs || !rs->driver || !(rs->driver->flags & RENDER_FLAG_STENCIL) || !rs->viewport.stencilBits)
        return;
    // The sun casts shadows; the Earth receives them.
    for (u32 i = 0; i < scene->objectCount; i++) {
        // Every light object with data becomes a caster, but a mesh must be named exactly "earth"
        // to receive.
        SceneObject &o = scene->objects[i];
        if (o.type == OBJECT_LIGHT && o.data)
            ((Light *)o.data)->lightFlags |= LIGHT_CASTS_SHADOWS;
        else if (o.type == OBJECT_MESH && o.data && strncmp(o.name, "earth", sizeof o.name) == 0)
            mesh_SetFlags((Mesh *)o.data, ((Mesh *)o.data)->flags | MESH_SHADOW_RECEIVER);
    }

    SphereMesh sphere;
    sphere_Construct(&sphere);
    Mesh *m = sphere_BuildRound(&sphere, SHADOW_DEMO_MOON_RADIUS, MOON_RINGS, MOON_SEGMENTS, 1,
                                MESH_LIT | MESH_SHADOW_VOLUMES, FVF_XYZ | FVF_NORMAL);
    if (!m)
        return;
    for (u32 i = 0; i < m->materialCount; i++)
        moonMaterial(&m->materials[i]);
    mesh_UpdateFlagsFromMaterials(m);
    mesh_Finalise(m, 0x500);
    mesh_BuildShadowCaster(m, 0.00001f, nullptr);
    // A null caster is tolerated: the moon is still added, just without these cap flags.
    if (ShadowCaster *c = (ShadowCaster *)m->shadowCaster)
        c->flags |= SHADOW_FRONT_CAPS | SHADOW_BACK_CAPS;
    SceneObject *o = scene_AddObject(scene, "moon", OBJECT_MESH, m);
    // Until the scene accepts the object, the mesh belongs to this function, so only this failure
    // frees it.
    if (!o) {
        mesh_Free(m);
        return;
    }
    if (SceneNode *moon = scene_AddNode(scene, o, 0, 0)) {
        ObjectHead *h = node_MatrixSource(moon);
        // With the Earth at (0, 0, -3), the offset (-1.371, 0.457, 0.686) is 1.6 long, leaving 1.6
        // - 1 - 0.2 = 0.4 between the surfaces.
        h->key.position[0] = SHADOW_DEMO_MOON_X;
        h->key.position[1] = SHADOW_DEMO_MOON_Y;
        h->key.position[2] = SHADOW_DEMO_MOON_Z;
    }
}
