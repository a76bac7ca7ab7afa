// Outcodes and Cohen-Sutherland clipping, the near clip of segments, and
// the three ways lines are queued.
#include "lines.h"
#include "maths_fixture.h"

namespace {

using LinesTest = RenderFixture;

TEST_F(LinesTest, OutcodesAgainstTheInclusiveRectangle)
{
    struct {
        float x, y;
        u32 code;
    } cases[] = {
        {0, 0, 0},
        {639, 479, 0},
        {-0.5f, 10, OUTCODE_LEFT},
        {10, -1, OUTCODE_TOP},
        {639.5f, 10, OUTCODE_RIGHT},
        {10, 480, OUTCODE_BOTTOM},
        {-5, 500, OUTCODE_LEFT | OUTCODE_BOTTOM},
        {700, -3, OUTCODE_RIGHT | OUTCODE_TOP},
    };
    for (auto &c : cases)
        EXPECT_EQ(line_Outcode(c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST_F(LinesTest, CohenSutherlandCutsAndRejects)
{
    float a[2] = {-10, 100}, b[2] = {649, 100};
    EXPECT_EQ(line_Clip2D(a, b), 1);
    expectVec(a, {0, 100}, 0.0f, "a");
    expectVec(b, {639, 100}, 0.0f, "b");

    float c[2] = {-10, 5}, d[2] = {-1, 400}; // both left
    EXPECT_EQ(line_Clip2D(c, d), 0);

    // Crosses two edges: the ends stay in their slots.
    float e[2] = {-100, 240}, f[2] = {320, -180};
    EXPECT_EQ(line_Clip2D(e, f), 1);
    expectVec(e, {0, 140}, 1e-4f, "e on the left edge");
    expectVec(f, {140, 0}, 1e-4f, "f on the top edge");

    // Beside a corner: both ends outside, no common bit, still nothing left.
    float g[2] = {-20, 10}, h[2] = {10, -20};
    EXPECT_EQ(line_Clip2D(g, h), 0);

    // The depth value travels with x and y.
    float p[4] = {-100, 0, 1.0f, 9}, q[4] = {100, 0, 3.0f, 9};
    EXPECT_EQ(line_ClipDepth(p, q), 1);
    expectVec(p, {0, 0, 2.0f, 9}, 1e-6f, "depth interpolated, fourth kept");
}

TEST_F(LinesTest, QueuedLinesKeepTheirEndsColoursAndDepths)
{
    const u32 red = 0xff0000ff, blue = 0xffff0000;
    // A 3D line from inside to beyond the right edge: A first, B moved onto
    // the edge; the depth values are -1/z of the unclipped ends.
    const float A[4] = {100, 100, -2, 0}, B[4] = {1000, 100, -8, 0};
    EXPECT_EQ(line_Add3D(A, B, &red, &blue), 1);
    ASSERT_EQ(rs.lines.count, 2u);
    expectVec(rs.lines.positions[0], {100, 100, 0.5f}, 0.0f, "A");
    expectVec(rs.lines.positions[1], {639, 100, 0.125f}, 1e-4f, "B on the edge");
    EXPECT_EQ(rs.lines.colours[0], red);
    EXPECT_EQ(rs.lines.colours[1], blue);

    // 2D lines keep the given depth values.
    const float C[4] = {-50, 10, 0.3f, 0}, D[4] = {50, 10, 0.7f, 0};
    EXPECT_EQ(line_Add2D(C, D, &blue, &red), 1);
    expectVec(rs.lines.positions[2], {0, 10, 0.3f}, 1e-5f, "C");
    expectVec(rs.lines.positions[3], {50, 10, 0.7f}, 0.0f, "D");
    EXPECT_EQ(rs.lines.colours[2], blue);

    // Rejected lines leave the list alone.
    const float E[4] = {-50, 10, 0, 0}, F[4] = {-5, 400, 0, 0};
    EXPECT_EQ(line_Add2D(E, F, &red, &red), 0);
    EXPECT_EQ(rs.lines.count, 4u);
}

TEST_F(LinesTest, AFullListRefusesTheNextLine)
{
    ASSERT_EQ(rs.lines.capacity, 1024u);
    rs.lines.count = 1022;
    const u32 white = 0xffffffff;
    const float A[4] = {10, 10, 0, 0}, B[4] = {20, 20, 0, 0};
    EXPECT_EQ(line_Add2D(A, B, &white, &white), 0);
    EXPECT_EQ(rs.lines.count, 1022u);
    rs.lines.count = 1021;
    EXPECT_EQ(line_Add2D(A, B, &white, &white), 1);
    EXPECT_EQ(rs.lines.count, 1023u);
}

TEST_F(LinesTest, WorldLinesAreNearClippedThenProjected)
{
    // Identity camera: world = view; near plane at z = -1.
    const u32 c0 = 1, c1 = 2;
    const float behind0[4] = {0, 0, 1, 1}, behind1[4] = {1, 0, 0.5f, 1};
    EXPECT_EQ(line_AddWorld(behind0, behind1, &c0, &c1), 0);
    EXPECT_EQ(rs.lines.count, 0u);

    // One end behind: the stored segment starts on the near plane.
    const float front[4] = {0.5f, 0.5f, -3, 1}, back[4] = {0.5f, 0.5f, 1, 1};
    EXPECT_EQ(line_AddWorld(back, front, &c0, &c1), 1);
    ASSERT_EQ(rs.lines.count, 2u);
    const Viewport &vp = rs.viewport;
    // The first end moved to z = nearZ = -1 (x = y = 0.5 there); depth -1/z.
    expectVec(rs.lines.positions[0],
              {vp.xScale * 0.5f / -1.0f + vp.xCentre, vp.yScale * 0.5f / -1.0f + vp.yCentre, 1.0f}, 1e-3f,
              "on the near plane");
    expectVec(rs.lines.positions[1],
              {vp.xScale * 0.5f / -3.0f + vp.xCentre, vp.yScale * 0.5f / -3.0f + vp.yCentre, 1.0f / 3.0f}, 1e-3f,
              "front");
    EXPECT_EQ(rs.lines.colours[0], c0);
    EXPECT_EQ(rs.lines.colours[1], c1);

    // line_ClipNear on its own: the inside point is whichever lies in front.
    float pair[2][4] = {{2, 4, -3, 0}, {4, 0, 1, 0}};
    line_ClipNear(pair);
    expectVec(pair[0], {2, 4, -3}, 0.0f, "inside kept");
    expectVec(pair[1], {3, 2, -1}, 1e-6f, "moved onto the plane");
}

} // namespace
