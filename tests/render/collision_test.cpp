// The collision library on a small cell mesh: segment and sphere queries
// with and without the box tree, the statistics counters, and the pair
// tests' pushes and velocity changes for each kind of pair.
#include <gtest/gtest.h>

#include "collision.h"
#include "render_state.h"

#include <math.h>
#include <string.h>

namespace {

// Two cells side by side: cell 0 a floor square x 0..2, y 0..2 at z = 0
// with a roof triangle over it at z = 1; cell 1 a floor square x 2..4 and a
// wall at x = 4; apart from them cell 2, a ramp rising along x from x = 10
// (normal (-0.6, 0, 0.8)).
struct CellMesh {
    alignas(16) float corners[8][3][4];
    CollisionTriangle triangles[8];
    i32 counts[3] = {3, 4, 1};
    i32 first[3] = {0, 3, 7};
    Box boxes[3];
    CollisionTreeNode nodes[4];
    CollisionTreeNode *leaves[3];
    CollisionTree tree;
    CollisionMesh mesh;

    explicit CellMesh(bool withTree)
    {
        memset(corners, 0, sizeof corners);
        const float tris[8][3][3] = {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}},
                                     {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}},
                                     {{0, 0, 1}, {2, 2, 1}, {2, 0, 1}},
                                     {{2, 0, 0}, {4, 0, 0}, {4, 2, 0}},
                                     {{2, 0, 0}, {4, 2, 0}, {2, 2, 0}},
                                     // Cell 1 also holds a wall at x = 4 facing -x.
                                     {{4, 0, 0}, {4, 2, 2}, {4, 2, 0}},
                                     {{4, 0, 0}, {4, 0, 2}, {4, 2, 2}},
                                     {{10, 0, 0}, {12, 0, 1.5f}, {12, 2, 1.5f}}};
        for (int t = 0; t < 8; ++t) {
            for (int c = 0; c < 3; ++c)
                memcpy(corners[t][c], tris[t][c], 12);
            float e1[3], e2[3], n[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = tris[t][1][k] - tris[t][0][k];
                e2[k] = tris[t][2][k] - tris[t][0][k];
            }
            n[0] = e1[1] * e2[2] - e1[2] * e2[1];
            n[1] = e1[2] * e2[0] - e1[0] * e2[2];
            n[2] = e1[0] * e2[1] - e1[1] * e2[0];
            const float len = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int k = 0; k < 3; ++k)
                triangles[t].plane[k] = n[k] / len;
            triangles[t].plane[3] = -(triangles[t].plane[0] * tris[t][0][0] + triangles[t].plane[1] * tris[t][0][1] +
                                      triangles[t].plane[2] * tris[t][0][2]);
            triangles[t].corners = corners[t];
        }
        boxes[0] = Box{{0, 0, 0, 0}, {2, 2, 1, 0}};
        boxes[1] = Box{{2, 0, 0, 0}, {4, 2, 2, 0}};
        boxes[2] = Box{{10, 0, 0, 0}, {12, 2, 1.5f, 0}};
        memset(nodes, 0, sizeof nodes);
        nodes[0].box = Box{{0, 0, 0, 0}, {12, 2, 2, 0}};
        nodes[0].children[0] = &nodes[1];
        nodes[0].children[1] = &nodes[2];
        nodes[0].children[2] = &nodes[3];
        nodes[0].childCount = 3;
        nodes[1].box = boxes[0];
        nodes[2].box = boxes[1];
        nodes[3].box = boxes[2];
        leaves[0] = &nodes[1];
        leaves[1] = &nodes[2];
        leaves[2] = &nodes[3];
        tree.leaves = leaves;
        tree.root = &nodes[0];
        memset(&mesh, 0, sizeof mesh);
        mesh.cellCount = 3;
        mesh.triangles = triangles;
        mesh.cellTriangleCount = counts;
        mesh.cellFirstTriangle = first;
        mesh.cellBoxes = boxes;
        mesh.tree = withTree ? &tree : nullptr;
    }
};

class Collision : public ::testing::Test {
protected:
    void SetUp() override { memset(&g_renderState.stats, 0, sizeof g_renderState.stats); }
    u32 stat(int i) { return g_renderState.stats.collision[i]; }
};

struct SegmentCase {
    float p0[4], p1[4];
    int triangle; // -1: nothing crossed
    float hit[3];
};

TEST_F(Collision, SegmentQueriesGiveTheNearestCrossingWithAndWithoutTheTree)
{
    const SegmentCase cases[] = {
        {{1.5f, 0.5f, 3, 1}, {1.5f, 0.5f, -1, 1}, 2, {1.5f, 0.5f, 1}}, // roof before floor
        {{0.5f, 1.5f, 0.5f, 1}, {0.5f, 1.5f, -1, 1}, 1, {0.5f, 1.5f, 0}},
        {{3, 1, 1, 1}, {3, 1, -1, 1}, 3, {3, 1, 0}},
        {{3, 1.5f, 1, 1}, {5, 1.5f, 1, 1}, 5, {4, 1.5f, 1}}, // the wall
        {{3, 1, 1, 1}, {3, 1, 0.5f, 1}, -1, {3, 1, 0.5f}},   // stops short
        {{1, 1, 5, 1}, {3, 1, 5, 1}, -1, {3, 1, 5}},         // parallel, above
    };
    for (bool withTree : {false, true}) {
        CellMesh m(withTree);
        for (const SegmentCase &c : cases) {
            float out[4];
            const CollisionTriangle *t = cmesh_SegmentQuery(&m.mesh, out, c.p0, c.p1, 0);
            EXPECT_EQ(t, c.triangle < 0 ? nullptr : &m.triangles[c.triangle]) << withTree << " " << c.triangle;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k], c.hit[k], 1e-5) << withTree << " " << c.triangle;
        }
    }
    // The mesh's offset moves the query.
    CellMesh m(true);
    m.mesh.position[0] = 10;
    const float p0[4] = {13, 1, 1, 1}, p1[4] = {13, 1, -1, 1};
    float out[4];
    EXPECT_EQ(cmesh_SegmentQuery(&m.mesh, out, p0, p1, 0), &m.triangles[3]);
    EXPECT_NEAR(out[0], 13, 1e-5);
}

TEST_F(Collision, SegmentCountersAndTreeStamps)
{
    CellMesh flat(false);
    const float p0[4] = {3, 1, 1, 1}, p1[4] = {3, 1, -1, 1};
    float out[4];
    cmesh_SegmentQuery(&flat.mesh, out, p0, p1, 0);
    EXPECT_EQ(stat(STAT_SEGMENT_QUERIES), 1u);
    // Only cell 1 (x 2..4) reaches x = 3.
    EXPECT_EQ(stat(STAT_SEGMENT_TRIANGLES), 4u);
    EXPECT_EQ(stat(STAT_SEGMENT_NODES), 0u);
    EXPECT_EQ(stat(STAT_SEGMENT_CROSSINGS), 2u); // the two floor triangles' plane; the walls are parallel

    CellMesh treed(true);
    memset(&g_renderState.stats, 0, sizeof g_renderState.stats);
    cmesh_SegmentQuery(&treed.mesh, out, p0, p1, 0);
    // Root and its three children tested; the untouched cells keep old stamps.
    EXPECT_EQ(stat(STAT_SEGMENT_NODES), 4u);
    EXPECT_NE(treed.nodes[3].stamp, g_collisionStamp);
    EXPECT_EQ(treed.nodes[2].stamp, g_collisionStamp);
    EXPECT_NE(treed.nodes[1].stamp, g_collisionStamp);
    EXPECT_EQ(stat(STAT_SEGMENT_TRIANGLES), 4u);
}

TEST_F(Collision, ASphereOnTheFloorIsPushedUpOnlyAlongAllowedAxes)
{
    for (bool withTree : {false, true}) {
        CellMesh m(withTree);
        const float p[4] = {3, 1, 0.5f, 1};
        float out[4] = {-9, -9, -9, -9}, plain[4], normal[4];
        const CollisionTriangle *t = cmesh_SphereQuery(&m.mesh, nullptr, p, 1, out, plain, normal, 7);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t == &m.triangles[3] || t == &m.triangles[4]);
        EXPECT_NEAR(out[2], 1, 1e-5);
        EXPECT_EQ(memcmp(out, plain, 16), 0);
        EXPECT_NEAR(normal[2], 1, 1e-5);
        EXPECT_EQ(normal[3], 0.0f);

        t = cmesh_SphereQuery(&m.mesh, nullptr, p, 1, out, plain, normal, 3);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(out[2], 0.5f, 1e-5);
        EXPECT_NEAR(normal[2], 1, 1e-5);

        // Far from every triangle: nothing, and out is not written.
        const float away[4] = {3, 1, 1.5f, 1};
        float untouched[4] = {-9, -9, -9, -9};
        EXPECT_EQ(cmesh_SphereQuery(&m.mesh, nullptr, away, 0.4f, untouched, plain, normal, 7), nullptr);
        EXPECT_EQ(untouched[0], -9.0f);
    }
    // Through a body matrix (a translation by 10 along x): out in world
    // space with w = 0, and no plain point.
    CellMesh m(true);
    float matrix[16];
    matrix_Identity(matrix);
    matrix[12] = 10;
    const float p[4] = {13, 1, 0.5f, 1};
    float out[4], plain[4] = {1, 1, 1, 1}, normal[4];
    ASSERT_NE(cmesh_SphereQuery(&m.mesh, matrix, p, 1, out, plain, normal, 7), nullptr);
    EXPECT_NEAR(out[0], 13, 1e-5);
    EXPECT_NEAR(out[2], 1, 1e-5);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(plain[0], 0.0f);
    EXPECT_GT(stat(STAT_SPHERE_CONTACTS), 0u);
    EXPECT_GT(stat(STAT_SPHERE_CELLS), 0u);
    EXPECT_GT(stat(STAT_SPHERE_TRIANGLES), 0u);
    EXPECT_GT(stat(STAT_SPHERE_NODES), 0u);
}

TEST_F(Collision, SweepsStepTowardTheTarget)
{
    CellMesh m(true);
    const float from[4] = {3, 1, 3, 1}, to[4] = {3, 1, 0.5f, 1};
    float out[4], plain[4], normal[4];
    ASSERT_NE(cmesh_SphereSweep(&m.mesh, nullptr, from, to, 1, out, plain, normal, 7), nullptr);
    EXPECT_NEAR(out[2], 1, 1e-5);
    // A sweep that ends above the floor finds nothing.
    const float high[4] = {3, 1, 8, 1}, stop[4] = {3, 1, 6, 1};
    EXPECT_EQ(cmesh_SphereSweep(&m.mesh, nullptr, high, stop, 0.5f, out, plain, normal, 7), nullptr);
}

BodyProps props(float mass = 1, float friction = 0, float bounce = 1)
{
    BodyProps p;
    memset(&p, 0, sizeof p);
    p.mass = mass;
    p.friction = friction;
    p.bounce = bounce;
    p.size = 1;
    p.boundRadius = 1;
    return p;
}

CollisionBody body(BodyProps *p, u32 flags)
{
    CollisionBody b;
    memset(&b, 0, sizeof b);
    b.props = p;
    b.flags = flags;
    return b;
}

CollisionShape sphereAt(float x, float y, float z, float r)
{
    CollisionShape s;
    memset(&s, 0, sizeof s);
    s.radius = s.boundRadius = r;
    s.centre[0] = s.previous[0] = x;
    s.centre[1] = s.previous[1] = y;
    s.centre[2] = s.previous[2] = z;
    return s;
}

TEST_F(Collision, SpheresSeparateAndExchangeVelocities)
{
    BodyProps pa = props(), pb = props();
    CollisionBody a = body(&pa, BODY_MOVABLE), b = body(&pb, BODY_MOVABLE);
    a.velocity[0] = 1;
    b.velocity[0] = -3;
    a.velocity[1] = 5;
    CollisionShape sa = sphereAt(0, 0, 0, 1), sb = sphereAt(1.5f, 0, 0, 1);
    EXPECT_EQ(collisionPairTable[SHAPE_SPHERE][SHAPE_SPHERE](&a, &b, &sa, &sb), 1);
    EXPECT_NEAR(a.push[0], -0.25f, 2e-3);
    EXPECT_NEAR(b.push[0], 0.25f, 2e-3);
    EXPECT_NEAR(a.velocity[0], -3, 1e-4);
    EXPECT_NEAR(b.velocity[0], 1, 1e-4);
    EXPECT_EQ(a.velocity[1], 5.0f); // across the line of centres: kept

    // A fixed partner: only the movable body moves, away from it.
    CollisionBody c = body(&pa, BODY_MOVABLE), wall = body(&pb, 0);
    EXPECT_EQ(pair_SphereSphere(&c, &wall, &sa, &sb), 1);
    EXPECT_NEAR(c.push[0], -0.5f, 4e-3);
    EXPECT_EQ(wall.push[0], 0.0f);
    CollisionBody d = body(&pa, 0), mover = body(&pb, BODY_MOVABLE);
    EXPECT_EQ(pair_SphereSphere(&d, &mover, &sa, &sb), 1);
    EXPECT_NEAR(mover.push[0], 0.5f, 4e-3);

    // 0x400: reported, nothing moves or slows.
    CollisionBody e = body(&pa, BODY_MOVABLE | BODY_NO_RESPONSE), f = body(&pb, BODY_MOVABLE);
    e.velocity[0] = 1;
    EXPECT_EQ(pair_SphereSphere(&e, &f, &sa, &sb), 1);
    EXPECT_EQ(e.push[0], 0.0f);
    EXPECT_EQ(f.push[0], 0.0f);
    EXPECT_EQ(e.velocity[0], 1.0f);

    CollisionShape far = sphereAt(2.5f, 0, 0, 0.4f);
    EXPECT_EQ(pair_SphereSphere(&a, &b, &sa, &far), 0);
}

TEST_F(Collision, BoxesCapsulesAndSpheres)
{
    BodyProps p = props();
    // Box against box: overlapping by 1 on x; both movable, each moves half
    // of the smaller overlap apart on every axis.
    CollisionShape A, B;
    memset(&A, 0, sizeof A);
    memset(&B, 0, sizeof B);
    const float minA[4] = {-1, -1, -1, 0}, maxA[4] = {1, 1, 1, 0};
    memcpy(A.previous, minA, 16);
    memcpy(A.boxMax, maxA, 16);
    memcpy(B.previous, minA, 16);
    memcpy(B.boxMax, maxA, 16);
    B.centre[0] = 1;
    B.centre[1] = 1.5f;
    CollisionBody a = body(&p, BODY_MOVABLE), b = body(&p, BODY_MOVABLE);
    EXPECT_EQ(pair_BoxBox(&a, &b, &A, &B), 1);
    EXPECT_FLOAT_EQ(a.push[0], -0.5f);
    EXPECT_FLOAT_EQ(b.push[0], 0.5f);
    EXPECT_FLOAT_EQ(a.push[1], -0.25f);
    EXPECT_FLOAT_EQ(a.push[2], -1.0f); // equal overlaps: the first
    CollisionBody c = body(&p, BODY_MOVABLE | BODY_NO_RESPONSE);
    EXPECT_EQ(pair_BoxBox(&c, &b, &A, &B), 1);
    EXPECT_EQ(c.push[0], 0.0f);
    B.centre[0] = 3;
    EXPECT_EQ(pair_BoxBox(&a, &b, &A, &B), 0);

    // Box against sphere: a test only.
    CollisionShape s = sphereAt(1.5f, 0, 0, 0.6f);
    CollisionBody sb = body(&p, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_BOX][SHAPE_SPHERE](&a, &sb, &A, &s), 1);
    EXPECT_EQ(collisionPairTable[SHAPE_SPHERE][SHAPE_BOX](&sb, &a, &s, &A), 1);
    EXPECT_EQ(sb.push[0], 0.0f);
    s.centre[0] = 1.7f;
    EXPECT_EQ(pair_BoxSphere(&a, &sb, &A, &s), 0);

    // Capsule along z against a sphere beside it.
    CollisionShape cap;
    memset(&cap, 0, sizeof cap);
    cap.radius = cap.boundRadius = 1;
    cap.delta[2] = 4;
    CollisionShape ball = sphereAt(1.5f, 0, 2, 1);
    CollisionBody cb = body(&p, BODY_MOVABLE), bb = body(&p, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_CAPSULE][SHAPE_SPHERE](&cb, &bb, &cap, &ball), 1);
    EXPECT_FLOAT_EQ(cb.push[0], -0.5f);
    EXPECT_FLOAT_EQ(bb.push[0], 0.5f);
    CollisionBody cb2 = body(&p, BODY_MOVABLE), bb2 = body(&p, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_SPHERE][SHAPE_CAPSULE](&bb2, &cb2, &ball, &cap), 1);
    EXPECT_FLOAT_EQ(cb2.push[0], -0.5f);

    // Two parallel capsules 1.5 apart.
    CollisionShape cap2 = cap;
    cap2.centre[0] = 1.5f;
    CollisionBody x = body(&p, BODY_MOVABLE), y = body(&p, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_CAPSULE][SHAPE_CAPSULE](&x, &y, &cap, &cap2), 1);
    EXPECT_FLOAT_EQ(x.push[0], -0.5f);
    EXPECT_FLOAT_EQ(y.push[0], 0.5f);
    cap2.centre[0] = 2.5f;
    EXPECT_EQ(pair_CapsuleCapsule(&x, &y, &cap, &cap2), 0);
    EXPECT_EQ(collisionPairTable[0][4], nullptr);
}

TEST_F(Collision, MeshContactsPushReflectAndReport)
{
    CellMesh m(true);
    BodyProps moverProps = props(), floorProps = props(1, 0, 1);
    CollisionBody mover = body(&moverProps, BODY_MOVABLE), floor = body(&floorProps, 0);
    mover.velocity[2] = -2;
    CollisionShape s = sphereAt(3, 1, 0.5f, 1);
    s.previous[2] = 3;
    EXPECT_EQ(collisionPairTable[SHAPE_SPHERE][SHAPE_MESH](&mover, &floor, &s, &m.mesh), 1);
    EXPECT_NEAR(mover.push[2], 0.5f, 1e-5);
    EXPECT_NEAR(mover.velocity[2], 2, 1e-5);
    EXPECT_NEAR(floor.contact[2], 1, 1e-5);
    EXPECT_NEAR(floor.contactNormal[2], 1, 1e-5);

    // Friction 1 stops the body; a mesh-first pair swaps its arguments.
    floorProps.friction = 1;
    CollisionBody stopped = body(&moverProps, BODY_MOVABLE);
    stopped.velocity[2] = -2;
    EXPECT_EQ(collisionPairTable[SHAPE_MESH][SHAPE_SPHERE](&floor, &stopped, &m.mesh, &s), 1);
    EXPECT_EQ(stopped.velocity[2], 0.0f);
    // Half friction after the bounce.
    floorProps.friction = 0.5f;
    CollisionBody slowed = body(&moverProps, BODY_MOVABLE);
    slowed.velocity[2] = -2;
    pair_SphereMesh(&slowed, &floor, &s, &m.mesh);
    EXPECT_NEAR(slowed.velocity[2], 1, 1e-5);

    // 0x400: the contact is reported on the mesh body, nothing moves.
    CollisionBody ghost = body(&moverProps, BODY_MOVABLE | BODY_NO_RESPONSE), floor2 = body(&floorProps, 0);
    ghost.velocity[2] = -2;
    EXPECT_EQ(pair_SphereMesh(&ghost, &floor2, &s, &m.mesh), 1);
    EXPECT_EQ(ghost.push[2], 0.0f);
    EXPECT_EQ(ghost.velocity[2], -2.0f);
    EXPECT_NEAR(floor2.contact[2], 1, 1e-5);

    // A capsule sweeps its start sphere; the mesh body's contact is left.
    CollisionShape cap = s;
    cap.delta[2] = 2;
    CollisionBody cb = body(&moverProps, BODY_MOVABLE), floor3 = body(&floorProps, 0);
    EXPECT_EQ(collisionPairTable[SHAPE_CAPSULE][SHAPE_MESH](&cb, &floor3, &cap, &m.mesh), 1);
    EXPECT_NEAR(cb.push[2], 0.5f, 1e-5);
    EXPECT_EQ(floor3.contact[2], 0.0f);

    // A box becomes a sphere of its smallest extent and reports nothing.
    CollisionShape box;
    memset(&box, 0, sizeof box);
    const float lo[4] = {2.5f, 0.5f, -0.5f, 1}, hi[4] = {3.5f, 1.5f, 0.5f, 1};
    memcpy(box.previous, lo, 16);
    memcpy(box.boxMax, hi, 16);
    CollisionBody bx = body(&moverProps, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_BOX][SHAPE_MESH](&bx, &floor3, &box, &m.mesh), 0);
    EXPECT_NEAR(bx.push[2], 1, 1e-5);
}

TEST_F(Collision, WallsPushBackAndRampsAreSteppedUp)
{
    CellMesh m(true);
    BodyProps p = props(1, 0, 0);
    CollisionBody walker = body(&p, BODY_MOVABLE | BODY_STEPS_UP), wall = body(&p, 0);
    // The sphere above the floor, against the wall at x = 4 (normal -x).
    CollisionShape s = sphereAt(3.5f, 1, 1.2f, 0.6f);
    EXPECT_EQ(pair_SphereMesh(&walker, &wall, &s, &m.mesh), 1);
    EXPECT_LT(walker.push[0], 0.0f);
    // The wall's normal has no z: no step.
    EXPECT_EQ(walker.push[2], 0.0f);

    // Against the ramp: pushed back and up out of it; a body that may step
    // up also climbs by its radius, since a segment from above meets the
    // ramp under it.
    CollisionShape onRamp = sphereAt(11, 1, 1.2f, 0.6f);
    CollisionBody climber = body(&p, BODY_MOVABLE | BODY_STEPS_UP), plain = body(&p, BODY_MOVABLE);
    EXPECT_EQ(pair_SphereMesh(&plain, &wall, &onRamp, &m.mesh), 1);
    EXPECT_NEAR(plain.push[0], -0.144f, 1e-4);
    EXPECT_NEAR(plain.push[2], 0.192f, 1e-4);
    EXPECT_EQ(pair_SphereMesh(&climber, &wall, &onRamp, &m.mesh), 1);
    EXPECT_NEAR(climber.push[2], 0.192f + 0.6f, 1e-4);
}

TEST_F(Collision, MeshAgainstMeshNeedsOverlappingBounds)
{
    CellMesh floorMesh(true), other(true);
    BodyProps pa = props(), pb = props();
    pb.size = 2;
    pb.boundCentre[0] = 3;
    pb.boundCentre[1] = 1;
    pb.boundCentre[2] = 0.5f;
    pa.boundCentre[0] = 30;
    CollisionBody a = body(&pa, 0), b = body(&pb, BODY_MOVABLE);
    EXPECT_EQ(collisionPairTable[SHAPE_MESH][SHAPE_MESH](&a, &b, &floorMesh.mesh, &other.mesh), 0);
    pa.boundCentre[0] = 2;
    // The larger body (b) moves as its bounding sphere against a's mesh.
    EXPECT_EQ(pair_MeshMesh(&a, &b, &floorMesh.mesh, &other.mesh), 1);
    EXPECT_NEAR(b.push[2], 0.5f, 1e-5);
    EXPECT_EQ(a.push[2], 0.0f);
}

} // namespace
