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

// Starts the program (in the folder given, else in this test's) and waits
// for its main window.
bool start(Running *run, const char *arguments, const char *folder)
{
    std::string line = "\"" + programPath() + "\" " + arguments;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &run->pi))
        return false;
    run->window = nullptr;
    for (int i = 0; i < 300 && !run->window; i++) {
        run->window = FindWindowA(kClass, kTitle);
        if (!run->window)
            Sleep(50);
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
