// The frame's line list: outcodes and Cohen-Sutherland clipping against the
// default viewport rectangle, the near clip of view-space segments, and the
// three ways a line is queued.
#include "lines.h"
#include "orq_math.h"
#include "render_state.h"
#include "system_context.h"

#include <string.h>

u32 line_Outcode(float x, float y)
{
    const Viewport &vp = g_sys.render->viewport;
    u32 code = 0;
    if (x < vp.x0)
        code |= OUTCODE_LEFT;
    if (y < vp.y0)
        code |= OUTCODE_TOP;
    if (x > vp.x1)
        code |= OUTCODE_RIGHT;
    if (y > vp.y1)
        code |= OUTCODE_BOTTOM;
    return code;
}

namespace {

// Cohen-Sutherland on points of `dims` floats (2: x, y; 3: with the depth
// value carried along). Each end stays in its own slot.
i32 clipSegment(float *a, float *b, int dims)
{
    const Viewport &vp = g_sys.render->viewport;
    u32 ca = line_Outcode(a[0], a[1]), cb = line_Outcode(b[0], b[1]);
    if (ca & cb)
        return 0;
    while (ca | cb) {
        const bool first = ca != 0;
        float *P = first ? a : b;
        const float *Q = first ? b : a;
        const u32 code = first ? ca : cb;
        int axis;
        float edge;
        if (code & OUTCODE_LEFT)
            axis = 0, edge = vp.x0;
        else if (code & OUTCODE_TOP)
            axis = 1, edge = vp.y0;
        else if (code & OUTCODE_RIGHT)
            axis = 0, edge = vp.x1;
        else
            axis = 1, edge = vp.y1;
        const float t = (edge - P[axis]) / (Q[axis] - P[axis]);
        for (int k = 0; k < dims; ++k)
            if (k != axis)
                P[k] += (Q[k] - P[k]) * t;
        P[axis] = edge;
        (first ? ca : cb) = line_Outcode(P[0], P[1]);
        if (ca & cb)
            return 0;
    }
    return 1;
}

} // namespace

i32 line_Clip2D(float a[2], float b[2]) { return clipSegment(a, b, 2); }

i32 line_ClipDepth(float a[4], float b[4]) { return clipSegment(a, b, 3); }

i32 line_Clip3D(float a[4], float b[4], const float from[4], const float to[4])
{
    memmove(a, from, 4 * sizeof(float));
    memmove(b, to, 4 * sizeof(float));
    return line_ClipDepth(a, b);
}

// The inside point is the first when it lies in front of the near plane.
void line_ClipNear(float pair[2][4])
{
    const float nearZ = g_sys.render->viewport.nearZ;
    const float *I = pair[0][2] < nearZ ? pair[0] : pair[1];
    float *O = I == pair[0] ? pair[1] : pair[0];
    const float t = (nearZ - I[2]) / (O[2] - I[2]);
    O[0] = I[0] + (O[0] - I[0]) * t;
    O[1] = I[1] + (O[1] - I[1]) * t;
    O[2] = nearZ;
}

// Through the batch transformer with its current (camera) matrix: view
// space into clipIn 0 and 1, the projection into clipOut 0 and 1.
i32 line_ProjectWorld(float out[2][4], const float world[2][4])
{
    RenderState *rs = g_sys.render;
    rs->clipCodes[0] = rs->clipCodes[1] = 0;
    clip_SetAuxBuffer(const_cast<float(*)[4]>(world), 1);
    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
    clip_TransformBatch(0, 2, CLIP_BATCH_TRANSFORM);
    const float nearZ = rs->viewport.nearZ;
    const u32 behind = (rs->clipIn[0][2] >= nearZ ? 1u : 0u) | (rs->clipIn[1][2] >= nearZ ? 2u : 0u);
    if (behind == 3)
        return 0;
    if (behind)
        line_ClipNear(rs->clipIn);
    clip_TransformBatch(0, 2, CLIP_BATCH_PROJECT);
    for (int i = 0; i < 2; ++i) {
        out[i][0] = rs->clipOut[i][0];
        out[i][1] = rs->clipOut[i][1];
        out[i][2] = -rs->clipOut[i][2];
        out[i][3] = rs->clipOut[i][3];
    }
    return line_ClipDepth(out[0], out[1]);
}

namespace {

enum LineSource { LINE_3D, LINE_2D, LINE_WORLD };

// Clip into the next two positions and store the colours; a capacity of c
// holds at most c - 2 positions.
i32 addLine(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB, LineSource source)
{
    RenderState *rs = g_sys.render;
    LineList &list = rs->lines;
    const u32 n = list.count;
    if (n + 2 >= list.capacity)
        return 0;
    float(*pos)[4] = list.positions + n;
    if (source == LINE_WORLD) {
        memcpy(rs->clipIn[4], a, 4 * sizeof(float));
        memcpy(rs->clipIn[5], b, 4 * sizeof(float));
        if (!line_ProjectWorld(pos, rs->clipIn + 4))
            return 0;
    } else {
        if (!line_Clip3D(pos[0], pos[1], a, b))
            return 0;
        if (source == LINE_3D) {
            pos[0][2] = -1.0f / a[2];
            pos[1][2] = -1.0f / b[2];
        } else {
            pos[0][2] = a[2];
            pos[1][2] = b[2];
        }
    }
    list.colours[n] = *colourA;
    list.colours[n + 1] = *colourB;
    list.count = n + 2;
    return 1;
}

} // namespace

i32 line_Add3D(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB)
{
    return addLine(a, b, colourA, colourB, LINE_3D);
}

i32 line_Add2D(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB)
{
    return addLine(a, b, colourA, colourB, LINE_2D);
}

i32 line_AddWorld(const float a[4], const float b[4], const u32 *colourA, const u32 *colourB)
{
    return addLine(a, b, colourA, colourB, LINE_WORLD);
}
