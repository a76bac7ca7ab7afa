// Dynamic-library wrappers over dlopen for the native build.
#include "fileio.h"

#include <dlfcn.h>

// Opens, searches and closes shared libraries, giving null or 0 on failure; RTLD_NOW makes
// unresolved functions fail the load instead of a later call.
OrqModule sys_LoadLibrary(const char *name)
{
    if (!name)
        return nullptr;
    return (OrqModule)dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void *sys_GetProcAddress(OrqModule module, const char *name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

i32 sys_FreeLibrary(OrqModule module) { return module && dlclose(module) == 0 ? 1 : 0; }
