// Sphere meshes: a parametric surface tessellated in rows and columns into
// a Mesh, as quads and pole triangles or as one continuous index strip.
#ifndef ORQ_SPHERE_H
#define ORQ_SPHERE_H

#include "mesh.h"

// Writes the surface point (and its normal when normal is not null) at row
// parameter v (0 first row, 1 last) and column parameter u (0 to 1).
typedef void (*SphereVertexFn)(float position[4], float normal[4], float v, float u, void *data);

// The built mesh is kept twice, with a word between that stays 0.
struct SphereMesh {
    Mesh *mesh;
    u32 reserved;
    Mesh *built;
};

// Tessellation modes.
enum SphereMode : i32 {
    SPHERE_CLOSED = 0, // the last row repeats the first
    SPHERE_OPEN = 1,   // no caps
    SPHERE_CAPPED = 2, // one pole vertex at each end
};

void sphere_Construct(SphereMesh *s);
void sphere_Clear(SphereMesh *s);
// rows x columns tessellation (strips when meshFlags has 0x800000); null
// when the counts do not fit 16-bit vertex, face or index counts, or when
// the mesh cannot be made.
Mesh *sphere_Tessellate(SphereMesh *s, SphereVertexFn callback, void *data, i32 mode, u32 rows, u32 columns,
                        u16 materialCount, u32 meshFlags, u32 vertexFormat);
// The ellipsoid callback; data points at three radii. v = 0 is the +z pole.
void sphere_EllipsoidVertex(float position[4], float normal[4], float v, float u, void *radii);
Mesh *sphere_Build(SphereMesh *s, float rx, float ry, float rz, u32 rings, u32 segments, u16 materialCount,
                   u32 meshFlags, u32 vertexFormat);
Mesh *sphere_BuildRound(SphereMesh *s, float r, u32 rings, u32 segments, u16 materialCount, u32 meshFlags,
                        u32 vertexFormat);
// Material i of the built mesh (null without a mesh or past its materials).
Material *sphere_GetMaterial0(const SphereMesh *s);
Material *sphere_GetMaterial1(const SphereMesh *s);
Material *sphere_GetMaterial2(const SphereMesh *s);
Material *sphere_GetMaterial3(const SphereMesh *s);
Material *sphere_GetMaterial4(const SphereMesh *s);
Material *sphere_GetMaterial5(const SphereMesh *s);

#endif
