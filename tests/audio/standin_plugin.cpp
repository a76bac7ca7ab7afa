// A stand-in audio plug-in for the loader tests, built in variants:
// STANDIN_VERSION sets what ORQA_GetVersion answers, STANDIN_NO_GET_DRIVER
// and STANDIN_NO_GET_VERSION leave out an export, STANDIN_NO_RECORD makes
// ORQA_GetDriver give no record. The record it gives carries the file's
// own name, so a test can tell which copy the loader bound.
#include "audio.h"
#include "system_context.h"

#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifndef STANDIN_VERSION
#define STANDIN_VERSION AUDIO_INTERFACE_VERSION
#endif

namespace {

[[maybe_unused]] AudioDriver s_record = {};

[[maybe_unused]] void ownName(char *out, size_t size)
{
    char path[1024] = "";
#if defined(_WIN32)
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ownName), &self);
    GetModuleFileNameA(self, path, sizeof path - 1);
#else
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&ownName), &info) && info.dli_fname)
        strncpy(path, info.dli_fname, sizeof path - 1);
#endif
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    strncpy(out, name, size - 1);
    out[size - 1] = '\0';
}

} // namespace

#ifndef STANDIN_NO_GET_VERSION
ORQ_EXPORT i32 ORQ_CALL ORQA_GetVersion(void)
{
    return STANDIN_VERSION;
}
#endif

#ifndef STANDIN_NO_GET_DRIVER
ORQ_EXPORT AudioDriver *ORQ_CALL ORQA_GetDriver(SystemContext *context)
{
#ifdef STANDIN_NO_RECORD
    (void)context;
    return nullptr;
#else
    ownName(s_record.name, sizeof s_record.name);
    if (context && context->audio)
        context->audio->driver = &s_record;
    return &s_record;
#endif
}
#endif
