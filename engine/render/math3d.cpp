// Matrices, points, boxes and the geometric tests of picking and collision;
// rotation builders on integer angles, Euler conversions, inverses and the
// evaluation of a transform record into its matrix.
#include "orq_math.h"
#include "orq_trig.h"
#include "render_state.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

// Supplies the renderer's 3D maths: table trigonometry on angles of 4096 steps a turn, 4x4
// matrices, and tests on rays, segments, boxes and frustum planes. Matrices hold a 3x3 rotation in
// rows 0 to 2 and the translation in elements 12 to 14, and a point is multiplied by the rows. The
// rotation builders write only the first three rows, so a caller sets the translation itself, as
// matrix_FromTransformKey does. The trigonometry reads tables in the render state, which must
// exist first; box_Transform also works through the shared batch transformer and overwrites its
// buffers and settings.
float trig_Cos(i32 a) { return g_sys.render->trigTables[a & 0xfff]; }

// Sine is the cosine a quarter turn back: a = 1024 reads entry 0, and a = 0 wraps to entry 3072.
// The unsigned subtraction keeps that wrap well defined.
float trig_Sin(i32 a) { return g_sys.render->trigTables[((u32)a - 1024u) & 0xfff]; }

// The table covers c = -1 .. 2047/2048; c = 1.0 (and anything above) reads
// its last entry instead of the element past the table's end.
float trig_ArcCos(float c)
{
    const float x = 2048.0f * c;
    i32 i;
    // Written as a negated comparison so that NaN also lands on the first entry instead of
    // reaching the integer cast.
    if (!(x > -2048.0f))
        i = -2048;
    else if (x >= 2047.0f)
        i = 2047;
    else
        i = (i32)x;
    // The base points at the entry for c = 0, and negative cosines index below it: c = 0.5 reads
    // base + 1024, c = -1 reads base - 2048.
    return g_sys.render->trigTables[TRIG_ACOS_BASE + i];
}

// The cast drops the fraction towards zero, for negative angles too.
i32 trig_StepsFromRadians(double radians) { return (i32)(MATH_STEPS_PER_RADIAN * radians); }

namespace {

inline float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void cross3(float out[3], const float *a, const float *b)
{
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

inline void sub3(float out[3], const float *a, const float *b)
{
    out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}

// Write R (3x3, R[i][j]) into the rotation rows of m with zero fourth elements.
void storeRotation(float m[16], const float r[3][3])
{
    // Elements 12 to 15 are left as they were, so callers that need a translation must write it
    // separately.
    for (int i = 0; i < 3; ++i) {
        m[4 * i] = r[i][0];
        m[4 * i + 1] = r[i][1];
        m[4 * i + 2] = r[i][2];
        m[4 * i + 3] = 0.0f;
    }
}

// The elementary rotations of the angle tables (rows listed).
void rotationX(float r[3][3], i32 a)
{
    const float c = trig_Cos(a), s = trig_Sin(a);
    const float v[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
    memcpy(r, v, sizeof v);
}

// The minus sign sits in row 0, where the cyclic pattern of rotationX and rotationZ would put it
// in row 2, so a positive angle turns the opposite way.
void rotationY(float r[3][3], i32 a)
{
    const float c = trig_Cos(a), s = trig_Sin(a);
    const float v[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    memcpy(r, v, sizeof v);
}

void rotationZ(float r[3][3], i32 a)
{
    const float c = trig_Cos(a), s = trig_Sin(a);
    const float v[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    memcpy(r, v, sizeof v);
}

// out = a·b for 3x3 matrices; out may alias either.
void mul3(float out[3][3], const float a[3][3], const float b[3][3])
{
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    memcpy(out, r, sizeof r);
}

// Writes first(a)·second(b)·third(c) of the elementary rotations into the
// rotation rows of m.
void storeRotationProduct(float m[16], void (*first)(float[3][3], i32), i32 a, void (*second)(float[3][3], i32), i32 b,
                          void (*third)(float[3][3], i32), i32 c)
{
    float r[3][3], t[3][3];
    first(r, a);
    second(t, b);
    mul3(r, r, t);
    third(t, c);
    mul3(r, r, t);
    storeRotation(m, r);
}

// Rows i and j of R replaced by c·ri - s·rj and s·ri + c·rj.
void turnRows(float m[16], int i, int j, i32 a)
{
    // This equals multiplying the matching elementary rotation from the left, so the turn acts
    // after the rotation already in m. The translation does not turn with it.
    const float c = trig_Cos(a), s = trig_Sin(a);
    float *ri = m + 4 * i, *rj = m + 4 * j;
    for (int k = 0; k < 3; ++k) {
        const float x = ri[k], y = rj[k];
        ri[k] = c * x - s * y;
        rj[k] = s * x + c * y;
    }
    m[3] = m[7] = m[11] = 0.0f;
}

} // namespace

// Applying the result to a point applies b first and then a, which is why b's translation is
// rotated by a's rows before a's own is added. The product is built in a local array, so out may
// be either input.
void matrix_Multiply(float out[16], const float a[16], const float b[16])
{
    float r[16];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            r[4 * i + k] = a[4 * i] * b[k] + a[4 * i + 1] * b[4 + k] + a[4 * i + 2] * b[8 + k];
    for (int i = 0; i < 3; ++i)
        r[12 + i] = a[12 + i] + (a[4 * i] * b[12] + a[4 * i + 1] * b[13] + a[4 * i + 2] * b[14]);
    r[15] = a[15];
    memcpy(out, r, sizeof r);
}

void matrix_Identity(float m[16])
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(m, identity, sizeof identity);
}

void matrix_TransformPoint(const float m[16], const float p[3], float out[4])
{
    const float x = p[0], y = p[1], z = p[2];
    out[0] = m[0] * x + m[1] * y + m[2] * z + m[12];
    out[1] = m[4] * x + m[5] * y + m[6] * z + m[13];
    out[2] = m[8] * x + m[9] * y + m[10] * z + m[14];
    // The fourth element is copied from the matrix, not computed from the point: 1 with
    // matrix_Identity, 0 with a result of matrix_Invert.
    out[3] = m[15];
}

// Same-side test: q and p lie on the same side of the line x..y (or p on it).
static bool sameSide(const float *p, const float *q, const float *x, const float *y)
{
    float edge[3], dp[3], dq[3], cp[3], cq[3];
    sub3(edge, y, x);
    sub3(dp, p, x);
    sub3(dq, q, x);
    cross3(cp, edge, dp);
    cross3(cq, edge, dq);
    // Zero counts as the same side, so points on an edge are inside. Only the part of p within the
    // triangle's plane affects the sign; its height above the plane is not tested.
    return dot3(cp, cq) >= 0.0f;
}

i32 tri_ContainsPoint(const float p[3], const float a[3], const float b[3], const float c[3])
{
    return sameSide(p, a, b, c) && sameSide(p, b, a, c) && sameSide(p, c, a, b);
}

// Solves for the hit as A + u(B - A) + v(C - A), keeping u and v scaled by det until the end so
// that misses cost no division. Both faces can be hit. On a miss u and v may already hold scaled
// values, so read the outputs only after a return of 1. t counts lengths of dir and may be
// negative, meaning a hit behind the origin.
i32 ray_IntersectTriangle(const float origin[3], const float dir[3], const float A[4], const float B[4],
                          const float C[4], float *t, float *u, float *v, float out[4])
{
    float e1[3], e2[3], P[3], T[3], Q[3];
    sub3(e1, B, A);
    sub3(e2, C, A);
    cross3(P, dir, e2);
    const float det = dot3(e1, P);
    sub3(T, origin, A);
    if (det > 1e-6f) {
        *u = dot3(T, P);
        if (*u < 0.0f || *u > det)
            return 0;
        cross3(Q, T, e1);
        *v = dot3(dir, Q);
        if (*v < 0.0f || *u + *v > det)
            return 0;
    } else if (det < -1e-6f) {
        *u = dot3(T, P);
        // With a negative determinant the scaled u and v are negative for inside points, so the
        // comparisons are reversed.
        if (*u > 0.0f || *u < det)
            return 0;
        cross3(Q, T, e1);
        *v = dot3(dir, Q);
        if (*v > 0.0f || *u + *v < det)
            return 0;
    } else {
        return 0; // the ray runs parallel to the triangle's plane
    }
    *t = dot3(e2, Q) / det;
    *u /= det;
    *v /= det;
    if (out) {
        // At u = 0.25 and v = 0.5 the corners A, B and C weigh 0.25, 0.25 and 0.5. The fourth
        // element is blended as well.
        for (int k = 0; k < 4; ++k)
            out[k] = A[k] + *u * (B[k] - A[k]) + *v * (C[k] - A[k]);
    }
    return 1;
}

// The returned fraction is not clamped, while the point written to out is. For start (0,0,0),
// delta (10,0,0) and q (15,2,0), t is 150 / 100 = 1.5 and out is the end point (10,0,0). A segment
// of almost no length returns 0 and its start.
float segment_ClosestPoint(float out[4], const float start[4], const float delta[4], const float q[4])
{
    const float L = dot3(delta, delta);
    if (L < 1e-5f) {
        if (out)
            memcpy(out, start, 4 * sizeof(float));
        return 0.0f;
    }
    float d[3];
    sub3(d, q, start);
    const float t = dot3(d, delta) / L;
    if (out) {
        for (int k = 0; k < 4; ++k) {
            if (t <= 0.0f)
                out[k] = start[k];
            else if (t >= 1.0f)
                out[k] = start[k] + delta[k];
            else
                out[k] = start[k] + t * delta[k];
        }
    }
    return t;
}

// Finds the fractions s and t that minimise the distance, held as numerator and denominator so
// that clamping needs no division. The output is the point on the first segment and the vector
// from there to the point on the second, whose length is the distance.
void segment_ClosestPoints(float out[4], float gap[4], const float start1[4], const float delta1[4],
                           const float start2[4], const float delta2[4])
{
    float w[3];
    sub3(w, start1, start2);
    const float a = dot3(delta1, delta1), b = dot3(delta1, delta2), c = dot3(delta2, delta2);
    const float d = dot3(delta1, w), e = dot3(delta2, w);
    const float D = a * c - b * b;
    float sN, sD, tN, tD;
    if (D < 1e-5f) {
        // Parallel segments have no single closest pair, so the first segment's start is tried and
        // t follows from it.
        sN = 0.0f, sD = 1.0f, tN = e, tD = c; // parallel
    } else {
        sN = b * e - c * d;
        tN = a * e - b * d;
        sD = tD = D;
        // When s leaves 0 to 1 it is pinned to that end, and t is solved again for the pinned
        // point: e / c at the start, (e + b) / c at the end.
        if (sN < 0.0f) {
            sN = 0.0f, tN = e, tD = c;
        } else if (sN > sD) {
            sN = sD, tN = e + b, tD = c;
        }
    }
    // Pinning t means solving s again, as -d / a at t = 0 or (b - d) / a at t = 1. For (0,0,0) +
    // (10,0,0) and (4,3,0) + (0,5,0), tN is -1500, so t becomes 0, s = 40 / 100, the point is
    // (4,0,0) and the gap (0,3,0).
    if (tN < 0.0f) {
        tN = 0.0f;
        if (-d < 0.0f)
            sN = 0.0f;
        else if (-d > a)
            sN = sD;
        else
            sN = -d, sD = a;
    } else if (tN > tD) {
        tN = tD;
        const float r = b - d;
        if (r < 0.0f)
            sN = 0.0f;
        else if (r > a)
            sN = sD;
        else
            sN = r, sD = a;
    }
    const float s = sN / sD, t = tN / tD;
    for (int k = 0; k < 4; ++k) {
        const float p1 = start1[k] + s * delta1[k];
        out[k] = p1;
        gap[k] = (start2[k] + t * delta2[k]) - p1;
    }
}

i32 box_TestSphere(const Box *box, const float centre[3], float radius)
{
    // Sums the squared distance from the centre to the box; an axis on which the centre lies
    // within the box adds nothing. Overshoots of 3 and 4 give 25, which a radius of 5 just
    // touches, and touching counts.
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (centre[k] < box->min[k]) {
            const float d = centre[k] - box->min[k];
            sum += d * d;
        } else if (centre[k] > box->max[k]) {
            const float d = centre[k] - box->max[k];
            sum += d * d;
        }
    }
    return sum <= radius * radius;
}

i32 box_TestBox(const Box *a, const Box *b)
{
    for (int k = 0; k < 3; ++k) {
        const bool minInside = b->min[k] <= a->min[k] && a->min[k] <= b->max[k];
        const bool maxInside = b->min[k] <= a->max[k] && a->max[k] <= b->max[k];
        if (!minInside && !maxInside)
            return 0;
    }
    return 1;
}

// Separating-axis test on the segment's midpoint, unit direction and half length against the box's
// centre and half extents. One axis on which the two stay apart is enough to return 0.
i32 box_TestSegment(const Box *box, const float p0[3], const float p1[3])
{
    float m[3], u[3], c[3], e[3], D[3];
    float len2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        m[k] = (p0[k] + p1[k]) * 0.5f;
        u[k] = p1[k] - p0[k];
        len2 += u[k] * u[k];
    }
    const float r = math_RsqrtApprox(len2);
    const float h = len2 * r * 0.5f; // |p1 - p0| / 2 from the same estimate
    for (int k = 0; k < 3; ++k) {
        u[k] *= r;
        c[k] = (box->min[k] + box->max[k]) * 0.5f;
        e[k] = (box->max[k] - box->min[k]) * 0.5f;
        D[k] = c[k] - m[k];
    }
    // The box's own axes: the centre distance must not exceed the segment's half length projected
    // on the axis plus the box's half extent.
    for (int k = 0; k < 3; ++k)
        if (!(fabsf(D[k]) <= fabsf(u[k]) * h + e[k]))
            return 0;
    // The cross products of the direction with x, y and z follow. The segment projects to a point
    // on these axes, so only the box's extents appear on the right.
    if (!(fabsf(u[2] * D[1] - u[1] * D[2]) <= e[1] * fabsf(u[2]) + e[2] * fabsf(u[1])))
        return 0;
    if (!(fabsf(u[0] * D[2] - u[2] * D[0]) <= e[0] * fabsf(u[2]) + e[2] * fabsf(u[0])))
        return 0;
    if (!(fabsf(u[1] * D[0] - u[0] * D[1]) <= e[0] * fabsf(u[1]) + e[1] * fabsf(u[0])))
        return 0;
    return 1;
}

void box_FromPoints(Box *out, i32 n, const float *points)
{
    float lo[4], hi[4];
    // The first point seeds both bounds, so at least one must be given. Points are four floats
    // apart, and the fourth element is bounded like the others.
    memcpy(lo, points, sizeof lo);
    memcpy(hi, points, sizeof hi);
    for (i32 i = 1; i < n; ++i) {
        const float *p = points + 4 * i;
        for (int k = 0; k < 4; ++k) {
            if (p[k] < lo[k])
                lo[k] = p[k];
            if (p[k] > hi[k])
                hi[k] = p[k];
        }
    }
    memcpy(out->min, lo, sizeof lo);
    memcpy(out->max, hi, sizeof hi);
}

void box_GetCorners(const Box *box, float out[8][4])
{
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the index pick the maximum of x, y and z: corner 5 is max x, min y,
        // max z.
        out[i][0] = (i & 1) ? box->max[0] : box->min[0];
        out[i][1] = (i & 2) ? box->max[1] : box->min[1];
        out[i][2] = (i & 4) ? box->max[2] : box->min[2];
        out[i][3] = 0.0f;
    }
}

// The corners go to elements 8 to 15 of the transformer's view buffer, which
// also becomes its source; the transformed corners land in elements 0 to 7.
void box_Transform(const Box *box, const float m[16], Box *out)
{
    float(*view)[4] = static_cast<float(*)[4]>(clip_GetBuffer(1));
    box_GetCorners(box, view + 8);
    clip_SetAuxBuffer(view + 8, 1);
    // The source and matrix set here are not put back, so later users of the batch transformer
    // must set their own.
    clip_SetViewMatrix(m);
    clip_TransformBatch(0, 8, CLIP_BATCH_TRANSFORM);
    // The result is the axis-aligned box around the moved corners, so rotation can make it larger
    // than the original.
    box_FromPoints(out, 8, view[0]);
}

i32 frustum_TestBox(const Box *box, const float planes[6][4], const float *m)
{
    Box moved;
    if (m) {
        box_Transform(box, m, &moved);
        box = &moved;
    }
    for (int i = 0; i < 6; ++i) {
        const float *p = planes[i];
        // Picks the corner farthest along the plane's normal. If even that one is behind the
        // plane, the whole box is: plane (1,0,0,-2) against x from 0 to 1 gives -1 and rejects it.
        const float x = p[0] >= 0.0f ? box->max[0] : box->min[0];
        const float y = p[1] >= 0.0f ? box->max[1] : box->min[1];
        const float z = p[2] >= 0.0f ? box->max[2] : box->min[2];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < -1e-5f)
            return 0;
    }
    // Planes are tested one at a time, so a box outside near a frustum edge can still pass; 1
    // means not rejected.
    return 1;
}

void matrix_RotateX(float m[16], i32 a) { turnRows(m, 1, 2, a); }

void matrix_RotateY(float m[16], i32 a) { turnRows(m, 0, 2, a); }

void matrix_RotateLocal(float m[16], i32 a) { turnRows(m, 0, 1, a); }

// Mixes columns where matrix_RotateY mixes rows, which multiplies rotationY(-a) from the right.
// The turn therefore acts on a point before the rest of the matrix does.
void matrix_RotateOwnY(float m[16], i32 a)
{
    const float c = trig_Cos(a), s = trig_Sin(a);
    for (int i = 0; i < 3; ++i) {
        const float x = m[4 * i], z = m[4 * i + 2];
        m[4 * i] = c * x - s * z;
        m[4 * i + 2] = s * x + c * z;
    }
    m[3] = m[7] = m[11] = 0.0f;
}

// Angles come out in radians, not table steps. For rows built as
// rotationZ(c)·rotationY(b)·rotationX(a) the result is -a, -b, -c, so it does not undo
// matrix_FromEuler, which uses another order. The rows must be unit length for the arcsine to
// hold.
void matrix_ToEuler(float out[3], const float m[16])
{
    const float b = -asinf(m[8]);
    const float cb = cosf(b);
    float a, c;
    if (fabsf(cb) > 1e-5f) {
        a = atan2f(-m[9] / cb, m[10] / cb);
        c = atan2f(-m[4] / cb, m[0] / cb);
    } else {
        // With the cosine near zero the first and third turns share one axis and cannot be told
        // apart, so the first is set to 0 and the third takes the whole turn.
        a = 0.0f;
        c = atan2f(m[1], m[5]);
    }
    out[0] = a, out[1] = b, out[2] = c;
}

void matrix_ViewFromPosition(float m[16])
{
    // The position is copied first because the loop overwrites it. With identity rows, position
    // (0,0,5) becomes translation (0,0,-5), which moves the camera to the origin.
    const float t[3] = {m[12], m[13], m[14]};
    for (int i = 0; i < 3; ++i)
        m[12 + i] = -dot3(m + 4 * i, t);
    m[15] = 0.0f;
}

// Row 2 takes the direction as given, row 1 is up with its part along row 2 removed, and row 0 is
// their cross product. The direction must have unit length, or that removal is wrong and the rows
// are not orthonormal.
void matrix_FromDirection(float m[16], const float dir[4], const float up[4])
{
    float *r0 = m, *r1 = m + 4, *r2 = m + 8;
    if (dot3(dir, dir) >= 1e-5f) {
        memcpy(r2, dir, 4 * sizeof(float));
    } else {
        r2[0] = 0.0f, r2[1] = 0.0f, r2[2] = 1.0f, r2[3] = 0.0f;
    }
    const float along = dot3(r2, up);
    for (int k = 0; k < 4; ++k)
        r1[k] = up[k] - r2[k] * along;
    const float len2 = dot3(r1, r1);
    if (len2 >= 1e-5f) {
        const float r = math_RsqrtApprox(len2);
        for (int k = 0; k < 4; ++k)
            r1[k] *= r;
    } else {
        // Up was parallel to the direction, leaving nothing to normalise, so +y stands in. If the
        // direction itself runs along y, the cross product vanishes and row 0 falls back to +x
        // below.
        r1[0] = 0.0f, r1[1] = 1.0f, r1[2] = 0.0f, r1[3] = 0.0f;
    }
    cross3(r0, r1, r2);
    r0[3] = 0.0f;
    if (dot3(r0, r0) < 1e-5f) {
        r0[0] = 1.0f, r0[1] = 0.0f, r0[2] = 0.0f;
    }
}

void matrix_FromDirectionRoll(float m[16], const float dir[4], i32 a)
{
    // Roll 0 makes +z the up direction, and a roll of 1024 makes it +x.
    const float up[4] = {trig_Sin(a), 0.0f, trig_Cos(a), 0.0f};
    matrix_FromDirection(m, dir, up);
}

void matrix_FromUnitDirectionRoll(float m[16], const float dir[4], i32 a)
{
    float unit[4];
    const float len = sqrtf(dot3(dir, dir));
    for (int k = 0; k < 4; ++k)
        unit[k] = len > 0.0f ? dir[k] / len : dir[k]; // a zero direction falls back to +z below
    matrix_FromDirectionRoll(m, unit, a);
}

// The rows equal rotationX(-a[0])·rotationY(a[2])·rotationZ(-a[1]), so the second angle turns
// about z and the third about y.
void matrix_FromEuler(float m[16], const i32 a[3])
{
    const float c0 = trig_Cos(a[0]), s0 = trig_Sin(a[0]);
    const float c1 = trig_Cos(a[1]), s1 = trig_Sin(a[1]);
    const float c2 = trig_Cos(a[2]), s2 = trig_Sin(a[2]);
    const float r[3][3] = {
        {c2 * c1, s1 * c2, -s2},
        {s2 * c1 * s0 - s1 * c0, s0 * s2 * s1 + c0 * c1, s0 * c2},
        {s2 * c1 * c0 + s0 * s1, s2 * s1 * c0 - s0 * c1, c0 * c2},
    };
    storeRotation(m, r);
}

void matrix_Invert3x3(float out[16], const float m[16])
{
    const float det =
        m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[8] * m[6]) + m[2] * (m[4] * m[9] - m[8] * m[5]);
    // The limit applies to the determinant, which shrinks with the cube of the scale: a uniform
    // scale of 0.02 gives 0.000008 and yields identity instead of an inverse.
    if (fabsf(det) < 1e-5f) {
        const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        storeRotation(out, identity);
        return;
    }
    const float r[3][3] = {
        {(m[5] * m[10] - m[6] * m[9]) / det, -(m[1] * m[10] - m[9] * m[2]) / det, (m[6] * m[1] - m[5] * m[2]) / det},
        {-(m[4] * m[10] - m[8] * m[6]) / det, (m[0] * m[10] - m[8] * m[2]) / det, -(m[6] * m[0] - m[4] * m[2]) / det},
        {(m[4] * m[9] - m[8] * m[5]) / det, -(m[0] * m[9] - m[8] * m[1]) / det, (m[5] * m[0] - m[4] * m[1]) / det},
    };
    storeRotation(out, r);
}

void matrix_Invert(float out[16], const float m[16])
{
    const float t[3] = {m[12], m[13], m[14]};
    float inv[16];
    matrix_Invert3x3(inv, m);
    // The inverse must send t back to the origin, so its translation is -inv·t, and the 3x3 part
    // has to be inverted first.
    for (int i = 0; i < 3; ++i)
        inv[12 + i] = -dot3(inv + 4 * i, t);
    inv[15] = 0.0f;
    memcpy(out, inv, sizeof inv);
}

void matrix_GetViewOrigin(float out[4], const float m[16])
{
    const float t0 = m[12], t1 = m[13], t2 = m[14];
    float r[4];
    // Uses the transpose as the inverse, which holds only for rotations without scale. It recovers
    // the position that matrix_ViewFromPosition replaced: translation (0,0,-5) with identity rows
    // gives (0,0,5).
    for (int j = 0; j < 4; ++j)
        r[j] = -(m[j] * t0 + m[4 + j] * t1 + m[8 + j] * t2);
    memcpy(out, r, sizeof r);
}

i32 matrix_FromTransformKey(float out[16], const TransformKey *key, i32 mode)
{
    // The mode decides whether the rotation is read as floats or as integer angles, so it must
    // match what the key stores.
    const float *rot = key->rotation.vector;
    const i32 *ang = key->rotation.angles;
    float rows[16];
    bool scaled = true;
    switch (mode) {
    case ROTATION_TARGET:
    case ROTATION_TARGET_FROM: {
        float d[4];
        // Here the vector is a point in space, and the direction runs from the position to it or
        // the other way round.
        for (int k = 0; k < 3; ++k)
            d[k] = mode == ROTATION_TARGET ? rot[k] - key->position[k] : key->position[k] - rot[k];
        d[3] = 0.0f;
        matrix_FromUnitDirectionRoll(rows, d, key->roll);
        // Both target modes and the negated direction ignore the key's scale.
        scaled = false;
        break;
    }
    case ROTATION_QUATERNION: quat_ToMatrix(rows, rot); break;
    case ROTATION_DIRECTION: matrix_FromDirectionRoll(rows, rot, key->roll); break;
    case ROTATION_DIRECTION_NEGATED: {
        const float d[4] = {-rot[0], -rot[1], -rot[2], -rot[3]};
        matrix_FromDirectionRoll(rows, d, key->roll);
        scaled = false;
        break;
    }
    case ROTATION_EULER: matrix_FromEuler(rows, ang); break;
    case ROTATION_ZXY:
    case ROTATION_ZXY_SAME: storeRotationProduct(rows, rotationZ, ang[2], rotationX, ang[0], rotationY, -ang[1]); break;
    case ROTATION_YXZ: storeRotationProduct(rows, rotationY, ang[1], rotationX, ang[0], rotationZ, ang[2]); break;
    case ROTATION_YZX: storeRotationProduct(rows, rotationY, ang[1], rotationZ, ang[2], rotationX, ang[0]); break;
    case ROTATION_XYZ: storeRotationProduct(rows, rotationX, ang[0], rotationY, ang[1], rotationZ, ang[2]); break;
    // An unknown mode leaves out untouched, so check the return value before using it.
    default: return 0;
    }
    // Scale multiplies whole rows, so it acts along the axes after rotation, not along the
    // object's own.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = scaled ? key->scale[i] * rows[4 * i + k] : rows[4 * i + k];
    // Four floats are copied, so element 15 comes from the position's fourth element.
    memcpy(out + 12, key->position, 4 * sizeof(float));
    return 1;
}
