// The head-tracker clients: the choice with no vendor library and with each
// stand-in library (tests/tracker/standin_*.cpp, built into folders below
// the test program's own as ISENSE.DLL and VFXDRIVE.DLL), the copies of
// angles, position and buttons, and libraries lacking a function.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "fileio.h"
#include "standin_tracker.h"
#include "system_context.h"
#include "tracker.h"

namespace {

TEST(Tracker, ModelNames)
{
    // 11 is the highest number with a name here; 0, 12 and the largest u32 check that numbers
    // outside the named range give a name too.
    struct Case {
        u32 model;
        const char *name;
    } cases[] = {{1, "IS-300 Series"}, {4, "InterTrax 30"}, {9, "InertiaCube2 Pro"}, {11, "InertiaCube3"},
                 {0, "Unknown"},       {12, "Unknown"},     {0xFFFFFFFFu, "Unknown"}};
    for (const Case &c : cases)
        EXPECT_STREQ(isense_GetModelName(c.model), c.name) << c.model;
}

TEST(Tracker, WithoutVendorLibrariesTheInterSenseClientStaysWithNoData)
{
    TrackerClient *t = trk_Startup(nullptr);
    // The InterSense client is selected even though nothing opened; openCount, not the selection,
    // tells whether a device is there.
    ASSERT_EQ(t, trk_GetInterSenseClient());
    EXPECT_EQ(g_sys.tracker, t);
    EXPECT_EQ(t->openCount, 0u);
    EXPECT_STREQ(t->name, "InterSense HMD Client");
    EXPECT_EQ(t->Poll(0), 0);
    t->ResetHeading();
    // The OR of the three is zero only when each angle is zero.
    EXPECT_EQ(t->angles[0] | t->angles[1] | t->angles[2], 0);
    EXPECT_EQ(trk_GetVfx1Client()->Open(nullptr), -1);
    EXPECT_EQ(trk_GetVfx1Client()->openCount, 0u);
    trk_Shutdown();
    EXPECT_EQ(g_sys.tracker, nullptr);
}

#ifdef _WIN32
// A stand-in library kept loaded by the test (so its counters outlive the
// client's own load and free); the client's load by bare name finds it.
struct Standin {
    OrqModule module = nullptr;
    StandinScriptFn script = nullptr;
    StandinCallsFn calls = nullptr;

    // Takes a folder and file below trackers, such as vfx/VFXDRIVE.DLL. If no path can be built,
    // the three members stay null and Ready reports false.
    explicit Standin(const char *variantAndFile)
    {
        char path[ORQ_MAX_PATH];
        std::string name = std::string("trackers/") + variantAndFile;
        if (sys_PluginPath(path, name.c_str()) != 0)
            return;
        module = sys_LoadLibrary(path);
        script = (StandinScriptFn)sys_GetProcAddress(module, "standin_Script");
        calls = (StandinCallsFn)sys_GetProcAddress(module, "standin_Calls");
    }
    // Drops the test's own hold on the library. The object is declared first in a test, so this
    // runs last, after the client has shut down and the counts have been read.
    ~Standin()
    {
        if (module)
            sys_FreeLibrary(module);
    }
    // Must be asserted before script or calls is used, since both are plain function pointers that
    // may be null.
    bool Ready() const { return module && script && calls; }
};

TEST(Tracker, Vfx1IsChosenFirstAndCopiesItsAngles)
{
    Standin vfx("vfx/VFXDRIVE.DLL");
    ASSERT_TRUE(vfx.Ready());
    StandinScript s = {};
    s.vfxAngles[0] = 1200;
    s.vfxAngles[1] = -300;
    s.vfxAngles[2] = 45;
    // The script has to be in place before trk_Startup, which already calls into the library.
    vfx.script(&s);
    TrackerClient *t = trk_Startup(nullptr);
    ASSERT_EQ(t, trk_GetVfx1Client());
    EXPECT_STREQ(t->name, "VFX1 HMD Client");
    EXPECT_EQ(t->openCount, 1u);
    EXPECT_EQ(vfx.calls()->vfxOpen, 1);
    EXPECT_EQ(t->Poll(0), 0);
    // VFX1 angles pass through unscaled: 1200 in the script is 1200 here.
    EXPECT_EQ(t->angles[0], 1200);
    EXPECT_EQ(t->angles[1], -300);
    EXPECT_EQ(t->angles[2], 45);
    t->ResetHeading();
    EXPECT_EQ(vfx.calls()->vfxZeroSet, 1);
    trk_Shutdown();
    EXPECT_EQ(vfx.calls()->vfxClose, 1);
    EXPECT_EQ(t->openCount, 0u);
    // Closed: polls, resets and closes reach nothing.
    i32 total = vfx.calls()->total;
    t->Poll(0);
    t->ResetHeading();
    t->Close();
    EXPECT_EQ(vfx.calls()->total, total);
}

TEST(Tracker, InterSenseTakesOverAndCopiesAnglesPositionAndButtons)
{
    Standin is("isense/ISENSE.DLL");
    ASSERT_TRUE(is.Ready());
    StandinScript s = {};
    s.opens = 1;
    s.model = 8;
    s.openTrackers = 1;
    s.orientation[0] = 90.0f;
    s.orientation[1] = -45.5f;
    s.orientation[2] = 359.99f;
    s.position[0] = 0.25f;
    s.position[1] = -1.5f;
    s.position[2] = 2.0f;
    s.timeStamp = 12.75f;
    s.buttons = 0x05;
    is.script(&s);
    TrackerClient *t = trk_Startup(nullptr);
    ASSERT_EQ(t, trk_GetInterSenseClient());
    EXPECT_EQ(t->openCount, 1u);
    EXPECT_STREQ(t->name, "InertiaCube2");
    ASSERT_NE(t->device, nullptr);
    // The device record begins with the tracker handle, which must be nonzero once the tracker has
    // opened.
    EXPECT_NE(*(i32 *)t->device, 0);
    const StandinCalls *c = is.calls();
    EXPECT_EQ(c->configStation, 1);
    EXPECT_EQ(c->compass, 0);
    EXPECT_EQ(c->angleFormat, 1);
    EXPECT_EQ(c->timeStamped, 1);
    EXPECT_EQ(c->getInputs, 1);

    ASSERT_EQ(t->Poll(0), 0);
    // Degrees are scaled by 65535 / 360 and truncated: 90 gives 16383.75, hence 16383, where a
    // scale of 65536 would give 16384.
    EXPECT_EQ(t->angles[0], 16383); // 90 degrees
    EXPECT_EQ(t->angles[1], -8282); // -8282.9, truncated towards zero
    // 359.99 degrees comes to about 65533.2; the angle is kept as a large positive number, not
    // wrapped to a negative one.
    EXPECT_EQ(t->angles[2], 65533);
    EXPECT_EQ(t->position[0], 0.25f);
    EXPECT_EQ(t->position[1], -1.5f);
    EXPECT_EQ(t->position[2], 2.0f);
    // The 12.75 seconds lose their fraction.
    EXPECT_EQ(t->timeStamp, 12);
    // A pressed button is 0x80 in its own byte: 0x05 has bits 0 and 2 set, so bytes 0 and 2 are
    // marked.
    const u8 first[8] = {0x80, 0, 0x80, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(t->buttons, first, 8), 0);
    s.buttons = 0x82;
    // The library holds a copy of the script, so the new buttons must be sent before the next
    // poll.
    is.script(&s);
    t->Poll(0);
    const u8 second[8] = {0, 0x80, 0, 0, 0, 0, 0, 0x80};
    EXPECT_EQ(memcmp(t->buttons, second, 8), 0);
    // Each poll moves the last state into previousButtons before reading the new one, which lets a
    // caller spot presses and releases.
    EXPECT_EQ(memcmp(t->previousButtons, first, 8), 0);

    t->ResetHeading();
    EXPECT_EQ(c->resetHeading, 1);
    EXPECT_EQ(c->resetStation, 1);
    trk_Shutdown();
    // Still readable after the client has let go of the library, because the test holds it loaded.
    EXPECT_EQ(c->close, 1);
    EXPECT_EQ(t->openCount, 0u);
}

TEST(Tracker, InterSenseWhoseTrackerDoesNotOpenStaysSelected)
{
    Standin is("isense/ISENSE.DLL");
    ASSERT_TRUE(is.Ready());
    StandinScript s = {};
    // opens stays 0, so the library is found and complete but its open call returns no handle.
    s.model = 12;
    is.script(&s);
    TrackerClient *t = trk_Startup(nullptr);
    EXPECT_EQ(t, trk_GetInterSenseClient());
    EXPECT_EQ(t->openCount, 0u);
    EXPECT_EQ(is.calls()->open, 1);
    t->Poll(0);
    EXPECT_EQ(is.calls()->getData, 0);
    trk_Shutdown();
    // With no handle there is nothing to close, just as the poll above must not ask for data.
    EXPECT_EQ(is.calls()->close, 0);
}

TEST(Tracker, ALibraryLackingAFunctionIsNeverCalled)
{
    const char *variants[] = {"isense_no_getdata/ISENSE.DLL", "isense_no_resetheading/ISENSE.DLL",
                              "isense_no_opentracker/ISENSE.DLL", "vfx_no_gettracking/VFXDRIVE.DLL"};
    for (const char *v : variants) {
        // Made afresh on each pass and released at its end; three variants share one file name,
        // and a bare-name load could otherwise find the previous one.
        Standin lib(v);
        ASSERT_TRUE(lib.Ready()) << v;
        StandinScript s = {};
        // The script would let the tracker open, so the failure below can only come from the
        // absent function.
        s.opens = 1;
        s.openTrackers = 1;
        lib.script(&s);
        bool vfx = strstr(v, "vfx") != nullptr;
        TrackerClient *client = vfx ? trk_GetVfx1Client() : trk_GetInterSenseClient();
        EXPECT_EQ(client->Open(nullptr), -1) << v;
        EXPECT_EQ(client->openCount, 0u) << v;
        client->Poll(0);
        client->ResetHeading();
        client->Close();
        // Even the functions that are present stay uncalled, so the client must look up the full
        // set before its first call.
        EXPECT_EQ(lib.calls()->total, 0) << v;
    }
}
#endif

} // namespace
