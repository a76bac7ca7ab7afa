// The program itself: halcyra.exe opens its main window with the class
// name and title of the system context on the test display, keeps running,
// shows the Earth map behind its test pattern and a textured quad over it,
// and ends with exit code 0 when the window is closed from outside.
#include "test_files.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <windows.h>
#include <shlobj.h>

#include "image.h"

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

// Starts the program (in the folder given, else in this test's) and waits
// for its main window.
bool start(Running *run, const char *arguments, const char *folder = nullptr)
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

// ---- what the window shows ----------------------------------------------

// An image loaded through the engine's codecs, freed on scope exit.
struct Loaded : Image {
    Loaded() { memset(static_cast<Image *>(this), 0, sizeof(Image)); }
    ~Loaded() { img_Free(this, -1); }
    const u8 *at(u32 x, u32 y) const { return pixels + (size_t)y * bytesPerRow + (size_t)x * (u32)bitsPerPixel / 8; }
};

struct Colour {
    double c[3];
};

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

// The map's colour at texture coordinates (s, t): nearest or bilinear.
Colour sample(const Loaded &map, double s, double t, bool linear)
{
    const double fx = s * map.width, fy = t * map.height;
    Colour out = {{0, 0, 0}};
    if (!linear) {
        const u8 *p = map.at((u32)fx, (u32)fy);
        for (int i = 0; i < 3; i++)
            out.c[i] = p[i];
        return out;
    }
    const double x = fx - 0.5, y = fy - 0.5;
    const int x0 = (int)floor(x), y0 = (int)floor(y);
    const double ax = x - x0, ay = y - y0;
    auto texel = [&](int tx, int ty, int i) {
        tx = tx < 0 ? 0 : (tx >= (int)map.width ? (int)map.width - 1 : tx);
        ty = ty < 0 ? 0 : (ty >= (int)map.height ? (int)map.height - 1 : ty);
        return (double)map.at((u32)tx, (u32)ty)[i];
    };
    for (int i = 0; i < 3; i++)
        out.c[i] = (1 - ay) * ((1 - ax) * texel(x0, y0, i) + ax * texel(x0 + 1, y0, i)) +
                   ay * ((1 - ax) * texel(x0, y0 + 1, i) + ax * texel(x0 + 1, y0 + 1, i));
    return out;
}

std::string folderOf(const std::string &path)
{
    return path.substr(0, path.find_last_of('\\') + 1);
}

TEST(Halcyra, ShowsTheEarthBehindItsTestPatternAndATexturedQuadOverIt)
{
    img_RegisterCodecs();
    const std::string folder = folderOf(programPath());
    Loaded map;
    ASSERT_EQ(img_Load(&map, (folder + "media\\earth.jpg").c_str(), 1), 0) << "the build copies media/earth.jpg";
    ASSERT_EQ(map.bitsPerPixel, 24);

    Running run;
    ASSERT_TRUE(start(&run, "", folder.c_str()));
    runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
    // A few frames in, the screen as the user sees it.
    Sleep(2500);
    const std::string shotFile = std::string(ORQ_TEST_UNIX_DIR) + "/halcyra_shot.bmp";
    remove("halcyra_shot.bmp");
    runHost("/usr/bin/import -window root BMP3:" + shotFile);
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    // The host program may still be writing when its start returns.
    Loaded shot;
    i32 loaded = -1;
    for (int i = 0; i < 100 && loaded != 0; i++) {
        Sleep(100);
        img_Free(&shot, -1);
        loaded = img_Load(&shot, "halcyra_shot.bmp", 1);
    }
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);
    ASSERT_EQ(loaded, 0) << "no screenshot";
    ASSERT_EQ(shot.bitsPerPixel, 24);
    ASSERT_GE(shot.width, (u32)origin.x + 800);
    ASSERT_GE(shot.height, (u32)origin.y + 600);

    // The quad shows the whole map at 256 x 128, sampled nearest, over
    // the cross of the pattern that runs beneath it.
    const int n = 8;
    for (const POINT &at : {POINT{500, 70}, POINT{600, 146}, POINT{700, 170}, POINT{560, 100}}) {
        Colour want = {{0, 0, 0}};
        for (int y = at.y; y < at.y + n; y++)
            for (int x = at.x; x < at.x + n; x++) {
                Colour c = sample(map, (x + 0.5 - 480) / 256.0, (y + 0.5 - 60) / 128.0, false);
                for (int i = 0; i < 3; i++)
                    want.c[i] += c.c[i] / (n * n);
            }
        Colour got = screenMean(shot, origin.x + at.x, origin.y + at.y, n);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(got.c[i], want.c[i], 10.0) << "quad at " << at.x << "," << at.y << " channel " << i;
    }

    // The background: the map over the whole window, its sides cropped to
    // keep its 2:1 proportions in the 4:3 window, sampled linearly.
    const double d = 799.0 / 599.0, s0 = (1 - 0.5 * d) * 0.5;
    for (const POINT &at : {POINT{300, 450}, POINT{100, 200}, POINT{400, 540}, POINT{700, 400}}) {
        Colour want = {{0, 0, 0}};
        for (int y = at.y; y < at.y + n; y++)
            for (int x = at.x; x < at.x + n; x++) {
                Colour c = sample(map, s0 + (x + 0.5) / 800.0 * (1 - 2 * s0), (y + 0.5) / 600.0, true);
                for (int i = 0; i < 3; i++)
                    want.c[i] += c.c[i] / (n * n);
            }
        Colour got = screenMean(shot, origin.x + at.x, origin.y + at.y, n);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(got.c[i], want.c[i], 10.0) << "background at " << at.x << "," << at.y << " channel " << i;
    }

    // The pattern over the background: the light frame's left edge and the
    // blue bar somewhere along the middle row.
    bool frameEdge = false;
    for (int x = 14; x <= 18; x++) {
        const u8 *p = shot.at((u32)(origin.x + x), (u32)(origin.y + 300));
        frameEdge |= p[0] > 190 && p[1] > 190 && p[2] > 190;
    }
    EXPECT_TRUE(frameEdge);
    int run40 = 0, longest = 0;
    for (int x = 0; x < 800; x++) {
        const u8 *p = shot.at((u32)(origin.x + x), (u32)(origin.y + 300));
        const bool bar = abs(p[0] - 40) < 12 && abs(p[1] - 90) < 12 && abs(p[2] - 200) < 12;
        run40 = bar ? run40 + 1 : 0;
        longest = run40 > longest ? run40 : longest;
    }
    EXPECT_GE(longest, 60);
}

} // namespace
