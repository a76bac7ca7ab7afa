// Loading the Direct3D 9 plug-in from beside the test program, as the
// host's loader binds it: the module, and the records orq_GetDriver installs.
#ifndef ORQ_D3D9_TEST_PLUGIN_H
#define ORQ_D3D9_TEST_PLUGIN_H

#include <string.h>

#include "fileio.h"
#include "render_driver.h"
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

#endif
