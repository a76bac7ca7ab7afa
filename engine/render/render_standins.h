// Routines of modules still to come that the render system, the meshes and
// the scenes call: skins and key
// blocks, face-image atlases. Until each module exists, render_standins.cpp gives it a body
// that does nothing (or releases only the memory block it is handed, so
// nothing leaks); delete a declaration and its body here when the real
// module defines it.
#ifndef ORQ_RENDER_STANDINS_H
#define ORQ_RENDER_STANDINS_H

#include "orq_types.h"

struct KeyBlock;
struct Mesh;
struct Scene;


// The per-frame skin pass over the visible nodes.
void scene_UpdateSkins(Scene *scene);
// Releases a skin record made by the skin builder.
void skin_Free(void *skin);
// Releases a morph key block.
void keys_Free(KeyBlock *keys);
// Builds and uploads the face-image atlas of every material of the mesh; 1.
i32 atlas_Build(Mesh *mesh);

// The render system's style of queued points and lines: the size (or
// width), then flags = (flags & ~clearBits) | setBits.
void render_SetPointStyle(f32 size, u32 clearBits, u32 setBits);
void render_SetLineStyle(f32 width, u32 clearBits, u32 setBits);

#endif
