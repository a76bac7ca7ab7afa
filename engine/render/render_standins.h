// Routines of modules still to come that the render system and the meshes
// call (the sprite blitter, the vertex-program generator, the shadow
// casters). Until each module exists, render_standins.cpp gives its
// routines bodies that do nothing (the program generator answers -2, no
// program); delete a declaration and its body here when the real module
// defines it.
#ifndef ORQ_RENDER_STANDINS_H
#define ORQ_RENDER_STANDINS_H

#include "orq_types.h"

// Installs the 2D sprite routine for the driver's path into the active
// DrawSprite slot (software paths non-zero: the direct blit).
void sprite_SetBlitHook(i32 softwarePaths);

struct Mesh;

// Builds the mesh's vertex program for the format and light count; -2 while
// no generator exists.
i32 mesh_CreateVertexProgram(Mesh *mesh, u32 vertexFormat, u32 lights);
// Gives a clone its own reference to the source's shadow caster.
void mesh_ShareShadowCaster(Mesh *clone, const Mesh *source);
// Releases the mesh's shadow caster and clears the pointer.
void mesh_FreeShadowCaster(Mesh *mesh);

#endif
