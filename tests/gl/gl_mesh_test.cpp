// The OpenGL plug-in's mesh buffers on llvmpipe: the runs and index ranges
// of both layouts, skin weights, usage hints, sharing, updates by flag and
// the client-array path, each checked by reading the buffer objects back.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "display_host.h"
#include "fileio.h"
#include "gl_mesh.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "skin.h"
#include "sphere.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"

#include <string.h>
#include <vector>

namespace {

// The size matters little, as the tests draw nothing: the window only provides a context in which
// buffers can be made and read.
const int kWidth = 320, kHeight = 240;

// Types of the buffer functions the fixture looks up for itself. APIENTRY has to match the
// driver's calling convention, or calls through these pointers would upset the stack on 32-bit
// Windows.
typedef void(APIENTRY *BindBufferFn)(GLenum, GLuint);
typedef void(APIENTRY *GetBufferSubDataFn)(GLenum, GLintptrARB, GLsizeiptrARB, void *);
typedef void(APIENTRY *GetBufferParameterFn)(GLenum, GLenum, GLint *);
typedef GLboolean(APIENTRY *IsBufferFn)(GLuint);

// Opens the plug-in on a real window for each test and reads buffer objects back through GL
// itself, so that the plug-in's records are checked against what the driver holds. Meshes passed
// to keep belong to the fixture; buffers from create belong to the test, unless it stores them in
// the mesh's driverBuffer.
class GlMeshBuffers : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        window = tst_MakeWindow("orq_gl_mesh_test", "gl mesh test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        useBuffers = (void(ORQ_CALL *)(i32))sys_GetProcAddress(driver->module, "orqgl_UseVertexBuffers");
        ASSERT_NE(useBuffers, nullptr);
        opened = tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS);
        ASSERT_TRUE(opened);
        // wglGetProcAddress needs a current context, so these lookups follow the opening of the
        // display.
        bind = (BindBufferFn)(void *)wglGetProcAddress("glBindBufferARB");
        getSub = (GetBufferSubDataFn)(void *)wglGetProcAddress("glGetBufferSubDataARB");
        getParam = (GetBufferParameterFn)(void *)wglGetProcAddress("glGetBufferParameterivARB");
        isBuffer = (IsBufferFn)(void *)wglGetProcAddress("glIsBufferARB");
        ASSERT_TRUE(bind && getSub && getParam && isBuffer);
    }
    // Runs even when an assertion has ended SetUp early, hence the checks on each step. The meshes
    // go first, since mesh_Free may release driver buffers and needs the plug-in and its context
    // for that.
    void TearDown() override
    {
        // Restores buffer objects for the next test, as the client-array test switches them off.
        if (useBuffers)
            useBuffers(1);
        for (Mesh *m : made)
            mesh_Free(m);
        if (opened)
            tst_CloseGlDisplay();
        tst_UnloadGlPlugin();
        if (window)
            DestroyWindow(window);
    }
    // Hands the mesh to the fixture, which frees it in TearDown, so a test must not free it as
    // well. Null is passed through unrecorded, so the caller can still check for it.
    Mesh *keep(Mesh *m)
    {
        if (m)
            made.push_back(m);
        return m;
    }
    // Makes a buffer of kind 0 without attaching it to the mesh. It can be null when the plug-in
    // refuses the mesh.
    GlMeshBuffer *create(Mesh *m, u32 flags)
    {
        return static_cast<GlMeshBuffer *>(driver->CreateMeshBuffer(m, 0, flags));
    }
    // The offset is in bytes but the count is in elements of T: 24 floats are the four-float
    // positions of six vertices, 96 bytes. It works on buffer objects only, not on the host-array
    // storage, and leaves nothing bound to the target.
    template <typename T>
    std::vector<T> readBuffer(GLenum target, u32 name, uintptr_t offset, u32 count)
    {
        std::vector<T> out(count);
        bind(target, name);
        getSub(target, (GLintptrARB)offset, (GLsizeiptrARB)(count * sizeof(T)), out.data());
        bind(target, 0);
        return out;
    }
    GLint usage(u32 name)
    {
        GLint u = 0;
        bind(GL_ARRAY_BUFFER_ARB, name);
        getParam(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &u);
        bind(GL_ARRAY_BUFFER_ARB, 0);
        return u;
    }

    // Two quads over six vertices (0 1 4 3) and (1 2 5 4), textured and
    // coloured, with positions, normals and coordinates that differ by vertex.
    Mesh *twoQuads(u16 materials = 1)
    {
        Mesh *m =
            keep(mesh_Create(6, 2, materials, 4, MESH_LIT | MESH_COLOURS | MESH_TEXTURED, FVF_TEX1 | FVF_DIFFUSE));
        // A fatal ASSERT cannot be used here, because it returns without a value and this function
        // returns a mesh.
        EXPECT_NE(m, nullptr);
        const u32 q[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
        for (u32 f = 0; f < 2; ++f)
            for (u32 i = 0; i < 4; ++i) {
                m->faces[f].indices[i] = q[f][i];
                // Face coordinates differ from the vertex ones on purpose, so a test can tell
                // which were used. Vertex 1 has u = 1 as a corner of face 0, u = 10 as a corner of
                // face 1, and u = 0.1 as a vertex.
                m->faces[f].uvSets[0][i][0] = (float)(10 * f + i);
                m->faces[f].uvSets[0][i][1] = 0.5f;
            }
        for (u32 v = 0; v < 6; ++v) {
            // The vertices form a grid of three by two: vertex 4 lies at (1, 1, 1).
            const float p[4] = {(float)(v % 3), (float)(v / 3), 0.25f * v, 1};
            // All normals point along z. The fourth component carries the vertex number, so that a
            // mixed-up order shows in the comparison.
            const float n[4] = {0, 0, 1, (float)v};
            memcpy(m->positions[v], p, 16);
            memcpy(m->normals[v], n, 16);
            m->uvSets[0][v][0] = 0.1f * v;
            m->uvSets[0][v][1] = 0.2f * v;
            m->colours[v] = 0xff102030u + v;
        }
        // Set by hand, since the loop above wrote the per-vertex coordinates straight into the
        // mesh.
        m->flags |= MESH_VERTEX_UVS;
        return m;
    }

    // The null and false defaults tell TearDown how far SetUp got.
    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
    void(ORQ_CALL *useBuffers)(i32) = nullptr;
    BindBufferFn bind = nullptr;
    GetBufferSubDataFn getSub = nullptr;
    GetBufferParameterFn getParam = nullptr;
    IsBufferFn isBuffer = nullptr;
    std::vector<Mesh *> made;
};

// With one material, both quads share a single run. Each quad is cut into two triangles from its
// first corner, so (0 1 4 3) becomes 0 1 4 and 0 4 3, and the two give 12 indices.
TEST_F(GlMeshBuffers, IndexedRunsRangesAndTheVertexBlockReadBack)
{
    Mesh *m = twoQuads();
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, 0u);
    EXPECT_EQ(b->storage, (u32)GL_MESH_BUFFER_OBJECTS);
    EXPECT_EQ(b->meshFlags & MESH_NORMALS, (u32)MESH_NORMALS);
    ASSERT_EQ(b->runCount, 1u);
    EXPECT_EQ(b->runCounts[0], 12);
    // The count after the last run is 0.
    EXPECT_EQ(b->runCounts[1], 0);
    EXPECT_EQ(b->indexCount, 12u);
    EXPECT_EQ(b->runRanges[0].min, 0);
    EXPECT_EQ(b->runRanges[0].max, 5);
    EXPECT_EQ(b->minIndex, 0);
    EXPECT_EQ(b->maxIndex, 5);
    // In a buffer object the index position is an offset, so it starts at 0; with client arrays it
    // is an address.
    EXPECT_EQ(b->indexBase, 0u);
    // 44 bytes per vertex: position 16, normal 16, one coordinate pair 8 and colour 4. Six
    // vertices take 264 bytes.
    EXPECT_EQ(b->vertexStride, 16u + 16 + 8 + 4);
    EXPECT_EQ(b->dataSize, 6u * (16 + 16 + 8 + 4));
    EXPECT_EQ(b->lightLimit, 8u);

    const std::vector<u16> indices = readBuffer<u16>(GL_ELEMENT_ARRAY_BUFFER_ARB, b->indexBuffer, 0, 12);
    EXPECT_EQ(indices, (std::vector<u16>{0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}));
    // Each attribute is read as one unbroken block, so the arrays lie one after another in the
    // buffer and are not interleaved.
    const std::vector<float> pos = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->positions, 24);
    EXPECT_EQ(memcmp(pos.data(), m->positions, 96), 0);
    const std::vector<float> nrm = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->normals, 24);
    EXPECT_EQ(memcmp(nrm.data(), m->normals, 96), 0);
    const std::vector<float> uv = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->uvSets[0], 12);
    EXPECT_EQ(memcmp(uv.data(), m->uvSets[0], 48), 0);
    // An offset of 0 marks a coordinate set the mesh does not have.
    EXPECT_EQ(b->uvSets[1], 0u);
    const std::vector<u32> col = readBuffer<u32>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->colours, 6);
    EXPECT_EQ(memcmp(col.data(), m->colours, 24), 0);
    EXPECT_EQ(usage(b->vertexBuffer), GL_DYNAMIC_DRAW_ARB);
    driver->ReleaseMeshBuffer(b);
}

TEST_F(GlMeshBuffers, RunsSplitWhereMaterialsDifferAndStripsKeepTheirFaces)
{
    Mesh *m = twoQuads(2);
    // The second material gets flags of its own, so the two differ in content and not just in
    // address.
    m->materials[1].flags = 0x20;
    m->faces[1].material = &m->materials[1];
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED | GL_MESH_STATIC);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->runCount, 2u);
    EXPECT_EQ(b->runMaterials[0], 0);
    EXPECT_EQ(b->runMaterials[1], 1);
    EXPECT_EQ(b->runFirst[1], 6);
    // The pointer is a byte offset: six indices of two bytes each come before the second run.
    EXPECT_EQ(b->runPointers[1], 12u);
    // Ranges are kept per run: face 1 uses vertices 1 2 5 4, and face 0 uses 0 1 4 3, so the first
    // run stops at 4.
    EXPECT_EQ(b->runRanges[1].min, 1);
    EXPECT_EQ(b->runRanges[1].max, 5);
    EXPECT_EQ(b->runRanges[0].max, 4);
    EXPECT_EQ(usage(b->vertexBuffer), GL_STATIC_DRAW_ARB);
    driver->ReleaseMeshBuffer(b);

    // Faces made from arrays are strips: one run of the face's own indices.
    const u32 sizes[] = {4, 3, 0};
    // The zero ends the list of face sizes, so this makes two faces, of four and three indices.
    Mesh *s = keep(mesh_CreateFromArrays(6, sizes, 1, 0, 0));
    const u32 a[4] = {5, 4, 3, 2}, c[3] = {0, 1, 2};
    memcpy(s->faces[0].indices, a, sizeof a);
    memcpy(s->faces[1].indices, c, sizeof c);
    GlMeshBuffer *sb = create(s, GL_MESH_INDEXED);
    ASSERT_NE(sb, nullptr);
    // Strips are not joined even with one shared material, as each must start afresh. Their
    // indices are stored as given, 4 + 3, without being cut into triangles.
    ASSERT_EQ(sb->runCount, 2u);
    EXPECT_EQ(sb->runCounts[0], 4);
    EXPECT_EQ(sb->runCounts[1], 3);
    EXPECT_EQ(sb->runRanges[0].min, 2);
    EXPECT_EQ(sb->runRanges[1].max, 2);
    EXPECT_EQ(readBuffer<u16>(GL_ELEMENT_ARRAY_BUFFER_ARB, sb->indexBuffer, 0, 7),
              (std::vector<u16>{5, 4, 3, 2, 0, 1, 2}));
    driver->ReleaseMeshBuffer(sb);
}

// Without GL_MESH_INDEXED every face corner becomes a vertex of its own, so a shared vertex can
// carry different coordinates in each face. Here 3 + 4 corners give seven vertices, numbered in
// face order.
TEST_F(GlMeshBuffers, UnrolledCornersCarryTheFacesOwnCoordinates)
{
    Mesh *m = twoQuads();
    // One face becomes a strip and the other a triangle, so that the two need different modes and
    // cannot share a run.
    m->faces[1].flags |= POLYGON_STRIP;
    m->faces[0].count = 3;
    GlMeshBuffer *b = create(m, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->vertexCount, 7u);
    ASSERT_EQ(b->runCount, 2u);
    EXPECT_EQ(b->runModes[0], GL_TRIANGLES);
    EXPECT_EQ(b->runModes[1], GL_TRIANGLE_STRIP);
    EXPECT_EQ(b->runRanges[1].min, 3);
    EXPECT_EQ(b->runRanges[1].max, 6);
    EXPECT_EQ(readBuffer<u16>(GL_ELEMENT_ARRAY_BUFFER_ARB, b->indexBuffer, 0, 7),
              (std::vector<u16>{0, 1, 2, 3, 4, 5, 6}));
    const std::vector<float> pos = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->positions, 28);
    // The mesh vertex behind each unrolled corner: 0 1 4 from face 0, cut to three corners, then 1
    // 2 5 4 from face 1.
    const u32 corner[7] = {0, 1, 4, 1, 2, 5, 4};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(memcmp(&pos[4 * i], m->positions[corner[i]], 16), 0) << i;
    const std::vector<float> uv = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->uvSets[0], 14);
    EXPECT_EQ(uv[2 * 3], 10.0f); // face 1, corner 0
    EXPECT_EQ(uv[2 * 2], 2.0f);  // face 0, corner 2
    const std::vector<u32> col = readBuffer<u32>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->colours, 7);
    // Colours come from the mesh's vertices: corner 5 stands for mesh vertex 5.
    EXPECT_EQ(col[5], m->colours[5]);
    EXPECT_EQ(usage(b->vertexBuffer), GL_STREAM_DRAW_ARB);

    // Positions changed and pushed by flag 0x1 reach every corner of the vertex.
    m->positions[4][0] = 42;
    driver->UpdateMeshBuffer(b, m, 0x1);
    const std::vector<float> after = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->positions, 28);
    // Vertex 4 is both corner 2 and corner 6, so one changed position has to be written twice.
    EXPECT_EQ(after[4 * 2], 42.0f);
    EXPECT_EQ(after[4 * 6], 42.0f);
    driver->ReleaseMeshBuffer(b);

    // A quad mode for four corners, a polygon for five.
    Mesh *p = keep(mesh_Create(6, 2, 1, 5, 0, 0));
    // Both faces get indices 0 to 4, but the first is cut to four corners below, so the two differ
    // only in their count.
    for (u32 i = 0; i < 5; ++i)
        p->faces[0].indices[i] = p->faces[1].indices[i] = i;
    p->faces[0].count = 4;
    GlMeshBuffer *pb = create(p, 0);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->runModes[0], GL_QUADS);
    EXPECT_EQ(pb->runModes[1], GL_POLYGON);
    driver->ReleaseMeshBuffer(pb);
}

// Sixteen-bit indices reach 65535, which leaves room for 65536 corners. 16384 quads fill that
// exactly and are accepted; one quad more is refused with null.
TEST_F(GlMeshBuffers, UnrolledBuffersPastSixteenBitIndicesAreRefused)
{
    // 16385 quads: 65540 corners.
    Mesh *m = keep(mesh_Create(4, 16385, 1, 4, 0, 0));
    ASSERT_NE(m, nullptr);
    for (u32 f = 0; f < m->faceCount; ++f)
        for (u32 i = 0; i < 4; ++i)
            m->faces[f].indices[i] = i;
    EXPECT_EQ(create(m, 0), nullptr);
    // Lowering the count on the same mesh tests the limit from the accepted side.
    m->faceCount = 16384;
    GlMeshBuffer *b = create(m, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->maxIndex, 65535);
    driver->ReleaseMeshBuffer(b);
}

TEST_F(GlMeshBuffers, BadFacesAreLeftOut)
{
    Mesh *m = twoQuads();
    // The mesh has only six vertices, so index 600 is out of range and the whole of face 0 is
    // dropped. Six indices remain, all from face 1, whose lowest vertex is 1.
    m->faces[0].indices[2] = 600;
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->indexCount, 6u);
    EXPECT_EQ(b->runRanges[0].min, 1);
    driver->ReleaseMeshBuffer(b);
    // Two corners make no triangle. The bad index is put right as well, so that the count alone is
    // what excludes the face, leaving the four corners of face 1.
    m->faces[0].count = 2;
    m->faces[0].indices[2] = 4;
    GlMeshBuffer *u = create(m, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->vertexCount, 4u);
    driver->ReleaseMeshBuffer(u);
}

// Skin weights: a fixture skin with per-vertex influences.
struct TestSkin {
    Skin skin;
    SkinVertex vertices[3];
    float weights[3][5];
    u16 bones[3][5];
};

TEST_F(GlMeshBuffers, SkinWeightsAreSortedCutRenormalisedAndPadded)
{
    Mesh *m = keep(mesh_Create(3, 1, 1, 3, 0, 0));
    for (u32 i = 0; i < 3; ++i)
        m->faces[0].indices[i] = i;
    // Static, so that the mesh's pointer to the skin still holds in TearDown if an assertion ends
    // the test before the last line clears it. The memset gives a repeated run the same start.
    static TestSkin s;
    memset(&s, 0, sizeof s);
    s.skin.maxInfluences = 5;
    s.skin.vertexCount = 3;
    s.skin.vertices = s.vertices;
    s.skin.programLights = 12;
    // The five weights add up to 1. Keeping the four largest leaves 0.9, so each is divided by 0.9
    // to make the sum 1 again.
    const float w0[5] = {0.1f, 0.4f, 0.1f, 0.3f, 0.1f};
    const u16 b0[5] = {1, 2, 3, 4, 5};
    memcpy(s.weights[0], w0, sizeof w0);
    memcpy(s.bones[0], b0, sizeof b0);
    s.weights[1][0] = 0.75f;
    s.weights[1][1] = 0.25f;
    s.bones[1][0] = 7;
    s.bones[1][1] = 9;
    for (u32 i = 0; i < 3; ++i) {
        s.vertices[i].weights = s.weights[i];
        s.vertices[i].boneNumbers = s.bones[i];
    }
    s.vertices[0].influenceCount = 5;
    s.vertices[1].influenceCount = 2;
    s.vertices[2].influenceCount = 5; // all weights 0
    m->skin = &s.skin;
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    // Five influences are allowed by the skin, but a vertex in the buffer carries at most four.
    ASSERT_EQ(b->weightsPerVertex, 4u);
    const float *w = b->blendWeights;
    const u16 *p = b->blendIndices;
    // 0.4, 0.3, then the first two of the equal 0.1s, scaled by 1 / 0.9.
    EXPECT_FLOAT_EQ(w[0], 0.4f / 0.9f);
    EXPECT_FLOAT_EQ(w[1], 0.3f / 0.9f);
    EXPECT_FLOAT_EQ(w[2], 0.1f / 0.9f);
    EXPECT_FLOAT_EQ(w[3], 0.1f / 0.9f);
    // Indices are bone numbers times three: the sorted bones 2, 4, 1 and 3 become 6, 12, 3 and 9.
    // Equal weights keep their original order, so bone 5 is the one dropped.
    EXPECT_EQ(std::vector<u16>(p, p + 4), (std::vector<u16>{6, 12, 3, 9}));
    EXPECT_EQ(std::vector<float>(w + 4, w + 8), (std::vector<float>{0.75f, 0.25f, 0, 0}));
    // Unused places repeat the last real index, 9 * 3 = 27, with a weight of 0, so they add
    // nothing.
    EXPECT_EQ(std::vector<u16>(p + 4, p + 8), (std::vector<u16>{21, 27, 27, 27}));
    // Vertex 2 has no weight at all, and its zeros stay zeros where scaling by the sum would
    // divide by 0.
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(w[i], 0.0f) << i;
    // The weights travel in the vertex buffer too.
    const std::vector<float> up = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->weightOffset, 12);
    EXPECT_EQ(memcmp(up.data(), w, 48), 0);
    // The skin's light count, kept to the eight GL light slots.
    EXPECT_EQ(b->lightLimit, 8u);
    driver->ReleaseMeshBuffer(b);
    // A light count below eight is taken over unchanged.
    s.skin.programLights = 3;
    GlMeshBuffer *c = create(m, GL_MESH_INDEXED);
    EXPECT_EQ(c->lightLimit, 3u);
    driver->ReleaseMeshBuffer(c);
    // The skin belongs to the test, so it is taken off the mesh before TearDown frees that.
    m->skin = nullptr;
}

TEST_F(GlMeshBuffers, ASharedCopyReleasedLeavesTheSourceDrawable)
{
    Mesh *m = twoQuads();
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    // Attaching the buffer lets mesh_Clone find it, and passes its release to mesh_Free.
    m->driverBuffer = b;
    Mesh *clone = mesh_Clone(m, 0);
    ASSERT_NE(clone, nullptr);
    GlMeshBuffer *copy = static_cast<GlMeshBuffer *>(clone->driverBuffer);
    ASSERT_NE(copy, nullptr);
    // The clone gets a record of its own that names the same GL buffers and points back to its
    // source.
    EXPECT_NE(copy, b);
    EXPECT_EQ(copy->source, b);
    EXPECT_EQ(copy->mesh, clone);
    EXPECT_EQ(copy->vertexBuffer, b->vertexBuffer);
    EXPECT_EQ(copy->indexBuffer, b->indexBuffer);
    driver->ReleaseMeshBuffer(copy);
    // The clone was never given to keep. Its buffer record is released first, then its memory,
    // without going through mesh_Free.
    g_sys.memory->FreeAligned(clone);
    EXPECT_TRUE(isBuffer(b->vertexBuffer));
    EXPECT_TRUE(isBuffer(b->indexBuffer));
    EXPECT_EQ(readBuffer<u16>(GL_ELEMENT_ARRAY_BUFFER_ARB, b->indexBuffer, 0, 3), (std::vector<u16>{0, 1, 4}));
    EXPECT_EQ(b->runCounts[0], 12);

    // Flag 0x4 takes the creation flags of the mesh's buffer.
    GlMeshBuffer *again = create(m, 0x4);
    ASSERT_NE(again, nullptr);
    // The call passed only 0x4, so the indexed flag can only come from the buffer attached to the
    // mesh.
    EXPECT_EQ(again->flags, (u32)GL_MESH_INDEXED);
    i32 flags = 0;
    EXPECT_EQ(driver->QueryMeshBuffer(again, 2, &flags), 1);
    EXPECT_EQ(flags, GL_MESH_INDEXED);
    // Query 2 answers with the creation flags and returns 1, while query 1 is refused with 0. For
    // the setter below it is the other way round: 1 is accepted and 2 is not.
    EXPECT_EQ(driver->QueryMeshBuffer(again, 1, &flags), 0);
    EXPECT_EQ(driver->SetMeshBufferParam(again, 1, 3), 1);
    EXPECT_EQ(driver->SetMeshBufferParam(again, 2, 3), 0);
    driver->ReleaseMeshBuffer(again);
    // mesh_Free releases the source buffer.
}

TEST_F(GlMeshBuffers, UpdatesByFlagAndTheRunRebuild)
{
    Mesh *m = twoQuads(2);
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    m->driverBuffer = b;
    // The normals as first uploaded, to show that a positions-only update leaves them alone.
    const std::vector<float> before = readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->normals, 24);
    m->positions[2][1] = 9;
    m->normals[2][1] = 7;
    m->uvSets[0][5][0] = 3;
    m->colours[1] = 0x01020304;
    driver->UpdateMeshBuffer(b, m, 0x1);
    // Element 9 is the y of vertex 2: 4 * 2 + 1.
    EXPECT_EQ(readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->positions, 24)[9], 9.0f);
    EXPECT_EQ(readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->normals, 24), before);
    driver->UpdateMeshBuffer(b, m, 0x2 | 0x8);
    EXPECT_EQ(readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->normals, 24)[9], 7.0f);
    EXPECT_EQ(readBuffer<u32>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->colours, 6)[1], 0x01020304u);
    // The flags 0x2 and 0x8 covered normals and colours, so the u of vertex 5, element 10, is
    // still the old one until the full update below.
    EXPECT_NE(readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->uvSets[0], 12)[10], 3.0f);
    driver->UpdateMeshBuffer(b, m, 0xFFFF);
    EXPECT_EQ(readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->uvSets[0], 12)[10], 3.0f);

    // A new face material splits the run once the runs are rebuilt.
    EXPECT_EQ(b->runCount, 1u);
    m->materials[1].flags = 0x40;
    m->faces[1].material = &m->materials[1];
    // The rebuild must refill the existing buffers, so their names are remembered for the
    // comparison.
    const u32 vbo = b->vertexBuffer, ebo = b->indexBuffer;
    driver->UpdateMeshBuffer(b, m, 0x10000);
    EXPECT_EQ(b->runCount, 2u);
    EXPECT_EQ(b->vertexBuffer, vbo);
    EXPECT_EQ(b->indexBuffer, ebo);
    EXPECT_EQ(b->runCounts[1], 6);
    EXPECT_EQ(b->runMaterials[1], 1);
}

TEST_F(GlMeshBuffers, ClientArraysPointAtTheMeshsOwnArrays)
{
    // Switched off before create is called, because the storage is chosen when the buffer is made.
    useBuffers(0);
    Mesh *m = twoQuads();
    GlMeshBuffer *b = create(m, GL_MESH_INDEXED);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->storage, (u32)GL_MESH_HOST_ARRAYS);
    EXPECT_EQ(b->vertexBuffer, 0u);
    // The indexed layout matches the mesh's own arrays, so no vertex data is copied and these are
    // plain addresses, valid only as long as the mesh's arrays stay in place.
    EXPECT_EQ(b->positions, (uintptr_t)m->positions);
    EXPECT_EQ(b->normals, (uintptr_t)m->normals);
    EXPECT_EQ(b->uvSets[0], (uintptr_t)m->uvSets[0]);
    EXPECT_EQ(b->colours, (uintptr_t)m->colours);
    EXPECT_EQ(b->indexBase, (uintptr_t)b->indices);
    EXPECT_EQ(b->runPointers[0], (uintptr_t)b->indices);
    driver->ReleaseMeshBuffer(b);

    GlMeshBuffer *u = create(m, 0);
    ASSERT_NE(u, nullptr);
    // Unrolled corners repeat vertices, which the mesh's arrays cannot provide, so this layout
    // keeps a copy in host memory.
    EXPECT_EQ(u->storage, (u32)GL_MESH_HOST_COPY);
    const float *pos = reinterpret_cast<const float *>(u->positions);
    EXPECT_EQ(memcmp(pos + 4 * 2, m->positions[4], 16), 0);
    m->positions[4][2] = 5;
    driver->UpdateMeshBuffer(u, m, 0x1);
    // Read through the pointer taken before the update, so the copy is rewritten in place. Corner
    // 2 of face 0 is vertex 4.
    EXPECT_EQ(pos[4 * 2 + 2], 5.0f);
    // Corner 5 is corner 1 of face 1, as face 0 takes the first four: 10 * 1 + 1 = 11.
    EXPECT_EQ(reinterpret_cast<const float *>(u->uvSets[0])[2 * 5], 11.0f);
    driver->ReleaseMeshBuffer(u);
}

// Kind 1 yields only a small record that keeps the mesh and the flags as passed; kind 2 is refused
// with null.
TEST_F(GlMeshBuffers, ShadowCasterRecordsAndOtherKinds)
{
    Mesh *m = twoQuads();
    GlMeshStub *stub = static_cast<GlMeshStub *>(driver->CreateMeshBuffer(m, 1, 0x30));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->kind, 1u);
    EXPECT_EQ(stub->flags, 0x30u);
    EXPECT_EQ(stub->zero[0] | stub->zero[1], 0u);
    EXPECT_EQ(stub->mesh, m);
    driver->ReleaseMeshBuffer(stub);
    EXPECT_EQ(driver->CreateMeshBuffer(m, 2, 0), nullptr);
}

TEST_F(GlMeshBuffers, AFinishedSphereReachesTheBufferIntact)
{
    SphereMesh s;
    Mesh *m = keep(sphere_BuildRound(&s, 1, 8, 12, 1, MESH_LIT | MESH_TEXTURED, FVF_TEX1));
    ASSERT_NE(m, nullptr);
    // Sets the material's texture count to one before the mesh is finished.
    m->materials[0].flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
    EXPECT_EQ(mesh_Finalise(m, 0x508 | GL_MESH_INDEXED), 0x508u | GL_MESH_INDEXED);
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(m->driverBuffer);
    ASSERT_NE(b, nullptr);
    // Every face of the sphere counts as two triangles, hence six indices per face.
    EXPECT_EQ(b->indexCount, 6u * m->faceCount);
    const std::vector<float> pos =
        readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->positions, 4u * m->vertexCount);
    EXPECT_EQ(memcmp(pos.data(), m->positions, 16u * m->vertexCount), 0);
    const std::vector<float> uv =
        readBuffer<float>(GL_ARRAY_BUFFER_ARB, b->vertexBuffer, b->uvSets[0], 2u * m->vertexCount);
    EXPECT_EQ(memcmp(uv.data(), m->uvSets[0], 8u * m->vertexCount), 0);
    // The highest index is the last vertex, so the faces reach the end of the vertex array and
    // none of the indices goes past it.
    EXPECT_EQ(b->maxIndex, m->vertexCount - 1);
}

} // namespace
