// Software drawing on a display surface in memory and the pixel-combine
// callbacks. Works on 2- and 4-byte pixels; other depths draw nothing.
#include "display_draw.h"

#include <string.h>

namespace {

DisplayState *s_target; // the state this module's callbacks draw into

// The drawable rectangle: the clip rectangle cut to the surface, inclusive.
struct Clip {
    i32 x0, y0, x1, y1;
};

// True when the target can be drawn on; fills the effective clip.
bool drawable(Clip *clip)
{
    const DisplayState *s = s_target;
    if (!s || !s->pixels || (s->bytesPerPixel != 2 && s->bytesPerPixel != 4) || s->width <= 0 || s->height <= 0)
        return false;
    clip->x0 = s->clipX0 > 0 ? s->clipX0 : 0;
    clip->y0 = s->clipY0 > 0 ? s->clipY0 : 0;
    clip->x1 = s->clipX1 < s->width - 1 ? s->clipX1 : s->width - 1;
    clip->y1 = s->clipY1 < s->height - 1 ? s->clipY1 : s->height - 1;
    return clip->x0 <= clip->x1 && clip->y0 <= clip->y1;
}

u8 *rowAddress(i32 y) { return s_target->pixels + (intptr_t)y * s_target->pitch; }

// Fills pixels x0..x1 of row y (already clipped).
void fillSpan(i32 y, i32 x0, i32 x1, u32 colour)
{
    u8 *row = rowAddress(y);
    const i32 n = x1 - x0 + 1;
    if (s_target->bytesPerPixel == 4) {
        u32 *p = reinterpret_cast<u32 *>(row) + x0;
        for (i32 i = 0; i < n; i++)
            p[i] = colour;
    } else {
        u16 *p = reinterpret_cast<u16 *>(row) + x0;
        const u16 v = (u16)colour;
        for (i32 i = 0; i < n; i++)
            p[i] = v;
    }
}

void plot(i32 x, i32 y, u32 colour)
{
    u8 *row = rowAddress(y);
    if (s_target->bytesPerPixel == 4)
        reinterpret_cast<u32 *>(row)[x] = colour;
    else
        reinterpret_cast<u16 *>(row)[x] = (u16)colour;
}

u32 fetch(i32 x, i32 y)
{
    const u8 *row = rowAddress(y);
    if (s_target->bytesPerPixel == 4)
        return reinterpret_cast<const u32 *>(row)[x];
    return reinterpret_cast<const u16 *>(row)[x];
}

// Mask of one component field.
u32 fieldMask(u8 bits, u8 shift)
{
    if (bits == 0 || bits > 32 || shift >= 32)
        return 0;
    const u32 m = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return m << shift;
}

u32 colourMask(const DisplayState *s)
{
    return fieldMask(s->layout.redBits, s->layout.redShift) | fieldMask(s->layout.greenBits, s->layout.greenShift) |
           fieldMask(s->layout.blueBits, s->layout.blueShift);
}

// Floor average per component: the low bit of every field, and every bit
// outside the fields, is cleared before the halving so that no field takes
// a bit from its neighbour. Bits outside the fields keep a's value.
u32 averagePixels(u32 a, u32 b, u32 lowBits, u32 fields)
{
    return (((a & b) & fields) + (((a ^ b) & fields & ~lowBits) >> 1)) | (a & ~fields);
}

u32 fieldsOf(const DisplayState *s)
{
    return fieldMask(s->layout.redBits, s->layout.redShift) | fieldMask(s->layout.greenBits, s->layout.greenShift) |
           fieldMask(s->layout.blueBits, s->layout.blueShift) | fieldMask(s->layout.alphaBits, s->layout.alphaShift);
}

u32 lowBitsOf(const DisplayState *s)
{
    u32 low = 0;
    if (s->layout.redBits)
        low |= 1u << s->layout.redShift;
    if (s->layout.greenBits)
        low |= 1u << s->layout.greenShift;
    if (s->layout.blueBits)
        low |= 1u << s->layout.blueShift;
    if (s->layout.alphaBits)
        low |= 1u << s->layout.alphaShift;
    return low;
}

// Cohen-Sutherland outcode of a point against the clip.
u32 outcode(double x, double y, const Clip &c)
{
    u32 code = 0;
    if (x < c.x0)
        code |= 1;
    else if (x > c.x1)
        code |= 2;
    if (y < c.y0)
        code |= 4;
    else if (y > c.y1)
        code |= 8;
    return code;
}

// Cuts the segment to the clip (Cohen-Sutherland); false when nothing is
// left. The walk that follows tests every pixel again, so the rounding of
// the cut ends cannot draw outside.
bool clipSegment(double &x1, double &y1, double &x2, double &y2, const Clip &clip)
{
    for (int guard = 0; guard < 8; guard++) {
        const u32 a = outcode(x1, y1, clip), b = outcode(x2, y2, clip);
        if (!(a | b))
            return true;
        if (a & b)
            return false;
        const u32 out = a ? a : b;
        double x = 0, y = 0;
        if (out & 8) {
            x = x1 + (x2 - x1) * (clip.y1 - y1) / (y2 - y1);
            y = clip.y1;
        } else if (out & 4) {
            x = x1 + (x2 - x1) * (clip.y0 - y1) / (y2 - y1);
            y = clip.y0;
        } else if (out & 2) {
            y = y1 + (y2 - y1) * (clip.x1 - x1) / (x2 - x1);
            x = clip.x1;
        } else {
            y = y1 + (y2 - y1) * (clip.x0 - x1) / (x2 - x1);
            x = clip.x0;
        }
        if (out == a) {
            x1 = x;
            y1 = y;
        } else {
            x2 = x;
            y2 = y;
        }
    }
    return false;
}

i32 roundToInt(double v) { return (i32)(v < 0 ? v - 0.5 : v + 0.5); }

// Blend of one component value pair by an 8-bit factor (0 keeps d, 255 gives s).
inline u32 mix(u32 d, u32 s, u32 f)
{
    const u32 w = f + (f >> 7); // 0..256
    return (d * (256 - w) + s * w) >> 8;
}

// --- combine callbacks for one-byte colour channels (32-bit pixels) -----

u32 s_byteColourMask; // the colour bytes; the rest keeps the destination's

u32 ORQ_CALL combine32Add(u32 d, u32 s)
{
    const u32 m = s_byteColourMask;
    const u32 dc = d & m, sc = s & m;
    // Per-byte saturating add: carries out of each byte become 0xFF.
    const u32 sum = ((dc & 0x7F7F7F7Fu) + (sc & 0x7F7F7F7Fu)) ^ ((dc ^ sc) & 0x80808080u);
    const u32 carry = ((dc & sc) | ((dc | sc) & ~sum)) & 0x80808080u;
    const u32 sat = (carry >> 7) * 0xFF;
    return ((sum | sat) & m) | (d & ~m);
}

u32 ORQ_CALL combine32Subtract(u32 d, u32 s)
{
    const u32 m = s_byteColourMask;
    u32 out = d & ~m;
    for (u32 shift = 0; shift < 32; shift += 8) {
        if (!((m >> shift) & 0xFF))
            continue;
        const i32 v = (i32)((d >> shift) & 0xFF) - (i32)((s >> shift) & 0xFF);
        out |= (u32)(v > 0 ? v : 0) << shift;
    }
    return out;
}

u32 ORQ_CALL combine32Modulate(u32 d, u32 s)
{
    const u32 m = s_byteColourMask;
    u32 out = d & ~m;
    for (u32 shift = 0; shift < 32; shift += 8) {
        if (!((m >> shift) & 0xFF))
            continue;
        const u32 a = (d >> shift) & 0xFF, b = (s >> shift) & 0xFF;
        out |= ((a * (b + 1)) >> 8) << shift;
    }
    return out;
}

// Two channels at a time: 0x00FF00FF lanes, weights 0..256.
inline u32 mix32(u32 d, u32 s, u32 f)
{
    const u32 w = f + (f >> 7);
    const u32 rb = (((d & 0x00FF00FFu) * (256 - w) + (s & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const u32 ga = ((((d >> 8) & 0x00FF00FFu) * (256 - w) + ((s >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
    return rb | ga;
}

u32 ORQ_CALL combine32BlendByFactor(u32 d, u32 s, u32 factor)
{
    const u32 m = s_byteColourMask;
    const u32 f = factor > 255 ? 255 : factor;
    return (mix32(d, s, f) & m) | (d & ~m);
}

u32 s_alphaShift; // source alpha field of the alpha blend
u32 s_alphaBits;  // 0: no alpha, blend halfway

u32 alphaOf(u32 s)
{
    if (!s_alphaBits)
        return 128;
    const u32 v = (s >> s_alphaShift) & ((1u << s_alphaBits) - 1);
    // Widen the field to 0..255 by repeating its top bits.
    u32 a = v << (8 - s_alphaBits);
    if (s_alphaBits < 8)
        a |= a >> s_alphaBits;
    return a & 0xFF;
}

u32 ORQ_CALL combine32AlphaBlend(u32 d, u32 s) { return combine32BlendByFactor(d, s, alphaOf(s)); }

u32 ORQ_CALL combine32Average(u32 d, u32 s)
{
    const u32 m = s_byteColourMask;
    return (averagePixels(d, s, 0x01010101u, 0xFFFFFFFFu) & m) | (d & ~m);
}

// --- general combine callbacks (any field layout, e.g. 5-6-5) ------------

struct Field {
    u32 shift, max;
};
Field s_fields[3]; // red, green, blue of the general path
u32 s_generalColourMask;
u32 s_generalLowBits;
u32 s_generalFields;

u32 ORQ_CALL combineAdd(u32 d, u32 s)
{
    u32 out = d & ~s_generalColourMask;
    for (const Field &f : s_fields) {
        const u32 v = ((d >> f.shift) & f.max) + ((s >> f.shift) & f.max);
        out |= (v > f.max ? f.max : v) << f.shift;
    }
    return out;
}

u32 ORQ_CALL combineSubtract(u32 d, u32 s)
{
    u32 out = d & ~s_generalColourMask;
    for (const Field &f : s_fields) {
        const u32 a = (d >> f.shift) & f.max, b = (s >> f.shift) & f.max;
        out |= (a > b ? a - b : 0) << f.shift;
    }
    return out;
}

u32 ORQ_CALL combineModulate(u32 d, u32 s)
{
    u32 out = d & ~s_generalColourMask;
    for (const Field &f : s_fields) {
        const u32 a = (d >> f.shift) & f.max, b = (s >> f.shift) & f.max;
        out |= ((a * (b + 1)) / (f.max + 1)) << f.shift;
    }
    return out;
}

u32 ORQ_CALL combineBlendByFactor(u32 d, u32 s, u32 factor)
{
    const u32 k = factor > 255 ? 255 : factor;
    u32 out = d & ~s_generalColourMask;
    for (const Field &f : s_fields)
        out |= mix((d >> f.shift) & f.max, (s >> f.shift) & f.max, k) << f.shift;
    return out;
}

u32 ORQ_CALL combineAlphaBlend(u32 d, u32 s) { return combineBlendByFactor(d, s, alphaOf(s)); }

u32 ORQ_CALL combineAverage(u32 d, u32 s)
{
    return (averagePixels(d, s, s_generalLowBits, s_generalFields) & s_generalColourMask) | (d & ~s_generalColourMask);
}

i32 ORQ_CALL noText(const char *, i32, i32, i32, u32, const char *, u32) { return -1; }

void ORQ_CALL noSetGamma(const u16[256][3]) {}

void ORQ_CALL noGetGamma(u16[256][3]) {}

} // namespace

void draw_SetTarget(DisplayState *state) { s_target = state; }

DisplayState *draw_Target(void) { return s_target; }

i32 draw_Aspect(i32 width, i32 height)
{
    if (height == 0)
        return 1;
    return (i32)(((i64)width * 80) / ((i64)height * 6));
}

void draw_SetupBitmap(DisplayState *s, i32 width, i32 height, i32 bitsPerPixel)
{
    s->bitsPerPixel = (u8)(bitsPerPixel == 24 ? 32 : bitsPerPixel);
    s->bytesPerPixel = (u8)((s->bitsPerPixel + 1) >> 3);
    s->pitch = width * s->bytesPerPixel;
    s->size = s->pitch * height;
    s->width = width;
    s->height = height;
    s->clipX0 = 0;
    s->clipY0 = 0;
    s->clipX1 = width - 1;
    s->clipY1 = height - 1;
    s->aspect = draw_Aspect(width, height);
}

void draw_SetLayout(DisplayState *s, u8 redBits, u8 redShift, u8 greenBits, u8 greenShift, u8 blueBits, u8 blueShift,
                    u8 alphaBits, u8 alphaShift)
{
    s->layout.redBits = redBits;
    s->layout.redShift = redShift;
    s->layout.greenBits = greenBits;
    s->layout.greenShift = greenShift;
    s->layout.blueBits = blueBits;
    s->layout.blueShift = blueShift;
    s->layout.alphaBits = alphaBits;
    s->layout.alphaShift = alphaShift;
}

u32 draw_PackColour(const DisplayState *s, u8 red, u8 green, u8 blue, u8 alpha)
{
    const PixelLayout &l = s->layout;
    return pix_Pack(red, l.redBits, l.redShift) | pix_Pack(green, l.greenBits, l.greenShift) |
           pix_Pack(blue, l.blueBits, l.blueShift) | pix_Pack(alpha, l.alphaBits, l.alphaShift);
}

void draw_UnpackColour(const DisplayState *s, u32 pixel, u8 rgba[4])
{
    const PixelLayout &l = s->layout;
    rgba[0] = (u8)pix_Unpack(pixel, l.redBits, l.redShift);
    rgba[1] = (u8)pix_Unpack(pixel, l.greenBits, l.greenShift);
    rgba[2] = (u8)pix_Unpack(pixel, l.blueBits, l.blueShift);
    rgba[3] = (u8)pix_Unpack(pixel, l.alphaBits, l.alphaShift);
}

void ORQ_CALL draw_NoOp(void) {}

void ORQ_CALL draw_PutPixel(i32 x, i32 y, u32 colour)
{
    Clip c;
    if (drawable(&c) && x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1)
        plot(x, y, colour);
}

u32 ORQ_CALL draw_GetPixel(i32 x, i32 y)
{
    Clip c;
    if (drawable(&c) && x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1)
        return fetch(x, y);
    return 0;
}

void ORQ_CALL draw_HLine(i32 x, i32 y, i32 length, u32 colour)
{
    Clip c;
    if (length <= 0 || !drawable(&c) || y < c.y0 || y > c.y1)
        return;
    const i64 end = (i64)x + length - 1;
    const i32 x0 = x > c.x0 ? x : c.x0;
    const i32 x1 = end < c.x1 ? (i32)end : c.x1;
    if (x0 <= x1)
        fillSpan(y, x0, x1, colour);
}

void ORQ_CALL draw_VLine(i32 x, i32 y, i32 length, u32 colour)
{
    Clip c;
    if (length <= 0 || !drawable(&c) || x < c.x0 || x > c.x1)
        return;
    const i64 end = (i64)y + length - 1;
    const i32 y0 = y > c.y0 ? y : c.y0;
    const i32 y1 = end < c.y1 ? (i32)end : c.y1;
    for (i32 row = y0; row <= y1; row++)
        plot(x, row, colour);
}

namespace {

// Puts a box's corners in order: (x1, y1) top left, (x2, y2) lower right.
void orderCorners(i32 &x1, i32 &y1, i32 &x2, i32 &y2)
{
    if (x1 > x2) {
        const i32 t = x1;
        x1 = x2;
        x2 = t;
    }
    if (y1 > y2) {
        const i32 t = y1;
        y1 = y2;
        y2 = t;
    }
}

// The pixels of a box (corners in any order, inclusive) cut to the drawable
// clip; false when the target cannot be drawn on or nothing is left.
bool boxArea(i32 x1, i32 y1, i32 x2, i32 y2, Clip *area)
{
    Clip c;
    if (!drawable(&c))
        return false;
    orderCorners(x1, y1, x2, y2);
    area->x0 = x1 > c.x0 ? x1 : c.x0;
    area->x1 = x2 < c.x1 ? x2 : c.x1;
    area->y0 = y1 > c.y0 ? y1 : c.y0;
    area->y1 = y2 < c.y1 ? y2 : c.y1;
    return area->x0 <= area->x1 && area->y0 <= area->y1;
}

} // namespace

void ORQ_CALL draw_FillBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour)
{
    Clip a;
    if (!boxArea(x1, y1, x2, y2, &a))
        return;
    fillSpan(a.y0, a.x0, a.x1, colour);
    // Later rows copy the first one: one memcpy per row.
    const u8 *first = rowAddress(a.y0) + (intptr_t)a.x0 * s_target->bytesPerPixel;
    const size_t bytes = (size_t)(a.x1 - a.x0 + 1) * s_target->bytesPerPixel;
    for (i32 y = a.y0 + 1; y <= a.y1; y++)
        memcpy(rowAddress(y) + (intptr_t)a.x0 * s_target->bytesPerPixel, first, bytes);
}

void ORQ_CALL draw_ShadedBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour)
{
    Clip a;
    if (!boxArea(x1, y1, x2, y2, &a))
        return;
    const u32 low = lowBitsOf(s_target), fields = fieldsOf(s_target);
    for (i32 y = a.y0; y <= a.y1; y++)
        for (i32 x = a.x0; x <= a.x1; x++)
            plot(x, y, averagePixels(fetch(x, y), colour, low, fields));
}

void ORQ_CALL draw_Frame(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour)
{
    orderCorners(x1, y1, x2, y2);
    const i32 w = x2 - x1 + 1;
    draw_HLine(x1, y1, w, colour);
    if (y2 != y1)
        draw_HLine(x1, y2, w, colour);
    if (y2 - y1 > 1) {
        draw_VLine(x1, y1 + 1, y2 - y1 - 1, colour);
        if (x2 != x1)
            draw_VLine(x2, y1 + 1, y2 - y1 - 1, colour);
    }
}

void ORQ_CALL draw_Line(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour)
{
    Clip c;
    if (!drawable(&c))
        return;
    if (y1 == y2) {
        draw_HLine(x1 < x2 ? x1 : x2, y1, (x1 < x2 ? x2 - x1 : x1 - x2) + 1, colour);
        return;
    }
    if (x1 == x2) {
        draw_VLine(x1, y1 < y2 ? y1 : y2, (y1 < y2 ? y2 - y1 : y1 - y2) + 1, colour);
        return;
    }
    // Far-away ends are cut to the clip first so that the walk stays short;
    // the walk still tests every pixel against the clip.
    i32 ax = x1, ay = y1, bx = x2, by = y2;
    if (outcode(ax, ay, c) | outcode(bx, by, c)) {
        double fx1 = x1, fy1 = y1, fx2 = x2, fy2 = y2;
        if (!clipSegment(fx1, fy1, fx2, fy2, c))
            return;
        ax = roundToInt(fx1);
        ay = roundToInt(fy1);
        bx = roundToInt(fx2);
        by = roundToInt(fy2);
    }
    const i32 dx = bx > ax ? bx - ax : ax - bx, sx = ax < bx ? 1 : -1;
    const i32 dy = by > ay ? ay - by : by - ay, sy = ay < by ? 1 : -1;
    i32 err = dx + dy;
    for (;;) {
        if (ax >= c.x0 && ax <= c.x1 && ay >= c.y0 && ay <= c.y1)
            plot(ax, ay, colour);
        if (ax == bx && ay == by)
            break;
        const i32 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

void ORQ_CALL draw_Clear(void)
{
    const DisplayState *s = s_target;
    if (!s || !s->pixels || s->height <= 0 || s->width <= 0)
        return;
    const size_t bytes = (size_t)s->width * s->bytesPerPixel;
    for (i32 y = 0; y < s->height; y++)
        memset(rowAddress(y), 0, bytes);
}

namespace {

// How a sprite frame's texels meet the surface: its draw-state block
// {blend mode, packed colour, 0} when the frame carries one.
//   0  copy: the texels as they are (the colour is not applied);
//   1  subtract: texel x colour subtracted from the surface;
//   2  alpha blend: texel x colour over the surface by the texel's alpha
//      times the colour's alpha (a layout without alpha bits counts 255);
//   3  add: texel x colour added to the surface, saturating.
// A block whose mode is above 3 or whose third word is not 0 is not a draw
// state (the font loader keeps its palette in that word) and copies.
struct SpriteBlend {
    u32 mode;
    u32 colour;
    u32 alpha; // 0..255
};

u32 layoutAlpha(u32 pixel)
{
    const PixelLayout &l = s_target->layout;
    return l.alphaBits ? pix_Unpack(pixel, l.alphaBits, l.alphaShift) : 255u;
}

SpriteBlend spriteBlend(const SpriteFrame *frame)
{
    SpriteBlend b{0, 0, 255};
    const u32 *state = static_cast<const u32 *>(frame->sprite);
    const DisplayCombiners &c = s_target->combine;
    if (!state || state[0] > 3 || state[2] != 0 || !c.modulate || !c.add || !c.subtract || !c.blendByFactor)
        return b;
    b.mode = state[0];
    b.colour = state[1];
    b.alpha = layoutAlpha(state[1]);
    return b;
}

u32 blendTexel(const SpriteBlend &b, u32 surface, u32 texel)
{
    const DisplayCombiners &c = s_target->combine;
    const u32 tinted = c.modulate(texel, b.colour);
    switch (b.mode) {
    case 1: return c.subtract(surface, tinted);
    case 2: return c.blendByFactor(surface, tinted, layoutAlpha(texel) * b.alpha / 255);
    default: return c.add(surface, tinted);
    }
}

} // namespace

i32 ORQ_CALL draw_Sprite(SpriteFrame *frame, i32 x, i32 y, i32 width, i32 height)
{
    Clip c;
    if (!frame || !frame->handle || frame->width == 0 || frame->height == 0 || width <= 0 || height <= 0 ||
        !drawable(&c))
        return 0;
    const i32 x0 = x > c.x0 ? x : c.x0;
    const i32 y0 = y > c.y0 ? y : c.y0;
    const i64 xEnd = (i64)x + width - 1, yEnd = (i64)y + height - 1;
    const i32 x1 = xEnd < c.x1 ? (i32)xEnd : c.x1;
    const i32 y1 = yEnd < c.y1 ? (i32)yEnd : c.y1;
    if (x0 > x1 || y0 > y1)
        return 0;

    const u32 *palette = reinterpret_cast<const u32 *>(frame->glyphData);
    const u32 texelBytes = palette ? 1 : s_target->bytesPerPixel;
    const u8 *texels = reinterpret_cast<const u8 *>(frame->handle);
    const size_t srcPitch = (size_t)frame->width * texelBytes;
    const u32 key = colourMask(s_target);
    // 16.16 steps through the source; the first texel of a destination
    // pixel is the one under its left (top) edge.
    const u64 stepX = ((u64)frame->width << 16) / (u64)width;
    const u64 stepY = ((u64)frame->height << 16) / (u64)height;
    const bool wide = s_target->bytesPerPixel == 4;
    const SpriteBlend blend = spriteBlend(frame);

    for (i32 row = y0; row <= y1; row++) {
        const u64 sy = ((u64)(row - y) * stepY) >> 16;
        const u8 *src = texels + (size_t)sy * srcPitch;
        u8 *dst = rowAddress(row);
        u64 sxFixed = (u64)(x0 - x) * stepX;
        for (i32 col = x0; col <= x1; col++, sxFixed += stepX) {
            const u32 sx = (u32)(sxFixed >> 16);
            u32 v;
            if (palette)
                v = palette[src[sx]];
            else if (wide)
                v = reinterpret_cast<const u32 *>(src)[sx];
            else
                v = reinterpret_cast<const u16 *>(src)[sx];
            if (!(v & key))
                continue;
            if (wide) {
                u32 *p = reinterpret_cast<u32 *>(dst) + col;
                *p = blend.mode ? blendTexel(blend, *p, v) : v;
            } else {
                u16 *p = reinterpret_cast<u16 *>(dst) + col;
                *p = (u16)(blend.mode ? blendTexel(blend, *p, v) : v);
            }
        }
    }
    return 0;
}

void draw_FillPrimitives(DisplayPrimitives *t)
{
    memset(t, 0, sizeof *t);
    t->DrawLine = draw_Line;
    t->DrawLineAlt = draw_Line;
    t->DrawHLine = draw_HLine;
    t->DrawVLine = draw_VLine;
    t->DrawFrame = draw_Frame;
    t->DrawShadedBox = draw_ShadedBox;
    t->DrawBoxPixel = draw_FillBox;
    t->FillBox = draw_FillBox;
    t->Reserved8 = draw_NoOp;
    t->PutPixel = draw_PutPixel;
    t->PutPixelAlt = draw_PutPixel;
    t->GetPixel = draw_GetPixel;
    t->Clear = draw_Clear;
    t->ClearPages = draw_Clear;
    t->SetGammaRamp = noSetGamma;
    t->GetGammaRamp = noGetGamma;
    t->DrawText = noText;
    t->DrawSprite = draw_Sprite;
}

void draw_InstallCombiners(DisplayState *s)
{
    s_alphaBits = s->layout.alphaBits <= 8 ? s->layout.alphaBits : 0;
    s_alphaShift = s->layout.alphaShift;
    const bool byteChannels = s->layout.redBits == 8 && s->layout.greenBits == 8 && s->layout.blueBits == 8 &&
                              s->layout.redShift % 8 == 0 && s->layout.greenShift % 8 == 0 &&
                              s->layout.blueShift % 8 == 0 && s->layout.redShift < 32 && s->layout.greenShift < 32 &&
                              s->layout.blueShift < 32;
    if (byteChannels) {
        s_byteColourMask = colourMask(s);
        s->combine.add = combine32Add;
        s->combine.subtract = combine32Subtract;
        s->combine.alphaBlend = combine32AlphaBlend;
        s->combine.modulate = combine32Modulate;
        s->combine.reserved = combine32Average;
        s->combine.blendByFactor = combine32BlendByFactor;
        return;
    }
    const u8 bits[3] = {s->layout.redBits, s->layout.greenBits, s->layout.blueBits};
    const u8 shifts[3] = {s->layout.redShift, s->layout.greenShift, s->layout.blueShift};
    for (int i = 0; i < 3; i++) {
        const bool valid = bits[i] > 0 && bits[i] <= 16 && shifts[i] < 32;
        s_fields[i].shift = valid ? shifts[i] : 0;
        s_fields[i].max = valid ? (1u << bits[i]) - 1 : 0;
    }
    s_generalColourMask = colourMask(s);
    s_generalLowBits = lowBitsOf(s);
    s_generalFields = fieldsOf(s);
    s->combine.add = combineAdd;
    s->combine.subtract = combineSubtract;
    s->combine.alphaBlend = combineAlphaBlend;
    s->combine.modulate = combineModulate;
    s->combine.reserved = combineAverage;
    s->combine.blendByFactor = combineBlendByFactor;
}
