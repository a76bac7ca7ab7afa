// The software renderer's points, lines and read-back through its record on
// a display in memory: the plotters by format and depth flag, the inset line
// clip, the plain and anti-aliased walkers, polygon points and outlines, the
// host's lists and ReadBuffer.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include <math.h>

using namespace swt;

namespace {

class SoftLines : public ::testing::Test {
protected:
    void start(i32 bpp, bool depth = true)
    {
        setUp(f, kW, kH, bpp);
        d = sw_GetDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, depth));
    }
    void TearDown() override
    {
        if (d) {
            f.display.driver->ReleaseSurfaces();
            d->Close();
        }
        sw = SoftDriverState();
        tearDown(f);
    }
    // Clear to black at depth 0.25, run the drawing, end the frame.
    template <typename Fn>
    void frame(Fn draw)
    {
        d->Control(RENDER_CONTROL_FRAME, 0);
        static const u8 black[4] = {0, 0, 0, 0};
        d->Clear(black, 0.25f, nullptr, 0);
        d->BeginScene();
        draw();
        d->EndScene();
    }
    void points(std::vector<float> xyz, std::vector<u32> colours, i32 kind = RENDER_DRAW_POINTS)
    {
        std::vector<float> pos;
        for (size_t i = 0; i < xyz.size(); i += 3)
            pos.insert(pos.end(), {xyz[i], xyz[i + 1], xyz[i + 2], 0});
        d->DrawLinesPoints(kind, (const float(*)[4])pos.data(), colours.data(), (u32)colours.size(), 0, 1.0f, 0);
    }
    u32 pixel(i32 x, i32 y)
    {
        if (f.surface.bpp == 2)
            return ((u16 *)f.surface.pixels())[y * kW + x];
        return ((u32 *)f.surface.pixels())[y * kW + x] & 0xffffff;
    }
    i32 lit()
    {
        i32 n = 0;
        for (i32 y = 0; y < kH; y++)
            for (i32 x = 0; x < kW; x++)
                n += pixel(x, y) != 0;
        return n;
    }
    static constexpr i32 kW = 40, kH = 30;
    Fixture f;
    RenderDriver *d = nullptr;
};

// Colour words are R, G, B bytes.
constexpr u32 kRed = 0x0000ff, kBlue = 0xff0000, kWhite = 0xffffff;

TEST_F(SoftLines, PointPlottersByFormatAndDepthFlag)
{
    struct Case {
        i32 bpp;
        bool depth;
        u32 expected; // two points at one place and depth: red, then blue
    };
    const Case cases[] = {
        {4, true, 0x0000ffu},  // equal depths pass on 32 bits: the second wins
        {2, true, 0xf800u},    // and fail on 16 bits: the first stays
        {4, false, 0x0000ffu}, // without depth the last one written
        {2, false, 0x001fu},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bpp * 8 + (c.depth ? 1 : 0));
        ASSERT_NO_FATAL_FAILURE(start(c.bpp, c.depth));
        frame([&] { points({10, 10, 0.5f, 10, 10, 0.5f}, {kRed, kBlue}); });
        EXPECT_EQ(pixel(10, 10), c.expected);
        if (c.depth) {
            // A farther point behind the stored depth is hidden.
            frame([&] { points({10, 10, 0.5f, 10, 10, 0.4f}, {kRed, kBlue}); });
            EXPECT_EQ(pixel(10, 10), c.bpp == 4 ? 0xff0000u : 0xf800u);
        }
        EXPECT_EQ(lit(), 1);
        TearDown();
        d = nullptr;
    }
}

TEST_F(SoftLines, PointsOnTheEdgeDrawAndPointsOffTheSurfaceAreNotWritten)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    frame([&] {
        points({0,    0,   0.5f, kW - 1, kH - 1, 0.5f, -1,   5,    0.5f, kW,   5,
                0.5f, 5,   -1,   0.5f,   5,      kH,   0.5f, 1e9f, 1e9f, 0.5f, __builtin_nanf(""),
                3,    0.5f},
               {kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite, kWhite});
    });
    EXPECT_EQ(pixel(0, 0), 0xffffffu);
    EXPECT_EQ(pixel(kW - 1, kH - 1), 0xffffffu);
    EXPECT_EQ(lit(), 2);
    EXPECT_TRUE(f.surface.guardsIntact());
}

TEST_F(SoftLines, TheLineClipInsetsTheViewportByAPixel)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    float a[3] = {-10, 10, 0.5f}, b[3] = {100, 10, 0.5f};
    ASSERT_EQ(sw_ClipLine(a, b), 1);
    EXPECT_FLOAT_EQ(a[0], 1.0f);
    EXPECT_FLOAT_EQ(b[0], kW - 2.0f);
    EXPECT_FLOAT_EQ(a[1], 10.0f);
    // Across a corner: both ends moved, the line's slope kept.
    float c[3] = {-5, -5, 0}, e[3] = {15, 15, 1};
    ASSERT_EQ(sw_ClipLine(c, e), 1);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 1.0f);
    EXPECT_NEAR(c[2], 0.3f, 1e-6f);
    // Along the viewport's edge, outside, or NaN: nothing.
    float g[3] = {0, 0, 0}, h[3] = {20, 0, 0};
    EXPECT_EQ(sw_ClipLine(g, h), 0);
    float i[3] = {-5, 3, 0}, j[3] = {-1, 20, 0};
    EXPECT_EQ(sw_ClipLine(i, j), 0);
    float k[3] = {__builtin_nanf(""), 3, 0}, l[3] = {5, 5, 0};
    EXPECT_EQ(sw_ClipLine(k, l), 0);
    frame([&] { points({0, 0, 0.5f, 30, 0, 0.5f, 5, 5, 0.5f, 5, 5, 0.5f}, {kWhite, kWhite, kWhite, kWhite}, 1); });
    EXPECT_EQ(lit(), 0);
}

TEST_F(SoftLines, PlainLinesPlotOnePointPerColumnInTheStartColour)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    // From (5, 5) to (15, 10), given from its right end: the left end comes
    // first and gives the colour. Positions are 16.16 at scale 65535, so an
    // integer coordinate lies just below its pixel: the start point is
    // (4, 4), then columns 5 to 14 at minor 4.99 + 0.5 per column.
    frame([&] { points({15, 10, 0.5f, 5, 5, 0.5f, 3, 3, 0.5f}, {kBlue, kRed, kWhite}, 1); });
    EXPECT_EQ(pixel(4, 4), 0xff0000u);
    EXPECT_EQ(pixel(5, 4), 0xff0000u);
    EXPECT_EQ(pixel(10, 7), 0xff0000u);
    EXPECT_EQ(pixel(14, 9), 0xff0000u);
    EXPECT_EQ(pixel(15, 10), 0u) << "n + 1 points: the end column is not drawn";
    EXPECT_EQ(lit(), 11);
    // A steep line walks rows.
    frame([&] { points({20, 2, 0.5f, 22, 12, 0.5f}, {kWhite, kWhite}, 1); });
    EXPECT_EQ(lit(), 11);
    for (i32 y = 1; y <= 11; y++) {
        i32 row = 0;
        for (i32 x = 0; x < kW; x++)
            row += pixel(x, y) != 0;
        EXPECT_EQ(row, 1) << y;
    }
}

TEST_F(SoftLines, AntialiasedLinesSplitCoverageBetweenTwoRows)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    sw_driver.flags |= SW_FLAG_ANTIALIAS_LINES;
    frame([&] { points({5, 10.5f, 0.5f, 25, 10.5f, 0.5f}, {kWhite, kWhite}, 1); });
    for (i32 x = 8; x < 22; x++) {
        for (i32 y : {10, 11}) {
            const u32 p = pixel(x, y);
            EXPECT_NEAR((int)(p & 0xff), 127, 2) << x << "," << y;
            EXPECT_EQ(p & 0xff, (p >> 16) & 0xff);
        }
        EXPECT_EQ(pixel(x, 9), 0u);
        EXPECT_EQ(pixel(x, 12), 0u);
    }
    // The end columns only the lower row.
    EXPECT_EQ(pixel(5, 10), 0u);
    EXPECT_NE(pixel(5, 11), 0u);
    // With depth on, a line behind the stored depth leaves the frame alone.
    frame([&] { points({5, 10.5f, 0.1f, 25, 10.5f, 0.1f}, {kWhite, kWhite}, 1); });
    EXPECT_EQ(lit(), 0);
}

TEST_F(SoftLines, IndexedListsAndOddCounts)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const float pos[3][4] = {{4, 4, 0.5f, 0}, {30, 4, 0.5f, 0}, {20, 20, 0.5f, 0}};
    // Three-byte colour entries for lines: red, green, blue.
    const u8 bytes[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const u32 lines[3] = {2, 0, 1};
    frame([&] { d->DrawIndexedLinesPoints(RENDER_DRAW_LINES, pos, (const u32 *)bytes, lines, 3, 0, 1, 0); });
    // Vertex 2 to vertex 0: from (4, 4) (x order), so vertex 0's red.
    EXPECT_EQ(pixel(4, 4), 0xff0000u);
    EXPECT_EQ(pixel(30, 4), 0u) << "the unpaired last index is ignored";
    const u32 words[3] = {kRed, kWhite, kBlue};
    const u32 dots[2] = {1, 2};
    frame([&] { d->DrawIndexedLinesPoints(RENDER_DRAW_POINTS, pos, words, dots, 2, 0, 1, 0); });
    EXPECT_EQ(pixel(30, 4), 0xffffffu);
    EXPECT_EQ(pixel(20, 20), 0x0000ffu);
    EXPECT_EQ(lit(), 2);
}

TEST_F(SoftLines, PolygonPointsAndOutlinesByShadeMode)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material outline = flatMaterial(0, 255, 0);
    outline.shading = 1;
    outline.flags &= ~MATERIAL_SHADE_MODE_MASK;
    Shape square(&outline, quadCorners(5, 5, 10, 10, 0.5f));
    drawFrame(f, d, {&square});
    // The edges of (5, 5) to (15, 15) on rows 4 and 14 and columns 4 and 14
    // (see the plain walker above).
    EXPECT_EQ(pixel(10, 4), 0x00ff00u);
    EXPECT_EQ(pixel(14, 10), 0x00ff00u);
    EXPECT_EQ(pixel(10, 14), 0x00ff00u);
    EXPECT_EQ(pixel(4, 10), 0x00ff00u);
    EXPECT_EQ(pixel(10, 10), 0u);
    EXPECT_EQ(lit(), 40);
    // Points, shade mode 2: each vertex its own colour.
    Material dots = outline;
    dots.shading = 0;
    dots.flags |= 2u << 1;
    Shape three(&dots, {3, 3, 0.5f, 30, 3, 0.5f, 3, 20, 0.5f});
    u32 colours[6] = {kRed, kBlue, kWhite, 0, 0, 0};
    three.poly.colours = colours;
    drawFrame(f, d, {&three});
    EXPECT_EQ(pixel(3, 3), 0xff0000u);
    EXPECT_EQ(pixel(30, 3), 0x0000ffu);
    EXPECT_EQ(pixel(3, 20), 0xffffffu);
    EXPECT_EQ(lit(), 3);
}

TEST_F(SoftLines, PolygonPointsAreInvisibleOnSixteenBits)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    Material dots = flatMaterial(255, 255, 255);
    dots.shading = 0;
    dots.flags &= ~MATERIAL_SHADE_MODE_MASK;
    Shape three(&dots, {3, 3, 0.5f, 30, 3, 0.5f, 3, 20, 0.5f});
    drawFrame(f, d, {&three});
    EXPECT_EQ(lit(), 0);
}

TEST_F(SoftLines, ReadBufferAfterAClear)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    frame([&] { points({7, 8, 0.75f}, {kWhite}); });
    float depth[4 * 3];
    ASSERT_EQ(d->ReadBuffer(RENDER_READ_DEPTH, 6, 7, 4, 3, depth), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(depth[i], i == 5 ? 0.75f : 0.25f, 1.0 / 536870912.0) << i;
    i32 raw[2];
    ASSERT_EQ(d->ReadBuffer(RENDER_READ_DEPTH_INT, 7, 8, 2, 1, raw), 0);
    EXPECT_EQ(raw[0], (i32)(0.75 * 536870912.0));
    EXPECT_EQ(raw[1], (i32)(0.25 * 536870912.0));
    u8 stencil[6];
    memset(stencil, 0xee, sizeof stencil);
    ASSERT_EQ(d->ReadBuffer(RENDER_READ_STENCIL, 0, 0, 3, 2, stencil), 0);
    EXPECT_EQ(stencil[0], 0);
    // Rectangles that do not fit the buffers, other kinds, no buffer: -2.
    const i32 bad[][4] = {{-1, 0, 2, 2},     {0, -1, 2, 2}, {kW - 1, 0, 2, 1},
                          {0, kH - 1, 1, 2}, {0, 0, 0, 1},  {0, 0, 0x7fffffff, 1}};
    for (const auto &r : bad)
        EXPECT_EQ(d->ReadBuffer(RENDER_READ_DEPTH, r[0], r[1], r[2], r[3], depth), -2) << r[0] << "," << r[1];
    EXPECT_EQ(d->ReadBuffer(RENDER_READ_COLOUR, 0, 0, 1, 1, depth), -2);
    EXPECT_EQ(d->ReadBuffer(9, 0, 0, 1, 1, depth), -2);
}

} // namespace
