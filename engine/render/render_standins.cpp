// Placeholder bodies for routines of modules still to come (see
// render_standins.h): the sprite hook does nothing, so a frame reset keeps
// the driver's own DrawSprite entry; no vertex program is built; a mesh has
// no shadow caster to share or free, so the pointer is only cleared.
#include "render_standins.h"

#include "mesh.h"

void sprite_SetBlitHook(i32)
{
}

i32 mesh_CreateVertexProgram(Mesh *, u32, u32)
{
    return -2;
}

void mesh_ShareShadowCaster(Mesh *clone, const Mesh *)
{
    clone->shadowCaster = nullptr;
}

void mesh_FreeShadowCaster(Mesh *mesh)
{
    mesh->shadowCaster = nullptr;
}
