// A plain scalar transform-and-project loop with exact division: the
// reference the four-lane batch transformer is tested and timed against.
#ifndef TESTS_MATHS_SCALAR_BATCH_H
#define TESTS_MATHS_SCALAR_BATCH_H

#include "orq_types.h"

// view[i] = M·p (ordinary layout m, w = m3·x + m7·y + m11·z + m15) and
// projected[i] = (cx + sx·x/z, cy + sy·y/z, 1/z, view w) for i < count.
inline void scalarTransformProject(const float m[16], const float (*src)[4], float (*view)[4], float (*projected)[4],
                                   i32 count, float cx, float cy, float sx, float sy)
{
    for (i32 i = 0; i < count; ++i) {
        const float x = src[i][0], y = src[i][1], z = src[i][2];
        float *v = view[i];
        v[0] = m[0] * x + m[1] * y + m[2] * z + m[12];
        v[1] = m[4] * x + m[5] * y + m[6] * z + m[13];
        v[2] = m[8] * x + m[9] * y + m[10] * z + m[14];
        v[3] = m[3] * x + m[7] * y + m[11] * z + m[15];
        const float rz = 1.0f / v[2];
        projected[i][0] = sx * v[0] * rz + cx;
        projected[i][1] = sy * v[1] * rz + cy;
        projected[i][2] = rz;
        projected[i][3] = v[3];
    }
}

#endif
