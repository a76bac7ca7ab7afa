// Quaternions: matrix conversions (and their transposed convention),
// interpolation through the angle tables, the shortest arc.
#include "maths_fixture.h"

namespace {

using QuatTest = RenderFixture;

float dot4(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

TEST_F(QuatTest, FromMatrixTakesTheTraceBranchOrTheLargestDiagonal)
{
    struct Case {
        const char *what;
        float m[16];
        float want[4];
    } cases[] = {
        {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {"half turn about x", {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0}, {1, 0, 0, 0}},
        {"half turn about y", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0}, {0, 1, 0, 0}},
        {"half turn about z", {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        float q[4] = {9, 9, 9, 9};
        quat_FromMatrix(q, c.m);
        // The trace branch's integer estimate with two Newton steps is good to ~5e-6.
        expectVec(q, {c.want[0], c.want[1], c.want[2], c.want[3]}, 1e-5f, c.what);
    }
    // A matrix that fails every branch (non-numbers) leaves the output alone.
    float bad[16] = {};
    bad[0] = bad[5] = bad[10] = NAN;
    float q[4] = {7, 7, 7, 7};
    quat_FromMatrix(q, bad);
    expectVec(q, {7, 7, 7, 7}, 0.0f, "unchanged");
}

TEST_F(QuatTest, ToMatrixWritesAllSixteenElements)
{
    float m[16];
    for (float &x : m)
        x = 5.0f;
    const float q[4] = {0, 0, 0, 1};
    quat_ToMatrix(m, q);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], identity[i]) << i;
}

TEST_F(QuatTest, ToMatrixOfFromMatrixIsTheTranspose)
{
    Lcg rng(2024);
    for (int trial = 0; trial < 300; ++trial) {
        float m[16], back[16];
        const i32 angles[3] = {rng.angle(), rng.angle(), rng.angle()};
        matrix_FromEuler(m, angles);
        float q[4];
        quat_FromMatrix(q, m);
        // Just above the trace threshold the branch divides by √T: the
        // rounding of T (about 1e-7) grows by 1/T.
        const float T = m[0] + m[5] + m[10] + 1.0f;
        const float tol = T > 1e-5f ? 1e-4f + 1e-7f / T : 1e-4f;
        EXPECT_NEAR(dot4(q, q), 1.0f, 2 * tol) << trial;
        quat_ToMatrix(back, q);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                ASSERT_NEAR(back[4 * i + j], m[4 * j + i], 2 * tol) << "trial " << trial << " R" << i << j;
    }
}

TEST_F(QuatTest, SlerpEndsAndTheShorterArc)
{
    const float q1[4] = {0, 0, 0, 1};
    const float s = 0.70710678f;
    const float q2[4] = {0, 0, s, s}; // a quarter turn about z
    float out[4];
    quat_Slerp(out, q1, q2, 0.0f);
    expectVec(out, {0, 0, 0, 1}, 2 * kApproxRel, "t = 0");
    quat_Slerp(out, q1, q2, 1.0f);
    // 1/sin k and the sines are table reads: the end is q2 to table accuracy.
    expectVec(out, {0, 0, s, s}, 2e-3f, "t = 1");

    // q1·q2 < 0: the arc goes to -q2.
    const float q3[4] = {0, 0, -s, -s};
    quat_Slerp(out, q1, q3, 1.0f);
    expectVec(out, {0, 0, s, s}, 2e-3f, "t = 1 to -q2");

    // Half way: an eighth turn about z (table steps of 2π/4096).
    quat_Slerp(out, q1, q2, 0.5f);
    expectVec(out, {0, 0, sinf(0.3926991f), cosf(0.3926991f)}, 3e-3f, "t = 0.5");
    EXPECT_NEAR(dot4(out, out), 1.0f, 4 * kApproxRel);
}

TEST_F(QuatTest, SlerpOfAQuaternionAndItsNegationStaysPut)
{
    const float q[4] = {0.1f, -0.5f, 0.3f, 0.8f};
    const float neg[4] = {-0.1f, 0.5f, -0.3f, -0.8f};
    const float len = sqrtf(dot4(q, q));
    for (float t : {0.0f, 0.25f, 0.6f, 1.0f}) {
        float out[4];
        quat_Slerp(out, q, neg, t);
        expectVec(out, {q[0] / len, q[1] / len, q[2] / len, q[3] / len}, 2 * kApproxRel, "linear branch");
    }
}

TEST_F(QuatTest, SlerpOfNearlyEqualQuaternionsIsStillNormalised)
{
    // Nearly equal quaternions (1 - c just above 1e-5) whose cosine
    // quantises to the last arc-cosine entry: the weights are table sines of
    // whole steps, and the result is still unit.
    const float q1[4] = {0, 0, 0, 1};
    const float q2[4] = {0, 0, 0.005f, 0.9999875f};
    for (float t : {0.1f, 0.5f, 0.9f}) {
        float out[4];
        quat_Slerp(out, q1, q2, t);
        EXPECT_NEAR(dot4(out, out), 1.0f, 4 * kApproxRel) << t;
        EXPECT_GE(out[2], 0.0f);
        EXPECT_LE(out[2], 0.006f);
    }
}

TEST_F(QuatTest, ShortestArcAndUnit)
{
    const float a[4] = {2, 0, 0, 0}, b[4] = {0, 3, 0, 0}, minusA[4] = {-2, 0, 0, 0};
    float q[4];
    quat_FromArc(q, a, a);
    expectVec(q, {0, 0, 0, 1}, 2 * kApproxRel, "same direction");
    quat_FromArc(q, a, b);
    expectVec(q, {0, 0, 0.70710678f, 0.70710678f}, 2 * kApproxRel, "x onto y");
    quat_FromArc(q, a, minusA);
    EXPECT_TRUE(isnan(q[0]) || isnan(q[3]));

    float u[4] = {0, 3, 0, 4};
    const float len = quat_Unit(u, u); // out may be q
    EXPECT_NEAR(len, 5.0f, 5 * kApproxRel);
    expectVec(u, {0, 0.6f, 0, 0.8f}, kApproxRel, "unit");
}

} // namespace
