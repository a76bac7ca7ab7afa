// Pixel-run converters: between palette indices, packed 16-bit words, 3- and
// 4-byte pixels and float / half-float components; grey conversion; colour
// reduction to a palette; half-float encoding. Nothing here reads engine
// state: the renderer plug-ins compile this file in as it is.
#include "pixel.h"

#include <string.h>

// Used when a caller passes no layout: eight bits per component at shifts 0, 8, 16 and 24. Its red
// shift of 0 means no byte exchange in img_ConvertPixels, and its 24 colour bits fail
// pix_Layout1516, so palette images bound for 16 bits are packed by pix_Fixed565.
const PixelLayout g_fixedPixelLayout = {8, 0, 8, 8, 8, 16, 8, 24};

// Histogram of the colour reducer, one counter per 15-bit colour, and the
// keys of the colours it kept. Overwritten by every img_Quantize call.
static u32 s_quantCounts[32768];
static u32 s_quantKeys[256];

// Goes through memcpy because pixel runs are plain byte pointers that may be unaligned for u16;
// the word is in the machine's own byte order.
static inline u16 pix_Load16(const u8 *p)
{
    u16 w;
    memcpy(&w, p, 2);
    return w;
}

static inline void pix_Store16(u8 *p, u16 w) { memcpy(p, &w, 2); }

static inline void pix_UnpackWord(u32 word, const PixelLayout *l, u8 out[3])
{
    out[0] = (u8)pix_Unpack(word, l->redBits, l->redShift);
    out[1] = (u8)pix_Unpack(word, l->greenBits, l->greenShift);
    out[2] = (u8)pix_Unpack(word, l->blueBits, l->blueShift);
}

static inline u32 pix_PackRGB(u32 r, u32 g, u32 b, const PixelLayout *l)
{
    return pix_Pack(r, l->redBits, l->redShift) | pix_Pack(g, l->greenBits, l->greenShift) |
           pix_Pack(b, l->blueBits, l->blueShift);
}

// Luminance of three 8-bit components, each product shifted on its own.
static inline u8 pix_Luma(u32 c0, u32 c1, u32 c2)
{
    // The weights add up to 256, so the sum fits a byte. Dropping the fraction of each product
    // loses a little: white gives 76 + 149 + 28 = 253, not 255.
    return (u8)(((77 * c2) >> 8) + ((150 * c1) >> 8) + ((29 * c0) >> 8));
}

// Keeps the top three bits of c0 in bits 0-2, the top three of c1 in bits 3-5 and the top two of
// c2 in bits 6-7. For example (255, 128, 64) gives 7 + 32 + 64 = 103.
static inline u8 pix_Code332(u32 c0, u32 c1, u32 c2) { return (u8)((c0 >> 5) | ((c1 >> 2) & 0x38) | (c2 & 0xC0)); }

static inline u16 pix_Fixed565(u32 c0, u32 c1, u32 c2)
{
    // c0 takes the low five bits, c1 the middle six and c2 the top five, so (255, 0, 0) becomes
    // 0x001F.
    return (u16)((c0 >> 3) | ((c1 & 0xFC) << 3) | ((c2 & 0xF8) << 8));
}

// The colour of a palette index; without a palette the index is a grey level.
static inline void pix_Entry(const u8 *palette, u32 index, u8 out[3])
{
    if (palette) {
        out[0] = palette[index * 3];
        out[1] = palette[index * 3 + 1];
        out[2] = palette[index * 3 + 2];
    } else {
        out[0] = out[1] = out[2] = (u8)index;
    }
}

// Tells whether a layout describes a 16-bit word. Conversions from palette indices to two bytes
// test this and use pix_Fixed565 when it does not.
static inline bool pix_Layout1516(const PixelLayout *l)
{
    u32 bits = (u32)l->redBits + l->greenBits + l->blueBits;
    return bits == 15 || bits == 16;
}

// The palette must hold 256 full entries (768 bytes): the scan has no count, so unused entries
// compete like real ones.
u32 img_NearestColour(const u8 rgb[3], const u8 *palette)
{
    i32 r = rgb[0], g = rgb[1], b = rgb[2];
    // Just above the largest possible squared distance, 3 * 255 * 255 = 195075, so entry 0 is
    // accepted on the first round whatever the colour.
    i32 best = 0x30000;
    u32 kept = 0;
    for (u32 i = 0; i < 256; i++) {
        const u8 *p = palette + i * 3;
        i32 dr = p[0] - r, dg = p[1] - g, db = p[2] - b;
        i32 d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when two entries are equally near,
        // duplicates included.
        if (d < best) {
            best = d;
            kept = i;
            if (d == 0)
                break;
        }
    }
    return kept;
}

// Nearest-colour search for a run of pixels. A small cache keyed by the
// exact colour spares the 256-entry search for colours seen before; the
// result is the same as img_NearestColour's.
struct NearestCache {
    // The marker bit above the 24 colour bits tells a cached black from an empty slot, which is
    // zero.
    u32 colour[1024]; // 0x1000000 | rgb when the slot is filled
    u8 index[1024];
};

// The key does not include the palette, so a cache serves one palette only and must have its
// colours zeroed before the first lookup.
static inline u8 pix_NearestCached(NearestCache *cache, const u8 *rgb, const u8 *palette)
{
    u32 key = ((u32)rgb[0] | ((u32)rgb[1] << 8) | ((u32)rgb[2] << 16)) | 0x1000000u;
    // Multiplicative hash: the top ten bits of the 32-bit product pick one of the 1024 slots.
    u32 slot = ((key * 2654435761u) >> 22) & 1023;
    // Two colours sharing a slot simply evict each other. The whole key is compared, so a
    // collision costs another search but cannot return a wrong index.
    if (cache->colour[slot] != key) {
        cache->colour[slot] = key;
        cache->index[slot] = (u8)img_NearestColour(rgb, palette);
    }
    return cache->index[slot];
}

static void pix_NearestRun(u8 *dst, const u8 *src, u32 n, u32 stride, const u8 *palette)
{
    NearestCache cache;
    // Only the keys need clearing; an index is not read until its key has been stored.
    memset(cache.colour, 0, sizeof cache.colour);
    for (u32 i = 0; i < n; i++)
        dst[i] = pix_NearestCached(&cache, src + (size_t)i * stride, palette);
}

// Counts colours at five bits per component, drops the rarest, writes the survivors as the palette
// and then matches every pixel against it. The palette needs room for 768 bytes whatever count is
// returned. The histogram is shared static storage, so two calls must not run at the same time.
u32 img_Quantize(u8 *dstIndices, u8 *palette, const u8 *src, u32 n, u32 stride)
{
    memset(s_quantCounts, 0, sizeof s_quantCounts);
    for (u32 i = 0; i < n; i++) {
        const u8 *p = src + (size_t)i * stride;
        // Byte 0 lands in the low five bits and byte 2 in the high five: (255, 128, 8) gives 31 +
        // (16 << 5) + (1 << 10) = 1567.
        u32 key = ((u32)(p[2] >> 3) << 10) | ((u32)(p[1] >> 3) << 5) | (u32)(p[0] >> 3);
        s_quantCounts[key]++;
    }
    u32 used = 0;
    for (u32 k = 0; k < 32768; k++)
        if (s_quantCounts[k])
            used++;
    // Drop the rarest colours until at most 256 remain; a walk stops as soon
    // as fewer than 256 are left, so ties may end at 255.
    while (used > 256) {
        u32 smallest = 0xFFFFFFFFu;
        for (u32 k = 0; k < 32768; k++)
            if (s_quantCounts[k] && s_quantCounts[k] < smallest)
                smallest = s_quantCounts[k];
        // Each round removes colours with the current lowest count, in key order. With 300 colours
        // of which 100 occur once, the walk drops 45 of those and stops at 255.
        for (u32 k = 0; k < 32768 && used >= 256; k++) {
            if (s_quantCounts[k] == smallest) {
                s_quantCounts[k] = 0;
                used--;
            }
        }
    }
    u32 kept = 0;
    for (u32 k = 0; k < 32768; k++) {
        if (!s_quantCounts[k])
            continue;
        // Widening by a shift leaves the low three bits zero, so a component of 255 comes back as
        // 248.
        palette[kept * 3] = (u8)((k & 31) << 3);
        palette[kept * 3 + 1] = (u8)(((k >> 5) & 31) << 3);
        palette[kept * 3 + 2] = (u8)(((k >> 10) & 31) << 3);
        s_quantKeys[kept] = k;
        kept++;
    }
    // The nearest-colour search reads all 256 entries, so the tail must be defined. Being black,
    // it can win for dark pixels, and an index at or above the returned count may then appear.
    if (kept < 256)
        memset(palette + kept * 3, 0, (256 - kept) * 3);
    // Matches the full 8-bit colours rather than the histogram keys, which also finds a substitute
    // for pixels whose colour was dropped.
    pix_NearestRun(dstIndices, src, n, stride, palette);
    return kept;
}

// Takes the raw bits of a 32-bit float, not its value. 1.0 is 0x3F800000: exponent 127 - 112 = 15,
// mantissa 0, result 0x3C00.
u16 img_FloatToHalf(u32 x)
{
    // 112 is the difference between the two exponent biases, 127 and 15.
    i32 e = (i32)((x >> 23) & 255) - 112;
    u32 sign = (x >> 16) & 0x8000;
    u32 m = x & 0x7FFFFF;
    if (e <= 0) {
        // Too small even for the lowest half subnormal; the result is plus zero whatever the sign.
        if (e < -10)
            return 0;
        // Subnormal half: the implicit leading one is made explicit and shifted into place. For
        // 2^-24, e is -9, so 0x800000 >> 10 = 0x2000, which ends as 1, the smallest half. A
        // rounding carry out of the mantissa correctly yields the smallest normal half.
        m = (m | 0x800000) >> (1 - e);
        if (m & 0x1000)
            m += 0x2000;
        return (u16)((m >> 13) | sign);
    }
    // 255 - 112 = 143 marks an infinity or a NaN.
    if (e == 143) {
        if (m == 0)
            return (u16)(sign | 0x7C00);
        u32 q = m >> 13;
        // A NaN whose upper mantissa bits are all zero gets a 1, since a zero mantissa would turn
        // it into infinity.
        return (u16)(sign | 0x7C00 | q | (q == 0 ? 1 : 0));
    }
    // Bit 12 is the highest bit about to be dropped, so this rounds halves up in magnitude. A
    // carry past the mantissa moves into the exponent.
    if (m & 0x1000) {
        m += 0x2000;
        if (m >= 0x800000) {
            m = 0;
            e++;
        }
    }
    // Must follow the rounding, which can itself overflow: 65520 enters with e = 30, rounds up to
    // 31 and becomes infinity.
    if (e > 30)
        return (u16)(sign | 0x7C00);
    return (u16)((m >> 13) | ((u32)e << 10) | sign);
}

void img_FloatsToHalves(u32 count, const float *src, u16 *dst)
{
    for (u32 i = 0; i < count; i++) {
        float f = src[i];
        // Negative zero also compares equal here, so its sign is dropped.
        if (f == 0.0f) {
            dst[i] = 0;
            continue;
        }
        u32 bits;
        memcpy(&bits, &f, 4);
        dst[i] = img_FloatToHalf(bits);
    }
}

void img_GreyPalette(u8 *palette, i32 n)
{
    // Guards the division by n - 1 below; the palette is left untouched.
    if (n < 2)
        return;
    for (i32 i = 0; i < n && i < 256; i++) {
        // Spreads 0 to 255 over n entries: with n = 16 the step is 17 and entry 15 is 255.
        u8 v = (u8)(i * 255 / (n - 1));
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = v;
    }
}

void img_ExtractAlpha(u8 *dst, const u8 *src4, u32 n)
{
    for (u32 i = 0; i < n; i++)
        dst[i] = src4[(size_t)i * 4 + 3];
}

void img_SwapRB32(void *dst, const void *src, u32 n)
{
    u8 *d = (u8 *)dst;
    const u8 *s = (const u8 *)src;
    for (u32 i = 0; i < n; i++, d += 4, s += 4) {
        // All four bytes are read before any is written, so dst and src may be the same block.
        u8 r = s[0], g = s[1], b = s[2], a = s[3];
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = a;
    }
}

void img_SwapRB24(void *dst, const void *src, u32 n)
{
    u8 *d = (u8 *)dst;
    const u8 *s = (const u8 *)src;
    for (u32 i = 0; i < n; i++, d += 3, s += 3) {
        u8 r = s[0], g = s[1], b = s[2];
        d[0] = b;
        d[1] = g;
        d[2] = r;
    }
}

// Scales colour by alpha over 256, so even alpha 255 darkens slightly: 200 becomes 199. The alpha
// byte is then cleared, so a second pass over the same pixels would turn them black.
void img_PremultiplyAlpha(u8 *p, u32 n)
{
    for (u32 i = 0; i < n; i++, p += 4) {
        u32 a = p[3];
        p[0] = (u8)(p[0] * a >> 8);
        p[1] = (u8)(p[1] * a >> 8);
        p[2] = (u8)(p[2] * a >> 8);
        p[3] = 0;
    }
}

// Mirrors the cases of img_ConvertPixels and must change with them; that function does not report
// a pair it cannot handle.
i32 img_ConvertSupported(i32 dstBytes, i32 srcBytes)
{
    if (srcBytes >= 1 && srcBytes <= 4 && dstBytes >= 1 && dstBytes <= 4)
        return 1;
    if (srcBytes == 12 && (dstBytes == 8 || dstBytes == 16))
        return 1;
    if (srcBytes == 16 && (dstBytes == 8 || dstBytes == 12))
        return 1;
    return 0;
}

i32 img_GreySupported(i32 dstBytes, i32 srcBytes)
{
    return srcBytes >= 1 && srcBytes <= 4 && dstBytes >= 1 && dstBytes <= 4;
}

// 3- or 4-byte pixels (stride) to one byte each: quantised into the
// destination palette, matched against the source palette, or 3-3-2 codes.
static void pix_RgbToIndex(u8 *d, u8 *dstPalette, const u8 *s, const u8 *srcPalette, u32 n, u32 stride)
{
    if (dstPalette) {
        img_Quantize(d, dstPalette, s, n, stride);
    } else if (srcPalette) {
        pix_NearestRun(d, s, n, stride, srcPalette);
    } else {
        for (u32 i = 0; i < n; i++, s += stride)
            d[i] = pix_Code332(s[0], s[1], s[2]);
    }
}

// 3- or 4-byte pixels copied with bytes 0 and 2 exchanged when swap is set;
// the alpha byte of a 4-byte destination is set to alpha (or kept from a
// 4-byte source when alpha is negative).
static void pix_CopyBytes(u8 *d, u32 dstBytes, const u8 *s, u32 srcBytes, u32 n, bool swap, i32 alpha)
{
    for (u32 i = 0; i < n; i++, d += dstBytes, s += srcBytes) {
        u8 c0 = s[0], c1 = s[1], c2 = s[2];
        d[0] = swap ? c2 : c0;
        d[1] = c1;
        d[2] = swap ? c0 : c2;
        if (dstBytes == 4)
            d[3] = alpha < 0 ? s[3] : (u8)alpha;
    }
}

// Turns n pixels of `floats` (3 or 4) floats each into 8-byte pixels of
// half floats; with 3 floats the fourth half of each pixel is left as it is.
static void pix_FloatsToHalfPixels(u8 *d, const u8 *s, u32 n, u32 floats)
{
    for (u32 i = 0; i < n; i++) {
        float f[4];
        u16 h[4];
        memcpy(f, s + (size_t)i * floats * 4, floats * 4);
        img_FloatsToHalves(floats, f, h);
        memcpy(d + (size_t)i * 8, h, floats * 2);
    }
}

// Picks a loop by the pair of pixel sizes. The layout governs 16-bit words and, through its red
// shift, the byte order of several 3- and 4-byte outputs. When the destination pixel is wider than
// the source, the blocks must not overlap, as these loops run forward and would overwrite source
// pixels not yet read.
void *img_ConvertPixels(void *dst, u8 *dstPalette, i32 dstBytes, const void *src, const u8 *srcPalette, i32 srcBytes,
                        u32 n, const PixelLayout *layout)
{
    const PixelLayout *l = layout ? layout : &g_fixedPixelLayout;
    const bool swap = l->redShift != 0;
    u8 *d = (u8 *)dst;
    const u8 *s = (const u8 *)src;
    u8 c[3];

    // The key reads as source size then destination size: 304 is 3 bytes to 4, 1608 is 16 bytes to
    // 8.
    switch (srcBytes * 100 + dstBytes) {
    case 101:
        // Indices keep their meaning unless two different palettes are given; only then is each
        // one mapped to its nearest colour, through a table that costs 256 searches however many
        // pixels follow.
        if (dstPalette == srcPalette || !dstPalette || !srcPalette) {
            memmove(d, s, n);
        } else {
            u8 remap[256];
            for (u32 i = 0; i < 256; i++)
                remap[i] = (u8)img_NearestColour(srcPalette + i * 3, dstPalette);
            for (u32 i = 0; i < n; i++)
                d[i] = remap[s[i]];
        }
        break;
    case 102: {
        u16 table[256];
        bool useLayout = pix_Layout1516(l);
        for (u32 i = 0; i < 256; i++) {
            pix_Entry(srcPalette, i, c);
            table[i] = useLayout ? (u16)pix_PackRGB(c[0], c[1], c[2], l) : pix_Fixed565(c[0], c[1], c[2]);
        }
        for (u32 i = 0; i < n; i++)
            pix_Store16(d + (size_t)i * 2, table[s[i]]);
        break;
    }
    case 103:
    case 104:
        for (u32 i = 0; i < n; i++, d += dstBytes) {
            pix_Entry(srcPalette, s[i], c);
            d[0] = swap ? c[2] : c[0];
            d[1] = c[1];
            d[2] = swap ? c[0] : c[2];
            // Index 0 is treated as transparent and every other index as opaque, whatever colours
            // the palette holds.
            if (dstBytes == 4)
                d[3] = s[i] == 0 ? 0 : 255;
        }
        break;
    case 201: {
        // Either palette is only matched against here; unlike the 3- and 4-byte cases, a
        // destination palette is not filled in.
        const u8 *palette = srcPalette ? srcPalette : dstPalette;
        if (palette) {
            NearestCache cache;
            memset(cache.colour, 0, sizeof cache.colour);
            for (u32 i = 0; i < n; i++) {
                pix_UnpackWord(pix_Load16(s + (size_t)i * 2), l, c);
                d[i] = pix_NearestCached(&cache, c, palette);
            }
        } else {
            for (u32 i = 0; i < n; i++) {
                pix_UnpackWord(pix_Load16(s + (size_t)i * 2), l, c);
                d[i] = pix_Code332(c[0], c[1], c[2]);
            }
        }
        break;
    }
    case 202: memmove(d, s, (size_t)n * 2); break;
    case 203:
    case 204:
        for (u32 i = 0; i < n; i++, d += dstBytes) {
            pix_UnpackWord(pix_Load16(s + (size_t)i * 2), l, c);
            d[0] = c[0];
            d[1] = c[1];
            d[2] = c[2];
            // A 16-bit source gets its alpha from its brightness, so black becomes fully
            // transparent.
            if (dstBytes == 4)
                d[3] = pix_Luma(c[0], c[1], c[2]);
        }
        break;
    case 301: pix_RgbToIndex(d, dstPalette, s, srcPalette, n, 3); break;
    case 302:
        for (u32 i = 0; i < n; i++, s += 3)
            pix_Store16(d + (size_t)i * 2, (u16)pix_PackRGB(s[0], s[1], s[2], l));
        break;
    case 303:
        if (swap)
            img_SwapRB24(d, s, n);
        else
            memmove(d, s, (size_t)n * 3);
        break;
    case 304: pix_CopyBytes(d, 4, s, 3, n, swap, 255); break;
    case 401:
        pix_RgbToIndex(d, dstPalette, s, srcPalette, n, 4);
        // The alpha plane follows the n indices, so the destination needs 2 * n bytes, which is
        // why img_ConvertLoaded allocates two per pixel for this pair. The source must be a
        // separate block, since the indices are written before its alpha is read.
        img_ExtractAlpha(d + n, s, n);
        break;
    case 402:
        for (u32 i = 0; i < n; i++, s += 4) {
            u32 w = pix_PackRGB(s[0], s[1], s[2], l) | pix_Pack(s[3], l->alphaBits, l->alphaShift);
            pix_Store16(d + (size_t)i * 2, (u16)w);
        }
        break;
    case 403: pix_CopyBytes(d, 3, s, 4, n, false, 0); break;
    case 404:
        if (swap)
            img_SwapRB32(d, s, n);
        else
            memmove(d, s, (size_t)n * 4);
        break;
    case 1208: pix_FloatsToHalfPixels(d, s, n, 3); break;
    case 1216:
        for (u32 i = 0; i < n; i++) {
            // The source supplies three floats, so the fourth component of each output pixel is 0.
            float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            memcpy(f, s + (size_t)i * 12, 12);
            memcpy(d + (size_t)i * 16, f, 16);
        }
        break;
    case 1608: pix_FloatsToHalfPixels(d, s, n, 4); break;
    case 1612:
        // In place, neighbouring pixels overlap, hence memmove; going upwards is also needed so
        // that each write stays behind the pixels still to be read.
        for (u32 i = 0; i < n; i++)
            memmove(d + (size_t)i * 12, s + (size_t)i * 16, 12);
        break;
    default: break;
    }
    return dst;
}

// Reduces each pixel to one luminance value and writes it at the destination size. An unsupported
// pair leaves dst untouched, yet dst is returned all the same.
void *img_ConvertGrey(void *dst, u8 *dstPalette, i32 dstBytes, const void *src, const u8 *srcPalette, i32 srcBytes,
                      u32 n, const PixelLayout *layout)
{
    if (!img_GreySupported(dstBytes, srcBytes))
        return dst;
    const PixelLayout *l = layout ? layout : &g_fixedPixelLayout;
    u8 *d = (u8 *)dst;
    const u8 *s = (const u8 *)src;
    // The grey value of every palette index, worked out once.
    u8 indexLuma[256];
    // Filling this table before anything is written lets both palette arguments be the same array,
    // as img_ConvertLoaded passes them.
    if (srcBytes == 1) {
        u8 c[3];
        for (u32 i = 0; i < 256; i++) {
            pix_Entry(srcPalette, i, c);
            indexLuma[i] = pix_Luma(c[0], c[1], c[2]);
        }
    }
    // Follows the rule of case 102 in img_ConvertPixels: only palette sources fall back to the
    // fixed 5-6-5 packing when the layout is not a 16-bit one.
    const bool fixed565 = srcBytes == 1 && !pix_Layout1516(l);
    for (u32 i = 0; i < n; i++) {
        u8 y;
        const u8 *p = s + (size_t)i * (u32)srcBytes;
        if (srcBytes == 1) {
            y = indexLuma[p[0]];
        } else if (srcBytes == 2) {
            u8 c[3];
            pix_UnpackWord(pix_Load16(p), l, c);
            y = pix_Luma(c[0], c[1], c[2]);
        } else {
            y = pix_Luma(p[0], p[1], p[2]);
        }
        u8 *o = d + (size_t)i * (u32)dstBytes;
        switch (dstBytes) {
        case 1: o[0] = y; break;
        case 2: pix_Store16(o, fixed565 ? pix_Fixed565(y, y, y) : (u16)pix_PackRGB(y, y, y, l)); break;
        case 3: o[0] = o[1] = o[2] = y; break;
        default:
            o[0] = o[1] = o[2] = y;
            // Alpha follows the same rules as img_ConvertPixels for 1-, 2- and 3-byte sources; a
            // 4-byte source loses its own alpha and becomes opaque.
            if (srcBytes == 1)
                o[3] = p[0] == 0 ? 0 : 255;
            else if (srcBytes == 2)
                o[3] = y;
            else
                o[3] = 255;
            break;
        }
    }
    // The output bytes are now grey levels, so the palette becomes the identity ramp to make index
    // v show as level v. Other source sizes leave the destination palette to the caller.
    if (srcBytes == 1 && dstBytes == 1 && dstPalette) {
        for (u32 i = 0; i < 256; i++)
            dstPalette[i * 3] = dstPalette[i * 3 + 1] = dstPalette[i * 3 + 2] = (u8)i;
    }
    return dst;
}
