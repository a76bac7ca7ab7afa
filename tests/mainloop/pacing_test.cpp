// The main loop's arithmetic: zoom requests from held and pressed keys and
// from the wheel, the frame step, and the idle slow-down.
#include "input.h"
#include "pacing.h"

#include <gtest/gtest.h>

namespace {

// A key counts only on the frame it goes down, and opposite presses cancel. The wheel is consulted
// when the keys net to zero, so Up with -65534 still gives 1, not -1.
TEST(Pacing, ZoomStepFromKeyEdgesAndWholeWheelNotches)
{
    struct Case {
        const char *what;
        bool upNow, upBefore, downNow, downBefore;
        i32 wheel;
        bool console;
        i32 expected;
    };
    // One notch is 32767 and partial notches are dropped: 32766 gives 0, -65534 / 32767 gives -2.
    // An open console forces 0 whatever the input.
    const Case cases[] = {
        {"nothing", false, false, false, false, 0, false, 0},
        {"Up pressed", true, false, false, false, 0, false, 1},
        {"Up held", true, true, false, false, 0, false, 0},
        {"Down pressed", false, false, true, false, 0, false, -1},
        {"both pressed", true, false, true, false, 0, false, 0},
        {"both pressed, the wheel decides", true, false, true, false, -32767, false, -1},
        {"one notch", false, false, false, false, 32767, false, 1},
        {"less than a notch", false, false, false, false, 32766, false, 0},
        {"two notches back", false, false, false, false, -65534, false, -2},
        {"Up pressed with the wheel", true, false, false, false, -65534, false, 1},
        {"console open", true, false, false, false, 32767, true, 0},
    };
    for (const Case &c : cases) {
        // Zeroed afresh for each row, so no key or wheel value carries over from the previous one.
        KeyboardClient keyboard = {};
        MouseClient mouse = {};
        keyboard.key[LOOP_KEY_UP] = c.upNow ? 0x80 : 0;
        keyboard.previousKey[LOOP_KEY_UP] = c.upBefore ? 0x80 : 0;
        keyboard.key[LOOP_KEY_DOWN] = c.downNow ? 0x80 : 0;
        keyboard.previousKey[LOOP_KEY_DOWN] = c.downBefore ? 0x80 : 0;
        mouse.wheel = c.wheel;
        EXPECT_EQ(loop_ZoomStep(&keyboard, &mouse, c.console), c.expected) << c.what;
    }
}

TEST(Pacing, FrameStepAndIdleDivider)
{
    // Milliseconds times rate over 1000: 16 * 70 / 1000 = 1.12. A full second is not clamped.
    EXPECT_FLOAT_EQ(loop_FrameStep(16, 70), 1.12f);
    EXPECT_FLOAT_EQ(loop_FrameStep(0, 70), 0.0f);
    EXPECT_FLOAT_EQ(loop_FrameStep(1000, 70), 70.0f);
    struct Case {
        u32 idle, divider, expected;
    };
    // Both thresholds are exclusive: 1000 keeps divider 1 and 1001 gives 2; 10000 still gives 2
    // and 10001 gives 15. The last row shows that a short idle returns the divider passed in,
    // rather than resetting it to 1.
    for (const Case &c : {Case{0, 1, 1}, Case{1000, 1, 1}, Case{1001, 1, 2}, Case{10000, 1, 2}, Case{10001, 2, 15},
                          Case{11000, 15, 15}, Case{500, 2, 2}})
        EXPECT_EQ(loop_IdleDivider(c.idle, 60, c.divider), c.expected) << c.idle;
}

} // namespace
