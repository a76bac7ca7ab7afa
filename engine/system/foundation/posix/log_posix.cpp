// Native-build side of logging, message boxes and folders. There is no
// desktop here: the debugger output is stderr, a message box prints its
// caption and text there and returns OK at once, and the folders are made
// from HOME and TMPDIR.
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "orq_log.h"
#include "log_os.h"
#include "orq_string.h"

void sysos_DebugOutput(const char *text) { fprintf(stderr, "%s\n", text); }

void sysos_AppendLine(const char *path, const char *text)
{
    FILE *file = fopen(path, "ab");
    if (!file)
        return;
    fputs(text, file);
    fputs("\r\n", file);
    fclose(file);
}

i32 sysos_MessageBox(u32, const char *caption, const char *text)
{
    fprintf(stderr, "[%s] %s\n", caption, text);
    return SYS_BOX_OK;
}

void sysos_Exit(u32 code) { exit((int)code); }

// The native message box never answers Retry, so there is nothing to break into.
void sysos_DebugBreakIfAttached(void) {}

// Folders below HOME for the shell ids; -1 when HOME is not set.
i32 sysos_GetFolder(u32 id, char *buffer, u32 size)
{
    static const char *const k_homeFolders[12] = {
        nullptr,   ".local/share", "Desktop", "Documents", "Favorites", "Start Menu",
        "Startup", "Templates",    "Music",   "Pictures",  "Videos",    "Documents",
    };
    char path[4096];
    if (id == 0) {
        const char *tmp = getenv("TMPDIR");
        str_CopyCut(buffer, tmp && *tmp ? tmp : "/tmp", size);
        return 0;
    }
    if (id == 13 || id == 14) {
        str_CopyCut(buffer, id == 13 ? "/usr" : "/usr/lib", size);
        return 0;
    }
    const char *home = getenv("HOME");
    if (id > 11 || !home || !*home)
        return -1;
    snprintf(path, sizeof path, "%s/%s", home, k_homeFolders[id]);
    str_CopyCut(buffer, path, size);
    return 0;
}

bool sysos_GetProgramFile(char *buffer, u32 size)
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    str_CopyCut(buffer, path, size);
    return true;
}

char sysos_PathSeparator(void) { return '/'; }

// The text of errno, in a block released with sys_FreeErrorText.
char *sys_LastErrorText(void) { return strdup(strerror(errno)); }

void sys_FreeErrorText(char *text) { free(text); }

// Calls back for every entry of the directory (also "." and ".."); returns
// the sum of the callback results, 0 when the directory cannot be listed.
u32 sys_ScanDirectory(const char *directory, DirScanCallback callback, void *user)
{
    if (!directory || !callback)
        return 0;
    DIR *dir = opendir(directory);
    if (!dir)
        return 0;
    u32 sum = 0;
    while (struct dirent *found = readdir(dir)) {
        DirEntry entry;
        memset(&entry, 0, sizeof entry);
        str_CopyCut(entry.name, found->d_name, sizeof entry.name);
        sum += callback(&entry, user);
    }
    closedir(dir);
    return sum;
}

// No desktop in the native build: a fixed 1024 x 768 work area at 32 bits.
i32 sys_GetDesktopMetrics(u32 *width, u32 *height, u32 *bitsPerPixel)
{
    if (width)
        *width = 1024;
    if (height)
        *height = 768;
    if (bitsPerPixel)
        *bitsPerPixel = 32;
    return 0;
}
