// Node instancing and model cloning: chains with left-out nodes and
// re-pointed parents and bones, instances that share or copy meshes by the
// clone rules, child lists, mesh preparation, and releases that free
// exactly what each clone owns (the fixture's leak tracker).
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "skin.h"
#include "system_context.h"

#include <string.h>

namespace {

using Instances = SceneTest;

SceneNode *addDummy(Scene *s, const char *name)
{
    SceneObject *o = scene_AddObject(s, name, OBJECT_DUMMY, nullptr);
    return scene_AddNode(s, o, 0, 0);
}

// A mesh with a software skin of two bones on nodes boneA and boneB.
Mesh *skinnedMesh(u16 boneA, u16 boneB)
{
    Mesh *m = tst_MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, false);
    Skin *k = skin_Create(3, 2, 1);
    for (u32 i = 0; i < 2; i++)
        matrix_Identity(k->bindMatrices[i]);
    for (u32 v = 0; v < 3; v++) {
        k->vertices[v].influenceCount = 1;
        k->vertices[v].weights[0] = 1;
        k->vertices[v].boneNumbers[0] = v == 2 ? 1 : 0;
    }
    k->boneNodes[0] = boneA;
    k->boneNodes[1] = boneB;
    skin_Bind(k, m);
    return m;
}

TEST_F(Instances, CloneChainLeavesOutFlaggedNodesAndRepointsParentsAndBones)
{
    Scene *s = scene_Create(16);
    SceneNode *s1 = addDummy(s, "s1"), *s2 = addDummy(s, "s2"), *s3 = addDummy(s, "s3");
    Mesh *m = skinnedMesh(2, 1); // bone 0 on s3 (node 2), bone 1 on s2 (node 1)
    SceneNode *s4 = addMesh(s, m, 1, 2, 3);
    SceneNode *s5 = addDummy(s, "s5");
    s1->next = s2, s2->next = s3, s3->next = s4, s4->next = s5;
    s2->flags |= NODE_NO_CLONE;
    s4->parent = s3;
    s5->parent = s2;
    s3->parent = s1;
    SceneNode *c1 = node_CloneTree(s, s1, s, 0);
    ASSERT_NE(c1, nullptr);
    SceneNode *c3 = c1->next, *c4 = c3->next, *c5 = c4->next;
    ASSERT_NE(c5, nullptr);
    EXPECT_EQ(c5->next, nullptr);
    EXPECT_EQ(c1->object, s1->object);
    EXPECT_EQ(c3->object, s3->object);
    EXPECT_EQ(c4->object, s4->object);
    EXPECT_EQ(s4->object->refCount, 2u);
    EXPECT_EQ(c4->sourceIndex, (i32)(s4 - s->nodes));
    EXPECT_EQ(c4->flags & (NODE_FRESH | NODE_OWN_MATRIX), NODE_FRESH | NODE_OWN_MATRIX);
    EXPECT_EQ(c4->key.position[1], 2.0f);
    EXPECT_EQ(c1->parent, nullptr);
    EXPECT_EQ(c3->parent, c1);
    EXPECT_EQ(c4->parent, c3);
    EXPECT_EQ(c5->parent, nullptr); // its parent was left out
    ASSERT_NE(c1->children, nullptr);
    EXPECT_EQ(c1->children[0], c3);
    EXPECT_EQ(c1->children[1], nullptr);
    // The skinned clone: its own mesh with positions and normals, its own
    // skin record whose bones are the clones of the bone nodes.
    Mesh *im = c4->instanceMesh;
    ASSERT_NE(im, nullptr);
    EXPECT_NE(im->positions, m->positions);
    EXPECT_EQ(im->faces, m->faces);
    Skin *k = (Skin *)im->skin;
    ASSERT_NE(k, nullptr);
    EXPECT_NE(k, m->skin);
    EXPECT_EQ(k->vertices, ((Skin *)m->skin)->vertices);
    EXPECT_EQ(k->bones[0], (void *)c3);
    EXPECT_EQ(k->bones[1], nullptr); // s2 was not cloned
    EXPECT_EQ(memcmp(k->boundsMin, im->boxMin, 16), 0);
    // Freeing the clones frees what they own and leaves the source whole.
    for (SceneNode *c : {c1, c3, c4, c5})
        node_Free(c);
    EXPECT_EQ(s4->object->refCount, 1u);
    EXPECT_EQ(((Skin *)m->skin)->vertices[2].boneNumbers[0], 1);
    scene_Release(s);
}

TEST_F(Instances, InstancesShareOrCopyByTheCloneRules)
{
    Scene *s = scene_Create(8);
    Mesh *m = tst_MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0});
    SceneNode *src = addMesh(s, m, 0, 0, 0);
    SceneNode *plain = node_Instance(s, src, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->instanceMesh, nullptr);
    EXPECT_EQ(node_Mesh(plain), m);
    SceneNode *copy = node_Instance(s, src, CLONE_POSITIONS | CLONE_MATERIALS);
    ASSERT_NE(copy->instanceMesh, nullptr);
    EXPECT_NE(copy->instanceMesh->positions, m->positions);
    EXPECT_NE(copy->instanceMesh->materials, m->materials);
    EXPECT_EQ(copy->instanceMesh->normals, m->normals);
    // A source from another scene has no index here.
    Scene *other = scene_Create(4);
    SceneNode *foreign = node_Instance(other, src, 0);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->sourceIndex, -1);
    node_Free(foreign);
    scene_Release(other);
    // A full table gives no instance, and a chain clone stops with null.
    Scene *tiny = scene_Create(1);
    SceneNode *only = addMesh(tiny, tst_MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}), 0, 0, 0);
    EXPECT_EQ(node_Instance(tiny, only, 0), nullptr);
    EXPECT_EQ(node_CloneTree(tiny, only, tiny, 0), nullptr);
    scene_Release(tiny);
    scene_Release(s);
}

TEST_F(Instances, ChildListOfANodeWithoutChildrenHoldsOnlyTheTerminator)
{
    Scene *s = scene_Create(4);
    SceneNode *a = addDummy(s, "a");
    node_BuildChildList(s, a);
    ASSERT_NE(a->children, nullptr);
    EXPECT_EQ(a->children[0], nullptr);
    SceneNode *b = addDummy(s, "b");
    b->parent = a;
    node_BuildChildList(s, a); // the old list is freed
    EXPECT_EQ(a->children[0], b);
    EXPECT_EQ(a->children[1], nullptr);
    scene_Release(s);
}

TEST_F(Instances, PreparationFinishesSourcesAndSharesBuffersWithInstances)
{
    Scene *s = scene_Create(8);
    Mesh *m = tst_MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, false);
    SceneNode *src = addMesh(s, m, 0, 0, 0);
    SceneNode *shared = node_Instance(s, src, CLONE_MATERIALS);
    SceneNode *cam = addCamera(s);
    src->next = shared;
    shared->next = cam;
    rec.clearLog();
    // The source is finished with the split option intact (no skin, no keys).
    EXPECT_EQ(node_PrepareMeshes(src, MESH_FINISH_SPLIT | MESH_FINISH_GROUP, 1),
              (i32)(MESH_FINISH_SPLIT | MESH_FINISH_GROUP));
    EXPECT_NE(m->driverBuffer, nullptr);
    EXPECT_EQ(shared->instanceMesh->driverBuffer, m->driverBuffer);
    EXPECT_EQ(linesWith("CreateMeshBuffer").size(), 1u);
    // Preparing the instance again shares everything: -1, source untouched.
    m->materials[0].diffuse[0] = 99;
    DriverMeshBuffer before = m->driverBuffer;
    EXPECT_EQ(node_PrepareMeshes(shared, 0, 0), -1);
    EXPECT_EQ(m->driverBuffer, before);
    EXPECT_EQ(shared->instanceMesh->materials[0].diffuse[0], 99);
    EXPECT_EQ(node_PrepareMeshes(cam, 0, 0), -1);
    node_Free(shared);

    // A software skin gets no program (none can be made yet), so the mesh
    // is finished without vertex splitting; its instance gets its own
    // buffer record from the driver.
    Mesh *sk = skinnedMesh(0, 0);
    SceneNode *skn = addMesh(s, sk, 0, 0, 0);
    EXPECT_EQ(node_PrepareMeshes(skn, MESH_FINISH_SPLIT | MESH_FINISH_GROUP, 0), (i32)MESH_FINISH_GROUP);
    EXPECT_EQ(((Skin *)sk->skin)->mode, 0);
    SceneNode *ski = node_Instance(s, skn, 0);
    rec.clearLog();
    EXPECT_EQ(node_PrepareMeshes(ski, MESH_FINISH_SPLIT, 0), 1);
    EXPECT_EQ(linesWith("CreateMeshBuffer").size(), 1u);
    EXPECT_NE(ski->instanceMesh->driverBuffer, nullptr);
    node_Free(ski);
    scene_Release(s);
}

} // namespace
