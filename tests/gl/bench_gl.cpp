// Frames per second of clear + flip at 1024 x 768 through the OpenGL
// plug-in, against bare WGL doing the same in the same run. All sides draw
// into the plug-in's one window (two windows would overlap on the screen,
// and a covered window presents faster), each with its own context, in
// short slices whose order turns round, so that the load of a shared
// machine falls on every side alike. A second bare context is the
// control: bare against bare shows how far two identical sides differ.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#include <GL/gl.h>

#include "bench_wgl_bare.h"
#include "bench_window.h"
#include "test_gl_plugin_win32.h"
#include "display.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>

namespace {

const int kSlices = 16; // rounds of one slice per side
const double kSliceSeconds = 0.25;

TEST(BenchGl, ClearAndFlipThroughThePluginKeepsUpWithBareWgl)
{
    RenderDriver *driver = tst_LoadGlPlugin();
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = bench_MakeWindow("orq_bench_gl");
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(driver->Open(RENDER_FLAG_EXTENSIONS), 0);
    ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    display->driverFlags |= DISPLAY_DRIVER_KEEP_WINDOW; // the window keeps the size made here
    display->FindMode(1024, 768, 32, -1);
    ASSERT_EQ(display->SetMode(1), 0);
    driver->flags |= RENDER_FLAG_DEPTH | RENDER_FLAG_STENCIL;
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    HDC pluginDC = wglGetCurrentDC();
    HGLRC pluginContext = wglGetCurrentContext();

    BareWgl bare[2] = {};
    for (BareWgl &b : bare)
        ASSERT_TRUE(bare_Attach(&b, window, 1024, 768));

    // Side 0 is the plug-in, sides 1 and 2 the bare contexts.
    long frames[3] = {0, 0, 0};
    double seconds[3] = {0, 0, 0};
    for (int slice = 0; slice < kSlices; slice++) {
        for (int k = 0; k < 3; k++) {
            const int side = (slice + k) % 3;
            if (side == 0)
                wglMakeCurrent(pluginDC, pluginContext);
            else
                bare_MakeCurrent(&bare[side - 1]);
            double start = bench_Now(), t = start;
            while (t - start < kSliceSeconds) {
                bench_Pump();
                if (side == 0) {
                    glClearColor(0.0f, 0.0f, (frames[0] & 1) ? 0.5f : 0.25f, 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                    display->Flip();
                } else {
                    bare_Frame(&bare[side - 1], frames[side]);
                }
                frames[side]++;
                t = bench_Now();
            }
            seconds[side] += t - start;
        }
    }
    for (BareWgl &b : bare)
        bare_Close(&b);
    wglMakeCurrent(pluginDC, pluginContext);
    display->ReleaseSurfaces();
    display->CloseDisplay();
    tst_UnloadGlPlugin();
    DestroyWindow(window);

    const double pluginFps = frames[0] / seconds[0];
    const double bareFps = frames[1] / seconds[1], controlFps = frames[2] / seconds[2];
    const double bareMean = 0.5 * (bareFps + controlFps);
    printf("clear + flip at 1024 x 768 in one window: plug-in %.1f fps (%ld frames), bare WGL %.1f and %.1f fps "
           "(%ld and %ld frames); ratio plug-in / bare %.3f, control bare / bare %.3f\n",
           pluginFps, frames[0], bareFps, controlFps, frames[1], frames[2], pluginFps / bareMean, controlFps / bareFps);
    ASSERT_GT(bareFps, 0.0);
    ASSERT_GT(controlFps, 0.0);
    EXPECT_GE(pluginFps / bareMean, 0.95);
}

} // namespace
