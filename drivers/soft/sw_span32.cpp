// The 24/32-bit filler selector, the point fetches and the named fillers,
// each of which runs the current build's kernel (sw_fill32.h) of that name.
#include "driver_common.h"
#include "sw_driver.h"

namespace {

u32 blendCode(const Material *m) { return (m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT; }
u32 combineCode(const Material *m) { return (m->flags & MATERIAL_COMBINE_MASK) >> MATERIAL_COMBINE_SHIFT; }
u32 shadeOf(const Material *m) { return (m->flags & MATERIAL_SHADE_MODE_MASK) >> 1; }

// Bytes a texel of the image takes on the current display.
u32 texelBytes(const SoftStoredImage *img)
{
    // Texels that are not one byte take 4 bytes on displays of 24 bits and up and 2 below that, so
    // the same image dimensions need a different area on each display.
    return sw_OneBytePerTexel(img) ? 1u : sw.display->bitsPerPixel >= 24 ? 4u : 2u;
}

// A stored image the fillers can sample on this display: one made for
// another depth (its texel area too small for this one's texels) is not.
bool usable(const SoftStoredImage *img)
{
    // Also rejects null, so callers may pass a missing image. The limit of 11 allows 2048 texels a
    // side and keeps the shift below to 22 bits at most.
    if (!img || img->log2Width > 11 || img->log2Height > 11)
        return false;
    // For example, a 256 x 256 image needs 65536 * 4 = 262144 bytes on a 32-bit display; one
    // stored with 2-byte texels holds only half of that and is refused.
    const u64 need = ((u64)1 << img->log2Width << img->log2Height) * texelBytes(img);
    return need <= img->size;
}

SoftFetch chooseFetch(const Material *m, const SoftStoredImage *img, i32 n)
{
    // A filter field of 0 leaves the choice to the driver's linear-filter flag. Values of 2 and up
    // take the bilinear fetches.
    u32 filter = (m->flags & MATERIAL_FILTER_MASK) >> 16;
    if (filter == 0)
        filter = (sw_driver.flags & RENDER_FLAG_LINEAR_FILTER) ? 2 : 1;
    const bool paletted = img->kind == SW_IMAGE_PALETTED;
    if (filter >= 2)
        return paletted ? sw.kernels->fetchBilinearPaletted : sw.kernels->fetchBilinear;
    // The Stage0 fetches ignore their stage argument and read stage 0 directly, so they fit only a
    // single-stage material; with two stages, stage 1 would sample stage 0's texels.
    if (paletted)
        return n == 1 ? sw32_FetchPalettedStage0 : sw_FetchPaletted;
    return n == 1 ? sw32_FetchStage0 : sw32_Fetch;
}

} // namespace

// The stages a material draws with: the declared count, stopping at the
// first stage without a usable stored image, at most the two the fillers
// step.
i32 sw32_StageCount(const Material *m)
{
    const i32 declared = (i32)((m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT);
    i32 n = 0;
    // An unusable stage 0 gives 0 even when stage 1 is usable, so the material then draws
    // untextured.
    while (n < declared && n < 2 && usable(sw_StageImage(m, n)))
        n++;
    return n;
}

u32 sw32_FetchStage0(const SoftStageRaster *, i32 u, i32 v)
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    return ((const u32 *)st->texels)[sw_TexelIndex(st, u, v)];
}

u32 sw32_Fetch(const SoftStageRaster *st, i32 u, i32 v) { return ((const u32 *)st->texels)[sw_TexelIndex(st, u, v)]; }

u32 sw32_FetchPalettedStage0(const SoftStageRaster *, i32 u, i32 v)
{
    const SoftStageRaster *st = &sw.raster.stage[0];
    return st->palette[st->texels[sw_TexelIndex(st, u, v)]];
}

SoftSpanFiller sw32_SelectFiller(const Material *m, u32 rasterFlags)
{
    SoftRasterContext &r = sw.raster;
    const i32 n = sw32_StageCount(m);
    // When the textures compare equal to the previous material's, the fetches, stage-0 kind and
    // callbacks already in the raster context are kept.
    if (!rdc_MaterialTexturesEqual(m, r.previousMaterial)) {
        // Entries from n up are cleared to null. Below n the image has passed usable(), so
        // chooseFetch may dereference it.
        for (i32 i = 0; i < 4; i++)
            r.fetch[i] = i < n ? chooseFetch(m, sw_StageImage(m, i), n) : nullptr;
        r.stage0Kind = n > 0 ? sw_StageImage(m, 0)->kind : 0;
        r.textureCombine = sw_TextureCombineCallback(combineCode(m));
        r.blend = sw_BlendCallback(blendCode(m));
    }
    // Stored only after the comparison above, which would otherwise compare the material with
    // itself. Only the pointer is kept, not a copy.
    r.previousMaterial = m;
    const bool persp = (rasterFlags & SW_RASTER_PERSPECTIVE) != 0;
    const u32 s = shadeOf(m), b = blendCode(m);
    // Tested first, so normal mapping wins over both the blend code and the stage count.
    if (m->shading == 16 && n > 0)
        return persp ? sw32_NormalMapPersp : sw32_NormalMap;
    if (n == 0) {
        if (s <= 1)
            return b == 0 ? sw32_Flat : sw32_FlatBlend;
        return b == 0 ? sw32_Gouraud : sw32_GouraudModulate;
    }
    // Two stages are settled before the blend code and shade mode are looked at.
    if (n >= 2)
        return persp ? sw32_TwoStagePersp : sw32_TwoStage;
    if (b == 0)
        return s <= 1 ? (persp ? sw32_TexFlatPersp : sw32_TexFlat) : (persp ? sw32_TexGouraudPersp : sw32_TexGouraud);
    if (b == 2)
        return s <= 1 ? (persp ? sw32_TexFlatAlphaPersp : sw32_TexFlatAlpha)
                      : (persp ? sw32_TexGouraudAlphaPersp : sw32_TexGouraudAlpha);
    // Blend codes other than 0 and 2 share this filler whatever the shade mode.
    return persp ? sw32_TexBlendPersp : sw32_TexBlend;
}

// The kernel table is read on each call, not when the filler is selected.
#define SW32_FILLER(name, index)                                                                                       \
    void name(void) { sw.kernels->fill32[index](); }

SW32_FILLER(sw32_FlatBlend, SW32_FLAT_BLEND)
SW32_FILLER(sw32_Gouraud, SW32_GOURAUD)
SW32_FILLER(sw32_GouraudModulate, SW32_GOURAUD_MODULATE)
SW32_FILLER(sw32_TexFlat, SW32_TEX_FLAT)
SW32_FILLER(sw32_TexFlatPersp, SW32_TEX_FLAT_PERSP)
SW32_FILLER(sw32_TexGouraud, SW32_TEX_GOURAUD)
SW32_FILLER(sw32_TexGouraudPersp, SW32_TEX_GOURAUD_PERSP)
SW32_FILLER(sw32_TexFlatAlpha, SW32_TEX_FLAT_ALPHA)
SW32_FILLER(sw32_TexFlatAlphaPersp, SW32_TEX_FLAT_ALPHA_PERSP)
SW32_FILLER(sw32_TexGouraudAlpha, SW32_TEX_GOURAUD_ALPHA)
SW32_FILLER(sw32_TexGouraudAlphaPersp, SW32_TEX_GOURAUD_ALPHA_PERSP)
SW32_FILLER(sw32_TexBlend, SW32_TEX_BLEND)
SW32_FILLER(sw32_TexBlendPersp, SW32_TEX_BLEND_PERSP)
SW32_FILLER(sw32_TwoStage, SW32_TWO_STAGE)
SW32_FILLER(sw32_TwoStagePersp, SW32_TWO_STAGE_PERSP)
SW32_FILLER(sw32_NormalMap, SW32_NORMAL_MAP)
SW32_FILLER(sw32_NormalMapPersp, SW32_NORMAL_MAP_PERSP)
