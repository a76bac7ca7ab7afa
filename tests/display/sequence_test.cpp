// The host's mode set-up, frame bracket and window events on an in-process
// driver record that logs its calls.
#include "display_host.h"
#include "probe.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// Runs the display host against a fake driver record whose functions append a line to one shared
// log and return answers the test has chosen. Each test calls the host's functions, then compares
// the log, the return values and the flags in g_display with what it expects. The fixture installs
// the record and clears the shared state before each test, and detaches the record afterwards.
std::vector<std::string> g_calls;
u32 g_findAnswer;
i32 g_setAnswer, g_createAnswer, g_eventAnswer;

intptr_t ORQ_CALL fakeLock(void)
{
    g_calls.push_back("Lock");
    return 0;
}
void ORQ_CALL fakeUnlock(void) { g_calls.push_back("Unlock"); }
void ORQ_CALL fakeFlip(void) { g_calls.push_back("Flip"); }
// Leaves no line in g_calls, so calls through the slots it fills do not show in the expected
// lists.
void ORQ_CALL fakeVoid(void) {}
DisplayMode *ORQ_CALL fakeEnumModes(i32) { return nullptr; }
i32 ORQ_CALL fakeSetMode(u32 mode)
{
    g_calls.push_back("SetMode " + std::to_string(mode));
    return g_setAnswer;
}
u32 ORQ_CALL fakeFindMode(i32 w, i32 h, i32 bits, i32 refresh)
{
    g_calls.push_back("FindMode " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(bits) + " " +
                      std::to_string(refresh));
    return g_findAnswer;
}
i32 ORQ_CALL fakeCreateSurfaces(i32 flags)
{
    g_calls.push_back("CreateSurfaces " + std::to_string(flags));
    return g_createAnswer;
}
i32 ORQ_CALL fakeClose(void) { return 0; }
i32 ORQ_CALL fakeOpen(OrqWindow, i32) { return 0; }
i32 ORQ_CALL fakeWindowEvent(i32 kind, i32 a, i32 b)
{
    g_calls.push_back("WindowEvent " + std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b));
    return g_eventAnswer;
}
i32 ORQ_CALL fakeGetInfo(u32, void *) { return 1; }

// Filled by position, so the order must match the fields of DisplayDriver. The name "Fake" comes
// back as the prefix of the error texts checked below.
DisplayDriver g_fake = {
    nullptr,
    fakeLock,
    fakeUnlock,
    fakeFlip,
    fakeVoid,
    fakeEnumModes,
    fakeSetMode,
    fakeFindMode,
    fakeCreateSurfaces,
    fakeVoid,
    fakeClose,
    fakeOpen,
    fakeWindowEvent,
    fakeGetInfo,
    "Fake",
    0,
    0,
    0,
};

// The hooks write to the same log as the driver, which makes their place among the driver calls
// testable.
void hookBefore(void *) { g_calls.push_back("before"); }
void hookAfter(void *) { g_calls.push_back("after"); }

class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_findAnswer = 1;
        g_setAnswer = g_createAnswer = g_eventAnswer = 0;
        // The record is shared by the tests, and the window event test sets a flag in it.
        g_fake.driverFlags = 0;
        g_display.driver = &g_fake;
        g_display.modeFlags = 0;
        g_display.runtimeFlags = 0;
    }
    void TearDown() override
    {
        g_display.driver = nullptr;
        g_display.modeFlags = 0;
        g_display.runtimeFlags = 0;
    }
};

TEST_F(SequenceTest, ModeSetupCallsTheSlotsInOrderAndSetsTheModeFlags)
{
    g_findAnswer = 0x20001; // only the low 16 bits count: mode 1
    // Both flags are set beforehand: the first must survive the set-up, while the second must go
    // because this request asks for no samples.
    g_display.modeFlags = DISPLAY_MODE_MESSAGES | DISPLAY_MODE_MULTISAMPLE;
    DisplayModeRequest request = {800, 600, 32, 1, 0, 1, hookBefore, hookAfter, nullptr};
    EXPECT_EQ(display_SetupMode(&request), 0);
    const std::vector<std::string> expected = {"FindMode 800 600 32 -1", "SetMode 1", "before", "CreateSurfaces 1",
                                               "after"};
    EXPECT_EQ(g_calls, expected);
    EXPECT_EQ(g_display.modeFlags,
              (u32)(DISPLAY_MODE_MESSAGES | DISPLAY_MODE_VSYNC | DISPLAY_MODE_RESIZABLE | DISPLAY_MODE_WINDOWED));

    // Full screen, hardware renderer, four samples.
    request = {1024, 768, 16, 0, 4, 0, nullptr, nullptr, nullptr};
    // This call starts from the flags the first one left, so it also shows that the windowed flag
    // is taken away again.
    EXPECT_EQ(display_SetupMode(&request), 0);
    EXPECT_EQ(g_display.modeFlags, (u32)(DISPLAY_MODE_MESSAGES | DISPLAY_MODE_VSYNC | DISPLAY_MODE_RESIZABLE |
                                         DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_MULTISAMPLE));
    EXPECT_EQ(g_display.samples, 4);
}

TEST_F(SequenceTest, ModeSetupFailuresStopAtTheirStepWithTheirCode)
{
    // The last column is the length of the log: 1 is FindMode alone, 2 adds SetMode, and 4 adds
    // the before hook and CreateSurfaces, with no after hook. The find answer 0x10000 has zero in
    // its low 16 bits and so counts as no mode.
    struct Case {
        u32 find;
        i32 set, create;
        i32 result;
        const char *lastError;
        size_t calls;
    } const cases[] = {
        {0, 0, 0, -1, "Fake : Couldn't find display mode 640 x 480", 1},
        {0x10000, 0, 0, -1, "Fake : Couldn't find display mode 640 x 480", 1},
        {3, 5, 0, -2, "Fake :Couldn't set display mode (err=5)", 2},
        {3, 0, -7, -3, "Fake : Couldn't create display surface (err=-7)", 4},
    };
    // Answers message boxes raised by the failing set-ups, which would otherwise wait for a user
    // on Windows.
    BoxSweeper sweeper;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastError);
        g_calls.clear();
        g_findAnswer = c.find;
        g_setAnswer = c.set;
        g_createAnswer = c.create;
        DisplayModeRequest request = {640, 480, 32, 1, 0, 1, hookBefore, hookAfter, nullptr};
        EXPECT_EQ(display_SetupMode(&request), c.result);
        EXPECT_STREQ(g_sys.lastError, c.lastError);
        EXPECT_EQ(g_calls.size(), c.calls);
    }
    g_display.driver = nullptr;
    DisplayModeRequest request = {640, 480, 32, 1, 0, 1, nullptr, nullptr, nullptr};
    EXPECT_EQ(display_SetupMode(&request), -4);
}

TEST_F(SequenceTest, FrameBracketLocksOnlyForTheSoftwarePath)
{
    display_BeginFrame(false);
    display_EndFrame(false);
    display_BeginFrame(true);
    display_EndFrame(true);
    // The first bracket gives just the Flip; the second locks at its begin, then unlocks before
    // flipping.
    const std::vector<std::string> expected = {"Flip", "Lock", "Unlock", "Flip"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(SequenceTest, WindowEventsSetTheRuntimeFlags)
{
    // Differs from the reported 700 x 500, so the log tells which of the two sizes the driver was
    // given.
    g_display.width = 640;
    g_display.height = 480;
    EXPECT_EQ(display_ReportResize(700, 500), 0);
    EXPECT_EQ(g_display.runtimeFlags, (u32)DISPLAY_RUN_RESIZED);
    // A negative answer is handed back to the caller and sets the lost flag in place of the
    // resized one.
    g_eventAnswer = -1;
    g_display.runtimeFlags = 0;
    EXPECT_EQ(display_ReportResize(700, 500), -1);
    EXPECT_EQ(g_display.runtimeFlags, (u32)DISPLAY_RUN_LOST);
    // A driver that keeps the window is told the stored surface size.
    g_fake.driverFlags = DISPLAY_DRIVER_KEEP_WINDOW;
    display_ReportResize(700, 500);
    // Moves report the origin and leave the flags alone.
    g_display.runtimeFlags = 0;
    // The driver still answers -1 here, yet a move does not set the lost flag.
    display_ReportMove(30, 40);
    EXPECT_EQ(g_display.runtimeFlags, 0u);
    const std::vector<std::string> expected = {"WindowEvent 1 700 500", "WindowEvent 1 700 500",
                                               "WindowEvent 1 640 480", "WindowEvent 2 30 40"};
    EXPECT_EQ(g_calls, expected);

    g_display.driver = nullptr;
    EXPECT_EQ(display_ReportResize(1, 1), 0);
}

} // namespace
