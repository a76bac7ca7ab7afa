// The 24/32-bit fillers and bilinear fetches, written once over a set of
// per-channel operations (Ops) and compiled in each build with its own:
// plain C++ (the reference), MMX and SSE2. Each operation works on the four
// bytes of one pixel at once and must give exactly the reference's bytes:
//   mul(a, b)           per channel (a x b) >> 8
//   mulAddSat(a, b, k)  per channel min(255, ((a x b) >> 8) + k)
//   addSat(a, k)        per channel min(255, a + k)
//   over(s, d, A)       per channel min(255, ((s x A) >> 8) + ((d x (255 - A)) >> 8))
//   weighted(t[4], w[4]) per channel min(255, sum of (w x t) >> 8)
// Operations that use vector registers the x87 shares leave them empty.
#ifndef ORQ_SW_FILL32_H
#define ORQ_SW_FILL32_H

#include "sw_span_loop.h"

namespace swfill {

// The bilinear fetch of one stage: the four neighbours (wrapping) with
// 8-bit weights from the 16-bit fractions.
template <typename Ops, bool Paletted>
u32 bilinear(const SoftStageRaster *st, i32 u, i32 v)
{
    const u32 uu = st->bilinearUDir ? (u32)u << st->bilinearU : (u32)(u >> st->bilinearU);
    const u32 vv = st->bilinearVDir ? (u32)v << st->bilinearV : (u32)(v >> st->bilinearV);
    const u32 col = (uu >> 16) & st->columnMask, row = (vv >> 16) & st->rowMask;
    const u32 col1 = (col + 1) & st->columnMask, row1 = (row + 1) & st->rowMask;
    const u32 fu = uu & 0xffff, fv = vv & 0xffff;
    const u32 r0 = row << st->log2Width, r1 = row1 << st->log2Width;
    const u32 idx[4] = {r0 + col, r0 + col1, r1 + col, r1 + col1};
    u32 t[4];
    for (int k = 0; k < 4; k++)
        t[k] = Paletted ? st->palette[st->texels[idx[k]]] : ((const u32 *)st->texels)[idx[k]];
    const u32 w[4] = {((0xffff - fv) * (0xffff - fu)) >> 24, ((0xffff - fv) * fu) >> 24, (fv * (0xffff - fu)) >> 24,
                      (fu * fv) >> 24};
    return Ops::weighted(t, w);
}

// Channels 0..3 of the cursor as the bytes of one pixel.
inline u32 packAll(const SoftSpanCursor &c)
{
    return sw_Channel(c.c[0]) | sw_Channel(c.c[1]) << 8 | sw_Channel(c.c[2]) << 16 | sw_Channel(c.c[3]) << 24;
}

// sw32_PackColour: channels 0..2, a zero fourth byte.
inline u32 packColour(const SoftSpanCursor &c) { return packAll(c) & 0x00ffffffu; }

template <typename Ops>
struct Fillers {
    static void gouraud()
    {
        sw_RunSpans<u32, 0, true, false>(
            [](u32, const SoftSpanCursor &c) { return Ops::addSat(packAll(c), sw_Channel(c.c[3])); });
    }
    static void gouraudModulate()
    {
        sw_RunSpans<u32, 0, true, false>(
            [](u32 d, const SoftSpanCursor &c) { return Ops::mulAddSat(d, packAll(c), sw_Channel(c.c[3])); });
    }
    static void flatBlend()
    {
        const u32 colour = sw.raster.flatColour;
        const DisplayCombineFn blend = sw.raster.blend;
        sw_RunSpans<u32, 0, false, false>([=](u32 d, const SoftSpanCursor &) { return blend(d, colour); });
    }
    template <bool Persp>
    static void texFlat()
    {
        const SoftStageRaster *st = &sw.raster.stage[0];
        const SoftFetch fetch = sw.raster.fetch[0];
        const u32 colour = sw.raster.flatColour;
        sw_RunSpans<u32, 1, false, Persp>(
            [=](u32, const SoftSpanCursor &c) { return Ops::mul(fetch(st, c.u[0], c.v[0]), colour); });
    }
    template <bool Persp>
    static void texGouraud()
    {
        const SoftStageRaster *st = &sw.raster.stage[0];
        const SoftFetch fetch = sw.raster.fetch[0];
        sw_RunSpans<u32, 1, true, Persp>([=](u32, const SoftSpanCursor &c) {
            return Ops::mulAddSat(fetch(st, c.u[0], c.v[0]), packAll(c), sw_Channel(c.c[3]));
        });
    }
    template <bool Persp>
    static void texFlatAlpha()
    {
        const SoftStageRaster *st = &sw.raster.stage[0];
        const SoftFetch fetch = sw.raster.fetch[0];
        const u32 opacity = sw.raster.material ? sw.raster.material->opacity : 255;
        const u32 colour = (sw.raster.flatColour & 0x00ffffffu) | opacity << 24;
        sw_RunSpans<u32, 1, false, Persp>([=](u32 d, const SoftSpanCursor &c) {
            const u32 s = Ops::mul(fetch(st, c.u[0], c.v[0]), colour);
            return Ops::over(s, d, s >> 24);
        });
    }
    template <bool Persp>
    static void texGouraudAlpha()
    {
        const SoftStageRaster *st = &sw.raster.stage[0];
        const SoftFetch fetch = sw.raster.fetch[0];
        const u32 opacity = (sw.raster.material ? sw.raster.material->opacity : 255u) << 24;
        sw_RunSpans<u32, 1, true, Persp>([=](u32 d, const SoftSpanCursor &c) {
            const u32 s = Ops::mul(fetch(st, c.u[0], c.v[0]), packColour(c) | opacity);
            return Ops::over(s, d, s >> 24);
        });
    }
    template <bool Persp>
    static void texBlend()
    {
        const SoftStageRaster *st = &sw.raster.stage[0];
        const SoftFetch fetch = sw.raster.fetch[0];
        const u32 colour = sw.raster.flatColour;
        const DisplayCombineFn blend = sw.raster.blend;
        sw_RunSpans<u32, 1, false, Persp>(
            [=](u32 d, const SoftSpanCursor &c) { return blend(d, Ops::mul(fetch(st, c.u[0], c.v[0]), colour)); });
    }
    template <bool Persp>
    static void twoStage()
    {
        const SoftStageRaster *st = sw.raster.stage;
        const SoftFetch f0 = sw.raster.fetch[0], f1 = sw.raster.fetch[1];
        sw_RunSpans<u32, 2, false, Persp>([=](u32, const SoftSpanCursor &c) {
            return Ops::mul(f0(&st[0], c.u[0], c.v[0]), f1(&st[1], c.u[1], c.v[1]));
        });
    }
    // Dot-product bump mapping: the normal N from stage 0 and the base B
    // from stage 1, both at stage 0's coordinates, against the light
    // direction in the vertex colours (encoded around 128).
    template <bool Persp>
    static void normalMap()
    {
        const SoftStageRaster *st = sw.raster.stage;
        const SoftFetch f0 = sw.raster.fetch[0], f1 = sw.raster.fetch[1];
        sw_RunSpans<u32, 1, true, Persp>([=](u32, const SoftSpanCursor &c) {
            const u32 n = f0(&st[0], c.u[0], c.v[0]);
            const u32 b = f1 ? f1(&st[1], c.u[0], c.v[0]) : 0xffffffffu;
            i32 d = 0;
            for (int ch = 0; ch < 3; ch++)
                d += ((i32)((n >> (8 * ch)) & 0xff) - 128) * ((i32)sw_Channel(c.c[ch]) - 128);
            d >>= 6;
            if (d > 255)
                d = 255;
            if (d < 1)
                return b & 0xff000000u;
            return Ops::mul(b & 0x00ffffffu, (u32)d * 0x010101u) | (b & 0xff000000u);
        });
    }
};

// The kernel table's filler entries, in SoftFiller32 order.
template <typename Ops>
constexpr SoftSpanKernels makeKernels(const char *name, void (*flat16)(u16 *, i32 *, i32, i32, i32, u32),
                                      void (*flat32)(u32 *, i32 *, i32, i32, i32, u32))
{
    using F = Fillers<Ops>;
    return SoftSpanKernels{name,
                           flat16,
                           flat32,
                           {
                               F::gouraud,
                               F::gouraudModulate,
                               F::template texFlat<false>,
                               F::template texFlat<true>,
                               F::template texGouraud<false>,
                               F::template texGouraud<true>,
                               F::template texFlatAlpha<false>,
                               F::template texFlatAlpha<true>,
                               F::template texGouraudAlpha<false>,
                               F::template texGouraudAlpha<true>,
                               F::template texBlend<false>,
                               F::template texBlend<true>,
                               F::template twoStage<false>,
                               F::template twoStage<true>,
                               F::template normalMap<false>,
                               F::template normalMap<true>,
                               F::flatBlend,
                           },
                           bilinear<Ops, false>,
                           bilinear<Ops, true>};
}

// The reference operations in plain C++.
struct ScalarOps {
    static u32 ch(u32 a, int c) { return (a >> (8 * c)) & 0xff; }
    static u32 sat(u32 v) { return v > 255 ? 255 : v; }
    static u32 mul(u32 a, u32 b)
    {
        u32 r = 0;
        for (int c = 0; c < 4; c++)
            r |= ((ch(a, c) * ch(b, c)) >> 8) << (8 * c);
        return r;
    }
    static u32 mulAddSat(u32 a, u32 b, u32 k)
    {
        u32 r = 0;
        for (int c = 0; c < 4; c++)
            r |= sat(((ch(a, c) * ch(b, c)) >> 8) + k) << (8 * c);
        return r;
    }
    static u32 addSat(u32 a, u32 k)
    {
        u32 r = 0;
        for (int c = 0; c < 4; c++)
            r |= sat(ch(a, c) + k) << (8 * c);
        return r;
    }
    static u32 over(u32 s, u32 d, u32 a)
    {
        u32 r = 0;
        for (int c = 0; c < 4; c++)
            r |= sat(((ch(s, c) * a) >> 8) + ((ch(d, c) * (255 - a)) >> 8)) << (8 * c);
        return r;
    }
    static u32 weighted(const u32 t[4], const u32 w[4])
    {
        u32 r = 0;
        for (int c = 0; c < 4; c++) {
            u32 sum = 0;
            for (int k = 0; k < 4; k++)
                sum += (w[k] * ch(t[k], c)) >> 8;
            r |= sat(sum) << (8 * c);
        }
        return r;
    }
};

} // namespace swfill

#endif
