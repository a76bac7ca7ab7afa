// Windows side of logging, message boxes, special folders, directory scans,
// desktop metrics and the last system error text.
#include <windows.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>

#include "orq_log.h"
#include "log_os.h"
#include "orq_string.h"

void sysos_DebugOutput(const char *text) { OutputDebugStringA(text); }

// Appends one line to the log file, opened for writing with read sharing,
// created when missing and closed again after the line.
void sysos_AppendLine(const char *path, const char *text)
{
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, text, (DWORD)strlen(text), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}

i32 sysos_MessageBox(u32 kind, const char *caption, const char *text)
{
    UINT style = MB_OK | MB_ICONINFORMATION;
    if (kind == SYS_BOX_WARNING)
        style = MB_OK | MB_ICONEXCLAMATION;
    else if (kind == SYS_BOX_ERROR)
        style = MB_ABORTRETRYIGNORE | MB_ICONSTOP;
    return MessageBoxA(GetActiveWindow(), text, caption, style);
}

void sysos_Exit(u32 code) { ExitProcess(code); }

void sysos_DebugBreakIfAttached(void)
{
    if (IsDebuggerPresent())
        DebugBreak();
}

// Shell folder ids of sys_GetFolder 1 to 11.
static const int k_shellFolders[12] = {
    0,
    CSIDL_APPDATA,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,
    CSIDL_FAVORITES,
    CSIDL_STARTMENU,
    CSIDL_STARTUP,
    CSIDL_TEMPLATES,
    CSIDL_MYMUSIC,
    CSIDL_MYPICTURES,
    CSIDL_MYVIDEO,
    CSIDL_PERSONAL,
};

// Fetches a folder into a MAX_PATH buffer and copies it out only on success,
// so that a failure leaves the caller's buffer as it was.
i32 sysos_GetFolder(u32 id, char *buffer, u32 size)
{
    char path[MAX_PATH + 1] = "";
    if (id >= 1 && id <= 11) {
        HRESULT result = SHGetFolderPathA(nullptr, k_shellFolders[id], nullptr, SHGFP_TYPE_CURRENT, path);
        if (result == S_OK)
            str_CopyCut(buffer, path, size);
        return (i32)result;
    }
    DWORD n = 0;
    if (id == 0)
        n = GetTempPathA(MAX_PATH, path);
    else if (id == 13)
        n = GetWindowsDirectoryA(path, MAX_PATH);
    else if (id == 14)
        n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return -1;
    str_CopyCut(buffer, path, size);
    return 0;
}

bool sysos_GetProgramFile(char *buffer, u32 size)
{
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    path[n] = '\0';
    str_CopyCut(buffer, path, size);
    return true;
}

char sysos_PathSeparator(void) { return '\\'; }

// The system's text for the thread's last error code, in the user's default
// language; the system allocates it (release with sys_FreeErrorText).
char *sys_LastErrorText(void)
{
    char *text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), (LPSTR)&text, 0, nullptr);
    return text;
}

void sys_FreeErrorText(char *text)
{
    if (text)
        LocalFree(text);
}

// Calls back for every entry of the directory (also "." and ".."); returns
// the sum of the callback results, 0 when the directory cannot be listed.
u32 sys_ScanDirectory(const char *directory, DirScanCallback callback, void *user)
{
    if (!directory || !callback)
        return 0;
    char pattern[MAX_PATH + 8];
    int n = snprintf(pattern, sizeof pattern, "%s\\*.*", directory);
    if (n < 0 || n >= (int)sizeof pattern)
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    u32 sum = 0;
    do {
        DirEntry entry;
        memset(&entry, 0, sizeof entry);
        str_CopyCut(entry.name, found.cFileName, sizeof entry.name);
        sum += callback(&entry, user);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return sum;
}

// The work area's size and the desktop's colour depth.
i32 sys_GetDesktopMetrics(u32 *width, u32 *height, u32 *bitsPerPixel)
{
    RECT area = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    HDC dc = GetDC(nullptr);
    int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
    if (dc)
        ReleaseDC(nullptr, dc);
    if (width)
        *width = (u32)(area.right - area.left);
    if (height)
        *height = (u32)(area.bottom - area.top);
    if (bitsPerPixel)
        *bitsPerPixel = (u32)bits;
    return 0;
}
