// Angle tables, the batch transformer, geometric tests, boxes, rotations,
// inverses and transform keys.
#include "maths_fixture.h"
#include "scalar_batch.h"

#include <vector>

namespace {

using MathTest = RenderFixture;

// Heap storage on a 16-byte boundary for the batch operations.
struct AlignedVectors {
    // The four extra floats are 16 bytes, enough for v to move up by as much as 15 bytes and still
    // have n whole vectors behind it.
    std::vector<float> storage;
    // Points into storage and is not updated on a copy: a copied object would still use the
    // original's memory.
    float (*v)[4];
    explicit AlignedVectors(size_t n) : storage(4 * n + 4)
    {
        // Rounds up to the next multiple of 16: 0x1004 + 15 = 0x1013, and clearing the low four
        // bits gives 0x1010. An address already on the boundary stays as it is.
        uintptr_t p = ((uintptr_t)storage.data() + 15) & ~(uintptr_t)15;
        v = reinterpret_cast<float(*)[4]>(p);
    }
};

// Elementary rotations as whole engine matrices (zero translation).
void elementary(float m[16], char axis, i32 a)
{
    // Angles are in table steps, 4096 to a turn. Elements 0 to 2 are the row that yields the new
    // x. For 'Z' and 1024 steps c = 0 and s = 1, so m[1] = -1 and m[4] = 1: x' = -y, y' = x.
    const float c = trig_Cos(a), s = trig_Sin(a);
    matrix_Identity(m);
    // Callers that also need a translation set elements 12 to 15 themselves afterwards.
    m[15] = 0.0f;
    if (axis == 'X')
        m[5] = c, m[6] = -s, m[9] = s, m[10] = c;
    else if (axis == 'Y')
        m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    else
        m[0] = c, m[1] = -s, m[4] = s, m[5] = c;
}

// Covers the three rotation rows with their fourth elements; the translation row is left to the
// caller.
void expectRotationNear(const float *got, const float *want, float tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got[4 * i + j], want[4 * i + j], tol) << "element " << 4 * i + j;
}

TEST_F(MathTest, AngleTablesReadCosineSineAndClampedArcCosine)
{
    EXPECT_FLOAT_EQ(trig_Cos(0), 1.0f);
    EXPECT_FLOAT_EQ(trig_Sin(1024), 1.0f);
    EXPECT_FLOAT_EQ(trig_Cos(2048), -1.0f);
    // Compared for exact equality: an angle past a full turn must wrap to the same table entry,
    // not merely to a similar value.
    EXPECT_EQ(trig_Cos(4096 + 300), trig_Cos(300));
    EXPECT_EQ(trig_Cos(-300), trig_Cos(300));
    EXPECT_NEAR(trig_Sin(-1024), -1.0f, 1e-7);
    EXPECT_NEAR(trig_ArcCos(0.0f), 1.5707963f, 1e-6);
    EXPECT_NEAR(trig_ArcCos(-1.0f), 3.1415927f, 1e-6);
    EXPECT_NEAR(trig_ArcCos(0.5f), 1.0471976f, 1e-6);
    // c = 1.0 would index one past the table: it reads the last entry.
    EXPECT_FLOAT_EQ(trig_ArcCos(1.0f), (float)acos(2047.0 / 2048.0));
    // Arguments outside -1..1 are clamped to the ends of the table. The upper end is
    // acos(2047/2048), about 0.031, so equal directions give this small angle instead of 0.
    EXPECT_FLOAT_EQ(trig_ArcCos(1.5f), (float)acos(2047.0 / 2048.0));
    EXPECT_FLOAT_EQ(trig_ArcCos(-1.5f), (float)acos(-1.0));
    EXPECT_EQ(trig_StepsFromRadians(0.5), 325); // 325.95: truncated, not rounded
    // 4096 / 2π is 651.9 steps per radian. Truncation goes towards zero, so the result is -651 and
    // not -652.
    EXPECT_EQ(trig_StepsFromRadians(-1.0), -651);
}

TEST_F(MathTest, BatchProjectsBlocksApproximatelyAndTheTailExactly)
{
    AlignedVectors src(8), view(8), out(8);
    // x = 3, z = -2 in view space: exact result 100 * 3 / -2 + 320 = 170.
    for (int i = 0; i < 6; ++i) {
        // The source w of 7 must have no effect: the view-space result is expected to have w = 1.
        src.v[i][0] = 3.0f, src.v[i][1] = -1.0f, src.v[i][2] = -2.0f, src.v[i][3] = 7.0f;
    }
    float m[16];
    matrix_Identity(m);
    clip_SetViewMatrix(m);
    clip_SetAuxBuffer(src.v, 1);
    clip_SetBuffer(view.v, 1);
    clip_SetBuffer(out.v, 2);
    // The arguments are the centre x and y, then the scale x and y. The expected y is therefore 50
    // · -1 / -2 + 240 = 265.
    clip_SetProjection(320.0f, 240.0f, 100.0f, 50.0f);
    // Six vertices are one block of four and a tail of two, so a single call covers both ways of
    // projecting.
    EXPECT_EQ(clip_TransformBatch(0, 6, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT), 6);
    for (int i = 0; i < 6; ++i) {
        expectVec(view.v[i], {3.0f, -1.0f, -2.0f, 1.0f}, 0.0f, "view");
        if (i < 4) {
            // The block uses an approximate reciprocal, so its error grows with the distance from
            // the centre: the tolerances scale the offsets -150 and 25, not the full coordinates.
            EXPECT_NEAR(out.v[i][0], 170.0f, 150.0f * kApproxRel) << i;
            EXPECT_NEAR(out.v[i][1], 265.0f, 25.0f * kApproxRel) << i;
            EXPECT_NEAR(out.v[i][2], -0.5f, 0.5f * kApproxRel) << i;
        } else {
            EXPECT_EQ(out.v[i][0], 170.0f) << i;
            EXPECT_EQ(out.v[i][1], 265.0f) << i;
            EXPECT_EQ(out.v[i][2], -0.5f) << i;
        }
    }
    // Flags 0: nothing written, count returned.
    for (int i = 0; i < 6; ++i)
        out.v[i][0] = view.v[i][0] = -99.0f;
    EXPECT_EQ(clip_TransformBatch(0, 6, 0), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out.v[i][0], -99.0f);
        EXPECT_EQ(view.v[i][0], -99.0f);
    }
    // Project only: uses what the view buffer holds.
    for (int i = 0; i < 6; ++i)
        view.v[i][0] = 6.0f;
    // Without the transform flag the source is not read again; the 6 written to the view buffer
    // gives 100 · 6 / -2 + 320 = 20.
    clip_TransformBatch(0, 6, CLIP_BATCH_PROJECT);
    EXPECT_EQ(out.v[5][0], 20.0f);
    EXPECT_NEAR(out.v[0][0], 20.0f, 300.0f * kApproxRel);
}

TEST_F(MathTest, BatchGivesInfinityAtZeroDepthAndMirrorsBehindTheEye)
{
    AlignedVectors src(4), view(4), out(4);
    // Three points are fewer than a block, so they take the exact path and the comparisons below
    // can be strict.
    const float pts[3][4] = {{10, 0, 0, 0}, {10, 4, 5, 0}, {10, 4, -5, 0}};
    memcpy(src.v, pts, sizeof pts);
    float m[16];
    matrix_Identity(m);
    clip_SetViewMatrix(m);
    clip_SetAuxBuffer(src.v, 1);
    clip_SetBuffer(view.v, 1);
    clip_SetBuffer(out.v, 2);
    clip_SetProjection(320.0f, 240.0f, 100.0f, 100.0f);
    clip_TransformBatch(0, 3, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    // The y of this point is not checked: it is zero as well, and zero divided by zero gives NaN
    // rather than infinity.
    EXPECT_TRUE(isinf(out.v[0][0]));
    EXPECT_TRUE(isinf(out.v[0][2]));
    // With z = 5 the offset from the centre is 100 · 10 / 5 = 200, and with z = -5 it is -200.
    // Points behind the eye are mirrored, not dropped, so the near clip has to deal with them.
    EXPECT_EQ(out.v[1][0] - 320.0f, -(out.v[2][0] - 320.0f));
    EXPECT_EQ(out.v[1][1] - 240.0f, -(out.v[2][1] - 240.0f));
    EXPECT_EQ(out.v[1][0], 520.0f);
}

TEST_F(MathTest, BatchMatchesAPlainScalarLoop)
{
    Lcg rng(12345);
    const i32 n = 1003; // whole groups of four and a tail of three
    AlignedVectors src(n), view(n), out(n), refView(n), refOut(n);
    float m[16];
    matrix_FromEuler(m, std::vector<i32>{rng.angle(), rng.angle(), rng.angle()}.data());
    // The points lie at most 17.4 from the origin, so a shift of -40 keeps view z between about
    // -58 and -22 and no division comes near zero.
    m[12] = 1.5f, m[13] = -2.0f, m[14] = -40.0f, m[15] = 1.0f;
    for (i32 i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            src.v[i][k] = rng.uniform(-10.0f, 10.0f);
    clip_SetViewMatrix(m);
    clip_SetAuxBuffer(src.v, 1);
    clip_SetBuffer(view.v, 1);
    clip_SetBuffer(out.v, 2);
    clip_SetProjection(320.0f, 240.0f, -319.5f, 239.5f);
    clip_TransformBatch(0, n, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    scalarTransformProject(m, src.v, refView.v, refOut.v, n, 320.0f, 240.0f, -319.5f, 239.5f);
    for (i32 i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(view.v[i][k], refView.v[i][k], 1e-5f * (1.0f + fabsf(refView.v[i][k]))) << i;
        // Projected offsets from the centre carry the reciprocal's error.
        const float rel = i < (n & ~3) ? 2.0f * kApproxRel : 1e-5f;
        // The first 1000 vertices are allowed the reciprocal's error, the last three only
        // rounding. The error applies to the offset from the centre because the centre is added
        // after the multiplication; the small constant covers rounding in that sum.
        ASSERT_NEAR(out.v[i][0], refOut.v[i][0], rel * fabsf(refOut.v[i][0] - 320.0f) + 1e-3f) << i;
        ASSERT_NEAR(out.v[i][1], refOut.v[i][1], rel * fabsf(refOut.v[i][1] - 240.0f) + 1e-3f) << i;
        ASSERT_NEAR(out.v[i][2], refOut.v[i][2], rel * fabsf(refOut.v[i][2])) << i;
    }
}

TEST_F(MathTest, TransformerKeepsItsMatrixTransposedAndBuffersBySlot)
{
    // Sixteen different values, so any two elements swapped by the transposed storage would show
    // in the round trip.
    float m[16], back[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (float)(i + 1);
    clip_SetViewMatrix(m);
    clip_GetViewMatrix(back);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back[i], m[i]);
    // Only the addresses matter; these are never used as vectors. The last call sets the second
    // auxiliary buffer to &a, and slot 4 must still return &d afterwards.
    int a, b, c, d;
    clip_SetBuffer(&a, 1);
    clip_SetBuffer(&b, 2);
    clip_SetBuffer(&c, 3);
    clip_SetBuffer(&d, 7);
    clip_SetAuxBuffer(&d, 1);
    clip_SetAuxBuffer(&a, 2);
    EXPECT_EQ(clip_GetBuffer(1), &a);
    EXPECT_EQ(clip_GetBuffer(2), &b);
    EXPECT_EQ(clip_GetBuffer(3), &c);
    EXPECT_EQ(clip_GetBuffer(4), &d);
    // The three slots go back to the render state's arrays, because the local variables they point
    // at end with this test.
    clip_SetBuffer(rs.clipIn, 1);
    clip_SetBuffer(rs.clipOut, 2);
    clip_SetBuffer(rs.clipCodes, 3);
}

TEST_F(MathTest, NormaliseArrayKeepsWOfGroupsAndScalesWOfTheTail)
{
    AlignedVectors v(6);
    // All six end up with w = 2 for different reasons. The first four form a group whose w is left
    // alone; the last two are the tail, where w is divided by the length: 10 / 5 and 20 / 10.
    const float in[6][4] = {{3, 4, 0, 2}, {0, 0, 5, 2}, {1, 1, 1, 2}, {-2, 0, 0, 2}, {0, 3, 4, 10}, {6, 0, 8, 20}};
    memcpy(v.v, in, sizeof in);
    vec_NormaliseArray(v.v[0], 6);
    for (int i = 0; i < 6; ++i) {
        const float len = sqrtf(in[i][0] * in[i][0] + in[i][1] * in[i][1] + in[i][2] * in[i][2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v.v[i][k], in[i][k] / len, kApproxRel) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.v[i][3], 2.0f);
    EXPECT_NEAR(v.v[4][3], 2.0f, 2.0f * kApproxRel);
    EXPECT_NEAR(v.v[5][3], 2.0f, 2.0f * kApproxRel);
}

TEST_F(MathTest, FrustumTestBoxToleratesTenMicronsOutside)
{
    // A point is inside a plane when a·x + b·y + c·z + d is not negative. Planes 1 to 5 have a
    // zero normal and d = 100, so any box passes them and plane 0 alone decides.
    float planes[6][4] = {};
    for (int i = 0; i < 6; ++i)
        planes[i][3] = 100.0f; // five planes far away
    planes[0][0] = -1.0f;      // inside where x <= 0
    planes[0][3] = 0.0f;
    struct {
        float minX;
        i32 want;
    } cases[] = {{0.5e-5f, 1}, {2e-5f, 0}, {-1.0f, 1}};
    // Plane 0 evaluates to -minX. For 0.5e-5 that is above the tolerance of -1e-5 and the box
    // passes; for 2e-5 it is below and the box is rejected.
    for (auto &c : cases) {
        Box box = {{c.minX, 0, 0, 0}, {c.minX + 1.0f, 1, 1, 0}};
        // The plane's farthest-along corner is min.x (a < 0).
        EXPECT_EQ(frustum_TestBox(&box, planes, nullptr), c.want) << c.minX;
    }
    // With a matrix the box is moved first: a translation of -5 brings it in.
    Box box = {{2, 0, 0, 0}, {3, 1, 1, 0}};
    float m[16];
    matrix_Identity(m);
    EXPECT_EQ(frustum_TestBox(&box, planes, m), 0);
    // Moves the box from x = 2..3 to -3..-2, on the inner side of plane 0.
    m[12] = -5.0f;
    EXPECT_EQ(frustum_TestBox(&box, planes, m), 1);
}

TEST_F(MathTest, RayTriangleIsTwoSidedAndReportsHitsBehindTheOrigin)
{
    // u is the weight of B and v the weight of C: the point (1, 1) is A + 0.25 · (B - A) + 0.25 ·
    // (C - A).
    const float A[4] = {0, 0, 0, 1}, B[4] = {4, 0, 0, 1}, C[4] = {0, 4, 0, 1};
    struct Case {
        float origin[3], dir[3];
        i32 hit;
        float t, u, v;
    } cases[] = {
        {{1, 1, 5}, {0, 0, -1}, 1, 5.0f, 0.25f, 0.25f}, // from above
        {{1, 1, -5}, {0, 0, 1}, 1, 5.0f, 0.25f, 0.25f}, // from below (other winding)
        {{1, 1, 5}, {0, 0, 1}, 1, -5.0f, 0.25f, 0.25f}, // pointing away: t < 0
        {{4, 0, 2}, {0, 0, -1}, 1, 2.0f, 1.0f, 0.0f},   // through corner B
        {{3, 3, 5}, {0, 0, -1}, 0, 0, 0, 0},            // outside the triangle
        {{1, 1, 1}, {1, 0, 0}, 0, 0, 0, 0},             // parallel to the plane
    };
    for (const Case &c : cases) {
        // A value no case produces, so the check after a miss can tell that t was not written.
        float t = -123.0f, u = 0, v = 0;
        alignas(16) float point[4];
        EXPECT_EQ(ray_IntersectTriangle(c.origin, c.dir, A, B, C, &t, &u, &v, point), c.hit) << c.origin[0];
        if (c.hit) {
            EXPECT_FLOAT_EQ(t, c.t);
            EXPECT_FLOAT_EQ(u, c.u);
            EXPECT_FLOAT_EQ(v, c.v);
            // The rays that hit all run along z, so the hit point keeps the origin's x and y and
            // lies at z = 0.
            expectVec(point, {c.origin[0], c.origin[1], 0.0f, 1.0f}, 1e-6f, "hit point");
        } else {
            EXPECT_EQ(t, -123.0f); // t only on a hit
        }
    }
}

TEST_F(MathTest, PointInTriangleCountsEdgesAsInside)
{
    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
    // The long side is the line x + y = 4. The point (3, 3) lies beyond it, although it is within
    // the triangle's bounding box.
    const float in[3] = {1, 1, 0}, edge[3] = {2, 0, 0}, corner[3] = {4, 0, 0}, out[3] = {3, 3, 0}, neg[3] = {-1, 1, 0};
    EXPECT_EQ(tri_ContainsPoint(in, a, b, c), 1);
    EXPECT_EQ(tri_ContainsPoint(edge, a, b, c), 1);
    EXPECT_EQ(tri_ContainsPoint(corner, a, b, c), 1);
    EXPECT_EQ(tri_ContainsPoint(out, a, b, c), 0);
    EXPECT_EQ(tri_ContainsPoint(neg, a, b, c), 0);
}

TEST_F(MathTest, ClosestPointOnSegmentClampsThePointNotT)
{
    // The returned t is (point - start)·delta / |delta|². For beyond that is 6 · 2 / 4 = 3, which
    // stays unclamped while the point stops at the segment's end. A zero delta would divide by
    // zero, so it yields t = 0 and the start point.
    const float start[4] = {1, 1, 1, 1}, delta[4] = {2, 0, 0, 0}, zero[4] = {0, 0, 0, 0};
    const float beyond[4] = {7, 5, 0, 0}, middle[4] = {2.5f, -3, 0, 0}, before[4] = {-3, 0, 0, 0};
    float out[4];
    EXPECT_EQ(segment_ClosestPoint(out, start, zero, beyond), 0.0f);
    expectVec(out, {1, 1, 1, 1}, 0.0f, "degenerate");
    EXPECT_FLOAT_EQ(segment_ClosestPoint(out, start, delta, beyond), 3.0f);
    expectVec(out, {3, 1, 1, 1}, 0.0f, "end");
    EXPECT_FLOAT_EQ(segment_ClosestPoint(out, start, delta, middle), 0.75f);
    expectVec(out, {2.5f, 1, 1, 1}, 0.0f, "middle");
    // The output may be null when the caller needs only t. Here t = -4 · 2 / 4 = -2, before the
    // start.
    EXPECT_FLOAT_EQ(segment_ClosestPoint(nullptr, start, delta, before), -2.0f);
    segment_ClosestPoint(out, start, delta, before);
    expectVec(out, {1, 1, 1, 1}, 0.0f, "start");
}

TEST_F(MathTest, ClosestPointsOfTwoSegments)
{
    // out is the closest point on the first segment, and gap leads from there to the closest point
    // on the second, so out + gap gives the second point.
    float out[4], gap[4];
    // Parallel and overlapping: s = 0, the point on segment 2 is the
    // projection of the first segment's start.
    const float p1[4] = {1, 0, 0, 0}, d1[4] = {4, 0, 0, 0}, p2[4] = {0, 2, 0, 0}, d2[4] = {10, 0, 0, 0};
    segment_ClosestPoints(out, gap, p1, d1, p2, d2);
    expectVec(out, {1, 0, 0, 0}, 1e-6f, "parallel out");
    expectVec(gap, {0, 2, 0, 0}, 1e-6f, "parallel gap");
    // Skew segments crossing above each other.
    const float q1[4] = {-1, 0, 0, 0}, e1[4] = {2, 0, 0, 0}, q2[4] = {0.5f, -1, 3, 0}, e2[4] = {0, 2, 0, 0};
    segment_ClosestPoints(out, gap, q1, e1, q2, e2);
    expectVec(out, {0.5f, 0, 0, 0}, 1e-6f, "skew out");
    expectVec(gap, {0, 0, 3, 0}, 1e-6f, "skew gap");
    // The closest point of segment 2 lies before its start: clamped to t = 0.
    const float r2[4] = {0.5f, 1, 3, 0}, f2[4] = {0, 2, 0, 0};
    // The unclamped closest point would be at t = -0.5. With t held at 0 the gap ends at the
    // segment's start and gains a y of 1.
    segment_ClosestPoints(out, gap, q1, e1, r2, f2);
    expectVec(out, {0.5f, 0, 0, 0}, 1e-6f, "clamped out");
    expectVec(gap, {0, 1, 3, 0}, 1e-6f, "clamped gap");
}

TEST_F(MathTest, BoxTests)
{
    const Box unit = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    const float c1[3] = {2, 0.5f, 0.5f}, c2[3] = {2, 2, 0.5f};
    EXPECT_EQ(box_TestSphere(&unit, c1, 1.0f), 1); // distance exactly 1
    EXPECT_EQ(box_TestSphere(&unit, c2, 1.4f), 0); // sqrt(2) > 1.4
    EXPECT_EQ(box_TestSphere(&unit, c2, 1.5f), 1);

    // a's x interval holds b's entirely: neither end of a lies in b.
    const Box wide = {{-1, 0, 0, 0}, {2, 1, 1, 0}};
    const Box narrow = {{0.2f, 0, 0, 0}, {0.8f, 1, 1, 0}};
    // The order of the arguments matters: the same pair gives 0 one way and 1 the other.
    EXPECT_EQ(box_TestBox(&wide, &narrow), 0);
    EXPECT_EQ(box_TestBox(&narrow, &wide), 1);

    struct {
        float p0[3], p1[3];
        i32 want;
    } segments[] = {
        {{0.2f, 0.2f, 0.2f}, {0.8f, 0.7f, 0.6f}, 1}, // wholly inside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, 1},      // ends outside on opposite sides
        {{1.6f, 0.5f, 0.5f}, {0.5f, 1.6f, 0.5f}, 0}, // passes beside the corner (1, 1)
        {{1.4f, 0.5f, 0.5f}, {0.5f, 1.4f, 0.5f}, 1}, // cuts the corner
        {{3, 0, 0}, {4, 1, 1}, 0},                   // wholly beside
    };
    // The third and fourth segments run along x + y = 2.1 and x + y = 1.9, on either side of the
    // box corner where x + y = 2. Both overlap the box on every axis, so comparing intervals alone
    // could not separate them.
    for (auto &s : segments)
        EXPECT_EQ(box_TestSegment(&unit, s.p0, s.p1), s.want) << s.p0[0] << "," << s.p0[1];
}

TEST_F(MathTest, BoxesFromPointsCornersAndTransform)
{
    const float pts[3][4] = {{1, 5, -2, 3}, {-1, 2, 4, 0}, {0, 7, 1, -1}};
    Box box;
    // A single point must set both ends of the box. The fourth component takes part in the minimum
    // and maximum like the others.
    box_FromPoints(&box, 1, pts[0]);
    expectVec(box.min, {1, 5, -2, 3}, 0.0f);
    expectVec(box.max, {1, 5, -2, 3}, 0.0f);
    box_FromPoints(&box, 3, pts[0]);
    expectVec(box.min, {-1, 2, -2, -1}, 0.0f);
    expectVec(box.max, {1, 7, 4, 3}, 0.0f);

    const Box b = {{0, 10, 20, 0}, {1, 11, 21, 0}};
    float corners[8][4];
    box_GetCorners(&b, corners);
    // The bits of the corner number choose between min and max: bit 0 for x, bit 1 for y, bit 2
    // for z. Corner 5 has bits 0 and 2 set and is (1, 10, 21).
    const float want[8][3] = {{0, 10, 20}, {1, 10, 20}, {0, 11, 20}, {1, 11, 20},
                              {0, 10, 21}, {1, 10, 21}, {0, 11, 21}, {1, 11, 21}};
    for (int i = 0; i < 8; ++i)
        expectVec(corners[i], {want[i][0], want[i][1], want[i][2], 0.0f}, 0.0f, "corner");

    // A quarter turn about z and a move: x' = -y + 5, y' = x.
    float m[16];
    elementary(m, 'Z', 1024);
    m[12] = 5.0f, m[15] = 1.0f;
    Box moved;
    box_Transform(&b, m, &moved);
    // The turn swaps the ends: y = 11 gives the smallest x, -11 + 5 = -6, so the transform has to
    // sort the results again instead of moving min and max separately.
    expectVec(moved.min, {-6, 0, 20, 1}, 1e-5f, "min");
    expectVec(moved.max, {-5, 1, 21, 1}, 1e-5f, "max");
}

TEST_F(MathTest, QuarterTurnsOfTheRotationBuilders)
{
    float m[16], before[16];
    for (int i = 0; i < 16; ++i)
        m[i] = (float)(i + 1);
    memcpy(before, m, sizeof m);
    matrix_RotateX(m, 1024);
    // Row 1 becomes -(row 2), row 2 becomes row 1; 3, 7, 11 zero; translation kept.
    const float *r1 = before + 4, *r2 = before + 8;
    expectVec(m, {1, 2, 3, 0}, 0.0f, "row 0");
    expectVec(m + 4, {-r2[0], -r2[1], -r2[2], 0}, 1e-5f, "row 1");
    expectVec(m + 8, {r1[0], r1[1], r1[2], 0}, 1e-5f, "row 2");
    expectVec(m + 12, {13, 14, 15, 16}, 0.0f, "translation");

    float a[16], b[16];
    memcpy(a, before, sizeof a);
    memcpy(b, before, sizeof b);
    // The angle wraps by a full turn before the table is read, so the two matrices must match bit
    // for bit.
    matrix_RotateX(a, 4096 + 77);
    matrix_RotateX(b, 77);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], b[i]);

    // Y(a)·R: rows 0 and 2 to c·r0 - s·r2 and s·r0 + c·r2.
    memcpy(m, before, sizeof m);
    matrix_RotateY(m, 1024);
    expectVec(m, {-9, -10, -11, 0}, 1e-5f, "Y row 0");
    expectVec(m + 8, {1, 2, 3, 0}, 1e-5f, "Y row 2");
    // Z(a)·R: rows 0 and 1.
    memcpy(m, before, sizeof m);
    matrix_RotateLocal(m, 1024);
    expectVec(m, {-5, -6, -7, 0}, 1e-5f, "Z row 0");
    expectVec(m + 4, {1, 2, 3, 0}, 1e-5f, "Z row 1");
    // R·Y(-a): columns 0 and 2 of every rotation row.
    memcpy(m, before, sizeof m);
    matrix_RotateOwnY(m, 1024);
    // This rotation works on columns instead of rows: (1, 2, 3) becomes (c·1 - s·3, 2, s·1 + c·3)
    // = (-3, 2, 1) at a quarter turn.
    expectVec(m, {-3, 2, 1, 0}, 1e-5f, "own row 0");
    expectVec(m + 4, {-7, 6, 5, 0}, 1e-5f, "own row 1");
    expectVec(m + 12, {13, 14, 15, 16}, 0.0f, "own translation");
}

TEST_F(MathTest, EulerExtractionIncludingTheGimbalBranch)
{
    float m[16], e[3];
    elementary(m, 'Z', 300);
    matrix_ToEuler(e, m);
    // Extraction returns radians, while the builders take steps: 300 steps are 0.460. The sign is
    // reversed because element 1 holds -sin, and the third angle is atan2(m1, m5).
    const float angle = 300.0f * 6.2831853f / 4096.0f;
    EXPECT_NEAR(e[0], 0.0f, 1e-6);
    EXPECT_NEAR(e[1], 0.0f, 1e-6);
    EXPECT_NEAR(e[2], -angle, 1e-6);
    // m8 = -1: b = π/2, cos b ≈ 0, so a = 0 and c = atan2(m1, m5).
    memset(m, 0, sizeof m);
    m[8] = -1.0f, m[1] = 0.6f, m[5] = 0.8f, m[2] = 1.0f;
    matrix_ToEuler(e, m);
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_NEAR(e[1], 1.5707963f, 1e-6);
    EXPECT_FLOAT_EQ(e[2], atan2f(0.6f, 0.8f));
}

TEST_F(MathTest, DirectionBuildersAndTheirFallbacks)
{
    float m[16];
    // Fills the matrix with a marker, so that the untouched translation row can be recognised.
    for (float &x : m)
        x = 9.0f;
    const float zero[4] = {0, 0, 0, 0}, up[4] = {0, 1, 0, 0};
    matrix_FromDirection(m, zero, up);
    expectVec(m + 8, {0, 0, 1, 0}, 0.0f, "row 2 default");
    expectVec(m + 4, {0, 1, 0, 0}, kApproxRel, "row 1");
    expectVec(m, {1, 0, 0, 0}, kApproxRel, "row 0");
    expectVec(m + 12, {9, 9, 9, 9}, 0.0f, "translation untouched");

    const float dir[4] = {0, 1, 0, 0}; // up parallel to dir: rows 1 and 0 fall back
    matrix_FromDirection(m, dir, up);
    expectVec(m + 8, {0, 1, 0, 0}, 0.0f, "row 2");
    expectVec(m + 4, {0, 1, 0, 0}, 0.0f, "row 1 fallback");
    expectVec(m, {1, 0, 0, 0}, 0.0f, "row 0 fallback");

    const float longDir[4] = {0, 0, 3, 0};
    // The direction is stored without scaling, so its length of 3 also enters row 0 through the
    // cross product, while row 1 is normalised.
    matrix_FromDirection(m, longDir, up);
    expectVec(m + 8, {0, 0, 3, 0}, 0.0f, "row 2 keeps the length");
    expectVec(m + 4, {0, 1, 0, 0}, kApproxRel, "row 1");
    expectVec(m, {3, 0, 0, 0}, 3 * kApproxRel, "row 0 = row1 x row2");

    // Roll 0 puts +z up; the unit variant scales the direction first.
    const float ahead[4] = {2, 0, 0, 0};
    matrix_FromDirectionRoll(m, ahead, 0);
    expectVec(m + 8, {2, 0, 0, 0}, 0.0f, "roll row 2");
    expectVec(m + 4, {0, 0, 1, 0}, kApproxRel, "roll row 1");
    matrix_FromUnitDirectionRoll(m, ahead, 1024); // up = +x, parallel: fallback
    expectVec(m + 8, {1, 0, 0, 0}, 0.0f, "unit row 2");
    expectVec(m + 4, {0, 1, 0, 0}, 1e-6f, "unit row 1 fallback");
}

TEST_F(MathTest, InversesAndTheViewOrigin)
{
    float m[16] = {0, 0, 0, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 2, 3, 1}; // zero row: singular
    float inv[16];
    // A singular matrix is not reported. The rotation part becomes the identity and the
    // translation is negated, so a caller that needs to know must check the determinant itself.
    matrix_Invert(inv, m);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inv[i], want[i]) << i;

    Lcg rng(77);
    for (int trial = 0; trial < 200; ++trial) {
        float r[16];
        for (float &x : r)
            x = rng.uniform(-2.0f, 2.0f);
        // The inverse treats the matrix as three rotation rows plus a translation, so the fourth
        // column of the rows has to be zero.
        r[3] = r[7] = r[11] = 0.0f;
        const float det = r[0] * (r[5] * r[10] - r[6] * r[9]) - r[1] * (r[4] * r[10] - r[8] * r[6]) +
                          r[2] * (r[4] * r[9] - r[8] * r[5]);
        // With a small determinant the inverse has large elements, and their rounding error would
        // exceed the 1e-3 allowed below.
        if (fabsf(det) < 0.5f)
            continue;
        matrix_Invert(inv, r);
        float prod[16];
        matrix_Multiply(prod, inv, r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                ASSERT_NEAR(prod[4 * i + j], i == j ? 1.0f : 0.0f, 1e-3f) << trial;
        for (int i = 12; i < 15; ++i)
            ASSERT_NEAR(prod[i], 0.0f, 1e-3f) << trial;
    }

    // The eye of a view matrix made from a position matrix is that position.
    float cam[16];
    const i32 angles[3] = {100, 900, -2000};
    matrix_FromEuler(cam, angles);
    cam[12] = 3.0f, cam[13] = -4.0f, cam[14] = 12.0f, cam[15] = 1.0f;
    // Converts in place: from here on cam is the view matrix, and the position set above can only
    // be recovered through matrix_GetViewOrigin.
    matrix_ViewFromPosition(cam);
    EXPECT_EQ(cam[15], 0.0f);
    float eye[4];
    matrix_GetViewOrigin(eye, cam);
    expectVec(eye, {3.0f, -4.0f, 12.0f, 0.0f}, 1e-5f, "eye");
    // And the view matrix maps it to the origin.
    float back[4];
    matrix_TransformPoint(cam, eye, back);
    expectVec(back, {0, 0, 0}, 1e-5f, "origin");
}

TEST_F(MathTest, TransformKeyModesBuildTheirRotationProducts)
{
    TransformKey key = {};
    key.position[0] = 1, key.position[1] = 2, key.position[2] = 3, key.position[3] = 1;
    key.scale[0] = 2, key.scale[1] = 3, key.scale[2] = 4;
    key.rotation.angles[0] = 300, key.rotation.angles[1] = -700, key.rotation.angles[2] = 1500;
    const i32 a0 = 300, a1 = -700, a2 = 1500;

    // The axes are multiplied from left to right with the angles given, signs included. Three
    // unequal angles make a wrong order or sign visible.
    struct Product {
        i32 mode;
        char axes[3];
        i32 angles[3];
    } products[] = {
        {10, {'X', 'Y', 'Z'}, {-a0, a2, -a1}}, {11, {'Z', 'X', 'Y'}, {a2, a0, -a1}},
        {12, {'Y', 'X', 'Z'}, {a1, a0, a2}},   {13, {'Y', 'Z', 'X'}, {a1, a2, a0}},
        {14, {'Z', 'X', 'Y'}, {a2, a0, -a1}},  {15, {'X', 'Y', 'Z'}, {a0, a1, a2}},
    };
    for (const Product &p : products) {
        float r[16], e[16], got[16];
        elementary(r, p.axes[0], p.angles[0]);
        elementary(e, p.axes[1], p.angles[1]);
        // Output and first input are the same matrix, so the multiplication has to cope with that.
        matrix_Multiply(r, r, e);
        elementary(e, p.axes[2], p.angles[2]);
        matrix_Multiply(r, r, e);
        // The scale goes onto the finished product, one factor per row; applied before the last
        // multiplication it would give a different matrix.
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                r[4 * i + k] *= key.scale[i];
        r[12] = 1, r[13] = 2, r[14] = 3, r[15] = 1;
        ASSERT_EQ(matrix_FromTransformKey(got, &key, p.mode), 1) << p.mode;
        expectRotationNear(got, r, 1e-5f);
        expectVec(got + 12, {1, 2, 3, 1}, 0.0f, "translation");
    }
    float m11[16], m14[16];
    matrix_FromTransformKey(m11, &key, 11);
    matrix_FromTransformKey(m14, &key, 14);
    // Modes 11 and 14 have the same row in the table, so their results are compared byte by byte.
    EXPECT_EQ(memcmp(m11, m14, sizeof m11), 0);

    // Codes not handled leave the output alone.
    for (i32 mode : {0, 3, 9, 16, 255}) {
        float out[16];
        for (float &x : out)
            x = 42.0f;
        EXPECT_EQ(matrix_FromTransformKey(out, &key, mode), 0);
        for (float x : out)
            EXPECT_EQ(x, 42.0f);
    }

    // Target modes: unit direction to (or from) the target, no scale.
    TransformKey aim = {};
    aim.position[0] = 1, aim.position[1] = 1, aim.position[2] = 1;
    aim.scale[0] = aim.scale[1] = aim.scale[2] = 5;
    // Modes 4 and 6 read this as a target: from (1, 1, 1) to (1, 4, 1) is (0, 3, 0), of unit
    // length (0, 1, 0). Modes 7 and 8 read it as the direction itself, which is why they give
    // multiples of (1, 4, 1).
    aim.rotation.vector[0] = 1, aim.rotation.vector[1] = 4, aim.rotation.vector[2] = 1;
    float out[16];
    ASSERT_EQ(matrix_FromTransformKey(out, &aim, 4), 1);
    expectVec(out + 8, {0, 1, 0, 0}, 1e-6f, "target row 2");
    ASSERT_EQ(matrix_FromTransformKey(out, &aim, 6), 1);
    expectVec(out + 8, {0, -1, 0, 0}, 1e-6f, "from-target row 2");
    expectVec(out + 4, {0, 0, 1, 0}, kApproxRel, "roll 0 up");
    // Direction modes: 7 scaled, 8 negated and unscaled.
    ASSERT_EQ(matrix_FromTransformKey(out, &aim, 7), 1);
    expectVec(out + 8, {5, 20, 5, 0}, 1e-5f, "direction row 2 scaled");
    ASSERT_EQ(matrix_FromTransformKey(out, &aim, 8), 1);
    expectVec(out + 8, {-1, -4, -1, 0}, 0.0f, "negated row 2");
    // Quaternion mode: a half turn about z, scaled.
    aim.rotation.vector[0] = 0, aim.rotation.vector[1] = 0, aim.rotation.vector[2] = 1, aim.rotation.vector[3] = 0;
    ASSERT_EQ(matrix_FromTransformKey(out, &aim, 5), 1);
    // A half turn about z negates x and y, and the scale of 5 follows.
    expectVec(out, {-5, 0, 0, 0}, 0.0f, "quaternion row 0");
    expectVec(out + 8, {0, 0, 5, 0}, 0.0f, "quaternion row 2");
    // The fourth value is copied from the key's position, which is zero here; the earlier key set
    // it to 1.
    expectVec(out + 12, {1, 1, 1, 0}, 0.0f, "position");
}

TEST_F(MathTest, CameraTransformsAndUnprojection)
{
    float cam[16];
    const i32 angles[3] = {200, -450, 3000};
    matrix_FromEuler(cam, angles);
    cam[12] = 0.5f, cam[13] = -1.0f, cam[14] = -3.0f, cam[15] = 1.0f;
    // The functions tested below take the camera from the render state, so it has to be stored
    // there before they are called.
    memcpy(rs.camera.matrix, cam, sizeof cam);

    float node[16];
    elementary(node, 'Y', 512);
    // The 7 in the last element must not reach the result, whose w is expected to be 1.
    node[12] = 10.0f, node[13] = 0.0f, node[14] = -2.0f, node[15] = 7.0f;
    float combined[16];
    matrix_MulCamera(combined, node);
    const float p[3] = {1.0f, 2.0f, 3.0f};
    float viaNode[4], twoStep[4], inner[4];
    vec_TransformByNode(node, p, viaNode);
    // The reference takes two steps, first the node and then the camera; the order matters because
    // neither is a pure translation.
    matrix_TransformPoint(node, p, inner);
    matrix_TransformPoint(cam, inner, twoStep);
    expectVec(viaNode, {twoStep[0], twoStep[1], twoStep[2], 1.0f}, 1e-4f, "C∘m");
    float copy[16];
    // A null node stands for no transform of its own, so the camera matrix comes back unchanged.
    matrix_MulCamera(copy, nullptr);
    EXPECT_EQ(memcmp(copy, cam, sizeof cam), 0);

    // A world point projected to a pixel and unprojected at its view depth
    // comes back (up to the pixel rounding, so pick an exact pixel).
    const Viewport &vp = rs.viewport;
    const float z = -8.0f;
    float world[4];
    // Takes a pixel and a view-space depth, negative ahead of the eye. Projecting the result again
    // by hand has to return to pixel (100, 50), which checks the inverse camera and the viewport
    // terms together.
    vec_UnprojectScreen(world, 100, 50, z);
    EXPECT_EQ(world[3], 0.0f);
    float view[4];
    vec_TransformByNode(nullptr, world, view);
    EXPECT_NEAR(view[2], z, 1e-4f);
    EXPECT_NEAR(vp.xScale * view[0] / view[2] + vp.xCentre, 100.0f, 1e-3f);
    EXPECT_NEAR(vp.yScale * view[1] / view[2] + vp.yCentre, 50.0f, 1e-3f);
}

} // namespace
