// The arcball against quaternions worked out here: a drag from the centre
// to the ball's rim and beyond, a press without motion, pan steps rotated
// into the object's frame, and zoom taking precedence over pan.
#include <gtest/gtest.h>

#include "arcball.h"
#include "orq_math.h"
#include "sheet.h"
#include "vector_helpers.h"

#include <math.h>
#include <string.h>

namespace {

class ArcballTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&a, 0, sizeof a);
        arcball_SetViewport(&a, 200, 100, 2.0f, 0.01f);
        arcball_Reset(&a);
    }
    Arcball a;
};

void expectQuat(const float q[4], float x, float y, float z, float w)
{
    EXPECT_NEAR(q[0], x, 1e-4f);
    EXPECT_NEAR(q[1], y, 1e-4f);
    EXPECT_NEAR(q[2], z, 1e-4f);
    EXPECT_NEAR(q[3], w, 1e-4f);
}

TEST_F(ArcballTest, DragsTurnByTheArcBetweenBallPoints)
{
    const float h = sqrtf(0.5f);
    // The ball's radius is width x radiusScale / 2 = 200 pixels across x.
    // From the centre to the rim on the left (x is mirrored): a quarter
    // turn about y.
    arcball_Mouse(&a, 100, 50, ARCBALL_ROTATE);
    arcball_Mouse(&a, -100, 50, ARCBALL_ROTATE);
    expectQuat(a.qNow, 0, h, 0, h);
    // Beyond the rim the point stays on it.
    arcball_Mouse(&a, -400, 50, ARCBALL_ROTATE);
    expectQuat(a.qNow, 0, h, 0, h);
    arcball_Mouse(&a, -400, 50, 0);
    EXPECT_EQ(a.dragging, 0);
    // The rotation matrix follows qNow.
    float m[16];
    quat_ToMatrix(m, a.qNow);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(a.rotationMatrix[i], m[i]);

    // A second drag composes with the first: another quarter turn about y
    // from the rim back to the centre undoes it.
    arcball_Mouse(&a, -100, 50, ARCBALL_ROTATE);
    arcball_Mouse(&a, 100, 50, ARCBALL_ROTATE);
    expectQuat(a.qNow, 0, 0, 0, 1);

    // A vertical drag (y grows downwards) turns about x.
    arcball_Mouse(&a, 100, 50, 0);
    arcball_Reset(&a);
    arcball_Mouse(&a, 100, 50, ARCBALL_ROTATE);
    arcball_Mouse(&a, 100, 150, ARCBALL_ROTATE);
    float v[4];
    arcball_ToSphere(&a, v, 100, 150);
    EXPECT_NEAR(v[1], 1.0f, 1e-4f);
    expectQuat(a.qNow, -h, 0, 0, h);
}

TEST_F(ArcballTest, APressWithoutMotionLeavesTheRotation)
{
    arcball_Mouse(&a, 100, 50, ARCBALL_ROTATE);
    arcball_Mouse(&a, 60, 50, ARCBALL_ROTATE);
    arcball_Mouse(&a, 60, 50, 0);
    float before[4];
    memcpy(before, a.qNow, sizeof before);
    arcball_Mouse(&a, 130, 20, ARCBALL_ROTATE);
    arcball_Mouse(&a, 130, 20, 0);
    EXPECT_EQ(memcmp(a.qDown, before, sizeof before), 0);
    expectQuat(a.qNow, before[0], before[1], before[2], before[3]);
    // Idle: the drag matrix is the identity 3x3 with zeros elsewhere once an
    // update runs with the button but no drag.
    a.dragging = 0;
    arcball_Event(&a, 4, ARCBALL_ROTATE);
    const float idle[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(a.dragMatrix, idle, sizeof idle), 0);
    EXPECT_EQ(arcball_Event(&a, 3, 0), 1);
    EXPECT_EQ(arcball_Event(&a, 5, 0), 0);
}

TEST_F(ArcballTest, PanStepsGrowWithTheDistanceFromTheAnchorAndTurnWithTheObject)
{
    arcball_Mouse(&a, 50, 50, ARCBALL_PAN);
    EXPECT_EQ(a.position[0], 0.0f) << "still at the anchor";
    arcball_Mouse(&a, 51, 50, ARCBALL_PAN);
    EXPECT_FLOAT_EQ(a.position[0], -0.01f / 200);
    arcball_Mouse(&a, 51, 50, ARCBALL_PAN);
    EXPECT_FLOAT_EQ(a.position[0], -0.02f / 200) << "the step applies on every update";
    EXPECT_EQ(a.step[0], 0.0f);

    // Turned a quarter about y, the step is rotated by the transposed
    // rotation before it is added.
    arcball_Reset(&a);
    const float h = sqrtf(0.5f);
    const float q[4] = {0, h, 0, h};
    memcpy(a.qNow, q, sizeof q);
    arcball_Mouse(&a, 50, 50, ARCBALL_PAN);
    arcball_Mouse(&a, 51, 50, ARCBALL_PAN);
    float m[16];
    quat_ToMatrix(m, q);
    const float step[3] = {-0.01f / 200, 0, 0};
    // Row i of the transpose is column i of m.
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(a.position[i], m[i] * step[0] + m[4 + i] * step[1] + m[8 + i] * step[2], 1e-9f) << i;

    // Pan and zoom together: only the zoom step, along z.
    arcball_Reset(&a);
    arcball_Mouse(&a, 50, 50, ARCBALL_PAN | ARCBALL_ZOOM);
    arcball_Mouse(&a, 60, 40, ARCBALL_PAN | ARCBALL_ZOOM);
    EXPECT_EQ(a.position[0], 0.0f);
    EXPECT_EQ(a.position[1], 0.0f);
    EXPECT_FLOAT_EQ(a.position[2], 5 * (10 * 0.01f / 100));
}

TEST(ArcballMaths, HamiltonProductAndHelpers)
{
    const float a[4] = {1, 2, 3, 4}, b[4] = {-2, 1, 0.5f, 3};
    float out[4];
    quat_Multiply(out, a, b);
    // w1 v2 + w2 v1 + v1 x v2, w1 w2 - v1 . v2
    EXPECT_FLOAT_EQ(out[0], 4 * -2 + 3 * 1 + (2 * 0.5f - 3 * 1));
    EXPECT_FLOAT_EQ(out[1], 4 * 1 + 3 * 2 + (3 * -2 - 1 * 0.5f));
    EXPECT_FLOAT_EQ(out[2], 4 * 0.5f + 3 * 3 + (1 * 1 - 2 * -2));
    EXPECT_FLOAT_EQ(out[3], 4 * 3 - (1 * -2 + 2 * 1 + 3 * 0.5f));
    float n[4];
    quat_Normalize(a, n);
    EXPECT_FLOAT_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] + n[3] * n[3], 1.0f);
    float m[16], t[16];
    for (int i = 0; i < 16; i++)
        m[i] = (float)i;
    matrix_Transpose(m, t);
    EXPECT_EQ(t[1], 4.0f);
    EXPECT_EQ(t[4], 1.0f);
    float v[4] = {1, 2, 3, 4}, w[4] = {1, 1, 1, 1}, o[4];
    EXPECT_EQ(vec_Add(v, o, w), o);
    EXPECT_EQ(v[3], 5.0f);
    EXPECT_EQ(o[2], 4.0f);
}

} // namespace
