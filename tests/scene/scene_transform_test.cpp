// The scene transform: the items queued per transform mode, persistent
// lights across transforms, the viewport outside the screen, the camera's
// projection, instances with their own matrix, light views that leave the
// frame's list and viewport as they were, and ray casts against meshes of
// known triangles compared with a brute-force search.
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "system_context.h"

#include <cmath>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

using SceneTransform = SceneTest;

std::vector<i32> kinds()
{
    std::vector<i32> k;
    for (u32 i = 0; i < g_renderState.renderCount; i++)
        k.push_back(g_renderState.renderList[i].kind);
    return k;
}

TEST_F(SceneTransform, QueuesViewportCameraLightsAndMeshesWithTheirDepth)
{
    Scene *s = scene_Create(8);
    addCamera(s, 1024);
    addLight(s, 0, 5, 0);
    SceneNode *a = addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    addLight(s, 0, -5, 0);
    SceneNode *b = addMesh(s, tst_MakeCube(1.0f), 2, 0, -20);
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(kinds(), (std::vector<i32>{0, 1, 2, 3, 0x400, 0x400}));
    const RenderItem *items = g_renderState.renderList;
    // Viewport terms: the rectangle and depths, tan(45°), the aspect.
    EXPECT_EQ(items[0].matrix[0], 0.0f);
    EXPECT_EQ(items[0].matrix[4], 639.0f);
    EXPECT_EQ(items[0].matrix[5], 479.0f);
    EXPECT_EQ(items[0].matrix[2], -1.0f);
    EXPECT_EQ(items[0].matrix[6], -1000.0f);
    EXPECT_NEAR(items[0].matrix[8], 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(items[0].matrix[9], 640.0f / 480.0f);
    EXPECT_EQ(items[1].object, s->camera);
    EXPECT_EQ(items[2].matrix[13], 5.0f);
    EXPECT_EQ(items[3].matrix[13], -5.0f);
    EXPECT_EQ(items[4].aux, (void *)node_Mesh(a));
    EXPECT_EQ(items[4].object, (void *)node_Mesh(a)->driverBuffer);
    EXPECT_FLOAT_EQ(items[4].depth, -11.0f);
    EXPECT_FLOAT_EQ(items[5].depth, -21.0f);
    EXPECT_EQ(items[5].matrix[12], 2.0f);
    EXPECT_EQ(node_Mesh(b)->matrix[12], 2.0f);

    // (1, 0): everything brought up to date, nothing queued.
    scene_Transform(s, nullptr, 1, 0);
    EXPECT_EQ(g_renderState.renderCount, 0u);
    EXPECT_EQ(g_renderState.frameLightCount, 2u);
    EXPECT_EQ(g_renderState.visibleCount, 4u);
    scene_Release(s);
}

TEST_F(SceneTransform, WithoutAnActiveCameraOnlyLightsAndMeshesAreQueued)
{
    Scene *s = scene_Create(4);
    addLight(s, 0, 1, 0);
    addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(kinds(), (std::vector<i32>{2, 0x400}));
    scene_Release(s);
}

TEST_F(SceneTransform, PersistentLightsSurviveATransformWithoutReset)
{
    Scene *s = scene_Create(8);
    SceneNode *l0 = addLight(s, 0, 0, 0);
    SceneNode *l1 = addLight(s, 1, 0, 0, LIGHT_PERSISTENT);
    SceneNode *l2 = addLight(s, 2, 0, 0);
    SceneNode *l3 = addLight(s, 3, 0, 0, LIGHT_PERSISTENT);
    scene_Transform(s, nullptr, 1, 0);
    ASSERT_EQ(g_renderState.frameLightCount, 4u);
    // A second scene transformed without reset keeps the persistent lights
    // first, each with its own frame-light state, and adds its own.
    Scene *t = scene_Create(2);
    SceneNode *other = addLight(t, 9, 0, 0);
    scene_Transform(t, nullptr, 0, 1);
    ASSERT_EQ(g_renderState.frameLightCount, 3u);
    const Light *expected[3] = {(Light *)l1->object->data, (Light *)l3->object->data, (Light *)other->object->data};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_renderState.frameLights[i], expected[i]) << i;
        EXPECT_EQ(g_renderState.frameLightStates[i].light, expected[i]) << i;
        EXPECT_EQ(g_renderState.frameLightStates[i].matrixSource, (void *)expected[i]) << i;
    }
    EXPECT_EQ(kinds(), (std::vector<i32>{2, 3, 4}));
    EXPECT_EQ(g_renderState.renderList[1].matrix[12], 3.0f);
    (void)l0, (void)l2;
    scene_Release(t);
    scene_Release(s);
}

TEST_F(SceneTransform, ViewportOutsideTheScreenLeavesTheListsAlone)
{
    Scene *s = scene_Create(4);
    addCamera(s);
    addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    scene_Transform(s, nullptr, 1, 1);
    const u32 items = g_renderState.renderCount, visible = g_renderState.visibleCount;
    ASSERT_GT(items, 0u);
    g_renderState.flags |= RENDER_VIEWPORT_OUTSIDE;
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(g_renderState.renderCount, items);
    EXPECT_EQ(g_renderState.visibleCount, visible);
    g_renderState.flags &= ~(u32)RENDER_VIEWPORT_OUTSIDE;
    scene_Release(s);
}

TEST_F(SceneTransform, FieldOfViewChangeRecomputesTheProjectionOnce)
{
    Scene *s = scene_Create(2);
    SceneNode *c = addCamera(s, 1024);
    scene_Transform(s, nullptr, 1, 0);
    const float scale90 = g_renderState.viewport.xScale;
    g_renderState.viewport.xScale = 123.0f; // kept while the angle stays
    scene_Transform(s, nullptr, 1, 0);
    EXPECT_EQ(g_renderState.viewport.xScale, 123.0f);
    ((Camera *)c->object->data)->fieldOfView = 512;
    scene_Transform(s, nullptr, 1, 0);
    EXPECT_GT(fabsf(g_renderState.viewport.xScale), fabsf(scale90)) << "a narrower angle magnifies";
    EXPECT_EQ(g_renderState.camera.fieldOfView, 512);
    scene_Release(s);
}

TEST_F(SceneTransform, InstancesQueueTheirOwnMatrix)
{
    Scene *s = scene_Create(4);
    addCamera(s);
    SceneNode *a = addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    SceneNode *b = scene_AddNode(s, a->object, 0, 0);
    b->key.position[0] = 3.0f;
    b->key.position[2] = -30.0f;
    scene_Transform(s, nullptr, 1, 1);
    ASSERT_EQ(kinds(), (std::vector<i32>{0, 1, 0x400, 0x400}));
    EXPECT_EQ(g_renderState.renderList[2].matrix[14], -10.0f);
    EXPECT_EQ(g_renderState.renderList[3].matrix[12], 3.0f);
    EXPECT_EQ(g_renderState.renderList[3].matrix[14], -30.0f);
    EXPECT_EQ(g_renderState.renderList[3].aux, g_renderState.renderList[2].aux);
    scene_Release(s);
}

TEST_F(SceneTransform, FullListsDropWithoutWritingPastThem)
{
    g_renderState.renderCapacity = 3; // inside the carved list
    Scene *s = scene_Create(8);
    addCamera(s);
    addLight(s, 0, 0, 0);
    addLight(s, 0, 0, 0);
    addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(kinds(), (std::vector<i32>{0, 1, 2}));
    // With room for just one item, the viewport is written and the camera dropped.
    g_renderState.renderCapacity = 1;
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(kinds(), (std::vector<i32>{0}));
    g_renderState.renderCapacity = 512;
    g_renderState.visibleCapacity = 1;
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_EQ(g_renderState.visibleCount, 1u);
    g_renderState.visibleCapacity = 512;
    scene_Release(s);
}

using LightView = SceneTest;

TEST_F(LightView, DrawsPassSevenAndLeavesTheFramesListAndViewport)
{
    Scene *s = scene_Create(8);
    addCamera(s);
    SceneNode *ln = addLight(s, 0, 10, 0, LIGHT_CASTS_SHADOWS);
    Light *l = (Light *)ln->object->data;
    // The light's node holds its own matrix: the light item takes the node's.
    ln->flags |= NODE_OWN_MATRIX;
    ln->key = l->key;
    ln->key.position[0] = 4.0f;
    l->key.rotation.vector[0] = 0.0f;
    l->key.rotation.vector[1] = 0.0f;
    l->key.rotation.vector[2] = 0.0f;
    LightProjector *p = (LightProjector *)g_sys.memory->AllocAligned(sizeof(LightProjector), 16);
    p->material.textures[0] = TextureRecord{256, 256, 0x55};
    p->near = 1.0f, p->far = 50.0f, p->fieldOfView = 1024, p->bias = 2.5f, p->range = 7.0f;
    l->projector = p;
    addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    g_renderState.projectorView[0] = 42.0f;

    // Without the shadow-map capability nothing is drawn.
    scene_Transform(s, nullptr, 1, 1);
    EXPECT_TRUE(linesWith("SetRenderTarget").empty());
    const u32 items = g_renderState.renderCount;
    const Viewport before = g_renderState.viewport;

    g_renderState.driver->caps |= RENDER_CAP_SHADOW_MAPS;
    rec.clearLog();
    scene_Transform(s, nullptr, 1, 1);
    g_renderState.driver->caps &= ~(u32)RENDER_CAP_SHADOW_MAPS;
    EXPECT_EQ(g_renderState.renderCount, items);
    EXPECT_EQ(memcmp(&g_renderState.viewport, &before, sizeof before), 0);
    EXPECT_EQ(linesWith("SetRenderTarget"),
              (std::vector<std::string>{"SetRenderTarget(85,0x0)", "SetRenderTarget(0,0x0)"}));
    const auto draws = linesWith("DrawRenderList");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], "DrawRenderList(pass=7,count=4,[0,1,2,0x400@-11])");
    EXPECT_EQ(p->valid, 1u);
    EXPECT_EQ(p->view[0], 42.0f);
    EXPECT_EQ(g_renderState.projectorPending, 1u);
    EXPECT_FLOAT_EQ(g_renderState.projectorTexel, 1.0f / 256.0f);
    EXPECT_EQ(g_renderState.projectorBias, 2.5f);

    // The dropped items, as the renderer saw them: light item from the node.
    RenderItem *view = g_renderState.renderList + items;
    EXPECT_EQ(view[0].matrix[4], 255.0f);
    EXPECT_EQ(view[0].matrix[2], -1.0f);
    EXPECT_EQ(view[0].matrix[9], 1.0f);
    EXPECT_EQ(view[2].matrix[12], 4.0f);

    // No visible nodes: -1, nothing drawn, the projector untouched.
    g_renderState.visibleCount = 0;
    p->valid = 7;
    rec.clearLog();
    EXPECT_EQ(light_RenderView(ln), -1);
    EXPECT_TRUE(linesWith("DrawRenderList").empty());
    EXPECT_EQ(p->valid, 7u);
    scene_Release(s);
}

// ---- ray casts ----

// The same pseudo-random sequence on every platform.
u32 g_seed = 1919;
int nextRandom()
{
    g_seed = g_seed * 1103515245u + 12345u;
    return (int)((g_seed >> 16) & 0x7fff);
}

struct Hit {
    bool hit = false;
    float t = 0.0f; // fraction of the segment
    u32 node = 0, face = 0;
};

// Möller-Trumbore in double precision, two-sided.
bool triangleHit(const double o[3], const double d[3], const float *A, const float *B, const float *C, double *t)
{
    double e1[3], e2[3], p[3], q[3], s[3];
    for (int i = 0; i < 3; i++)
        e1[i] = B[i] - A[i], e2[i] = C[i] - A[i], s[i] = o[i] - A[i];
    p[0] = d[1] * e2[2] - d[2] * e2[1], p[1] = d[2] * e2[0] - d[0] * e2[2], p[2] = d[0] * e2[1] - d[1] * e2[0];
    double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (fabs(det) < 1e-12)
        return false;
    double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    if (u < 0 || u > 1)
        return false;
    q[0] = s[1] * e1[2] - s[2] * e1[1], q[1] = s[2] * e1[0] - s[0] * e1[2], q[2] = s[0] * e1[1] - s[1] * e1[0];
    double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    if (v < 0 || u + v > 1)
        return false;
    *t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    return true;
}

class RayCast : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        scene = scene_Create(8);
        g_seed = 1919;
        // Three meshes of random triangles, placed apart; the middle one's
        // triangles are blended.
        for (int n = 0; n < 3; n++) {
            std::vector<float> xyz;
            for (int k = 0; k < 8 * 9; k++)
                xyz.push_back((float)(nextRandom() % 2001 - 1000) / 500.0f);
            Mesh *m = tst_MakeMesh(xyz);
            if (n == 1)
                m->materials[0].flags |= 2u << MATERIAL_BLEND_SHIFT;
            nodes[n] = addMesh(scene, m, (float)(n - 1) * 1.5f, 0, -(float)n);
            node_UpdateMatrix(nodes[n]);
        }
    }
    void TearDown() override
    {
        scene_Release(scene);
        SceneTest::TearDown();
    }

    // Brute force in world space over every triangle of every node.
    Hit bruteForce(const float from[3], const float to[3], u32 options)
    {
        Hit best;
        double o[3] = {from[0], from[1], from[2]}, d[3] = {to[0] - o[0], to[1] - o[1], to[2] - o[2]};
        for (u32 n = 0; n < 3; n++) {
            Mesh *m = node_Mesh(nodes[n]);
            const float *mt = node_MatrixSource(nodes[n])->matrix;
            if ((m->materials[0].flags & MATERIAL_BLEND_MASK) && !(options & RAY_BLENDED_TOO))
                continue;
            for (u32 f = 0; f < m->faceCount; f++) {
                float w[3][4];
                for (int k = 0; k < 3; k++)
                    matrix_TransformPoint(mt, m->positions[m->faces[f].indices[k]], w[k]);
                double t;
                if (triangleHit(o, d, w[0], w[1], w[2], &t) && t > 1e-4 && t < 0.985 && (!best.hit || t < best.t)) {
                    best.hit = true;
                    best.t = (float)t;
                    best.node = n;
                    best.face = f;
                }
            }
        }
        return best;
    }

    Scene *scene = nullptr;
    SceneNode *nodes[3] = {};
};

TEST_F(RayCast, NearestHitMatchesBruteForceOverRandomSegments)
{
    int hits = 0;
    for (int i = 0; i < 300; i++) {
        float from[4], to[4];
        for (int c = 0; c < 3; c++) {
            from[c] = (float)(nextRandom() % 2001 - 1000) / 200.0f;
            to[c] = (float)(nextRandom() % 2001 - 1000) / 200.0f;
        }
        from[3] = to[3] = 0.0f;
        for (u32 options : {(u32)RAY_NEAREST, (u32)(RAY_NEAREST | RAY_BLENDED_TOO)}) {
            Hit expected = bruteForce(from, to, options);
            SceneNode *node = nullptr;
            Polygon *poly = nullptr;
            float point[4];
            i32 r = scene_RayCast(scene, from, to, options, &node, &poly, point);
            // Hits within a whisker of the 0.99 limit are left out of the
            // comparison (the limit is taken with an approximate square root).
            if (!expected.hit) {
                if (r == 0) {
                    float f = 0;
                    for (int c = 0; c < 3; c++)
                        f = fmaxf(f, fabsf(point[c] - from[c]) / fmaxf(fabsf(to[c] - from[c]), 1e-6f));
                    EXPECT_GT(f, 0.98f) << i;
                }
                continue;
            }
            ASSERT_EQ(r, 0) << i;
            hits++;
            EXPECT_EQ(node, nodes[expected.node]) << i;
            EXPECT_EQ(poly, &node_Mesh(nodes[expected.node])->faces[expected.face]) << i;
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(point[c], from[c] + expected.t * (to[c] - from[c]), 2e-3f) << i;
        }
    }
    EXPECT_GT(hits, 40);
}

TEST_F(RayCast, FirstHitIsInTheMeshFrameAndOptionsSelectNodes)
{
    // A segment along z through the centroid of the first mesh's first
    // triangle: the first hit found is that triangle.
    Mesh *first = node_Mesh(nodes[0]);
    float c[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
        float w[4];
        matrix_TransformPoint(node_MatrixSource(nodes[0])->matrix, first->positions[first->faces[0].indices[k]], w);
        for (int i = 0; i < 3; i++)
            c[i] += w[i] / 3.0f;
    }
    const float from[4] = {c[0], c[1], 10, 0}, to[4] = {c[0], c[1], -10, 0};
    SceneNode *node = nullptr;
    Polygon *poly = nullptr;
    float point[4];
    // Without 0x8 the first hit found ends the search; its point is in the
    // mesh's own frame.
    ASSERT_EQ(scene_RayCast(scene, from, to, 0, &node, &poly, point), 0);
    EXPECT_EQ(node, nodes[0]);
    EXPECT_EQ(poly, &first->faces[0]);
    // The point is in the mesh's frame: the node stands 1.5 to the left.
    EXPECT_NEAR(point[0], c[0] + 1.5f, 1e-3f);
    EXPECT_NEAR(point[1], c[1], 1e-3f);
    float world[4];
    matrix_TransformPoint(node_MatrixSource(node)->matrix, point, world);
    EXPECT_NEAR(world[0], c[0], 1e-3f);
    // Hidden and kept-out nodes are never candidates; culled ones only
    // without option 0x1.
    for (SceneNode *n : nodes)
        n->flags |= NODE_HIDDEN;
    EXPECT_EQ(scene_RayCast(scene, from, to, RAY_NEAREST | RAY_BLENDED_TOO, &node, nullptr, nullptr), 1);
    EXPECT_EQ(node, nullptr);
    for (SceneNode *n : nodes)
        n->flags = (u16)((n->flags & ~NODE_HIDDEN) | NODE_CULLED);
    EXPECT_EQ(scene_RayCast(scene, from, to, RAY_SKIP_CULLED | RAY_BOXES_ONLY, &node, nullptr, nullptr), 1);
    EXPECT_EQ(scene_RayCast(scene, from, to, RAY_BOXES_ONLY, &node, nullptr, nullptr), 0);
    EXPECT_EQ(node, nodes[0]);
    for (SceneNode *n : nodes)
        n->flags &= ~(u16)NODE_CULLED;
    // The mesh that ray casts skip.
    g_renderState.pickIgnoreMesh = node_Mesh(nodes[0]);
    EXPECT_EQ(scene_RayCast(scene, from, to, RAY_BOXES_ONLY, &node, nullptr, nullptr), 0);
    EXPECT_EQ(node, nodes[1]);
    g_renderState.pickIgnoreMesh = nullptr;
}

TEST_F(RayCast, BoxesOnlyReportsABoxCrossedWithoutAPolygon)
{
    // One triangle in the corner of an otherwise empty box.
    Scene *s = scene_Create(2);
    SceneNode *n = addMesh(s, tst_MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4}), 0, 0, 0);
    node_UpdateMatrix(n);
    const float from[4] = {3, 3, -5, 0}, to[4] = {3, 3, 5, 0};
    SceneNode *got = nullptr;
    EXPECT_EQ(scene_RayCast(s, from, to, RAY_NEAREST, &got, nullptr, nullptr), 1);
    EXPECT_EQ(scene_RayCast(s, from, to, RAY_BOXES_ONLY, &got, nullptr, nullptr), 0);
    EXPECT_EQ(got, n);
    // A zero-length segment hits nothing and gives no NaN.
    float point[4] = {7, 7, 7, 7};
    EXPECT_EQ(scene_RayCast(s, from, from, RAY_BOXES_ONLY, &got, nullptr, point), 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(point[0], 7.0f);
    scene_Release(s);
}

TEST_F(RayCast, SegmentEndsBoundTheHits)
{
    Scene *s = scene_Create(2);
    // A square across the z axis at z = 0, as two triangles of one mesh.
    SceneNode *n = addMesh(s, tst_MakeMesh({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0}), 0, 0, 0);
    node_UpdateMatrix(n);
    const struct {
        float startZ; // the segment runs from (0.2, 0.3, startZ) to (0.2, 0.3, startZ - 1)
        bool hit;
    } cases[] = {{0.5f, true}, {0.985f, true}, {0.995f, false}, {1.2f, false}, {0.0f, false}, {-0.1f, false}};
    for (const auto &c : cases) {
        const float from[4] = {0.2f, 0.3f, c.startZ, 0}, to[4] = {0.2f, 0.3f, c.startZ - 1.0f, 0};
        float point[4];
        EXPECT_EQ(scene_RayCast(s, from, to, 0, nullptr, nullptr, point) == 0, c.hit) << c.startZ;
        if (c.hit) {
            EXPECT_NEAR(point[2], 0.0f, 1e-5f);
        }
    }
    // A strip face and a fan face are walked as their kinds say.
    Polygon *face = &node_Mesh(n)->faces[0];
    const float(*pos)[4] = node_Mesh(n)->positions;
    const float origin[4] = {0.9f, -0.5f, 1, 0}, dir[4] = {0, 0, -1, 0};
    float hit[4], maxT = 10.0f;
    EXPECT_EQ(polygon_IntersectRay(face, pos, origin, dir, hit, &maxT), 1);
    EXPECT_NEAR(maxT, 1.0f, 1e-5f);
    maxT = 0.5f;
    EXPECT_EQ(polygon_IntersectRay(face, pos, origin, dir, hit, &maxT), 0) << "nearer than the limit only";
    g_renderState.pickIgnoreVertex = (void *)&pos[face->indices[1]];
    maxT = 10.0f;
    EXPECT_EQ(polygon_IntersectRay(face, pos, origin, dir, hit, &maxT), 0) << "ignored corner";
    g_renderState.pickIgnoreVertex = nullptr;
    scene_Release(s);
}

TEST(RayWalk, FansAndStripsVisitTheirTriangles)
{
    // Four corners of a unit square in the z = 0 plane; a fan covers
    // (0,1,2), (0,2,3); a strip (0,1,2), (1,2,3).
    alignas(16) float pos[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    u32 indices[4] = {0, 1, 2, 3};
    Polygon poly;
    memset(&poly, 0, sizeof poly);
    poly.count = 4;
    poly.indices = indices;
    const float dir[4] = {0, 0, -1, 0};
    const struct {
        float x, y;
        bool fan, strip;
    } cases[] = {
        {0.2f, 0.6f, true, false}, {0.8f, 0.2f, true, true}, {0.9f, 0.7f, true, true}, {0.1f, 0.5f, true, false}};
    for (const auto &c : cases) {
        const float origin[4] = {c.x, c.y, 1, 0};
        float hit[4], maxT = 5.0f;
        poly.flags = 0;
        EXPECT_EQ(polygon_IntersectRay(&poly, pos, origin, dir, hit, &maxT) == 1, c.fan) << c.x << "," << c.y;
        poly.flags = POLYGON_STRIP;
        maxT = 5.0f;
        EXPECT_EQ(polygon_IntersectRay(&poly, pos, origin, dir, hit, &maxT) == 1, c.strip) << c.x << "," << c.y;
    }
    // Repeated corners make no triangle.
    u32 repeated[4] = {0, 0, 2, 3};
    poly.indices = repeated;
    poly.flags = POLYGON_STRIP;
    const float origin[4] = {0.9f, 0.5f, 1, 0};
    float hit[4], maxT = 5.0f;
    EXPECT_EQ(polygon_IntersectRay(&poly, pos, origin, dir, hit, &maxT), 0);
}

} // namespace
