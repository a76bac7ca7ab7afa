// The program's shader scripts on llvmpipe: each one loads through its GLSL
// block, through its ARB block (GLSL hidden from the probe) and on the ATI
// path (ARB vertex text with DirectX pixel text, GLSL and ARB fragment
// programs hidden), and draws a lit, textured quad whose centre pixel is
// checked against the script's arithmetic.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "fileio.h"
#include "memory_interface.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "shader.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"
#include "viewport.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 640, kHeight = 480;

typedef void(ORQ_CALL *BindFn)(void *, void *);
typedef void(ORQ_CALL *HideFn)(const char *);

enum Path { PATH_GLSL, PATH_ARB, PATH_ATI };

struct ScriptCase {
    const char *file;
    u8 glsl[3]; // expected centre colour on the GLSL and ARB paths
    u8 ati[3];  // on the ATI path (the DirectX pixel text)
};

// Stage textures: colour (200, 100, 50), a flat normal map, (128, 0, 255).
// The light shines from the eye onto the quad, so every Lambert factor is 1
// and the Blinn highlight adds 0.4 of white where a script has one.
const ScriptCase kScripts[] = {
    {"lamberttex.xml", {200, 100, 50}, {200, 100, 50}}, {"dot3.xml", {200, 100, 50}, {200, 100, 50}},
    {"dot3spec.xml", {255, 202, 152}, {255, 255, 255}}, {"earth.xml", {255, 202, 152}, {200, 100, 50}},
    {"sunclock.xml", {164, 114, 152}, {164, 114, 152}},
};

class GlScripts : public ::testing::TestWithParam<int> {
protected:
    void open(Path path)
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        hide = (HideFn)sys_GetProcAddress(driver->module, "orqgl_HideExtensions");
        bind = (BindFn)sys_GetProcAddress(driver->module, "orqgl_BindPrograms");
        ASSERT_NE(hide, nullptr);
        ASSERT_NE(bind, nullptr);
        hide(path == PATH_GLSL  ? nullptr
             : path == PATH_ARB ? "GL_ARB_shader_objects"
                                : "GL_ARB_shader_objects GL_ARB_fragment_program");
        window = tst_MakeWindow("orq_gl_scripts_test", "gl scripts test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS));
        opened = true;
        viewport_SetRect(&g_renderState.viewport, 0, 0, kWidth - 1, kHeight - 1, 1.0f, 100.0f);
        // The scripts beside the program, in its media folder.
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        if (char *slash = strrchr(exe, '\\'))
            *slash = 0;
        snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s\\media", exe);
        const u8 colours[3][3] = {{200, 100, 50}, {128, 128, 255}, {128, 0, 255}};
        glGenTextures(3, textures);
        for (int i = 0; i < 3; i++) {
            u8 texels[4 * 4 * 4];
            for (int t = 0; t < 16; t++) {
                memcpy(texels + 4 * t, colours[i], 3);
                texels[4 * t + 3] = 255;
            }
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    void TearDown() override
    {
        if (hide)
            hide(nullptr);
        if (opened) {
            glDeleteTextures(3, textures);
            cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
            tst_CloseGlDisplay();
        }
        tst_UnloadGlPlugin();
        if (window)
            DestroyWindow(window);
    }
    // A quad in the object's y-z plane (normal +x, the sphere's equator),
    // turned to face the eye, the light shining from the eye.
    void draw(Shader *s, u8 out[4])
    {
        driver->BeginScene();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const float light[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glTranslatef(0, 0, -2);
        glRotatef(-90, 0, 1, 0);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_FOG);
        // Entry points beyond GL 1.1 come from the context (the test links
        // no extension loader).
        auto activeTexture = (PFNGLACTIVETEXTUREARBPROC)(void *)wglGetProcAddress("glActiveTextureARB");
        auto multiTexCoord = (PFNGLMULTITEXCOORD2FARBPROC)(void *)wglGetProcAddress("glMultiTexCoord2fARB");
        ASSERT_NE(activeTexture, nullptr);
        ASSERT_NE(multiTexCoord, nullptr);
        for (int i = 0; i < 3; i++) {
            activeTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glEnable(GL_TEXTURE_2D);
        }
        activeTexture(GL_TEXTURE0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        bind(s->material.vertexProgram, s->material.pixelProgram);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto &c : corners) {
            glNormal3f(1, 0, 0);
            multiTexCoord(GL_TEXTURE0, (c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f);
            glVertex3f(0, c[1], -c[0]);
        }
        glEnd();
        bind(nullptr, nullptr);
        glFinish();
        std::vector<u8> pixels(kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, pixels.data()), 0);
        memcpy(out, &pixels[((kHeight / 2) * kWidth + kWidth / 2) * 4], 4);
        driver->EndScene();
    }
    void check(Path path)
    {
        open(path);
        if (HasFatalFailure())
            return;
        const ScriptCase &c = kScripts[GetParam()];
        Shader s;
        shader_Construct(&s);
        ASSERT_EQ(shader_Load(&s, c.file, true), 0) << c.file;
        char *error = nullptr;
        EXPECT_EQ(shader_HasProgram(&s, &error), 1);
        EXPECT_EQ(error, nullptr) << c.file << ": " << error;
        ASSERT_NE(s.material.vertexProgram, nullptr) << c.file;
        ASSERT_NE(s.material.pixelProgram, nullptr) << c.file;
        // Each path takes its own program kinds (the records' first word).
        const i32 vertexKind = *(const i32 *)s.material.vertexProgram;
        const i32 pixelKind = *(const i32 *)s.material.pixelProgram;
        EXPECT_EQ(vertexKind, path == PATH_GLSL ? 2 : 1);
        EXPECT_EQ(pixelKind, path == PATH_GLSL ? 2 : path == PATH_ARB ? 1 : 5);
        u8 pixel[4];
        draw(&s, pixel);
        const u8 *want = path == PATH_ATI ? c.ati : c.glsl;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(pixel[i], want[i], 4) << c.file << " channel " << i;
        shader_Destruct(&s);
    }

    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
    HideFn hide = nullptr;
    BindFn bind = nullptr;
    GLuint textures[3] = {};
};

TEST_P(GlScripts, DrawsThroughGlsl) { check(PATH_GLSL); }
TEST_P(GlScripts, DrawsThroughArb) { check(PATH_ARB); }
TEST_P(GlScripts, DrawsOnTheAtiPath) { check(PATH_ATI); }

INSTANTIATE_TEST_SUITE_P(Scripts, GlScripts, ::testing::Range(0, 5), [](const ::testing::TestParamInfo<int> &i) {
    std::string n = kScripts[i.param].file;
    return n.substr(0, n.find('.'));
});

} // namespace
