// The program's start and end as the user meets them: the main window's
// class and styles, the safe-mode start after "-safe" or an unfinished run
// (its warning box, then the software renderer or, where that cannot run,
// the fatal box), and the 27 settings stored at the end of a run.
#include "halcyra_run.h"
#include "registry.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

namespace {

const char *kKey = "Software\\Morvane\\Halcyra";

void storeDword(const char *name, u32 value) { reg_SetDword(value, REG_ROOT_CURRENT_USER, kKey, name); }
bool readDword(const char *name, u32 *value) { return reg_GetDword(value, REG_ROOT_CURRENT_USER, kKey, name) == 0; }
void forgetSettings() { RegDeleteKeyA(HKEY_CURRENT_USER, kKey); }

TEST(HalcyraShell, WindowClassStylesAndSettingsStoredAtTheEnd)
{
    // The program carries its icon as resource 105.
    HMODULE image = LoadLibraryExA(programPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(FindResourceA(image, MAKEINTRESOURCEA(105), (LPCSTR)RT_GROUP_ICON), nullptr);
    FreeLibrary(image);

    forgetSettings();
    Running run;
    ASSERT_TRUE(startFocused(&run)) << "no main window appeared";
    EXPECT_EQ(GetClassLongA(run.window, GCL_STYLE), (DWORD)(CS_VREDRAW | CS_HREDRAW | CS_OWNDC));
    const DWORD style = (DWORD)GetWindowLongA(run.window, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX), (DWORD)(WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX));
    EXPECT_NE(GetWindowLongA(run.window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    RECT client;
    GetClientRect(run.window, &client);
    EXPECT_EQ(client.right, 800); // the 1024 x 768 test screen has room
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(closeWithAltF4(&run), 0);

    const char *const values[] = {"Color",      "PlanetsDetail", "Flares",      "Shadows",     "FS",          "Quality",
                                  "3DExt",      "Renderer",      "Resolution",  "Shaders",     "Multisample", "HMD",
                                  "DInput",     "Filter",        "PointSprite", "Planet3D",    "Bloom",       "Planet",
                                  "Refraction", "SafeMode",      "Sound",       "Topocentric", "Criteria",    "Delay",
                                  "TM",         "MaxMag"};
    for (const char *name : values) {
        u32 v;
        EXPECT_TRUE(readDword(name, &v)) << name << " was not stored";
    }
    char language[REG_STRING_SIZE] = "";
    EXPECT_EQ(reg_GetString(language, REG_ROOT_CURRENT_USER, kKey, "Language"), 0);
    EXPECT_STREQ(language, "english");
    u32 v = 99;
    ASSERT_TRUE(readDword("SafeMode", &v));
    EXPECT_EQ(v, 0u) << "a complete start leaves no safe-mode marker";
    ASSERT_TRUE(readDword("Renderer", &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(readDword("Delay", &v));
    EXPECT_EQ(v, 10u);
}

// After the warning the program runs on the software renderer, or, when
// that renderer cannot start here, ends in the fatal box; either way the
// marker is cleared and the next start is a normal one.
void expectSafeStart(const char *arguments, const char *reported)
{
    Running run;
    ASSERT_TRUE(launch(&run, arguments));
    std::string text;
    HWND box = waitBox(&run, "Warning", &text);
    ASSERT_NE(box, nullptr) << "no safe-mode warning";
    EXPECT_NE(text.find("Safe Mode activated"), std::string::npos) << text;
    EXPECT_NE(text.find(reported), std::string::npos) << text;
    EXPECT_NE(text.find("Software renderer driver mode has been temporarily activated"), std::string::npos);
    pressBox(box, IDOK);

    HWND fatal = nullptr;
    for (int i = 0; i < 300 && !run.window && !fatal; i++) {
        run.window = FindWindowA(kClass, kTitle);
        fatal = run.window ? nullptr : waitBox(&run, "Error", &text, 50);
    }
    if (fatal) {
        EXPECT_NE(text.find("*FATAL ERROR*.\nUnable to continue. Press Ok to exit program."), std::string::npos)
            << text;
        pressBox(fatal, IDOK);
        EXPECT_EQ(finish(&run, 15000), 0);
    } else {
        ASSERT_NE(run.window, nullptr) << "neither a window nor the fatal box";
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(finish(&run, 15000), 0);
    }
    u32 v = 99;
    ASSERT_TRUE(readDword("SafeMode", &v));
    EXPECT_EQ(v, 0u);
    ASSERT_TRUE(readDword("Renderer", &v));
    EXPECT_EQ(v, 1u) << "safe mode leaves the Renderer setting alone";
}

TEST(HalcyraShell, SafeSwitchWarnsWithErrorOneAndClearsTheMarker)
{
    forgetSettings();
    storeDword("SafeMode", 0);
    expectSafeStart("-SAFE", "(error 1)");
}

TEST(HalcyraShell, UnfinishedStartWarnsWithItsCode)
{
    forgetSettings();
    storeDword("SafeMode", 103);
    expectSafeStart("", "(error 103)");

    // "-reset" forgets an unfinished start without a box.
    storeDword("SafeMode", 2);
    Running run;
    ASSERT_TRUE(startFocused(&run, "-reset")) << "no main window appeared";
    EXPECT_EQ(closeWithAltF4(&run), 0);
    u32 v = 99;
    ASSERT_TRUE(readDword("SafeMode", &v));
    EXPECT_EQ(v, 0u);
}

} // namespace
