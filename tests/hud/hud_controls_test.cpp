// The page button's wrap, the time buttons on the clock fields and their
// lit states, the date fields' wraps, compass points, the day difference
// and tooltip texts, and counts through language formats that may be bad.
#include <gtest/gtest.h>

#include "hud_controls.h"

#include <math.h>
#include <string.h>
#include <string>

namespace {

TEST(HudControls, PageButtonWrapsBothWays)
{
    const int forward[5] = {1, 2, 3, 4, 0};
    const int back[5] = {4, 0, 1, 2, 3};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(hud_NextPage(p, false), forward[p]) << p;
        EXPECT_EQ(hud_NextPage(p, true), back[p]) << p;
    }
}

TEST(HudControls, TimeButtonsDriveTheClock)
{
    TimeControlState s{0, 0.25, 0};
    // Button 3 while live stops time where it stands.
    EXPECT_FALSE(hud_ApplyTimeButton(&s, 3, false));
    EXPECT_EQ(s.notLive, 1);
    EXPECT_EQ(s.speed, 0.0);
    EXPECT_EQ(s.offset, 0.25);
    // Pressed again it returns to the clock.
    EXPECT_TRUE(hud_ApplyTimeButton(&s, 3, false));
    EXPECT_EQ(s.notLive, 0);
    EXPECT_EQ(s.offset, 0.0);

    // Three presses forward with Left Shift: 180 seconds per frame.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(hud_ApplyTimeButton(&s, 4, true));
    EXPECT_EQ(s.notLive, 1);
    EXPECT_NEAR(s.speed * 86400.0, 180.0, 1e-9);
    // Back without Shift: one second per frame less.
    hud_ApplyTimeButton(&s, 0, false);
    EXPECT_NEAR(s.speed * 86400.0, 179.0, 1e-9);
    // Stop keeps notLive; hold sets it; others do nothing.
    s.notLive = 0;
    hud_ApplyTimeButton(&s, 2, false);
    EXPECT_EQ(s.speed, 0.0);
    EXPECT_EQ(s.notLive, 0);
    hud_ApplyTimeButton(&s, 1, false);
    EXPECT_EQ(s.notLive, 1);
    const TimeControlState before = s;
    EXPECT_FALSE(hud_ApplyTimeButton(&s, -1, false));
    EXPECT_FALSE(hud_ApplyTimeButton(&s, 5, true));
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
}

TEST(HudControls, TimeButtonsLightTheState)
{
    struct Case {
        TimeControlState s;
        bool blink, systemClock;
        const char *lit; // the five buttons, 1 = white
    } cases[] = {
        {{0, 0, 0}, false, false, "00010"},     // live: button 3
        {{0, 0, 0}, true, false, "00000"},      // live, blinking off
        {{0, 0, 0}, false, true, "01000"},      // live on the system clock: button 1
        {{-1e-5, 0, 1}, false, false, "10000"}, // running back
        {{0, 0, 1}, false, false, "00100"},     // standing
        {{1e-5, 0, 1}, false, false, "00001"},  // running forward
        {{1e-5, 0, 1}, true, false, "00000"},
    };
    for (const Case &c : cases) {
        std::string lit;
        for (int b = 0; b < 5; ++b)
            lit += hud_TimeButtonLit(b, &c.s, c.blink, c.systemClock, false) ? '1' : '0';
        EXPECT_EQ(lit, c.lit) << c.s.speed << " " << c.s.notLive << " " << c.blink << " " << c.systemClock;
    }
    const TimeControlState live{0, 0, 0};
    EXPECT_TRUE(hud_TimeButtonLit(0, &live, true, false, true)) << "a hovered button is always white";
}

TEST(HudControls, DateFieldsWrapAtBothEnds)
{
    struct Case {
        int value, lo, hi, out;
    } cases[] = {
        {0, 1, 31, 31},
        {32, 1, 31, 1},
        {15, 1, 31, 15},
        {-1, 0, 11, 11},
        {12, 0, 11, 0},
        {-3001, -3000, 3000, 3000},
        {3001, -3000, 3000, -3000},
        {-3000, -3000, 3000, -3000},
        {24, 0, 23, 0},
        {-1, 0, 59, 59},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hud_WrapField(c.value, c.lo, c.hi), c.out) << c.value << " in " << c.lo << ".." << c.hi;
}

TEST(HudControls, CompassPoints)
{
    struct Case {
        float heading;
        int entry;
    } cases[] = {
        {0.0f, 131},   {22.4f, 131}, {22.5f, 130},  {180.0f, 123},         {359.9f, 116},
        {360.0f, 131}, {-0.1f, 116}, {-22.5f, 116}, {720.0f + 45.0f, 129}, {-1e-7f, 116},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hud_CompassEntry(c.heading), c.entry) << c.heading;
    EXPECT_EQ(hud_CompassEntry(NAN), 131);
    EXPECT_EQ(hud_CompassEntry(INFINITY), 131);
    EXPECT_FLOAT_EQ(hud_ReduceHeading(-90.0f), 270.0f);
}

TEST(HudControls, DayDifferenceAndTooltipTexts)
{
    char out[16];
    hud_DayDifferenceText(out, 3);
    EXPECT_STREQ(out, "+3");
    hud_DayDifferenceText(out, -250000);
    EXPECT_STREQ(out, "-250000");
    hud_DayDifferenceText(out, -2147483647 - 1);
    EXPECT_STREQ(out, "-2147483648");

    char tip[HUD_TOOLTIP_MAX + 1];
    hud_ComposeTooltip(tip, "Next page", " (Shift: back)");
    EXPECT_STREQ(tip, "Next page (Shift: back)");
    hud_ComposeTooltip(tip, nullptr, nullptr);
    EXPECT_STREQ(tip, "");
    const std::string longText(200, 'x');
    hud_ComposeTooltip(tip, longText.c_str(), " hint");
    EXPECT_EQ(strlen(tip), 127u);
}

TEST(HudControls, CountsUseOnlyFormatsWithOneIntConversion)
{
    struct Case {
        const char *format;
        const char *out; // of 42
    } cases[] = {
        {"%d found", "42 found"},
        {"(%d more)", "(42 more)"},
        {"%5d", "   42"},
        {"100%% %i", "100% 42"},
        {"%s found", "42"}, // a string conversion would read the int as a pointer
        {"%d of %d", "42"}, // a second conversion reads past the argument
        {"%n", "42"},       // writes through the argument
        {"no number", "42"},
        {"%", "42"},
        {"%ld", "42"},
        {nullptr, "42"}, // the language file lacks the entry
    };
    for (const Case &c : cases) {
        char out[256];
        fmt_Count(out, sizeof out, c.format, 42);
        EXPECT_STREQ(out, c.out) << (c.format ? c.format : "(null)");
    }
    char small[4];
    fmt_Count(small, sizeof small, "%d found", 12345);
    EXPECT_STREQ(small, "123") << "a long line is cut to the buffer";
}

} // namespace
