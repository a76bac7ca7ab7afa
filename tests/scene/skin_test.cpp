// Skins: the software deformation against a blend computed here from the
// bones' rotations and origins, the bounds widened by bone origins in the
// node's frame, bone numbers outside the scene, clones with their own bone
// tables, and the skinning program released at its last reference.
#include <gtest/gtest.h>

#include "render_driver.h"
#include "resource_cache.h"
#include "scene_fixture.h"
#include "skin.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

namespace {

using Skins = SceneTest;

// A node-style matrix: rotation by a about z, then the translation t.
void rotZ(float m[16], float a, float tx, float ty, float tz)
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = cosf(a), m[1] = -sinf(a), m[4] = sinf(a), m[5] = cosf(a), m[10] = 1;
    m[12] = tx, m[13] = ty, m[14] = tz, m[15] = 1;
}

// Bone b maps a point at rest to: rotate (p - bindOrigin) by angle, then add
// the bone's world origin. Computed without the engine's matrix code.
struct Bone {
    float bindY;
    float angle;
    float world[3];
};

void expected(const Bone &b, const float p[3], float out[3])
{
    float x = p[0], y = p[1] - b.bindY, z = p[2];
    out[0] = cosf(b.angle) * x - sinf(b.angle) * y + b.world[0];
    out[1] = sinf(b.angle) * x + cosf(b.angle) * y + b.world[1];
    out[2] = z + b.world[2];
}

// A skin of three vertices and two bones (bind origins y = 0 and y = 1).
Skin *makeSkin(Mesh *m)
{
    Skin *k = skin_Create(3, 2, 2);
    rotZ(k->bindMatrices[0], 0, 0, 0, 0);
    rotZ(k->bindMatrices[1], 0, 0, 1, 0);
    const u32 counts[3] = {1, 2, 2};
    const float weights[3][2] = {{1, 0}, {0.5f, 0.5f}, {0.25f, 0.25f}};
    const u16 bones[3][2] = {{0, 0}, {0, 1}, {1, 0}};
    for (u32 v = 0; v < 3; v++) {
        k->vertices[v].influenceCount = counts[v];
        for (u32 j = 0; j < 2; j++) {
            k->vertices[v].weights[j] = weights[v][j];
            k->vertices[v].boneNumbers[j] = bones[v][j];
        }
    }
    skin_Bind(k, m);
    return k;
}

TEST_F(Skins, DeformationBlendsTheBonesAsWeightedWithoutRenormalising)
{
    Mesh *m = tst_MakeMesh({1, 0, 0, 1, 1, 0, 0, 2, 1}, false);
    m->normals = (float(*)[4])g_sys.memory->AllocAligned(3 * 16, 16);
    for (u32 v = 0; v < 3; v++)
        m->normals[v][0] = 1.0f;
    Skin *k = makeSkin(m);
    EXPECT_EQ(m->skin, k);
    EXPECT_EQ(k->restPositions[2][1], 2.0f);
    EXPECT_EQ(k->restNormals[1][0], 1.0f);
    struct Case {
        const char *what;
        Bone b0, b1;
    } cases[] = {
        {"bind pose", {0, 0, {0, 0, 0}}, {1, 0, {0, 1, 0}}},
        {"second bone turned a quarter", {0, 0, {0, 0, 0}}, {1, 1.5707963f, {0, 1, 0}}},
        {"both moved and turned", {0, 0.3f, {2, 0, -1}}, {1, -0.7f, {0, 3, 5}}},
    };
    float world[2][16];
    k->bones[0] = world[0];
    k->bones[1] = world[1];
    float identity[16];
    matrix_Identity(identity);
    const float inv5[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, 0, 0, 1};
    for (const Case &c : cases) {
        rotZ(world[0], c.b0.angle, c.b0.world[0], c.b0.world[1], c.b0.world[2]);
        rotZ(world[1], c.b1.angle, c.b1.world[0], c.b1.world[1], c.b1.world[2]);
        float out[3][4], outN[3][4];
        for (int pass = 0; pass < 2; pass++) {
            // The second pass brings the result into a frame moved by +5 in x.
            skin_Deform(k, out, outN, pass ? inv5 : identity);
            const float *weights[3] = {k->vertices[0].weights, k->vertices[1].weights, k->vertices[2].weights};
            for (u32 v = 0; v < 3; v++) {
                float want[3] = {0, 0, 0}, wantN[3] = {0, 0, 0}, sum = 0;
                for (u32 j = 0; j < k->vertices[v].influenceCount; j++) {
                    const Bone &b = k->vertices[v].boneNumbers[j] ? c.b1 : c.b0;
                    float p[3], n[3], origin[3];
                    expected(b, m->positions[v], p);
                    const float unitX[3] = {1, 0, b.bindY}, zero[3] = {0, 0, b.bindY};
                    expected(b, unitX, n);
                    expected(b, zero, origin);
                    for (int i = 0; i < 3; i++) {
                        want[i] += weights[v][j] * p[i];
                        wantN[i] += weights[v][j] * (n[i] - origin[i]);
                    }
                    sum += weights[v][j];
                }
                if (pass)
                    want[0] -= 5.0f * sum;
                for (int i = 0; i < 3; i++) {
                    EXPECT_NEAR(out[v][i], want[i], 1e-5) << c.what << " vertex " << v << " axis " << i;
                    EXPECT_NEAR(outN[v][i], wantN[i], 1e-5) << c.what << " normal " << v << " axis " << i;
                }
                EXPECT_NEAR(out[v][3], sum, 1e-6) << c.what << " vertex " << v;
            }
        }
    }
    // In the bind pose the rest pose comes back; weights summing to 0.5
    // pull the vertex halfway to the origin.
    rotZ(world[0], 0, 0, 0, 0);
    rotZ(world[1], 0, 0, 1, 0);
    float out[3][4];
    skin_Deform(k, out, nullptr, identity);
    EXPECT_FLOAT_EQ(out[1][1], 1.0f);
    EXPECT_FLOAT_EQ(out[2][1], 1.0f);
    EXPECT_FLOAT_EQ(out[2][2], 0.5f);
    EXPECT_FLOAT_EQ(out[2][3], 0.5f);
    skin_Free(k);
    m->skin = nullptr;
    mesh_Free(m);
}

TEST_F(Skins, SkinPassWidensBoundsByBonesOneAndUpInTheNodesFrame)
{
    Scene *s = scene_Create(8);
    Mesh *m = tst_MakeMesh({1, 0, 0, 1, 1, 0, 0, 2, 1}, false);
    Skin *k = makeSkin(m);
    SceneNode *n = addMesh(s, m, 10, 0, 0);
    SceneObject *bo = scene_AddObject(s, "bones", OBJECT_DUMMY, nullptr);
    SceneNode *b0 = scene_AddNode(s, bo, 0, 0);
    SceneNode *b1 = scene_AddNode(s, bo, 0, 0);
    ObjectHead *h0 = node_MatrixSource(b0);
    h0->key.scale[0] = h0->key.scale[1] = h0->key.scale[2] = 1.0f;
    h0->key.rotation.vector[3] = 1.0f;
    h0->key.position[0] = -50; // far outside: bone 0 never widens the box
    node_MatrixSource(b1)->key.position[1] = 7;
    node_MatrixSource(b1)->key.position[0] = 10;
    for (SceneNode *x : {n, b0, b1})
        node_UpdateMatrix(x);
    k->boneNodes[0] = (u16)(b0 - s->nodes);
    k->boneNodes[1] = (u16)(b1 - s->nodes);
    RenderState &rs = g_renderState;
    ASSERT_NE(rs.visibleNodes, nullptr);
    rs.visibleNodes[0] = n;
    rs.visibleCount = 1;
    scene_UpdateSkins(s);
    EXPECT_EQ(k->bones[0], (void *)node_MatrixSource(b0));
    EXPECT_EQ(k->bones[1], (void *)node_MatrixSource(b1));
    EXPECT_FLOAT_EQ(k->boundsMin[0], 0.0f);
    EXPECT_FLOAT_EQ(k->boundsMax[0], 1.0f);
    EXPECT_FLOAT_EQ(k->boundsMax[1], 7.0f); // bone 1 at world y 7, x 10: local (0, 7, 0)
    EXPECT_FLOAT_EQ(k->boundsMin[1], 0.0f);
    // The mesh was deformed into the node's frame: vertex 0 follows bone 0
    // only, which moved by -60 relative to the node.
    EXPECT_FLOAT_EQ(m->positions[0][0], 1.0f - 60.0f);

    // A bone number past the node table follows nothing: no bone, and the
    // mesh keeps its last deformation.
    float before[3][4];
    memcpy(before, m->positions, sizeof before);
    k->boneNodes[1] = 200;
    scene_UpdateSkins(s);
    EXPECT_EQ(k->bones[1], nullptr);
    EXPECT_EQ(memcmp(before, m->positions, sizeof before), 0);
    rs.visibleCount = 0;
    scene_Release(s);
}

TEST_F(Skins, CloneHasItsOwnBoneTableAndSharesTheRest)
{
    Mesh *m = tst_MakeMesh({1, 0, 0, 1, 1, 0, 0, 2, 1}, false);
    Skin *k = makeSkin(m);
    float bone[16];
    k->bones[0] = bone;
    Skin *c = skin_Clone(k);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->bones, k->bones);
    EXPECT_EQ(c->bones[0], nullptr);
    EXPECT_EQ(c->bones[1], nullptr);
    EXPECT_EQ(c->vertices, k->vertices);
    EXPECT_EQ(c->bindMatrices, k->bindMatrices);
    EXPECT_EQ(c->restPositions, k->restPositions);
    EXPECT_EQ(c->boneCount, 2);
    EXPECT_EQ(skin_Clone(nullptr), nullptr);
    g_sys.memory->FreeAligned(c);
    EXPECT_EQ(k->bones[0], bone);
    EXPECT_EQ(k->vertices[1].weights[1], 0.5f);
    skin_Free(k);
    m->skin = nullptr;
    mesh_Free(m);
}

TEST_F(Skins, ProgramIsReleasedAtItsLastReference)
{
    ResourceEntry *e = cache_Insert(&g_renderState.cache, 0x1234, 77, RESOURCE_VSHADER);
    ASSERT_NE(e, nullptr);
    e->refCount = 2;
    Skin *a = skin_Create(1, 1, 1), *b = skin_Create(1, 1, 1);
    a->program = b->program = (void *)(uintptr_t)77;
    rec.clearLog();
    skin_Free(a);
    EXPECT_EQ(e->refCount, 1u);
    EXPECT_EQ(e->kind, (u32)RESOURCE_VSHADER);
    EXPECT_TRUE(linesWith("ReleaseVertexProgram").empty());
    skin_Free(b);
    EXPECT_EQ(e->kind, (u32)RESOURCE_FREE);
    EXPECT_EQ(linesWith("ReleaseVertexProgram").size(), 1u);
}

} // namespace
