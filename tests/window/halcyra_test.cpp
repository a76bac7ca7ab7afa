// The program itself: halcyra.exe opens its main window with the class
// name and title of the system context on the test display, keeps running,
// shows the Earth map behind its test pattern and a textured quad over it,
// and ends with exit code 0 when the window is closed from outside.
#include "halcyra_run.h"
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

TEST(Halcyra, OpensItsWindowAndEndsWhenItIsClosed)
{
    Running run;
    ASSERT_TRUE(start(&run, "")) << "no main window appeared";
    char text[128];
    GetWindowTextA(run.window, text, sizeof text);
    EXPECT_STREQ(text, kTitle);
    GetClassNameA(run.window, text, sizeof text);
    EXPECT_STREQ(text, kClass);
    // The window is shown once the display driver has sized it, a moment
    // after the size is seen.
    for (int i = 0; i < 100 && !IsWindowVisible(run.window); i++)
        Sleep(50);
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
    runHost(
        std::string("/bin/sh -c \"/usr/bin/xdotool search --onlyvisible --name '^(Warning|Error|Information)$' > ") +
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
    EXPECT_EQ(closeWithAltF4(&run), 0);
}

// ---- what the window shows ----------------------------------------------

TEST(Halcyra, ShowsTheLitTexturedEarthTurning)
{
    img_RegisterCodecs();
    Running run;
    // Without the sky (stars, flare, overlay, widgets) over the scene.
    ASSERT_TRUE(startFocused(&run, "-nosky"));
    // A few frames in, the screen as the user sees it, and again a second later.
    Sleep(2500);
    Loaded first, second;
    const bool shot1 = screenshot(&first, "halcyra_shot1.bmp");
    Sleep(1000);
    const bool shot2 = screenshot(&second, "halcyra_shot2.bmp");
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    EXPECT_EQ(closeWithAltF4(&run), 0);
    ASSERT_TRUE(shot1 && shot2) << "no screenshot";
    ASSERT_GE(first.width, (u32)origin.x + 800);
    ASSERT_GE(first.height, (u32)origin.y + 600);

    const int n = 8;
    auto at = [&](const Loaded &shot, int x, int y) { return screenMean(shot, origin.x + x, origin.y + y, n); };
    // The scene's clear leaves the corners and the space beside the Earth black.
    for (const POINT &p :
         {POINT{8, 8}, POINT{780, 8}, POINT{8, 580}, POINT{780, 580}, POINT{640, 300}, POINT{400, 540}})
        EXPECT_LT(brightness(at(first, p.x, p.y)), 6.0) << p.x << "," << p.y;
    // The Earth, centred, about 200 pixels in radius, is lit from the left:
    // its left half is bright, its right edge dark.
    auto meanOver = [&](int x0, int x1) {
        double sum = 0;
        int count = 0;
        for (int y = 200; y <= 400; y += 20)
            for (int x = x0; x <= x1; x += 20, count++)
                sum += brightness(at(first, x, y));
        return sum / count;
    };
    const double lit = meanOver(230, 330), dark = meanOver(520, 560);
    EXPECT_GT(lit, 30.0);
    EXPECT_LT(dark, lit / 3.0);
    // Textured: the lit half is no flat shade, and it holds both sea and land
    // (blue above red somewhere, red above blue somewhere).
    bool sea = false, land = false;
    double lo = 255, hi = 0;
    for (int y = 160; y <= 440; y += 10)
        for (int x = 230; x <= 380; x += 10) {
            const Colour c = at(first, x, y);
            if (brightness(c) < 20)
                continue;
            lo = fmin(lo, brightness(c)), hi = fmax(hi, brightness(c));
            sea |= c.c[2] > c.c[0] + 20;
            land |= c.c[0] > c.c[2] + 20;
        }
    EXPECT_GT(hi - lo, 30.0);
    EXPECT_TRUE(sea);
    EXPECT_TRUE(land);
    // Turning: a second later the lit half shows other places.
    double change = 0;
    for (int y = 200; y <= 400; y += 20)
        for (int x = 240; x <= 380; x += 20) {
            const Colour a = at(first, x, y), b = at(second, x, y);
            for (int i = 0; i < 3; i++)
                change += fabs(a.c[i] - b.c[i]);
        }
    EXPECT_GT(change / (11 * 8 * 3), 4.0);
}

} // namespace
