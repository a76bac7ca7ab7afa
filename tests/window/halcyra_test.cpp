// The program itself: halcyra.exe opens its main window with the class
// name and title of the system context on the test display, keeps running,
// and ends with exit code 0 when the window is closed from outside.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <windows.h>

namespace {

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

struct Running {
    PROCESS_INFORMATION pi;
    HWND window;
};

// Starts the program and waits for its main window.
bool start(Running *run, const char *arguments)
{
    std::string line = "\"" + programPath() + "\" " + arguments;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &run->pi))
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

TEST(Halcyra, OpensItsWindowAndEndsWhenItIsClosed)
{
    Running run;
    ASSERT_TRUE(start(&run, "-safe")) << "no main window appeared";
    char text[128];
    GetWindowTextA(run.window, text, sizeof text);
    EXPECT_STREQ(text, kTitle);
    GetClassNameA(run.window, text, sizeof text);
    EXPECT_STREQ(text, kClass);
    EXPECT_TRUE(IsWindowVisible(run.window));

    // Still running a second later: it pumps rather than leaving.
    EXPECT_EQ(WaitForSingleObject(run.pi.hProcess, 1000), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(SendMessageTimeoutA(run.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr))
        << "the window does not answer messages";

    PostMessageA(run.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(finish(&run, 15000), 0);
    EXPECT_EQ(FindWindowA(kClass, kTitle), nullptr);
}

TEST(Halcyra, AltF4OnTheDisplayEndsIt)
{
    Running run;
    ASSERT_TRUE(start(&run, ""));
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);
}

} // namespace
