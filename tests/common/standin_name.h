// The file name (without its folder) of the module that holds an address:
// stand-in plug-ins put it in their records, so that a test can tell which
// copy a loader bound.
#ifndef ORQ_STANDIN_NAME_H
#define ORQ_STANDIN_NAME_H

#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

inline void tst_ModuleName(const void *address, char *out, size_t size)
{
    char path[1024] = "";
#if defined(_WIN32)
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(address), &self);
    GetModuleFileNameA(self, path, sizeof path - 1);
#else
    Dl_info info;
    if (dladdr(address, &info) && info.dli_fname)
        strncpy(path, info.dli_fname, sizeof path - 1);
#endif
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    strncpy(out, name, size - 1);
    out[size - 1] = '\0';
}

#endif
