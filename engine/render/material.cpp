// The material's own operations: tidying its flags for drawing, and giving
// back the textures, streams, names and programs it holds.
#include "material.h"

#include "resource_cache.h"
#include "system_context.h"
#include "texture_internal.h"
#include "vertex_program.h"

namespace {

// Counts one reference of the entry down; releases it with what it holds at 0.
void dropReference(ResourceEntry *e)
{
    if (e->refCount > 1) {
        e->refCount--;
        return;
    }
    e->refCount = 0;
    cache_ReleaseEntry(e);
}

} // namespace

void material_Prepare(Material *m)
{
    const u32 textureCount = (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
    if (m->shading == 13 || textureCount == 0)
        m->flags &= ~(u32)MATERIAL_UV_FROM_MESH;
    else if (!(m->flags & MATERIAL_TEXGEN_MASK))
        m->flags |= MATERIAL_UV_FROM_MESH;
    if ((m->flags & MATERIAL_TEXGEN_MASK) && textureCount == 0)
        m->flags &= ~(u32)MATERIAL_TEXGEN_MASK;
    if (m->shininess > 127)
        m->shininess = 127;
    switch (m->shading) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
    case 9: m->flags &= ~(u32)MATERIAL_TEXTURE_COUNT_MASK; break;
    case 13: {
        m->flags &= ~(u32)(MATERIAL_SHADE_MODE_MASK | MATERIAL_UV_FROM_MESH | MATERIAL_TEXGEN_MASK);
        RenderDriver *d = texture_Driver();
        if (d)
            m->options =
                (m->options & ~(u32)MATERIAL_OPT_MODE_MASK) | ((d->caps & RENDER_CAP_SOFTWARE_PATHS) ? 8u : 0u);
        break;
    }
    case 16: m->flags = (m->flags & ~(u32)MATERIAL_COMBINE_MASK) | (4u << MATERIAL_COMBINE_SHIFT); break;
    default: break;
    }
}

void material_FreeTextures(Material *m)
{
    // The name block is the material's own, render state or not.
    if (m->nameBlock) {
        g_sys.memory->Free(m->nameBlock);
        m->nameBlock = nullptr;
    }
    if (!g_sys.render) {
        return;
    }
    ResourceCache *cache = &g_sys.render->cache;
    // All six slots: a fifth or sixth stage's texture would otherwise stay
    // referenced in the cache and outlive the renderer.
    for (u32 i = 0; i < MATERIAL_SLOTS; i++) {
        TextureRecord *record = &m->textures[i];
        if (record->handle)
            texture_Release(record);
        if (m->streams[i])
            if (ResourceEntry *e = cache_FindHandle(cache, (uintptr_t)m->streams[i]))
                dropReference(e);
        record->handle = 0;
        m->streams[i] = nullptr;
    }
    if (m->nameBlock) {
        g_sys.memory->Free(m->nameBlock);
        m->nameBlock = nullptr;
    }
    // One reference per holder: a clone goes with its last holder, the
    // program with its entry's last reference.
    program_Release(RESOURCE_VSHADER, m->vertexProgram);
    program_Release(RESOURCE_PSHADER, m->pixelProgram);
    m->vertexProgram = nullptr;
    m->pixelProgram = nullptr;
}
