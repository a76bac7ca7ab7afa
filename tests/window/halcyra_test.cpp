// The program itself: halcyra.exe opens its main window with the class
// name and title of the system context on the test display, keeps running,
// and ends with exit code 0 when the window is closed from outside.
#include "test_files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <windows.h>
#include <shlobj.h>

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

// The ids of the visible windows on the X display titled like a message
// box ("Warning", "Error", "Information"), as xdotool lists them.
std::string boxWindows()
{
    char name[64];
    snprintf(name, sizeof name, "/tmp/halcyra_boxes_%lu.txt", (unsigned long)GetCurrentProcessId());
    std::string path = std::string("Z:") + name;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    remove(path.c_str());
    // Wine cannot wait for a host program: the list is complete once the
    // shell has written its last line.
    runHost(std::string("/bin/sh -c \"/usr/bin/xdotool search --onlyvisible --name '^(Warning|Error|Information)$' > ") +
            name + ".part; echo end >> " + name + ".part; mv " + name + ".part " + name + "\"");
    Bytes text;
    for (int i = 0; i < 200 && text.empty(); i++) {
        text = tst_ReadFile(path);
        if (text.empty())
            Sleep(50);
    }
    remove(path.c_str());
    return std::string(text.begin(), text.end());
}

// The program's log: debug.log on the desktop.
std::string logText()
{
    char folder[MAX_PATH] = "";
    SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder);
    const Bytes text = tst_ReadFile(std::string(folder) + "\\debug.log");
    return std::string(text.begin(), text.end());
}

// Audio starts between input and the renderer: sonvi_ds8.dll from beside
// the program opens on the main window, no message box appears on the
// display, and at exit the plug-in is closed and unloaded.
TEST(Halcyra, OpensAndClosesTheAudioPluginWithoutABox)
{
    const size_t before = logText().size();
    Running run;
    ASSERT_TRUE(start(&run, ""));
    // The program logs the driver it opened once audio has started.
    std::string started;
    for (int i = 0; i < 200 && started.find("Halcyra: audio driver") == std::string::npos; i++) {
        Sleep(50);
        started = logText().substr(before);
    }
    EXPECT_EQ(WaitForSingleObject(run.pi.hProcess, 500), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(boxWindows(), "end\n") << "a message box is on the display";
    EXPECT_NE(started.find("Halcyra: audio driver DirectSound 8"), std::string::npos) << started;
    EXPECT_NE(started.find("opened"), std::string::npos) << started;
    EXPECT_EQ(started.find("failed to open"), std::string::npos) << started;
    PostMessageA(run.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(finish(&run, 15000), 0);
    EXPECT_NE(logText().substr(before).find("Halcyra: audio driver closed and unloaded"), std::string::npos);
}

TEST(Halcyra, AltF4OnTheDisplayEndsIt)
{
    Running run;
    ASSERT_TRUE(start(&run, ""));
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);
}

} // namespace
