// The menu's element download and update check.
#include "menu_actions.h"

#include "console.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "orq_log.h"
#include "orq_string.h"

#include <stdio.h>
#include <string.h>

static UpdateInfo s_updateInfo;

const UpdateInfo *menu_UpdateInfo(void) { return &s_updateInfo; }

// The temporary folder + name into a 256-byte buffer; false when it does
// not fit.
static bool menu_TempPath(char *out, const char *name)
{
    char folder[MENU_PATH_SIZE];
    sys_GetFolder(SYS_FOLDER_TEMP, folder, sizeof folder);
    const int written = snprintf(out, MENU_PATH_SIZE, "%s%s", folder, name);
    if (written < 0 || written >= MENU_PATH_SIZE) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Removes any file at path; false when one is still there afterwards.
static bool menu_RemoveFile(const char *path)
{
    if (!diskfs_Exists(path))
        return true;
    diskfs_Remove(path);
    return !diskfs_Exists(path);
}

// One element file into path: -1 when the path or address does not fit or
// an old file cannot be removed, else the download's result.
static i32 menu_Fetch(char *path, const char *name, i32 (*address)(char *))
{
    if (!menu_TempPath(path, name) || !menu_RemoveFile(path))
        return -1;
    char url[MPC_PATH_SIZE];
    if (address(url) != 0)
        return -1;
    con_Printf(con_Get(), "Get %s -> %s", url, path);
    return net_HttpGet(url, path);
}

i32 menu_DownloadElements(void)
{
    char comets[MENU_PATH_SIZE] = "", minor[MENU_PATH_SIZE] = "";
    fio_UseDisk();
    i32 r = menu_Fetch(comets, "/Soft00Cmt.txt", url_CometElements);
    if (r == 0)
        r = menu_Fetch(minor, "/Soft00Bright.txt", url_MinorPlanetElements);
    if (r == 0) {
        char out[MPC_PATH_SIZE];
        if (path_UserComets(out) != 0 || strlen(out) >= MENU_PATH_SIZE) {
            r = -1;
        } else {
            con_Printf(con_Get(), "Save %s", out);
            r = mpc_WriteElementsFile(out, minor, comets);
        }
    }
    fio_UseArchive();
    if (comets[0])
        diskfs_Remove(comets);
    if (minor[0])
        diskfs_Remove(minor);
    return r;
}

i32 menu_IsNewerVersion(const char *remote)
{
    static const unsigned char k_builtin[5] = {'1', '.', '5', '1', '\0'};
    for (int i = 0; i < 5; ++i) {
        const unsigned char theirs = (unsigned char)remote[i];
        if (k_builtin[i] != theirs)
            return k_builtin[i] < theirs ? 1 : 0;
        if (theirs == '\0')
            break;
    }
    return 0;
}

i32 menu_CheckUpdate(void)
{
    char path[MENU_PATH_SIZE];
    // A file left from an earlier check is never read as this one's.
    if (!menu_TempPath(path, "/morvane.xsa") || !menu_RemoveFile(path))
        return -1;
    fio_UseDisk();
    char url[MPC_PATH_SIZE];
    if (url_UpdateInfo(url) != 0 || net_FtpGet(url, path, nullptr, nullptr) != 0) {
        diskfs_Remove(path);
        fio_UseArchive();
        return -1;
    }
    memset(&s_updateInfo, 0, sizeof s_updateInfo);
    i32 result;
    if (update_Parse(path, "halcyra", &s_updateInfo) != 0)
        result = -2;
    else
        result = menu_IsNewerVersion(s_updateInfo.version);
    diskfs_Remove(path);
    fio_UseArchive();
    return result;
}

// True when the format's conversions are exactly three "%s" (and "%%").
static bool menu_HasThreeTexts(const char *format)
{
    int texts = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 's') {
            ++texts;
            ++p;
        } else {
            return false;
        }
    }
    return texts == 3;
}

void menu_FormatUpdateNotice(char *out, u32 size, const char *format, const UpdateInfo *info)
{
    if (!out || size == 0)
        return;
    if (format && menu_HasThreeTexts(format))
        snprintf(out, size, format, info->version, info->lastRelease, info->changes);
    else
        snprintf(out, size, "%s %s %s", info->version, info->lastRelease, info->changes);
}
