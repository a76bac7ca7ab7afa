// Rotation quaternions (x, y, z, w): conversion from and to the rotation
// rows of an engine matrix, interpolation through the angle tables, the
// shortest arc between two directions, normalisation.
#include "orq_math.h"
#include "orq_trig.h"

#include <math.h>
#include <string.h>

float quat_Unit(float out[4], const float q[4])
{
    const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float r = math_RsqrtApprox(len2);
    for (int k = 0; k < 4; ++k)
        out[k] = q[k] * r;
    return len2 * r;
}

// The trace branch estimates 1/√T with the integer trick and two Newton
// steps; the other branches use an exact square root. A matrix that fails
// its branch's test (S <= 0) leaves out as it was.
void quat_FromMatrix(float out[4], const float m[16])
{
    const float T = m[0] + m[5] + m[10] + 1.0f;
    if (T > 1e-5f) {
        u32 bits;
        memcpy(&bits, &T, sizeof bits);
        bits = 0x5F3759DFu - (bits >> 1);
        float r;
        memcpy(&r, &bits, sizeof r);
        r = r * (1.5f - 0.5f * T * r * r);
        r = r * (1.5f - 0.5f * T * r * r);
        const float s = 0.5f * r;
        out[3] = 0.25f / s;
        out[0] = (m[9] - m[6]) * s;
        out[1] = (m[2] - m[8]) * s;
        out[2] = (m[4] - m[1]) * s;
        return;
    }
    float S;
    if (m[0] > m[5] && m[0] > m[10]) {
        S = 2.0f * sqrtf(1.0f + m[0] - m[5] - m[10]);
        if (S > 0.0f) {
            out[0] = S / 4.0f;
            out[1] = (m[4] + m[1]) / S;
            out[2] = (m[8] + m[2]) / S;
            out[3] = (m[9] - m[6]) / S;
        }
    } else if (m[5] > m[10]) {
        S = 2.0f * sqrtf(1.0f + m[5] - m[0] - m[10]);
        if (S > 0.0f) {
            out[0] = (m[4] + m[1]) / S;
            out[1] = S / 4.0f;
            out[2] = (m[9] + m[6]) / S;
            out[3] = (m[2] - m[8]) / S;
        }
    } else {
        S = 2.0f * sqrtf(1.0f + m[10] - m[0] - m[5]);
        if (S > 0.0f) {
            out[0] = (m[8] + m[2]) / S;
            out[1] = (m[9] + m[6]) / S;
            out[2] = S / 4.0f;
            out[3] = (m[4] - m[1]) / S;
        }
    }
}

// Angles come from the tables: the cosine is quantised to 1/2048 for the
// arc-cosine and every angle to one step of 4096 a turn.
void quat_Slerp(float out[4], const float q1[4], const float q2[4], float t)
{
    float b[4];
    float c = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    for (int k = 0; k < 4; ++k)
        b[k] = sign * q2[k];
    c *= sign;
    float s0, s1;
    if (1.0f - c > 1e-5f) {
        const float omega = trig_ArcCos(c);
        const i32 k = trig_StepsFromRadians(omega);
        const float f = 1.0f / trig_Sin(k);
        s0 = trig_Sin(trig_StepsFromRadians((1.0f - t) * omega)) * f;
        s1 = trig_Sin(trig_StepsFromRadians(t * omega)) * f;
    } else {
        s0 = 1.0f - t;
        s1 = t;
    }
    for (int k = 0; k < 4; ++k)
        out[k] = s0 * q1[k] + s1 * b[k];
    quat_Unit(out, out);
}

void quat_ToMatrix(float m[16], const float q[4])
{
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + w * z);
    m[2] = 2.0f * (x * z - w * y);
    m[3] = 0.0f;
    m[4] = 2.0f * (x * y - w * z);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + w * x);
    m[7] = 0.0f;
    m[8] = 2.0f * (x * z + w * y);
    m[9] = 2.0f * (y * z - w * x);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = m[15] = 0.0f;
}

// Scale all four components so that x, y, z have unit length (approximate).
static void unitDirection(float out[4], const float v[4])
{
    const float r = math_RsqrtApprox(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 4; ++k)
        out[k] = v[k] * r;
}

void quat_FromArc(float out[4], const float a[4], const float b[4])
{
    float ua[4], ub[4], h[4];
    unitDirection(ua, a);
    unitDirection(ub, b);
    for (int k = 0; k < 4; ++k)
        h[k] = ua[k] + (ub[k] - ua[k]) * 0.5f;
    unitDirection(h, h);
    const float x = ua[1] * h[2] - ua[2] * h[1];
    const float y = ua[2] * h[0] - ua[0] * h[2];
    const float z = ua[0] * h[1] - ua[1] * h[0];
    const float w = ua[0] * h[0] + ua[1] * h[1] + ua[2] * h[2];
    out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}
