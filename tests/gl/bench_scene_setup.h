// Set-up the scene benchmarks share: the plug-in opened with extensions on
// a 1024 x 768 window mode with a depth buffer and the default viewport
// over it, and the four point lights of the 200-mesh scene.
#ifndef ORQ_BENCH_SCENE_SETUP_H
#define ORQ_BENCH_SCENE_SETUP_H

#include <gtest/gtest.h>

#include "rdc_windows.h"

#include "display.h"
#include "render_driver.h"
#include "resource_cache.h"
#include "scene.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "viewport.h"

// Opens the renderer and its display half on the window; false (with the
// test failed) on any refusal.
inline bool bench_OpenScene(RenderDriver *driver, HWND window, i32 fieldOfView)
{
    if (!tst_OpenBenchDisplay(driver, (OrqWindow)window, false))
        return false;
    Viewport &v = g_renderState.viewport;
    viewport_SetRect(&v, 0, 0, 1023, 767, 1.0f, 200.0f);
    v.aspect = 1024.0f / 768.0f;
    viewport_SetProjection(&v, fieldOfView, v.aspect);
    return true;
}

// Gives back what the benchmark made and closes the plug-in and the window.
inline void bench_CloseScene(HWND window)
{
    cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
    tst_CloseGlDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);
}

// Four white-ish point lights at the corners in front of the meshes.
inline void bench_AddLights(Scene *scene, int count)
{
    for (int i = 0; i < count; i++) {
        SceneObject *o = scene_AddObject(scene, "light", OBJECT_LIGHT, nullptr);
        Light *l = (Light *)o->data;
        l->lightKind = LIGHT_POINT;
        l->key.position[0] = (float)(i % 2 ? 12 : -12);
        l->key.position[1] = (float)(i / 2 ? 8 : -8);
        l->key.position[2] = -10.0f;
        l->key.rotation.vector[2] = -1.0f;
        l->key.scale[0] = l->key.scale[1] = l->key.scale[2] = 1.0f;
        l->diffuse[0] = l->diffuse[1] = l->diffuse[2] = 160;
        scene_AddNode(scene, o, 0, 0);
    }
}

#endif
