// Lens flares: layout along the line through the screen centre, fading,
// the turning first element, and the two light callbacks.
#include "flare.h"

#include "memory_interface.h"
#include "orq_math.h"
#include "orq_trig.h"
#include "render_state.h"
#include "system_context.h"
#include "viewport.h"

#include <string.h>

namespace {

// Draws a chain of sprites along the line from a light's screen position through the screen
// centre, weaker as the light moves away from the centre. The two callbacks take the flare from
// the light's callback data, update the alpha stored in the light and pass it to flare_Draw. Since
// that alpha stays in the light between events, fades advance per call and not by elapsed time.
Material *drawnMaterial(FlareElement *e)
{
    return e->sprite.polygon.material ? e->sprite.polygon.material : &e->sprite.material;
}

// The light's world position: the translation row of the event's matrix.
const float *lightPosition(Light *light, void *matrixSource)
{
    const float *m = matrixSource ? static_cast<const float *>(matrixSource) : light->matrix;
    return m + 12;
}

} // namespace

LensFlare *flare_Create(void)
{
    LensFlare *f = static_cast<LensFlare *>(g_sys.memory->AllocAligned(sizeof(LensFlare), 16));
    if (!f)
        return nullptr;
    memset(f, 0, sizeof *f);
    f->fadeStep = 16;
    f->maxAlpha = 255;
    f->intensity = 255;
    const i32 width = g_sys.display ? g_sys.display->width : 0;
    // A full turn is 4096 steps, so crossing the whole width turns the first element once: at
    // width 640 the scale is 6.4, and x = 160 gives 1024, a quarter turn.
    f->angleScale = width > 0 ? 4096.0f / (float)width : 0.0f;
    return f;
}

void flare_Destroy(LensFlare *flare)
{
    if (!flare)
        return;
    for (FlareElement *e = flare->elements; e;) {
        // The link must be read before the element that holds it is freed.
        FlareElement *next = e->next;
        polygon_FreeStorage(&e->sprite.polygon);
        material_FreeTextures(&e->sprite.material);
        g_sys.memory->Free(e);
        e = next;
    }
    g_sys.memory->FreeAligned(flare);
}

i32 flare_Draw(LensFlare *flare, const float p[3], i32 alpha, u32 drawFlags)
{
    const Viewport &vp = g_sys.render->viewport;
    float e[4];
    vec_TransformByNode(nullptr, p, e);
    // Points in front of the camera have negative view z; the negated test also rejects NaN.
    if (!(e[2] < 0.0f))
        return 0;
    const float r = 1.0f / e[2];
    const float sx = vp.xScale * e[0] * r + vp.xCentre, sy = vp.yScale * e[1] * r + vp.yCentre;
    const float dx = vp.xCentre - sx, dy = vp.yCentre - sy;
    const float nx = dx / (vp.x1 - vp.x0), ny = dy / (vp.y1 - vp.y0);
    const float q = nx * nx + ny * ny;
    if (!(q < 1.0f))
        return 0;
    // q is the squared distance from the centre in fractions of the viewport size. At q = 0.25 and
    // alpha 255 this gives 191 * 255 >> 8 = 190.
    i32 a = (((i32)((1.0f - q) * 255.0f) * alpha) >> 8) & 255;
    // The program's intensity scales the whole flare (255 leaves it as is).
    const i32 intensity = flare->intensity < 0 ? 0 : flare->intensity > 255 ? 255 : flare->intensity;
    a = a * intensity / 255;
    if (flare->onAlpha)
        flare->onAlpha(flare, a);
    i32 result = 0;
    for (FlareElement *el = flare->elements; el; el = el->next) {
        if (el->size == 0.0f)
            continue;
        const bool first = el == flare->elements;
        const bool atLight = (flare->flags & FLARE_FIRST_AT_LIGHT) && first;
        const bool turning = (flare->flags & FLARE_FIRST_TURNS) && first;
        u32 ea = el->alpha;
        // An element pinned to the light keeps its own alpha, so neither the edge fade nor the
        // light's alpha dims it.
        if (!atLight)
            ea = (ea * (u32)a) >> 8;
        if (ea == 0)
            continue;
        Material *m = drawnMaterial(el);
        // Specular keeps the full colour and diffuse takes the dimmed copy, so repeated draws do
        // not darken it further.
        for (int c = 0; c < 3; ++c)
            m->diffuse[c] = (u8)((m->specular[c] * ea) >> 8);
        Sprite &s = el->sprite;
        // Offset 0 is the light, 1 the screen centre and 2 the mirrored point beyond it.
        s.x = sx + el->offset * dx;
        s.y = sy + el->offset * dy;
        if (atLight) {
            s.z = e[2];
            s.perspective = -r;
        } else {
            s.z = vp.nearZ;
            s.perspective = SPRITE_NEAR_PERSPECTIVE;
        }
        if (turning) {
            const i32 angle = (i32)(flare->angleScale * sx);
            s.rotCos = trig_Cos(angle & 0xFFF);
            s.rotSin = trig_Cos((angle - 1024) & 0xFFF);
        }
        const u32 quad = SPRITE_QUAD_OWN_SIZE | (turning ? SPRITE_QUAD_ROTATED : SPRITE_QUAD_CENTRED) |
                         ((flare->flags & FLARE_NO_DEPTH) ? 0u : (u32)SPRITE_QUAD_DEPTH);
        sprite_BuildQuad(&s, nullptr, quad);
        result = sprite_Draw(&s, &el->frame, drawFlags);
    }
    return result;
}

void ORQ_CALL flare_OnLightFade(i32 event, Light *light, void *matrixSource)
{
    if (event != 0 && event != 1)
        return;
    LensFlare *flare = static_cast<LensFlare *>(light->callbackData);
    if (!flare)
        return;
    const float *p = lightPosition(light, matrixSource);
    frustum_TestSphere(p, flare->elements ? flare->elements->size : 0.0f);
    i32 alpha = light->flareAlpha;
    // Event 0 jumps to the maximum. With the defaults, event 1 climbs from 0 by 16 to 240 and then
    // lands on 255 without overshooting.
    if (event == 1 && alpha < flare->maxAlpha - flare->fadeStep)
        alpha += flare->fadeStep;
    else
        alpha = flare->maxAlpha;
    light->flareAlpha = (u8)alpha;
    flare_Draw(flare, p, alpha, 1);
}

void ORQ_CALL flare_OnLightVisible(i32 event, Light *light, void *matrixSource)
{
    LensFlare *flare = static_cast<LensFlare *>(light->callbackData);
    if (!flare)
        return;
    if (event == 2) {
        if (flare->flags & FLARE_DESTROY_WITH_LIGHT) {
            flare_Destroy(flare);
            // With the pointer cleared, later calls for this light return at the null check.
            light->callbackData = nullptr;
        }
        return;
    }
    if (event != 1)
        return;
    const float *pos = lightPosition(light, matrixSource);
    const float point[4] = {pos[0], pos[1], pos[2], 1.0f};
    const float v = flare_TestVisible(point, (u8)((flare->flags & FLARE_FINE_TEST) ? 1 : 0));
    i32 alpha = light->flareAlpha;
    // Alpha rises by steps but drops to a lower target at once: with maximum 255 and v = 0.5 the
    // target is 127, so 200 becomes 127. At v = 0 it falls by steps instead.
    if (v > 0.0f) {
        const i32 target = (i32)((float)flare->maxAlpha * v);
        alpha = alpha < target - flare->fadeStep ? alpha + flare->fadeStep : target;
    } else {
        alpha = alpha > flare->fadeStep ? alpha - flare->fadeStep : 0;
    }
    light->flareAlpha = (u8)alpha;
    flare_Draw(flare, pos, alpha, 1);
}
