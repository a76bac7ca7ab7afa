// The common span loop of every filler, as a template over the filler's
// per-pixel operation: per line the first pixel and count from the two
// edges, the pre-step of every attribute to the first pixel centre, the
// columns outside the clip window skipped, then per pixel the depth test,
// the operation where it passes, and the attribute steps. Integer work
// only: the perspective terms are handled by the shared set-up code
// (sw_PerspectiveLine, sw_PerspectiveBlock), so that every build divides
// alike.
#ifndef ORQ_SW_SPAN_LOOP_H
#define ORQ_SW_SPAN_LOOP_H

#include "sw_driver.h"

// The float pre-step of a perspective span: the cursor's uq, vq, q at the
// first drawn pixel (fraction f of the first pixel centre, then skip
// pixels), and its u, v there.
void sw_PerspectiveLine(SoftSpanCursor &c, const SoftEdgeEntry *left, i32 f, i32 skip, i32 stages);

// Op: u32 op(u32 destination, const SoftSpanCursor &c) gives the pixel to
// store where the depth test passes. Stages: texture stages stepped (0-2);
// Colour: the four colour channels are stepped.
template <typename Pixel, int Stages, bool Colour, bool Persp, typename Op>
inline void sw_RunSpans(Op op)
{
    SoftRasterContext &r = sw.raster;
    const SoftEdgeEntry *left = r.leftEdge, *right = r.rightEdge;
    u8 *row = r.colourRow;
    i32 *depth = r.depthRow;
    for (i32 line = 0; line < r.lineCount; line++, left++, right++, row += r.colourPitch) {
        i32 *depthLine = depth;
        if (depth)
            depth += r.depthPitch;
        const i32 xs = left->x, xe = right->x;
        i32 first = (i32)(((i64)xs + 0xffff) >> 16);
        i32 count = (i32)(((i64)xe + 0xffff) >> 16) - first;
        if (count <= 0)
            continue;
        const i32 f = (i32)((((i64)xs + 0xffff) & ~(i64)0xffff) - xs);
        i32 skip = 0;
        if (first < r.spanX0) {
            skip = r.spanX0 - first;
            count -= skip;
            first = r.spanX0;
        }
        if (count > r.spanX1 + 1 - first)
            count = r.spanX1 + 1 - first;
        if (count <= 0)
            continue;
        SoftSpanCursor c;
        c.z = (u32)left->depth + (u32)(i32)(((i64)r.dzdx * f) >> 16) + (u32)r.dzdx * (u32)skip;
        if (Colour)
            for (int ch = 0; ch < 4; ch++)
                c.c[ch] = (i32)((u32)left->colour[ch] + (u32)(i32)(((i64)r.dcdx[ch] * f) >> 16) +
                                (u32)r.dcdx[ch] * (u32)skip);
        if (Persp) {
            sw_PerspectiveLine(c, left, f, skip, Stages);
        } else {
            for (int s = 0; s < Stages; s++) {
                const SoftStageRaster &st = r.stage[s];
                c.u[s] = (i32)((u32)left->uv[s][0] + (u32)(i32)(((i64)st.dudx * f) >> 16) + (u32)st.dudx * (u32)skip);
                c.v[s] = (i32)((u32)left->uv[s][1] + (u32)(i32)(((i64)st.dvdx * f) >> 16) + (u32)st.dvdx * (u32)skip);
            }
        }
        Pixel *p = (Pixel *)row + first;
        i32 *dp = depthLine ? depthLine + first : nullptr;
        i32 i = 0;
        while (i < count) {
            i32 block = count - i;
            if (Persp) {
                if (block > 16)
                    block = 16;
                sw_PerspectiveBlock(c, Stages);
            }
            for (i32 k = 0; k < block; k++, i++) {
                if (!dp || dp[i] < (i32)c.z) {
                    if (dp)
                        dp[i] = (i32)c.z;
                    p[i] = (Pixel)op((u32)p[i], c);
                }
                c.z += (u32)r.dzdx;
                if (Colour)
                    for (int ch = 0; ch < 4; ch++)
                        c.c[ch] = (i32)((u32)c.c[ch] + (u32)r.dcdx[ch]);
                for (int s = 0; s < Stages; s++) {
                    c.u[s] = (i32)((u32)c.u[s] + (u32)r.stage[s].dudx);
                    c.v[s] = (i32)((u32)c.v[s] + (u32)r.stage[s].dvdx);
                }
            }
            if (Persp)
                for (int s = 0; s < Stages; s++) {
                    c.u[s] = c.uEnd[s];
                    c.v[s] = c.vEnd[s];
                }
        }
    }
}

// Integer part of a 16.16 colour channel, masked to 0..255.
inline u32 sw_Channel(i32 c) { return ((u32)c >> 16) & 0xff; }

#endif
