// Host-side polygon clipping: against the camera's near plane in view space
// and against the viewport rectangle in screen space. Results live in frame
// pool records, with every vertex attribute carried along.
#include "material.h"
#include "polygon.h"
#include "render_state.h"
#include "system_context.h"

#include <string.h>

namespace {

inline u32 materialFlags(const Polygon *p) { return p->material ? p->material->flags : 0; }

inline u32 setCount(const Polygon *p) { return (materialFlags(p) >> MATERIAL_TEXTURE_COUNT_SHIFT) & 7; }

// The texture set i of both polygons, or false when either lacks it (the
// pool's format may carry fewer sets than a material's stage count).
inline bool bothSets(const Polygon *a, const Polygon *b, u32 i)
{
    return a->uvSets && b->uvSets && a->uvSets[i] && b->uvSets[i];
}

// Bytes c = ca + (cb - ca)·t of two colours, truncated toward zero.
u32 lerpColour(u32 ca, u32 cb, float t)
{
    u32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = (float)((ca >> shift) & 0xff), b = (float)((cb >> shift) & 0xff);
        out |= (u32)(i32)(a + (b - a) * t) << shift;
    }
    return out;
}

// The pool records' storage has a second colour bank (at index
// poolVertices while a clipper builds a record).
bool poolHasSpecular()
{
    const u32 format = g_sys.render->poolFormat ? g_sys.render->poolFormat : 0x66c2u;
    return (format & (FVF_DIFFUSE | FVF_SPECULAR)) == (FVF_DIFFUSE | FVF_SPECULAR);
}

// A polygon whose colour array holds a specular bank after its diffuse one.
inline bool hasSpecular(const Polygon *p) { return p->colours && (p->flags & POLYGON_SPECULAR_BANK); }

// Whether a polygon's storage holds a second colour bank: for pool records
// the pool's format says so (their flags are copied from other polygons).
bool storageHasSpecular(const Polygon *p)
{
    const RenderState *rs = g_sys.render;
    const uintptr_t at = (uintptr_t)p, first = (uintptr_t)rs->pool;
    if (rs->pool && at >= first && at <= (uintptr_t)(rs->pool + rs->poolCapacity))
        return p->colours && poolHasSpecular();
    return hasSpecular(p);
}

// After k vertices were written into a pool record, its second colour bank
// moves down from index poolVertices to index k.
void settleSpecularBank(Polygon *p, u32 k)
{
    const u32 vertices = g_sys.render->poolVertices;
    if (p->colours && poolHasSpecular() && k < vertices)
        memmove(p->colours + k, p->colours + vertices, k * sizeof(u32));
}

// Hand a record back to the pool when it was the last one handed out.
void giveBack(Polygon *p)
{
    RenderState *rs = g_sys.render;
    if (rs->poolUsed > 0 && p == &rs->pool[rs->poolUsed - 1])
        rs->poolUsed--;
}

} // namespace

void polygon_Copy(const Polygon *source, Polygon *target)
{
    const bool targetSpecular = storageHasSpecular(target);
    target->material = source->material;
    target->count = source->count;
    target->flags = source->flags;
    const u32 n = source->count;
    memcpy(target->positions, source->positions, n * sizeof(float[4]));
    if (!source->material)
        return;
    const u32 s = setCount(source);
    for (u32 i = 0; i < s && bothSets(source, target, i); ++i)
        memcpy(target->uvSets[i], source->uvSets[i], n * sizeof(float[2]));
    // Both banks, as far as both polygons have them.
    if ((source->material->flags & MATERIAL_SHADE_MODE_MASK) != 0 && source->colours && target->colours) {
        const u32 banks = hasSpecular(source) && targetSpecular ? 2 : 1;
        memcpy(target->colours, source->colours, n * banks * sizeof(u32));
    }
}

void clip_CopyVertex(u32 from, u32 to, Polygon *target, const Polygon *source)
{
    memcpy(target->positions[to], source->positions[from], sizeof(float[4]));
    if (!source->material)
        return;
    const u32 s = setCount(source);
    for (u32 i = 0; i < s && bothSets(source, target, i); ++i) {
        target->uvSets[i][to][0] = source->uvSets[i][from][0];
        target->uvSets[i][to][1] = source->uvSets[i][from][1];
    }
    if ((source->material->flags & MATERIAL_SHADE_MODE_MASK) == 4 && source->colours && target->colours) {
        target->colours[to] = source->colours[from];
        if (hasSpecular(source) && poolHasSpecular())
            target->colours[g_sys.render->poolVertices + to] = source->colours[source->count + from];
    }
}

// With a plane value the new vertex lies on that plane (near clipping);
// with 0 its depth comes from interpolating 1/z (screen clipping), and the
// material may ask for perspective-correct texture coordinates.
void clip_LerpVertex(const Polygon *source, Polygon *target, u32 a, u32 b, u32 to, float t, float plane)
{
    const Viewport &vp = g_sys.render->viewport;
    const float za = source->positions[a][2], zb = source->positions[b][2];
    float z;
    if (plane != 0.0f) {
        z = plane;
    } else {
        const float ia = 1.0f / za;
        z = 1.0f / (ia + (1.0f / zb - ia) * t);
    }
    float *out = target->positions[to];
    out[2] = z;
    out[3] = (1.0f / z) * vp.depthScale + vp.depthOffset;

    const u32 flags = materialFlags(source);
    const u32 s = setCount(source);
    for (u32 i = 0; i < s && bothSets(source, target, i); ++i) {
        const float *ua = source->uvSets[i][a], *ub = source->uvSets[i][b];
        target->uvSets[i][to][0] = ua[0] + (ub[0] - ua[0]) * t;
        target->uvSets[i][to][1] = ua[1] + (ub[1] - ua[1]) * t;
    }
    if (plane == 0.0f && (flags & MATERIAL_UV_FROM_MESH) && s > 0) {
        for (u32 i = 0; i < s && bothSets(source, target, i); ++i) {
            const float *ua = source->uvSets[i][a], *ub = source->uvSets[i][b];
            const float u0 = ua[0] / za, v0 = ua[1] / za;
            target->uvSets[i][to][0] = z * (u0 + (ub[0] / zb - u0) * t);
            target->uvSets[i][to][1] = z * (v0 + (ub[1] / zb - v0) * t);
        }
    }
    if ((flags & MATERIAL_SHADE_MODE_MASK) > 2 && source->colours && target->colours) {
        const u32 n = source->count;
        target->colours[to] = lerpColour(source->colours[a], source->colours[b], t);
        if (hasSpecular(source) && poolHasSpecular())
            target->colours[g_sys.render->poolVertices + to] =
                lerpColour(source->colours[n + a], source->colours[n + b], t);
    }
}

// Input: screen x, y, view z and depth w in the positions, and the
// vertices' slots in the clipper buffers (view-space clipIn, projected
// clipOut) in the indices. A result that would not fit a pool record is
// rejected before anything is written past its end.
Polygon *polygon_ClipNear(Polygon *polygon)
{
    RenderState *rs = g_sys.render;
    const u32 n = polygon->count;
    if (n == 0)
        return polygon;
    const float nearZ = rs->viewport.nearZ;
    u32 behind = 0;
    for (u32 i = 0; i < n; ++i)
        if (polygon->positions[i][2] > nearZ)
            behind++;
    if (behind == 0)
        return polygon;
    const u32 capacity = rs->poolVertices;
    if (n + 1 > capacity) {
        polygon->flags |= POLYGON_REJECTED;
        return polygon;
    }
    Polygon *rec = polygonPool_Get();
    if (!rec) {
        polygon->flags |= POLYGON_REJECTED;
        return nullptr;
    }
    polygon_Copy(polygon, rec);

    const Viewport &vp = rs->viewport;
    u32 k = 0;
    bool overflow = false;
    // Screen position of a view-space point on the near plane.
    auto onPlane = [&](const float *A, const float *B, float t) {
        const float x = A[0] + (B[0] - A[0]) * t, y = A[1] + (B[1] - A[1]) * t;
        rec->positions[k][0] = x * vp.xScale / nearZ + vp.xCentre;
        rec->positions[k][1] = y * vp.yScale / nearZ + vp.yCentre;
    };
    auto keep = [&](u32 cur, const float *B, const float *P) {
        clip_CopyVertex(cur, k, rec, polygon);
        rec->positions[k][0] = P[0];
        rec->positions[k][1] = P[1];
        rec->positions[k][2] = B[2];
    };
    for (u32 cur = 0, prev = n - 1; cur < n && !overflow; prev = cur++) {
        const float *A = rs->clipIn[polygon->indices[prev]];
        const float *B = rs->clipIn[polygon->indices[cur]];
        const float *P = rs->clipOut[polygon->indices[cur]];
        const bool aIn = A[2] < nearZ, bIn = B[2] < nearZ;
        if (aIn && bIn) {
            if (k >= capacity) {
                overflow = true;
                break;
            }
            keep(cur, B, P);
            k++;
        } else if (aIn) {
            if (k >= capacity) {
                overflow = true;
                break;
            }
            const float t = (nearZ - A[2]) / (B[2] - A[2]);
            onPlane(A, B, t);
            clip_LerpVertex(polygon, rec, prev, cur, k, t, nearZ);
            k++;
        } else if (bIn) {
            if (k + 1 >= capacity) {
                overflow = true;
                break;
            }
            const float t = (nearZ - B[2]) / (A[2] - B[2]);
            onPlane(B, A, t);
            clip_LerpVertex(polygon, rec, cur, prev, k, t, nearZ);
            k++;
            keep(cur, B, P);
            k++;
        }
    }
    if (overflow) {
        giveBack(rec);
        polygon->flags |= POLYGON_REJECTED;
        return polygon;
    }
    rec->count = (u16)k;
    settleSpecularBank(rec, k);
    if (k < 2) {
        giveBack(rec);
        polygon->flags |= POLYGON_REJECTED;
        return polygon;
    }
    rec->flags &= (u16) ~(POLYGON_REJECTED | POLYGON_STRIP);
    return rec;
}

namespace {

// One Sutherland-Hodgman pass against a single edge of the rectangle.
struct Edge {
    int axis; // 0: the edge is a vertical line x = value; 1: horizontal y = value
    float value;
    bool lower; // inside when the coordinate >= value, else when <= value
    bool inside(const float *p) const { return lower ? p[axis] >= value : p[axis] <= value; }
};

// Clip `from` against the edge into `to`; false when the result would not
// fit a pool record or has fewer than two vertices. The capacity is checked
// before each vertex is written.
bool clipPass(const Edge &e, const Polygon *from, Polygon *to)
{
    const u32 capacity = g_sys.render->poolVertices;
    const u32 n = from->count;
    const int a = e.axis, o = 1 - e.axis;
    u32 k = 0;
    for (u32 cur = 0, prev = n - 1; cur < n; prev = cur++) {
        const float *P = from->positions[prev], *C = from->positions[cur];
        const bool pIn = e.inside(P), cIn = e.inside(C);
        if (pIn && cIn) {
            if (k >= capacity)
                return false;
            clip_CopyVertex(cur, k++, to, from);
        } else if (pIn) {
            if (k >= capacity)
                return false;
            const float t = (e.value - P[a]) / (C[a] - P[a]);
            to->positions[k][a] = e.value;
            to->positions[k][o] = P[o] + (C[o] - P[o]) / (C[a] - P[a]) * (e.value - P[a]);
            clip_LerpVertex(from, to, prev, cur, k++, t, 0.0f);
        } else if (cIn) {
            if (k + 1 >= capacity)
                return false;
            const float t = (e.value - C[a]) / (P[a] - C[a]);
            to->positions[k][a] = e.value;
            to->positions[k][o] = C[o] + (P[o] - C[o]) / (P[a] - C[a]) * (e.value - C[a]);
            clip_LerpVertex(from, to, cur, prev, k++, t, 0.0f);
            clip_CopyVertex(cur, k++, to, from);
        }
    }
    to->count = (u16)k;
    settleSpecularBank(to, k);
    return k >= 2;
}

} // namespace

// The rectangle reaches one pixel past x1 and y1. The four passes ping-pong
// between the result record and the pool's spare record, so that the last
// pass writes into the result.
Polygon *polygon_ClipScreen(Polygon *polygon)
{
    RenderState *rs = g_sys.render;
    const Viewport &vp = rs->viewport;
    const float left = vp.x0, right = vp.x1 + 1.0f, top = vp.y0, bottom = vp.y1 + 1.0f;
    bool allInside = true;
    for (u32 i = 0; i < polygon->count && allInside; ++i) {
        const float *p = polygon->positions[i];
        allInside = p[0] >= left && p[0] <= right && p[1] >= top && p[1] <= bottom;
    }
    if (allInside)
        return polygon;
    polygon->flags |= POLYGON_REJECTED;
    if (polygon->count >= rs->poolVertices)
        return polygon;
    Polygon *rec = polygonPool_Get();
    if (!rec)
        return polygon;
    polygon_Copy(polygon, rec);
    Polygon *spare = &rs->pool[rs->poolCapacity];
    spare->material = rec->material;

    const Edge edges[4] = {{0, left, true}, {0, right, false}, {1, top, true}, {1, bottom, false}};
    Polygon *from = rec, *to = spare;
    for (const Edge &e : edges) {
        if (!clipPass(e, from, to)) {
            giveBack(rec);
            rec->flags |= POLYGON_REJECTED;
            return rec;
        }
        Polygon *t = from;
        from = to;
        to = t;
    }
    polygon->flags &= (u16)~POLYGON_REJECTED;
    rec->flags &= (u16) ~(POLYGON_REJECTED | POLYGON_STRIP);
    return rec;
}
