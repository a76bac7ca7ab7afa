// Path-text helpers: pure text work on '/', '\' and ':' separated names, and
// the array helper that shares their header.
#include "fileio.h"
#include "orq_log.h"
#include "orq_string.h"

#include <string.h>

static bool path_IsSeparator(char c) { return c == '/' || c == '\\'; }

// Joins directory and name with one '/' into dst (ORQ_MAX_PATH characters).
i32 path_Join(char *dst, const char *directory, const char *name)
{
    size_t dirLen = directory ? strlen(directory) : 0;
    size_t nameLen = name ? strlen(name) : 0;
    bool slash = dirLen > 0 && !path_IsSeparator(directory[dirLen - 1]);
    if (dirLen + (slash ? 1 : 0) + nameLen >= ORQ_MAX_PATH) {
        dst[0] = 0;
        return -1;
    }
    if (dirLen)
        memmove(dst, directory, dirLen);
    if (slash)
        dst[dirLen++] = '/';
    if (nameLen)
        memmove(dst + dirLen, name, nameLen);
    dst[dirLen + nameLen] = 0;
    return 0;
}

// As path_Join, for a name that may lie inside dst.
i32 path_JoinCopy(char *dst, const char *directory, const char *name)
{
    char copy[ORQ_MAX_PATH];
    size_t nameLen = name ? strlen(name) : 0;
    if (nameLen >= ORQ_MAX_PATH) {
        dst[0] = 0;
        return -1;
    }
    if (nameLen)
        memcpy(copy, name, nameLen);
    copy[nameLen] = 0;
    return path_Join(dst, directory, copy);
}

// The text after the last '/', '\' or ':'.
const char *path_FileName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    return name;
}

// The text before the file name, without its final separator; cut to fit
// capacity characters (terminator included).
char *path_Directory(char *dst, const char *path, u32 capacity)
{
    if (capacity == 0)
        return dst;
    const char *name = path_FileName(path);
    size_t len = name > path ? (size_t)(name - path) - 1 : 0;
    if (len >= capacity)
        len = capacity - 1;
    memmove(dst, path, len);
    dst[len] = 0;
    return dst;
}

// 1 when the text after the path's last '.' equals ext, ignoring case; both
// sides are compared on their first four characters.
i32 path_HasExtension(const char *path, const char *ext)
{
    const char *dot = strrchr(path, '.');
    const char *own = dot ? dot + 1 : path;
    char a[5], b[5];
    size_t n = strlen(own);
    n = n > 4 ? 4 : n;
    memcpy(a, own, n);
    a[n] = 0;
    n = strlen(ext);
    n = n > 4 ? 4 : n;
    memcpy(b, ext, n);
    b[n] = 0;
    return str_ICompareAlias(a, b) == 0 ? 1 : 0;
}

// Moves elements index + 1 .. count - 1 down by one.
void array_Erase(void *base, i32 index, u32 elementSize, u32 count)
{
    if (index < 0 || (u32)index >= count)
        return;
    u8 *p = (u8 *)base + (size_t)index * elementSize;
    memmove(p, p + elementSize, (size_t)(count - 1 - (u32)index) * elementSize);
}

i32 path_Plugin(char *path, const char *folder, const char *fileName)
{
    path[0] = '\0';
    if (!fileName || !*fileName)
        return -1;
    const bool rooted = path_IsSeparator(fileName[0]) || fileName[1] == ':';
    if (rooted) {
        if (strlen(fileName) >= ORQ_MAX_PATH)
            return -1;
        strcpy(path, fileName);
        return 0;
    }
    if (!folder)
        return -1;
    // The folder comes in the platform's own spelling; join in the same one.
    const char separator = strchr(folder, '\\') ? '\\' : '/';
    size_t n = strlen(folder);
    while (n > 0 && path_IsSeparator(folder[n - 1]))
        n--;
    if (n == 0 || n + 1 + strlen(fileName) >= ORQ_MAX_PATH)
        return -1;
    memcpy(path, folder, n);
    path[n] = separator;
    strcpy(path + n + 1, fileName);
    return 0;
}

i32 sys_PluginPath(char *path, const char *fileName)
{
    char folder[ORQ_MAX_PATH];
    const bool known = sys_GetFolder(SYS_FOLDER_PROGRAM, folder, sizeof folder) == 0;
    return path_Plugin(path, known ? folder : nullptr, fileName);
}
