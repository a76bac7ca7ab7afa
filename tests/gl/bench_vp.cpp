// Frames per second of the scene benchmark's 200 lit, textured meshes with
// four lights at 1024 x 768 when every mesh carries its generated vertex
// program (RenderDriverFlags 0x800000 at finishing, constants uploaded at
// every bind) against the same meshes on the fixed pipeline. Both scenes
// live in one run and alternate in short slices on the plug-in's context.
#include <gtest/gtest.h>

#include "display.h"
#include "material.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "system_context.h"
#include "bench_scene_setup.h"
#include "bench_window.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"

#include <stdio.h>

namespace {

const int kMeshes = 200, kLights = 4;
const int kSlices = 12;
const double kSliceSeconds = 0.3;
const i32 kFieldOfView = 640;

// The benchmark's scene: the camera, four point lights and a grid of spheres.
Scene *makeScene()
{
    Scene *scene = scene_Create(kMeshes + kLights + 2);
    tst_AddCamera(scene, kFieldOfView);
    bench_AddLights(scene, kLights);
    for (int i = 0; i < kMeshes; i++) {
        SceneNode *n = tst_AddSphere(scene, 0.4f, -14.0f, 12, 24, false);
        if (!n)
            return scene;
        ObjectHead *h = node_MatrixSource(n);
        h->key.position[0] = (float)(i % 20) - 9.5f;
        h->key.position[1] = (float)(i / 20) - 4.5f;
    }
    return scene;
}

TEST(BenchVertexPrograms, GeneratedProgramsAgainstTheFixedPipeline)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = bench_MakeWindow("orq_bench_vp");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(bench_OpenScene(driver, window, kFieldOfView));
    ASSERT_NE(driver->vertexLanguage, 0) << "the renderer runs no vertex programs";

    RenderState &rs = g_renderState;

    // Side 0 finished on the fixed pipeline, side 1 with generated programs.
    Scene *scenes[2];
    scenes[0] = makeScene();
    driver->flags |= RENDER_FLAG_VERTEX_PROGRAMS;
    scenes[1] = makeScene();
    driver->flags &= ~(u32)RENDER_FLAG_VERTEX_PROGRAMS;
    // Every mesh of the second scene shares one generated program.
    u32 programs = 0;
    for (u32 i = 0; i < rs.cache.capacity; i++)
        if (rs.cache.entries[i].kind == RESOURCE_VSHADER)
            programs++;
    EXPECT_EQ(programs, 1u);

    long frames[2] = {0, 0};
    double seconds[2] = {0, 0};
    for (int slice = 0; slice < kSlices; slice++) {
        for (int k = 0; k < 2; k++) {
            const int side = (slice + k) % 2;
            double start = bench_Now(), t = start;
            while (t - start < kSliceSeconds) {
                bench_Pump();
                renderSystem_ResetFrame();
                driver->BeginScene();
                scene_ClearBackground(scenes[side]);
                scene_Transform(scenes[side], nullptr, 1, 1);
                renderSystem_SortFrame();
                renderSystem_RenderFrame();
                display->Flip();
                frames[side]++;
                t = bench_Now();
            }
            seconds[side] += t - start;
        }
    }
    scene_Release(scenes[0]);
    scene_Release(scenes[1]);
    bench_CloseScene(window);

    const double fixedFps = frames[0] / seconds[0], programFps = frames[1] / seconds[1];
    printf("%d lit meshes and %d lights at 1024 x 768: generated vertex programs %.1f fps (%ld frames), "
           "fixed pipeline %.1f fps (%ld frames); ratio programs / fixed %.3f\n",
           kMeshes, kLights, programFps, frames[1], fixedFps, frames[0], programFps / fixedFps);
    ASSERT_GT(fixedFps, 0.0);
    ASSERT_GT(programFps, 0.0);
}

} // namespace
