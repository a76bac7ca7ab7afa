// Helpers of the program tests (see halcyra_run.h).
#include "halcyra_run.h"

#include <stdio.h>

const char *kClass = "application/x-vnd.Morvane-Halcyra";
const char *kTitle = "Halcyra";

// halcyra.exe beside this test program.
std::string programPath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    char *slash = strrchr(path, '\\');
    strcpy(slash ? slash + 1 : path, "halcyra.exe");
    return path;
}

bool launch(Running *run, const char *arguments, const char *folder)
{
    // Keys sent with xdotool arrive as window messages, which the Win32
    // keyboard client reads; Wine's DirectInput keyboard does not see them.
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Morvane\\Halcyra", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const DWORD off = 0;
        RegSetValueExA(key, "DInput", 0, REG_DWORD, (const BYTE *)&off, sizeof off);
        RegCloseKey(key);
    }
    std::string line = "\"" + programPath() + "\" " + arguments;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    run->window = nullptr;
    return CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &run->pi) != 0;
}

namespace {

struct BoxSearch {
    DWORD process;
    const char *caption;
    HWND found;
};

BOOL CALLBACK findBox(HWND window, LPARAM user)
{
    BoxSearch *search = reinterpret_cast<BoxSearch *>(user);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64], caption[64];
    if (process != search->process || !IsWindowVisible(window) || !GetClassNameA(window, name, sizeof name) ||
        strcmp(name, "#32770") != 0)
        return TRUE;
    GetWindowTextA(window, caption, sizeof caption);
    if (strcmp(caption, search->caption) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND waitBox(const Running *run, const char *caption, std::string *text, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    BoxSearch search = {run->pi.dwProcessId, caption, nullptr};
    while (!search.found && GetTickCount() - start < timeoutMs) {
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(50);
    }
    if (search.found && text) {
        // The box's text is its static control (id 0xFFFF).
        char buffer[2048] = "";
        GetDlgItemTextA(search.found, 0xFFFF, buffer, sizeof buffer);
        *text = buffer;
    }
    return search.found;
}

void pressBox(HWND box, int button) { PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0); }

// Starts the program (in the folder given, else in this test's) and waits
// for its main window.
bool start(Running *run, const char *arguments, const char *folder)
{
    if (!launch(run, arguments, folder))
        return false;
    for (int i = 0; i < 300 && !run->window; i++) {
        run->window = FindWindowA(kClass, kTitle);
        if (!run->window)
            Sleep(50);
    }
    // The window is made 1 x 1; the display driver sizes it for its mode.
    RECT client = {0, 0, 0, 0};
    for (int i = 0; i < 200 && run->window && client.right <= 1; i++) {
        GetClientRect(run->window, &client);
        if (client.right <= 1)
            Sleep(25);
    }
    return run->window != nullptr;
}

// Waits for the program to end; returns its exit code, or -1 on time-out.
long finish(Running *run, DWORD timeoutMs)
{
    long code = -1;
    if (WaitForSingleObject(run->pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(run->pi.hProcess, &exitCode);
        code = (long)exitCode;
    } else {
        TerminateProcess(run->pi.hProcess, 99);
    }
    CloseHandle(run->pi.hThread);
    CloseHandle(run->pi.hProcess);
    return code;
}

// Runs a program of the host system and waits for it.
void runHost(std::string line)
{
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// Mean colour of a block of the screenshot.
Colour screenMean(const Loaded &shot, int x0, int y0, int n)
{
    Colour m = {{0, 0, 0}};
    for (int y = y0; y < y0 + n; y++)
        for (int x = x0; x < x0 + n; x++) {
            const u8 *p = shot.at((u32)x, (u32)y);
            m.c[0] += p[0], m.c[1] += p[1], m.c[2] += p[2];
        }
    for (double &v : m.c)
        v /= n * n;
    return m;
}

std::string folderOf(const std::string &path) { return path.substr(0, path.find_last_of('\\') + 1); }

// Takes a screenshot of the root window through the host's import tool.
bool screenshot(Loaded *shot, const char *name)
{
    const std::string shotFile = std::string(ORQ_TEST_UNIX_DIR) + "/" + name;
    remove(name);
    runHost("/usr/bin/import -window root BMP3:" + shotFile);
    // The host program may still be writing when its start returns.
    i32 loaded = -1;
    for (int i = 0; i < 100 && loaded != 0; i++) {
        Sleep(100);
        img_Free(shot, -1);
        loaded = img_Load(shot, name, 1);
    }
    return loaded == 0 && shot->bitsPerPixel == 24;
}

double brightness(const Colour &c) { return (c.c[0] + c.c[1] + c.c[2]) / 3.0; }

bool startFocused(Running *run, const char *arguments)
{
    const std::string folder = folderOf(programPath());
    if (!start(run, arguments, folder.c_str()))
        return false;
    runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
    return true;
}

long closeWithAltF4(Running *run)
{
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    return finish(run, 15000);
}
