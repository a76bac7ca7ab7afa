// Triangle set-up and the rasteriser core: per-frame raster set-up, filler
// selection, the import of the display's combine callbacks, the polygon's
// decomposition into triangles, culling, the 16.16 edge walk into the
// scanline edge tables, the depth gradient, and the common span loop of the
// flat fillers. This file holds every floating-point step, so that it is
// compiled once with the same rules for every build; only the integer span
// kernels differ between builds.
#include "sw_driver.h"
#include "sw_span_loop.h"

#include <math.h>
#include <string.h>

DisplayCombiners sw_combine;
static DisplayCombineFn s_keepFirst = sw_KeepFirst;
static DisplayCombineFn s_takeSecond = sw_TakeSecond;

u32 ORQ_CALL sw_KeepFirst(u32 destination, u32) { return destination; }

u32 ORQ_CALL sw_TakeSecond(u32, u32 source) { return source; }

namespace {

// NaN gives 0; magnitudes beyond the i32 range saturate. True when v is
// inside the range and the caller converts it.
bool saturate(double v, i32 &out)
{
    if (!(v == v)) {
        out = 0;
        return false;
    }
    if (v >= 2147483647.0) {
        out = 0x7fffffff;
        return false;
    }
    if (v <= -2147483648.0) {
        out = (i32)0x80000000;
        return false;
    }
    return true;
}

// Truncation toward zero with the same saturation.
i32 truncSat(double v)
{
    i32 r;
    return saturate(v, r) ? (i32)v : r;
}

} // namespace

// Ties go to the even neighbour. The value is split into its floor and an
// exact fraction, so the result does not depend on whether the arithmetic
// runs in x87 extended precision or in SSE doubles (the magic-number sum
// would be rounded twice on the x87).
i32 sw_Nearest(double v)
{
    i32 out;
    if (!saturate(v, out))
        return out;
    const double f = floor(v);
    const double frac = v - f; // exact for a double below 2^31
    i64 r = (i64)f;
    if (frac > 0.5 || (frac == 0.5 && (r & 1)))
        r++;
    return r > 0x7fffffff ? 0x7fffffff : (i32)r;
}

namespace {

inline i32 lineOf(i32 t) { return (i32)(((i64)t + 0xffff) >> 16); }

// (a * b) >> 16 for a 64-bit a and a 16-bit fraction b, without overflow.
inline i64 mulFrac(i64 a, i32 b)
{
    const i64 hi = a >> 16, lo = a & 0xffff;
    return hi * b + ((lo * b) >> 16);
}

// One edge of a triangle: the value on its first line and the step per line.
struct Edge {
    i32 l0, l1; // lines [l0, l1)
    i64 first;
    i64 step;
    bool present;
};

// An attribute from s to e along an edge from y16 ys to ye: step =
// difference << 16 / vertical extent (64-bit), pre-stepped to the first
// line's centre.
Edge makeEdge(i32 vs, i32 ys, i32 ve, i32 ye)
{
    Edge e{};
    e.l0 = lineOf(ys);
    e.l1 = lineOf(ye);
    const i32 k = e.l1 - e.l0;
    if (k <= 0)
        return e;
    e.present = true;
    const i64 dy = (i64)ye - ys;
    const i64 dividend = ((i64)ve - (i64)vs) * 65536;
    if (k == 1) {
        e.step = dividend / dy;
    } else {
        // The quotient fits 32 bits here: the extent spans at least a line.
        e.step = (i64)(i32)(dividend / dy);
    }
    const i32 frac = (i32)((((i64)ys + 0xffff) & ~(i64)0xffff) - ys);
    e.first = (i64)vs + mulFrac(e.step, frac);
    return e;
}

// The attribute at line l of an edge, as repeated 32-bit additions give it.
inline i32 edgeAt(const Edge &e, i32 l) { return (i32)(u32)((u64)e.first + (u64)e.step * (u64)(i64)(l - e.l0)); }

// The float counterpart for the perspective terms: the same lines, the step
// per line = difference x 65536 / 16.16 extent, pre-stepped alike.
struct FloatEdge {
    i32 l0, l1;
    double first, step;
    bool present;
};

FloatEdge makeFloatEdge(double vs, i32 ys, double ve, i32 ye)
{
    FloatEdge e{};
    e.l0 = lineOf(ys);
    e.l1 = lineOf(ye);
    if (e.l1 - e.l0 <= 0)
        return e;
    e.present = true;
    e.step = (ve - vs) * 65536.0 / (double)((i64)ye - ys);
    const i32 frac = (i32)((((i64)ys + 0xffff) & ~(i64)0xffff) - ys);
    e.first = vs + e.step * (double)frac / 65536.0;
    return e;
}

inline float edgeAt(const FloatEdge &e, i32 l) { return (float)(e.first + e.step * (double)(l - e.l0)); }

// One attribute walked down the left side of a triangle: along the long
// edge, or the two short ones when the long edge is on the right.
template <typename EdgeT>
struct SideWalkOf {
    EdgeT longE, upper, lower;
    auto at(bool longRight, i32 l) const
    {
        if (!longRight)
            return edgeAt(longE, l);
        return (upper.present && l < upper.l1) ? edgeAt(upper, l) : edgeAt(lower, l);
    }
};
using SideWalk = SideWalkOf<Edge>;
using FloatSideWalk = SideWalkOf<FloatEdge>;

struct Vertex {
    double x, y, q;
    i32 x16, y16, z;
};

// The clip window the spans may touch: the display's clip rectangle within
// the drawing surface, which is the attached target or the display, and
// within the depth buffer while depth is tested.
void clipWindow(i32 &x0, i32 &y0, i32 &x1, i32 &y1)
{
    const DisplayState *d = sw.display;
    i32 w = sw.target ? sw.target->width : d->width;
    i32 h = sw.target ? sw.target->height : d->height;
    if (sw.raster.depthOn) {
        w = w < sw.width ? w : sw.width;
        h = h < sw.height ? h : sw.height;
    }
    h = h < sw.edgeLines ? h : sw.edgeLines;
    x0 = d->clipX0 > 0 ? d->clipX0 : 0;
    y0 = d->clipY0 > 0 ? d->clipY0 : 0;
    x1 = d->clipX1 < w - 1 ? d->clipX1 : w - 1;
    y1 = d->clipY1 < h - 1 ? d->clipY1 : h - 1;
}

void growX(float x)
{
    SoftClipRect &c = sw.clip.current;
    if (x < c.x0)
        c.x0 = x;
    if (x > c.x1)
        c.x1 = x;
}

void growY(float y)
{
    SoftClipRect &c = sw.clip.current;
    if (y < c.y0)
        c.y0 = y;
    if (y > c.y1)
        c.y1 = y;
}

u32 shadeMode(const Material *m) { return (m->flags & MATERIAL_SHADE_MODE_MASK) >> 1; }

u32 s_colourScratch[1024];

// The span loop shared by every filler: per line the first pixel and count
// from the two edges, the pre-step of depth to the first pixel centre, then
// the kernel. Columns outside the clip window are skipped with depth
// stepped past them.
template <typename Pixel, typename Kernel>
void spanLoop(Kernel kernel)
{
    SoftRasterContext &r = sw.raster;
    SoftEdgeEntry *left = r.leftEdge, *right = r.rightEdge;
    u8 *row = r.colourRow;
    i32 *depth = r.depthRow;
    for (i32 line = 0; line < r.lineCount; line++) {
        const i32 xs = left->x, xe = right->x;
        i32 first = lineOf(xs);
        i32 count = lineOf(xe) - first;
        if (count > 0) {
            const i32 f = (i32)((((i64)xs + 0xffff) & ~(i64)0xffff) - xs);
            u32 z = (u32)left->depth + (u32)(i32)(((i64)r.dzdx * f) >> 16);
            if (first < r.spanX0) {
                const i32 skip = r.spanX0 - first;
                z += (u32)r.dzdx * (u32)skip;
                count -= skip;
                first = r.spanX0;
            }
            if (count > r.spanX1 + 1 - first)
                count = r.spanX1 + 1 - first;
            if (count > 0)
                kernel((Pixel *)row + first, depth ? depth + first : nullptr, (i32)z, r.dzdx, count, r.flatColour);
        }
        left++;
        right++;
        row += r.colourPitch;
        if (depth)
            depth += r.depthPitch;
    }
}

} // namespace

void sw16_Flat(void) { spanLoop<u16>(sw.kernels->flat16); }

void sw32_Flat(void) { spanLoop<u32>(sw.kernels->flat32); }

i32 sw_ChooseLevel(const SoftStoredImage *image, i32 dudx, i32 dvdx, i32 *skipped)
{
    auto levels = [](u32 log2, i32 g) {
        i64 size = (i64)1 << log2;
        const i64 a = g < 0 ? -(i64)g : (i64)g;
        i32 count = 0;
        while (((size * a) >> 16) >= 128 && size != 1) {
            size >>= 1;
            count++;
        }
        return count;
    };
    const i32 cu = levels(image->log2Width, dudx), cv = levels(image->log2Height, dvdx);
    const i32 k = cu < cv ? cu : cv;
    i32 sum = 0;
    for (i32 j = 0; j < k; j++)
        sum += (i32)(((u32)1 << image->log2Width >> j) * ((u32)1 << image->log2Height >> j));
    if (skipped)
        *skipped = sum;
    return k;
}

void sw_SetupStage(i32 i)
{
    SoftStageRaster &st = sw.raster.stage[i];
    const SoftStoredImage *img = st.image;
    if (!img)
        return;
    i32 skipped = 0, k = 0;
    if (img->hasMips)
        k = sw_ChooseLevel(img, st.dudx, st.dvdx, &skipped);
    const i32 lw = img->log2Width - k, lh = img->log2Height - k;
    st.log2Width = lw;
    st.log2Height = lh;
    st.columnShift = 23 - lw;
    st.rowShift = 23 - lh;
    st.columnMask = ((u32)1 << lw) - 1;
    st.rowMask = ((u32)1 << lh) - 1;
    const bool oneByte = sw_OneBytePerTexel(img);
    const u32 bpt = oneByte ? 1u : sw.display->bitsPerPixel >= 24 ? 4u : 2u;
    st.texelCount = ((u32)1 << lw << lh) * (bpt == 4 ? 4u : 1u);
    st.texels = sw_Texels(img) + (size_t)skipped * bpt;
    st.palette = oneByte || sw.display->bitsPerPixel < 24 ? sw_StoredPalette(img) : nullptr;
    // The alpha plane follows the whole index plane (kind 3 has no mips).
    st.alphaPlane = img->kind == SW_IMAGE_ALPHA && oneByte ? img->size / 2 : 0;
    st.bilinearUDir = lw < 8 ? 0 : 1;
    st.bilinearU = lw < 8 ? 7 - lw : lw - 7;
    st.bilinearVDir = lh < 8 ? 0 : 1;
    st.bilinearV = lh < 8 ? 7 - lh : lh - 7;
}

void sw_PerspectiveStart(SoftSpanCursor &c, i32 stages)
{
    for (i32 s = 0; s < stages && s < 2; s++) {
        c.u[s] = sw_Nearest(8322945.0 * (double)c.uq[s] / (double)c.q[s]);
        c.v[s] = sw_Nearest(8322945.0 * (double)c.vq[s] / (double)c.q[s]);
    }
}

void sw_PerspectiveBlock(SoftSpanCursor &c, i32 stages)
{
    for (i32 s = 0; s < stages && s < 2; s++) {
        SoftStageRaster &st = sw.raster.stage[s];
        c.uq[s] += 16.0f * st.duqdx;
        c.vq[s] += 16.0f * st.dvqdx;
        c.q[s] += 16.0f * st.dqdx;
        c.uEnd[s] = sw_Nearest(8322945.0 * (double)c.uq[s] / (double)c.q[s]);
        c.vEnd[s] = sw_Nearest(8322945.0 * (double)c.vq[s] / (double)c.q[s]);
        st.dudx = (i32)(((i64)c.uEnd[s] - c.u[s]) >> 4);
        st.dvdx = (i32)(((i64)c.vEnd[s] - c.v[s]) >> 4);
        sw_SetupStage(s);
    }
}

void sw_PerspectiveLine(SoftSpanCursor &c, const SoftEdgeEntry *left, i32 f, i32 skip, i32 stages)
{
    const double t = (double)f / 65536.0 + (double)skip;
    for (i32 s = 0; s < stages && s < 2; s++) {
        const SoftStageRaster &st = sw.raster.stage[s];
        c.uq[s] = (float)(left->uvq[s][0] + st.duqdx * t);
        c.vq[s] = (float)(left->uvq[s][1] + st.dvqdx * t);
        c.q[s] = (float)(left->uvq[s][2] + st.dqdx * t);
    }
    sw_PerspectiveStart(c, stages);
}

void sw_PrepareRaster(void)
{
    SoftRasterContext &r = sw.raster;
    const DisplayState *d = sw.display;
    r.flags = d->layout.redShift ? (u32)SW_RASTER_SWAP_RB : 0u;
    r.colourPitch = sw.pages[1].pitch;
    r.material = nullptr;
    r.polygon = nullptr;
    r.previousMaterial = nullptr;
    if (sw_driver.flags & SW_FLAG_PAGE0)
        r.flags |= SW_RASTER_PAGE0;
    if (d->bytesPerPixel == 2) {
        r.selector = sw16_SelectFiller;
    } else if (d->bytesPerPixel == 3 || d->bytesPerPixel == 4) {
        r.flags |= SW_RASTER_COLOUR;
        r.selector = sw32_SelectFiller;
    } else {
        r.selector = nullptr;
    }
    r.filler = nullptr;
}

void sw_ImportCombiners(void)
{
    sw_combine = sw.display->combine;
    (void)s_keepFirst;
    // A display without combine callbacks: the source is drawn as it is.
    DisplayCombineFn *two[] = {&sw_combine.add, &sw_combine.subtract, &sw_combine.alphaBlend, &sw_combine.modulate};
    for (DisplayCombineFn *f : two)
        if (!*f)
            *f = s_takeSecond;
}

void sw_SelectFiller(const Material *m)
{
    SoftRasterContext &r = sw.raster;
    r.filler = r.selector ? r.selector(m, r.flags) : nullptr;
    r.stageCount = r.selector ? sw32_StageCount(m) : 0;
    for (i32 i = 0; i < 2; i++)
        r.stage[i].image = i < r.stageCount ? sw_StageImage(m, i) : nullptr;
    r.material = m;
    const u8 rgba[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 0};
    r.flatColour = sw_PackColour(rgba);
}

void sw_DrawPolygon(const Polygon *poly)
{
    SoftRasterContext &r = sw.raster;
    r.polygon = poly;
    // Shadow volumes are neither culled nor shaded: a two-sided unlit
    // material stands in for whatever the faces carry.
    static const Material shadowMaterial = {{}, 1u, 0,  0,       0,       0,  {}, {},      {}, {},
                                            0,  0,  {}, nullptr, nullptr, {}, {}, nullptr, 0};
    const bool shadow = (r.flags & SW_RASTER_SHADOW) != 0;
    const Material *m = shadow ? &shadowMaterial : r.material ? r.material : poly->material;
    if (!m || (!r.filler && !shadow) || poly->count < 3 || !poly->positions || !sw.edgeTables)
        return;
    if (shadow && (!sw.activeStencil || !sw.activeDepth || !(sw_driver.flags & RENDER_FLAG_DEPTH)))
        return;
    u8 *pixels = sw.pages[1].pixels;
    if (!pixels)
        return;
    const u32 n = poly->count;
    for (u32 i = 0; i < n; i++)
        for (int k = 0; k < 4; k++)
            if (!isfinite(poly->positions[i][k]) && k != 2)
                return;

    // Vertex colours: in colour mode a shaded material carries the specular
    // luminance in the fourth byte.
    r.vertexColours = poly->colours;
    const bool colourMode = (r.flags & SW_RASTER_COLOUR) != 0;
    if (colourMode && shadeMode(m) != 0 && m->shading != 16 && poly->colours && n <= 1024) {
        const bool specular = (poly->flags & POLYGON_SPECULAR_BANK) != 0;
        for (u32 i = 0; i < n; i++) {
            u32 c = poly->colours[i];
            if (r.flags & SW_RASTER_SWAP_RB)
                c = (c & 0xff00ff00u) | ((c >> 16) & 0xff) | ((c & 0xff) << 16);
            const u32 s = specular ? poly->colours[n + i] : 0;
            const u32 lum = ((s & 0xff) * 29 >> 8) + (((s >> 8) & 0xff) * 150 >> 8) + (((s >> 16) & 0xff) * 77 >> 8);
            s_colourScratch[i] = (c & 0x00ffffffu) | (lum << 24);
        }
        r.vertexColours = s_colourScratch;
    } else if (colourMode && m->shading == 16 && (r.flags & SW_RASTER_SWAP_RB) && poly->colours && n <= 1024) {
        // The light direction meets normals stored in the display's byte
        // order: its first and third bytes are exchanged alike.
        for (u32 i = 0; i < n; i++) {
            const u32 c = poly->colours[i];
            s_colourScratch[i] = (c & 0xff00ff00u) | ((c >> 16) & 0xff) | ((c & 0xff) << 16);
        }
        r.vertexColours = s_colourScratch;
    }
    if (colourMode && shadeMode(m) == 1 && r.vertexColours) {
        const u32 c = r.vertexColours[0], add = c >> 24;
        u32 out = c & 0xff000000u;
        for (int ch = 0; ch < 3; ch++) {
            const u32 v = ((c >> (8 * ch)) & 0xff) + add;
            out |= (v > 255 ? 255 : v) << (8 * ch);
        }
        r.flatColour = out;
    }

    for (u32 i = 0; i < n; i++)
        growX(poly->positions[i][0]);

    i32 wx0, wy0, wx1, wy1;
    const bool depthOn = (sw_driver.flags & RENDER_FLAG_DEPTH) && sw.activeDepth;
    r.depthOn = depthOn ? 1 : 0;
    clipWindow(wx0, wy0, wx1, wy1);
    if (wx1 < wx0 || wy1 < wy0)
        return;
    r.spanX0 = wx0;
    r.spanX1 = wx1;
    // Coordinates far outside the window would overflow 16.16 at scale 65535.
    const double limit = 32000.0;

    const bool gouraud = shadeMode(m) >= 2;
    const u32 *vc = r.vertexColours;
    auto colourOf = [vc](u32 i) { return vc ? vc[i] : 0u; };
    const i32 stages = shadow ? 0 : r.stageCount;
    const bool perspective = (r.flags & SW_RASTER_PERSPECTIVE) != 0;
    // The stages' coordinate sets: the list ends at its first null.
    const float(*uvSet[2])[2] = {nullptr, nullptr};
    for (i32 st = 0; st < stages && poly->uvSets && poly->uvSets[st]; st++)
        uvSet[st] = poly->uvSets[st];
    if (vc && !colourMode)
        r.shadeRow = (u8)((vc[0] & 0xff) >> 2);
    else
        r.shadeRow = 0;

    SoftEdgeEntry *leftTable = sw.edgeTables, *rightTable = sw.edgeTables + sw.edgeLines;
    const bool strip = (poly->flags & POLYGON_STRIP) != 0;
    u32 a = 0, b = 1, c = 2;
    for (; c < n; c++) {
        const float(*P)[4] = poly->positions;
        const double xa = P[a][0], ya = P[a][1], xb = P[b][0], yb = P[b][1], xc = P[c][0], yc = P[c][1];
        const double cross = (yc - yb) * (xc - xa) - (yc - ya) * (xc - xb);
        const u32 ta = a, tb = b, tc = c;
        // Next triangle: b takes the old c; a the old b for strips.
        if (strip)
            a = b;
        b = c;
        const bool turned = (cross > 0) != (strip && (tc & 1));
        if (!(m->flags & 1) && turned)
            continue;
        u32 idx[3] = {ta, tb, tc};
        for (;;) {
            bool swapped = false;
            if (P[idx[0]][1] > P[idx[1]][1]) {
                u32 t = idx[0];
                idx[0] = idx[1];
                idx[1] = t;
                swapped = true;
            }
            if (P[idx[1]][1] > P[idx[2]][1]) {
                u32 t = idx[1];
                idx[1] = idx[2];
                idx[2] = t;
                swapped = true;
            }
            if (!swapped)
                break;
        }
        Vertex v[3];
        bool outside = false;
        for (int k = 0; k < 3; k++) {
            v[k].x = P[idx[k]][0];
            v[k].y = P[idx[k]][1];
            v[k].q = P[idx[k]][3];
            if (fabs(v[k].x) > limit || fabs(v[k].y) > limit)
                outside = true;
            v[k].x16 = sw_Nearest(65535.0 * v[k].x);
            v[k].y16 = sw_Nearest(65535.0 * v[k].y);
            v[k].z = truncSat(v[k].q * 536870912.0);
        }
        if (outside)
            continue;
        const Vertex &top = v[0], &mid = v[1], &bot = v[2];
        const double area = (mid.y - bot.y) * (top.x - bot.x) - (top.y - bot.y) * (mid.x - bot.x);
        const double inv = 1.0 / area;
        const i32 firstLine = lineOf(top.y16);
        const i32 lineCount = lineOf(bot.y16) - firstLine;
        growY((float)top.y);
        growY((float)bot.y);
        if (lineCount <= 0)
            continue;

        // Edges: the long one on the left table, the two short ones on the right.
        const Edge longX = makeEdge(top.x16, top.y16, bot.x16, bot.y16);
        const Edge upperX = makeEdge(top.x16, top.y16, mid.x16, mid.y16);
        const Edge lowerX = makeEdge(mid.x16, mid.y16, bot.x16, bot.y16);
        auto rightX = [&](i32 l) { return (upperX.present && l < upperX.l1) ? edgeAt(upperX, l) : edgeAt(lowerX, l); };
        const i32 half = firstLine + lineCount / 2;
        const bool longRight = rightX(half) < edgeAt(longX, half);
        if (longRight)
            r.flags |= SW_RASTER_LONG_RIGHT;
        else
            r.flags &= ~(u32)SW_RASTER_LONG_RIGHT;

        // Attribute walks down the left side, and their per-pixel gradients.
        auto sideWalk = [&](i32 at, i32 am, i32 ab) {
            SideWalk w;
            w.longE = makeEdge(at, top.y16, ab, bot.y16);
            w.upper = makeEdge(at, top.y16, am, mid.y16);
            w.lower = makeEdge(am, mid.y16, ab, bot.y16);
            return w;
        };
        auto floatWalk = [&](double at, double am, double ab) {
            FloatSideWalk w;
            w.longE = makeFloatEdge(at, top.y16, ab, bot.y16);
            w.upper = makeFloatEdge(at, top.y16, am, mid.y16);
            w.lower = makeFloatEdge(am, mid.y16, ab, bot.y16);
            return w;
        };
        // d/dx of an attribute with vertex values t, m, b (top, middle, bottom).
        auto gradient = [&](double t, double mv, double b) {
            return ((t - b) * (mid.y - bot.y) - (mv - b) * (top.y - bot.y)) * inv;
        };
        SideWalk z{};
        if (depthOn) {
            const double g =
                ((mid.y - bot.y) * (top.q - bot.q) - (mid.q - bot.q) * (top.y - bot.y)) * inv * 536870912.0;
            r.dzdx = sw_Nearest(g);
            z = sideWalk(top.z, mid.z, bot.z);
        } else {
            r.dzdx = 0;
        }
        SideWalk colour[4]{};
        const i32 channels = gouraud ? (colourMode ? 4 : 2) : 0;
        for (i32 ch = 0; ch < channels; ch++) {
            const u32 shift = 8u * (u32)ch;
            const i32 ct = (i32)((colourOf(idx[0]) >> shift) & 0xff), cm = (i32)((colourOf(idx[1]) >> shift) & 0xff),
                      cb = (i32)((colourOf(idx[2]) >> shift) & 0xff);
            r.dcdx[ch] = sw_Nearest(gradient(ct, cm, cb) * 65535.0);
            colour[ch] = sideWalk(ct << 16, cm << 16, cb << 16);
        }
        for (i32 ch = channels; ch < 4; ch++)
            r.dcdx[ch] = 0;
        SideWalk tu[2]{}, tv[2]{};
        FloatSideWalk fu[2]{}, fv[2]{}, fq[2]{};
        for (i32 st = 0; st < stages; st++) {
            double u[3], vv[3];
            for (int k = 0; k < 3; k++) {
                const float *uv = uvSet[st] ? uvSet[st][idx[k]] : nullptr;
                u[k] = uv && isfinite(uv[0]) ? uv[0] : 0.0;
                vv[k] = uv && isfinite(uv[1]) ? uv[1] : 0.0;
            }
            SoftStageRaster &sr = r.stage[st];
            if (perspective) {
                const double q[3] = {top.q, mid.q, bot.q};
                sr.duqdx = (float)gradient(u[0] * q[0], u[1] * q[1], u[2] * q[2]);
                sr.dvqdx = (float)gradient(vv[0] * q[0], vv[1] * q[1], vv[2] * q[2]);
                sr.dqdx = (float)gradient(q[0], q[1], q[2]);
                fu[st] = floatWalk(u[0] * q[0], u[1] * q[1], u[2] * q[2]);
                fv[st] = floatWalk(vv[0] * q[0], vv[1] * q[1], vv[2] * q[2]);
                fq[st] = floatWalk(q[0], q[1], q[2]);
                sr.dudx = sr.dvdx = 0;
                sw_SetupStage(st);
            } else {
                const i32 ut = sw_Nearest(u[0] * 8322945.0), um = sw_Nearest(u[1] * 8322945.0),
                          ub = sw_Nearest(u[2] * 8322945.0);
                const i32 vt = sw_Nearest(vv[0] * 8322945.0), vm = sw_Nearest(vv[1] * 8322945.0),
                          vb = sw_Nearest(vv[2] * 8322945.0);
                sr.dudx =
                    sw_Nearest(inv * 8322945.0 * ((u[0] - u[2]) * (mid.y - bot.y) - (u[1] - u[2]) * (top.y - bot.y)));
                sr.dvdx = sw_Nearest(inv * 8322945.0 *
                                     ((vv[0] - vv[2]) * (mid.y - bot.y) - (vv[1] - vv[2]) * (top.y - bot.y)));
                tu[st] = sideWalk(ut, um, ub);
                tv[st] = sideWalk(vt, vm, vb);
                sw_SetupStage(st);
            }
        }

        // Only the lines inside the clip window are walked and drawn.
        const i32 l0 = firstLine > wy0 ? firstLine : wy0;
        const i32 lEnd = firstLine + lineCount < wy1 + 1 ? firstLine + lineCount : wy1 + 1;
        if (lEnd <= l0)
            continue;
        for (i32 l = l0; l < lEnd; l++) {
            SoftEdgeEntry &le = leftTable[l], &re = rightTable[l];
            le.x = edgeAt(longX, l);
            re.x = rightX(l);
            SoftEdgeEntry &side = longRight ? re : le;
            if (depthOn)
                side.depth = z.at(longRight, l);
            for (i32 ch = 0; ch < channels; ch++)
                side.colour[ch] = colour[ch].at(longRight, l);
            for (i32 st = 0; st < stages; st++) {
                if (perspective) {
                    side.uvq[st][0] = fu[st].at(longRight, l);
                    side.uvq[st][1] = fv[st].at(longRight, l);
                    side.uvq[st][2] = fq[st].at(longRight, l);
                } else {
                    side.uv[st][0] = tu[st].at(longRight, l);
                    side.uv[st][1] = tv[st].at(longRight, l);
                }
            }
        }
        r.firstLine = l0;
        r.lineCount = lEnd - l0;
        r.leftEdge = leftTable + l0;
        r.rightEdge = rightTable + l0;
        r.colourRow = pixels + (intptr_t)l0 * sw.pages[1].pitch;
        r.colourPitch = sw.pages[1].pitch;
        if (depthOn) {
            r.depthRow = sw.activeDepth + (intptr_t)l0 * sw.width;
            r.depthPitch = sw.width;
        } else {
            r.depthRow = nullptr;
            r.depthPitch = 0;
        }
        if (longRight) {
            SoftEdgeEntry *t = r.leftEdge;
            r.leftEdge = r.rightEdge;
            r.rightEdge = t;
        }
        if (shadow) {
            r.stencilRow = sw.activeStencil + (intptr_t)l0 * sw.width;
            sw_StencilWalker(turned)();
        } else {
            r.filler();
        }
    }
}
