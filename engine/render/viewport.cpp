// The viewport rectangle and its projection terms, render-target binding,
// and the screen-space quad.
#include "display.h"
#include "orq_trig.h"
#include "render_state.h"
#include "system_context.h"
#include "viewport.h"

namespace {

// The render target bound last (null: the frame buffer).
TextureRecord *s_renderTarget = nullptr;

inline Viewport *orDefault(Viewport *viewport) { return viewport ? viewport : &g_sys.render->viewport; }

} // namespace

void viewport_SetRect(Viewport *viewport, i32 x0, i32 y0, i32 x1, i32 y1, float near, float far)
{
    Viewport *vp = orDefault(viewport);
    vp->x0 = (float)x0;
    vp->y0 = (float)y0;
    vp->x1 = (float)x1;
    vp->y1 = (float)y1;
    if (near != 0.0f)
        vp->nearZ = -near;
    if (far != 0.0f)
        vp->farZ = -far;
}

// The rectangle is clamped to the screen, moving the centre with the edge
// that was cut; the render state learns whether anything is visible and
// whether the viewport covers the whole 2D clip rectangle.
void viewport_SetProjection(Viewport *viewport, i32 fieldOfView, float aspect)
{
    Viewport *vp = orDefault(viewport);
    RenderState *rs = g_sys.render;
    const DisplayState *ds = g_sys.display;

    const i32 h = (fieldOfView + 1) / 2;
    const float c = -0.5f * trig_Cos(h) / trig_Sin(h);
    float w = vp->x1 - vp->x0, hgt = vp->y1 - vp->y0;
    if (w == 0.0f)
        w = 1.0f;
    if (hgt == 0.0f)
        hgt = 1.0f;
    vp->xScale = w * c / aspect;
    vp->yScale = -hgt * c;
    if (ds->runtimeFlags & DISPLAY_RUN_FLIP_Y)
        vp->yScale = -vp->yScale;
    vp->xCentre = (vp->x1 + vp->x0 + 1.0f) * 0.5f;
    vp->yCentre = (vp->y1 + vp->y0 + 1.0f) * 0.5f;

    // A bound render target is the surface drawn to: a target larger than
    // the display keeps its whole rectangle and its centre.
    const float W = s_renderTarget ? (float)s_renderTarget->width : (float)ds->width;
    const float H = s_renderTarget ? (float)s_renderTarget->height : (float)ds->height;
    if (vp->x0 < 0.0f) {
        vp->xCentre += vp->x0;
        vp->x0 = 0.0f;
    }
    if (vp->y0 < 0.0f) {
        vp->yCentre += vp->y0;
        vp->y0 = 0.0f;
    }
    if (vp->x1 > W) {
        vp->xCentre += vp->x1 - W;
        vp->x1 = W;
    }
    if (vp->y1 > H) {
        vp->yCentre += vp->y1 - H;
        vp->y1 = H;
    }

    if (vp->y0 > H || vp->x0 > W || vp->x1 < 0.0f || vp->y1 < 0.0f)
        rs->flags |= RENDER_VIEWPORT_OUTSIDE;
    else
        rs->flags &= ~(u32)RENDER_VIEWPORT_OUTSIDE;
    if (vp->x0 == (float)ds->clipX0 && vp->x1 == (float)ds->clipX1 && vp->y0 == (float)ds->clipY0 &&
        vp->y1 == (float)ds->clipY1)
        rs->flags &= ~(u32)RENDER_PARTIAL_VIEWPORT;
    else
        rs->flags |= RENDER_PARTIAL_VIEWPORT;

    if (rs->flags & RENDER_DEPTH_NEAR_ONE) {
        const float n = -vp->nearZ, f = -vp->farZ;
        vp->depthScale = f * n / (n - f);
        vp->depthOffset = f / (n - f) + 1.0f;
    } else {
        vp->depthScale = -1.0f;
        vp->depthOffset = 0.0f;
    }
    vp->block14 = -1.0f;
    vp->block15 = 0.0f;
    vp->aspect = aspect;
    clip_SetProjection(vp->xCentre, vp->yCentre, vp->xScale, vp->yScale);
}

i32 viewport_SetRenderTarget(Viewport *viewport, TextureRecord *target, float aspect, u32 flags)
{
    Viewport *vp = orDefault(viewport);
    RenderState *rs = g_sys.render;
    const DisplayState *ds = g_sys.display;
    const i32 fov = rs->camera.fieldOfView ? rs->camera.fieldOfView : 512;
    if (target) {
        vp->x0 = 0.0f;
        vp->y0 = 0.0f;
        vp->x1 = (float)target->width - 1.0f;
        vp->y1 = (float)target->height - 1.0f;
    } else {
        vp->x0 = (float)ds->clipX0;
        vp->y0 = (float)ds->clipY0;
        vp->x1 = (float)ds->clipX1;
        vp->y1 = (float)ds->clipY1;
    }
    s_renderTarget = target;
    viewport_SetProjection(vp, fov, aspect);
    if (!rs->driver || !rs->driver->SetRenderTarget)
        return -1;
    return rs->driver->SetRenderTarget(target, flags);
}

TextureRecord *renderSystem_GetRenderTarget(void) { return s_renderTarget; }

// Depth 0 and -1 both mean "at the near edge of the depth range".
void quad_Build(Polygon *quad, const float corner0[3], const float corner1[2], u8 withUv)
{
    const Viewport &vp = g_sys.render->viewport;
    float z = corner0[2], w;
    if (z == 0.0f || z == -1.0f) {
        z = -1.0f;
        w = 0.99999f;
    } else {
        w = z * vp.depthScale + vp.depthOffset;
    }
    const float xs[4] = {corner0[0], corner0[0], corner1[0] + 1.0f, corner1[0] + 1.0f};
    const float ys[4] = {corner0[1], corner1[1] + 1.0f, corner1[1] + 1.0f, corner0[1]};
    for (int i = 0; i < 4; ++i) {
        float *p = quad->positions[i];
        p[0] = xs[i], p[1] = ys[i], p[2] = z, p[3] = w;
    }
    if (withUv) {
        static const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (u32 i = 0; i < 4; ++i)
            quad_SetUv(quad, i, uv[i]);
    }
}

void quad_SetUv(Polygon *quad, u32 vertex, const float uv[2])
{
    if (!quad->uvSets)
        return;
    for (u32 s = 0; quad->uvSets[s]; ++s) {
        quad->uvSets[s][vertex][0] = uv[0];
        quad->uvSets[s][vertex][1] = uv[1];
    }
}
