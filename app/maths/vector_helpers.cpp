// The program's vector, matrix, quaternion and holder helpers.
#include "vector_helpers.h"

#include "orq_math.h"

#include <math.h>
#include <string.h>

// The length is taken before the first write, which is what lets out be v. w has no part in the
// length but is scaled with the rest: (3, 0, 4, 1) has length 5 and becomes about (0.6, 0, 0.8,
// 0.2).
float *vec_Normalize3(const float v[4], float out[4])
{
    const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // The estimate of 0 is infinite: a zero vector stays zero, not NaN.
    const float r = len2 > 0.0f ? math_RsqrtApprox(len2) : 0.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = v[i] * r;
    return out;
}

float *vec_Add(float a[4], float out[4], const float b[4])
{
    for (int i = 0; i < 4; ++i)
        a[i] += b[i];
    memcpy(out, a, 4 * sizeof(float));
    return out;
}

float *matrix_Transpose(const float m[16], float out[16])
{
    // Built aside, because with out equal to m a direct write would destroy elements still to be
    // read; m[1] lands in t[4].
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[c * 4 + r] = m[r * 4 + c];
    memcpy(out, t, sizeof t);
    return out;
}

float *matrix_FromQuat(float m[16], const float q[4])
{
    quat_ToMatrix(m, q);
    return m;
}

float *quat_Normalize(const float q[4], float out[4])
{
    const float n = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // The negated test also catches a NaN length, which then gives the identity.
    if (!(n > 0.0f)) {
        static const float identity[4] = {0, 0, 0, 1};
        memcpy(out, identity, sizeof identity);
        return out;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = q[i] / n;
    return out;
}

float *quat_Multiply(float out[4], const float a[4], const float b[4])
{
    // All products are read before out is written, so out may be an operand. Order matters: x ⊗ y
    // gives (0, 0, 1, 0), y ⊗ x gives (0, 0, -1, 0).
    const float r[4] = {
        a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
        a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
        a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
        a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]),
    };
    memcpy(out, r, sizeof r);
    return out;
}

namespace {

// An inline camera or light cleared, with unit scale and the identity matrix.
template <class T>
T *clearedObject(T *o)
{
    memset((void *)o, 0, sizeof *o);
    for (float &s : o->key.scale)
        s = 1.0f;
    matrix_Identity(o->matrix);
    return o;
}

} // namespace

// Both pointers lead into the holder itself, so a holder copied byte for byte would still refer to
// the old one's camera. The field of view has to follow the clearing, which zeroes it.
void cameraHolder_Init(CameraHolder *h)
{
    h->camera = h->last = clearedObject(&h->inlineCamera);
    h->owned = 0;
    h->inlineCamera.fieldOfView = 512;
}

void lightHolder_Init(LightHolder *h)
{
    h->light = h->last = clearedObject(&h->inlineLight);
    h->owned = 0;
}

void holder_Attach(AttachedHolder *h, void *object)
{
    h->object = h->last = object;
    h->owned = 0;
}
