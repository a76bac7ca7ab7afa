// Mesh bounds: the bounding sphere and box of a mesh's vertex positions.
#include "mesh.h"

#include <math.h>
#include <string.h>

namespace {

float dist2(const float *a, const float *b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

} // namespace

void bsphere_FromPoints(float centre[4], float *radius, u32 n, const float *points)
{
    if (n == 0) {
        memset(centre, 0, 16);
        *radius = 0;
        return;
    }
    // The extreme points on each axis; ties keep the earlier point.
    u32 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (u32 i = 1; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            if (points[4 * i + k] < points[4 * lo[k] + k])
                lo[k] = i;
            if (points[4 * i + k] > points[4 * hi[k] + k])
                hi[k] = i;
        }
    int axis = 0;
    float best = dist2(&points[4 * lo[0]], &points[4 * hi[0]]);
    for (int k = 1; k < 3; ++k) {
        const float d = dist2(&points[4 * lo[k]], &points[4 * hi[k]]);
        if (d > best) {
            best = d;
            axis = k;
        }
    }
    const float *a = &points[4 * lo[axis]], *b = &points[4 * hi[axis]];
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = (a[k] + b[k]) * 0.5f;
    float r = sqrtf(dist2(c, a));
    // Grow the sphere over every point that lies outside it.
    for (u32 i = 0; i < n; ++i) {
        const float *p = &points[4 * i];
        const float d2 = dist2(p, c);
        if (d2 > r * r) {
            const float d = sqrtf(d2);
            const float grown = (d + r) * 0.5f;
            if (d > 0)
                for (int k = 0; k < 4; ++k)
                    c[k] = (grown / d) * c[k] + ((d - grown) / d) * p[k];
            r = grown;
        }
    }
    memcpy(centre, c, 16);
    *radius = r;
}

void mesh_ComputeBounds(Mesh *mesh)
{
    if (!mesh->positions || mesh->vertexCount == 0)
        return;
    bsphere_FromPoints(mesh->centre, &mesh->radius, mesh->vertexCount, &mesh->positions[0][0]);
    Box box;
    box_FromPoints(&box, mesh->vertexCount, &mesh->positions[0][0]);
    memcpy(mesh->boxMin, box.min, 16);
    memcpy(mesh->boxMax, box.max, 16);
}
