// Frames per second of clear + present at 1024 x 768 through the Direct3D 9
// plug-in, against a bare Direct3D 9 device doing the same in the same run.
// Both devices present into the plug-in's one window, in short slices whose
// order turns round, so that the load of a shared machine falls on both
// sides alike.
#include <gtest/gtest.h>

#include "rdc_windows.h"
// The Windows GDI function Polygon has the same name as an engine type. The macro renames it while
// d3d9.h is read and must be gone before the engine headers, or their type would be renamed too.
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon

#include <stdio.h>
#include <string.h>

#include "display.h"
#include "fileio.h"
#include "render_driver.h"
#include "render_system.h"
#include "system_context.h"
#include "d3d9_test_device.h"
#include "d3d9_test_plugin.h"
#include "test_window_win32.h"

namespace {

// Slices for each side: 32 in all at 0.25 s make about 8 seconds, 4 for the plug-in and 4 for the
// bare device.
const int kSlices = 16;
const double kSliceSeconds = 0.25;

// Empties the message queue without waiting, so that the window keeps answering the system during
// the run.
void pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

TEST(BenchD3d9, ClearAndPresentThroughThePluginKeepsUpWithABareDevice)
{
    ASSERT_EQ(renderSystem_Init(), 0);
    RenderDriver *driver = nullptr;
    OrqModule module = tst_LoadD3d9Plugin(&driver);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = tst_MakeWindow("orq_bench_d3d9", "bench d3d9", 1024, 768);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(driver->Open(0), 0);
    ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    display->driverFlags |= DISPLAY_DRIVER_KEEP_WINDOW; // the window keeps the size made here
    // The low 16 bits of the result are the mode number, which must be 1 because SetMode is given
    // 1 next.
    ASSERT_EQ(display->FindMode(1024, 768, 32, -1) & 0xFFFF, 1u);
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);

    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE desktop;
    d3d->GetAdapterDisplayMode(0, &desktop);
    D3DPRESENT_PARAMETERS pp;
    memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    pp.BackBufferFormat = desktop.Format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    // Present must not wait for the vertical retrace, or the bare side would be held to the
    // refresh rate and the ratio would mean little.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9 *bare = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &bare), D3D_OK);

    // 64 is 0x40, so both sides clear to the same grey, 0xFF404040 on the bare device.
    const u8 grey[3] = {64, 64, 64};
    long pluginFrames = 0, bareFrames = 0;
    double pluginTime = 0, bareTime = 0;
    for (int slice = 0; slice < 2 * kSlices; slice++) {
        // Gives the order plug-in, bare, bare, plug-in in every four slices, so a load that rises
        // or falls steadily weighs on both sides equally.
        const bool plugin = (slice % 4 == 0 || slice % 4 == 3);
        const double start = tst_Seconds();
        double t = start;
        long frames = 0;
        // The last frame may run past the slice, so the time really spent is added up, not the
        // nominal 0.25 s.
        while (t - start < kSliceSeconds) {
            if (plugin) {
                driver->BeginScene();
                driver->Clear(grey, 1.0f, nullptr, 0);
                driver->EndScene();
                display->Flip();
            } else {
                bare->BeginScene();
                bare->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0);
                bare->EndScene();
                bare->Present(nullptr, nullptr, window, nullptr);
            }
            frames++;
            t = tst_Seconds();
        }
        // Runs after the last time is taken, so message handling counts for neither side.
        pump();
        (plugin ? pluginFrames : bareFrames) += frames;
        (plugin ? pluginTime : bareTime) += t - start;
    }
    const double pluginFps = pluginFrames / pluginTime, bareFps = bareFrames / bareTime;
    printf("clear + present at 1024 x 768 in one window: plug-in %.1f fps (%ld frames), bare Direct3D 9 %.1f fps "
           "(%ld frames); ratio plug-in / bare %.3f\n",
           pluginFps, pluginFrames, bareFps, bareFrames, pluginFps / bareFps);
    EXPECT_GE(pluginFps / bareFps, 0.95);
    // The bare device goes before its Direct3D object, the window after both devices are done with
    // it, and the module last, since the driver's functions lie in it.
    bare->Release();
    d3d->Release();
    display->CloseDisplay();
    driver->Close();
    DestroyWindow(window);
    renderSystem_Free();
    sys_FreeLibrary(module);
}

} // namespace
