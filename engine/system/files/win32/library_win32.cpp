// Dynamic-library wrappers over the Win32 loader.
#include "fileio.h"

#include <windows.h>

// Loads a library; module values below 32 are the old loader's error codes.
OrqModule sys_LoadLibrary(const char *name)
{
    if (!name)
        return nullptr;
    HMODULE module = LoadLibraryA(name);
    if ((uintptr_t)module < 32)
        return nullptr;
    return (OrqModule)module;
}

void *sys_GetProcAddress(OrqModule module, const char *name)
{
    if (!module || !name)
        return nullptr;
    return (void *)GetProcAddress((HMODULE)module, name);
}

i32 sys_FreeLibrary(OrqModule module) { return module && FreeLibrary((HMODULE)module) ? 1 : 0; }
