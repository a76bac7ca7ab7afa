// The span fillers on small fixtures: each filler's pixel against a
// reference computed here from the texel, vertex and destination values,
// the filler selectors' tables, depth stored by the blended fillers, the
// 16-bit shade tables, perspective blocks and their mip levels, and the
// scalar, MMX and SSE2 builds of the 24/32-bit fillers against each other.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include <functional>

using namespace swt;

namespace {

u32 ch(u32 p, int c) { return (p >> (8 * c)) & 0xff; }
u32 sat(u32 v) { return v > 255 ? 255 : v; }
u32 perChannel(std::function<u32(int)> f)
{
    u32 r = 0;
    for (int c = 0; c < 4; c++)
        r |= sat(f(c)) << (8 * c);
    return r;
}
// "x" of the fillers: per channel (a x b) >> 8.
u32 mulRef(u32 a, u32 b)
{
    return perChannel([&](int c) { return ch(a, c) * ch(b, c) >> 8; });
}

class SoftFill : public ::testing::Test {
protected:
    void start(i32 w, i32 h, i32 bpp)
    {
        setUp(f, w, h, bpp);
        f.render->textureQuality = 3;
        d = sw_GetDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, true));
        sw.kernels = &sw_kernelsScalar;
    }
    void TearDown() override
    {
        for (TextureRecord &t : textures)
            d->ReleaseTexture(&t);
        if (d) {
            f.display.driver->ReleaseSurfaces();
            d->Close();
        }
        sw = SoftDriverState();
        tearDown(f);
    }
    TextureRecord texture(const TestImage &img, u32 flags = 0)
    {
        TextureRecord t{};
        EXPECT_EQ(d->CreateTexture(&t, &img.image, flags), 0);
        textures.push_back(t);
        return t;
    }
    // A two-sided material: shade mode, blend code, stages with textures.
    Material material(u32 shade, u32 blend, std::vector<TextureRecord> stages = {}, u32 filter = 1, u32 combine = 0)
    {
        Material m = flatMaterial(255, 255, 255);
        m.flags = 1u | shade << 1 | (u32)stages.size() << 5 | combine << 12 | filter << 16 | blend << 21;
        for (size_t i = 0; i < stages.size(); i++)
            m.textures[i] = stages[i];
        return m;
    }
    u32 px32(i32 x, i32 y) { return ((u32 *)f.surface.pixels())[y * f.surface.width + x]; }
    u16 px16(i32 x, i32 y) { return ((u16 *)f.surface.pixels())[y * f.surface.width + x]; }
    i32 depthAt(i32 x, i32 y) { return ((i32 *)f.depth)[y * f.surface.width + x]; }
    // Fills the frame buffer with a pattern and depth 0, then draws without clearing.
    void drawOver(std::vector<Shape *> shapes, u32 pattern)
    {
        u32 *p = (u32 *)f.surface.pixels();
        if (f.surface.bpp == 4)
            for (i32 i = 0; i < f.surface.width * f.surface.height; i++)
                p[i] = pattern + (u32)i * 0x030507u;
        else
            for (i32 i = 0; i < f.surface.width * f.surface.height; i++)
                ((u16 *)p)[i] = (u16)(pattern + (u32)i * 0x0841u);
        memset(f.depth, 0, (size_t)f.surface.width * f.surface.height * 4);
        before.assign(f.surface.pixels(), f.surface.pixels() + f.surface.size());
        drawFrame(f, d, shapes, false);
    }
    u32 before32(i32 x, i32 y) { return ((const u32 *)before.data())[y * f.surface.width + x]; }
    u16 before16(i32 x, i32 y) { return ((const u16 *)before.data())[y * f.surface.width + x]; }

    Fixture f;
    RenderDriver *d = nullptr;
    std::vector<TextureRecord> textures;
    std::vector<u8> before;
};

// Distinct texels: R = 30 x, G = 40 y, B = 200 - 10 (x + y), A = 255 - 20 x.
u32 texelRgba(u32 x, u32 y) { return (30 * x) | (40 * y) << 8 | (200 - 10 * (x + y)) << 16 | (255 - 20 * x) << 24; }

// An R, G, B, A colour in the fixture's 32-bit layout (B, G, R, A in memory).
u32 stored(u32 c) { return ch(c, 2) | ch(c, 1) << 8 | ch(c, 0) << 16 | ch(c, 3) << 24; }
u32 texelPixel(u32 x, u32 y) { return stored(texelRgba(x, y)); }

// Every 24/32-bit filler over a 6 x 5 textured quad whose pixels each
// sample one texel, with constant vertex colours: the pixel against the
// filler's formula. Vertex colours are R, G, B and the specular
// luminance (its fourth byte is built by the set-up from the specular bank).
TEST_F(SoftFill, EachColourFillerGivesItsFormula)
{
    ASSERT_NO_FATAL_FAILURE(start(16, 12, 4));
    const TestImage img = image32(8, 8, texelRgba);
    const TextureRecord tex = texture(img);
    auto second = [](u32 x, u32 y) { return 0x80402010u + x * 0x01020304u + y * 0x04030201u; };
    const TestImage img2 = image32(8, 8, second);
    const TextureRecord tex2 = texture(img2);
    const u32 diffuse = 0xff503cc8;  // vertex colour bytes R 200, G 60, B 80
    const u32 specular = 0x00000040; // red 64: luminance 64 x 29 >> 8 = 7
    const u32 lum = 64 * 29 >> 8;
    // The vertex colour as the fillers see it: first and third bytes
    // swapped for this layout, the luminance in the fourth byte.
    const u32 vc = 80 | 60 << 8 | 200 << 16 | lum << 24;
    struct Case {
        const char *name;
        u32 shade, blend, stages;
        u8 opacity;
        std::function<u32(u32 texel, u32 texel2, u32 dst, u32 flat)> pixel;
    };
    const Case cases[] = {
        {"Gouraud", 2, 0, 0, 255,
         [&](u32, u32, u32, u32) { return perChannel([&](int c) { return ch(vc, c) + lum; }); }},
        {"GouraudModulate", 2, 3, 0, 255,
         [&](u32, u32, u32 dst, u32) {
             return perChannel([&](int c) { return (ch(dst, c) * ch(vc, c) >> 8) + lum; });
         }},
        {"TexFlat", 0, 0, 1, 255, [&](u32 t, u32, u32, u32 flat) { return mulRef(t, flat); }},
        {"TexGouraud", 2, 0, 1, 255,
         [&](u32 t, u32, u32, u32) { return perChannel([&](int c) { return (ch(t, c) * ch(vc, c) >> 8) + lum; }); }},
        {"TexFlatAlpha", 0, 2, 1, 200,
         [&](u32 t, u32, u32 dst, u32 flat) {
             const u32 s = mulRef(t, (flat & 0xffffff) | 200u << 24), a = s >> 24;
             return perChannel([&](int c) { return (ch(s, c) * a >> 8) + (ch(dst, c) * (255 - a) >> 8); });
         }},
        {"TexGouraudAlpha", 2, 2, 1, 180,
         [&](u32 t, u32, u32 dst, u32) {
             const u32 s = mulRef(t, (vc & 0xffffff) | 180u << 24), a = s >> 24;
             return perChannel([&](int c) { return (ch(s, c) * a >> 8) + (ch(dst, c) * (255 - a) >> 8); });
         }},
        {"TexBlend (add)", 0, 3, 1, 255,
         [&](u32 t, u32, u32 dst, u32 flat) {
             const u32 s = mulRef(t, flat);
             return (perChannel([&](int c) { return ch(dst, c) + ch(s, c); }) & 0xffffff) | (dst & 0xff000000u);
         }},
        {"TwoStage", 0, 0, 2, 255, [&](u32 t, u32 t2, u32, u32) { return mulRef(t, t2); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TextureRecord> st;
        if (c.stages >= 1)
            st.push_back(tex);
        if (c.stages >= 2)
            st.push_back(tex2);
        Material m = material(c.shade, c.blend, st);
        m.diffuse[0] = 250;
        m.diffuse[1] = 128;
        m.diffuse[2] = 64;
        m.opacity = c.opacity;
        UvShape quad(&m, quadCorners(3, 2, 6, 5, 0.5f), {texelQuadUv(8, 8, 6, 5), texelQuadUv(8, 8, 6, 5)},
                     POLYGON_SPECULAR_BANK);
        std::vector<u32> colours(8);
        for (int k = 0; k < 4; k++) {
            colours[k] = diffuse;
            colours[4 + k] = specular;
        }
        quad.poly.colours = colours.data();
        drawOver({&quad}, 0x10204080u);
        // flatColour: the diffuse colour packed (B, G, R), alpha 0.
        const u32 flat = 64u | 128u << 8 | 250u << 16;
        for (i32 y = 0; y < f.surface.height; y++)
            for (i32 x = 0; x < f.surface.width; x++) {
                const bool inside = x >= 3 && x < 9 && y >= 2 && y < 7;
                const u32 want = inside ? c.pixel(texelPixel((u32)x - 3, (u32)y - 2),
                                                  stored(second((u32)x - 3, (u32)y - 2)), before32(x, y), flat)
                                        : before32(x, y);
                ASSERT_EQ(px32(x, y), want) << std::hex << x << "," << y;
                if (inside) {
                    ASSERT_EQ(depthAt(x, y), 1 << 28) << "depth stored by " << c.name;
                }
            }
    }
    EXPECT_TRUE(f.surface.guardsIntact());
}

// Gouraud colours interpolate across the span: a quad black on the left and
// (240, 120, 60) on the right, sampled at pixel centres within one step.
TEST_F(SoftFill, GouraudChannelsFollowThePixelCentres)
{
    ASSERT_NO_FATAL_FAILURE(start(40, 4, 4));
    Material m = material(2, 0);
    Shape quad(&m, quadCorners(0, 0, 32, 4, 0.5f));
    const u32 right = 240 | 120 << 8 | 60 << 16;
    std::vector<u32> colours = {0, right, right, 0};
    quad.poly.colours = colours.data();
    drawFrame(f, d, {&quad});
    for (i32 x = 0; x < 32; x++) {
        const u32 p = px32(x, 2);
        // Layout B, G, R: byte 2 is red.
        const double t = x / 32.0;
        EXPECT_NEAR((double)ch(p, 2), 240 * t, 1.01) << x;
        EXPECT_NEAR((double)ch(p, 1), 120 * t, 1.01) << x;
        EXPECT_NEAR((double)ch(p, 0), 60 * t, 1.01) << x;
    }
    EXPECT_EQ(px32(32, 2), 0u);
}

// The normal-map pair: a normal (128, 128, 255) against a light colour
// (128, 128, 255) gives d = 127 x 127 >> 6 = 252, scaling the base texel; a
// normal facing away from the light gives black with the base's alpha.
TEST_F(SoftFill, NormalMapDotsTheNormalWithTheLight)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 4, 4));
    // Normals as stored pixels (B, G, R order): x < 2 facing the light, else away.
    const TestImage normals =
        image32(4, 4, [](u32 x, u32) { return x < 2 ? 0xff0080ff8080u & 0xffffffffu : 0xff008080u; });
    const TestImage base = image32(4, 4, [](u32, u32) { return 0x7f204080u; });
    Material m = material(2, 0, {texture(normals), texture(base)});
    m.shading = 16;
    UvShape quad(&m, quadCorners(0, 0, 4, 4, 0.5f), {texelQuadUv(4, 4), texelQuadUv(4, 4)});
    // Light colour (128, 128, 255): on this layout (red at bit 16) the set-up
    // swaps it into the stored texels' byte order, as for lit colours.
    std::vector<u32> colours(4, 128 | 128 << 8 | 255 << 16);
    quad.poly.colours = colours.data();
    drawFrame(f, d, {&quad});
    // Base pixel in memory: B 0x40... image RGBA 80 40 20 7f -> stored B=20 G=40 R=80 A=7f.
    const u32 basePixel = 0x20 | 0x40 << 8 | 0x80 << 16 | 0x7fu << 24;
    const u32 lit = mulRef(basePixel & 0xffffff, 252 * 0x010101u) | 0x7f000000u;
    EXPECT_EQ(px32(0, 1), lit) << std::hex << px32(0, 1);
    EXPECT_EQ(px32(3, 1), 0x7f000000u) << std::hex << px32(3, 1);
}

// Bilinear sampling at a texel's own position (fraction 0) gives that texel
// scaled by 255/256 per channel; halfway between two texels their mean
// (each weighted 127).
TEST_F(SoftFill, BilinearWeightsAreEightBit)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 4, 4));
    const TestImage img = image32(4, 4, [](u32 x, u32) { return x % 2 ? 0xffffffffu : 0xff000000u; });
    TextureRecord t = texture(img);
    SoftStageRaster &st = sw.raster.stage[0];
    st.image = sw_ImageOf(t.handle);
    sw_SetupStage(0);
    for (const SoftSpanKernels *k : {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2}) {
        SCOPED_TRACE(k->name);
        const u32 atWhite = k->fetchBilinear(&st, (i32)(1u << st.columnShift), 0);
        EXPECT_EQ(atWhite, perChannel([](int) { return 255u * 255 >> 8; }));
        const u32 halfway = k->fetchBilinear(&st, (i32)(1u << st.columnShift) / 2, 0);
        EXPECT_EQ(ch(halfway, 0), (255u * 127) >> 8) << std::hex << halfway;
    }
}

// Which filler a material gets, on 32 and on 16 bits.
TEST_F(SoftFill, TheSelectorsFollowTheirTables)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 8, 4));
    const TextureRecord tex = texture(image32(4, 4, texelRgba));
    const TextureRecord alpha = texture(image32(4, 4, texelRgba), TEX_ALPHA_MAP);
    struct Case {
        u32 shade, blend, stages;
        bool persp;
        u8 shading;
        SoftSpanFiller want;
        bool secondMissing;
    };
    const Case cases32[] = {
        {0, 0, 0, false, 5, sw32_Flat, false},
        {1, 0, 0, false, 5, sw32_Flat, false},
        {1, 2, 0, false, 5, sw32_FlatBlend, false},
        {2, 0, 0, false, 5, sw32_Gouraud, false},
        {3, 1, 0, false, 5, sw32_GouraudModulate, false},
        {0, 0, 1, false, 5, sw32_TexFlat, false},
        {1, 0, 1, true, 5, sw32_TexFlatPersp, false},
        {2, 0, 1, false, 5, sw32_TexGouraud, false},
        {2, 0, 1, true, 5, sw32_TexGouraudPersp, false},
        {0, 2, 1, false, 5, sw32_TexFlatAlpha, false},
        {2, 2, 1, true, 5, sw32_TexGouraudAlphaPersp, false},
        {2, 5, 1, false, 5, sw32_TexBlend, false},
        {0, 7, 1, true, 5, sw32_TexBlendPersp, false},
        {0, 0, 2, false, 5, sw32_TwoStage, false},
        {2, 2, 2, true, 5, sw32_TwoStagePersp, false},
        {2, 0, 2, false, 16, sw32_NormalMap, false},
        {2, 0, 2, true, 16, sw32_NormalMapPersp, false},
        // A second stage declared without a texture counts one.
        {0, 0, 2, false, 5, sw32_TexFlat, true},
    };
    for (const Case &c : cases32) {
        std::vector<TextureRecord> st(c.stages, tex);
        if (c.secondMissing)
            st[1] = TextureRecord{};
        Material m = material(c.shade, c.blend, st);
        m.shading = c.shading;
        sw.raster.previousMaterial = nullptr;
        EXPECT_EQ(sw32_SelectFiller(&m, c.persp ? (u32)SW_RASTER_PERSPECTIVE : 0u), c.want)
            << c.shade << " " << c.blend << " " << c.stages << " " << c.persp;
    }
    // The first stage without a texture: no stage at all.
    sw.raster.previousMaterial = nullptr;
    Material none = material(0, 0, {TextureRecord{}});
    EXPECT_EQ(sw32_SelectFiller(&none, 0), sw32_Flat);
    (void)alpha;
}

TEST_F(SoftFill, TheSixteenBitSelectorFollowsItsTable)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 8, 2));
    const TestImage pal = image8(
        4, 4, [](u32 x, u32 y) { return x + 4 * y; }, [](int i) { return (u32)i * 0x010101u; });
    const TextureRecord paletted = texture(pal);
    const TextureRecord alpha = texture(image32(4, 4, texelRgba)); // 32-bit without 0x800: kind 3
    ASSERT_EQ(sw_ImageOf(alpha.handle)->kind, SW_IMAGE_ALPHA);
    struct Case {
        u32 shade, blend;
        std::vector<TextureRecord> stages;
        bool persp;
        SoftSpanFiller want;
    };
    const Case cases[] = {
        {0, 3, {}, false, sw16_Flat},
        {1, 0, {}, false, sw16_Flat},
        {1, 3, {}, false, sw16_FlatBlend},
        {2, 0, {}, false, sw16_GouraudRamp},
        {2, 1, {}, false, sw16_GouraudRampBlend},
        {0, 0, {paletted}, false, sw16_Tex},
        {0, 0, {paletted}, true, sw16_TexPersp},
        {1, 0, {paletted}, false, sw16_TexFlatShade},
        {1, 0, {paletted}, true, sw16_TexFlatShadePersp},
        {2, 0, {paletted}, false, sw16_TexGouraudShade},
        {2, 0, {paletted}, true, sw16_TexGouraudShadePersp},
        {0, 2, {alpha}, false, sw16_TexAlpha},
        {2, 2, {alpha}, true, sw16_TexAlphaPersp},
        {0, 2, {paletted}, false, sw16_TexBlend},
        {0, 3, {alpha}, true, sw16_TexBlendPersp},
        {0, 0, {paletted, paletted}, false, sw16_LightMap},
        {2, 4, {paletted, paletted}, true, sw16_LightMapPersp},
    };
    for (const Case &c : cases) {
        Material m = material(c.shade, c.blend, c.stages);
        sw.raster.previousMaterial = nullptr;
        EXPECT_EQ(sw16_SelectFiller(&m, c.persp ? (u32)SW_RASTER_PERSPECTIVE : 0u), c.want)
            << c.shade << " " << c.blend << " " << c.stages.size() << " " << c.persp;
    }
}

// Texture-combine codes 9 to 15 have no combine of their own and modulate.
TEST_F(SoftFill, UndefinedCombineCodesModulate)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 8, 4));
    sw_ImportCombiners();
    const struct {
        u32 code;
        DisplayCombineFn want;
    } cases[] = {
        {0, sw_combine.modulate}, {1, sw_combine.add},       {2, sw_combine.subtract},
        {5, sw_KeepFirst},        {6, sw_combine.add},       {8, sw_TakeSecond},
        {9, sw_combine.modulate}, {12, sw_combine.modulate}, {15, sw_combine.modulate},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sw_TextureCombineCallback(c.code), c.want) << c.code;
    EXPECT_EQ(sw_BlendCallback(2), sw_combine.alphaBlend);
    for (u32 b : {4u, 5u, 6u})
        EXPECT_EQ(sw_BlendCallback(b), sw_KeepFirst) << b;
}

// On 16 bits: blend modes 4 to 6 leave the frame buffer as it was where the
// depth test passes but store the depth; an unshaded material with a blend
// code draws opaque, the same material flat-shaded draws blended.
TEST_F(SoftFill, SixteenBitBlendModesAndTheirDepth)
{
    ASSERT_NO_FATAL_FAILURE(start(12, 8, 2));
    for (u32 b : {4u, 5u, 6u}) {
        Material m = material(1, b);
        Shape quad(&m, quadCorners(2, 2, 6, 4, 0.5f));
        std::vector<u32> colours(4, 0xffffffffu);
        quad.poly.colours = colours.data();
        drawOver({&quad}, 0x1234);
        for (i32 y = 2; y < 6; y++)
            for (i32 x = 2; x < 8; x++) {
                ASSERT_EQ(px16(x, y), before16(x, y)) << b << " at " << x << "," << y;
                ASSERT_EQ(depthAt(x, y), 1 << 28) << b;
            }
    }
    Material opaque = material(0, 3);
    opaque.diffuse[1] = opaque.diffuse[2] = 0;
    Shape quad(&opaque, quadCorners(2, 2, 6, 4, 0.5f));
    drawOver({&quad}, 0x0821);
    EXPECT_EQ(px16(3, 3), 0xf800u);
    Material blended = material(1, 3);
    blended.diffuse[1] = blended.diffuse[2] = 0;
    quad.poly.material = &blended;
    std::vector<u32> colours(4, 0xffffffffu);
    quad.poly.colours = colours.data();
    drawOver({&quad}, 0x0821);
    EXPECT_EQ(px16(3, 3), f.display.combine.add(before16(3, 3), 0xf800u));
}

// The 16-bit shaded textures read the shade table: row (intensity >> 2) of
// texture-combine(ramp level, palette entry); an equal material reuses the
// tables, a changed one rebuilds them, and rows of equal level colour are
// copies.
TEST_F(SoftFill, SixteenBitShadeTablesAreBuiltOncePerMaterial)
{
    ASSERT_NO_FATAL_FAILURE(start(12, 8, 2));
    const TestImage pal = image8(
        4, 4, [](u32 x, u32 y) { return 1 + x + 4 * y; },
        [](int i) { return (u32)(i * 12) | (u32)(255 - i * 10) << 8; });
    const TextureRecord tex = texture(pal);
    Material m = material(2, 0, {tex});
    m.diffuse[0] = 200;
    m.diffuse[1] = 100;
    m.diffuse[2] = 50;
    UvShape quad(&m, quadCorners(1, 1, 4, 4, 0.5f), {texelQuadUv(4, 4)});
    std::vector<u32> colours(4, 160); // diffuse intensity 160
    quad.poly.colours = colours.data();
    const u32 builds0 = sw16_shadeTableBuilds;
    drawFrame(f, d, {&quad});
    const u32 builds1 = sw16_shadeTableBuilds;
    EXPECT_GT(builds1, builds0);
    // Row 40, entry = the texel's index; level = diffuse ramp entry 160.
    const u32 level = sw16_diffuseRamp[160];
    const u32 *palette = sw_StoredPalette(sw_ImageOf(tex.handle));
    for (i32 y = 0; y < 4; y++)
        for (i32 x = 0; x < 4; x++)
            EXPECT_EQ(px16(1 + x, 1 + y), (u16)f.display.combine.modulate(level, palette[1 + x + 4 * y]))
                << x << "," << y;
    // The ramp: diffuse x i >> 8 plus the ambient base (scene ambient 0 here), in steps of four.
    EXPECT_EQ(sw16_diffuseRamp[161], sw16_diffuseRamp[160]);
    const u8 want[4] = {(u8)(200 * 160 >> 8), (u8)(100 * 160 >> 8), (u8)(50 * 160 >> 8), 0};
    EXPECT_EQ(sw16_diffuseRamp[160], sw_PackColour(want));

    // Two polygons of an equal material in the next frame: no rebuild after the first.
    Material same = m;
    UvShape second(&same, quadCorners(6, 1, 4, 4, 0.5f), {texelQuadUv(4, 4)});
    second.poly.colours = colours.data();
    drawFrame(f, d, {&quad, &second});
    EXPECT_EQ(sw16_shadeTableBuilds - builds1, builds1 - builds0) << "one build for the two equal materials";
    // A change rebuilds; a dark material's rows share level colours and are copied.
    Material dark = m;
    dark.diffuse[0] = dark.diffuse[1] = dark.diffuse[2] = 8;
    quad.poly.material = &dark;
    const u32 builds2 = sw16_shadeTableBuilds;
    drawFrame(f, d, {&quad});
    const u32 rebuilt = sw16_shadeTableBuilds - builds2;
    EXPECT_GT(rebuilt, 0u);
    EXPECT_LT(rebuilt, 64u) << "rows of equal level colour are copied";
    for (int r = 1; r < 64; r++)
        if (sw16_diffuseRamp[4 * r] == sw16_diffuseRamp[4 * r - 4]) {
            EXPECT_EQ(memcmp(sw16_shadeTable[r], sw16_shadeTable[r - 1], 512), 0) << r;
        }
}

// 16-bit paletted textures: point samples through the stored palette;
// the alpha kind blends by material alpha x texel alpha through the
// display's blend-by-factor.
TEST_F(SoftFill, SixteenBitTexturesAndTheAlphaPlane)
{
    ASSERT_NO_FATAL_FAILURE(start(12, 8, 2));
    const TestImage pal = image8(
        4, 4, [](u32 x, u32 y) { return x + 4 * y; }, [](int i) { return (u32)i * 0x0f0b07u; });
    const TextureRecord tex = texture(pal);
    Material m = material(0, 0, {tex});
    UvShape quad(&m, quadCorners(1, 1, 4, 4, 0.5f), {texelQuadUv(4, 4)});
    drawFrame(f, d, {&quad});
    const u32 *palette = sw_StoredPalette(sw_ImageOf(tex.handle));
    for (i32 y = 0; y < 4; y++)
        for (i32 x = 0; x < 4; x++)
            EXPECT_EQ(px16(1 + x, 1 + y), (u16)palette[x + 4 * y]);

    const TestImage rgba = image32(4, 4, [](u32 x, u32 y) { return 0xff00ffu | (x * 60 + y) << 24; });
    const TextureRecord alpha = texture(rgba);
    const SoftStoredImage *s = sw_ImageOf(alpha.handle);
    ASSERT_EQ(s->kind, SW_IMAGE_ALPHA);
    Material am = material(0, 2, {alpha});
    am.opacity = 128;
    quad.poly.material = &am;
    drawOver({&quad}, 0x4208);
    const u8 *idx = sw_Texels(s);
    for (i32 y = 0; y < 4; y++)
        for (i32 x = 0; x < 4; x++) {
            const u32 a = x * 60 + y;
            const u32 want = f.display.combine.blendByFactor(before16(1 + x, 1 + y),
                                                             sw_StoredPalette(s)[idx[x + 4 * y]], 128 * a >> 8);
            EXPECT_EQ(px16(1 + x, 1 + y), (u16)want) << x << "," << y;
        }
}

// A 17-pixel perspective span runs a block of 16 and a block of 1, and the
// mip level follows each block: level 0 of a one-texel stripe texture
// alternates black and white, level 1 is grey. The quad recedes so that the
// second block's step covers more than a texel a pixel.
TEST_F(SoftFill, PerspectiveBlocksChooseTheirOwnMipLevel)
{
    ASSERT_NO_FATAL_FAILURE(start(24, 4, 4));
    const TestImage stripes = image32(64, 64, [](u32 x, u32) { return x % 2 ? 0xffffffffu : 0xff000000u; });
    const TextureRecord tex = texture(stripes, TEX_MIPMAP);
    ASSERT_TRUE(sw_ImageOf(tex.handle)->hasMips);
    Material m = material(0, 0, {tex});
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 255;
    // One triangle whose row 1 runs from x 0 (q 1, u = v = 0) to its apex at
    // x 16.9 (q 0.6, u = v = 0.2): 17 pixels. Both axes step alike, so the
    // level can drop.
    Shape quad(&m, {0, -10, 1.0f, 16.9f, 1, 0.6f, 0, 12, 1.0f});
    std::vector<float> uv = {0.0f, 0.0f, 0.2f, 0.2f, 0.0f, 0.0f};
    float(*sets[2])[2] = {(float(*)[2])uv.data(), nullptr};
    quad.poly.uvSets = sets;
    drawFrame(f, d, {&quad});
    // The reference: the Part's block rule computed here in doubles.
    const double uqL = 0.0, qL = 1.0, uqR = 0.2 * 0.6, qR = 0.6;
    auto uAt = [&](double x) {
        const double t = x / 16.9;
        return (uqL + (uqR - uqL) * t) / (qL + (qR - qL) * t) * 8322945.0;
    };
    const double step0 = (uAt(16) - uAt(0)) / 16, step1 = (uAt(32) - uAt(16)) / 16;
    ASSERT_LT(64 * step0 / 65536, 128) << "the first block keeps level 0";
    ASSERT_GE(64 * step1 / 65536, 128) << "the second block drops a level";
    int black = 0, white = 0;
    for (i32 x = 0; x < 16; x++) {
        const u32 g = ch(px32(x, 1), 1);
        black += g == 0;
        white += g >= 254;
    }
    EXPECT_GT(black, 3);
    EXPECT_GT(white, 3);
    EXPECT_EQ(black + white, 16) << "block 1 samples level 0 only";
    const u32 g16 = ch(px32(16, 1), 1);
    EXPECT_GT(g16, 100u) << std::hex << px32(16, 1);
    EXPECT_LT(g16, 160u) << "pixel 16 is the second block's, at level 1";
    EXPECT_EQ(px32(17, 1), 0u);
}

// The mip level from the gradients: a level is dropped once a pixel step
// covers about one texel (s x |gradient| >> 16 reaching 128).
TEST(SoftLevel, ChooseLevelDropsALevelPerDoubledStep)
{
    SoftStoredImage img{};
    img.log2Width = 8;
    img.log2Height = 6;
    img.hasMips = 1;
    const i32 texel = 8322945 / 256; // one level-0 texel of the width
    const struct {
        i32 dudx, dvdx, levels, skipped;
    } cases[] = {
        {0, 0, 0, 0},
        {texel, 1 << 30, 0, 0},        // 127 x 256 >> 16 is 127: kept
        {32767, 1 << 30, 0, 0},        // 256 x 32767 >> 16 is 127
        {32768, 1 << 30, 1, 256 * 64}, // just over one texel a pixel
        {-32768 * 4, 1 << 30, 3, 256 * 64 + 128 * 32 + 64 * 16},
        {1 << 30, 1 << 30, 6, 256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2}, // the height reaches 1
    };
    for (const auto &c : cases) {
        i32 skipped = -1;
        EXPECT_EQ(sw_ChooseLevel(&img, c.dudx, c.dvdx, &skipped), c.levels) << c.dudx;
        EXPECT_EQ(skipped, c.skipped) << c.dudx;
    }
}

// The scalar, MMX and SSE2 fillers give the same bytes over a script of
// textured, blended, Gouraud and two-stage polygons, point and bilinear,
// affine and perspective.
TEST_F(SoftFill, EveryBuildOfTheColourFillersWritesTheSameBytes)
{
    ASSERT_NO_FATAL_FAILURE(start(61, 47, 4));
    TexturedScript script =
        texturedScript(7, 61, 47, 300, [&](const TestImage &img, u32 flags) { return texture(img, flags); });
    std::vector<std::vector<u8>> frames;
    std::vector<std::vector<i32>> depths;
    for (const SoftSpanKernels *k : {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2}) {
        sw.kernels = k;
        drawFrame(f, d, script.shapes());
        frames.emplace_back(f.surface.pixels(), f.surface.pixels() + f.surface.size());
        depths.emplace_back((i32 *)f.depth, (i32 *)f.depth + 61 * 47);
    }
    size_t lit = 0;
    for (u8 v : frames[0])
        lit += v != 0;
    EXPECT_GT(lit, frames[0].size() / 3);
    EXPECT_TRUE(frames[1] == frames[0]) << "MMX";
    EXPECT_TRUE(frames[2] == frames[0]) << "SSE2";
    EXPECT_TRUE(depths[1] == depths[0] && depths[2] == depths[0]);
    EXPECT_TRUE(f.surface.guardsIntact());
}

} // namespace
