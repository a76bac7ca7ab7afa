// Sky grid, colour schemes and flare elements.
#include "sky_grid.h"

#include <math.h>
#include <string.h>

#include "fileio.h"
#include "gui.h"
#include "lines.h"
#include "material.h"
#include "memory_interface.h"
#include "orq_math.h"
#include "render_state.h"
#include "sprite.h"
#include "system_context.h"
#include "viewport.h"

// Holds the sky grid's geometry and drawing, the widget colour schemes and the lens-flare
// elements. grid_Build must fill the three tables before grid_Draw, which turns one ring into
// twelve meridian circles and then queues the parallels. The flare functions share a linked list
// that flare_GetElement extends on demand, so setting an element can also create it. The colour
// schemes are independent of both.
float g_gridRing[GRID_RING_POINTS][4];
float g_gridParallelHeights[GRID_PARALLELS];
float g_gridParallels[GRID_PARALLELS][GRID_RING_POINTS][4];

namespace {

const f64 kRingStep = 0.1308997;           // 7.5 degrees
const f64 kParallelStep = 0.17453292;      // 10 degrees
const f64 kEngineUnits = 651.898646904404; // 4096 per turn

} // namespace

void grid_Build(void)
{
    for (i32 i = 0; i < GRID_RING_POINTS; ++i) {
        g_gridRing[i][0] = (float)(GRID_RADIUS * cos(i * kRingStep));
        g_gridRing[i][1] = (float)(GRID_RADIUS * sin(i * kRingStep));
        g_gridRing[i][2] = g_gridRing[i][3] = 0.0f;
    }
    // Rows 0 to 17 run from -90 to +80 degrees, so row 9 is the equator and row 0 shrinks to a
    // point. At 60 degrees (row 15) the ring is scaled by 0.5 to radius 5000 and stands at height
    // 8660.
    for (i32 k = -9; k <= 8; ++k) {
        const i32 row = k + 9;
        const f64 lat = k * kParallelStep;
        g_gridParallelHeights[row] = (float)(GRID_RADIUS * sin(lat));
        const float c = (float)cos(lat);
        for (i32 i = 0; i < GRID_RING_POINTS; ++i) {
            g_gridParallels[row][i][0] = c * g_gridRing[i][0];
            g_gridParallels[row][i][1] = c * g_gridRing[i][1];
            g_gridParallels[row][i][2] = g_gridParallels[row][i][3] = 0.0f;
        }
    }
}

void grid_Draw(f64 latitude, const u32 *colour, bool equatorial)
{
    if (!g_sys.render)
        return;
    // Radians to whole engine units, 4096 to a turn: 45 degrees becomes 512.
    const i32 lat = (i32)(latitude * kEngineUnits);
    Viewport &vp = g_sys.render->viewport;
    // Applies only while the grid's lines are queued; the end of the function sets -0.01, a fixed
    // value and not the one found here.
    vp.nearZ = -1.0f;
    float m[16], view[16];
    for (i32 k = 0; k < 12; ++k) {
        // Each ring is a full circle, so twelve steps over half a turn cover all meridians.
        // Multiplying before dividing keeps the truncation under one unit: k = 1 gives 170, k = 11
        // gives 1877.
        const i32 meridian = 2048 * k / 12;
        matrix_Identity(m);
        if (equatorial) {
            matrix_RotateY(m, meridian);
            matrix_RotateLocal(m, lat + 1024);
        } else {
            // The horizontal grid does not depend on the latitude; only the equatorial branch
            // tilts by it.
            matrix_RotateX(m, 1024);
            matrix_RotateLocal(m, meridian);
            matrix_RotateLocal(m, 1024);
        }
        matrix_MulCamera(view, m);
        // Must precede the line_AddWorld calls, so that the ring's points are taken in the turned
        // frame.
        clip_SetViewMatrix(view);
        for (i32 i = 0; i < GRID_SEGMENTS; ++i)
            line_AddWorld(g_gridRing[i], g_gridRing[i + 1], colour, colour);
    }
    // The parallels, with the last meridian's transform: (x, height, y).
    for (i32 row = 0; row < GRID_PARALLELS; ++row) {
        // The last segment ends at point 48, which repeats point 0 and closes the circle.
        for (i32 i = 0; i < GRID_SEGMENTS; ++i) {
            const float a[4] = {g_gridParallels[row][i][0], g_gridParallelHeights[row], g_gridParallels[row][i][1],
                                0.0f};
            const float b[4] = {g_gridParallels[row][i + 1][0], g_gridParallelHeights[row],
                                g_gridParallels[row][i + 1][1], 0.0f};
            line_AddWorld(a, b, colour, colour);
        }
    }
    // Puts the camera's own view back, or whatever is drawn next would be placed in the grid's
    // frame.
    clip_SetViewMatrix(camera_GetViewMatrix());
    vp.nearZ = -0.01f;
}

void gui_ApplyColourScheme(Gui *gui, bool nightColours)
{
    static const u8 kDay[8][4] = {{255, 255, 255, 255}, {100, 100, 100, 240}, {255, 255, 255, 240},
                                  {128, 128, 100, 240}, {32, 32, 32, 240},    {255, 253, 253, 230},
                                  {0, 0, 0, 255},       {255, 253, 253, 127}};
    static const u8 kNight[8][4] = {{128, 0, 0, 255}, {0, 0, 0, 255},   {0, 0, 0, 255},   {128, 0, 0, 255},
                                    {128, 0, 0, 255}, {255, 0, 0, 255}, {253, 0, 0, 255}, {128, 0, 0, 128}};
    // Both tables have the same shape, so the size of one serves for either.
    memcpy(gui->colours, nightColours ? kNight : kDay, sizeof kDay);
    gui->fontBlend = 2;
    gui->fontBlendActive = 2;
    // The night scheme leaves skinBlend at whatever value it had.
    if (!nightColours)
        gui->skinBlend = 2;
}

FlareElement *flare_CreateElements(FlareSet *set, i32 count)
{
    set->lensFlare = flare_Create();
    if (!set->lensFlare || count < 1)
        return nullptr;
    FlareElement *last = nullptr;
    // Asking for the indices in rising order makes flare_GetElement append one element at a time.
    // With count below 1 the flare itself still exists, but null is returned.
    for (i32 i = 0; i < count; ++i)
        last = flare_GetElement(set, i);
    return last;
}

FlareElement *flare_GetElement(FlareSet *set, i32 i)
{
    if (!set->lensFlare)
        return nullptr;
    // Pointing at the link instead of the element lets the head and any later `next` be filled in
    // the same way. In a list of two, index 5 stops at the end and links a third element, not a
    // sixth.
    FlareElement **link = &set->lensFlare->elements;
    for (i32 k = 0; k < i && *link; ++k)
        link = &(*link)->next;
    if (*link)
        return *link;
    FlareElement *e = static_cast<FlareElement *>(g_sys.memory->Alloc(sizeof(FlareElement)));
    if (!e)
        return nullptr;
    // Zeroing also sets `next` to null, which ends the list once the element is linked.
    memset(e, 0, sizeof *e);
    *link = e;
    return e;
}

void flare_SetElement(FlareSet *set, i32 i, f32 position, f32 size, const u8 colour[4])
{
    FlareElement *e = flare_GetElement(set, i);
    if (!e)
        return;
    Material &m = e->sprite.material;
    // Only three bytes are taken; the fourth byte of colour is ignored and the opacity is always
    // 255.
    memcpy(m.diffuse, colour, 3);
    memcpy(m.specular, colour, 3);
    m.flags = (m.flags & ~0x00800000u) | 0x00600000u; // additive
    m.shading = 13;
    m.opacity = 255;
    e->alpha = 255;
    material_Prepare(&m);
    e->size = e->sprite.width = e->sprite.height = size * set->flareScale;
    e->offset = position * set->flarePositionScale;
    // The sprite points at the material inside its own element, so an element must not be copied
    // or moved in memory afterwards.
    e->sprite.polygon.material = &m;
    e->sprite.z = g_sys.render ? g_sys.render->viewport.nearZ : 0.0f;
    e->sprite.perspective = SPRITE_NEAR_PERSPECTIVE;
}

void flare_SetElementImage(FlareSet *set, i32 i, f32 position, f32 size, const u8 colour[4], const char *imageFile)
{
    FlareElement *e = flare_GetElement(set, i);
    if (!e)
        return;
    // The image is loaded first so that the colour, size and blend settings of flare_SetElement
    // are the ones that remain.
    sprite_Load(&e->sprite, &e->frame, imageFile, 16);
    flare_SetElement(set, i, position, size, colour);
    Material &m = e->sprite.material;
    memset(m.name, 0, sizeof m.name);
    const char *name = path_FileName(imageFile);
    strncpy(m.name, name ? name : "", sizeof m.name);
}
