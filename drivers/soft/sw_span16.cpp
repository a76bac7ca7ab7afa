// The 16-bit frame buffer's fillers: the filler selector, the diffuse and
// specular ramps and the 64 x 256 shade table built per material, the
// 16-bit texel fetches and the sixteen fillers. On 16 bits a vertex carries
// two intensities (diffuse in byte 0, specular in byte 1) rather than a
// colour, and colour comes from the ramps and the shade table. All of this
// is table work with no per-channel arithmetic, so every build runs this
// one compiled copy.
#include "driver_common.h"
#include "sw_driver.h"
#include "sw_span_loop.h"

#include <string.h>

u16 sw16_diffuseRamp[256];
u16 sw16_specularRamp[256];
u16 sw16_shadeTable[64][256];
u32 sw16_shadeTableBuilds;

namespace {

u32 blendCode(const Material *m) { return (m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT; }
u32 combineCode(const Material *m) { return (m->flags & MATERIAL_COMBINE_MASK) >> MATERIAL_COMBINE_SHIFT; }
u32 shadeOf(const Material *m) { return (m->flags & MATERIAL_SHADE_MODE_MASK) >> 1; }

u8 sat(u32 v) { return (u8)(v > 255 ? 255 : v); }

u16 pack16(u32 r, u32 g, u32 b)
{
    const u8 c[4] = {sat(r), sat(g), sat(b), 0};
    return (u16)sw_PackColour(c);
}

// The stage-0 palette the shade table is made from, or null.
const u32 *stage0Palette()
{
    const SoftStoredImage *img = sw.raster.stage[0].image;
    return img && sw_OneBytePerTexel(img) ? sw_StoredPalette(img) : nullptr;
}

void buildShadeRow(i32 row, u32 level, const u32 *palette)
{
    const DisplayCombineFn combine = sw.raster.textureCombine ? sw.raster.textureCombine : sw_KeepFirst;
    for (i32 j = 0; j < 256; j++)
        sw16_shadeTable[row][j] = (u16)combine(level, palette[j]);
    sw16_shadeTableBuilds++;
}

void buildShadeTables(const Material *m, i32 n)
{
    const u32 *palette = n > 0 ? stage0Palette() : nullptr;
    if (n == 2 && palette) {
        for (i32 r = 0; r < 64; r++)
            buildShadeRow(r, pack16((u32)(2 * r), (u32)(2 * r), (u32)(2 * r)), palette);
        return;
    }
    if (shadeOf(m) == 0)
        return;
    const RenderState *rs = sw.render;
    u32 base[3];
    for (int c = 0; c < 3; c++)
        base[c] = sat(((u32)rs->ambient[c] * m->ambient[c] >> 8) + rs->globalAmbient[c] + m->emissive[c]);
    for (u32 i = 0; i < 256; i += 4) {
        const u32 e = (i * m->specularLevel) >> 8;
        const u16 highlight = pack16(m->specular[0] * e >> 8, m->specular[1] * e >> 8, m->specular[2] * e >> 8);
        const u16 diff = pack16((m->diffuse[0] * i >> 8) + base[0], (m->diffuse[1] * i >> 8) + base[1],
                                (m->diffuse[2] * i >> 8) + base[2]);
        for (u32 k = 0; k < 4; k++) {
            sw16_specularRamp[i + k] = highlight;
            sw16_diffuseRamp[i + k] = diff;
        }
    }
    if (!palette)
        return;
    // Rows whose level colours coincide are copies of the previous row.
    u32 previous = 0xdeadbeefu;
    for (i32 r = 0; r < 64; r++) {
        const u32 level = sw16_diffuseRamp[4 * r];
        if (level == previous)
            memcpy(sw16_shadeTable[r], sw16_shadeTable[r - 1], sizeof sw16_shadeTable[r]);
        else
            buildShadeRow(r, level, palette);
        previous = level;
    }
}

// A further routine of the alpha-plane shape over a caller's table; kept
// in the special fetch table for callers that pass a table of their own.
u32 fetchAlphaTable(const SoftStageRaster *st, i32 u, i32 v, u8 *alpha)
{
    const u32 i = sw_TexelIndex(st, u, v);
    *alpha = st->alphaPlane ? st->texels[i + st->alphaPlane] : 255;
    return st->palette ? st->palette[st->texels[i]] : 0;
}

SoftSpanFiller choose(u32 s, i32 n, u32 b, u8 k, bool persp)
{
    if (n == 0) {
        if (s == 0 || (s == 1 && b == 0))
            return sw16_Flat;
        if (s == 1)
            return sw16_FlatBlend;
        return b == 0 ? sw16_GouraudRamp : sw16_GouraudRampBlend;
    }
    if (n >= 2)
        return persp ? sw16_LightMapPersp : sw16_LightMap;
    if (b == 0) {
        if (s == 0)
            return persp ? sw16_TexPersp : sw16_Tex;
        if (s == 1)
            return persp ? sw16_TexFlatShadePersp : sw16_TexFlatShade;
        return persp ? sw16_TexGouraudShadePersp : sw16_TexGouraudShade;
    }
    if (b == 2 && k == SW_IMAGE_ALPHA)
        return persp ? sw16_TexAlphaPersp : sw16_TexAlpha;
    return persp ? sw16_TexBlendPersp : sw16_TexBlend;
}

} // namespace

DisplayCombineFn sw_BlendCallback(u32 b)
{
    switch (b & 7) {
    case 1: return sw_combine.subtract;
    case 2: return sw_combine.alphaBlend;
    case 3: return sw_combine.add;
    case 7: return sw_combine.modulate;
    default: return sw_KeepFirst; // 0 is never blended; 4 to 6 keep the destination
    }
}

// Codes 9 to 15 have no combine of their own and modulate, as code 0 does.
DisplayCombineFn sw_TextureCombineCallback(u32 t)
{
    switch (t) {
    case 1:
    case 6: return sw_combine.add;
    case 2: return sw_combine.subtract;
    case 5: return sw_KeepFirst;
    case 8: return sw_TakeSecond;
    default: return sw_combine.modulate;
    }
}

u32 sw16_Fetch16(const SoftStageRaster *st, i32 u, i32 v) { return ((const u16 *)st->texels)[sw_TexelIndex(st, u, v)]; }

u32 sw_FetchPaletted(const SoftStageRaster *st, i32 u, i32 v)
{
    return st->palette[st->texels[sw_TexelIndex(st, u, v)]];
}

u32 sw16_FetchShadeRow(const SoftStageRaster *st, i32 u, i32 v, u32 row)
{
    return sw16_shadeTable[row & 63][st->texels[sw_TexelIndex(st, u, v)]];
}

u32 sw16_FetchGouraudShade(const SoftStageRaster *st, i32 u, i32 v, u32 intensity)
{
    return sw16_shadeTable[(intensity >> 2) & 63][st->texels[sw_TexelIndex(st, u, v)]];
}

u32 sw16_FetchLightMapped(const SoftStageRaster *st, i32 u0, i32 v0, i32 u1, i32 v1)
{
    const SoftStageRaster *light = st + 1;
    const u32 row = light->texels[sw_TexelIndex(light, u1, v1)] >> 2;
    return sw16_shadeTable[row][st->texels[sw_TexelIndex(st, u0, v0)]];
}

u32 sw16_FetchAlphaPlane(const SoftStageRaster *st, i32 u, i32 v, u8 *alpha)
{
    return fetchAlphaTable(st, u, v, alpha);
}

SoftSpanFiller sw16_SelectFiller(const Material *m, u32 rasterFlags)
{
    SoftRasterContext &r = sw.raster;
    const i32 n = sw32_StageCount(m);
    const u32 s = shadeOf(m), b = blendCode(m);
    // The stage images the tables below read.
    for (i32 i = 0; i < 2; i++)
        r.stage[i].image = i < n ? sw_StageImage(m, i) : nullptr;
    if (!rdc_MaterialTexturesEqual(m, r.previousMaterial)) {
        for (i32 i = 0; i < n; i++)
            r.fetch[i] = r.stage[i].image->kind == SW_IMAGE_PIXELS ? sw16_Fetch16 : sw_FetchPaletted;
        r.stage0Kind = n > 0 ? r.stage[0].image->kind : 0;
        if (n > 0)
            r.textureCombine = sw_TextureCombineCallback(combineCode(m));
        r.blend = sw_BlendCallback(b);
    }
    if (!rdc_MaterialsEqual(m, r.previousMaterial))
        buildShadeTables(m, n);
    r.previousMaterial = m;
    return choose(s, n, b, n > 0 ? r.stage0Kind : 0, (rasterFlags & SW_RASTER_PERSPECTIVE) != 0);
}

// ---- the fillers ----

namespace {

// The stage-0 texel as a display pixel whatever its kind; a shaded polygon
// over 16-bit texels (no palette for the shade table) combines the texel
// with the ramp's level colour instead.
inline u32 shadedTexel(const SoftStageRaster *st, i32 u, i32 v, u32 intensity)
{
    if (sw.raster.stage0Kind != SW_IMAGE_PIXELS)
        return sw16_FetchGouraudShade(st, u, v, intensity);
    return sw.raster.textureCombine(sw16_diffuseRamp[intensity & 0xfc], sw16_Fetch16(st, u, v));
}

template <bool Persp>
void tex()
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    const SoftFetch fetch = sw.raster.fetch[0];
    sw_RunSpans<u16, 1, false, Persp>([=](u32, const SoftSpanCursor &c) { return fetch(st, c.u[0], c.v[0]); });
}

template <bool Persp>
void texFlatShade()
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    const u32 level = (u32)sw.raster.shadeRow << 2;
    sw_RunSpans<u16, 1, false, Persp>(
        [=](u32, const SoftSpanCursor &c) { return shadedTexel(st, c.u[0], c.v[0], level); });
}

template <bool Persp>
void texGouraudShade()
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    sw_RunSpans<u16, 1, true, Persp>(
        [=](u32, const SoftSpanCursor &c) { return shadedTexel(st, c.u[0], c.v[0], sw_Channel(c.c[0])); });
}

template <bool Persp>
void texAlpha()
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    const u32 opacity = sw.raster.material ? sw.raster.material->opacity : 255;
    const DisplayCombineFactorFn byFactor = sw_combine.blendByFactor;
    sw_RunSpans<u16, 1, false, Persp>([=](u32 d, const SoftSpanCursor &c) {
        u8 a;
        const u32 texel = sw16_FetchAlphaPlane(st, c.u[0], c.v[0], &a);
        return byFactor ? byFactor(d, texel, (opacity * a) >> 8) : texel;
    });
}

template <bool Persp>
void texBlend()
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    const SoftFetch fetch = sw.raster.fetch[0];
    const DisplayCombineFn blend = sw.raster.blend;
    sw_RunSpans<u16, 1, false, Persp>(
        [=](u32 d, const SoftSpanCursor &c) { return blend(d, fetch(st, c.u[0], c.v[0])); });
}

// Light-mapped: the shade table's row from stage 1, its entry from stage
// 0. Over 16-bit stage-0 texels (no shade table) the texel draws unlit.
template <bool Persp>
void lightMap()
{
    const SoftStageRaster *st = sw.raster.stage;
    if (sw.raster.stage0Kind == SW_IMAGE_PIXELS || !sw_OneBytePerTexel(st[1].image)) {
        const SoftFetch fetch = sw.raster.fetch[0];
        sw_RunSpans<u16, 2, false, Persp>([=](u32, const SoftSpanCursor &c) { return fetch(st, c.u[0], c.v[0]); });
        return;
    }
    sw_RunSpans<u16, 2, false, Persp>(
        [=](u32, const SoftSpanCursor &c) { return sw16_FetchLightMapped(st, c.u[0], c.v[0], c.u[1], c.v[1]); });
}

} // namespace

void sw16_FlatBlend(void)
{
    const u32 colour = sw.raster.flatColour;
    const DisplayCombineFn blend = sw.raster.blend;
    sw_RunSpans<u16, 0, false, false>([=](u32 d, const SoftSpanCursor &) { return blend(d, colour); });
}

void sw16_GouraudRamp(void)
{
    const DisplayCombineFn add = sw_combine.add;
    sw_RunSpans<u16, 0, true, false>([=](u32, const SoftSpanCursor &c) {
        return add(sw16_specularRamp[sw_Channel(c.c[1])], sw16_diffuseRamp[sw_Channel(c.c[0])]);
    });
}

void sw16_GouraudRampBlend(void)
{
    const DisplayCombineFn blend = sw.raster.blend;
    sw_RunSpans<u16, 0, true, false>(
        [=](u32 d, const SoftSpanCursor &c) { return blend(d, sw16_diffuseRamp[sw_Channel(c.c[0])]); });
}

void sw16_Tex(void) { tex<false>(); }
void sw16_TexPersp(void) { tex<true>(); }
void sw16_TexFlatShade(void) { texFlatShade<false>(); }
void sw16_TexFlatShadePersp(void) { texFlatShade<true>(); }
void sw16_TexGouraudShade(void) { texGouraudShade<false>(); }
void sw16_TexGouraudShadePersp(void) { texGouraudShade<true>(); }
void sw16_TexAlpha(void) { texAlpha<false>(); }
void sw16_TexAlphaPersp(void) { texAlpha<true>(); }
void sw16_TexBlend(void) { texBlend<false>(); }
void sw16_TexBlendPersp(void) { texBlend<true>(); }
void sw16_LightMap(void) { lightMap<false>(); }
void sw16_LightMapPersp(void) { lightMap<true>(); }
