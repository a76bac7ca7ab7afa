// Key names, the command-line split and the frame timer; these run in both
// builds (under Wine the system's own key names take part).
#include "app.h"
#include "input.h"
#include "system_context.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks three parts that need no window: scan codes become key names, the program name is cut off
// a command line, and the frame timer is measured against the raw counter. The fallback test swaps
// the keyboard client in the shared g_sys and puts the saved one back at its end. The timer tests
// read g_timerFrequency only after timer_Init has run.
TEST(KeyNames, BuiltInTable)
{
    struct Case {
        u32 scan;
        const char *name;
    } cases[] = {
        {0, "<NONE>"}, {1, "ESC"},    {29, "CTRL"},    {157, "CTRL"},   {56, "ALT"},   {184, "ALT"},
        {58, "CAPSL"}, {199, "HOME"}, {200, "UP"},     {201, "PAGEUP"}, {203, "LEFT"}, {205, "RIGHT"},
        {207, "END"},  {208, "DOWN"}, {209, "PAGEDN"}, {210, "INS"},    {211, "DEL"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(inp_KeyTableName(c.scan), c.name) << c.scan;
    // A code the table lacks gives null, not "<NONE>", which belongs to code 0 alone. 202 sits in
    // the gap between PAGEUP (201) and LEFT (203).
    EXPECT_EQ(inp_KeyTableName(2), nullptr);
    EXPECT_EQ(inp_KeyTableName(202), nullptr);
    EXPECT_EQ(inp_KeyTableName(255), nullptr);
}

TEST(KeyNames, UnnamedKeysFallBackToTheTableThenToTheLastCharacter)
{
    KeyboardClient *saved = g_sys.keyboard;
    KeyboardClient *keyboard = inp_UseWin32Keyboard();
    EXPECT_EQ(g_sys.keyboard, keyboard);
    EXPECT_STREQ(keyboard->name, "Win32 Keyboard Client");
    EXPECT_EQ(keyboard->kind, 0u);
    EXPECT_EQ(keyboard->Open(nullptr), 0);
    EXPECT_EQ(keyboard->Poll(0), 1);
    EXPECT_EQ(keyboard->GetKeyName, &inp_GetKeyName);

    // Neither system (Wine and the native build) names the extended-flag
    // form of right Ctrl nor scan code 85, so the table and the last
    // character answer.
    keyboard->lastChar = 'q';
    // 157 is 29 + 128, the extended form of Ctrl, so it finds the same name as 29.
    EXPECT_STREQ(inp_GetKeyName(157), "CTRL");
    EXPECT_STREQ(inp_GetKeyName(85), "q");
    char system[32];
    // Whether key 1 has a system name depends on the machine, so the test first asks, then expects
    // that name ahead of the table's.
    if (inp_SystemKeyName(1, system, sizeof system))
        EXPECT_STREQ(inp_GetKeyName(1), system);
    else
        EXPECT_STREQ(inp_GetKeyName(1), "ESC");

    // With no client there is no last character either, and the answer is an empty string rather
    // than null.
    g_sys.keyboard = nullptr;
    EXPECT_STREQ(inp_GetKeyName(85), "");
    g_sys.keyboard = saved;
}

TEST(CommandLine, ProgramNameIsSkipped)
{
    // A quoted name ends at its closing quote, an unquoted one at the first blank, and the run of
    // blanks after it is skipped. A quote that never closes takes the whole line.
    struct Case {
        const char *line, *rest;
    } cases[] = {
        {"\"C:\\Program Files\\Halcyra\\halcyra.exe\" -safe", "-safe"},
        {"halcyra.exe  -safe -x", "-safe -x"},
        {"halcyra.exe", ""},
        {"\"unterminated", ""},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(app_SkipProgramName(c.line), c.rest) << c.line;
    EXPECT_STREQ(app_SkipProgramName(nullptr), "");
}

TEST(FrameTimer, WaitsAtLeastOneFrameAfterThePreviousReturn)
{
    FrameTimer timer;
    timer_Init(&timer, 60, 1);
    EXPECT_EQ(timer.mode, 3u);
    ASSERT_GT(g_timerFrequency, 0);
    const f64 frame = 1.0 / 60.0;
    const f64 slack = 0.0005; // from timer_Wait's last counter read to our own
    i64 previous = sys_QueryCounter();
    timer_Wait(&timer);
    // The counter is read again after a first wait, so that the loop starts just behind a frame
    // boundary.
    previous = sys_QueryCounter();
    for (int i = 0; i < 6; i++) {
        timer_Wait(&timer);
        const i64 now = sys_QueryCounter();
        const f64 gap = (f64)(now - previous) / (f64)g_timerFrequency;
        EXPECT_GE(gap, frame - slack) << "frame " << i;
        EXPECT_GE(timer.elapsedSeconds, (f32)frame * 0.9999f);
        EXPECT_FLOAT_EQ(timer.elapsedFrames, timer.elapsedSeconds * 60.0f);
        EXPECT_EQ(timer.elapsedFrames16, (i32)(timer.elapsedFrames * 65535.0f));
        // 65535 stands for one whole frame; 65530 leaves room for rounding, about 0.99992 of a
        // frame.
        EXPECT_GE(timer.elapsedFrames16, 65530);
        previous = now;
    }
    timer_Shutdown(&timer);
    EXPECT_EQ(timer.mode, 2u);
}

TEST(FrameTimer, WithoutFrameStepItOnlyMeasures)
{
    FrameTimer timer;
    timer_Init(&timer, 60, 0);
    EXPECT_EQ(timer.mode, 1u);
    EXPECT_EQ(timer.elapsedSeconds, 0.0f);
    const i64 before = sys_QueryCounter();
    for (int i = 0; i < 20; i++)
        timer_Wait(&timer);
    // Twenty real frames would take about 333 ms, so a total below 5 ms proves that no call
    // waited.
    const f64 spent = (f64)(sys_QueryCounter() - before) / (f64)g_timerFrequency;
    EXPECT_LT(spent, 0.005);
    EXPECT_GE(timer.elapsedSeconds, 0.0f);
    EXPECT_LT(timer.elapsedSeconds, 0.001f);
    timer_Shutdown(&timer);
    EXPECT_EQ(timer.mode, 0u);
}

TEST(Clock, MillisecondsAndSecondsAdvanceTogether)
{
    const u32 ms = sys_Milliseconds();
    const u32 s = timer_Seconds();
    // The second may turn between the two reads: 1999 ms, then 2 s, gives 2 - 1 = 1. Were the
    // seconds behind, the unsigned difference would wrap and fail.
    EXPECT_LE(s - ms / 1000, 1u);
    sys_Sleep(30);
    const u32 later = sys_Milliseconds() - ms;
    EXPECT_GE(later, 25u);
    EXPECT_LT(later, 2000u);
}

} // namespace
