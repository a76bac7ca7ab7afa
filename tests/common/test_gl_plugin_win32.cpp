/*
 * Loads the OpenGL renderer plug-in through the render system's loader and opens it on a window
 * for a test. The renderer is handed back as a pointer, while its display half is reached through
 * g_sys.display->driver, the state these functions share. A test loads, calls one of the two open
 * functions, draws and finishes with tst_EndGlTest. Failed expectations are recorded without
 * stopping, so callers must check the returned pointer or bool.
 */
#include "test_gl_plugin_win32.h"

#include <gtest/gtest.h>

#include "rdc_windows.h"

#include "display.h"
#include "resource_cache.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"

RenderDriver *tst_LoadGlPlugin(DriverDescription *description)
{
    // Cleared before the load, so that a driver left by an earlier test is not mistaken for this
    // one's.
    g_sys.display->driver = nullptr;
    g_renderState.driver = nullptr;
    EXPECT_EQ(renderSystem_Init(), 0);
    g_sys.rendererChoice = 2;
    RenderDriver *driver = renderSystem_LoadDriver(nullptr, description);
    EXPECT_NE(driver, nullptr);
    return driver;
}

void tst_UnloadGlPlugin(void)
{
    renderSystem_Free();
    g_sys.display->driver = nullptr;
    renderSystem_UnloadDriver();
}

bool tst_OpenGlDisplay(RenderDriver *driver, OrqWindow window, u32 options, bool depthStencil)
{
    DisplayDriver *display = g_sys.display->driver;
    EXPECT_NE(display, nullptr);
    if (!display)
        return false;
    EXPECT_EQ(driver->Open(options), 0);
    EXPECT_EQ(display->OpenDisplay(window, 0), 0);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    // Only the low 16 bits of FindMode's answer are passed on as the mode: 0x10003 would select
    // mode 3.
    EXPECT_EQ(display->SetMode(display->FindMode(0, 0, 32, -1) & 0xFFFF), 0);
    if (depthStencil) {
        driver->SetState(RENDER_STATE_DEPTH, 1);
        driver->SetState(RENDER_STATE_STENCIL, 1);
    }
    const i32 surfaces = display->CreateSurfaces(1);
    EXPECT_EQ(surfaces, 0);
    // HasFailure covers the whole running test, so an expectation that failed before this call
    // also makes the result false.
    return surfaces == 0 && !::testing::Test::HasFailure();
}

bool tst_OpenBenchDisplay(RenderDriver *driver, OrqWindow window, bool stencil)
{
    DisplayDriver *display = g_sys.display->driver;
    EXPECT_NE(display, nullptr);
    if (!display)
        return false;
    EXPECT_EQ(driver->Open(RENDER_FLAG_EXTENSIONS), 0);
    EXPECT_EQ(display->OpenDisplay(window, 0), 0);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    display->driverFlags |= DISPLAY_DRIVER_KEEP_WINDOW;
    display->FindMode(1024, 768, 32, -1);
    EXPECT_EQ(display->SetMode(1), 0);
    driver->SetState(RENDER_STATE_DEPTH, 1);
    if (stencil)
        driver->SetState(RENDER_STATE_STENCIL, 1);
    const i32 surfaces = display->CreateSurfaces(1);
    EXPECT_EQ(surfaces, 0);
    return surfaces == 0 && !::testing::Test::HasFailure();
}

void tst_CloseGlDisplay(void)
{
    DisplayDriver *display = g_sys.display->driver;
    if (!display)
        return;
    display->ReleaseSurfaces();
    display->CloseDisplay();
}

void tst_EndGlTest(bool opened, OrqWindow window)
{
    if (opened) {
        // Cached resources go while the display is still open, and the window goes last because
        // the display was opened on it.
        cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
        tst_CloseGlDisplay();
    }
    tst_UnloadGlPlugin();
    if (window)
        DestroyWindow((HWND)window);
}
