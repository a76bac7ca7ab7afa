// The audio plug-in loader with stand-in plug-ins copied into the test
// program's own folder under the names the loader tries: the file chain by
// DirectX version and preference, the version handshake and the refusals
// with their messages (boxes answered by the sweeper), and unloading.
#include "audio_host.h"
#include "fileio.h"
#include "orq_log.h"
#include "probe.h"
#include "render_loader.h"
#include "system_context.h"
#include "test_files.h"
#if defined(_WIN32)
#include "shell.h"
#endif

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_printed;

// The text is kept as it comes, with its leading ! or * mark, so expected strings must carry the
// mark too.
void ORQ_CALL capturePrint(const char *text) { g_printed.push_back(text); }

// The first five entries are matched by position with the letters 8765A in the chain test, so
// their order matters. The last is a name that tests ask for explicitly.
const char *const k_chain[] = {"sonvi_ds8.DLL", "sonvi_ds7.DLL", "sonvi_ds6.DLL",
                               "sonvi_ds5.DLL", "sonvi_a3d.DLL", "mine.dll"};

std::string missing(const char *file) { return std::string("!A required .DLL file, ") + file + ", was not found."; }

class AudioLoaderTest : public ::testing::Test {
protected:
    // Files left by an interrupted run are removed first, since the loader would bind them. The
    // system context is copied before the hook is replaced, so that TearDown can put the earlier
    // hook back.
    void SetUp() override
    {
        char folder[ORQ_MAX_PATH];
        sys_GetFolder(15, folder, sizeof folder);
        folder_ = folder;
        for (const char *name : k_chain)
            remove(Path(name).c_str());
        saved_ = g_sys;
        snd_Install();
        g_audio.driver = nullptr;
        g_audio.driverPreference = 0;
        g_printed.clear();
        g_sys.printHook = capturePrint;
    }

    // The driver is unloaded before the files are removed, because Windows does not delete the
    // file of a loaded module. Only the hook and the DirectX version are restored in g_sys; a test
    // that changes other fields must put them back itself.
    void TearDown() override
    {
        drv_Unload(reinterpret_cast<void **>(&g_audio.driver));
        g_sys.printHook = saved_.printHook;
        g_sys.directXVersion = saved_.directXVersion;
        g_audio.driverPreference = 0;
        for (const std::string &path : placed_)
            remove(path.c_str());
    }

    std::string Path(const char *name) const { return folder_ + probe_Separator() + name; }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on without
    // the file.
    void Place(const char *variant, const char *name)
    {
        const std::string to = Path(name);
        ASSERT_TRUE(tst_CopyFile(Path(variant), to)) << variant << " -> " << to;
        placed_.push_back(to);
    }

    std::string folder_;
    // Full paths of the copies made, for TearDown. A path placed twice is listed twice, and its
    // second removal simply finds nothing.
    std::vector<std::string> placed_;
    SystemContext saved_;
};

TEST_F(AudioLoaderTest, BindsAGoodFileWithItsModuleAndTheOpenedFlag)
{
    Place(STANDIN_AUDIO_GOOD, "mine.dll");
    AudioDriver *driver = snd_LoadDriverFile("mine.dll");
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(g_audio.driver, driver);
    EXPECT_STREQ(driver->name, "mine.dll");
    EXPECT_NE(driver->module, nullptr);
    // The load itself sets this flag, as nothing here has called Open.
    EXPECT_TRUE(driver->flags & AUDIO_OPENED);
    EXPECT_TRUE(probe_IsLoaded(Path("mine.dll").c_str()));
    EXPECT_TRUE(g_printed.empty());
    drv_Unload(reinterpret_cast<void **>(&g_audio.driver));
    EXPECT_EQ(g_audio.driver, nullptr);
    EXPECT_FALSE(probe_IsLoaded(Path("mine.dll").c_str()));
}

// Every refusal shows its one message, frees the module and gives null.
TEST_F(AudioLoaderTest, RefusalsSayWhyAndFreeTheModule)
{
    // Versions 122 and 124 are both refused, so the handshake asks for exactly 123 and not for a
    // minimum. A missing version entry and a missing driver entry share one message.
    struct Case {
        const char *variant; // null: no file
        const char *message; // null: silent
    } const cases[] = {
        {STANDIN_AUDIO_V122, "*Wrong version of mine.dll (found v.122, expected v.123)."},
        {STANDIN_AUDIO_V124, "*Wrong version of mine.dll (found v.124, expected v.123)."},
        {STANDIN_AUDIO_NO_VERSION, "*Bad driver entry point in mine.dll."},
        {STANDIN_AUDIO_NO_DRIVER, "*Bad driver entry point in mine.dll."},
        {STANDIN_AUDIO_NO_RECORD, nullptr},
        {nullptr, "!A required .DLL file, mine.dll, was not found."},
    };
    // Has to exist before the first refusal, because a message box would otherwise wait for an
    // answer.
    BoxSweeper sweeper;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant ? c.variant : "(no file)");
        // Clears the previous case's file, so the last row, which places none, really finds
        // nothing.
        remove(Path("mine.dll").c_str());
        if (c.variant)
            Place(c.variant, "mine.dll");
        g_printed.clear();
        EXPECT_EQ(snd_LoadDriverFile("mine.dll"), nullptr);
        EXPECT_EQ(g_audio.driver, nullptr);
        EXPECT_FALSE(probe_IsLoaded(Path("mine.dll").c_str()));
        if (c.message) {
            ASSERT_EQ(g_printed.size(), 1u);
            EXPECT_EQ(g_printed[0], c.message);
        } else {
            EXPECT_TRUE(g_printed.empty());
        }
    }
}

// Which file the automatic choice binds, and the messages of the files
// tried before it, by DirectX version and preference.
TEST_F(AudioLoaderTest, ChainFollowsTheDirectXVersionAndPreference)
{
    // The version sets where the chain starts and the walk goes only downward: with 0x700 and
    // files 8, 6 and 5, ds7 is reported missing and ds6 binds, although ds8 is there. Preference 2
    // tries the A3D file alone, with no fall-back, and preference 3 tries nothing and stays
    // silent.
    struct Case {
        u32 directX;
        i32 preference;
        const char *present;             // one letter per file: 8, 7, 6, 5, A(3D)
        const char *expected;            // null: nothing binds
        std::vector<const char *> tried; // files reported missing, in order
    } const cases[] = {
        {0x900, 0, "87654A", "sonvi_ds8.DLL", {}},
        {0x900, 1, "765A", "sonvi_ds7.DLL", {"sonvi_ds8.DLL"}},
        {0x900, 0, "", nullptr, {"sonvi_ds8.DLL", "sonvi_ds7.DLL", "sonvi_ds6.DLL", "sonvi_ds5.DLL"}},
        {0x700, 0, "865", "sonvi_ds6.DLL", {"sonvi_ds7.DLL"}},
        {0x600, 0, "875", "sonvi_ds5.DLL", {"sonvi_ds6.DLL"}},
        {0x500, 0, "8765", "sonvi_ds5.DLL", {}},
        {0x500, 0, "876", nullptr, {"sonvi_ds5.DLL"}},
        {0x900, 2, "8765A", "sonvi_a3d.DLL", {}},
        {0x900, 2, "8765", nullptr, {"sonvi_a3d.DLL"}},
        {0x900, 3, "8765A", nullptr, {}},
    };
    const char letters[] = "8765A";
    BoxSweeper sweeper;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.directX) + "/" + std::to_string(c.preference) + " " + c.present);
        // Stops at five to leave out mine.dll and the terminator of letters, which strchr would
        // find in any string.
        for (int i = 0; i < 5; i++) {
            remove(Path(k_chain[i]).c_str());
            if (strchr(c.present, letters[i]))
                Place(STANDIN_AUDIO_GOOD, k_chain[i]);
        }
        g_sys.directXVersion = c.directX;
        g_audio.driverPreference = c.preference;
        g_printed.clear();
        AudioDriver *driver = snd_OpenDriver(nullptr);
        if (c.expected) {
            ASSERT_NE(driver, nullptr);
            EXPECT_STREQ(driver->name, c.expected);
        } else {
            EXPECT_EQ(driver, nullptr);
        }
        // The count is asserted first, since the loop below indexes g_printed by the expected
        // list.
        ASSERT_EQ(g_printed.size(), c.tried.size());
        for (size_t i = 0; i < c.tried.size(); i++)
            EXPECT_EQ(g_printed[i], missing(c.tried[i]));
        // Frees the module so that the next case can remove and replace its file.
        drv_Unload(reinterpret_cast<void **>(&g_audio.driver));
    }
}

// A given name is tried first; when it does not bind the chain follows.
TEST_F(AudioLoaderTest, AGivenNameComesFirst)
{
    Place(STANDIN_AUDIO_GOOD, "mine.dll");
    // Both files are present, so binding mine.dll shows that the given name goes ahead of the
    // chain.
    Place(STANDIN_AUDIO_GOOD, "sonvi_ds8.DLL");
    g_sys.directXVersion = 0x900;
    AudioDriver *driver = snd_OpenDriver("mine.dll");
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->name, "mine.dll");
    drv_Unload(reinterpret_cast<void **>(&g_audio.driver));

    BoxSweeper sweeper;
    remove(Path("mine.dll").c_str());
    g_printed.clear();
    driver = snd_OpenDriver("mine.dll");
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver->name, "sonvi_ds8.DLL");
    // Just one message: the given name is reported missing, then ds8 binds silently.
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], missing("mine.dll"));
}

// Only the program's folder counts: a plug-in in the current folder is
// never bound.
TEST_F(AudioLoaderTest, OnlyTheProgramFolderCounts)
{
    const std::string other = tst_Scratch("elsewhere");
    ASSERT_TRUE(tst_CopyFile(Path(STANDIN_AUDIO_GOOD), other + probe_Separator() + "mine.dll"));
    const std::string before = probe_CurrentDirectory();
    ASSERT_TRUE(probe_SetCurrentDirectory(other.c_str()));
    // The plug-in's folder is now both the current directory and on the search path, so a loader
    // that passed a bare file name to the system could find it.
    probe_PrependSearchPath(other.c_str());
    BoxSweeper sweeper;
    EXPECT_EQ(snd_LoadDriverFile("mine.dll"), nullptr);
    // Restored before the ASSERT below, which could leave the test early.
    probe_SetCurrentDirectory(before.c_str());
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], missing("mine.dll"));
}

#if defined(_WIN32)
// The shell's start and end of audio: the wanted flags with the opened
// flag, the device number, Resume and 8 voices once Open succeeded; a
// failed Open clears the opened flag and leaves the record installed; at
// the end Close and the module unloaded. Device 0 loads nothing at all.
TEST_F(AudioLoaderTest, ShellStartsOpensAndEndsThePlugin)
{
    // Kept because TearDown does not restore the device, the driver flags or the application name.
    const SystemContext before = g_sys;
    g_sys.directXVersion = 0x900;
    g_sys.appName = "Halcyra";
    g_sys.audioDriverFlags = AUDIO_PRIMARY_16BIT | AUDIO_PRIMARY_STEREO;
    struct Case {
        const char *variant;
        bool opens;
    } const cases[] = {{STANDIN_AUDIO_GOOD, true}, {STANDIN_AUDIO_OPEN_FAILS, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        remove(Path("sonvi_ds8.DLL").c_str());
        Place(c.variant, "sonvi_ds8.DLL");
        g_sys.audioDevice = 3;
        // Reset so that 8 or 0 afterwards comes from this start.
        g_audio.voiceCount = 0;
        g_printed.clear();
        shell_InitAudio(nullptr);
        AudioDriver *driver = g_audio.driver;
        ASSERT_NE(driver, nullptr);
        EXPECT_STREQ(driver->name, "sonvi_ds8.DLL");
        EXPECT_EQ(g_audio.deviceNumber, 3u);
        ASSERT_EQ(g_printed.size(), 1u);
        if (c.opens) {
            EXPECT_EQ(driver->flags, (u32)(AUDIO_PRIMARY_16BIT | AUDIO_PRIMARY_STEREO | AUDIO_OPENED));
            EXPECT_EQ(driver->reserved, 1u) << "Resume once";
            EXPECT_EQ(g_audio.voiceCount, 8u);
            EXPECT_EQ(g_printed[0], "Halcyra: audio driver sonvi_ds8.DLL opened");
        } else {
            EXPECT_EQ(driver->flags, (u32)(AUDIO_PRIMARY_16BIT | AUDIO_PRIMARY_STEREO));
            EXPECT_EQ(driver->reserved, 0u) << "no Resume after a failed Open";
            EXPECT_EQ(g_audio.voiceCount, 0u);
            EXPECT_EQ(g_printed[0], "Halcyra: audio driver sonvi_ds8.DLL failed to open (-3)");
        }
        // Emptied so that the text checked below must come from this shutdown. It is expected
        // after the failed Open as well, so the shutdown closes the driver in both cases.
        g_sys.lastError[0] = '\0';
        shell_ShutdownAudio();
        EXPECT_STREQ(g_sys.lastError, "closed");
        EXPECT_EQ(g_audio.driver, nullptr);
        EXPECT_EQ(g_sys.audio, nullptr);
        EXPECT_FALSE(probe_IsLoaded(Path("sonvi_ds8.DLL").c_str()));
        // The shutdown cleared g_sys.audio; installing again sets it for the next case.
        snd_Install();
    }
    g_sys.audioDevice = 0;
    g_printed.clear();
    shell_InitAudio(nullptr);
    EXPECT_EQ(g_audio.driver, nullptr);
    EXPECT_TRUE(g_printed.empty());
    EXPECT_FALSE(probe_IsLoaded(Path("sonvi_ds8.DLL").c_str()));
    g_sys.audioDevice = before.audioDevice;
    g_sys.audioDriverFlags = before.audioDriverFlags;
    g_sys.appName = before.appName;
}
#endif

TEST(AudioState, SoundFolderIsCutAt255Characters)
{
    // Runs without the fixture, so it installs the audio state itself.
    snd_Install();
    EXPECT_EQ(g_sys.audio, &g_audio);
    const std::string longName(300, 'x');
    snd_SetDirectory(longName.c_str());
    // The 300 characters are cut to 255 and still end in a terminator, or the string built here
    // would run on.
    EXPECT_EQ(std::string(g_audio.soundDir), longName.substr(0, 255));
    snd_SetDirectory("media");
    EXPECT_STREQ(g_audio.soundDir, "media");
}

} // namespace
