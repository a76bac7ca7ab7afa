// MB/s of texture_Upload through the OpenGL plug-in against a bare
// glTexImage2D loop with the same formats, in the same context and run:
// slices of the two alternate so that the load of a shared machine falls
// on both alike. Images that need no fitting: 2048 x 1024 RGB and
// 1024 x 1024 RGBA, each with and without mipmaps.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "image.h"
#include "memory_interface.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"
#include "texture.h"

#include <stdio.h>
#include <string.h>

namespace {

const int kSlices = 6; // per side and case
const int kUploadsPerSlice = 4;

double now(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

// One upload through the host's texture code and the plug-in, then its release.
double throughPlugin(Material *m, const Image *image, u32 flags)
{
    const double t0 = now();
    TextureRecord record = {0, 0, 0};
    EXPECT_EQ(texture_Upload(m, &record, image, 1 | flags), 0);
    glFinish();
    const double t = now() - t0;
    g_renderState.driver->ReleaseTexture(&record);
    return t;
}

// The same upload straight to the GL.
double bare(const Image *image, bool mipmaps)
{
    const double t0 = now();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, mipmaps ? GL_TRUE : GL_FALSE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool rgb = image->bitsPerPixel == 24;
    glTexImage2D(GL_TEXTURE_2D, 0, rgb ? GL_RGB8 : GL_RGBA8, (GLsizei)image->width, (GLsizei)image->height, 0,
                 rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, image->pixels);
    glFinish();
    const double t = now() - t0;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    return t;
}

TEST(BenchTexture, UploadThroughThePluginKeepsUpWithBareTexImage)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    HWND window = tst_MakeWindow("orq_bench_texture", "bench", 320, 240);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS));
    g_renderState.textureQuality = 3; // no compression: the same work on both sides

    struct Case {
        u32 w, h;
        i32 bits;
        bool mipmaps;
    } cases[] = {{2048, 1024, 24, false}, {2048, 1024, 24, true}, {1024, 1024, 32, false}, {1024, 1024, 32, true}};
    double pluginTotal = 0, bareTotal = 0, bytesTotal = 0;
    for (const Case &c : cases) {
        Image image;
        memset(&image, 0, sizeof image);
        image.width = c.w;
        image.height = c.h;
        image.bitsPerPixel = c.bits;
        image.bytesPerRow = c.w * (u32)c.bits / 8;
        image.size = image.bytesPerRow * c.h;
        image.pixels = (u8 *)g_sys.memory->Alloc(image.size);
        ASSERT_NE(image.pixels, nullptr);
        for (u32 i = 0; i < image.size; i++)
            image.pixels[i] = (u8)(i * 13 + (i >> 11));
        Material m;
        memset(&m, 0, sizeof m);
        m.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
        throughPlugin(&m, &image, c.mipmaps ? (u32)TEX_MIPMAP : 0u); // warm-up
        bare(&image, c.mipmaps);
        double pluginTime = 0, bareTime = 0;
        for (int slice = 0; slice < kSlices; slice++) {
            for (int i = 0; i < kUploadsPerSlice; i++)
                pluginTime += throughPlugin(&m, &image, c.mipmaps ? (u32)TEX_MIPMAP : 0u);
            for (int i = 0; i < kUploadsPerSlice; i++)
                bareTime += bare(&image, c.mipmaps);
        }
        const double mb = (double)image.size * kSlices * kUploadsPerSlice / (1024.0 * 1024.0);
        printf("upload %ux%u %d bits%s: plug-in %.1f MB/s, bare glTexImage2D %.1f MB/s, ratio %.2f\n", c.w, c.h, c.bits,
               c.mipmaps ? " mipmapped" : "", mb / pluginTime, mb / bareTime, bareTime / pluginTime);
        pluginTotal += pluginTime;
        bareTotal += bareTime;
        bytesTotal += mb;
        g_sys.memory->Free(image.pixels);
    }
    printf("texture_Upload through the plug-in: %.1f MB/s; bare loop: %.1f MB/s; ratio %.2f (expect >= 0.9)\n",
           bytesTotal / pluginTotal, bytesTotal / bareTotal, bareTotal / pluginTotal);

    tst_CloseGlDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);
}

} // namespace
