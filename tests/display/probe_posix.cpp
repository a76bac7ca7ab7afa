// Native build: dlopen's no-load probe, the working folder, LD_LIBRARY_PATH.
// Message boxes print and return at once, so the sweeper has nothing to do.
#include "probe.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

bool probe_IsLoaded(const char *path)
{
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

std::string probe_CurrentDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

bool probe_SetCurrentDirectory(const char *path) { return chdir(path) == 0; }

void probe_PrependSearchPath(const char *folder)
{
    const char *old = getenv("LD_LIBRARY_PATH");
    std::string value = folder;
    if (old && *old)
        value += std::string(":") + old;
    setenv("LD_LIBRARY_PATH", value.c_str(), 1);
}

char probe_Separator() { return '/'; }

struct BoxSweeper::Impl {};

BoxSweeper::BoxSweeper() : impl_(nullptr) {}

BoxSweeper::~BoxSweeper() {}

int BoxSweeper::Answered() const { return 0; }
