// The OpenGL plug-in's display half on a real window under Wine's WGL (Mesa
// llvmpipe on the test display): the probe's answers for this GL, frames
// drawn through the 2D table and read back, text, modes and gamma.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#include <GL/gl.h>

#include "display.h"
#include "image.h"
#include "memory_interface.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"

#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

HWND makeWindow(int width, int height) { return tst_MakeWindow("orq_gl_window_test", "gl window test", width, height); }

class GlWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        display = g_sys.display->driver;
        ASSERT_NE(display, nullptr);
        window = makeWindow(320, 240);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (g_sys.display->surfaceReady)
            display->ReleaseSurfaces();
        display->CloseDisplay();
        tst_UnloadGlPlugin();
        DestroyWindow(window);
    }

    // Opens the display windowed at 320 x 240 with depth and stencil.
    void openWindowed(u32 options)
    {
        ASSERT_EQ(driver->Open(options), 0);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
        display->FindMode(320, 240, 32, -1);
        ASSERT_EQ(display->SetMode(1), 0);
        driver->flags |= RENDER_FLAG_DEPTH | RENDER_FLAG_STENCIL;
        ASSERT_EQ(display->CreateSurfaces(1), 0);
    }

    u32 pixel(u8 r, u8 g, u8 b)
    {
        const PixelLayout &l = g_sys.display->layout;
        return pix_Pack(r, l.redBits, l.redShift) | pix_Pack(g, l.greenBits, l.greenShift) |
               pix_Pack(b, l.blueBits, l.blueShift) | pix_Pack(255, l.alphaBits, l.alphaShift);
    }

    // The back buffer through the driver's read-back (24-bit BGR, top row first).
    std::vector<u8> grab(Image *image)
    {
        std::vector<u8> pixels(320 * 240 * 3, 0xEE);
        memset(image, 0, sizeof *image);
        image->width = 320;
        image->height = 240;
        image->pixels = pixels.data();
        Image *target = image;
        EXPECT_EQ(display->GetInfo(DISPLAY_INFO_GRAB, &target), 0);
        image->pixels = nullptr;
        return pixels;
    }

    static u32 rgbAt(const std::vector<u8> &p, int x, int y)
    {
        const u8 *q = &p[(size_t)(y * 320 + x) * 3];
        return (u32)q[2] << 16 | (u32)q[1] << 8 | q[0]; // 0xRRGGBB
    }

    RenderDriver *driver = nullptr;
    DisplayDriver *display = nullptr;
    HWND window = nullptr;
};

TEST_F(GlWindow, ProbeResultsOfThisGl)
{
    openWindowed(RENDER_FLAG_EXTENSIONS | RENDER_FLAG_MULTITEXTURE);
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    ASSERT_NE(renderer, nullptr);
    printf("renderer \"%s\" vendor \"%s\" version \"%s\"\n", renderer, glGetString(GL_VENDOR), glGetString(GL_VERSION));
    printf("caps 0x%x units %d log2 %d lights %d lang %d/%d levels 0x%x/0x%x consts %d aniso %d maxAniso %u "
           "samples %d depth %d stencil %d flags 0x%x\n",
           driver->caps, driver->textureUnits, driver->maxTextureLog2, driver->maxLights, driver->vertexLanguage,
           driver->pixelLanguage, driver->vertexShaderLevel, driver->pixelShaderLevel, driver->maxVertexConstants,
           driver->maxAnisotropyLevel, g_sys.render->maxAnisotropy, display->maxSamples,
           g_sys.render->viewport.depthBits, g_sys.render->viewport.stencilBits, driver->flags);
    EXPECT_STREQ(display->name, renderer);
    EXPECT_STREQ(driver->name, "OpenGL");
    // What Mesa's llvmpipe (22.3, GL 4.5 compatibility) gives through Wine.
    EXPECT_STREQ(display->name, "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(driver->caps, 0x1056bd5u);
    EXPECT_EQ(driver->textureUnits, 6);
    EXPECT_EQ(driver->maxTextureLog2, 14);
    EXPECT_EQ(driver->maxLights, 8);
    EXPECT_EQ(driver->vertexLanguage, PROGRAM_GLSL);
    EXPECT_EQ(driver->pixelLanguage, PROGRAM_GLSL);
    EXPECT_EQ(driver->vertexShaderLevel, 0x100);
    EXPECT_EQ(driver->pixelShaderLevel, 0x100);
    EXPECT_EQ(driver->maxVertexConstants, 2048);
    EXPECT_EQ(driver->maxAnisotropyLevel, 16);
    EXPECT_EQ(g_sys.render->maxAnisotropy, 16u);
    EXPECT_EQ(display->maxSamples, 4);
    EXPECT_EQ(g_sys.render->viewport.depthBits, 24);
    EXPECT_EQ(g_sys.render->viewport.stencilBits, 8);

    // Without extensions allowed the same GL gives the bare record.
    display->ReleaseSurfaces();
    driver->flags &= ~(u32)RENDER_FLAG_EXTENSIONS;
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    // No stale shadow-map bit from the first probe.
    EXPECT_EQ(driver->caps, 0x508d5u);
    EXPECT_EQ(driver->textureUnits, 1);
    EXPECT_EQ(driver->vertexLanguage, 0);
    EXPECT_EQ(driver->pixelLanguage, 0);
    EXPECT_EQ(driver->maxAnisotropyLevel, 0);
}

TEST_F(GlWindow, AFrameReadsBackAsDrawn)
{
    openWindowed(RENDER_FLAG_EXTENSIONS);
    DisplayPrimitives &p = g_sys.display->primitives;
    ASSERT_NE(p.Clear, nullptr);
    // The active and the default table agree except the three mode entries.
    for (int slot = 0; slot < 22; slot++) {
        void *active = (void *)(&p.DrawLine)[slot];
        void *def = (void *)(&g_sys.display->defaultPrimitives.DrawLine)[slot];
        if (slot == 16 || slot == 17 || slot == 20)
            EXPECT_TRUE(active != nullptr && def == nullptr) << slot;
        else
            EXPECT_EQ(active, def) << slot;
    }
    p.Clear();
    p.FillBox(20, 30, 59, 69, pixel(255, 0, 0));
    p.DrawHLine(100, 5, 10, pixel(0, 255, 0));
    p.DrawVLine(150, 50, 10, pixel(0, 0, 255));
    p.PutPixel(200, 100, pixel(255, 255, 255));
    p.DrawFrame(220, 150, 260, 190, pixel(255, 255, 0));
    // Half-transparent white over the red box; blending is off afterwards.
    p.DrawShadedBox(30, 40, 39, 49, pixel(255, 255, 255));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    Image image;
    std::vector<u8> px = grab(&image);
    EXPECT_EQ(image.bitsPerPixel, 24);
    EXPECT_EQ(image.bytesPerRow, 960u);
    EXPECT_EQ(image.size, 960u * 240);
    EXPECT_EQ(rgbAt(px, 5, 5), 0x000000u);
    EXPECT_EQ(rgbAt(px, 21, 31), 0xFF0000u);
    EXPECT_EQ(rgbAt(px, 50, 60), 0xFF0000u);
    EXPECT_EQ(rgbAt(px, 70, 60), 0x000000u);
    const u32 shaded = rgbAt(px, 35, 45);
    EXPECT_NEAR((int)(shaded >> 16), 255, 2);
    EXPECT_NEAR((int)(shaded >> 8 & 0xFF), 128, 3);
    // GL leaves out a line's last pixel: the horizontal line of 10 ends at
    // x + 9 and so lights 9 pixels, the vertical one, one longer, lights 10.
    for (int x = 100; x < 109; x++)
        EXPECT_EQ(rgbAt(px, x, 5), 0x00FF00u) << x;
    EXPECT_EQ(rgbAt(px, 109, 5), 0u);
    for (int y = 50; y < 60; y++)
        EXPECT_EQ(rgbAt(px, 150, y), 0x0000FFu) << y;
    EXPECT_EQ(rgbAt(px, 150, 60), 0u);
    EXPECT_EQ(rgbAt(px, 200, 100), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(px, 201, 100), 0u);
    EXPECT_EQ(rgbAt(px, 220, 170), 0xFFFF00u);
    EXPECT_EQ(rgbAt(px, 240, 170), 0u);
    // GetPixel counts rows up from the lower edge, red in the low byte.
    EXPECT_EQ(p.GetPixel(25, 239 - 35) & 0xFFFFFF, 0x0000FFu);
    display->Flip();
}

TEST_F(GlWindow, TextMeasuresDrawsAndKeepsItsFont)
{
    openWindowed(RENDER_FLAG_EXTENSIONS);
    DisplayPrimitives &p = g_sys.display->primitives;
    p.Clear();
    const i32 width = p.DrawText("Halcyra", 10, 10, 16, pixel(255, 255, 255), "Arial", DISPLAY_TEXT_MEASURE);
    EXPECT_GT(width, 20);
    Image image;
    std::vector<u8> px = grab(&image);
    int lit = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
            lit += rgbAt(px, x, y) != 0;
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(p.DrawText("Halcyra", 10, 10, 16, pixel(255, 255, 255), "Arial", 0), 16);
    px = grab(&image);
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 200; x++)
            lit += rgbAt(px, x, y) != 0;
    EXPECT_GT(lit, 20);
    // Another height with the same face keeps the first font.
    EXPECT_EQ(p.DrawText("Halcyra", 10, 10, 40, 0, "Arial", DISPLAY_TEXT_MEASURE), width);
}

TEST_F(GlWindow, GammaTheSystemRefusesLeavesTheRampAndTheFrames)
{
    openWindowed(RENDER_FLAG_EXTENSIONS);
    DisplayPrimitives &p = g_sys.display->primitives;
    u16 ramp[256][3];
    for (int i = 0; i < 256; i++)
        ramp[i][0] = ramp[i][1] = ramp[i][2] = (u16)(i * 257);
    HDC dc = GetDC(window);
    WORD system[3][256];
    const bool systemHasGamma = GetDeviceGammaRamp(dc, system) != 0;
    ReleaseDC(window, dc);
    printf("the system %s a gamma ramp\n", systemHasGamma ? "gives" : "refuses");
    p.SetGammaRamp(ramp);
    u16 back[256][3];
    memset(back, 0xAB, sizeof back);
    p.GetGammaRamp(back);
    if (systemHasGamma) {
        EXPECT_EQ(back[255][0], system[0][255]);
    } else {
        // Refused: the caller's ramp stays as it was.
        EXPECT_EQ(back[0][0], 0xABABu);
        EXPECT_EQ(back[255][2], 0xABABu);
    }
    p.Clear();
    p.FillBox(0, 0, 9, 9, pixel(0, 255, 0));
    Image image;
    EXPECT_EQ(rgbAt(grab(&image), 5, 5), 0x00FF00u);
}

TEST_F(GlWindow, ModesTheSystemDoesNotHave)
{
    ASSERT_EQ(driver->Open(RENDER_FLAG_EXTENSIONS), 0);
    ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    DisplayMode *modes = display->EnumModes(-1);
    ASSERT_NE(modes, nullptr);
    int count = 0;
    bool has640 = false;
    for (DisplayMode *m = modes; m->bitsPerPixel; m++, count++)
        has640 |= m->width == 640 && m->height == 480 && m->bitsPerPixel > 8;
    g_sys.heap->Free(modes);
    EXPECT_GT(count, 0);
    g_sys.display->modeFlags = DISPLAY_MODE_PAGE_FLIP; // full screen
    // No such size: the first 640 x 480 mode deeper than 8 bits, else 0.
    const u32 found = display->FindMode(1234, 567, 32, -1) & 0xFFFF;
    if (has640)
        EXPECT_NE(found, 0u);
    else
        EXPECT_EQ(found, 0u);
    // A mode number beyond the list is refused.
    EXPECT_EQ(display->SetMode((u32)count + 1), -1);
    // The screen's own size full screen: switched, or (refused) kept in the
    // window without an error.
    const u32 screen = display->FindMode(1024, 768, -1, -1) & 0xFFFF;
    ASSERT_NE(screen, 0u);
    ASSERT_EQ(display->SetMode(screen), 0);
    EXPECT_EQ(g_sys.display->width, 1024);
    EXPECT_EQ(g_sys.display->height, 768);
    printf("full screen %s\n", (g_sys.display->modeFlags & DISPLAY_MODE_WINDOWED) ? "refused: windowed" : "set");
    if (g_sys.display->modeFlags & DISPLAY_MODE_WINDOWED) {
        EXPECT_TRUE(g_sys.inputFlags & INPUT_WINDOWED);
        EXPECT_EQ(g_sys.display->refreshRate, 70);
    } else {
        EXPECT_FALSE(g_sys.inputFlags & INPUT_WINDOWED);
        EXPECT_EQ((u32)GetWindowLongA(window, GWL_STYLE) & 0x90000000u, 0x90000000u);
    }
    // Windowed: 0 x 0 is a 640 x 480 surface.
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    EXPECT_EQ(display->FindMode(0, 0, 32, -1) & 0xFFFF, 1u);
    ASSERT_EQ(display->SetMode(1), 0);
    EXPECT_EQ(g_sys.display->width, 640);
    EXPECT_EQ(g_sys.display->height, 480);
    EXPECT_EQ(g_sys.display->refreshRate, 70);
}

} // namespace
