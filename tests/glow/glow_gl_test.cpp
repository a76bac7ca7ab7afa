// The glow filter end to end on llvmpipe through the OpenGL plug-in's
// render targets (framebuffer objects, and with those turned off the
// plug-in's next kind), with the program's glow.xml on its GLSL and its ARB
// path:
// a small bright sphere drawn into target 0, blurred by the two passes and
// laid over the frame bleeds light into the dark around it, where it was
// drawn; a dark frame stays dark; a missing or broken script, or too few
// texture units, leave the filter inert.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#include "display.h"
#include "fileio.h"
#include "glow.h"
#include "mesh.h"
#include "render_driver.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "system_context.h"
#include "test_files.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"
#include "test_window_win32.h"
#include "viewport.h"

#include <algorithm>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 640, kHeight = 480;
const i32 kFieldOfView = 640; // steps, 4096 a turn

typedef void(ORQ_CALL *HideFn)(const char *);

enum Path { PATH_GLSL, PATH_ARB, PATH_PBUFFER };

class GlowGl : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        hide = (HideFn)sys_GetProcAddress(driver->module, "orqgl_HideExtensions");
        ASSERT_NE(hide, nullptr);
        hide(GetParam() == PATH_GLSL ? nullptr : "GL_ARB_shader_objects");
        window = tst_MakeWindow("orq_glow_gl_test", "glow test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        if (GetParam() == PATH_PBUFFER)
            driver->flags &= ~(u32)RENDER_FLAG_FRAMEBUFFER_OBJECTS;
        ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS, true));
        opened = true;
        ASSERT_EQ(driver->vertexLanguage, GetParam() == PATH_GLSL ? PROGRAM_GLSL : PROGRAM_ARB);
        Viewport &v = g_renderState.viewport;
        viewport_SetRect(&v, 0, 0, kWidth - 1, kHeight - 1, 1.0f, 100.0f);
        v.aspect = (float)kWidth / (float)kHeight;
        viewport_SetProjection(&v, kFieldOfView, v.aspect);
        // The scripts beside the program, in its media folder.
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        if (char *slash = strrchr(exe, '\\'))
            *slash = 0;
        snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s\\media", exe);

        scene = scene_Create(32);
        tst_AddCamera(scene, kFieldOfView);
        scene->clearMode = CLEAR_BLACK;
    }
    void TearDown() override
    {
        if (hide)
            hide(nullptr);
        if (scene)
            scene_Release(scene);
        tst_EndGlTest(opened, (OrqWindow)window);
    }
    // An unlit white sphere of the radius at (x, y, -8), its colour its emission.
    void addBrightSphere(float x, float y, float radius)
    {
        SceneNode *n = tst_AddSphere(scene, radius, -8.0f, 16, 32, false);
        ASSERT_NE(n, nullptr);
        node_MatrixSource(n)->key.position[0] = x;
        node_MatrixSource(n)->key.position[1] = y;
        Material &m = node_Mesh(n)->materials[0];
        m.flags &= ~(u32)MATERIAL_SHADE_MODE_MASK;
        memset(m.emissive, 255, 3);
    }
    // The scene drawn into the window after what the frame already holds
    // (the glow's composite), as the main loop draws a page's scene: the
    // scene transform keeps the frame's pending polygons.
    std::vector<u8> drawAndRead()
    {
        driver->BeginScene();
        scene_ClearBackground(scene);
        scene_Transform(scene, nullptr, 0, 1);
        renderSystem_SortFrame();
        renderSystem_RenderFrame();
        std::vector<u8> p((size_t)kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, p.data()), 0);
        return p;
    }
    std::vector<u8> plainFrame()
    {
        renderSystem_ResetFrame();
        return drawAndRead();
    }
    // One frame with the glow: the scene into target 0, the blur, the
    // composite queued, then the scene over it in the window.
    std::vector<u8> glowFrame(GlowFilter *g)
    {
        renderSystem_ResetFrame();
        glow_Begin(g, false);
        scene_Transform(scene, nullptr, 1, 1);
        renderSystem_SortFrame();
        renderSystem_RenderFrame();
        glow_End(g, true);
        return drawAndRead();
    }

    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
    HideFn hide = nullptr;
    Scene *scene = nullptr;
};

// Red channel at window pixel (x, y); ReadBuffer's rows come bottom first.
int red(const std::vector<u8> &p, int x, int y) { return p[((size_t)(kHeight - 1 - y) * kWidth + x) * 4]; }

TEST_P(GlowGl, BrightSphereBleedsIntoItsSurroundings)
{
    GlowFilter g;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    ASSERT_EQ(g.stageCount, GLOW_STAGES);
    char *error = nullptr;
    ASSERT_EQ(shader_HasProgram(&g, &error), 1) << (error ? error : "");
    ASSERT_EQ(g.targets[0].material->textures[0].width, 512);
    ASSERT_NE(g.targets[1].material->textures[0].handle, 0u);
    g.strength = 0.5f; // the main loop's strength off the sky page

    // A small bright sphere in the upper left quarter of the view.
    addBrightSphere(-1.2f, 0.9f, 0.25f);
    const std::vector<u8> plain = plainFrame();
    const std::vector<u8> glowed = glowFrame(&g);

    // The sphere's disc in the plain frame: its centre and radius in pixels.
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            if (red(plain, x, y) > 128)
                sx += x, sy += y, n++;
    ASSERT_GT(n, 50);
    sx /= n, sy /= n;
    const double r = sqrt(n / 3.14159265358979);
    EXPECT_LT(sx, kWidth / 2 - 40);
    EXPECT_LT(sy, kHeight / 2 - 40);

    // Around the disc the plain frame is black and the glowed one lit,
    // fading outwards; the added light is centred on the sphere.
    double ringNear = 0, ringFar = 0, ax = 0, ay = 0, added = 0;
    int nearCount = 0, farCount = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const double d = hypot(x - sx, y - sy);
            const int extra = red(glowed, x, y) - red(plain, x, y);
            EXPECT_GE(extra, -2) << x << "," << y;
            if (d > r + 3 && d < r + 8) {
                EXPECT_LT(red(plain, x, y), 8);
                ringNear += red(glowed, x, y), nearCount++;
            } else if (d > r + 16 && d < r + 22) {
                ringFar += red(glowed, x, y), farCount++;
            }
            if (d > r + 2 && extra > 0)
                ax += x * extra, ay += y * extra, added += extra;
        }
    ringNear /= nearCount;
    ringFar /= farCount;
    EXPECT_GT(ringNear, 20.0);
    EXPECT_LT(ringFar, ringNear * 0.8);
    ASSERT_GT(added, 0);
    // Within a few pixels (the target's texels are not the window's): a
    // picture mirrored or moved by the target's placement is tens off.
    EXPECT_NEAR(ax / added, sx, 8.0);
    EXPECT_NEAR(ay / added, sy, 8.0);
    printf("glow centroid offset from the sphere: %.1f, %.1f px\n", ax / added - sx, ay / added - sy);
    // Far from the sphere the glow adds nothing.
    for (int y = kHeight - 100; y < kHeight; y += 7)
        for (int x = kWidth - 150; x < kWidth; x += 7)
            EXPECT_LT(red(glowed, x, y), 3) << x << "," << y;
    // The sphere itself stays white, and the window is bound again.
    EXPECT_GT(red(glowed, (int)sx, (int)sy), 250);
    EXPECT_EQ(renderSystem_GetRenderTarget(), nullptr);
    glow_Destruct(&g);
}

TEST_P(GlowGl, DarkFrameStaysDark)
{
    GlowFilter g;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    ASSERT_EQ(shader_HasProgram(&g, nullptr), 1);
    g.strength = 0.5f;
    const std::vector<u8> glowed = glowFrame(&g);
    int brightest = 0;
    for (size_t i = 0; i < glowed.size(); i += 4)
        brightest = std::max(brightest, (int)std::max(glowed[i], std::max(glowed[i + 1], glowed[i + 2])));
    EXPECT_EQ(brightest, 0);
    glow_Destruct(&g);
}

TEST_P(GlowGl, MissingOrBrokenScriptOrFewUnitsLeaveItInert)
{
    const std::string media = tst_Scratch("glow_gl");
    const std::string broken = "<shader name=\"broken glow\"><GLSL><VS version=\"100\">"
                               "<![CDATA[void main() { nonsense; }]]></VS></GLSL>"
                               "<ARB><VS version=\"100\"><![CDATA[!!ARBvp1.0\nJUNK;\nEND\n]]></VS></ARB></shader>";
    tst_WriteFile(media + "/broken.xml", Bytes(broken.begin(), broken.end()));
    snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s", media.c_str());
    for (const char *file : {"nosuch.xml", "broken.xml"}) {
        GlowFilter g;
        glow_Construct(&g, 1, file);
        EXPECT_EQ(g.stageCount, 1) << file;
        EXPECT_EQ(shader_HasProgram(&g, nullptr), 0) << file;
        glow_Destruct(&g);
    }
    const u8 units = driver->textureUnits;
    driver->textureUnits = 2;
    GlowFilter g;
    glow_Construct(&g, 1, GLOW_SCRIPT);
    driver->textureUnits = units;
    EXPECT_EQ(g.stageCount, 1);
    EXPECT_EQ(shader_HasProgram(&g, nullptr), 0);
    EXPECT_EQ(g.targets[0].material->textures[0].handle, 0u);
    glow_Destruct(&g);
}

INSTANTIATE_TEST_SUITE_P(Paths, GlowGl, ::testing::Values(PATH_GLSL, PATH_ARB, PATH_PBUFFER),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return i.param == PATH_GLSL ? "Glsl" : i.param == PATH_ARB ? "Arb" : "ArbPbuffer";
                         });

} // namespace
