// Frames per second of a scene of 200 lit, textured meshes with four
// lights at 1024 x 768, drawn through scene_Transform and
// renderSystem_RenderFrame, against a bare GL loop that draws the same
// vertex buffers with the same lights, texture and matrices. Both sides
// share the plug-in's context and window and alternate in short slices, so
// that the load of a shared machine falls on both alike.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "gl_mesh.h"
#include "gl_texture.h"
#include "image.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "sphere.h"
#include "system_context.h"
#include "bench_scene_setup.h"
#include "bench_window.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"
#include "texture.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// Builds a grid of spheres with one camera and a few lights, then measures how many frames each of
// two drawing paths completes in equal slices of time. The engine path draws the scene through
// tst_DrawFrame; the bare path issues GL calls itself but reads its matrices, lights, textures and
// buffers from what the engine left behind. An engine frame must therefore come before the first
// bare one, and the slice order sees to that. At the end the test checks the number of rendered
// entries and the ratio of the two rates.
const int kMeshes = 200, kLights = 4;
const int kSlices = 12;
const double kSliceSeconds = 0.3;
// The viewport and the scene's camera are both given this value.
const i32 kFieldOfView = 640;

// An engine matrix in OpenGL's column order.
void toGl(const float m[16], float out[16])
{
    // The upper 3 x 3 part is transposed, so m[1] lands in element 4, while the translation stays
    // at 12 to 14. Input elements 3, 7, 11 and 15 are ignored in favour of 0, 0, 0, 1.
    const float gl[16] = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, m[2], m[6], m[10], 0, m[12], m[13], m[14], 1};
    memcpy(out, gl, sizeof gl);
}

TEST(BenchScene, TwoHundredLitTexturedMeshesKeepUpWithABareGlLoop)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = bench_MakeWindow("orq_bench_scene");
    ASSERT_NE(window, nullptr);
    // The context has to exist before the texture and meshes are made and before the entry points
    // are looked up.
    ASSERT_TRUE(bench_OpenScene(driver, window, kFieldOfView));

    RenderState &rs = g_renderState;

    // One checker texture shared by every mesh's material.
    Image checker;
    memset(&checker, 0, sizeof checker);
    checker.width = checker.height = 64;
    checker.bitsPerPixel = 24;
    checker.bytesPerRow = 64 * 3;
    checker.size = 64 * 64 * 3;
    checker.pixels = (u8 *)g_sys.memory->Alloc(checker.size);
    // Bit 3 of x ^ y flips every 8 texels: (8, 0) gives 230, while (0, 0) and (8, 8) give 60. The
    // row step of 192 is bytesPerRow.
    for (u32 y = 0; y < 64; y++)
        for (u32 x = 0; x < 64; x++)
            memset(checker.pixels + y * 192 + x * 3, ((x ^ y) & 8) ? 230 : 60, 3);

    Scene *scene = scene_Create(kMeshes + kLights + 2);
    tst_AddCamera(scene, kFieldOfView);
    bench_AddLights(scene, kLights);
    std::vector<SceneNode *> nodes;
    for (int i = 0; i < kMeshes; i++) {
        SceneNode *n = tst_AddSphere(scene, 0.4f, -14.0f, 12, 24, true);
        ASSERT_NE(n, nullptr);
        texture_CreateFromImage(&node_Mesh(n)->materials[0], &checker, 0x5eed, 1);
        ObjectHead *h = node_MatrixSource(n);
        // The index becomes a grid of 20 columns by 10 rows centred on the origin: mesh 0 sits at
        // (-9.5, -4.5) and mesh 199 at (9.5, 4.5).
        h->key.position[0] = (float)(i % 20) - 9.5f;
        h->key.position[1] = (float)(i / 20) - 4.5f;
        nodes.push_back(n);
    }
    // The pixels are freed only after the last texture call has been given them.
    img_Free(&checker, -1);

    // The bare loop's two entry points beyond OpenGL 1.1, from the
    // plug-in's context.
    auto bindBuffer = (PFNGLBINDBUFFERPROC)(void *)wglGetProcAddress("glBindBuffer");
    auto drawRange = (PFNGLDRAWRANGEELEMENTSPROC)(void *)wglGetProcAddress("glDrawRangeElements");
    ASSERT_TRUE(bindBuffer && drawRange);

    // Side 0 the engine, side 1 the bare loop over the same buffers.
    long frames[2] = {0, 0};
    double seconds[2] = {0, 0};
    for (int slice = 0; slice < kSlices; slice++) {
        for (int k = 0; k < 2; k++) {
            // Slice 0 runs the engine first, which the bare side relies on for its matrices and
            // lights; slice 1 starts with the bare side, and so on in turn.
            const int side = (slice + k) % 2;
            double start = bench_Now(), t = start;
            // A frame begun in time is finished, so a slice can run over. The real elapsed time is
            // added below, not the nominal 0.3 seconds.
            while (t - start < kSliceSeconds) {
                bench_Pump();
                if (side == 0) {
                    tst_DrawFrame(scene);
                } else {
                    // The engine's last frame left the projection, the view
                    // and the lights' matrices in the render list.
                    driver->BeginScene();
                    // Depth is cleared to 0, where a less-than test would let nothing through. The
                    // bare loop sets no depth function of its own, so it depends on the state the
                    // plug-in left in the context.
                    glClearDepth(0.0);
                    glClearColor(0, 0, 0, 0);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    glMatrixMode(GL_PROJECTION);
                    // The render state keeps the projection's rows.
                    float columns[16];
                    // Rows become columns: element 1 is read from index 4, and element 4 from
                    // index 1.
                    for (int k = 0; k < 16; k++)
                        columns[k] = rs.matrices[MATRIX_PROJECTION][4 * (k % 4) + k / 4];
                    glLoadMatrixf(columns);
                    glMatrixMode(GL_MODELVIEW);
                    // GL transforms a light's position by the modelview matrix current at the
                    // glLightfv call. The positions are taken as already in view space, so the
                    // identity must be loaded before the lights are set.
                    glLoadIdentity();
                    glEnable(GL_LIGHTING);
                    for (int i = 0; i < kLights; i++) {
                        const Light *l = rs.frameLights[i];
                        // The final 1 makes it a light at a point; a 0 would make it directional.
                        const float pos[4] = {l->matrix[12], l->matrix[13], l->matrix[14], 1};
                        // The same 160 that bench_AddLights puts in each light, scaled to GL's 0
                        // to 1 range, about 0.63.
                        const float diffuse[4] = {160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 1};
                        glEnable(GL_LIGHT0 + i);
                        glLightfv(GL_LIGHT0 + i, GL_POSITION, pos);
                        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse);
                    }
                    glEnable(GL_CULL_FACE);
                    glEnable(GL_TEXTURE_2D);
                    glEnableClientState(GL_VERTEX_ARRAY);
                    glEnableClientState(GL_NORMAL_ARRAY);
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                    for (SceneNode *n : nodes) {
                        Mesh *m = node_Mesh(n);
                        const GlMeshBuffer *b = (const GlMeshBuffer *)m->driverBuffer;
                        // The material's handle is an integer that holds the address of the
                        // plug-in's texture record.
                        const GlTexture *tex = (const GlTexture *)(uintptr_t)m->materials[0].textures[0].handle;
                        glBindTexture(GL_TEXTURE_2D, tex->name);
                        const float white[4] = {1, 1, 1, 1};
                        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
                        // Binding comes before the pointer calls, because each of them takes the
                        // buffer bound at that moment and reads its address argument as an offset
                        // into it.
                        if (b->storage == GL_MESH_BUFFER_OBJECTS) {
                            bindBuffer(GL_ARRAY_BUFFER, b->vertexBuffer);
                            bindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->indexBuffer);
                        }
                        // The stride of 16 steps over a fourth float that is stored but not used;
                        // texture coordinates are two tightly packed floats.
                        glVertexPointer(3, GL_FLOAT, 16, (const void *)b->positions);
                        glNormalPointer(GL_FLOAT, 16, (const void *)b->normals);
                        glTexCoordPointer(2, GL_FLOAT, 8, (const void *)b->uvSets[0]);
                        float gl[16];
                        toGl(node_MatrixSource(n)->matrix, gl);
                        // Each load replaces the previous mesh's matrix, so nothing accumulates
                        // from one mesh to the next.
                        glLoadMatrixf(gl);
                        // A mesh may be split into several index runs; min and max tell GL which
                        // vertices a run can touch.
                        for (u32 run = 0; run < b->runCount; run++)
                            drawRange(GL_TRIANGLES, b->runRanges[run].min, b->runRanges[run].max, b->runCounts[run],
                                      GL_UNSIGNED_SHORT, (const void *)b->runPointers[run]);
                    }
                    // With a buffer still bound, a later pointer into ordinary memory would be
                    // read as an offset, so the bindings and arrays are reset before the engine
                    // draws again.
                    bindBuffer(GL_ARRAY_BUFFER, 0);
                    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
                    glDisableClientState(GL_VERTEX_ARRAY);
                    glDisableClientState(GL_NORMAL_ARRAY);
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                    for (int i = 0; i < kLights; i++)
                        glDisable(GL_LIGHT0 + i);
                    glDisable(GL_TEXTURE_2D);
                    glDisable(GL_LIGHTING);
                    driver->EndScene();
                }
                display->Flip();
                frames[side]++;
                t = bench_Now();
            }
            seconds[side] += t - start;
        }
    }
    // The count is read before the scene is released and the plug-in closed.
    const u32 drawn = rs.renderCount;
    scene_Release(scene);
    bench_CloseScene(window);

    const double engineFps = frames[0] / seconds[0], bareFps = frames[1] / seconds[1];
    printf("%d lit, textured meshes and %d lights at 1024 x 768: scene transform + render frame %.1f fps "
           "(%ld frames), bare GL loop %.1f fps (%ld frames); ratio engine / bare %.3f\n",
           kMeshes, kLights, engineFps, frames[0], bareFps, frames[1], engineFps / bareFps);
    // The sum is 1 + 1 + 4 + 200 = 206, the same number that was passed to scene_Create.
    EXPECT_EQ(drawn, 1u + 1u + kLights + kMeshes) << "every mesh reached the render list";
    ASSERT_GT(bareFps, 0.0);
    // The engine may lose up to a fifth of the bare rate: 500 against 600 fps gives 0.83 and
    // passes, 450 gives 0.75 and fails.
    EXPECT_GE(engineFps / bareFps, 0.8);
}

} // namespace
