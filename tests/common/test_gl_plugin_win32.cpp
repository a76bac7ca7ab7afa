#include "test_gl_plugin_win32.h"

#include <gtest/gtest.h>

#include "display.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"

RenderDriver *tst_LoadGlPlugin(DriverDescription *description)
{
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
