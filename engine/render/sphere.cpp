// Sphere meshes: vertices laid out row by row through a surface callback,
// the seam closed, optional pole caps, then quads and pole fans or one
// index strip that snakes across the rows.
#include "sphere.h"

#include "orq_trig.h"

#include <string.h>

namespace {

// Builds a grid of vertices from a surface callback and joins it into faces or a single strip.
// sphere_Build and sphere_BuildRound clear the holder, then hand an ellipsoid callback to
// sphere_Tessellate, which checks sizes, creates the mesh, fills the rows, and then copies seam
// and pole vertices before it writes indices. The finished mesh is stored in the holder and also
// returned. The material getters read that stored mesh and give null when it is absent or has too
// few materials.
Material *material(const SphereMesh *s, u32 i)
{
    if (!s->mesh || !s->mesh->materials || i >= s->mesh->materialCount)
        return nullptr;
    return &s->mesh->materials[i];
}

// Writes index pairs into a strip.
struct StripWriter {
    u32 *out;
    u32 n;
    void pair(u32 a, u32 b)
    {
        out[n++] = a;
        out[n++] = b;
    }
};

void setTriangle(Polygon *face, u32 a, u32 b, u32 c)
{
    face->count = 3;
    face->indices[0] = a;
    face->indices[1] = b;
    face->indices[2] = c;
}

} // namespace

// Zeroes the pointers without releasing the mesh they refer to, so a holder that is built again
// loses its earlier mesh unless the caller still has it.
void sphere_Clear(SphereMesh *s) { memset(s, 0, sizeof(*s)); }

void sphere_Construct(SphereMesh *s) { sphere_Clear(s); }

Mesh *sphere_Tessellate(SphereMesh *s, SphereVertexFn callback, void *data, i32 mode, u32 R, u32 C, u16 materialCount,
                        u32 meshFlags, u32 vertexFormat)
{
    const bool caps = mode == SPHERE_CAPPED;
    const bool strips = (meshFlags & MESH_FROM_ARRAYS) != 0;
    // Rows of vertices need two parameter steps at least, columns two.
    if (C < 2 || R < (caps ? 2u : 1u) || R > 0xffff || C > 0xffff)
        return nullptr;
    // With R 3 and C 4, an uncapped grid has 16 vertices, 12 faces or 30 strip indices. A capped
    // one has 14 vertices, 16 faces or 36 strip indices. These totals must match what the loops
    // below write.
    const u64 vertices = caps ? (u64)R * C + 2 : (u64)(R + 1) * C;
    const u64 Q = caps ? R - 1 : R;
    const u64 faces = caps ? (u64)(R - 1) * C + 2 * (u64)C : (u64)R * C;
    const u64 stripCount = 2 * ((u64)C + 1) * Q + (caps ? 4 * (u64)C : 0);
    // Everything is addressed by 16-bit counts and indices: refuse what
    // would wrap rather than write past the arrays.
    if (vertices > 0xffff || (!strips && faces > 0xffff) || (strips && stripCount > 0xffff))
        return nullptr;
    Mesh *m;
    if (strips) {
        const u32 sizes[2] = {(u32)stripCount, 0};
        m = mesh_CreateFromArrays((u16)vertices, sizes, materialCount, meshFlags, vertexFormat);
    } else {
        m = mesh_Create((u16)vertices, (u16)faces, materialCount, 4, meshFlags, vertexFormat);
    }
    if (!m)
        return nullptr;
    s->mesh = s->built = m;
    // Capped grids keep vertex 0 and the last vertex for the poles, so their rows start at 1. The
    // checks above leave at least two rows and two columns, so neither parameter division is by
    // zero.
    const u32 rows = caps ? R : R + 1;
    const u32 first = caps ? 1 : 0;
    float(*uv)[2] = ((m->flags & MESH_TEXTURED) && m->uvSets) ? m->uvSets[0] : nullptr;
    for (u32 r = 0; r < rows; ++r) {
        const float v = (float)r / (float)(rows - 1);
        const u32 base = first + r * C;
        for (u32 c = 0; c < C; ++c) {
            const float u = (float)c / (float)(C - 1);
            callback(m->positions[base + c], m->normals ? m->normals[base + c] : nullptr, v, u, data);
            if (uv) {
                uv[base + c][0] = u;
                uv[base + c][1] = v;
            }
        }
        // The last column takes the exact position of the first, so rounding in the callback
        // cannot open the seam. Its texture u stays 1 instead of returning to 0.
        memcpy(m->positions[base + C - 1], m->positions[base], 16);
        if (m->normals)
            memcpy(m->normals[base + C - 1], m->normals[base], 16);
    }
    const u32 last = (u32)vertices - 1;
    if (caps) {
        // Each pole copies a vertex of the nearest row and moves it onto the z axis, so the cap is
        // flat at that row's height.
        const u32 pole[2] = {0, last};
        const u32 from[2] = {1, last - 1};
        for (int i = 0; i < 2; ++i) {
            memcpy(m->positions[pole[i]], m->positions[from[i]], 16);
            m->positions[pole[i]][0] = m->positions[pole[i]][1] = 0;
            if (m->normals) {
                const float n[4] = {0, 0, i == 0 ? 1.0f : -1.0f, 0};
                memcpy(m->normals[pole[i]], n, 16);
            }
            if (uv) {
                uv[pole[i]][0] = uv[from[i]][0];
                uv[pole[i]][1] = uv[from[i]][1];
            }
        }
    } else if (mode == SPHERE_CLOSED) {
        // A closed surface ends where it began: row R repeats the positions and normals of row 0
        // but keeps v at 1.
        memcpy(m->positions[R * C], m->positions[0], 16u * C);
        if (m->normals)
            memcpy(m->normals[R * C], m->normals[0], 16u * C);
    }
    if (!strips) {
        Polygon *face = m->faces;
        auto next = [C](u32 c) { return c + 1 < C ? c + 1 : 0; };
        // Pole 0 fans over vertices 1 to C. With C 4 the last triangle is 0, 4, 1.
        if (caps)
            for (u32 c = 0; c < C; ++c)
                setTriangle(face++, 0, c + 1, next(c) + 1);
        for (u32 q = 0; q < Q; ++q) {
            const u32 base = first + q * C;
            for (u32 c = 0; c < C; ++c, ++face) {
                // Only the four indices are written here; the count is left as mesh_Create set it,
                // unlike in setTriangle.
                face->indices[0] = base + c;
                face->indices[1] = base + C + c;
                face->indices[2] = base + C + next(c);
                face->indices[3] = base + next(c);
            }
        }
        if (caps) {
            const u32 base = first + (R - 1) * C;
            // The ring vertices are taken in reverse so that this fan winds the same way as the
            // quads and the first fan.
            for (u32 c = 0; c < C; ++c)
                setTriangle(face++, base + next(c), base + c, last);
        }
    } else {
        // b is the first vertex of the upper row and d the direction, 0 for rising columns. The
        // direction flips after each row so the strip continues without a jump.
        StripWriter w{m->faces[0].indices, 0};
        u32 b = 0, d = 0;
        if (caps) {
            for (u32 c = 0; c < C; ++c)
                w.pair(0, c + 1);
            b = 1;
            d = 1;
        }
        for (u32 q = 0; q < Q; ++q) {
            const u32 n = b + C;
            if (d == 0) {
                for (u32 c = 0; c < C; ++c)
                    w.pair(b + c, n + c);
                // Returns to the starting column to complete the row. With C 4 the first open row
                // is 0 4 1 5 2 6 3 7 0 4. The next row starts at column 3, which coincides with
                // column 0.
                w.pair(b, n);
            } else {
                for (u32 c = C; c-- > 0;)
                    w.pair(n + c, b + c);
                w.pair(b + C - 1, n + C - 1);
            }
            d = 1 - d;
            b = n;
        }
        if (caps) {
            // Follows the direction the next row would have taken, so the fan continues from where
            // the strip stopped.
            for (u32 i = 0; i < C; ++i)
                w.pair(last, d == 0 ? b + i : b + C - 1 - i);
        }
    }
    if (m->flags & MESH_TEXTURED) {
        m->flags |= MESH_VERTEX_UVS;
        mesh_ScatterUvs(m);
    }
    mesh_ComputeBounds(m);
    return m;
}

void sphere_EllipsoidVertex(float position[4], float normal[4], float v, float u, void *radii)
{
    const float *r = static_cast<const float *>(radii);
    // A turn is 4096 steps. v runs from 1024 to 3072, so z goes from plus to minus the third
    // radius, and u of 1 wraps to angle 0.
    const i32 a = (i32)(u * 4096.0f) & 0xfff, b = (i32)((v + 0.5f) * 2048.0f) & 0xfff;
    const float cb = trig_Cos(b);
    const float d[4] = {trig_Cos(a) * cb, trig_Sin(a) * cb, trig_Sin(b), 0};
    if (normal)
        memcpy(normal, d, 16);
    position[0] = d[0] * r[0];
    position[1] = d[1] * r[1];
    position[2] = d[2] * r[2];
    position[3] = 0;
}

Mesh *sphere_Build(SphereMesh *s, float rx, float ry, float rz, u32 rings, u32 segments, u16 materialCount,
                   u32 meshFlags, u32 vertexFormat)
{
    sphere_Construct(s);
    float radii[3] = {rx, ry, rz};
    // Zero segments would wrap in the subtraction below. With 8 rings and 17 segments the grid
    // gets 10 rows of 16 vertices.
    if (segments < 1)
        return nullptr;
    return sphere_Tessellate(s, sphere_EllipsoidVertex, radii, SPHERE_OPEN, rings + 1, segments - 1, materialCount,
                             meshFlags, vertexFormat);
}

Mesh *sphere_BuildRound(SphereMesh *s, float r, u32 rings, u32 segments, u16 materialCount, u32 meshFlags,
                        u32 vertexFormat)
{
    return sphere_Build(s, r, r, r, rings, segments, materialCount, meshFlags, vertexFormat);
}

Material *sphere_GetMaterial0(const SphereMesh *s) { return material(s, 0); }
Material *sphere_GetMaterial1(const SphereMesh *s) { return material(s, 1); }
Material *sphere_GetMaterial2(const SphereMesh *s) { return material(s, 2); }
Material *sphere_GetMaterial3(const SphereMesh *s) { return material(s, 3); }
Material *sphere_GetMaterial4(const SphereMesh *s) { return material(s, 4); }
Material *sphere_GetMaterial5(const SphereMesh *s) { return material(s, 5); }
