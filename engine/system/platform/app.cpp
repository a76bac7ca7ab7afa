// The platform-neutral application base and command-line helpers.
#include "app.h"
#include "orq_memory.h"

// Gives applications their default behaviour: objects live in mem_Alloc memory, closing is
// allowed, and the dialog, command and file-drop handlers do nothing. app_SkipProgramName stands
// apart and finds where the arguments start.
void *AppBase::operator new(size_t size) { return mem_Alloc((u32)size); }

void AppBase::operator delete(void *p) { mem_Free(p); }

AppBase::AppBase() : argv(nullptr), argc(0), active(0), quitRequested(0) {}

// Frees the memory only when bit 0 of flags is set.
void AppBase::Delete(u32 flags)
{
    if (flags & 1)
        mem_Free(this);
}

void AppBase::SetActive(bool isActive) { active = isActive ? 1 : 0; }

bool AppBase::CanClose() { return true; }

void AppBase::OnInitDialog() {}

void AppBase::OnCommand(u32) {}

void AppBase::OnDropFile(const char *) {}

const char *app_SkipProgramName(const char *commandLine)
{
    const char *p = commandLine;
    if (!p)
        return "";
    // A quoted name may contain blanks: "a b.exe" -x gives -x.
    if (*p == '"') {
        p++;
        while (*p && *p != '"')
            p++;
        if (*p == '"')
            p++;
    } else {
        while (*p && *p != ' ' && *p != '\t')
            p++;
    }
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}
