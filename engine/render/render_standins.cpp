// Placeholder bodies for routines of modules still to come (see
// render_standins.h): no skin is deformed and no atlas
// built. The skin and key-block releases free the one block they are given
// so that scenes holding such records leak nothing.
#include "render_standins.h"

#include "memory_interface.h"
#include "mesh.h"
#include "system_context.h"

void scene_UpdateSkins(Scene *) {}

void skin_Free(void *skin)
{
    if (skin)
        g_sys.memory->FreeAligned(skin);
}

void keys_Free(KeyBlock *keys)
{
    if (keys)
        g_sys.memory->Free(keys);
}

i32 atlas_Build(Mesh *) { return 1; }

void render_SetPointStyle(f32, u32, u32) {}

void render_SetLineStyle(f32, u32, u32) {}
