// The point cloud under every sky catalogue. The engine's star field will
// own these arrays and their transform and drawing; until it lands this
// record holds exactly what the catalogues read and write, and the four
// functions below are the only calls they make on it.
#ifndef HALCYRA_SKY_FIELD_H
#define HALCYRA_SKY_FIELD_H

#include "orq_types.h"

struct SkyField {
    f32 matrix[3][4];      // orientation: row r applied as a dot product with a direction
    f32 (*positions)[4];   // one 4-float vector per point
    u8 (*colours)[4];      // R, G, B, A per point
    f32 *sizes;            // point size per point
    f32 (*projected)[4];   // screen x, screen y, depth term (exactly 0 off screen), fourth float
    f32 (*cameraSpace)[4]; // camera-space position; z negative in front
    i32 drawnCount;        // points 0 .. drawnCount - 1 are transformed and drawn
    i32 fixedDepth;        // 0: culled and drawn at their own depth; 1: one constant depth
    f32 sizeMultiplier;    // 1.0 after construction
    i32 count;             // points allocated
    // The camera of the last transform: view matrix (row-major, rows applied
    // to (x, y, z, 1)) and the screen projection screen = centre + scale * xy / -z.
    f32 camera[3][4];
    f32 centreX, centreY, scaleX, scaleY;
};

// An empty field: identity matrix, no arrays, size multiplier 1.
void skyfield_Construct(SkyField *field);
// Arrays for count points (colours white, sizes 1, drawn count = count);
// -1 when count is 0 or below or an allocation fails (nothing kept).
i32 skyfield_Create(SkyField *field, i32 count);
// Frees the arrays; the field can be created again.
void skyfield_Release(SkyField *field);
// Projects count direction vectors through the field's matrix and camera:
// out receives screen x, y, a negative depth term for a point in front of
// the camera (z below -1) and 0 for one behind it, and camera-space z.
void skyfield_Project(const SkyField *field, const f32 (*in)[4], f32 (*out)[4], f32 (*camera)[4], i32 count);

#endif
