// Collision tests between moving bodies: shapes of four kinds (sphere, box,
// triangle mesh in cells with an optional eight-way box tree, capsule), a
// table of pair tests that apply their responses, and segment and sphere
// queries against cell meshes. Bodies, shapes and meshes belong to their
// owner; the library allocates nothing.
#ifndef ORQ_COLLISION_H
#define ORQ_COLLISION_H

#include "orq_math.h"

// ShapeKind: the row and column of the pair table.
enum ShapeKind : u32 {
    SHAPE_SPHERE = 0,
    SHAPE_BOX = 1,
    SHAPE_MESH = 2,
    SHAPE_CAPSULE = 3,
};

// CollisionBody.flags.
enum CollisionBodyFlags : u32 {
    BODY_MOVABLE = 0x8,
    BODY_STEPS_UP = 0x20,     // may step up onto what it walks against
    BODY_NO_RESPONSE = 0x400, // contacts are reported but nothing moves
};

// Sphere, box and capsule; each test reads the fields of its kinds.
struct CollisionShape {
    float radius;      // what the capsule tests read
    float boundRadius; // what the sphere, box and mesh tests read
    float centre[4];   // sphere or box centre, capsule start
    float previous[4]; // centre before this step; a box's minimum corner
    float boxMax[4];   // a box's maximum corner
    float delta[4];    // a capsule's start-to-end vector
};

struct CollisionTriangle {
    float plane[4];            // unit normal (a, b, c) and d
    const float (*corners)[4]; // three corners, 16-byte aligned
};

struct CollisionTreeNode {
    Box box;
    CollisionTreeNode *children[8];
    i32 stamp; // the last query that touched the node
    i32 childCount;
};

struct CollisionTree {
    CollisionTreeNode **leaves; // one per cell: that cell's node
    CollisionTreeNode *root;
};

struct CollisionMesh {
    u16 cellCount;
    float position[4]; // offset of the mesh when its body has no matrix
    const CollisionTriangle *triangles;
    const i32 *cellTriangleCount;
    const i32 *cellFirstTriangle;
    const Box *cellBoxes; // mesh space
    CollisionTree *tree;  // or null
};

struct BodyProps {
    float size;
    float boundRadius;
    float boundCentre[4];
    float mass;
    float friction;
    float bounce;
};

struct CollisionBody {
    u32 flags; // CollisionBodyFlags
    BodyProps *props;
    float *matrix; // or null
    float push[4]; // separation accumulated by the responses
    float velocity[4];
    float angles[3];  // Euler angles of matrix after a sphere contact
    float contact[4]; // last mesh contact (on the mesh's body)
    float contactNormal[4];
};

typedef i32 (*CollisionPairFn)(CollisionBody *a, CollisionBody *b, void *shapeA, void *shapeB);

// Rows: kind of the first shape; columns: kind of the second (4 and 5 empty).
extern const CollisionPairFn collisionPairTable[4][6];

// Which RenderStats.collision counter counts what.
enum CollisionStat {
    STAT_SEGMENT_TRIANGLES = 0,
    STAT_SEGMENT_NODES = 1,
    STAT_SEGMENT_QUERIES = 2,
    STAT_SEGMENT_CROSSINGS = 3,
    STAT_SPHERE_TRIANGLES = 4,
    STAT_SPHERE_NODES = 5,
    STAT_SPHERE_CELLS = 6,
    STAT_SPHERE_CONTACTS = 7,
};

// The query stamp that the tree nodes are compared with.
extern i32 g_collisionStamp;

// First triangle the segment p0..p1 crosses (nearest; with option 0x1 the
// first found in a cell); out = the crossing, or p1 without one.
const CollisionTriangle *cmesh_SegmentQuery(const CollisionMesh *mesh, float out[4], const float p0[4],
                                            const float p1[4], u32 options);
// Pushes the sphere (p, r) out of the mesh along the axes of options 0x1,
// 0x2, 0x4 (0x4 also counts planes behind the centre); the last triangle
// touched, or null.
const CollisionTriangle *cmesh_SphereQuery(const CollisionMesh *mesh, const float *matrix, const float p[4], float r,
                                           float out[4], float outPlain[4], float normal[4], u32 options);
// Sphere queries stepped from `from` toward `to` until one touches.
const CollisionTriangle *cmesh_SphereSweep(const CollisionMesh *mesh, const float *matrix, const float from[4],
                                           const float to[4], float r, float out[4], float outPlain[4], float normal[4],
                                           u32 options);

i32 pair_SphereSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_SphereBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_SphereMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_SphereCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_BoxSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_BoxBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_BoxMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_MeshSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_MeshBox(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_MeshMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_MeshCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_CapsuleSphere(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_CapsuleMesh(CollisionBody *a, CollisionBody *b, void *sa, void *sb);
i32 pair_CapsuleCapsule(CollisionBody *a, CollisionBody *b, void *sa, void *sb);

// 1 when the bounding spheres of the two bodies overlap.
i32 body_BoundsOverlap(const BodyProps *a, const BodyProps *b);
// Exchanges the velocity components along posB - posA elastically.
void body_ElasticResponse(CollisionBody *a, CollisionBody *b, const float posA[4], const float posB[4]);
// Applies a mesh contact to the moving body whose shape sits at position.
void body_MeshResponse(CollisionBody *mover, CollisionBody *meshBody, const CollisionMesh *mesh, const float contact[4],
                       const float normal[4], const CollisionTriangle *triangle, float r, float climb,
                       const float position[4]);

#endif
