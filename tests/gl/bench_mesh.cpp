// Mesh buffers through the OpenGL plug-in against bare GL loops in the same
// context and run, in alternating slices so that the load of a shared
// machine falls on both alike:
// - building a sphere of about 64k triangles with sphere_BuildRound and
//   finishing it into a buffer object, against a loop that computes the
//   same vertices and uploads them with glBufferData;
// - UpdateMeshBuffer(0xFFFF) every frame against a bare glBufferSubData of
//   the same packed bytes.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "gl_mesh.h"
#include "mesh.h"
#include "orq_trig.h"
#include "render_system.h"
#include "sphere.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Times the plug-in's mesh path and a hand-written GL path, first for building and uploading a
// sphere, then for rewriting its vertex data. throughPlugin and bare each return their own elapsed
// seconds, and the test adds these up in alternating slices. bare calls GL through the global gl
// table, so the test must open the display and fill that table before the first call. The ratios
// are only printed; the test itself fails on set-up or build errors, not on slow results.
const int kSlices = 5;
const int kBuildsPerSlice = 2;
const int kUpdatesPerSlice = 40;
// 128 rings x 256 segments: 129 x 255 quads, about 64k triangles.
const u32 kRings = 127, kSegments = 256;

// APIENTRY has to match the driver's calling convention; on 32-bit Windows a mismatch would upset
// the stack at each call.
typedef void(APIENTRY *GenBuffersFn)(GLsizei, GLuint *);
typedef void(APIENTRY *DeleteBuffersFn)(GLsizei, const GLuint *);
typedef void(APIENTRY *BindBufferFn)(GLenum, GLuint);
typedef void(APIENTRY *BufferDataFn)(GLenum, GLsizeiptrARB, const void *, GLenum);
typedef void(APIENTRY *BufferSubDataFn)(GLenum, GLintptrARB, GLsizeiptrARB, const void *);

// The entry points come from wglGetProcAddress and belong to the context that was current when
// they were fetched.
struct Gl {
    GenBuffersFn gen;
    DeleteBuffersFn del;
    BindBufferFn bind;
    BufferDataFn data;
    BufferSubDataFn sub;
} gl;

// Ticks divided by ticks per second give seconds: 25,000,000 ticks at 10,000,000 per second are
// 2.5. Only the difference of two calls has a meaning.
double now(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

double throughPlugin(void)
{
    const double t0 = now();
    SphereMesh s;
    Mesh *m = sphere_BuildRound(&s, 1, kRings, kSegments, 1, MESH_LIT, 0);
    EXPECT_NE(m, nullptr);
    EXPECT_NE(mesh_Finalise(m, GL_MESH_INDEXED | GL_MESH_STATIC), 0xffffffffu);
    // GL may queue the upload and return early; waiting here brings that work inside the measured
    // time. The mesh is freed only after the clock is read.
    glFinish();
    const double t = now() - t0;
    mesh_Free(m);
    return t;
}

// The same vertices computed in a plain loop, packed, with their quad
// indices, uploaded to two buffer objects.
double bare(void)
{
    const double t0 = now();
    // With 127 rings and 256 segments, R = 128, C = 255 and rows = 129, so V = 32895 vertices and
    // R * C = 32640 quads, or 65280 triangles.
    const u32 R = kRings + 1, C = kSegments - 1, rows = R + 1, V = rows * C;
    // All positions come first, then all normals, four floats each: 8 * 32895 floats, or 1,052,640
    // bytes.
    std::vector<float> block(8u * V);
    std::vector<u16> indices;
    indices.reserve(6u * R * C);
    for (u32 r = 0; r < rows; ++r) {
        const float v = (float)r / (float)(rows - 1);
        for (u32 c = 0; c < C; ++c) {
            const float u = (float)c / (float)(C - 1);
            // Over the grid a runs from 0 to 4096 and b from 1024 to 3072, half the span of a.
            const i32 a = (i32)(u * 4096.0f), b = (i32)((v + 0.5f) * 2048.0f);
            const float cb = trig_Cos(b);
            float *p = &block[4u * (r * C + c)], *n = &block[4u * V + 4u * (r * C + c)];
            // On a sphere of radius 1 around the origin the normal equals the position, so one
            // calculation fills both. The fourth float pads each to 16 bytes.
            n[0] = p[0] = trig_Cos(a) * cb;
            n[1] = p[1] = trig_Sin(a) * cb;
            n[2] = p[2] = trig_Sin(b);
            n[3] = p[3] = 0;
        }
    }
    for (u32 q = 0; q < R; ++q)
        for (u32 c = 0; c < C; ++c) {
            // The last column joins back to column 0, which closes the ring.
            const u32 b = q * C, nx = c + 1 < C ? c + 1 : 0;
            // Two triangles share the diagonal; the first quad is 0, 255, 256 and 0, 256, 1. The
            // highest index, 32894, fits in 16 bits, but a grid of more than 65536 vertices would
            // wrap in these casts.
            const u16 quad[6] = {(u16)(b + c), (u16)(b + C + c),  (u16)(b + C + nx),
                                 (u16)(b + c), (u16)(b + C + nx), (u16)(b + nx)};
            indices.insert(indices.end(), quad, quad + 6);
        }
    GLuint names[2];
    gl.gen(2, names);
    gl.bind(GL_ARRAY_BUFFER_ARB, names[0]);
    gl.data(GL_ARRAY_BUFFER_ARB, (GLsizeiptrARB)(block.size() * 4), block.data(), GL_STATIC_DRAW_ARB);
    gl.bind(GL_ELEMENT_ARRAY_BUFFER_ARB, names[1]);
    gl.data(GL_ELEMENT_ARRAY_BUFFER_ARB, (GLsizeiptrARB)(indices.size() * 2), indices.data(), GL_STATIC_DRAW_ARB);
    gl.bind(GL_ARRAY_BUFFER_ARB, 0);
    gl.bind(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glFinish();
    const double t = now() - t0;
    gl.del(2, names);
    return t;
}

TEST(BenchMesh, SphereBuildAndPerFrameUpdateAgainstBareBufferLoops)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    HWND window = tst_MakeWindow("orq_bench_mesh", "bench", 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS));
    // wglGetProcAddress needs a current context, so these lookups have to follow the opening of
    // the display.
    gl.gen = (GenBuffersFn)(void *)wglGetProcAddress("glGenBuffersARB");
    gl.del = (DeleteBuffersFn)(void *)wglGetProcAddress("glDeleteBuffersARB");
    gl.bind = (BindBufferFn)(void *)wglGetProcAddress("glBindBufferARB");
    gl.data = (BufferDataFn)(void *)wglGetProcAddress("glBufferDataARB");
    gl.sub = (BufferSubDataFn)(void *)wglGetProcAddress("glBufferSubDataARB");
    ASSERT_TRUE(gl.gen && gl.del && gl.bind && gl.data && gl.sub);

    // One uncounted run of each side keeps first-use costs out of the totals.
    throughPlugin();
    bare();
    double pluginBuild = 0, bareBuild = 0;
    for (int s = 0; s < kSlices; ++s) {
        for (int i = 0; i < kBuildsPerSlice; ++i)
            pluginBuild += throughPlugin();
        for (int i = 0; i < kBuildsPerSlice; ++i)
            bareBuild += bare();
    }
    const int builds = kSlices * kBuildsPerSlice;
    // The ratio is bare time over plug-in time, so a value above 1 means the plug-in was faster:
    // 20 ms against 25 ms prints 0.80.
    printf("sphere build + upload (%u x %u): plug-in %.2f ms, bare loop %.2f ms, ratio %.2f\n", kRings, kSegments,
           1000 * pluginBuild / builds, 1000 * bareBuild / builds, bareBuild / pluginBuild);

    // Per-frame updates of the same sphere's buffer.
    SphereMesh s;
    Mesh *m = sphere_BuildRound(&s, 1, kRings, kSegments, 1, MESH_LIT, 0);
    ASSERT_NE(m, nullptr);
    // Unlike the timed builds, this mesh is finalised without GL_MESH_STATIC, since its vertices
    // change on each pass below.
    mesh_Finalise(m, GL_MESH_INDEXED);
    GlMeshBuffer *b = static_cast<GlMeshBuffer *>(m->driverBuffer);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->storage, (u32)GL_MESH_BUFFER_OBJECTS);
    // The copy follows the plug-in's own layout, with positions and normals as byte offsets, so
    // both sides send the same number of bytes.
    std::vector<u8> packed(b->dataSize);
    memcpy(packed.data() + b->positions, m->positions, 16u * m->vertexCount);
    memcpy(packed.data() + b->normals, m->normals, 16u * m->vertexCount);
    GLuint bareName = 0;
    gl.gen(1, &bareName);
    gl.bind(GL_ARRAY_BUFFER_ARB, bareName);
    gl.data(GL_ARRAY_BUFFER_ARB, b->dataSize, packed.data(), GL_DYNAMIC_DRAW_ARB);
    gl.bind(GL_ARRAY_BUFFER_ARB, 0);
    double pluginUpdate = 0, bareUpdate = 0;
    for (int sl = 0; sl < kSlices; ++sl) {
        double t0 = now();
        for (int i = 0; i < kUpdatesPerSlice; ++i) {
            // Moving one vertex changes the data before each upload. Both loops do it to the same
            // mesh, so the cost is equal.
            m->positions[i][0] += 1e-3f;
            driver->UpdateMeshBuffer(b, m, 0xFFFF);
            glFinish();
        }
        pluginUpdate += now() - t0;
        t0 = now();
        for (int i = 0; i < kUpdatesPerSlice; ++i) {
            m->positions[i][0] += 1e-3f;
            // Packing is timed too, so the bare side pays for gathering the two arrays as well as
            // for the upload.
            memcpy(packed.data() + b->positions, m->positions, 16u * m->vertexCount);
            memcpy(packed.data() + b->normals, m->normals, 16u * m->vertexCount);
            gl.bind(GL_ARRAY_BUFFER_ARB, bareName);
            gl.sub(GL_ARRAY_BUFFER_ARB, 0, b->dataSize, packed.data());
            gl.bind(GL_ARRAY_BUFFER_ARB, 0);
            glFinish();
        }
        bareUpdate += now() - t0;
    }
    const int updates = kSlices * kUpdatesPerSlice;
    printf("UpdateMeshBuffer(0xFFFF) of %u bytes: plug-in %.3f ms, bare glBufferSubData %.3f ms, ratio %.2f "
           "(expect >= 0.8)\n",
           b->dataSize, 1000 * pluginUpdate / updates, 1000 * bareUpdate / updates, bareUpdate / pluginUpdate);
    // Deleting the buffer needs the context, so this comes before the display is closed.
    gl.del(1, &bareName);
    mesh_Free(m);

    tst_CloseGlDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);
}

} // namespace
