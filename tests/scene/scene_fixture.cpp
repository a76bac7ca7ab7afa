// Helpers of the scene tests (see scene_fixture.h).
#include "scene_fixture.h"

#include "display.h"
#include "orq_memory.h"
#include "render_system.h"
#include "test_scene.h"
#include "memory_interface.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

// Lays the positions out as plain triangles with no shared vertices: three floats a vertex, three
// vertices a face, so 9 floats give 3 vertices and 1 face. The counts are stored in 16 bits, so a
// mesh must stay within 65535 vertices.
Mesh *tst_MakeMesh(const std::vector<float> &xyz, bool withBuffer)
{
    const u32 vertices = (u32)(xyz.size() / 3);
    const u32 faces = vertices / 3;
    MemoryInterface *mem = g_sys.memory;
    Mesh *m = (Mesh *)mem->AllocAligned(sizeof(Mesh), 16);
    matrix_Identity(m->matrix);
    for (int i = 0; i < 4; i++)
        m->key.scale[i] = 1.0f;
    m->key.rotation.vector[3] = 1.0f;
    m->vertexCount = (u16)vertices;
    m->faceCount = (u16)faces;
    m->triangleCount = (u16)faces;
    m->materialCount = 1;
    m->materials = (Material *)mem->Alloc(sizeof(Material));
    m->positions = (float(*)[4])mem->AllocAligned(vertices * 16, 16);
    for (u32 v = 0; v < vertices; v++) {
        for (int c = 0; c < 3; c++)
            m->positions[v][c] = xyz[3 * v + c];
        m->positions[v][3] = 0.0f;
    }
    m->faces = polygon_CreateArray(faces, 3, FVF_XYZ | FVF_INDEX);
    for (u32 f = 0; f < faces; f++) {
        m->faces[f].material = m->materials;
        m->faces[f].meshPositions = m->positions;
        // Face f takes the three vertices that follow on from the last face, so face 1 uses 3, 4
        // and 5.
        for (u32 k = 0; k < 3; k++)
            m->faces[f].indices[k] = 3 * f + k;
    }
    for (int c = 0; c < 3; c++) {
        // The limits start inside out, so the first vertex replaces both.
        float lo = 1e30f, hi = -1e30f;
        for (u32 v = 0; v < vertices; v++) {
            lo = fminf(lo, m->positions[v][c]);
            hi = fmaxf(hi, m->positions[v][c]);
        }
        m->boxMin[c] = lo;
        m->boxMax[c] = hi;
        m->centre[c] = (lo + hi) * 0.5f;
    }
    // The radius reaches to the farthest vertex from the box centre. For the triangle (0,0,0),
    // (1,0,0), (0,1,0) the centre is (0.5,0.5,0) and the radius sqrt(0.5).
    float r2 = 0.0f;
    for (u32 v = 0; v < vertices; v++) {
        float d2 = 0.0f;
        for (int c = 0; c < 3; c++)
            d2 += (m->positions[v][c] - m->centre[c]) * (m->positions[v][c] - m->centre[c]);
        r2 = fmaxf(r2, d2);
    }
    m->radius = sqrtf(r2);
    // The driver gets the mesh itself, so the buffer is made last, once faces and bounds are
    // filled in.
    if (withBuffer && g_sys.render && g_sys.render->driver)
        m->driverBuffer = g_sys.render->driver->CreateMeshBuffer(m, 0, 0x20);
    return m;
}

Mesh *tst_MakeCube(float h, bool withBuffer)
{
    // Two triangles per face, corners from the eight signs.
    static const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    std::vector<float> xyz;
    // The bit of value 4 in the corner number picks the sign of x, 2 that of y and 1 that of z:
    // corner 5 is (h, -h, h).
    auto corner = [&](int i) {
        xyz.push_back(i & 4 ? h : -h);
        xyz.push_back(i & 2 ? h : -h);
        xyz.push_back(i & 1 ? h : -h);
    };
    for (const auto &q : quads) {
        // Both triangles keep the order of the quad, counter-clockwise seen from outside: quad 0
        // gives 0,1,3 and 0,3,2.
        corner(q[0]), corner(q[1]), corner(q[2]);
        corner(q[0]), corner(q[2]), corner(q[3]);
    }
    return tst_MakeMesh(xyz, withBuffer);
}

void SceneTest::SetUp()
{
    // Every block the scene code and the render system take goes through
    // the leak tracker, which must hold nothing once the test is done.
    savedMemory = g_sys.memory;
    // The tracker starts before the base set-up, so the render system's own blocks are counted
    // too; the allocator to put back had to be read before that.
    g_leakTracker.Start(0);
    RecRendererTest::SetUp();
    DisplayState &d = *g_sys.display;
    savedWidth = d.width;
    savedHeight = d.height;
    d.width = 640;
    d.height = 480;
    RenderState &rs = g_renderState;
    viewport_SetRect(&rs.viewport, 0, 0, 639, 479, 1.0f, 1000.0f);
    rs.viewport.aspect = 640.0f / 480.0f;
    viewport_SetProjection(&rs.viewport, 1024, rs.viewport.aspect);
    rec.clearLog();
}

void SceneTest::TearDown()
{
    // The base class lets go of the render system first; counted earlier, its blocks would look
    // like leaks.
    RecRendererTest::TearDown();
    EXPECT_EQ(heldBytes(), 0u) << "blocks left with the leak tracker";
    g_leakTracker.Report(0);
    g_sys.memory = savedMemory;
    g_sys.display->width = savedWidth;
    g_sys.display->height = savedHeight;
}

u32 SceneTest::heldBytes()
{
    u32 current = 0, peak = 0;
    mem_GetStats(&current, &peak);
    return current;
}

SceneNode *SceneTest::addCamera(Scene *s, i32 fieldOfView) { return tst_AddCamera(s, fieldOfView); }

SceneNode *SceneTest::addLight(Scene *s, float x, float y, float z, u8 flags)
{
    SceneObject *o = scene_AddObject(s, "light", OBJECT_LIGHT, nullptr);
    Light *l = (Light *)o->data;
    // Written into the light's own data, which is where the first node of an object takes its
    // transform from.
    l->key.position[0] = x, l->key.position[1] = y, l->key.position[2] = z;
    l->key.rotation.vector[2] = -1.0f;
    l->key.scale[0] = l->key.scale[1] = l->key.scale[2] = 1.0f;
    l->lightKind = LIGHT_POINT;
    l->lightFlags = flags;
    l->diffuse[0] = l->diffuse[1] = l->diffuse[2] = 255;
    return scene_AddNode(s, o, 0, 0);
}

SceneNode *SceneTest::addMesh(Scene *s, Mesh *m, float x, float y, float z)
{
    SceneObject *o = scene_AddObject(s, "mesh", OBJECT_MESH, m);
    SceneNode *n = scene_AddNode(s, o, 0, 0);
    // A first node answers with the object's data here, a further node with itself, so the
    // position lands where the node reads it.
    ObjectHead *h = node_MatrixSource(n);
    h->key.position[0] = x, h->key.position[1] = y, h->key.position[2] = z;
    return n;
}

std::vector<std::string> SceneTest::linesWith(const char *prefix)
{
    std::vector<std::string> out;
    for (const std::string &l : rec_Lines(rec))
        if (l.compare(0, strlen(prefix), prefix) == 0)
            out.push_back(l);
    return out;
}
