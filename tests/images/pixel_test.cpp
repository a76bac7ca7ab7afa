// Pixel-run converters: every supported pair of img_ConvertPixels and
// img_ConvertGrey on small hand-worked runs, the nearest-colour search, the
// colour reducer's limits, half floats, and the display adaptations.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

static Bytes pix_GreyRamp()
{
    Bytes p(768);
    for (int i = 0; i < 256; i++)
        p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = (u8)i;
    return p;
}

// A palette whose entry i is (i, 255 - i, i / 2).
static Bytes pix_TestPalette()
{
    Bytes p(768);
    for (int i = 0; i < 256; i++) {
        p[i * 3] = (u8)i;
        p[i * 3 + 1] = (u8)(255 - i);
        p[i * 3 + 2] = (u8)(i / 2);
    }
    return p;
}

TEST(NearestColour, GreyRampAndTies)
{
    Bytes ramp = pix_GreyRamp();
    const u8 red[3] = {255, 0, 0}, black[3] = {0, 0, 0}, mid[3] = {10, 20, 30};
    EXPECT_EQ(img_NearestColour(red, ramp.data()), 85u);
    EXPECT_EQ(img_NearestColour(black, ramp.data()), 0u);
    EXPECT_EQ(img_NearestColour(mid, ramp.data()), 20u);
    // Every entry equally far: the first one is kept.
    Bytes flat(768, 77);
    EXPECT_EQ(img_NearestColour(red, flat.data()), 0u);
    // The greatest distance there is still finds an entry.
    Bytes white(768, 255);
    EXPECT_EQ(img_NearestColour(black, white.data()), 0u);
    Bytes one(768, 255);
    one[200 * 3] = one[200 * 3 + 1] = one[200 * 3 + 2] = 0;
    EXPECT_EQ(img_NearestColour(black, one.data()), 200u);
}

// n colours of distinct 15-bit keys, colour k repeated counts[k] times.
static Bytes pix_Colours(u32 n, const std::vector<u32> &counts, std::vector<u32> *keys)
{
    Bytes rgb;
    for (u32 k = 0; k < n; k++) {
        u8 c[3] = {(u8)((k & 31) << 3), (u8)(((k >> 5) & 31) << 3), (u8)(((k >> 10) & 31) << 3)};
        if (keys)
            keys->push_back(k);
        for (u32 r = 0; r < counts[k]; r++)
            rgb.insert(rgb.end(), c, c + 3);
    }
    return rgb;
}

TEST(Quantize, KeepsUpTo256ColoursExactly)
{
    std::vector<u32> counts(256, 2);
    Bytes rgb = pix_Colours(256, counts, nullptr);
    u32 n = (u32)rgb.size() / 3;
    Bytes idx(n), palette(768, 0xAA);
    EXPECT_EQ(img_Quantize(idx.data(), palette.data(), rgb.data(), n, 3), 256u);
    for (u32 i = 0; i < n; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(palette[idx[i] * 3 + c], rgb[i * 3 + c]) << "pixel " << i;
}

TEST(Quantize, DropsTheRarestColours)
{
    // 257 colours, two of them rarest: both go, 255 remain.
    std::vector<u32> counts(257, 3);
    counts[10] = 1;
    counts[200] = 1;
    Bytes rgb = pix_Colours(257, counts, nullptr);
    u32 n = (u32)rgb.size() / 3;
    Bytes idx(n), palette(768, 0xAA);
    EXPECT_EQ(img_Quantize(idx.data(), palette.data(), rgb.data(), n, 3), 255u);
    // The unused entries are black.
    EXPECT_EQ(palette[255 * 3], 0);
    EXPECT_EQ(palette[255 * 3 + 1], 0);

    // One rarest colour: 256 remain, and the rare pixel maps to its nearest.
    counts[200] = 3;
    rgb = pix_Colours(257, counts, nullptr);
    n = (u32)rgb.size() / 3;
    idx.assign(n, 0);
    EXPECT_EQ(img_Quantize(idx.data(), palette.data(), rgb.data(), n, 3), 256u);

    // A stride of 4 skips the fourth byte.
    Bytes rgba;
    for (u32 i = 0; i < 300; i++) {
        u8 px[4] = {(u8)(i * 8), 16, 32, 0xEE};
        rgba.insert(rgba.end(), px, px + 4);
    }
    idx.assign(300, 0);
    EXPECT_EQ(img_Quantize(idx.data(), palette.data(), rgba.data(), 300, 4), 32u);
    EXPECT_EQ(palette[idx[3] * 3], 24);
    EXPECT_EQ(palette[idx[3] * 3 + 2], 32);
}

static u32 pix_Bits(float f)
{
    u32 b;
    memcpy(&b, &f, 4);
    return b;
}

TEST(HalfFloat, Encoding)
{
    struct Case {
        u32 bits;
        u16 half;
    } cases[] = {
        {0x3F800000u, 0x3C00},        // 1.0
        {0xC0000000u, 0xC000},        // -2.0
        {0x3F000000u, 0x3800},        // 0.5
        {pix_Bits(65504.0f), 0x7BFF}, // largest half
        {pix_Bits(65520.0f), 0x7C00}, // rounds to infinity
        {pix_Bits(1e10f), 0x7C00},
        {0x38800000u, 0x0400}, // 2^-14, smallest normal half
        {0x33000000u, 0x0001}, // 2^-25 rounds up to the smallest subnormal half
        {0x32FFFFFFu, 0x0000}, // just below: too small
        {0x00000001u, 0x0000}, // float subnormal
        {0x80000001u, 0x0000}, // sign dropped when too small
        {0x7F800000u, 0x7C00}, // infinity
        {0xFF800000u, 0xFC00},
        {0x7FC00000u, 0x7E00},                  // quiet NaN
        {0x7F800001u, 0x7C01},                  // NaN whose kept bits are 0 stays NaN
        {pix_Bits(1.0f + 1.0f / 2048), 0x3C01}, // exactly half a unit: rounds up
        {pix_Bits(1.0f + 1.0f / 4096), 0x3C00},
        {pix_Bits(1.0f + 3.0f / 4096), 0x3C01},
    };
    for (const Case &c : cases)
        EXPECT_EQ(img_FloatToHalf(c.bits), c.half) << std::hex << c.bits;

    const float in[4] = {-0.0f, 0.0f, 1.0f, NAN};
    u16 out[4] = {1, 1, 1, 1};
    img_FloatsToHalves(4, in, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0x3C00);
    EXPECT_EQ(out[3] & 0x7C00, 0x7C00);
    EXPECT_NE(out[3] & 0x3FF, 0);
}

// One conversion case: n pixels of srcBytes from src to dstBytes.
struct ConvertCase {
    const char *what;
    i32 srcBytes, dstBytes;
    Bytes src;
    const PixelLayout *layout;
    bool srcPalette, dstPalette; // the test palette as source / a scratch palette as destination
    Bytes expect;
};

static void pix_RunCase(const ConvertCase &c)
{
    Bytes palette = pix_TestPalette();
    Bytes dstPalette(768, 0);
    u32 n = (u32)(c.src.size() / (size_t)c.srcBytes);
    Bytes dst(c.expect.size() + 8, 0xCD);
    img_ConvertPixels(dst.data(), c.dstPalette ? dstPalette.data() : nullptr, c.dstBytes, c.src.data(),
                      c.srcPalette ? palette.data() : nullptr, c.srcBytes, n, c.layout);
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + (long)c.expect.size()), c.expect) << c.what;
    // Nothing is written past the run.
    EXPECT_EQ(dst[c.expect.size()], 0xCD) << c.what;
}

static Bytes pix_Words(std::initializer_list<u16> words)
{
    Bytes b;
    for (u16 w : words) {
        b.push_back((u8)w);
        b.push_back((u8)(w >> 8));
    }
    return b;
}

static Bytes pix_Floats(std::initializer_list<float> floats)
{
    Bytes b(floats.size() * 4);
    memcpy(b.data(), floats.begin(), b.size());
    return b;
}

TEST(ConvertPixels, EveryPair)
{
    const PixelLayout *fixed = &g_fixedPixelLayout;
    const PixelLayout *bgra = &k_layoutBGRA, *l565 = &k_layout565, *l1555 = &k_layout1555;
    // Y(10, 20, 30) = 9 + 11 + 1 = 21; Y(255, 255, 255) = 253.
    const ConvertCase cases[] = {
        {"1->1 no palettes: copy", 1, 1, {0, 7, 255}, fixed, false, false, {0, 7, 255}},
        {"1->2 5-6-5 layout",
         1,
         2,
         {0, 255},
         l565,
         true,
         false,
         pix_Words({(0 >> 3) << 11 | (255 >> 2) << 5 | 0, (u16)((255 >> 3) << 11 | 0 << 5 | (127 >> 3))})},
        {"1->2 8-8-8 layout: fixed 5-6-5",
         1,
         2,
         {255},
         fixed,
         true,
         false,
         pix_Words({(u16)((255 >> 3) | ((0 & 0xFC) << 3) | ((127 & 0xF8) << 8))})},
        {"1->3 fixed", 1, 3, {2}, fixed, true, false, {2, 253, 1}},
        {"1->3 blue lowest", 1, 3, {2}, bgra, true, false, {1, 253, 2}},
        {"1->4 alpha 0 only for index 0",
         1,
         4,
         {0, 1, 200},
         fixed,
         true,
         false,
         {0, 255, 0, 0, 1, 254, 0, 255, 200, 55, 100, 255}},
        {"2->1 3-3-2 codes",
         2,
         1,
         pix_Words({0xFFFF, 0x0000, (u16)(31 << 11)}),
         l565,
         false,
         false,
         {0xFF, 0x00, 0x07}},
        {"2->1 nearest in the source palette", 2, 1, pix_Words({(u16)(31 << 11)}), l565, true, false, {223}},
        {"2->2 copy", 2, 2, pix_Words({0x1234, 0xFEDC}), l565, false, false, pix_Words({0x1234, 0xFEDC})},
        {"2->3 unpacked, low bits zero",
         2,
         3,
         pix_Words({0xFFFF, (u16)(1 << 11 | 1 << 5 | 1)}),
         l565,
         false,
         false,
         {248, 252, 248, 8, 4, 8}},
        {"2->4 alpha is the luminance", 2, 4, pix_Words({0xFFFF}), l565, false, false, {248, 252, 248, 249}},
        {"3->1 3-3-2 codes", 3, 1, {255, 255, 255, 0xE0, 0x1C, 0x03}, fixed, false, false, {0xFF, 0x07}},
        {"3->1 nearest in the source palette", 3, 1, {100, 155, 50}, fixed, true, false, {100}},
        {"3->2 5-6-5", 3, 2, {255, 0, 8}, l565, false, false, pix_Words({(u16)(31 << 11 | 1)})},
        {"3->3 fixed: copy", 3, 3, {1, 2, 3, 4, 5, 6}, fixed, false, false, {1, 2, 3, 4, 5, 6}},
        {"3->3 blue lowest: reversed", 3, 3, {1, 2, 3, 4, 5, 6}, bgra, false, false, {3, 2, 1, 6, 5, 4}},
        {"3->4 alpha 255", 3, 4, {1, 2, 3}, fixed, false, false, {1, 2, 3, 255}},
        {"3->4 reversed", 3, 4, {1, 2, 3}, bgra, false, false, {3, 2, 1, 255}},
        {"4->1 indices then alpha plane",
         4,
         1,
         {255, 255, 255, 9, 0, 0, 0, 8},
         fixed,
         false,
         false,
         {0xFF, 0x00, 9, 8}},
        {"4->2 alpha packed too",
         4,
         2,
         {255, 0, 0, 255, 0, 0, 255, 0},
         l1555,
         false,
         false,
         pix_Words({(u16)(31 << 10 | 1 << 15), 31})},
        {"4->3 never reorders", 4, 3, {1, 2, 3, 4}, bgra, false, false, {1, 2, 3}},
        {"4->4 fixed: copy", 4, 4, {1, 2, 3, 4}, fixed, false, false, {1, 2, 3, 4}},
        {"4->4 reversed", 4, 4, {1, 2, 3, 4}, bgra, false, false, {3, 2, 1, 4}},
        {"12->16", 12, 16, pix_Floats({1.0f, 2.0f, 3.0f}), fixed, false, false, pix_Floats({1.0f, 2.0f, 3.0f, 0.0f})},
        {"16->12", 16, 12, pix_Floats({1.0f, 2.0f, 3.0f, 4.0f}), fixed, false, false, pix_Floats({1.0f, 2.0f, 3.0f})},
        {"16->8", 16, 8, pix_Floats({1.0f, -2.0f, 0.5f, 0.0f}), fixed, false, false,
         pix_Words({0x3C00, 0xC000, 0x3800, 0x0000})},
    };
    for (const ConvertCase &c : cases)
        pix_RunCase(c);
}

TEST(ConvertPixels, PalettesAndPlanes)
{
    Bytes palette = pix_TestPalette();
    // 1 -> 1 with one palette: a plain copy; with two, a remap by colour.
    Bytes src = {0, 100, 255}, dst(3, 0xCD);
    img_ConvertPixels(dst.data(), palette.data(), 1, src.data(), palette.data(), 1, 3, nullptr);
    EXPECT_EQ(dst, src);
    Bytes reversed(768);
    for (int i = 0; i < 256; i++)
        memcpy(&reversed[i * 3], &palette[(255 - i) * 3], 3);
    img_ConvertPixels(dst.data(), reversed.data(), 1, src.data(), palette.data(), 1, 3, nullptr);
    EXPECT_EQ(dst, (Bytes{255, 155, 0}));

    // 3 -> 1 with a destination palette quantises into it.
    Bytes rgb = {80, 0, 0, 0, 80, 0, 80, 0, 0};
    Bytes target(768, 0xEE);
    img_ConvertPixels(dst.data(), target.data(), 1, rgb.data(), palette.data(), 3, 3, nullptr);
    EXPECT_EQ(dst[0], dst[2]);
    EXPECT_NE(dst[0], dst[1]);
    EXPECT_EQ(target[dst[0] * 3], 80);
    EXPECT_EQ(target[dst[1] * 3 + 1], 80);

    // 12 -> 8 leaves the fourth half as the buffer holds it.
    Bytes f = pix_Floats({1.0f, 0.0f, -2.0f});
    Bytes halves(8, 0x5A);
    img_ConvertPixels(halves.data(), nullptr, 8, f.data(), nullptr, 12, 1, nullptr);
    EXPECT_EQ(halves, (Bytes{0x00, 0x3C, 0x00, 0x00, 0x00, 0xC0, 0x5A, 0x5A}));
}

TEST(ConvertPixels, UnsupportedPairsWriteNothing)
{
    Bytes src(64, 7), dst(64, 0xCD);
    const i32 pairs[][2] = {{8, 1}, {1, 8}, {12, 4}, {4, 12}, {16, 16}, {6, 3}};
    for (const auto &p : pairs) {
        img_ConvertPixels(dst.data(), nullptr, p[1], src.data(), nullptr, p[0], 4, nullptr);
        EXPECT_EQ(dst, Bytes(64, 0xCD)) << p[0] << "->" << p[1];
        EXPECT_EQ(img_ConvertSupported(p[1], p[0]), 0);
    }
    EXPECT_EQ(img_ConvertSupported(1, 4), 1);
    EXPECT_EQ(img_ConvertSupported(8, 12), 1);
}

TEST(ConvertGrey, EveryDestination)
{
    Bytes palette = pix_TestPalette();
    // Palette entry 10 = (10, 245, 5): Y = 1 + 143 + 1 = 145.
    struct Case {
        i32 srcBytes, dstBytes;
        Bytes src;
        const PixelLayout *layout;
        Bytes expect;
    } cases[] = {
        {3, 1, {10, 20, 30}, nullptr, {21}},
        {4, 1, {10, 20, 30, 99}, nullptr, {21}},
        {1, 1, {10}, nullptr, {145}},
        {2, 1, pix_Words({0xFFFF}), &k_layout565, {(u8)((77 * 248 >> 8) + (150 * 252 >> 8) + (29 * 248 >> 8))}},
        {3, 3, {10, 20, 30}, nullptr, {21, 21, 21}},
        {3, 4, {10, 20, 30}, nullptr, {21, 21, 21, 255}},
        {4, 4, {10, 20, 30, 7}, nullptr, {21, 21, 21, 255}},
        {1,
         4,
         {0, 10},
         nullptr,
         {(u8)((150 * 255) >> 8), (u8)((150 * 255) >> 8), (u8)((150 * 255) >> 8), 0, 145, 145, 145, 255}},
        {2, 4, pix_Words({0xFFFF}), &k_layout565, {249, 249, 249, 249}},
        {3, 2, {255, 255, 255}, &k_layout565, pix_Words({(u16)((253 >> 3) << 11 | (253 >> 2) << 5 | (253 >> 3))})},
        // From palette indices with a layout of 24 colour bits: the fixed 5-6-5 word.
        {1, 2, {10}, nullptr, pix_Words({(u16)((145 >> 3) | ((145 & 0xFC) << 3) | ((145 & 0xF8) << 8))})},
    };
    for (const Case &c : cases) {
        u32 n = (u32)(c.src.size() / (size_t)c.srcBytes);
        Bytes dst(c.expect.size() + 4, 0xCD);
        img_ConvertGrey(dst.data(), nullptr, c.dstBytes, c.src.data(), palette.data(), c.srcBytes, n, c.layout);
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + (long)c.expect.size()), c.expect)
            << c.srcBytes << "->" << c.dstBytes;
        EXPECT_EQ(dst[c.expect.size()], 0xCD);
    }
    // From palette indices to bytes with a destination palette: the palette
    // becomes the grey ramp, after the levels were taken from it.
    Bytes shared = pix_TestPalette(), idx = {10}, out(1);
    img_ConvertGrey(out.data(), shared.data(), 1, idx.data(), shared.data(), 1, 1, nullptr);
    EXPECT_EQ(out[0], 145);
    EXPECT_EQ(shared, pix_GreyRamp());
}

TEST(PixelHelpers, SmallRuns)
{
    Bytes p(9, 0);
    img_GreyPalette(p.data(), 3);
    EXPECT_EQ(p, (Bytes{0, 0, 0, 127, 127, 127, 255, 255, 255}));
    Bytes ramp(768);
    img_GreyPalette(ramp.data(), 256);
    EXPECT_EQ(ramp, pix_GreyRamp());

    Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8}, alpha(2);
    img_ExtractAlpha(alpha.data(), rgba.data(), 2);
    EXPECT_EQ(alpha, (Bytes{4, 8}));

    img_SwapRB32(rgba.data(), rgba.data(), 2);
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    Bytes rgb = {1, 2, 3, 4, 5, 6}, copy(6);
    img_SwapRB24(copy.data(), rgb.data(), 2);
    EXPECT_EQ(copy, (Bytes{3, 2, 1, 6, 5, 4}));

    Bytes pm = {200, 100, 255, 128, 255, 255, 255, 255};
    img_PremultiplyAlpha(pm.data(), 2);
    EXPECT_EQ(pm, (Bytes{100, 50, 127, 0, 254, 254, 254, 0}));
}

// The one component pack and unpack: narrow components widen with zero low
// bits, wide ones (10-bit channels) keep their top 8 bits, and a component
// that runs past the word is cut at its top.
TEST(PixelComponents, PackAndUnpackAtEveryWidth)
{
    const struct {
        u32 word, bits, shift, unpacked;
    } unpacks[] = {
        {0x0000F800, 5, 11, 0xF8}, // 5-6-5 red, full
        {0x000007E0, 6, 5, 0xFC},  // 5-6-5 green, full
        {0x00000010, 5, 0, 0x80},   {0x12345678, 8, 16, 0x34},
        {0x3FF00000, 10, 20, 0xFF}, // 10-bit channel at full intensity
        {0x00000200, 10, 0, 0x80},  // half of a 10-bit channel
        {0x000001FF, 10, 0, 0x7F},  // its low bits are dropped
        {0xFFFFFFFF, 0, 8, 0},      // no bits
        {0xFFFFFFFF, 8, 32, 0},     // past the word
        {0xF0000000, 8, 28, 0xF0},  // cut at the word's top: a 4-bit field
        {0xFFFFFFFF, 32, 0, 0xFF},
    };
    for (const auto &c : unpacks)
        EXPECT_EQ(pix_Unpack(c.word, c.bits, c.shift), c.unpacked)
            << std::hex << c.word << " bits " << std::dec << c.bits << " at " << c.shift;

    const struct {
        u32 value, bits, shift, packed;
    } packs[] = {
        {0xFF, 5, 11, 0xF800},      {0xFF, 6, 5, 0x07E0}, {0x87, 5, 0, 0x10}, {0x34, 8, 16, 0x340000},
        {0xFF, 10, 20, 0x3FC00000}, {0x80, 10, 0, 0x200}, {0xFF, 0, 3, 0},    {0xFF, 8, 32, 0},
        {0xFF, 8, 28, 0xF0000000},  {0x1FF, 8, 0, 0xFF},
    };
    for (const auto &c : packs)
        EXPECT_EQ(pix_Pack(c.value, c.bits, c.shift), c.packed)
            << std::hex << c.value << " bits " << std::dec << c.bits << " at " << c.shift;

    // Every value comes back with its top bits, at every width to 12 bits.
    for (u32 bits = 1; bits <= 12; bits++)
        for (u32 v = 0; v < 256; v++) {
            const u32 kept = bits >= 8 ? v : v & (0xFFu << (8 - bits)) & 0xFF;
            ASSERT_EQ(pix_Unpack(pix_Pack(v, bits, 3), bits, 3), kept) << v << " in " << bits << " bits";
        }
}

TEST(PixelDisplay, AdaptationsFollowTheDisplayLayout)
{
    Bytes px = {1, 2, 3, 4};
    {
        DisplayScope d(32, g_fixedPixelLayout);
        img_SwapRB32ForDisplay(px.data(), 1);
        EXPECT_EQ(px, (Bytes{1, 2, 3, 4}));
    }
    {
        DisplayScope d(32, k_layoutBGRA);
        img_SwapRB32ForDisplay(px.data(), 1);
        EXPECT_EQ(px, (Bytes{3, 2, 1, 4}));
        Bytes three = {1, 2, 3};
        img_SwapRB24ForDisplay(three.data(), 1);
        EXPECT_EQ(three, (Bytes{3, 2, 1}));
    }
    {
        DisplayScope d(16, k_layout565);
        // 5-5-5 with red in the low bits: red 31, green 1, blue 16.
        u16 w[2] = {(u16)(31 | 1 << 5 | 16 << 10), 0};
        img_555ToDisplay16(w, 2);
        EXPECT_EQ(w[0], (u16)(31 << 11 | (8 >> 2) << 5 | (128 >> 3)));
        EXPECT_EQ(w[1], 0);
        // Display 5-6-5 back to 1-5-5-5 with red on top.
        u16 v[1] = {(u16)(31 << 11 | 63 << 5 | 1)};
        img_DisplayTo555(v, 1);
        EXPECT_EQ(v[0], (u16)(31 << 10 | 31 << 5 | 1));
    }
}
