// The display-driver loader with stand-in driver files copied into the
// test program's own folder under the names the loader tries: the
// candidate order by DirectX version, the version handshake and the other
// refusals with their messages, the program-folder rule, unloading, and the
// open and shut-down sequences on a bound stand-in.
#include "display_host.h"
#include "fileio.h"
#include "probe.h"
#include "orq_log.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_printed;

void ORQ_CALL capturePrint(const char *text) { g_printed.push_back(text); }

std::string programFolder()
{
    char folder[ORQ_MAX_PATH];
    sys_GetFolder(15, folder, sizeof folder);
    return folder;
}

std::string inFolder(const std::string &folder, const std::string &name) { return folder + probe_Separator() + name; }

const char *const k_candidates[] = {"ZEG_DDRAW7.DLL", "ZEG_DDRAW6.DLL", "ZEG_DDRAW5.DLL",
                                    "ZEG_DDRAW3.DLL", "ZEG_DIB.DLL",    "MINE.DLL"};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = programFolder();
        for (const char *name : k_candidates)
            remove(inFolder(folder_, name).c_str());
        saved_ = g_sys;
        g_display.driver = nullptr;
        g_display.modeFlags = 0;
        g_printed.clear();
        g_sys.printHook = capturePrint;
    }

    void TearDown() override
    {
        display_UnloadDriver(&g_display.driver);
        g_display.modeFlags = 0;
        g_sys.printHook = saved_.printHook;
        g_sys.directXVersion = saved_.directXVersion;
        g_sys.displayFlags = saved_.displayFlags;
        g_sys.displayOpenArg = saved_.displayOpenArg;
        for (const std::string &path : placed_)
            remove(path.c_str());
    }

    // Copies a stand-in variant into the program folder under name.
    void Place(const char *variant, const char *name)
    {
        const std::string to = inFolder(folder_, name);
        ASSERT_TRUE(tst_CopyFile(inFolder(folder_, variant), to)) << variant << " -> " << to;
        placed_.push_back(to);
    }

    std::string Path(const char *name) const { return inFolder(folder_, name); }

    std::string folder_;
    std::vector<std::string> placed_;
    SystemContext saved_;
};

// A record that stands for a driver installed before the loader runs.
DisplayDriver g_previous = {};

TEST_F(LoaderTest, BindsAGoodFileAndTakesTheRecordItInstalled)
{
    Place(STANDIN_GOOD, "ZEG_DIB.DLL");
    DisplayDriver *driver = display_LoadDriverFile("ZEG_DIB.DLL");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(g_display.driver, driver);
    EXPECT_STREQ(driver->name, "ZEG_DIB.DLL");
    EXPECT_NE(driver->module, nullptr);
    EXPECT_TRUE(probe_IsLoaded(Path("ZEG_DIB.DLL").c_str()));
    display_UnloadDriver(&g_display.driver);
    EXPECT_EQ(g_display.driver, nullptr);
    EXPECT_FALSE(probe_IsLoaded(Path("ZEG_DIB.DLL").c_str()));
}

// Every refusal frees the module, leaves DisplayState.driver as it was and,
// with mode flag 0x100000, shows its message.
TEST_F(LoaderTest, RefusalsFreeTheModuleKeepTheDriverAndSayWhy)
{
    struct Case {
        const char *variant; // null: no file at all
        const char *message; // null: silent
    } const cases[] = {
        {STANDIN_V404, "*Wrong version of ZEG_DIB.DLL (found v.404, expected v.405)."},
        {STANDIN_V406, "*Wrong version of ZEG_DIB.DLL (found v.406, expected v.405)."},
        {STANDIN_NO_VERSION, "*Bad driver entry point in ZEG_DIB.DLL."},
        {STANDIN_NO_DRIVER, "*Bad driver entry point in ZEG_DIB.DLL."},
        {STANDIN_NO_INSTALL, nullptr},
        {nullptr, "!A required .DLL file, ZEG_DIB.DLL, was not found."},
    };
    BoxSweeper sweeper;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant ? c.variant : "(no file)");
        remove(Path("ZEG_DIB.DLL").c_str());
        if (c.variant)
            Place(c.variant, "ZEG_DIB.DLL");
        g_display.driver = &g_previous;
        g_display.modeFlags = DISPLAY_MODE_MESSAGES;
        g_printed.clear();
        EXPECT_EQ(display_LoadDriverFile("ZEG_DIB.DLL"), nullptr);
        EXPECT_EQ(g_display.driver, &g_previous);
        EXPECT_FALSE(probe_IsLoaded(Path("ZEG_DIB.DLL").c_str()));
        if (c.message) {
            ASSERT_EQ(g_printed.size(), 1u);
            EXPECT_EQ(g_printed[0], c.message);
        } else {
            EXPECT_TRUE(g_printed.empty());
        }
        // Without the flag the same refusal says nothing.
        g_display.modeFlags = 0;
        g_printed.clear();
        EXPECT_EQ(display_LoadDriverFile("ZEG_DIB.DLL"), nullptr);
        EXPECT_TRUE(g_printed.empty());
    }
    g_display.driver = nullptr;
}

// A good file loaded while another driver is installed replaces it; the old
// record is not credited with the new module.
TEST_F(LoaderTest, AGoodFileReplacesAnInstalledRecord)
{
    Place(STANDIN_GOOD, "ZEG_DIB.DLL");
    g_previous.module = nullptr;
    g_display.driver = &g_previous;
    DisplayDriver *driver = display_LoadDriverFile("ZEG_DIB.DLL");
    ASSERT_NE(driver, nullptr);
    EXPECT_NE(driver, &g_previous);
    EXPECT_EQ(g_previous.module, nullptr);
}

// Which file the automatic choice binds: the first candidate its DirectX
// version allows that binds, in the order 7, 6, 5, 3, DIB.
TEST_F(LoaderTest, CandidateOrderFollowsTheDirectXVersion)
{
    struct Case {
        u32 directX;
        const char *present;  // one letter per file: 7, 6, 5, 3, D(IB)
        const char *expected; // null: nothing loads
    } const cases[] = {
        {0x900, "7653D", "ZEG_DDRAW7.DLL"}, {0x900, "653D", "ZEG_DDRAW6.DLL"},
        {0x700, "53D", "ZEG_DDRAW5.DLL"},   {0x600, "753D", "ZEG_DDRAW5.DLL"},
        {0x500, "763D", "ZEG_DDRAW3.DLL"},  {0x300, "765D", "ZEG_DIB.DLL"},
        {0x300, "7653", "ZEG_DDRAW3.DLL"},  {0x2FF, "7653D", "ZEG_DIB.DLL"},
        {0x200, "7653", nullptr},           {0x900, "", nullptr},
    };
    const char letters[] = "7653D";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.directX) + " " + c.present);
        for (int i = 0; i < 5; i++) {
            remove(Path(k_candidates[i]).c_str());
            if (strchr(c.present, letters[i]))
                Place(STANDIN_GOOD, k_candidates[i]);
        }
        g_sys.directXVersion = c.directX;
        DisplayDriver *driver = display_LoadDriver(nullptr);
        if (c.expected) {
            ASSERT_NE(driver, nullptr);
            EXPECT_STREQ(driver->name, c.expected);
        } else {
            EXPECT_EQ(driver, nullptr);
        }
        display_UnloadDriver(&g_display.driver);
    }
}

// The messages show every file tried, in order; a given name that does not
// bind comes first and falls through to the automatic choice.
TEST_F(LoaderTest, MessagesListEveryCandidateTriedInOrder)
{
    BoxSweeper sweeper;
    g_display.modeFlags = DISPLAY_MODE_MESSAGES;
    g_sys.directXVersion = 0x900;
    Place(STANDIN_V404, "MINE.DLL");
    Place(STANDIN_NO_VERSION, "ZEG_DDRAW6.DLL");
    Place(STANDIN_GOOD, "ZEG_DIB.DLL");
    DisplayDriver *driver = display_LoadDriver("MINE.DLL");
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->name, "ZEG_DIB.DLL");
    const std::vector<std::string> expected = {
        "*Wrong version of MINE.DLL (found v.404, expected v.405).",
        "!A required .DLL file, ZEG_DDRAW7.DLL, was not found.",
        "*Bad driver entry point in ZEG_DDRAW6.DLL.",
        "!A required .DLL file, ZEG_DDRAW5.DLL, was not found.",
        "!A required .DLL file, ZEG_DDRAW3.DLL, was not found.",
    };
    EXPECT_EQ(g_printed, expected);

    // Below 0x300 only the DIB file is tried.
    display_UnloadDriver(&g_display.driver);
    remove(Path("ZEG_DIB.DLL").c_str());
    g_sys.directXVersion = 0x200;
    g_printed.clear();
    EXPECT_EQ(display_LoadDriver(nullptr), nullptr);
    EXPECT_EQ(g_printed, std::vector<std::string>{"!A required .DLL file, ZEG_DIB.DLL, was not found."});
}

// Driver files come from the program's folder only: a copy in the current
// folder or on the library search path is not found by its bare name.
TEST_F(LoaderTest, BareNamesAreLookedUpInTheProgramFolderOnly)
{
    const std::string elsewhere = inFolder(folder_, "elsewhere");
    diskfs_Mkdir(elsewhere.c_str());
    const std::string stray = inFolder(elsewhere, "ZEG_DIB.DLL");
    ASSERT_TRUE(tst_CopyFile(Path(STANDIN_GOOD), stray));
    placed_.push_back(stray);
    const std::string cwd = probe_CurrentDirectory();
    ASSERT_TRUE(probe_SetCurrentDirectory(elsewhere.c_str()));
    probe_PrependSearchPath(elsewhere.c_str());

    g_sys.directXVersion = 0x200;
    EXPECT_EQ(display_LoadDriver(nullptr), nullptr);
    EXPECT_EQ(display_LoadDriverFile("ZEG_DIB.DLL"), nullptr);
    // A full path is taken as it is.
    DisplayDriver *driver = display_LoadDriverFile(stray.c_str());
    EXPECT_NE(driver, nullptr);
    display_UnloadDriver(&g_display.driver);
    probe_SetCurrentDirectory(cwd.c_str());
}

TEST(DisplayPath, JoinsBareNamesToTheProgramFolder)
{
    char path[ORQ_MAX_PATH];
    ASSERT_EQ(display_DriverPath(path, "ZEG_DIB.DLL"), 0);
    EXPECT_EQ(std::string(path), programFolder() + probe_Separator() + "ZEG_DIB.DLL");
    ASSERT_EQ(display_DriverPath(path, "/opt/x/ZEG_DIB.DLL"), 0);
    EXPECT_STREQ(path, "/opt/x/ZEG_DIB.DLL");
    ASSERT_EQ(display_DriverPath(path, "C:\\x\\ZEG_DIB.DLL"), 0);
    EXPECT_STREQ(path, "C:\\x\\ZEG_DIB.DLL");
    EXPECT_EQ(display_DriverPath(path, std::string(300, 'a').c_str()), -1);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(display_DriverPath(path, ""), -1);
}

TEST(DisplayMessages, TableEntriesByCode)
{
    const char *const expected[9] = {
        "",
        "!File '%s' has not a correct size",
        "!File '%s' unsupported format or codec not installed",
        "*File '%s' not found",
        "*File '%s' file i/o error",
        "*Bad driver entry point in %s.",
        "*Wrong version of %s (found v.%x, expected v.%x).",
        "!A required .DLL file, %s, was not found.",
        "!%s is not compatible with your system.",
    };
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(display_ErrorText(i), expected[i]) << i;
    EXPECT_STREQ(display_ErrorText(-1), "");
    EXPECT_STREQ(display_ErrorText(9), "");
}

// The start-up opening and the shutdown on a bound stand-in.
TEST_F(LoaderTest, OpenAndShutDownSequences)
{
    g_sys.directXVersion = 0x200;
    // Not wanted: nothing is loaded.
    g_sys.displayFlags = 0;
    EXPECT_EQ(display_OpenDriver(nullptr), 0);
    EXPECT_EQ(g_display.driver, nullptr);

    g_sys.displayFlags = 1;
    EXPECT_EQ(display_OpenDriver(nullptr), -1);
    EXPECT_STREQ(g_sys.lastError, "renderSystem2D: couldn't load (-1)\n");

    Place(STANDIN_GOOD, "ZEG_DIB.DLL");
    g_sys.displayOpenArg = 7;
    EXPECT_EQ(display_OpenDriver(nullptr), 7);
    EXPECT_STREQ(g_sys.lastError, "renderSystem2D: display driver 'ZEG_DIB.DLL' load failure (7)\n");
    // The driver stays installed; opening again uses it.
    ASSERT_NE(g_display.driver, nullptr);
    g_sys.displayOpenArg = 0;
    EXPECT_EQ(display_OpenDriver(nullptr), 0);

    // CloseDisplay answers 1: the module is unloaded.
    display_Shutdown();
    EXPECT_EQ(g_display.driver, nullptr);
    EXPECT_FALSE(probe_IsLoaded(Path("ZEG_DIB.DLL").c_str()));

    // Answering 0 keeps the module; the driver is forgotten all the same.
    g_sys.displayOpenArg = 0x100;
    EXPECT_EQ(display_OpenDriver(nullptr), 0);
    ASSERT_NE(g_display.driver, nullptr);
    OrqModule module = g_display.driver->module;
    display_Shutdown();
    EXPECT_EQ(g_display.driver, nullptr);
    EXPECT_TRUE(probe_IsLoaded(Path("ZEG_DIB.DLL").c_str()));
    sys_FreeLibrary(module);
}

} // namespace
