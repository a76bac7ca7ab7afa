// The engine's geometry library: vectors, matrices, boxes, planes, angles,
// quaternions and the batch transform-and-project unit.
//
// Conventions shared by the whole 3D core:
// - A vector is four floats x, y, z, w. Vectors, matrices and boxes lie on
//   16-byte boundaries, and every array handed to a batch operation holds 16
//   bytes per element and starts on a 16-byte boundary.
// - A matrix is 16 floats m0..m15 in four rows of four. It maps a point p to
//   R·p + t with the rotation rows r0 = (m0, m1, m2), r1 = (m4, m5, m6),
//   r2 = (m8, m9, m10) (R[i][j] = m(4i + j), column vectors) and the
//   translation t = (m12, m13, m14). m3, m7 and m11 are 0 in every matrix the
//   engine builds; m15 is carried along and has no meaning of its own.
// - A node's matrix maps local space to its parent's; the camera matrix maps
//   world space to view space, where the eye looks along -z.
// - A box is {min, max}; a plane (a, b, c, d) has its inside where
//   a·x + b·y + c·z + d >= 0; a frustum is six planes in a row.
// - Angles are i32 steps, 4096 to a turn (see orq_trig.h).
// - Quaternions are x, y, z, w with w last.
// Output arguments may not alias inputs unless a function says so.
#ifndef ORQ_MATH_H
#define ORQ_MATH_H

#include "orq_types.h"

// Radians to angle steps: multiply and truncate toward zero (4096 / 2π).
#define MATH_STEPS_PER_RADIAN 651.898646904404

// An axis-aligned box; all four components take part where a box is built
// from points, the tests use x, y and z.
struct alignas(16) Box {
    float min[4];
    float max[4];
};

// The transform record that follows a node's, an object's or a mesh's
// matrix; matrix_FromTransformKey builds the matrix from it.
struct alignas(16) TransformKey {
    float position[4]; // copied whole into the translation row (m12..m15)
    float scale[4];    // x, y, z scale factors; the fourth is not read
    union {
        float vector[4]; // a target point, a direction, or a quaternion (x, y, z, w)
        i32 angles[4];   // three angles a0, a1, a2 in steps; the fourth is not read
    } rotation;          // read as the RotationMode says
    i32 roll;            // steps; used by the direction modes
};

// How a TransformKey's rotation is read (a node's 16-bit kind). Codes 0 to 3,
// 9 and above 15 are not handled.
enum RotationMode : u16 {
    ROTATION_TARGET = 4,            // target point: FromUnitDirectionRoll(target - position, roll); no scale
    ROTATION_QUATERNION = 5,        // quat_ToMatrix(rotation); scaled
    ROTATION_TARGET_FROM = 6,       // target point: FromUnitDirectionRoll(position - target, roll); no scale
    ROTATION_DIRECTION = 7,         // FromDirectionRoll(direction, roll); scaled
    ROTATION_DIRECTION_NEGATED = 8, // FromDirectionRoll(-direction, roll); no scale
    ROTATION_EULER = 10,            // X(-a0)·Y(a2)·Z(-a1) (matrix_FromEuler); scaled
    ROTATION_ZXY = 11,              // Z(a2)·X(a0)·Y(-a1); scaled
    ROTATION_YXZ = 12,              // Y(a1)·X(a0)·Z(a2); scaled
    ROTATION_YZX = 13,              // Y(a1)·Z(a2)·X(a0); scaled
    ROTATION_ZXY_SAME = 14,         // the same matrix as code 11; scaled
    ROTATION_XYZ = 15,              // X(a0)·Y(a1)·Z(a2); scaled
};

// Flags of clip_TransformBatch.
enum ClipBatchFlags : u32 {
    CLIP_BATCH_TRANSFORM = 0x1, // source -> view buffer through the stored matrix
    CLIP_BATCH_PROJECT = 0x2,   // view buffer -> projected buffer
};

// ---- Matrices and points (math3d.cpp, camera.cpp) ----

// out = a∘b (apply b, then a), fourth elements included; out may alias a or b.
void matrix_Multiply(float out[16], const float a[16], const float b[16]);
// Identity rotation rows and zero translation, m15 = 1.
void matrix_Identity(float m[16]);
// p' = R·p + t of the x, y, z of p; out.w = m15; out may alias p.
void matrix_TransformPoint(const float m[16], const float p[3], float out[4]);

// out = C∘m with C the current camera matrix; with a null m, a copy of C.
void matrix_MulCamera(float out[16], const float *m);
// out = (C∘m)·p (C·p for a null m); out.w = the camera's m15; returns out.
float *vec_TransformByNode(const float *m, const float p[3], float out[4]);
// A pixel of the default viewport at view depth z, taken back to world space.
void vec_UnprojectScreen(float out[4], i32 sx, i32 sy, float z);

// ---- Geometric tests (math3d.cpp) ----

// 1 when p lies inside or on the edges of triangle abc (same-side test).
i32 tri_ContainsPoint(const float p[3], const float a[3], const float b[3], const float c[3]);
// Two-sided ray/triangle test: 1 on a hit, with t along dir and barycentric
// u, v; out (when not null) = A + u·(B - A) + v·(C - A), four components. u
// and v are written as soon as they are known, t only on a hit.
i32 ray_IntersectTriangle(const float origin[3], const float dir[3], const float A[4], const float B[4],
                          const float C[4], float *t, float *u, float *v, float out[4]);
// Closest point to q on start + t·delta (t in 0..1) into out (when not
// null); returns t unclamped, 0 for a segment shorter than the threshold.
float segment_ClosestPoint(float out[4], const float start[4], const float delta[4], const float q[4]);
// out = closest point on segment 1; gap = closest point on segment 2 - out.
void segment_ClosestPoints(float out[4], float gap[4], const float start1[4], const float delta1[4],
                           const float start2[4], const float delta2[4]);
// 1 when the squared distance from centre to the box is at most radius².
i32 box_TestSphere(const Box *box, const float centre[3], float radius);
// 1 when on each axis an end of a lies within b (not symmetric).
i32 box_TestBox(const Box *a, const Box *b);
// 1 when the segment p0..p1 meets the box (separating-axis test).
i32 box_TestSegment(const Box *box, const float p0[3], const float p1[3]);
// Componentwise minimum and maximum of n >= 1 four-float points.
void box_FromPoints(Box *out, i32 n, const float *points);
// The eight corners, x fastest, w = 0.
void box_GetCorners(const Box *box, float out[8][4]);
// Box of the eight corners transformed by m, through the batch transformer
// (its matrix and source buffer are left changed); m must not be null.
void box_Transform(const Box *box, const float m[16], Box *out);
// 0 when the box (first transformed by m when m is not null) lies wholly
// outside one of the six planes, else 1.
i32 frustum_TestBox(const Box *box, const float planes[6][4], const float *m);

// ---- Batch transformer (math_batch_sse.cpp) ----

// Store m as the transform (kept with its 3x3 part transposed).
void clip_SetViewMatrix(const float m[16]);
// The stored transform in ordinary layout.
void clip_GetViewMatrix(float out[16]);
// Slot 1 the view buffer, 2 the projected buffer, 3 the code buffer.
void clip_SetBuffer(void *buffer, i32 slot);
// Slot 1 the source buffer.
void clip_SetAuxBuffer(void *buffer, i32 slot);
// The buffer of a slot (1 view, 2 projected, 3 codes, 4 source), else null.
void *clip_GetBuffer(i32 slot);
// Projection terms: screen = centre + scale·(x or y)/z.
void clip_SetProjection(float centreX, float centreY, float scaleX, float scaleY);
// Transform (flag 0x1) and/or project (flag 0x2) elements first .. first +
// count - 1, four at a time with the approximate reciprocal and the tail
// exactly; returns count.
i32 clip_TransformBatch(i32 first, i32 count, u32 flags);
// Divide x, y, z of each of the n 16-byte vectors by their length
// (approximate reciprocal square root; see the source for w).
void vec_NormaliseArray(float *v, i32 n);
// The processor's approximate reciprocal square root and reciprocal (about
// 12 bits) of one value.
float math_RsqrtApprox(float x);
// 1/sqrt(x) from the bit-shift estimate (0x5F3759DF minus half the float's
// bits) refined by two Newton steps.
float proc_FastRsqrt(float x);
float math_RcpApprox(float x);

// ---- Rotations and inverses (math3d.cpp) ----

void matrix_RotateX(float m[16], i32 a);     // R := X(a)·R
void matrix_RotateY(float m[16], i32 a);     // R := Y(a)·R
void matrix_RotateOwnY(float m[16], i32 a);  // R := R·Y(-a): about the matrix's own y axis
void matrix_RotateLocal(float m[16], i32 a); // R := Z(a)·R
// Three angles in radians.
void matrix_ToEuler(float out[3], const float m[16]);
// t := -R·t, m15 := 0: a position matrix turned into a view matrix.
void matrix_ViewFromPosition(float m[16]);
// Rotation rows from a direction (row 2) and an up vector; translation untouched.
void matrix_FromDirection(float m[16], const float dir[4], const float up[4]);
// matrix_FromDirection with up = (sin a, 0, cos a, 0); dir not scaled.
void matrix_FromDirectionRoll(float m[16], const float dir[4], i32 a);
// As matrix_FromDirectionRoll with dir first scaled to unit length.
void matrix_FromUnitDirectionRoll(float m[16], const float dir[4], i32 a);
// Rotation rows X(-a0)·Y(a2)·Z(-a1); 3, 7, 11 = 0; translation untouched.
void matrix_FromEuler(float m[16], const i32 a[3]);
// Rotation rows of out = R⁻¹ (identity rows when |det| < 1e-5).
void matrix_Invert3x3(float out[16], const float m[16]);
// Inverse of p -> R·p + t; out m15 = 0.
void matrix_Invert(float out[16], const float m[16]);
// -R^T·t: the point that m maps to the origin (the eye of a view matrix).
void matrix_GetViewOrigin(float out[4], const float m[16]);
// 1 after building out by the RotationMode; 0 (out untouched) for a code
// that is not handled.
i32 matrix_FromTransformKey(float out[16], const TransformKey *key, i32 mode);

// ---- Quaternions (quat.cpp) ----

// out = q scaled to unit length (approximate); returns the approximate
// length; out may be q.
float quat_Unit(float out[4], const float q[4]);
// The quaternion of m's rotation rows; out unchanged when m is no rotation.
void quat_FromMatrix(float out[4], const float m[16]);
// Spherical interpolation q1 (t = 0) to q2 (t = 1), shorter arc, normalised.
void quat_Slerp(float out[4], const float q1[4], const float q2[4], float t);
// All 16 elements: the transpose of the rows quat_FromMatrix reads.
void quat_ToMatrix(float m[16], const float q[4]);
// The rotation that turns a's direction onto b's along the shorter arc.
void quat_FromArc(float out[4], const float a[4], const float b[4]);

ORQ_CHECK_SIZE(TransformKey, 64);
ORQ_CHECK_OFFSET(TransformKey, rotation, 32);
ORQ_CHECK_OFFSET(TransformKey, roll, 48);
ORQ_CHECK_SIZE(Box, 32);

#endif
