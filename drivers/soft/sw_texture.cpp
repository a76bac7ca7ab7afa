// Textures: the stored image behind every TextureRecord, made once at
// creation in the form the span fillers read (palette indices with a
// palette already in display pixels, or texels in the frame buffer's own
// format), with its mip chain; update, share and release.
#include "sw_driver.h"

#include "pixel.h"

#include <string.h>

namespace {

constexpr i32 kMaxSide = 2048; // maxTextureLog2 11

u32 log2Floor(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        r++;
    }
    return r;
}

// Bits needed for v: 256 gives 9.
i32 bitCount(u32 v)
{
    i32 r = 0;
    while (v) {
        v >>= 1;
        r++;
    }
    return r;
}

MemoryInterface *memory() { return sw.context->memory; }

SoftStoredImage *allocImage(size_t bytes)
{
    if (bytes > 0x7fffffffu)
        return nullptr;
    return (SoftStoredImage *)memory()->Alloc((u32)bytes);
}

// The 256 palette entries after the texels, packed into the display layout
// with the top byte set.
void writePalette(SoftStoredImage *s, const u8 *rgb)
{
    u32 *out = (u32 *)sw_StoredPalette(s);
    for (int i = 0; i < 256; i++) {
        const u8 c[4] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 0};
        out[i] = sw_PackColour(c) | 0xff000000u;
    }
}

u32 levelTexels(i32 w, i32 h, i32 levels)
{
    u32 n = 0;
    for (i32 k = 0; k < levels; k++) {
        const u32 lw = (u32)w >> k, lh = (u32)h >> k;
        n += (lw ? lw : 1) * (lh ? lh : 1);
    }
    return n;
}

// Level k + 1 from level k for texels of bpt bytes: each texel of the
// smaller level from the 2 x 2 block under it, by the average callback.
template <typename Average>
void halve(u8 *dst, const u8 *src, u32 w, u32 h, u32 bpt, Average average)
{
    const u32 nw = w > 1 ? w >> 1 : 1, nh = h > 1 ? h >> 1 : 1;
    for (u32 y = 0; y < nh; y++)
        for (u32 x = 0; x < nw; x++) {
            const u32 x0 = x * 2 < w ? x * 2 : w - 1, x1 = x * 2 + 1 < w ? x * 2 + 1 : w - 1;
            const u32 y0 = y * 2 < h ? y * 2 : h - 1, y1 = y * 2 + 1 < h ? y * 2 + 1 : h - 1;
            average(dst + ((size_t)y * nw + x) * bpt, src + ((size_t)y0 * w + x0) * bpt,
                    src + ((size_t)y0 * w + x1) * bpt, src + ((size_t)y1 * w + x0) * bpt,
                    src + ((size_t)y1 * w + x1) * bpt);
        }
}

#if UINTPTR_MAX > 0xffffffffu
// Native 64-bit builds: stored images by slot number (handle = slot + 1).
constexpr u32 kSlots = 4096;
SoftStoredImage *s_slots[kSlots];
#endif

} // namespace

SoftStoredImage *sw_ImageOf(u32 handle)
{
#if UINTPTR_MAX > 0xffffffffu
    return handle && handle <= kSlots ? s_slots[handle - 1] : nullptr;
#else
    return (SoftStoredImage *)(uintptr_t)handle;
#endif
}

u32 sw_HandleOf(SoftStoredImage *image)
{
    if (!image)
        return 0;
#if UINTPTR_MAX > 0xffffffffu
    for (u32 i = 0; i < kSlots; i++)
        if (s_slots[i] == image)
            return i + 1;
    for (u32 i = 0; i < kSlots; i++)
        if (!s_slots[i]) {
            s_slots[i] = image;
            return i + 1;
        }
    return 0;
#else
    return (u32)(uintptr_t)image;
#endif
}

void sw_ForgetHandle(u32 handle)
{
#if UINTPTR_MAX > 0xffffffffu
    if (handle && handle <= kSlots)
        s_slots[handle - 1] = nullptr;
#else
    (void)handle;
#endif
}

SoftStoredImage *sw_BuildMipsTrueColour(i32 w, i32 h, const u8 *texels, i32 levels)
{
    const u32 total = levelTexels(w, h, levels) * 4;
    SoftStoredImage *s = allocImage(8 + (size_t)total);
    if (!s)
        return nullptr;
    s->size = total;
    u8 *out = sw_Texels(s);
    memcpy(out, texels, (size_t)w * h * 4);
    u32 lw = (u32)w, lh = (u32)h;
    for (i32 k = 1; k < levels; k++) {
        u8 *next = out + (size_t)lw * lh * 4;
        halve(next, out, lw, lh, 4, [](u8 *d, const u8 *a, const u8 *b, const u8 *c, const u8 *e) {
            for (int ch = 0; ch < 4; ch++)
                d[ch] = (u8)((a[ch] + b[ch] + c[ch] + e[ch]) >> 2);
        });
        out = next;
        lw = lw > 1 ? lw >> 1 : 1;
        lh = lh > 1 ? lh >> 1 : 1;
    }
    return s;
}

SoftStoredImage *sw_BuildMipsPaletted(i32 w, i32 h, const u8 *indices, const u8 *palette, i32 levels)
{
    const u32 total = levelTexels(w, h, levels);
    SoftStoredImage *s = allocImage(8 + (size_t)sw_PaletteOffset(total) + 1024);
    if (!s)
        return nullptr;
    s->size = total;
    u8 *out = sw_Texels(s);
    memcpy(out, indices, (size_t)w * h);
    u32 lw = (u32)w, lh = (u32)h;
    for (i32 k = 1; k < levels; k++) {
        u8 *next = out + (size_t)lw * lh;
        // The 2 x 2 block's mean colour, matched back into the palette
        // (lowest index on a tie).
        halve(next, out, lw, lh, 1, [palette](u8 *d, const u8 *a, const u8 *b, const u8 *c, const u8 *e) {
            u8 mean[3];
            for (int ch = 0; ch < 3; ch++)
                mean[ch] =
                    (u8)((palette[*a * 3 + ch] + palette[*b * 3 + ch] + palette[*c * 3 + ch] + palette[*e * 3 + ch]) >>
                         2);
            *d = (u8)img_NearestColour(mean, palette);
        });
        out = next;
        lw = lw > 1 ? lw >> 1 : 1;
        lh = lh > 1 ? lh >> 1 : 1;
    }
    return s;
}

// Refuses images this renderer cannot store: a format other than plain
// pixels (-2), and sizes or depths it has no texel form for (-1). The record
// is filled only on success.
i32 ORQ_CALL sw_CreateTexture(TextureRecord *rec, const Image *img, u32 flags)
{
    if (!rec || !img)
        return -2;
    if (img->format != 0)
        return -2;
    rec->handle = 0;
    const i32 w = (i32)img->width, h = (i32)img->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return -1;
    const i32 bpp = img->bitsPerPixel;
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
        return -1;
    const DisplayState *disp = sw.display;
    const i32 B = disp->bytesPerPixel;
    if (B < 2 || B > 4)
        return -1;
    const bool target = (flags & TEX_RENDER_TARGET) != 0;
    i32 d;
    if (target)
        d = B;
    else if (B == 4 && bpp > 8 && sw.render->textureQuality >= 2)
        d = 4;
    else if (bpp > 8 && (flags & TEX_TARGET))
        d = B;
    else
        d = 1;
    const i32 planes = (d == 1 && (bpp == 32 || (flags & TEX_ALPHA_MAP))) ? 2 : 1;
    u8 kind;
    if (target)
        kind = SW_IMAGE_PIXELS;
    else if (B == 4)
        kind = d == 1 ? SW_IMAGE_PALETTED : (flags & TEX_ALPHA_MAP) ? SW_IMAGE_ALPHA : SW_IMAGE_PIXELS;
    else
        kind = planes == 2 ? SW_IMAGE_ALPHA : d > 1 ? SW_IMAGE_PIXELS : SW_IMAGE_PALETTED;

    const u32 n = (u32)w * (u32)h;
    const u32 size = (u32)planes * n * (u32)d;
    SoftStoredImage *s = allocImage(8 + (size_t)(d == 1 ? sw_PaletteOffset(size) + 1024 : size));
    if (!s)
        return -1;
    memset(s, 0, 8);
    s->kind = kind;
    s->size = size;
    s->log2Width = (u8)log2Floor((u32)w);
    s->log2Height = (u8)log2Floor((u32)h);
    u8 *texels = sw_Texels(s);

    u8 rgb[768];
    img_GreyPalette(rgb, 256);
    const i32 srcBytes = (bpp + 1) / 8;
    const bool filled = !target && img->pixels && img->size >= n * (u32)srcBytes;
    if (filled) {
        const PixelLayout *layout = &disp->layout;
        if (bpp > 8) {
            const bool grey = B == 2 && (flags & TEX_SLOT_MASK) > 1;
            if (grey) {
                img_ConvertGrey(texels, nullptr, d, img->pixels, img->palette, srcBytes, n, layout);
                if (d == 1 && planes == 2 && srcBytes == 4)
                    img_ExtractAlpha(texels + n, img->pixels, n);
            } else if (d == 1 && srcBytes == 2) {
                // 16-bit pixels go through RGB so that the quantiser makes
                // their palette.
                u8 *rgbPixels = (u8 *)memory()->Alloc(n * 3);
                if (!rgbPixels) {
                    memory()->Free(s);
                    return -1;
                }
                img_ConvertPixels(rgbPixels, nullptr, 3, img->pixels, nullptr, 2, n, &g_fixedPixelLayout);
                img_ConvertPixels(texels, rgb, 1, rgbPixels, nullptr, 3, n, layout);
                memory()->Free(rgbPixels);
            } else {
                img_ConvertPixels(texels, d == 1 ? rgb : nullptr, d, img->pixels, img->palette, srcBytes, n,
                                  d == 1 ? &g_fixedPixelLayout : layout);
            }
        } else {
            memcpy(texels, img->pixels, (size_t)n * d);
            if (img->palette)
                memcpy(rgb, img->palette, 768);
        }
    }

    if (!target && (flags & TEX_MIPMAP) && planes == 1 && (d == 1 || d == 4)) {
        const i32 levels = bitCount((u32)(w < h ? w : h));
        SoftStoredImage *m =
            d == 1 ? sw_BuildMipsPaletted(w, h, texels, rgb, levels) : sw_BuildMipsTrueColour(w, h, texels, levels);
        if (!m) {
            memory()->Free(s);
            return -1;
        }
        m->kind = kind;
        m->log2Width = s->log2Width;
        m->log2Height = s->log2Height;
        m->hasMips = 1;
        memory()->Free(s);
        s = m;
    }
    if (d == 1)
        writePalette(s, rgb);
    const u32 handle = sw_HandleOf(s);
    if (!handle) {
        memory()->Free(s);
        return -1;
    }
    rec->width = (u16)w;
    rec->height = (u16)h;
    rec->handle = handle;
    return 0;
}

void ORQ_CALL sw_ReleaseTexture(TextureRecord *rec)
{
    if (!rec || !rec->handle)
        return;
    SoftStoredImage *s = sw_ImageOf(rec->handle);
    sw_ForgetHandle(rec->handle);
    if (s)
        memory()->Free(s);
    rec->handle = 0;
}

// The image must already be in the stored form; one whose pixel block is
// smaller than the stored texels is refused rather than read past its end.
void ORQ_CALL sw_UpdateTexture(TextureRecord *rec, const Image *img)
{
    SoftStoredImage *s = rec ? sw_ImageOf(rec->handle) : nullptr;
    if (!s || !img || !img->pixels || img->size < s->size)
        return;
    memcpy(sw_Texels(s), img->pixels, s->size);
    if (s->kind == SW_IMAGE_PALETTED && img->palette)
        writePalette(s, img->palette);
}

// 1 when the shared image has an alpha plane (the alpha kind), else 0.
i32 ORQ_CALL sw_ShareTexture(TextureRecord *rec, u32 handle)
{
    if (!rec)
        return 0;
    const SoftStoredImage *s = sw_ImageOf(handle);
    if (!s) {
        rec->handle = 0;
        return 0;
    }
    rec->width = (u16)(1u << s->log2Width);
    rec->height = (u16)(1u << s->log2Height);
    rec->handle = handle;
    return s->kind == SW_IMAGE_ALPHA ? 1 : 0;
}

const SoftStoredImage *sw_StageImage(const Material *m, i32 stage)
{
    if (!m || stage < 0 || stage >= MATERIAL_SLOTS)
        return nullptr;
    return sw_ImageOf(m->textures[stage].handle);
}

bool sw_OneBytePerTexel(const SoftStoredImage *s)
{
    return s->kind == SW_IMAGE_PALETTED || (s->kind == SW_IMAGE_ALPHA && sw.display->bitsPerPixel < 24);
}
