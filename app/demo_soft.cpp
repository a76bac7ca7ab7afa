// The software renderer's 2D layer: the Earth map as a textured screen
// quad and as a sprite, queued on the frame's pending list each frame.
#include "demo_soft.h"

#include "material.h"
#include "polygon.h"
#include "render_driver.h"
#include "system_context.h"
#include "texture.h"

#include <string.h>

namespace {

// One screen rectangle that owns its arrays; queued as it is (the frame
// only points at it).
struct Rect {
    float positions[4][4];
    float uv[4][2];
    float (*sets[2])[2];
    Polygon polygon;
};

struct SoftLayer {
    bool loaded;
    Material quad;   // unlit, one stage: drawn by the span fillers
    Material sprite; // a sprite material: handed to the display's blitter
    Rect rects[2];
};
SoftLayer s_layer;

bool onSoftware()
{
    const RenderState *rs = g_sys.render;
    return rs && rs->driver && rs->driver->rendererKind == RENDERER_SOFTWARE;
}

void earthMaterial(Material *m, u8 shading)
{
    memset(m, 0, sizeof *m);
    m->flags = 1u | (1u << MATERIAL_TEXTURE_COUNT_SHIFT);
    m->shading = shading;
    m->opacity = 255;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 255;
    material_Prepare(m);
    material_LoadTexture(m, "earth.jpg", 1);
}

// A screen rectangle with the whole map on it.
void queueRect(Rect &l, Material *m, float x0, float y0, float x1, float y1)
{
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        l.positions[i][0] = corners[i][0];
        l.positions[i][1] = corners[i][1];
        l.positions[i][2] = -1.0f;
        l.positions[i][3] = 1.0f;
        l.uv[i][0] = uv[i][0];
        l.uv[i][1] = uv[i][1];
    }
    l.sets[0] = l.uv;
    l.sets[1] = nullptr;
    memset(&l.polygon, 0, sizeof l.polygon);
    l.polygon.count = 4;
    l.polygon.material = m;
    l.polygon.positions = l.positions;
    l.polygon.uvSets = l.sets;
    frame_AddPolygon(&l.polygon, 0);
}

} // namespace

void softDemo_Configure(const char *commandLine)
{
    if (!commandLine)
        return;
    while (*commandLine == ' ')
        commandLine++;
    if (strncmp(commandLine, "-software", 9) == 0 && (commandLine[9] == 0 || commandLine[9] == ' '))
        g_sys.rendererChoice = RENDERER_CHOICE_SOFTWARE;
}

void softDemo_Load(void)
{
    if (s_layer.loaded || !onSoftware())
        return;
    earthMaterial(&s_layer.quad, 5);
    earthMaterial(&s_layer.sprite, 13);
    s_layer.loaded = true;
}

// The software renderer clears depth over the region drawn since the
// per-frame reset; the shell clears after the scene has begun, when that
// region is still empty, so the frame's reset and a depth clear come here.
void softDemo_Frame(u32)
{
    if (!s_layer.loaded || !onSoftware())
        return;
    RenderDriver *d = g_sys.render->driver;
    d->Control(RENDER_CONTROL_FRAME, 0);
    d->Clear(nullptr, 0.0f, nullptr, 0);
    queueRect(s_layer.rects[0], &s_layer.quad, SOFT_DEMO_QUAD_X0, SOFT_DEMO_Y0, SOFT_DEMO_QUAD_X1, SOFT_DEMO_Y1);
    queueRect(s_layer.rects[1], &s_layer.sprite, SOFT_DEMO_SPRITE_X0, SOFT_DEMO_Y0, SOFT_DEMO_SPRITE_X1, SOFT_DEMO_Y1);
}

void softDemo_Release(void)
{
    if (!s_layer.loaded)
        return;
    material_FreeTextures(&s_layer.quad);
    material_FreeTextures(&s_layer.sprite);
    memset(&s_layer, 0, sizeof s_layer);
}
