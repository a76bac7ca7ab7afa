// The program's value helpers on the engine's 4-float vectors, 4 x 4 float
// matrices (row-major, translation in row 3) and quaternions (x, y, z, w),
// shared by the arcball and the pages, and the initialisers of the holder
// records through which the pages own a camera or a light.
#ifndef HALCYRA_VECTOR_HELPERS_H
#define HALCYRA_VECTOR_HELPERS_H

#include "light.h"
#include "viewport.h"

// out = v scaled by the processor's approximate reciprocal square root of
// x² + y² + z² (about 12 bits, no refinement), w scaled alike; a zero
// vector gives zero. out may be v. Returns out.
float *vec_Normalize3(const float v[4], float out[4]);
// a += b, then out = a; returns out.
float *vec_Add(float a[4], float out[4], const float b[4]);
// out = the transpose of m (out may be m); returns out.
float *matrix_Transpose(const float m[16], float out[16]);
// m = the rotation of q (x, y, z, w); returns m.
float *matrix_FromQuat(float m[16], const float q[4]);
// out = q / |q| over four components in full precision; a zero quaternion
// gives the identity. out may be q. Returns out.
float *quat_Normalize(const float q[4], float out[4]);
// out = a ⊗ b, the Hamilton product with w last; out may be a or b.
float *quat_Multiply(float out[4], const float a[4], const float b[4]);

// A holder: the object in use, a word that is 0 (nothing owned elsewhere),
// the inline object, and the object again.
struct CameraHolder {
    Camera *camera;
    u32 owned;
    Camera inlineCamera;
    Camera *last;
};

struct LightHolder {
    Light *light;
    u32 owned;
    Light inlineLight;
    Light *last;
};

// A holder of an object that lives elsewhere.
struct AttachedHolder {
    void *object;
    u32 owned;
    void *last;
};

// The inline camera cleared, scale (1, 1, 1, 1), identity matrix, field
// of view 512 (45 degrees); both pointers at it.
void cameraHolder_Init(CameraHolder *h);
// The inline light cleared, scale (1, 1, 1, 1), identity matrix; both
// pointers at it.
void lightHolder_Init(LightHolder *h);
void holder_Attach(AttachedHolder *h, void *object);

#endif
