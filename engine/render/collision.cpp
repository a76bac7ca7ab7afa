// Mesh bounds (the bounding sphere and box of a mesh's vertex positions)
// and the collision library: segment and sphere queries against cell meshes
// with an optional box tree, the pair tests between shapes and their
// responses.
#include "collision.h"
#include "mesh.h"
#include "render_state.h"

#include <math.h>
#include <string.h>

namespace {

// Only x, y and z count, so four-float points can be passed and their fourth value is ignored. The
// result stays squared to save a root; compare it with a squared radius.
float dist2(const float *a, const float *b)
{
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

} // namespace

// Two passes: a first sphere is spanned by the most distant pair of axis extremes, then widened
// for each point still outside. The result holds the points up to rounding but is not always the
// smallest such sphere, and it depends on point order. Points are four floats apart.
void bsphere_FromPoints(float centre[4], float *radius, u32 n, const float *points)
{
    if (n == 0) {
        // With no points there is no extreme to start from, so the result is a zero centre (16
        // bytes, four floats) and a zero radius.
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
    // The three candidate pairs are compared by their full 3D distance, not by their extent along
    // the axis that produced them. The strict comparison keeps the lower axis on a tie.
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
    // All four components are averaged here and blended below with weights that sum to 1, so a
    // fourth value shared by all points comes through unchanged apart from rounding.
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
            // The new sphere touches both the point and the far side of the old sphere, so it
            // still encloses the old one. With c at 0, r = 1 and a point at 3: d = 3, grown = 2,
            // and the centre moves to 2/3 * 0 + 1/3 * 3 = 1, covering -1 to 3.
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
    // A mesh without positions or vertices keeps whatever bounds it already had; they are not
    // reset.
    if (!mesh->positions || mesh->vertexCount == 0)
        return;
    bsphere_FromPoints(mesh->centre, &mesh->radius, mesh->vertexCount, &mesh->positions[0][0]);
    Box box;
    box_FromPoints(&box, mesh->vertexCount, &mesh->positions[0][0]);
    memcpy(mesh->boxMin, box.min, 16);
    memcpy(mesh->boxMax, box.max, 16);
}

// ---- Collision library ----

i32 g_collisionStamp = 0;

namespace {

// Returns a reference so that callers can increment the counter in place. The counters live in the
// global render state and are shared by all meshes.
u32 &stat(CollisionStat which) { return g_renderState.stats.collision[which]; }

float dot3(const float *a, const float *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The cells a query must test: stamps the tree nodes its shape reaches (or
// tests the cell boxes directly) and calls each(cell) for every such cell.
template <typename Test, typename Each>
void forCells(const CollisionMesh *mesh, CollisionStat nodeStat, bool countTested, Test test, Each each)
{
    if (mesh->tree && mesh->tree->root) {
        // The caller must raise g_collisionStamp before coming here. Marks left on nodes by
        // earlier queries then differ from this value, so nothing has to be cleared.
        const i32 stamp = g_collisionStamp;
        // Depth-first over the tree without collecting node lists.
        CollisionTreeNode *stack[256];
        u32 top = 0;
        stack[top++] = mesh->tree->root;
        while (top > 0) {
            CollisionTreeNode *node = stack[--top];
            // countTested picks what nodeStat means: with true it counts each node whose box is
            // tested, with false only the nodes whose box passes. Segment queries use the first,
            // sphere queries the second.
            if (countTested)
                ++stat(nodeStat);
            if (!test(&node->box))
                continue;
            if (!countTested)
                ++stat(nodeStat);
            node->stamp = stamp;
            // Children are pushed last to first, so the lowest index is popped and visited first.
            for (i32 i = node->childCount - 1; i >= 0 && i < 8; --i)
                if (node->children[i] && top < 256)
                    stack[top++] = node->children[i];
        }
        // Cells are handed out by index after the walk is finished, not in tree order. All node
        // tests have therefore run before the first each call, and nothing each changes can
        // influence which cells are chosen.
        for (u32 c = 0; c < mesh->cellCount; ++c)
            if (mesh->tree->leaves[c] && mesh->tree->leaves[c]->stamp == stamp)
                if (!each(c))
                    return;
        return;
    }
    // Without a tree, tests and each calls alternate. If each changes a value that test reads, as
    // the sphere query does with its centre, later cells are tested with the changed value.
    for (u32 c = 0; c < mesh->cellCount; ++c)
        if (test(&mesh->cellBoxes[c]))
            if (!each(c))
                return;
}

// Squared distance from p to the triangle abc (closest point by the
// triangle's Voronoi regions).
float triangleDistance2(const float p[3], const float a[3], const float b[3], const float c[3])
{
    // The closest point q is written as a + v * ab + w * ac. The branches below try corner a,
    // corner b, edge ab, corner c, edge ac, edge bc and finally the interior; each relies on the
    // earlier ones having failed, so their order matters.
    float ab[3], ac[3], ap[3], q[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = p[k] - a[k];
    }
    auto at = [&](float v, float w) {
        for (int k = 0; k < 3; ++k)
            q[k] = a[k] + v * ab[k] + w * ac[k];
    };
    const float d1 = dot3(ab, ap), d2 = dot3(ac, ap);
    float bp[3], cp[3];
    for (int k = 0; k < 3; ++k) {
        bp[k] = p[k] - b[k];
        cp[k] = p[k] - c[k];
    }
    const float d3 = dot3(ab, bp), d4 = dot3(ac, bp), d5 = dot3(ab, cp), d6 = dot3(ac, cp);
    // These are the unnormalised barycentric weights of c, b and a for p projected onto the plane.
    // A weight that is zero or negative means the projection lies on or beyond the edge opposite
    // that corner.
    const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d1 <= 0 && d2 <= 0)
        at(0, 0);
    else if (d3 >= 0 && d4 <= d3)
        at(1, 0);
    else if (vc <= 0 && d1 >= 0 && d3 <= 0)
        at(d1 / (d1 - d3), 0);
    else if (d6 >= 0 && d5 <= d6)
        at(0, 1);
    else if (vb <= 0 && d2 >= 0 && d6 <= 0)
        at(0, d2 / (d2 - d6));
    else if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        // On edge bc, w is the fraction of the way from b to c. Both terms are non-negative in
        // this branch, which keeps w between 0 and 1.
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        for (int k = 0; k < 3; ++k)
            q[k] = b[k] + w * (c[k] - b[k]);
    } else {
        // Interior case. For a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25,0.25,2): va =
        // 0.5, vb = vc = 0.25, so q = (0.25,0.25,0) and the squared distance is 4.
        const float den = 1.0f / (va + vb + vc);
        at(vb * den, vc * den);
    }
    const float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return dot3(d, d);
}

// Movability factors of a pair for a separation v that points from a
// toward b: both movable share it (-0.5, 0.5); a movable body against a
// fixed one takes all of it, away from the fixed one: only a (-1, 0), only
// b (0, 1).
void factors(const CollisionBody *a, const CollisionBody *b, float *fa, float *fb)
{
    // If neither body is movable both factors are 0, and separate then leaves both pushes as they
    // were.
    const bool ma = (a->flags & BODY_MOVABLE) != 0, mb = (b->flags & BODY_MOVABLE) != 0;
    *fa = ma && mb ? -0.5f : ma ? -1.0f : 0.0f;
    *fb = ma && mb ? 0.5f : mb ? 1.0f : 0.0f;
}

// One body carrying the flag is enough to switch off the response for the pair. The pair tests
// still report the contact.
bool responds(const CollisionBody *a, const CollisionBody *b)
{
    return !(a->flags & BODY_NO_RESPONSE) && !(b->flags & BODY_NO_RESPONSE);
}

// v must point from a toward b. With v = (2,0,0) and both bodies movable, a gets -1 and b gets +1
// on x. The amounts are added to push, so several contacts accumulate, and positions are not
// touched here.
void separate(CollisionBody *a, CollisionBody *b, const float v[4])
{
    if (!responds(a, b))
        return;
    float fa, fb;
    factors(a, b, &fa, &fb);
    for (int k = 0; k < 4; ++k) {
        a->push[k] += fa * v[k];
        b->push[k] += fb * v[k];
    }
}

// The box of a box shape relative to its centre, through the body's matrix.
Box shapeBox(const CollisionShape *s, const float *matrix)
{
    // In a box shape, previous holds the minimum corner and boxMax the maximum corner, both as
    // offsets from centre. Sphere shapes use the same previous field for the centre they start the
    // sweep from.
    Box box;
    for (int k = 0; k < 4; ++k) {
        box.min[k] = s->centre[k] + s->previous[k];
        box.max[k] = s->centre[k] + s->boxMax[k];
    }
    if (matrix) {
        Box t;
        box_Transform(&box, matrix, &t);
        return t;
    }
    return box;
}

// Shared by the sphere and capsule tests: a is the moving body and b owns the mesh. The sweep runs
// from previous to centre using boundRadius. Options 7 sets the three axis bits, so the centre may
// be corrected on x, y and z, and centres behind a plane are accepted too.
i32 sphereAgainstMesh(CollisionBody *a, CollisionBody *b, const CollisionShape *sphere, const CollisionMesh *mesh,
                      float climb, bool writeContact)
{
    alignas(16) float contact[4], plain[4], normal[4];
    const CollisionTriangle *tri = cmesh_SphereSweep(mesh, b->matrix, sphere->previous, sphere->centre,
                                                     sphere->boundRadius, contact, plain, normal, 7);
    if (!tri)
        return 0;
    if (responds(a, b))
        body_MeshResponse(a, b, mesh, contact, normal, tri, sphere->boundRadius, climb, sphere->centre);
    // The contact is recorded on the mesh's body even when a flag suppresses the response.
    if (writeContact) {
        memcpy(b->contact, plain, 16);
        memcpy(b->contactNormal, normal, 16);
    }
    return 1;
}

} // namespace

// Finds the crossing nearest to p0 by keeping the smallest parameter along the segment, 0 at p0
// and 1 at p1. The mesh is only offset by its position here, with no rotation. The result is the
// triangle hit, with the crossing point in out.
const CollisionTriangle *cmesh_SegmentQuery(const CollisionMesh *mesh, float out[4], const float p0[4],
                                            const float p1[4], u32 options)
{
    ++stat(STAT_SEGMENT_QUERIES);
    // Must come before forCells, which treats nodes bearing the current stamp as reached by this
    // query.
    ++g_collisionStamp;
    float q0[4], d[4], q1[4];
    for (int k = 0; k < 4; ++k) {
        q0[k] = p0[k] - mesh->position[k];
        d[k] = (p1[k] - mesh->position[k]) - q0[k];
        q1[k] = q0[k] + d[k];
    }
    float best = 1.0f, hit[4] = {0, 0, 0, 0};
    const CollisionTriangle *found = nullptr;
    forCells(
        mesh, STAT_SEGMENT_NODES, true, [&](const Box *box) { return box_TestSegment(box, q0, q1) != 0; },
        [&](u32 c) {
            for (i32 i = 0; i < mesh->cellTriangleCount[c]; ++i) {
                const CollisionTriangle *t = &mesh->triangles[mesh->cellFirstTriangle[c] + i];
                ++stat(STAT_SEGMENT_TRIANGLES);
                const float den = dot3(t->plane, d);
                // The segment runs almost parallel to the plane, and dividing by such a small
                // value would give a meaningless parameter.
                if (fabsf(den) <= 1e-5f)
                    continue;
                // For a segment from z = 10 to z = 0 and the plane z = 4 with normal (0,0,1): den
                // = -10 and tt = -(10 - 4) / -10 = 0.6, which puts the crossing at z = 4.
                const float tt = -(dot3(t->plane, q0) + t->plane[3]) / den;
                if (tt < 0 || tt > best)
                    continue;
                ++stat(STAT_SEGMENT_CROSSINGS);
                float x[4];
                for (int k = 0; k < 4; ++k)
                    x[k] = q0[k] + tt * d[k];
                if (tri_ContainsPoint(x, t->corners[0], t->corners[1], t->corners[2])) {
                    // The !found part admits a first hit exactly at the end of the segment, where
                    // tt equals the initial best of 1. On later ties the triangle found first
                    // stays.
                    if (tt < best || !found) {
                        memcpy(hit, x, 16);
                        found = t;
                        best = fabsf(tt);
                    }
                    // Bit 0x1 ends the scan of the current cell only. The remaining cells are
                    // still searched and may replace the hit with a nearer one.
                    if (options & 0x1)
                        break;
                }
            }
            return true;
        });
    if (found) {
        for (int k = 0; k < 4; ++k)
            out[k] = hit[k] + mesh->position[k];
        return found;
    }
    // On a miss out receives the segment's end, so it is written either way; the return value
    // tells the cases apart.
    memcpy(out, p1, 16);
    return nullptr;
}

// Pushes the sphere out of the triangles one after another: each contact shifts q, and the
// following triangles are tested against the shifted centre, so triangle order affects the result.
// Returns the last triangle that counted, the corrected centre in out and the normalised sum of
// the plane normals. Without a contact it returns null, zeroes normal and outPlain and leaves out
// unwritten.
const CollisionTriangle *cmesh_SphereQuery(const CollisionMesh *mesh, const float *matrix, const float p[4], float r,
                                           float out[4], float outPlain[4], float normal[4], u32 options)
{
    memset(normal, 0, 16);
    memset(outPlain, 0, 16);
    // Bit 0x4 has two effects: it accepts centres up to r behind a plane, and further down it
    // allows the correction on z. Without it only centres in front of the plane count.
    const float lower = (options & 0x4) ? -r : 0.0f;
    float q[4];
    if (matrix) {
        // Takes p into mesh space by removing the translation and applying the transposed 3x3
        // part. That undoes the matrix only if this part is a pure rotation. With a matrix,
        // mesh->position is not used.
        const float t[3] = {p[0] - matrix[12], p[1] - matrix[13], p[2] - matrix[14]};
        for (int k = 0; k < 3; ++k)
            q[k] = matrix[k] * t[0] + matrix[4 + k] * t[1] + matrix[8 + k] * t[2];
    } else {
        for (int k = 0; k < 3; ++k)
            q[k] = p[k] - mesh->position[k];
    }
    q[3] = 1;
    ++g_collisionStamp;
    const CollisionTriangle *last = nullptr;
    // A normal component must exceed its limit before it moves the centre, and z needs a larger
    // one than x or y. A unit normal always passes on some axis: three components at their limits
    // give a squared length of only 0.0625 + 0.0625 + 0.25 = 0.375.
    const float threshold[3] = {0.25f, 0.25f, 0.5f};
    forCells(
        mesh, STAT_SPHERE_NODES, false, [&](const Box *box) { return box_TestSphere(box, q, r) != 0; },
        [&](u32 c) {
            ++stat(STAT_SPHERE_CELLS);
            for (i32 i = 0; i < mesh->cellTriangleCount[c]; ++i) {
                const CollisionTriangle *t = &mesh->triangles[mesh->cellFirstTriangle[c] + i];
                ++stat(STAT_SPHERE_TRIANGLES);
                // Signed distance to the plane, a cheap rejection before the costlier triangle
                // distance. It is a true distance only when the plane normal has unit length.
                const float s = dot3(t->plane, q) + t->plane[3];
                if (!(lower < s && s < r))
                    continue;
                const float d2 = triangleDistance2(q, t->corners[0], t->corners[1], t->corners[2]);
                if (d2 >= r * r)
                    continue;
                ++stat(STAT_SPHERE_CONTACTS);
                // Depth is measured to the closest point of the triangle, not to its plane. With r
                // = 1, a distance of 0.5 and the normal (0.6,0,0.8), the centre moves by
                // (0.3,0,0.4) if the x and z bits are set.
                const float depth = r - sqrtf(d2);
                bool noted = false;
                for (int k = 0; k < 3; ++k)
                    if (fabsf(t->plane[k]) > threshold[k]) {
                        if (options & (1u << k))
                            q[k] += depth * t->plane[k];
                        // Set even if the option bit for this axis is off, so a contact can be
                        // reported without moving the centre.
                        noted = true;
                    }
                if (noted) {
                    for (int k = 0; k < 3; ++k)
                        normal[k] += t->plane[k];
                    last = t;
                }
            }
            return true;
        });
    if (!last)
        return nullptr;
    const float len2 = dot3(normal, normal);
    // Opposing normals can cancel to zero; the sum is then left at zero instead of being divided
    // by its length.
    if (len2 > 0) {
        const float inv = 1.0f / sqrtf(len2);
        for (int k = 0; k < 3; ++k)
            normal[k] *= inv;
    }
    normal[3] = 0;
    if (matrix) {
        // The rotated normal is built in a temporary because each of its components needs all
        // three old ones.
        float n[3];
        for (int k = 0; k < 3; ++k) {
            out[k] = matrix[4 * k] * q[0] + matrix[4 * k + 1] * q[1] + matrix[4 * k + 2] * q[2] + matrix[12 + k];
            n[k] = matrix[4 * k] * normal[0] + matrix[4 * k + 1] * normal[1] + matrix[4 * k + 2] * normal[2];
        }
        out[3] = 0;
        memcpy(normal, n, 12);
    } else {
        for (int k = 0; k < 4; ++k)
            out[k] = q[k] + mesh->position[k];
        // Only this branch fills outPlain; for a mesh with a matrix it keeps the zeros written at
        // the start.
        memcpy(outPlain, out, 16);
    }
    return last;
}

// Runs a full sphere query at points spaced r apart, starting at from, and returns the first that
// touches. The outputs therefore describe the earliest contact found, not the situation at to.
const CollisionTriangle *cmesh_SphereSweep(const CollisionMesh *mesh, const float *matrix, const float from[4],
                                           const float to[4], float r, float out[4], float outPlain[4], float normal[4],
                                           u32 options)
{
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float L = sqrtf(dot3(d, d));
    // A move no longer than the radius needs just one query at the end point. This also catches a
    // sphere that has not moved, whose L of 0 would otherwise be a divisor.
    if (L <= r)
        return cmesh_SphereQuery(mesh, matrix, to, r, out, outPlain, normal, options);
    const float scale = r / L;
    const u32 count = (u32)(2 * L / r) + 1;
    for (u32 i = 0; i < count; ++i) {
        float p[4];
        for (int k = 0; k < 3; ++k)
            p[k] = from[k] + (float)i * d[k] * scale;
        p[3] = from[3];
        if (const CollisionTriangle *t = cmesh_SphereQuery(mesh, matrix, p, r, out, outPlain, normal, options))
            return t;
    }
    return nullptr;
}

// The comparison is strict, so spheres that merely touch do not overlap.
i32 body_BoundsOverlap(const BodyProps *a, const BodyProps *b)
{
    const float d[3] = {b->boundCentre[0] - a->boundCentre[0], b->boundCentre[1] - a->boundCentre[1],
                        b->boundCentre[2] - a->boundCentre[2]};
    return sqrtf(dot3(d, d)) < a->boundRadius + b->boundRadius;
}

// Elastic collision along the line between the two positions; velocity across that line is
// unchanged. For masses 1 and 3 with va = 2 and vb = 0: na = -2 * 2 / 4 = -1 and nb = 2 * 1 * 2 /
// 4 = 1, so momentum stays at 2. Equal masses swap their speeds along the line.
void body_ElasticResponse(CollisionBody *a, CollisionBody *b, const float posA[4], const float posB[4])
{
    float n[3] = {posB[0] - posA[0], posB[1] - posA[1], posB[2] - posA[2]};
    const float len = sqrtf(dot3(n, n));
    // A body without props counts as mass 1.
    const float ma = a->props ? a->props->mass : 1, mb = b->props ? b->props->mass : 1;
    // Coincident positions give no direction, and a mass sum of zero cannot be divided by;
    // velocities then stay as they are.
    if (len <= 0 || ma + mb <= 0)
        return;
    for (int k = 0; k < 3; ++k)
        n[k] /= len;
    const float va = dot3(a->velocity, n), vb = dot3(b->velocity, n);
    const float na = ((ma - mb) * va + 2 * mb * vb) / (ma + mb);
    const float nb = ((mb - ma) * vb + 2 * ma * va) / (ma + mb);
    for (int k = 0; k < 3; ++k) {
        a->velocity[k] += (na - va) * n[k];
        b->velocity[k] += (nb - vb) * n[k];
    }
}

// Adds the whole correction from position to contact to the mover's push; the mesh's body is not
// moved. Friction and bounce come from the mesh's body, and both are 0 when it has no props.
void body_MeshResponse(CollisionBody *mover, CollisionBody *meshBody, const CollisionMesh *mesh, const float contact[4],
                       const float normal[4], const CollisionTriangle *triangle, float r, float climb,
                       const float position[4])
{
    float p[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = contact[k] - position[k];
        mover->push[k] += p[k];
    }
    const BodyProps *props = meshBody->props;
    const float friction = props ? props->friction : 0, bounce = props ? props->bounce : 0;
    float *v = mover->velocity;
    if (friction >= 1) {
        memset(v, 0, 16);
    } else if (dot3(mover->push, mover->push) <= (0.01f * r) * (0.01f * r)) {
        for (int k = 0; k < 4; ++k)
            v[k] *= 0.5f;
    } else {
        // A bounce of 0.5 cancels the normal part of the velocity and 1 mirrors it. With v =
        // (1,0,-2) and normal (0,0,1), vn is -2: bounce 0.5 adds 2 and leaves z at 0, bounce 1
        // adds 4 and gives z = 2.
        const float vn = dot3(v, normal);
        for (int k = 0; k < 3; ++k)
            v[k] += normal[k] * (-2 * vn * bounce);
        if (friction > 0)
            for (int k = 0; k < 4; ++k)
                v[k] -= v[k] * friction;
    }
    const float nz = fabsf(triangle->plane[2]);
    // Stepping up needs a correction with a sideways part and a triangle that is not too steep.
    // Above 0.9 the step is always taken; between 0.5 and 0.9 a vertical probe has to hit the mesh
    // first.
    if ((mover->flags & BODY_STEPS_UP) && (p[0] != 0 || p[1] != 0) && nz > 0.5f) {
        bool step = nz > 0.9f;
        if (!step) {
            // The probe runs downward along z. With position z = 5, r = 1 and climb = 1 it goes
            // from 7 to 4.
            const float top[4] = {position[0], position[1], position[2] + r + climb, position[3]};
            const float bottom[4] = {position[0], position[1], position[2] - r, position[3]};
            float hit[4];
            step = cmesh_SegmentQuery(mesh, hit, top, bottom, 0) != nullptr;
        }
        if (step)
            mover->push[2] += r;
    }
}

// Separates the spheres along the line of centres, then exchanges velocity. Unlike the other pair
// tests between shapes, it also refreshes the angles of bodies that have a matrix.
i32 pair_SphereSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *A = static_cast<const CollisionShape *>(sa), *B = static_cast<const CollisionShape *>(sb);
    float d[4];
    for (int k = 0; k < 4; ++k)
        d[k] = B->centre[k] - A->centre[k];
    const float len2 = dot3(d, d) + d[3] * d[3];
    // len2 times its approximate reciprocal root is an approximate length. The zero case is split
    // off because the reciprocal root has no finite value there.
    const float dist = len2 > 0 ? len2 * math_RsqrtApprox(len2) : 0;
    const float sum = A->boundRadius + B->boundRadius;
    if (!(dist < sum))
        return 0;
    if (!responds(a, b))
        return 1;
    // Centres 3 apart with radii 2 and 2 give sum - dist = 1, so two movable bodies get 0.5 each.
    // Coincident centres offer no direction, and v stays zero.
    float v[4] = {0, 0, 0, 0};
    if (dist > 0)
        for (int k = 0; k < 4; ++k)
            v[k] = d[k] / dist * (sum - dist);
    separate(a, b, v);
    // The collision line is taken between the pushed centres, so separate has to run first.
    float pa[4], pb[4];
    for (int k = 0; k < 4; ++k) {
        pa[k] = a->push[k] + A->centre[k];
        pb[k] = b->push[k] + B->centre[k];
    }
    body_ElasticResponse(a, b, pa, pb);
    if (a->matrix)
        matrix_ToEuler(a->angles, a->matrix);
    if (b->matrix)
        matrix_ToEuler(b->angles, b->matrix);
    return 1;
}

// Detection only: no push, velocity or contact is written, and the box is placed by its shape's
// centre alone.
i32 pair_BoxSphere(CollisionBody *a, CollisionBody *, void *sa, void *sb)
{
    const CollisionShape *box = static_cast<const CollisionShape *>(sa), *s = static_cast<const CollisionShape *>(sb);
    Box b;
    for (int k = 0; k < 4; ++k) {
        b.min[k] = box->centre[k] + box->previous[k];
        b.max[k] = box->centre[k] + box->boxMax[k];
    }
    (void)a;
    return box_TestSphere(&b, s->centre, s->boundRadius);
}

// Swaps bodies and shapes together, so that each shape reaches the parameter whose cast fits it.
// The other mirrored pair functions do the same.
i32 pair_SphereBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb) { return pair_BoxSphere(b, a, sb, sa); }

i32 pair_BoxBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const Box A = shapeBox(static_cast<const CollisionShape *>(sa), a->matrix);
    const Box B = shapeBox(static_cast<const CollisionShape *>(sb), b->matrix);
    if (!box_TestBox(&A, &B))
        return 0;
    // The smaller overlap on each axis is the one that separates the boxes.
    float v[4] = {0, 0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // While the boxes overlap e1 is positive and e2 negative, so the sign of v carries the
        // direction. A from 0 to 4 and B from 3 to 8 give e1 = 1 and e2 = -8; v = 1 sends b up and
        // a down the axis.
        const float e1 = A.max[k] - B.min[k], e2 = A.min[k] - B.max[k];
        v[k] = fabsf(e1) <= fabsf(e2) ? e1 : e2;
    }
    separate(a, b, v);
    return 1;
}

i32 pair_CapsuleSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *cap = static_cast<const CollisionShape *>(sa), *s = static_cast<const CollisionShape *>(sb);
    float k[4];
    // The point of the capsule's axis nearest to the sphere's centre turns the rest into a sphere
    // test. It compares the radius fields, whereas the sphere and mesh tests use boundRadius.
    segment_ClosestPoint(k, cap->centre, cap->delta, s->centre);
    float d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = s->centre[i] - k[i];
    const float dist = sqrtf(dot3(d, d));
    if (!(dist < cap->radius + s->radius))
        return 0;
    float v[4] = {0, 0, 0, 0};
    if (dist > 0)
        for (int i = 0; i < 4; ++i)
            v[i] = d[i] * (cap->radius / dist);
    separate(a, b, v);
    return 1;
}

i32 pair_SphereCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    return pair_CapsuleSphere(b, a, sb, sa);
}

i32 pair_CapsuleCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *A = static_cast<const CollisionShape *>(sa), *B = static_cast<const CollisionShape *>(sb);
    float at[4], g[4];
    // g serves as the gap between the two axes, and its length is checked against the summed
    // radii. Its direction is handed on to separate, which expects it to point from a to b.
    segment_ClosestPoints(at, g, A->centre, A->delta, B->centre, B->delta);
    const float len = sqrtf(dot3(g, g));
    if (!(len < A->radius + B->radius))
        return 0;
    float v[4] = {0, 0, 0, 0};
    if (len > 0)
        for (int i = 0; i < 3; ++i)
            v[i] = g[i] * (A->radius / len);
    separate(a, b, v);
    return 1;
}

i32 pair_SphereMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *s = static_cast<const CollisionShape *>(sa);
    // The sphere's own radius is the climb height for stepping up, and the contact is recorded on
    // the mesh's body.
    return sphereAgainstMesh(a, b, s, static_cast<const CollisionMesh *>(sb), s->boundRadius, true);
}

i32 pair_MeshSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb) { return pair_SphereMesh(b, a, sb, sa); }

i32 pair_CapsuleMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *s = static_cast<const CollisionShape *>(sa);
    // The capsule is swept as a sphere around its centre. The length of its axis becomes the climb
    // height, and no contact is recorded on the mesh's body.
    return sphereAgainstMesh(a, b, s, static_cast<const CollisionMesh *>(sb), sqrtf(dot3(s->delta, s->delta)), false);
}

i32 pair_MeshCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb) { return pair_CapsuleMesh(b, a, sb, sa); }

// Stands a sphere in for the box, built around the middle of the transformed box with its shortest
// side as radius: a box of 2 by 4 by 6 gives radius 2.
i32 pair_BoxMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    const CollisionShape *box = static_cast<const CollisionShape *>(sa);
    Box bx;
    for (int k = 0; k < 4; ++k) {
        bx.min[k] = box->previous[k];
        bx.max[k] = box->boxMax[k];
    }
    if (a->matrix) {
        Box t;
        box_Transform(&bx, a->matrix, &t);
        bx = t;
    }
    CollisionShape sphere;
    memset(&sphere, 0, sizeof sphere);
    float smallest = fabsf(bx.max[0] - bx.min[0]);
    for (int k = 1; k < 3; ++k)
        smallest = fminf(smallest, fabsf(bx.max[k] - bx.min[k]));
    sphere.radius = sphere.boundRadius = smallest;
    // Equal centre and previous make the sweep length 0, so the mesh is queried once at this spot.
    for (int k = 0; k < 4; ++k)
        sphere.centre[k] = sphere.previous[k] = (bx.min[k] + bx.max[k]) * 0.5f;
    // The push, velocity and contact record are written by this call; its return value is not
    // passed on.
    pair_SphereMesh(a, b, &sphere, sb);
    return 0;
}

i32 pair_MeshBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb) { return pair_BoxMesh(b, a, sb, sa); }

i32 pair_MeshMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb)
{
    // Both bodies need props, and their bounding spheres must overlap before any triangle is
    // looked at.
    if (!a->props || !b->props || !body_BoundsOverlap(a->props, b->props))
        return 0;
    // The larger body moves as its bounding sphere against the other's mesh.
    const bool bLarger = b->props->size > a->props->size;
    CollisionBody *mover = bLarger ? b : a, *fixed = bLarger ? a : b;
    CollisionShape sphere;
    memset(&sphere, 0, sizeof sphere);
    sphere.radius = sphere.boundRadius = mover->props->boundRadius;
    memcpy(sphere.centre, mover->props->boundCentre, 16);
    memcpy(sphere.previous, mover->props->boundCentre, 16);
    return pair_SphereMesh(mover, fixed, &sphere, bLarger ? sa : sb);
}

// Rows give the kind of the first shape and columns that of the second, in the order sphere, box,
// mesh, capsule. The functions cast their void pointers unchecked, so the indices must match the
// real shapes. The last two columns are null and have to be tested before a call. Capsule against
// box uses the sphere functions, which read the capsule's centre and boundRadius.
const CollisionPairFn collisionPairTable[4][6] = {
    {pair_SphereSphere, pair_SphereBox, pair_SphereMesh, pair_SphereCapsule, nullptr, nullptr},
    {pair_BoxSphere, pair_BoxBox, pair_BoxMesh, pair_BoxSphere, nullptr, nullptr},
    {pair_MeshSphere, pair_MeshBox, pair_MeshMesh, pair_MeshCapsule, nullptr, nullptr},
    {pair_CapsuleSphere, pair_SphereBox, pair_CapsuleMesh, pair_CapsuleCapsule, nullptr, nullptr},
};
