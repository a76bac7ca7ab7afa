// The renderer plug-in loader. Plug-ins are always loaded by full path from
// the program's own folder, never through the system's library search path,
// so a file of the same name elsewhere (the current folder, the path) can
// never stand in for one of ours.
#include "render_loader.h"

#include "cpu.h"
#include "fileio.h"
#include "render_system.h"
#include "orq_log.h"
#include "system_context.h"

#include <string.h>

namespace {

char s_driverName[257];

// Reports a failure through the engine's hook while the render state asks for it.
void reportFailure(const char *file, i32 code)
{
    RenderState *rs = g_sys.render;
    if ((rs->flags & RENDER_REPORT_LOAD_FAILURES) && rs->engineCallback)
        rs->engineCallback(RENDER_LOAD_REPORT_LEVEL, renderSystem_CopyDriverName(file), code, 0);
}

RenderDriver *bindFile(const char *file, DriverDescription *description);

// Tries the files of a list in turn; the first driver that loads is returned.
RenderDriver *loadFirst(const char *const *files, u32 count, DriverDescription *description)
{
    for (u32 i = 0; i < count; i++) {
        RenderDriver *d = renderSystem_LoadDriverFile(files[i], description);
        if (d)
            return d;
    }
    return nullptr;
}

} // namespace

char *renderSystem_CopyDriverName(const char *name)
{
    size_t n = 0;
    if (name)
        while (n < sizeof s_driverName - 1 && name[n])
            n++;
    if (n)
        memcpy(s_driverName, name, n);
    s_driverName[n] = '\0';
    return s_driverName;
}

void drv_Unload(void **record)
{
    if (!record || !*record)
        return;
    OrqModule module = *static_cast<OrqModule *>(*record);
    if (module)
        sys_FreeLibrary(module);
    *record = nullptr;
}

RenderDriver *renderSystem_LoadDriverFile(const char *file, DriverDescription *description)
{
    if (!file)
        return nullptr;
    // The plug-in keeps the render state's address from its orq_GetDriver.
    renderSystem_Attach();
    RenderDriver *d = bindFile(file, description);
    renderSystem_Detach();
    return d;
}

void renderSystem_UnloadDriver(void)
{
    drv_Unload(reinterpret_cast<void **>(&g_renderState.driver));
    renderSystem_Detach();
}

namespace {

RenderDriver *bindFile(const char *file, DriverDescription *description)
{
    RenderState *rs = g_sys.render;
    char path[ORQ_MAX_PATH] = "";
    OrqModule module = sys_PluginPath(path, file) == 0 ? sys_LoadLibrary(path) : nullptr;
    if (!module) {
        const bool exists = path[0] && g_sys.diskFileSystem->Exists(path);
        reportFailure(file, exists ? RENDER_LOAD_INCOMPATIBLE : RENDER_LOAD_NOT_FOUND);
        return nullptr;
    }

    auto getDescription = (RenderGetDescriptionFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_DESCRIPTION);
    auto getVersion = (RenderGetVersionFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_VERSION);
    auto getDriver = (RenderGetDriverFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_DRIVER);
    if (!getDescription || !getVersion || !getDriver) {
        reportFailure(file, RENDER_LOAD_BAD_DRIVER);
        sys_FreeLibrary(module);
        return nullptr;
    }
    if (getVersion() != RENDER_INTERFACE_VERSION) {
        reportFailure(file, RENDER_LOAD_BAD_VERSION);
        sys_FreeLibrary(module);
        return nullptr;
    }
    if (description)
        getDescription(description);

    // A driver installed earlier must not be mistaken for this file's
    // record: the field is cleared for the call and put back when the
    // plug-in installs nothing.
    RenderDriver *previous = rs->driver;
    rs->driver = nullptr;
    getDriver(&g_sys);
    if (!rs->driver) {
        rs->driver = previous;
        sys_FreeLibrary(module);
        return nullptr;
    }
    rs->driver->module = module;
    return rs->driver;
}

} // namespace

RenderDriver *renderSystem_LoadDriver(const char *name, DriverDescription *description)
{
    if (name)
        return renderSystem_LoadDriverFile(name, description);

    const u32 choice = g_sys.rendererChoice;
    switch (choice) {
    case RENDERER_CHOICE_NONE: renderSystem_UnloadDriver(); return nullptr;
    case RENDERER_CHOICE_OPENGL: return renderSystem_LoadDriverFile("orqdrv_gl.dll", description);
    case RENDERER_CHOICE_DIRECT3D: {
        static const struct {
            const char *file;
            u32 minDirectX;
        } chain[] = {
            {"orqdrv_d3d9.dll", DIRECTX_9}, {"orqdrv_d3d8_1.dll", DIRECTX_8},
            {"orqdrv_d3d7.dll", DIRECTX_7}, {"orqdrv_d3d6.dll", DIRECTX_6},
            {"orqdrv_gl.dll", 0},
        };
        for (const auto &step : chain) {
            if (g_sys.directXVersion < step.minDirectX)
                continue;
            RenderDriver *d = renderSystem_LoadDriverFile(step.file, description);
            if (d)
                return d;
        }
        return nullptr;
    }
    case RENDERER_CHOICE_GLIDE: return renderSystem_LoadDriverFile("orqdrv_glide3x.dll", description);
    default: {
        static const char *const withSse2[] = {"orqdrv_sse2.dll", "orqdrv_ref.dll"};
        if (g_sys.cpu.leaf1[3] & CPU_EDX_SSE2)
            return loadFirst(withSse2, 2, description);
        return loadFirst(withSse2 + 1, 1, description);
    }
    }
}
