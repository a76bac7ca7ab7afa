// The polygon clipper of the software renderer: against the near and far
// planes in view depth and against the viewport rectangle in screen space
// (Sutherland-Hodgman), each stage writing a new polygon of the render
// state's pool with interpolated texture coordinates and colours.
#include "sw_driver.h"

#include <string.h>

namespace {

u32 stageCount(const Polygon *p)
{
    return p->material ? (p->material->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT : 0;
}

bool gouraud(const Polygon *p) { return p->material && ((p->material->flags & MATERIAL_SHADE_MODE_MASK) >> 1) >= 2; }

bool hasSet(const Polygon *p, u32 i)
{
    if (!p->uvSets)
        return false;
    for (u32 k = 0; k <= i; k++)
        if (!p->uvSets[k])
            return false;
    return true;
}

u32 lerpBytes(u32 a, u32 b, float t)
{
    u32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        const float ca = (float)((a >> s) & 0xff), cb = (float)((b >> s) & 0xff);
        out |= ((u32)(i32)(ca + (cb - ca) * t) & 0xff) << s;
    }
    return out;
}

// A pool polygon to build the result in, with the input's material, count
// and flags; null when the pool is used up.
Polygon *takePool(const Polygon *source)
{
    RenderState *rs = sw.render;
    if (!rs->pool || rs->poolUsed >= rs->poolCapacity)
        return nullptr;
    Polygon *p = &rs->pool[rs->poolUsed++];
    p->flags = (u16)(source->flags & ~POLYGON_REJECTED);
    p->material = source->material;
    p->count = 0;
    return p;
}

// The specular colours of a result built at index maxVerts follow its
// diffuse colours once its vertex count is known.
void settle(Polygon *p, u32 count)
{
    const u32 maxVerts = sw.render->poolVertices;
    p->count = (u16)count;
    if (p->colours && gouraud(p) && count < maxVerts)
        memmove(p->colours + count, p->colours + maxVerts, count * sizeof(u32));
}

struct Plane {
    bool screen; // screen stage: coordinate k against value
    int axis;    // 0 x, 1 y; view depth for the near and far stages
    float value;
    bool keepAbove; // inside when the coordinate is at or above the value
};

} // namespace

void sw_ClipCopyVertex(u32 from, u32 to, Polygon *dst, const Polygon *src)
{
    memcpy(dst->positions[to], src->positions[from], sizeof(float[4]));
    const u32 n = stageCount(src);
    for (u32 i = 0; i < n; i++)
        if (hasSet(src, i) && hasSet(dst, i)) {
            dst->uvSets[i][to][0] = src->uvSets[i][from][0];
            dst->uvSets[i][to][1] = src->uvSets[i][from][1];
        }
    if (gouraud(src) && src->colours && dst->colours) {
        dst->colours[to] = src->colours[from];
        dst->colours[sw.render->poolVertices + to] = src->colours[src->count + from];
    }
}

void sw_ClipLerpVertex(Polygon *dst, u32 i, const Polygon *src, float plane, float t, u32 k, u32 j)
{
    const Viewport &vp = sw.render->viewport;
    const float zi = src->positions[i][2], zj = src->positions[j][2];
    const float z = plane != 0.0f ? plane : 1.0f / ((1.0f / zj - 1.0f / zi) * t + 1.0f / zi);
    float *out = dst->positions[k];
    out[2] = z;
    out[3] = (1.0f / z) * vp.depthScale + vp.depthOffset;
    const u32 n = stageCount(src);
    for (u32 s = 0; s < n; s++) {
        if (!hasSet(src, s) || !hasSet(dst, s))
            continue;
        const float *a = src->uvSets[s][i], *b = src->uvSets[s][j];
        float u = a[0] + (b[0] - a[0]) * t, v = a[1] + (b[1] - a[1]) * t;
        if (plane == 0.0f) {
            u = z * ((b[0] / zj - a[0] / zi) * t + a[0] / zi);
            v = z * ((b[1] / zj - a[1] / zi) * t + a[1] / zi);
        }
        dst->uvSets[s][k][0] = u;
        dst->uvSets[s][k][1] = v;
    }
    if (gouraud(src) && src->colours && dst->colours) {
        dst->colours[k] = lerpBytes(src->colours[i], src->colours[j], t);
        dst->colours[sw.render->poolVertices + k] =
            lerpBytes(src->colours[src->count + i], src->colours[src->count + j], t);
    }
}

namespace {

// View-space x, y, z of a vertex: from the transformer's buffer when the
// polygon names its vertices, else from the screen position. The depth
// stages project with x = scale X / -z, the transformer with scale x / z:
// its x and y are negated here so that both give the same screen point.
void viewPosition(const Polygon *p, u32 v, float out[3])
{
    const RenderState *rs = sw.render;
    if (p->indices && rs->clipIn) {
        const float *q = rs->clipIn[p->indices[v]];
        out[0] = -q[0];
        out[1] = -q[1];
        out[2] = q[2];
        return;
    }
    const Viewport &vp = rs->viewport;
    const float z = p->positions[v][2];
    out[0] = vp.xScale != 0.0f ? (p->positions[v][0] - vp.xCentre) * -z / vp.xScale : 0.0f;
    out[1] = vp.yScale != 0.0f ? (p->positions[v][1] - vp.yCentre) * -z / vp.yScale : 0.0f;
    out[2] = z;
}

// One depth-plane stage: inside below the plane (near) or above it (far).
Polygon *clipDepth(Polygon *poly, float plane, bool insideBelow, bool capacityFirst)
{
    RenderState *rs = sw.render;
    const u32 n = poly->count, maxVerts = rs->poolVertices;
    auto inside = [&](u32 v) {
        float p[3];
        viewPosition(poly, v, p);
        return insideBelow ? p[2] < plane : p[2] > plane;
    };
    u32 outside = 0;
    auto capacity = [&]() { return n == 0 || n - 1 > maxVerts; };
    if (capacityFirst && capacity()) {
        poly->flags |= POLYGON_REJECTED;
        return poly;
    }
    for (u32 v = 0; v < n; v++)
        outside += inside(v) ? 0 : 1;
    if (outside == 0)
        return poly;
    if (!capacityFirst && capacity()) {
        poly->flags |= POLYGON_REJECTED;
        return poly;
    }
    Polygon *out = takePool(poly);
    if (!out) {
        poly->flags |= POLYGON_REJECTED;
        return poly;
    }
    const Viewport &vp = rs->viewport;
    u32 k = 0;
    for (u32 c = 0, p = n - 1; c < n; p = c, c++) {
        const bool pin = inside(p), cin = inside(c);
        if (pin != cin && k < maxVerts) {
            const u32 a = pin ? p : c, b = pin ? c : p; // a inside
            float A[3], B[3];
            viewPosition(poly, a, A);
            viewPosition(poly, b, B);
            const float t = (plane - A[2]) / (B[2] - A[2]);
            sw_ClipLerpVertex(out, a, poly, plane, t, k, b);
            const float X = A[0] + (B[0] - A[0]) * t, Y = A[1] + (B[1] - A[1]) * t;
            out->positions[k][0] = vp.xScale * (1.0f / -plane) * X + vp.xCentre;
            out->positions[k][1] = vp.yScale * (1.0f / -plane) * Y + vp.yCentre;
            k++;
        }
        if (cin && k < maxVerts)
            sw_ClipCopyVertex(c, k++, out, poly);
    }
    settle(out, k);
    if (k > 1 && k <= maxVerts) {
        out->flags &= (u16) ~(POLYGON_REJECTED | 0x80 | POLYGON_STRIP);
        return out;
    }
    poly->flags |= POLYGON_REJECTED;
    return poly;
}

// One screen pass from src into dst against one boundary.
u32 clipPass(const Polygon *src, Polygon *dst, int axis, float value, bool keepAbove)
{
    const u32 n = src->count, maxVerts = sw.render->poolVertices;
    auto inside = [&](u32 v) {
        const float c = src->positions[v][axis];
        return keepAbove ? c >= value : c <= value;
    };
    u32 k = 0;
    for (u32 c = 0, p = n - 1; c < n && n > 0; p = c, c++) {
        const bool pin = inside(p), cin = inside(c);
        if (pin != cin) {
            if (k > maxVerts)
                return k;
            const float *P = src->positions[p], *C = src->positions[c];
            const float t = (value - P[axis]) / (C[axis] - P[axis]);
            if (k < maxVerts) {
                sw_ClipLerpVertex(dst, p, src, 0.0f, t, k, c);
                dst->positions[k][axis] = value;
                dst->positions[k][1 - axis] = P[1 - axis] + (C[1 - axis] - P[1 - axis]) * t;
            }
            k++;
        }
        if (cin) {
            if (k < maxVerts)
                sw_ClipCopyVertex(c, k, dst, src);
            k++;
        }
    }
    return k;
}

} // namespace

Polygon *sw_ClipNear(Polygon *poly) { return clipDepth(poly, sw.render->viewport.nearZ, true, false); }

Polygon *sw_ClipFar(Polygon *poly) { return clipDepth(poly, sw.render->viewport.farZ, false, true); }

Polygon *sw_ClipScreen(Polygon *poly)
{
    RenderState *rs = sw.render;
    const Viewport &vp = rs->viewport;
    const float x0 = vp.x0, y0 = vp.y0, x1 = vp.x1 + 1, y1 = vp.y1 + 1;
    const u32 n = poly->count, maxVerts = rs->poolVertices;
    bool all = true;
    for (u32 v = 0; v < n; v++) {
        const float x = poly->positions[v][0], y = poly->positions[v][1];
        if (!(x >= x0 && x <= x1 && y >= y0 && y <= y1))
            all = false;
    }
    if (all)
        return poly;
    poly->flags |= POLYGON_REJECTED;
    if (n >= maxVerts || n < 3 || !rs->pool)
        return poly;
    Polygon *result = takePool(poly);
    if (!result)
        return poly;
    Polygon *scratch = &rs->pool[rs->poolCapacity];
    scratch->material = result->material;
    scratch->flags = result->flags;
    const struct {
        int axis;
        float value;
        bool keepAbove;
    } passes[4] = {{0, x0, true}, {0, x1, false}, {1, y0, true}, {1, y1, false}};
    const Polygon *src = poly;
    for (int i = 0; i < 4; i++) {
        Polygon *dst = (i & 1) ? result : scratch;
        const u32 k = clipPass(src, dst, passes[i].axis, passes[i].value, passes[i].keepAbove);
        if (k > maxVerts || k <= 1) {
            result->flags |= POLYGON_REJECTED;
            return result;
        }
        settle(dst, k);
        src = dst;
    }
    poly->flags &= (u16) ~(POLYGON_REJECTED | 0x80);
    result->flags &= (u16) ~(POLYGON_REJECTED | 0x80 | POLYGON_STRIP);
    return result;
}
