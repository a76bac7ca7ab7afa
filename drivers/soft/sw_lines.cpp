// Points, one-pixel lines and read-back of the software renderer: the
// plotters by frame-buffer format and depth flag, the line clipper against
// the viewport inset by a pixel, the plain and anti-aliased line walkers,
// polygon outlines and points, the host's line and point lists, and
// ReadBuffer of depth and stencil.
#include "sw_driver.h"

#include <math.h>
#include <string.h>

// Turns points, lines and polygon outlines into single-pixel writes through the function pointers
// in sw_plotters. sw_SelectPlotters fills those slots and caches the writable window, so it must
// run before drawing and again after the target, clip rectangle or active depth buffer changes.
// The draw functions pack colours and hand vertices to the line slot, whose walkers clip, order
// and step them in fixed point; the point slots then do the bounds and depth tests. Larger depth
// values win, and a line has one colour, that of the end it starts from. Read-back bypasses all
// this and copies straight from the depth and stencil buffers.
SoftPlotters sw_plotters;

namespace {

// The window plotters may write: the display's clip rectangle within the
// drawing surface, and within the depth buffer while depth is tested.
struct Window {
    // All four bounds are inclusive. When x1 < x0 or y1 < y0 the window is empty and pixelAt
    // rejects every pixel.
    i32 x0, y0, x1, y1;
};

Window window(bool depth)
{
    const DisplayState *d = sw.display;
    i32 w = sw.target ? sw.target->width : d->width;
    i32 h = sw.target ? sw.target->height : d->height;
    // Depth rows are sw.width entries long, so on a wider surface a column past that would index
    // into the next depth row.
    if (depth) {
        w = w < sw.width ? w : sw.width;
        h = h < sw.height ? h : sw.height;
    }
    Window r;
    r.x0 = d->clipX0 > 0 ? d->clipX0 : 0;
    r.y0 = d->clipY0 > 0 ? d->clipY0 : 0;
    r.x1 = d->clipX1 < w - 1 ? d->clipX1 : w - 1;
    r.y1 = d->clipY1 < h - 1 ? d->clipY1 : h - 1;
    return r;
}

// A snapshot taken by sw_SelectPlotters; later changes to the clip rectangle do not reach it.
Window s_window;

// The pixel at (x, y) of the drawing page and its depth value, or null
// outside the window.
template <typename Pixel>
Pixel *pixelAt(i32 x, i32 y)
{
    if (x < s_window.x0 || x > s_window.x1 || y < s_window.y0 || y > s_window.y1 || !sw.pages[1].pixels)
        return nullptr;
    // The pitch counts bytes, so the row offset is added before the cast and x after it, in whole
    // pixels.
    return (Pixel *)(sw.pages[1].pixels + (size_t)y * sw.pages[1].pitch) + x;
}
// Makes no bounds check: callers must first get a non-null pixelAt for the same x and y, with a
// window selected for depth.
inline i32 *depthAt(i32 x, i32 y) { return sw.activeDepth + (size_t)y * sw.width + x; }

void ORQ_CALL point16(i32 x, i32 y, i32, const u32 *c)
{
    if (u16 *p = pixelAt<u16>(x, y))
        *p = (u16)*c;
}
void ORQ_CALL point16Depth(i32 x, i32 y, i32 z, const u32 *c)
{
    u16 *p = pixelAt<u16>(x, y);
    if (!p)
        return;
    i32 *d = depthAt(x, y);
    // The test is strict, so at equal depth the pixel drawn first stays.
    if (*d < z) {
        *d = z;
        *p = (u16)*c;
    }
}
void ORQ_CALL point32(i32 x, i32 y, i32, const u32 *c)
{
    if (u32 *p = pixelAt<u32>(x, y))
        *p = *c;
}
// Equal depths pass here, unlike the 16-bit plotter.
void ORQ_CALL point32Depth(i32 x, i32 y, i32 z, const u32 *c)
{
    u32 *p = pixelAt<u32>(x, y);
    if (!p)
        return;
    i32 *d = depthAt(x, y);
    if (z >= *d) {
        *d = z;
        *p = *c;
    }
}

inline u32 blendFactor(u32 dst, u32 src, u32 factor)
{
    // Without a blend routine the pixel is all or nothing: a factor of 128 or more writes the
    // source, less keeps the destination.
    return sw_combine.blendByFactor ? sw_combine.blendByFactor(dst, src, factor) : (factor >= 128 ? src : dst);
}
template <typename Pixel, bool Depth>
void ORQ_CALL antialiased(i32 x, i32 y, i32 z, const u32 *c, u32 coverage)
{
    Pixel *p = pixelAt<Pixel>(x, y);
    if (!p)
        return;
    // Depth is tested and stored before blending and regardless of coverage, so even a faint pixel
    // claims its depth.
    if (Depth) {
        i32 *d = depthAt(x, y);
        if (!(*d < z))
            return;
        *d = z;
    }
    *p = (Pixel)blendFactor(*p, *c, coverage >> 8);
}

// Cohen-Sutherland region bits against the inset rectangle.
u32 regionOf(const float *p, float x0, float y0, float x1, float y1)
{
    // Points exactly on an edge count as inside. A NaN coordinate fails every comparison and would
    // also give 0, which is why sw_ClipLine rejects NaN first.
    u32 code = 0;
    if (p[0] < x0)
        code |= 0x1;
    if (p[1] < y0)
        code |= 0x2;
    if (p[0] > x1)
        code |= 0x4;
    if (p[1] > y1)
        code |= 0x8;
    return code;
}

// Rounds 16.16 up to the next whole column: 0x18000 (1.5) gives 2, 0x10000 gives 1. The 64-bit
// argument keeps the addition from overflowing.
inline i32 lineOf(i64 t) { return (i32)((t + 0xffff) >> 16); }
// The scale is 65535, so whole coordinates land just below their 16.16 value: 10 becomes 655350
// rather than 655360. lineOf still gives 10, while a plain shift by 16 gives 9.
inline i32 toFixed(double v) { return sw_Nearest(65535.0 * v); }
// Scales by 2^29 and saturates, since converting an out-of-range double to i32 is undefined. NaN
// fails both limits and s == s, and becomes 0.
inline i32 toDepth(double v)
{
    const double s = v * 536870912.0;
    return s >= 2147483647.0 ? 0x7fffffff : s <= -2147483648.0 ? (i32)0x80000000 : s == s ? (i32)s : 0;
}

// The walk both line walkers share: the clipped, ordered endpoints, the
// first column, the column count and the stepped minor and depth values.
struct LineWalk {
    bool xMajor;
    i32 first, count; // columns [first, first + count)
    // Minor values are 16.16, but depth values are plain depth units per column, so the walkers
    // shift one and not the other.
    i64 minor, minorStep;
    i64 depth, depthStep;
    i32 startMajor, startMinor; // 16.16 of the first endpoint
    // Points at the caller's colour, so it must outlive the walk.
    const u32 *colour;
};

// Fills w and returns true only when at least one column is to be drawn; on false, w may be partly
// filled and must not be used.
bool setUpWalk(const float *a, const float *b, const u32 *ca, const u32 *cb, LineWalk &w)
{
    // Works on copies because sw_ClipLine moves endpoints in place and the caller's vertices are
    // const.
    float A[3] = {a[0], a[1], a[2]}, B[3] = {b[0], b[1], b[2]};
    if (!sw_ClipLine(A, B))
        return false;
    if (A[0] == B[0] && A[1] == B[1])
        return false;
    const float dx = B[0] - A[0], dy = B[1] - A[1];
    // Stepping along the longer axis keeps the minor step to about one pixel per column, so the
    // line has no gaps. A 45-degree tie walks y.
    w.xMajor = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
    const int M = w.xMajor ? 0 : 1, m = 1 - M;
    const float *s = A, *e = B;
    w.colour = ca;
    // Walking always ascends. The colour follows the swap, so the end with the lower major
    // coordinate decides the colour.
    if (B[M] < A[M]) {
        s = B, e = A;
        w.colour = cb;
    }
    const i32 ms = toFixed(s[M]), me = toFixed(e[M]);
    const i32 ns = toFixed(s[m]), ne = toFixed(e[m]);
    w.startMajor = ms;
    w.startMinor = ns;
    w.first = lineOf(ms);
    // The end column is excluded: from 10 to 13.5, lineOf gives 10 and 14, so count is 4 and
    // columns 10 to 13 are drawn. Ends that round up to the same column give no line.
    w.count = lineOf(me) - w.first;
    if (w.count <= 0)
        return false;
    const i64 extent = (i64)me - ms;
    if (extent <= 0)
        return false;
    // The distance from the start to the first whole column, used to advance minor and depth to
    // that column. A start of 0x14000 (1.25) gives 0xC000, three quarters of a step.
    const i64 frac = (((i64)ms + 0xffff) & ~(i64)0xffff) - ms;
    w.minorStep = (((i64)ne - ns) * 65536) / extent;
    w.minor = ns + ((w.minorStep * frac) >> 16);
    const i32 zs = toDepth(s[2]), ze = toDepth(e[2]);
    // The extent is 16.16, so multiplying by 65536 leaves depth units per column: a rise of 1000
    // over ten columns gives 100. The product needs 64 bits.
    w.depthStep = (((i64)ze - zs) * 65536) / extent;
    w.depth = zs + ((w.depthStep * frac) >> 16);
    return true;
}

// Undoes the axis choice of setUpWalk: for a y-major line the column is really the row.
inline void plotAt(const LineWalk &w, i32 column, i32 minor, i32 z, const u32 *c)
{
    if (w.xMajor)
        sw_plotters.point(column, minor, z, c);
    else
        sw_plotters.point(minor, column, z, c);
}
inline void coverAt(const LineWalk &w, i32 column, i32 minor, i32 z, const u32 *c, u32 coverage)
{
    if (w.xMajor)
        sw_plotters.antialiased(column, minor, z, c, coverage);
    else
        sw_plotters.antialiased(minor, column, z, c, coverage);
}

void packColour(u32 rgbWord, u32 *out)
{
    // Red is the low byte. The fourth byte is dropped, so any alpha bits of the display layout
    // stay zero.
    const u8 rgba[4] = {(u8)rgbWord, (u8)(rgbWord >> 8), (u8)(rgbWord >> 16), 0};
    *out = sw_PackColour(rgba);
}

u32 shadeModeOf(const Material *m) { return (m->flags & MATERIAL_SHADE_MODE_MASK) >> 1; }

// Widens the drawn region that sw_PrepareBuffers resets to empty and sw_Clear limits to the
// viewport before clearing depth. It uses unclipped positions; NaN coordinates leave it unchanged.
void growRegion(const Polygon *poly)
{
    SoftClipRect &c = sw.clip.current;
    for (u32 i = 0; i < poly->count; i++) {
        const float x = poly->positions[i][0], y = poly->positions[i][1];
        c.x0 = x < c.x0 ? x : c.x0;
        c.x1 = x > c.x1 ? x : c.x1;
        c.y0 = y < c.y0 ? y : c.y0;
        c.y1 = y > c.y1 ? y : c.y1;
    }
}

} // namespace

void sw_SelectPlotters(bool antialias, bool depth, i32 bitsPerPixel)
{
    const bool wide = bitsPerPixel >= 24;
    // A depth request without an active depth buffer falls back to the plain plotters. This must
    // precede window(), which would otherwise shrink to the depth buffer's size.
    depth = depth && sw.activeDepth;
    s_window = window(depth);
    if (wide) {
        sw_plotters.point = depth ? point32Depth : point32;
        sw_plotters.antialiased = depth ? antialiased<u32, true> : antialiased<u32, false>;
    } else {
        sw_plotters.point = depth ? point16Depth : point16;
        sw_plotters.antialiased = depth ? antialiased<u16, true> : antialiased<u16, false>;
    }
    sw_plotters.line = antialias ? sw_LineAntialiased : sw_LinePlain;
}

// Clips A and B in place, depth included, and returns 1 if a visible part remains, otherwise 0.
// The endpoints may be altered even when it returns 0.
i32 sw_ClipLine(float A[3], float B[3])
{
    const Viewport &v = sw.render->viewport;
    // The inset leaves room for the neighbouring pixel at row + 1 that the anti-aliased walker
    // writes.
    const float x0 = v.x0 + 1, y0 = v.y0 + 1, x1 = v.x1 - 1, y1 = v.y1 - 1;
    if (!(A[0] == A[0] && A[1] == A[1] && B[0] == B[0] && B[1] == B[1]))
        return 0;
    // Each pass moves one endpoint onto a boundary; four passes per endpoint
    // at most, so the loop ends even for endpoints at infinity.
    for (int pass = 0; pass < 8; pass++) {
        u32 ca = regionOf(A, x0, y0, x1, y1), cb = regionOf(B, x0, y0, x1, y1);
        if (!(ca | cb))
            return 1;
        // A shared bit means both ends lie beyond the same edge, so nothing can be visible.
        if (ca & cb)
            return 0;
        // Move the outside endpoint; each keeps its place (and its colour).
        float *P = ca ? A : B;
        const float *Q = ca ? B : A;
        const u32 code = ca ? ca : cb;
        const float dx = Q[0] - P[0], dy = Q[1] - P[1], dz = Q[2] - P[2];
        float t;
        // The divisor is never zero here: the other end lacks this bit, so it lies on the far side
        // of the edge or on it. With x0 = 1, moving (-3, 5) towards (5, 9) gives t = 4 / 8 and the
        // point (1, 7). The other edges work alike.
        if (code & 0x1) {
            t = (x0 - P[0]) / dx;
            P[0] = x0, P[1] += dy * t;
        } else if (code & 0x2) {
            t = (y0 - P[1]) / dy;
            P[1] = y0, P[0] += dx * t;
        } else if (code & 0x4) {
            t = (x1 - P[0]) / dx;
            P[0] = x1, P[1] += dy * t;
        } else {
            t = (y1 - P[1]) / dy;
            P[1] = y1, P[0] += dx * t;
        }
        P[2] += dz * t;
        // An infinite endpoint makes t infinity over infinity, which is NaN; such a line is
        // dropped.
        if (!(P[0] == P[0] && P[1] == P[1]))
            return 0;
    }
    return regionOf(A, x0, y0, x1, y1) == 0 && regionOf(B, x0, y0, x1, y1) == 0;
}

void ORQ_CALL sw_LineAntialiased(const float *a, const float *b, const u32 *ca, const u32 *cb)
{
    LineWalk w;
    if (!setUpWalk(a, b, ca, cb, w))
        return;
    i64 m = w.minor, z = w.depth;
    for (i32 k = 0; k < w.count; k++) {
        const i32 column = w.first + k;
        const i32 row = (i32)(m >> 16);
        const u32 frac = (u32)(m & 0xffff);
        // Two pixels share each column by the minor fraction: at 5.25, row 5 gets 0xbfff and row 6
        // gets 0x4000. The first and last columns get only the row + 1 pixel, which softens the
        // ends.
        if (k > 0 && k < w.count - 1)
            coverAt(w, column, row, (i32)z, w.colour, ~frac & 0xffff);
        coverAt(w, column, row + 1, (i32)z, w.colour, frac);
        m += w.minorStep;
        z += w.depthStep;
    }
}

void ORQ_CALL sw_LinePlain(const float *a, const float *b, const u32 *ca, const u32 *cb)
{
    LineWalk w;
    if (!setUpWalk(a, b, ca, cb, w))
        return;
    i64 m = w.minor, z = w.depth;
    // The first column is rounded up, so the cell holding the start is plotted separately: a start
    // at 10.5 plots column 10 here and the loop begins at 11.
    plotAt(w, w.startMajor >> 16, w.startMinor >> 16, (i32)z, w.colour);
    for (i32 k = 0; k < w.count; k++) {
        plotAt(w, w.first + k, (i32)(m >> 16), (i32)z, w.colour);
        m += w.minorStep;
        z += w.depthStep;
    }
}

void sw_DrawOutline(const Polygon *poly)
{
    const Material *m = poly->material;
    if (!m || !poly->positions || poly->count < 2 || !sw_plotters.line)
        return;
    growRegion(poly);
    const bool colourMode = (sw.raster.flags & SW_RASTER_COLOUR) != 0;
    const u32 mode = shadeModeOf(m);
    const u32 n = poly->count;
    u32 flat;
    const u8 diffuse[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 0};
    flat = sw_PackColour(diffuse);
    // Mode 1 takes the first colour entry for the whole outline and mode 2 one per vertex; higher
    // modes draw nothing. Without SW_RASTER_COLOUR every mode uses the diffuse colour.
    if (colourMode && mode == 1) {
        if (!poly->colours)
            return;
        packColour(poly->colours[0], &flat);
    } else if (colourMode && mode > 2) {
        return;
    }
    const bool perVertex = colourMode && mode == 2;
    if (perVertex && !poly->colours)
        return;
    // Starting prev at the last vertex draws the closing edge first: a triangle gives 0-2, 1-0,
    // 2-1.
    for (u32 i = 0, prev = n - 1; i < n; prev = i++) {
        // Polygon depth comes from component 3, whereas the host's lists below use component 2.
        const float A[3] = {poly->positions[i][0], poly->positions[i][1], poly->positions[i][3]};
        const float B[3] = {poly->positions[prev][0], poly->positions[prev][1], poly->positions[prev][3]};
        u32 ca = flat, cb = flat;
        if (perVertex) {
            packColour(poly->colours[i], &ca);
            packColour(poly->colours[prev], &cb);
        }
        sw_plotters.line(A, B, &ca, &cb);
    }
}

void sw_DrawPointsPolygon(const Polygon *poly)
{
    const Material *m = poly->material;
    if (!m || !poly->positions || !sw_plotters.point || !(sw.raster.flags & SW_RASTER_COLOUR))
        return;
    growRegion(poly);
    const u32 mode = shadeModeOf(m);
    if (mode > 2 || (mode > 0 && !poly->colours))
        return;
    const u8 diffuse[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 0};
    u32 c = sw_PackColour(diffuse);
    if (mode == 1)
        packColour(poly->colours[0], &c);
    for (u32 i = 0; i < poly->count; i++) {
        if (mode == 2)
            packColour(poly->colours[i], &c);
        const float *p = poly->positions[i];
        // Points skip sw_ClipLine; the plotter's window test alone discards those outside.
        sw_plotters.point(sw_Nearest(p[0]), sw_Nearest(p[1]), toDepth(p[3]), &c);
    }
}

// Colour words are R, G, B bytes in that order; they are written in the
// display's own layout. An odd line count leaves its last vertex unpaired
// and undrawn.
void ORQ_CALL sw_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32, float, u32)
{
    if (!positions || !colours || !sw_plotters.point)
        return;
    if (kind == RENDER_DRAW_POINTS) {
        for (u32 i = 0; i < count; i++) {
            // Points have no clipping step to drop NaN or infinity, so they are filtered before
            // rounding. Lines leave this to sw_ClipLine.
            if (!isfinite(positions[i][0]) || !isfinite(positions[i][1]))
                continue;
            u32 c;
            packColour(colours[i], &c);
            sw_plotters.point(sw_Nearest(positions[i][0]), sw_Nearest(positions[i][1]), toDepth(positions[i][2]), &c);
        }
    } else if (kind == RENDER_DRAW_LINES) {
        // Writing i + 1 < count rather than i < count - 1 avoids unsigned wrap-around when count
        // is 0.
        for (u32 i = 0; i + 1 < count; i += 2) {
            u32 ca, cb;
            packColour(colours[i], &ca);
            packColour(colours[i + 1], &cb);
            sw_plotters.line(positions[i], positions[i + 1], &ca, &cb);
        }
    }
}

// Lines read their colours as 3-byte entries at the vertex index; indices
// are bounded by nothing the slot receives, so the caller's arrays must
// cover every index.
i32 ORQ_CALL sw_DrawIndexedLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, const u32 *indices,
                                       u32 count, u32, float, u32)
{
    if (!positions || !colours || !indices || !sw_plotters.point)
        return 0;
    if (kind == RENDER_DRAW_POINTS) {
        for (u32 i = 0; i < count; i++) {
            const u32 v = indices[i];
            u32 c;
            // Points index the same array as whole 4-byte words, unlike the lines below.
            packColour(colours[v], &c);
            sw_plotters.point(sw_Nearest(positions[v][0]), sw_Nearest(positions[v][1]), toDepth(positions[v][2]), &c);
        }
    } else if (kind == RENDER_DRAW_LINES) {
        const u8 *bytes = (const u8 *)colours;
        for (u32 i = 0; i + 1 < count; i += 2) {
            const u32 a = indices[i], b = indices[i + 1];
            // Index 4 reads bytes 12, 13 and 14, assembled with red lowest as packColour expects.
            const u32 wa = bytes[a * 3] | (u32)bytes[a * 3 + 1] << 8 | (u32)bytes[a * 3 + 2] << 16;
            const u32 wb = bytes[b * 3] | (u32)bytes[b * 3 + 1] << 8 | (u32)bytes[b * 3 + 2] << 16;
            u32 ca, cb;
            packColour(wa, &ca);
            packColour(wb, &cb);
            sw_plotters.line(positions[a], positions[b], &ca, &cb);
        }
    }
    return 0;
}

// The rectangle must lie inside the depth and stencil buffers' surface.
i32 ORQ_CALL sw_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out)
{
    // Subtracting from the surface size instead of adding to x or y keeps a huge x or y from
    // overflowing the test. Bad rectangles, absent buffers and unknown kinds all return -2.
    if (!out || x < 0 || y < 0 || width <= 0 || height <= 0 || x > sw.width - width || y > sw.height - height)
        return -2;
    const size_t pitch = (size_t)sw.width;
    if (kind == RENDER_READ_DEPTH || kind == RENDER_READ_DEPTH_INT) {
        // Reads the allocated buffer, not sw.activeDepth, so it works while depth testing is off.
        if (!sw.depthBuffer)
            return -2;
        for (i32 r = 0; r < height; r++) {
            const i32 *src = sw.depthBuffer + (size_t)(y + r) * pitch + x;
            if (kind == RENDER_READ_DEPTH) {
                // Output rows are packed at width entries each, whatever the buffer's own pitch.
                float *dst = (float *)out + (size_t)r * width;
                // The factor is 2^-29, the inverse of toDepth: a stored 268435456 reads back as
                // 0.5. The integer kind returns the stored values unscaled.
                for (i32 c = 0; c < width; c++)
                    dst[c] = (float)src[c] * 1.8626451e-9f;
            } else {
                memcpy((i32 *)out + (size_t)r * width, src, (size_t)width * 4);
            }
        }
        return 0;
    }
    if (kind == RENDER_READ_STENCIL) {
        if (!sw.stencilBuffer)
            return -2;
        for (i32 r = 0; r < height; r++)
            memcpy((u8 *)out + (size_t)r * width, sw.stencilBuffer + (size_t)(y + r) * pitch + x, (size_t)width);
        return 0;
    }
    return -2;
}
