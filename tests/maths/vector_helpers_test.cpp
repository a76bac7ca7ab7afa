// The program's vector, matrix and quaternion helpers against plain double
// maths, and the holder initialisers.
#include <gtest/gtest.h>

#include "vector_helpers.h"

#include <math.h>
#include <string.h>

namespace {

// The processor's estimate: at most 1.5 x 2^-12 relative.
const double kRsqrtError = 1.5 / 4096.0;

// The length comes from x, y and z alone, but the fourth component is scaled by the same factor:
// (3, 0, 4, 2) has length 5, so its 2 must come out as 0.4.
TEST(VectorHelpers, Normalize3WithinTheEstimatesError)
{
    const float cases[][4] = {
        {3, 0, 4, 2}, {1, 1, 1, 1}, {-2.5f, 7, 0.125f, -3}, {1e-3f, -2e-3f, 5e-4f, 0}, {1e4f, 3e4f, -2e4f, 1},
    };
    for (const auto &v : cases) {
        const double len = sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
        float out[4];
        vec_Normalize3(v, out);
        for (int i = 0; i < 4; i++) {
            const double want = v[i] / len;
            EXPECT_NEAR(out[i], want, fabs(want) * kRsqrtError + 1e-12) << v[0] << " component " << i;
        }
    }
    // (3, 0, 4, 2) gives about (0.6, 0, 0.8, 0.4), in place too.
    float v[4] = {3, 0, 4, 2};
    EXPECT_EQ(vec_Normalize3(v, v), v);
    EXPECT_NEAR(v[0], 0.6, 0.6 * kRsqrtError);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_NEAR(v[2], 0.8, 0.8 * kRsqrtError);
    EXPECT_NEAR(v[3], 0.4, 0.4 * kRsqrtError);
    // No refinement: the result is the estimate's, not the exact value.
    float w[4] = {1, 1, 1, 0};
    vec_Normalize3(w, w);
    EXPECT_NE(w[0], (float)(1.0 / sqrt(3.0)));
    // A zero vector stays zero rather than turning into NaN.
    float zero[4] = {0, 0, 0, 5};
    // The 5 in the fourth place must become 0 as well, so a zero length has to give a zero scale
    // factor; merely skipping the write would fail here.
    vec_Normalize3(zero, zero);
    for (float c : zero)
        EXPECT_EQ(c, 0.0f);
}

// The sum lands in both the first argument and out, and out is returned, so a caller that needs
// its first operand again must keep a copy.
TEST(VectorHelpers, AddChangesItsOwnVectorToo)
{
    float a[4] = {1, 2, 3, 4}, out[4] = {};
    const float b[4] = {0.5f, -2, 10, 1};
    EXPECT_EQ(vec_Add(a, out, b), out);
    const float sum[4] = {1.5f, 0, 13, 5};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(a[i], sum[i]);
        EXPECT_EQ(out[i], sum[i]);
    }
}

TEST(VectorHelpers, TransposeInPlaceAndApart)
{
    float m[16], t[16];
    // The values 1, 4, ... 46 all differ, so an element that lands in the wrong place shows up.
    for (int i = 0; i < 16; i++)
        m[i] = (float)(i * 3 + 1);
    matrix_Transpose(m, t);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(t[c * 4 + r], m[r * 4 + c]);
    // In place, an element must not be overwritten before its mirror image has been read; t,
    // checked just above, is the reference.
    matrix_Transpose(m, m);
    EXPECT_EQ(memcmp(m, t, sizeof m), 0);
}

// The Hamilton product worked in doubles.
void hamilton(double out[4], const double a[4], const double b[4])
{
    // Components are ordered x, y, z, w. out must not be a or b, because out[0] is written before
    // a[0] and b[0] are read for the later components.
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2];
    out[2] = a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

TEST(VectorHelpers, QuaternionProductAndNormalisation)
{
    const float identity[4] = {0, 0, 0, 1}, b[4] = {0.3f, -0.2f, 0.9f, 0.25f};
    float out[4];
    quat_Multiply(out, identity, b);
    EXPECT_EQ(memcmp(out, b, sizeof b), 0);
    const float i[4] = {1, 0, 0, 0}, j[4] = {0, 1, 0, 0};
    // i·j = k fixes the operand order: this order gives +1 in z, swapped operands would give -1.
    quat_Multiply(out, i, j);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], 0.0f);
    // Against doubles, and with out the same as a and as b.
    const float a[4] = {-0.7f, 0.1f, 0.4f, 0.55f};
    double ad[4], bd[4], want[4];
    for (int k = 0; k < 4; k++)
        ad[k] = a[k], bd[k] = b[k];
    hamilton(want, ad, bd);
    float x[4], y[4];
    memcpy(x, a, sizeof x);
    memcpy(y, b, sizeof y);
    quat_Multiply(x, x, b);
    quat_Multiply(y, a, y);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(x[k], want[k], 1e-6);
        EXPECT_NEAR(y[k], want[k], 1e-6);
    }

    float q[4] = {1, -2, 2, 4};
    // The squares sum to 1 + 4 + 4 + 16 = 25, so each component is divided by 5.
    quat_Normalize(q, q);
    const float back[4] = {0.2f, -0.4f, 0.4f, 0.8f};
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(q[k], back[k]);
    float zero[4] = {0, 0, 0, 0};
    // A zero quaternion has no direction to keep; the result is the identity instead of a division
    // by zero.
    quat_Normalize(zero, out);
    EXPECT_EQ(memcmp(out, identity, sizeof identity), 0);
}

TEST(VectorHelpers, MatrixFromQuatRotatesAsTheQuaternionDoes)
{
    // A third of a turn about (1, 1, 1): x goes to y, y to z, z to x.
    const double kPi = 3.14159265358979323846;
    // A third of a turn is 2π/3 and the quaternion holds half of it, π/3: s = 0.866 / 1.732 = 0.5
    // and c = 0.5.
    const float s = (float)(sin(kPi / 3) / sqrt(3.0)), c = (float)cos(kPi / 3);
    const float q[4] = {s, s, s, c};
    float m[16];
    EXPECT_EQ(matrix_FromQuat(m, q), m);
    // Rows carry the rotated axes (row-vector convention): row i = image of axis i.
    const float rows[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    // The transposed matrix would start with the row 0, 0, 1, so this loop tells the two vector
    // conventions apart.
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(m[r * 4 + k], rows[r][k], 1e-6) << r << "," << k;
    for (int k = 12; k < 15; k++)
        EXPECT_EQ(m[k], 0.0f) << k;
}

TEST(VectorHelpers, HoldersPointAtTheirObject)
{
    CameraHolder camera;
    // The 0xab fill makes a field that the initialiser leaves unwritten differ from the values
    // expected below.
    memset((void *)&camera, 0xab, sizeof camera);
    cameraHolder_Init(&camera);
    // Both pointers lead into the holder itself, so a bytewise copy of it would still point at the
    // first holder's camera.
    EXPECT_EQ(camera.camera, &camera.inlineCamera);
    EXPECT_EQ(camera.last, &camera.inlineCamera);
    EXPECT_EQ(camera.owned, 0u);
    EXPECT_EQ(camera.inlineCamera.fieldOfView, 512);
    EXPECT_EQ(camera.inlineCamera.flags, 0u);
    for (float k : camera.inlineCamera.key.scale)
        EXPECT_EQ(k, 1.0f);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(camera.inlineCamera.matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;

    LightHolder light;
    memset((void *)&light, 0xab, sizeof light);
    lightHolder_Init(&light);
    EXPECT_EQ(light.light, &light.inlineLight);
    EXPECT_EQ(light.last, &light.inlineLight);
    EXPECT_EQ(light.inlineLight.callback, nullptr);
    EXPECT_EQ(light.inlineLight.key.scale[3], 1.0f);
    EXPECT_EQ(light.inlineLight.matrix[12], 0.0f);
    EXPECT_EQ(light.inlineLight.matrix[10], 1.0f);

    int object = 0;
    AttachedHolder attached;
    memset((void *)&attached, 0xab, sizeof attached);
    // Here the pointers lead to an object outside the holder, which must therefore outlive its use
    // through the holder.
    holder_Attach(&attached, &object);
    EXPECT_EQ(attached.object, &object);
    EXPECT_EQ(attached.last, &object);
    EXPECT_EQ(attached.owned, 0u);
}

} // namespace
