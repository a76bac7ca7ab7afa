// Loading the Direct3D 9 plug-in from beside the test program, as the
// host's loader binds it: the module, and the records orq_GetDriver installs.
#ifndef ORQ_D3D9_TEST_PLUGIN_H
#define ORQ_D3D9_TEST_PLUGIN_H

#include <string.h>

#include "fileio.h"
#include "render_driver.h"
#include "render_state.h"
#include "render_system.h"
#include "system_context.h"

// The module, or null; *driver is the installed renderer record.
inline OrqModule tst_LoadD3d9Plugin(RenderDriver **driver)
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    strcpy(strrchr(path, '\\') + 1, "orqdrv_d3d9.dll");
    OrqModule module = sys_LoadLibrary(path);
    auto getDriver = module ? (RenderGetDriverFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_DRIVER) : nullptr;
    *driver = getDriver ? getDriver(&g_sys) : nullptr;
    return module;
}

// A test's start on a clean display state and render system: the display
// state is kept in *saved, the render system started and the plug-in
// loaded. The module, or null when the system or the plug-in failed.
inline OrqModule tst_BeginD3d9(DisplayState *saved, RenderDriver **driver)
{
    *saved = *g_sys.display;
    memset(g_sys.display, 0, sizeof *g_sys.display);
    g_renderState.driver = nullptr;
    *driver = nullptr;
    if (renderSystem_Init() != 0)
        return nullptr;
    return tst_LoadD3d9Plugin(driver);
}

// The end of such a test, once the plug-in is closed: the render system
// freed, the display state given back and the plug-in unloaded.
inline void tst_EndD3d9(const DisplayState &saved, OrqModule module)
{
    g_renderState.driver = nullptr;
    renderSystem_Free();
    *g_sys.display = saved;
    if (module)
        sys_FreeLibrary(module);
}

#endif
