// The renderer loader, black-box: test plug-ins staged in the program's
// folder under the names the loader looks for, and the reports it sends to
// the engine's hook.
#include <gtest/gtest.h>

#include "fileio.h"
#include "rec_fixture.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"

#include <string.h>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
// The Windows C runtime spells these calls with a leading underscore. Both spellings take the same
// arguments and report alike: chdir gives 0 on success and getcwd gives null on failure, so the
// current-folder test needs no platform branch.
#define test_chdir _chdir
#define test_getcwd _getcwd
#else
#include <unistd.h>
#define test_chdir chdir
#define test_getcwd getcwd
#endif

namespace {

// SetUp and TearDown delete these names from the program's folder. A test that stages a plug-in
// under another name has to remove it itself, as the current-folder test does.
const char *const kLoaderNames[] = {"orqdrv_gl.dll",   "orqdrv_d3d9.dll",    "orqdrv_d3d8_1.dll", "orqdrv_d3d7.dll",
                                    "orqdrv_d3d6.dll", "orqdrv_glide3x.dll", "orqdrv_sse2.dll",   "orqdrv_ref.dll"};

// Bit 26 of EDX from CPUID leaf 1, the processor's SSE2 flag. Tests write it into
// g_sys.cpu.leaf1[3], so the software path they get does not depend on the machine they run on.
const u32 kSse2 = 0x4000000;

// The loader takes its input from globals, so the fixture saves the three g_sys fields the tests
// change and puts them back afterwards. Staged files are removed on both sides of a test, because
// a file left by an aborted run would change which names are found.
class RenderLoader : public ::testing::Test {
protected:
    void SetUp() override
    {
        rec_ResetRenderState();
        savedChoice = g_sys.rendererChoice;
        savedDirectX = g_sys.directXVersion;
        savedEdx = g_sys.cpu.leaf1[3];
        unstageAll();
        // Set after the reset, so that both values hold whatever the reset does to the render
        // state. Without this flag failures send no report, and the expectations on reports()
        // would see an empty list.
        g_renderState.flags = RENDER_REPORT_LOAD_FAILURES;
        g_renderState.engineCallback = rec_RecordReport;
    }
    void TearDown() override
    {
        // The reset comes before the files are removed: many tests end with a driver bound, and
        // Windows does not delete a DLL that is still loaded.
        rec_ResetRenderState();
        unstageAll();
        g_sys.rendererChoice = savedChoice;
        g_sys.directXVersion = savedDirectX;
        g_sys.cpu.leaf1[3] = savedEdx;
    }
    static void unstageAll()
    {
        for (const char *name : kLoaderNames)
            rec_Unstage(name);
    }
    // ASSERT_TRUE returns from this helper alone. A failed staging marks the test as failed, but
    // the rest of the test body still runs.
    void stage(const char *built, const char *as) { ASSERT_TRUE(rec_Stage(built, as)) << built << " as " << as; }

    // The reports as "code name" lines, all at the loader's level.
    std::vector<std::string> reports()
    {
        // A report with code 11 and text "orqdrv_ref.dll" becomes "11 orqdrv_ref.dll". The codes
        // seen in these tests are 9 for a missing export, 10 for a refused version, 11 for a file
        // not found and 12 for a file that is no library. The recorded list is not emptied here,
        // so loops clear it themselves.
        std::vector<std::string> out;
        for (const RecReport &r : g_recReports) {
            EXPECT_EQ(r.level, 4);
            out.push_back(std::to_string(r.code) + " " + r.text);
        }
        return out;
    }

    // Needs a bound driver, since it goes through driver->module. It reaches the exports of the
    // very plug-in the loader bound, whose log shows what the loader called.
    RecExports bind()
    {
        RecExports rec;
        EXPECT_TRUE(rec_Bind(g_renderState.driver->module, &rec));
        return rec;
    }

    u32 savedChoice = 0, savedDirectX = 0, savedEdx = 0;
};

using Reports = std::vector<std::string>;

// The system context reaches the render state exactly while the render
// system is started or a plug-in is bound; failed loads change nothing.
TEST_F(RenderLoader, SystemContextPointsAtTheRenderStateWhileStartedOrBound)
{
    EXPECT_EQ(g_sys.render, nullptr);
    ASSERT_EQ(renderSystem_Init(), 0);
    EXPECT_EQ(g_sys.render, &g_renderState);
    renderSystem_Free();
    EXPECT_EQ(g_sys.render, nullptr);

    ASSERT_NE(renderSystem_LoadDriverFile("rec_ok.dll", nullptr), nullptr);
    EXPECT_EQ(g_sys.render, &g_renderState);
    // A failed load while a plug-in is bound leaves that plug-in in place, so the pointer stays
    // too.
    EXPECT_EQ(renderSystem_LoadDriverFile("no_such_driver.dll", nullptr), nullptr);
    EXPECT_EQ(g_sys.render, &g_renderState);
    // Starting and stopping the system with a plug-in bound must not clear the pointer, because
    // the binding still needs it. The unload that follows is what clears it.
    ASSERT_EQ(renderSystem_Init(), 0);
    renderSystem_Free();
    EXPECT_EQ(g_sys.render, &g_renderState);
    renderSystem_UnloadDriver();
    EXPECT_EQ(g_sys.render, nullptr);
    EXPECT_EQ(g_renderState.driver, nullptr);

    // With nothing started or bound, a failed load must not leave the pointer set behind it.
    EXPECT_EQ(renderSystem_LoadDriverFile("no_such_driver.dll", nullptr), nullptr);
    EXPECT_EQ(g_sys.render, nullptr);
}

TEST_F(RenderLoader, ChoiceTwoLoadsTheOpenGLFileAndSetsItsModule)
{
    stage("rec_ok.dll", "orqdrv_gl.dll");
    g_sys.rendererChoice = 2;
    RenderDriver *d = renderSystem_LoadDriver(nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, g_renderState.driver);
    EXPECT_STREQ(d->name, "Recording renderer");
    EXPECT_NE(d->module, nullptr);
    EXPECT_EQ(reports(), Reports{});
    // Without a description the plug-in is not asked for one.
    EXPECT_EQ(rec_Lines(bind()), (std::vector<std::string>{"orq_GetDriver()"}));
}

TEST_F(RenderLoader, DescriptionIsFilledOnlyWhenGiven)
{
    stage("rec_ok.dll", "orqdrv_gl.dll");
    g_sys.rendererChoice = 2;
    DriverDescription description;
    // A fill other than zero tells written bytes from untouched ones: reserved[0] still holds 0x5a
    // after the load, so that byte was left alone.
    memset(&description, 0x5a, sizeof description);
    ASSERT_NE(renderSystem_LoadDriver(nullptr, &description), nullptr);
    EXPECT_STREQ(description.name, "Recording renderer");
    EXPECT_EQ(description.rendererKind, 2);
    EXPECT_EQ(description.version, 0x1413);
    EXPECT_EQ(description.reserved[0], 0x5a);
    // The description is asked for before the driver, which lets a caller have it filled by the
    // same load.
    EXPECT_EQ(rec_Lines(bind()), (std::vector<std::string>{"orq_GetDescription()", "orq_GetDriver()"}));
}

TEST_F(RenderLoader, DirectXChainSkipsFilesAboveTheVersion)
{
    stage("rec_ok.dll", "orqdrv_gl.dll");
    stage("rec_ok.dll", "orqdrv_d3d9.dll"); // would load, but needs DirectX 9
    g_sys.rendererChoice = 3;
    g_sys.directXVersion = 0x800;
    RenderDriver *d = renderSystem_LoadDriver(nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    // The Direct3D 9 file is passed over without a report although it is staged. The three older
    // Direct3D files are tried from newest to oldest, each missing, and then the OpenGL file
    // loads.
    EXPECT_EQ(reports(), (Reports{"11 orqdrv_d3d8_1.dll", "11 orqdrv_d3d7.dll", "11 orqdrv_d3d6.dll"}));
}

TEST_F(RenderLoader, DirectXChainFallsThroughRefusedFilesToOpenGL)
{
    stage("rec_v1412.dll", "orqdrv_d3d9.dll");
    stage("rec_noexport.dll", "orqdrv_d3d7.dll");
    stage("rec_ok.dll", "orqdrv_gl.dll");
    g_sys.rendererChoice = 3;
    g_sys.directXVersion = 0x900;
    ASSERT_NE(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    // Each failure moves on to the next name whatever its cause: a refused version, a missing
    // file, a missing export, then another missing file. The OpenGL file at the end loads and adds
    // no report.
    EXPECT_EQ(reports(),
              (Reports{"10 orqdrv_d3d9.dll", "11 orqdrv_d3d8_1.dll", "9 orqdrv_d3d7.dll", "11 orqdrv_d3d6.dll"}));
}

TEST_F(RenderLoader, DirectXChainWithNothingLoadableReturnsNull)
{
    g_sys.rendererChoice = 3;
    // Version 0x500 lies below what the Direct3D files ask for, so the OpenGL file is the one name
    // tried and the one reported.
    g_sys.directXVersion = 0x500;
    EXPECT_EQ(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    EXPECT_EQ(reports(), (Reports{"11 orqdrv_gl.dll"}));
    EXPECT_EQ(g_renderState.driver, nullptr);
}

TEST_F(RenderLoader, SoftwareChoiceFollowsTheProcessor)
{
    // Nothing is staged, so the reports list the names tried, in order. Choices 1 and 7 act alike:
    // the SSE2 file comes first when the processor flag is set, and the reference file is tried in
    // either case.
    struct Case {
        u32 choice;
        u32 edx;
        Reports expected;
    } cases[] = {
        {1, 0, {"11 orqdrv_ref.dll"}},
        {1, kSse2, {"11 orqdrv_sse2.dll", "11 orqdrv_ref.dll"}},
        {7, 0, {"11 orqdrv_ref.dll"}},
        {7, kSse2, {"11 orqdrv_sse2.dll", "11 orqdrv_ref.dll"}},
    };
    for (const Case &c : cases) {
        // Reports pile up across loads, so each case starts from an empty list.
        g_recReports.clear();
        g_sys.rendererChoice = c.choice;
        g_sys.cpu.leaf1[3] = c.edx;
        EXPECT_EQ(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
        EXPECT_EQ(reports(), c.expected) << "choice " << c.choice << " edx " << c.edx;
    }
}

TEST_F(RenderLoader, AFailingSse2FileIsFollowedByTheReferenceFile)
{
    stage("rec_noexport.dll", "orqdrv_sse2.dll");
    stage("rec_ok.dll", "orqdrv_ref.dll");
    g_sys.rendererChoice = 1;
    g_sys.cpu.leaf1[3] = kSse2;
    ASSERT_NE(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    EXPECT_EQ(reports(), (Reports{"9 orqdrv_sse2.dll"}));
}

TEST_F(RenderLoader, GlideChoiceAndChoiceZeroUnloads)
{
    stage("rec_ok.dll", "orqdrv_glide3x.dll");
    g_sys.rendererChoice = 4;
    ASSERT_NE(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    // Choice 0 names no file: the load returns null, drops the bound Glide driver and reports
    // nothing, so a null result here is not a failure.
    g_sys.rendererChoice = 0;
    EXPECT_EQ(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    EXPECT_EQ(g_renderState.driver, nullptr);
    EXPECT_EQ(reports(), Reports{});
}

TEST_F(RenderLoader, VersionsNextToTheInterfaceAreRefused)
{
    for (const char *built : {"rec_v1412.dll", "rec_v1414.dll"}) {
        g_recReports.clear();
        stage(built, "orqdrv_gl.dll");
        // Zeroed first, so that an empty name afterwards shows the refused plug-in wrote nothing
        // into it. The version is therefore checked before the description is requested.
        DriverDescription description;
        memset(&description, 0, sizeof description);
        EXPECT_EQ(renderSystem_LoadDriverFile("orqdrv_gl.dll", &description), nullptr) << built;
        EXPECT_EQ(reports(), (Reports{"10 orqdrv_gl.dll"})) << built;
        // Neither the description nor orq_GetDriver was reached.
        EXPECT_EQ(description.name[0], '\0') << built;
        EXPECT_EQ(g_renderState.driver, nullptr) << built;
        rec_Unstage("orqdrv_gl.dll");
    }
}

TEST_F(RenderLoader, AFileThatExistsButDoesNotLoadIsIncompatible)
{
    // The file is there but holds plain text, so the system cannot load it. That gives code 12
    // rather than the 11 of a missing file.
    ASSERT_TRUE(rec_WriteFile(rec_InFolder("orqdrv_gl.dll"), "not a library"));
    EXPECT_EQ(renderSystem_LoadDriverFile("orqdrv_gl.dll", nullptr), nullptr);
    EXPECT_EQ(reports(), (Reports{"12 orqdrv_gl.dll"}));
}

TEST_F(RenderLoader, FailuresAreSilentWithoutTheReportFlag)
{
    // The callback from SetUp stays installed, so the cleared flag is what silences the reports.
    // The chain meets a refused version, a missing export, a file that is no library and two
    // missing files.
    g_renderState.flags = 0;
    stage("rec_v1414.dll", "orqdrv_d3d9.dll");
    stage("rec_noexport.dll", "orqdrv_d3d8_1.dll");
    ASSERT_TRUE(rec_WriteFile(rec_InFolder("orqdrv_d3d7.dll"), "junk"));
    g_sys.rendererChoice = 3;
    g_sys.directXVersion = 0x900;
    EXPECT_EQ(renderSystem_LoadDriver(nullptr, nullptr), nullptr);
    EXPECT_EQ(reports(), Reports{});
}

TEST_F(RenderLoader, APlugInThatInstallsNothingKeepsTheEarlierDriver)
{
    stage("rec_ok.dll", "orqdrv_gl.dll");
    stage("rec_nodriver.dll", "orqdrv_ref.dll");
    RenderDriver *first = renderSystem_LoadDriverFile("orqdrv_gl.dll", nullptr);
    ASSERT_NE(first, nullptr);
    // Kept before the second load, to show that a plug-in without a driver does not overwrite the
    // module in the earlier record.
    OrqModule module = first->module;
    EXPECT_EQ(renderSystem_LoadDriverFile("orqdrv_ref.dll", nullptr), nullptr);
    EXPECT_EQ(g_renderState.driver, first);
    EXPECT_EQ(first->module, module);
    EXPECT_EQ(reports(), Reports{});
}

TEST_F(RenderLoader, APlainNameIsNeverTakenFromTheCurrentFolder)
{
    char cwd[ORQ_MAX_PATH];
    ASSERT_NE(test_getcwd(cwd, sizeof cwd), nullptr);
    // A folder of our own as the current folder, holding a loadable
    // orqdrv_gl.dll, while the program's folder has none.
    const std::string other = rec_InFolder("cwd_plugins");
    diskfs_Mkdir(other.c_str());
    // The separator is read from the path rec_InFolder built, so the nested names match the
    // platform's style.
    const std::string sep = other.find('\\') != std::string::npos ? "\\" : "/";
    ASSERT_TRUE(rec_Stage("rec_ok.dll", ("cwd_plugins" + sep + "orqdrv_gl.dll").c_str()));
    ASSERT_EQ(test_chdir(other.c_str()), 0);
    RenderDriver *d = renderSystem_LoadDriverFile("orqdrv_gl.dll", nullptr);
    // The current folder is put back before the result is checked, so a failed expectation cannot
    // leave later tests running in the temporary folder.
    ASSERT_EQ(test_chdir(cwd), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(reports(), (Reports{"11 orqdrv_gl.dll"}));
    // Named with its folder, the same file loads.
    EXPECT_NE(renderSystem_LoadDriverFile((other + sep + "orqdrv_gl.dll").c_str(), nullptr), nullptr);
    // TearDown does not know this path, so the test cleans up here. The driver goes first because
    // Windows keeps a loaded DLL from being deleted, and the folder goes last because it has to be
    // empty.
    drv_Unload(reinterpret_cast<void **>(&g_renderState.driver));
    remove((other + sep + "orqdrv_gl.dll").c_str());
    diskfs_Rmdir(other.c_str());
}

TEST_F(RenderLoader, DriverNamesAreCutAndAlwaysTerminated)
{
    // 304 characters in all. The name is cut to its first 256, so the ".dll" is lost and the
    // report carries 256 times "x".
    const std::string longName = std::string(300, 'x') + ".dll";
    EXPECT_EQ(renderSystem_LoadDriverFile(longName.c_str(), nullptr), nullptr);
    ASSERT_EQ(g_recReports.size(), 1u);
    EXPECT_EQ(g_recReports[0].code, 11);
    EXPECT_EQ(g_recReports[0].text, std::string(256, 'x'));

    // A short name after a long one leaves nothing of the long one behind.
    EXPECT_STREQ(renderSystem_CopyDriverName(longName.c_str()), std::string(256, 'x').c_str());
    EXPECT_STREQ(renderSystem_CopyDriverName("orqdrv_gl.dll"), "orqdrv_gl.dll");
    EXPECT_STREQ(renderSystem_CopyDriverName(nullptr), "");
}

TEST_F(RenderLoader, UnloadClearsTheRecordAndIgnoresNull)
{
    // A null record and a null address are both accepted. For a bound driver, the unload writes
    // null through the address it was given, which is why the tests pass the address of
    // g_renderState.driver.
    void *none = nullptr;
    drv_Unload(&none);
    drv_Unload(nullptr);
    stage("rec_ok.dll", "orqdrv_gl.dll");
    ASSERT_NE(renderSystem_LoadDriverFile("orqdrv_gl.dll", nullptr), nullptr);
    drv_Unload(reinterpret_cast<void **>(&g_renderState.driver));
    EXPECT_EQ(g_renderState.driver, nullptr);
}

} // namespace
