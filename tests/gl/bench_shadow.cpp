// What stencil shadows cost: frames per second of a scene of three caster
// spheres of about 5,000 triangles each in front of a large receiving
// sphere, lit by one point light, at 1024 x 768, with the light's shadows
// on and off in alternating slices of one run (so that the load of a shared
// machine falls on both alike); printed with their ratio, and the share of
// a shadowed frame that building the three volumes takes, measured in
// slices of its own in the same run.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "bench_window.h"
#include "display.h"
#include "light.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "shadow.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"

#include <stdio.h>
#include <vector>

namespace {

const int kCasters = 3;
const int kSlices = 8;
const double kSliceSeconds = 0.4;
const i32 kFieldOfView = 640;

TEST(BenchShadow, ShadowVolumesAgainstTheSameSceneUnshadowed)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = bench_MakeWindow("orq_bench_shadow");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tst_OpenBenchDisplay(driver, (OrqWindow)window, true));

    RenderState &rs = g_renderState;
    Viewport &v = rs.viewport;
    viewport_SetRect(&v, 0, 0, 1023, 767, 1.0f, 100.0f);
    v.aspect = 1024.0f / 768.0f;
    viewport_SetProjection(&v, kFieldOfView, v.aspect);

    Scene *scene = scene_Create(kCasters + 4);
    tst_AddCamera(scene, kFieldOfView);
    SceneObject *lo = scene_AddObject(scene, "light", OBJECT_LIGHT, nullptr);
    Light *light = (Light *)lo->data;
    light->lightKind = LIGHT_POINT;
    light->key.position[0] = -4.0f, light->key.position[1] = 5.0f, light->key.position[2] = 2.0f;
    light->key.rotation.vector[2] = -1.0f;
    light->key.scale[0] = light->key.scale[1] = light->key.scale[2] = 1.0f;
    light->diffuse[0] = light->diffuse[1] = light->diffuse[2] = 255;
    scene_AddNode(scene, lo, 0, 0);

    SceneNode *receiver = tst_AddSphere(scene, 8.0f, -22.0f, 32, 64, false);
    ASSERT_NE(receiver, nullptr);
    mesh_SetFlags(node_Mesh(receiver), node_Mesh(receiver)->flags | MESH_SHADOW_RECEIVER);
    std::vector<Mesh *> casters;
    u32 triangles = 0;
    for (int i = 0; i < kCasters; i++) {
        SceneNode *n = tst_AddSphere(scene, 1.0f, -9.0f, 50, 51, false);
        ASSERT_NE(n, nullptr);
        node_MatrixSource(n)->key.position[0] = 3.0f * (float)(i - 1);
        Mesh *m = node_Mesh(n);
        m->flags |= MESH_SHADOW_VOLUMES;
        mesh_BuildShadowCaster(m, 0.00001f, nullptr);
        ShadowCaster *c = (ShadowCaster *)m->shadowCaster;
        ASSERT_NE(c, nullptr);
        c->flags |= SHADOW_FRONT_CAPS | SHADOW_BACK_CAPS;
        triangles += c->triangleCount;
        casters.push_back(m);
    }

    // Side 0 shadows off, 1 shadows on, 2 only the volumes of a shadowed
    // frame built (the casters' node matrices as the last frame left them).
    long count[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    u32 shadowItems = 0;
    Mesh volume;
    LightState state;
    for (int slice = 0; slice < kSlices; slice++) {
        for (int k = 0; k < 3; k++) {
            const int side = (slice + k) % 3;
            if (side == 0)
                light->lightFlags &= ~(u8)LIGHT_CASTS_SHADOWS;
            else
                light->lightFlags |= LIGHT_CASTS_SHADOWS;
            double start = bench_Now(), t = start;
            while (t - start < kSliceSeconds) {
                bench_Pump();
                if (side == 2) {
                    for (Mesh *m : casters)
                        shadow_BuildVolume(&volume, m->matrix, (ShadowCaster *)m->shadowCaster, light, &state);
                } else {
                    tst_DrawFrame(scene);
                    display->Flip();
                    if (side == 1)
                        shadowItems = rs.shadowItemCount;
                }
                count[side]++;
                t = bench_Now();
            }
            seconds[side] += t - start;
        }
    }
    scene_Release(scene);
    cache_ReleaseAll(&rs.cache, RESOURCE_FREE);
    tst_CloseGlDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);

    const double offFps = count[0] / seconds[0], onFps = count[1] / seconds[1];
    const double buildSeconds = seconds[2] / count[2];
    printf("%d casters (%u triangles) and one point light at 1024 x 768: shadows off %.1f fps (%ld frames), "
           "shadows on %.1f fps (%ld frames); ratio on / off %.3f; building the volumes %.3f ms, %.1f%% of a "
           "shadowed frame\n",
           kCasters, triangles, offFps, count[0], onFps, count[1], onFps / offFps, buildSeconds * 1000.0,
           100.0 * buildSeconds * onFps);
    EXPECT_EQ(shadowItems, (u32)kCasters) << "every caster queued its volume";
    EXPECT_GT(onFps, 0.0);
    EXPECT_GT(offFps, 0.0);
}

} // namespace
