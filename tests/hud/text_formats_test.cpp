// The hour texts of both clocks, the am/pm rule, degrees-minutes with its
// truncation and negative angles, and the marker button's advance.
#include <gtest/gtest.h>

#include "application.h"
#include "gui.h"
#include "render_system.h"
#include "text_formats.h"
#include "ui_fixture.h"

#include <math.h>
#include <string>

namespace {

// Radians per degree; the tables are written in degrees, while fmt_DegMin takes radians.
const double kDegree = 0.017453292519943278;

std::string hour(bool h24, int h)
{
    char out[FMT_TEXT_SIZE];
    fmt_HourText(h24, out, h);
    return out;
}

// The product is formed in double and rounded to f32 once. That rounding is part of what the table
// checks, because minutes are truncated and a tiny shortfall would show as one minute less.
std::string degMin(double degrees)
{
    char out[FMT_TEXT_SIZE];
    fmt_DegMin(out, (f32)(degrees * kDegree));
    return out;
}

TEST(TextFormats, HourTextsOfBothClocks)
{
    struct Case {
        int hour;
        const char *h24, *h12, *marker;
    } cases[] = {
        {0, "00", "12", "pm"},  {1, "01", "01", "am"},  {9, "09", "09", "am"},  {11, "11", "11", "am"},
        {12, "12", "12", "am"}, {13, "13", "01", "pm"}, {22, "22", "10", "pm"}, {23, "23", "11", "pm"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hour(true, c.hour), c.h24) << c.hour;
        // Hours 0 and 12 both read "12" here, and later hours lose 12: 13 gives "01", 22 gives
        // "10". Both clocks pad to two digits.
        EXPECT_EQ(hour(false, c.hour), c.h12) << c.hour;
        EXPECT_STREQ(fmt_HourMarker(c.hour), c.marker) << c.hour;
    }
}

TEST(TextFormats, HourTextFollowsTheClockSetting)
{
    Application *app = new Application();
    char out[FMT_TEXT_SIZE];
    const u8 saved = app->tm.value;
    app->tm.value = 0;
    fmt_HourText(app, out, 15);
    EXPECT_STREQ(out, "03");
    app->tm.value = 1;
    fmt_HourText(app, out, 15);
    EXPECT_STREQ(out, "15");
    // Without an application the text falls back to the 24-hour clock. Hour 0 tells the two apart:
    // "00" here, "12" on the other clock.
    fmt_HourText((const Application *)nullptr, out, 0);
    EXPECT_STREQ(out, "00");
    app->tm.value = saved;
    delete app;
}

TEST(TextFormats, DegreesAndMinutesTruncateAndNeverCarry)
{
    struct Case {
        double degrees;
        const char *text;
    } cases[] = {
        {0.0, "0'0"},       {0.5, "0'30"},       {10.999, "10'59"}, // 59.94 minutes stay 59: no carry into 11'00
        {1.5, "1'30"},                           // the double product falls a hair short; the float rounding keeps 30
        {45.25, "45'15"},   {89.99999, "89'59"}, // a whisker below 90 stays below it
        {180.0, "180'0"},   {-0.5, "-1'30"},     // the degree below, positive minutes
        {-12.75, "-13'15"}, {-30.0, "-30'0"},
    };
    // Degrees are rounded down and the rest becomes minutes: -12.75 gives -13, and the remaining
    // 0.25 * 60 = 15. Minutes are not padded, so a whole degree ends in '0.
    for (const Case &c : cases)
        EXPECT_EQ(degMin(c.degrees), c.text) << c.degrees;
}

TEST(TextFormats, DegreesAndMinutesOfANonFiniteAngleStayShort)
{
    char out[FMT_TEXT_SIZE];
    // Converting NaN or a value beyond the int range to int is undefined in C++, so such angles
    // need a fixed text instead of a conversion.
    fmt_DegMin(out, NAN);
    EXPECT_STREQ(out, "0'0");
    fmt_DegMin(out, 1e30f); // past an int number of degrees
    EXPECT_STREQ(out, "0'0");
}

class AmPmButtonTest : public UiTest {};

TEST_F(AmPmButtonTest, DrawsOnlyOnTheTwelveHourClock)
{
    SpriteSheet *skin = makeSkin(), *font = makeFont();
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(font, nullptr);
    Gui *gui = new Gui();
    gui->skin = skin;
    gui->font = font;

    renderSystem_ResetFrame();
    // The return value is the advance for whatever stands next in the row: 0 when no button is
    // drawn, otherwise the width plus one, 40 + 1 = 41.
    EXPECT_EQ(hud_AmPmButtonOn(gui, true, 100, 100, 40, 15), 0);
    EXPECT_EQ(g_renderState.pendingCount, 0u) << "nothing drawn on the 24-hour clock";

    renderSystem_ResetFrame();
    EXPECT_EQ(hud_AmPmButtonOn(gui, false, 100, 100, 40, 15), 41);
    EXPECT_GT(g_renderState.pendingCount, 0u) << "the marker button is drawn";

    // The Gui only points at the two sheets; the test frees them itself, after the Gui is gone.
    gui->Destroy(1);
    sheet_Free(skin);
    sheet_Free(font);
}

} // namespace
