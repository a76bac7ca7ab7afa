// The shell's Earth with relief: the day map in stage 0, the normal map
// made at load from the relief map (tools/heightmap) in stage 1, drawn by
// the "dot3 shading with specular (point light)" script's programs.
#include "demo_bump.h"

#include "material.h"
#include "mesh.h"
#include "render_driver.h"
#include "render_state.h"
#include "shader.h"
#include "system_context.h"
#include "texture.h"

namespace {

Shader s_shader;
bool s_loaded;

} // namespace

void bumpDemo_Load(Mesh *earth)
{
    if (!earth)
        return;
    if (!s_loaded) {
        shader_Construct(&s_shader);
        s_loaded = true;
        shader_Load(&s_shader, "dot3spec.xml", true);
    }
    if (!s_shader.material.vertexProgram || !s_shader.material.pixelProgram)
        return;
    // The relief needs a second texture unit.
    RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    if (!d || !d->SetState || d->SetState(RENDER_STATE_MULTITEXTURE, 1) != 1)
        return;
    for (u32 i = 0; i < earth->materialCount; i++) {
        Material *m = &earth->materials[i];
        if (material_LoadTexture(m, "earthbump.png", 2 | TEX_NORMAL_MAP) != 0)
            continue;
        m->flags = (m->flags & ~(u32)MATERIAL_TEXTURE_COUNT_MASK) | (2u << MATERIAL_TEXTURE_COUNT_SHIFT);
        shader_SetupMaterial(&s_shader, m);
    }
}

void bumpDemo_Release(void)
{
    if (!s_loaded)
        return;
    shader_Destruct(&s_shader);
    s_loaded = false;
}
