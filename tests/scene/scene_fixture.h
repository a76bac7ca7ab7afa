// Helpers of the scene tests: a render system with the recording renderer
// and the leak-tracking allocator, small meshes of known triangles, lights
// and a camera placed in a scene.
#ifndef ORQ_TEST_SCENE_FIXTURE_H
#define ORQ_TEST_SCENE_FIXTURE_H

#include "memory_interface.h"
#include "mesh.h"
#include "rec_fixture.h"
#include "render_system.h"
#include "scene.h"

#include <string>
#include <vector>

// A mesh of triangles (three positions each, 4 floats a position) with one
// material, its bounds and, when withBuffer, a driver buffer from the
// installed renderer. Allocated as the scene release expects.
Mesh *tst_MakeMesh(const std::vector<float> &xyz, bool withBuffer = true);
// A cube of half-size h around the origin (12 triangles).
Mesh *tst_MakeCube(float h, bool withBuffer = true);

class SceneTest : public RecRendererTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Bytes the allocator holds now, for leak checks around a scene.
    static u32 heldBytes();
    // A camera object and its node at the origin looking down -z, active.
    SceneNode *addCamera(Scene *s, i32 fieldOfView = 1024);
    // A point light object at p and its node.
    SceneNode *addLight(Scene *s, float x, float y, float z, u8 flags = 0);
    SceneNode *addMesh(Scene *s, Mesh *m, float x, float y, float z);
    // The log lines that start with prefix.
    std::vector<std::string> linesWith(const char *prefix);

    MemoryInterface *savedMemory = nullptr;
    i32 savedWidth = 0, savedHeight = 0;
};

#endif
