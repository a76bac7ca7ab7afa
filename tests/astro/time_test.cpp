// Calendar and time keeping: worked dates, the daylight-saving rule, local
// time, the day roll and the clock, live and accelerated; the computer's
// clock and time zone through the platform file.
#include <gtest/gtest.h>

#include <math.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "astro_time.h"

namespace {

TimeRecord record(int year, int month1, int day, int hour, int minute, int second, int weekday = 0)
{
    TimeRecord t;
    memset(&t, 0, sizeof t);
    t.year = year - 1900;
    t.month = month1 - 1;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.weekday = weekday;
    return t;
}

} // namespace

TEST(AstroCalendar, JulianDaysOfWorkedDates)
{
    struct Case {
        int y, m, d;
        double fraction, jd;
    } cases[] = {
        {2000, 1, 1, 0.0, 2451544.5},                                    // day count 1.0
        {1999, 12, 31, 0.0, 2451543.5},                                  // day count 0
        {2000, 1, 1, 0.5, 2451545.0},    {1582, 10, 15, 0.0, 2299160.5}, // first Gregorian day
        {1582, 10, 4, 0.0, 2299159.5},                                   // last Julian day
        {1957, 10, 4, 0.81, 2436116.31}, {333, 1, 27, 0.5, 1842713.0},   {-1000, 7, 12, 0.5, 1356001.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(astro_JulianDay(c.y, c.m, c.d, c.fraction), c.jd) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_DOUBLE_EQ(astro_JulianDay(2000, 3, 1, 0) - astro_JulianDay(2000, 2, 29, 0), 1.0);
    EXPECT_DOUBLE_EQ(astro_JulianDay(1900, 3, 1, 0) - astro_JulianDay(1900, 2, 28, 0), 1.0);
    EXPECT_NEAR(astro_JulianDayHms(2000, 1, 1, 12, 0, 0), 2451545.0, 1e-9);
    EXPECT_NEAR(astro_JulianDayHms(2000, 1, 1, 23, 59, 59) - 2451544.5, 86399.0 / 86400.0, 1e-9);
    TimeRecord t = record(2024, 4, 8, 18, 17, 30);
    EXPECT_DOUBLE_EQ(astro_JulianDayTm(&t), astro_JulianDayHms(2024, 4, 8, 18, 17, 30));
}

TEST(AstroCalendar, CalendarDatesDropTheTimeOfDay)
{
    struct Case {
        double jd;
        int y, m, d;
    } cases[] = {
        {2299160.5, 1582, 10, 15}, {2299160.0, 1582, 10, 4}, {2451545.4, 2000, 1, 1},  {2451545.6, 2000, 1, 2},
        {2436116.31, 1957, 10, 4}, {1842713.0, 333, 1, 27},  {2451603.5, 2000, 2, 29}, {1356001.0, -1000, 7, 12},
    };
    for (const Case &c : cases) {
        int y, m, d;
        astro_CalendarDate(c.jd, &y, &m, &d);
        EXPECT_EQ(y, c.y) << c.jd;
        EXPECT_EQ(m, c.m) << c.jd;
        EXPECT_EQ(d, c.d) << c.jd;
    }
    // Round trip over four centuries of days.
    for (double jd = 2415020.5; jd < 2561118.5; jd += 37.0) {
        int y, m, d;
        astro_CalendarDate(jd, &y, &m, &d);
        ASSERT_DOUBLE_EQ(astro_JulianDay(y, m, d, 0.0), jd);
    }
}

TEST(AstroCalendar, DayOfWeekAndHourSplit)
{
    EXPECT_EQ(astro_DayOfWeek(2451544.5), 5);  // 2000-01-01, a Saturday
    EXPECT_EQ(astro_DayOfWeek(2451547.5), 1);  // 2000-01-04, a Tuesday
    EXPECT_EQ(astro_DayOfWeek(2460408.5), 0);  // 2024-04-08, a Monday
    EXPECT_EQ(astro_DayOfWeek(2460409.49), 0); // still Monday late in the day
    for (int k = 0; k < 70; ++k)
        EXPECT_EQ(astro_DayOfWeek(2451544.5 + k), (5 + k) % 7) << k;
    int h, m, s;
    astro_SplitHours(12.999, &h, &m, &s);
    EXPECT_EQ(h, 12);
    EXPECT_EQ(m, 59);
    EXPECT_EQ(s, 56);
    astro_SplitHours(6.5, &h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 63000);
}

// Input far outside the program's years, or not a number, gives the
// defined results the header states (the sanitizer build checks that no
// integer overflows on the way).
TEST(AstroCalendar, AbsurdInputHasDefinedResults)
{
    const double inf = HUGE_VAL, nan = NAN;
    // Julian days of any year are exact: a Gregorian cycle of 400 years is
    // 146097 days wherever it lies.
    for (int y : {1000000000 - 400, -1000000000, 2147483647 - 400, -2147483647 - 1}) {
        double d = astro_JulianDay(y + 400, 3, 1, 0.0) - astro_JulianDay(y, 3, 1, 0.0);
        EXPECT_EQ(d, y < 0 ? 146100.0 : 146097.0) << y; // Julian calendar before 1582
    }
    EXPECT_EQ(astro_JulianDay(1000000000, 1, 1, 0.0), 365244221059.5);
    EXPECT_TRUE(isnan(astro_JulianDay(2000, 1, 1, nan)));
    EXPECT_EQ(astro_JulianDayHms(2000, 1, 1, 2147483647, 59, 59) - 2451544.5,
              ((2147483647.0 * 60 + 59) * 60 + 59) * 1.1574074074074073e-5);
    // The ends of the program's years.
    EXPECT_EQ(astro_JulianDay(-1100, 1, 1, 0.0), ASTRO_FIRST_JULIAN_DAY);
    EXPECT_EQ(astro_JulianDay(4900, 12, 31, 0.0), ASTRO_LAST_JULIAN_DAY);

    struct DateCase {
        double jd;
        int y, m, d;
    } dates[] = {
        {nan, 0, 0, 0},
        {inf, 4900, 12, 31},
        {-inf, -1100, 1, 1},
        {1e12, 4900, 12, 31},
        {-1e12, -1100, 1, 1},
        {ASTRO_LAST_JULIAN_DAY + 0.999, 4900, 12, 31},
        {ASTRO_LAST_JULIAN_DAY + 1.0, 4900, 12, 31},
        {ASTRO_LAST_JULIAN_DAY - 1.0, 4900, 12, 30},
        {ASTRO_FIRST_JULIAN_DAY - 0.001, -1100, 1, 1},
        {ASTRO_FIRST_JULIAN_DAY + 1.0, -1100, 1, 2},
    };
    for (const DateCase &c : dates) {
        int y = -1, m = -1, d = -1;
        astro_CalendarDate(c.jd, &y, &m, &d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.jd;
    }

    struct SplitCase {
        double hours;
        int h, m, s;
    } splits[] = {
        {nan, 0, 0, 0},     {inf, 0, 0, 0},           {-inf, 0, 0, 0},
        {3e9, 0, 0, 0},     {-2147483648.5, 0, 0, 0}, {2147483647.5, 2147483647, 30, 0},
        {-1.5, -1, -30, 0},
    };
    for (const SplitCase &c : splits) {
        int h = -7, m = -7, s = -7;
        astro_SplitHours(c.hours, &h, &m, &s);
        EXPECT_EQ(h, c.h) << c.hours;
        EXPECT_EQ(m, c.m) << c.hours;
        EXPECT_EQ(s, c.s) << c.hours;
    }
    for (double jd : {nan, inf, -inf})
        EXPECT_EQ(astro_DayOfWeek(jd), 0) << jd;
}

// The last Sunday of March and October is found from the date itself: a
// record whose weekday field is stale (as the local-time conversion and the
// simulated clock leave it) gets the same answer.
TEST(AstroCalendar, EuropeanDaylightSavingRule)
{
    struct Case {
        int y, m, d, minutes;
    } cases[] = {
        {2024, 1, 15, 0},   {2024, 2, 29, 0},  {2024, 4, 1, 60},   {2024, 9, 30, 60},  {2024, 11, 1, 0},
        {2024, 12, 31, 0},  {2024, 3, 30, 0},  {2024, 3, 31, 60}, // March 2024 ends on Sunday the 31st
        {2024, 10, 26, 60}, {2024, 10, 27, 0},                    // last Sunday of October 2024: the 27th
        {2024, 10, 31, 0},  {2023, 3, 25, 0},  {2023, 3, 26, 60},  {2023, 10, 28, 60}, {2023, 10, 29, 0},
        {2030, 3, 30, 0},   {2030, 3, 31, 60}, {2030, 10, 26, 60}, {2030, 10, 27, 0},  {2021, 3, 27, 0},
        {2021, 3, 28, 60},  {2021, 3, 1, 0},   {2021, 10, 1, 60},
    };
    for (const Case &c : cases) {
        for (int staleWeekday : {0, 3, 6}) {
            TimeRecord t = record(c.y, c.m, c.d, 12, 0, 0, staleWeekday);
            EXPECT_EQ(time_EuropeanDstMinutes(&t), c.minutes)
                << c.y << "-" << c.m << "-" << c.d << " weekday field " << staleWeekday;
        }
    }
}

namespace {

bool g_standInDaylight = false;
int g_standInMinutes = 0;
TimeRecord g_standInNow;

bool standInDaylight(i32 *minutes)
{
    *minutes = g_standInDaylight ? g_standInMinutes : 0;
    return g_standInDaylight;
}

void standInClock(TimeRecord *out)
{
    *out = g_standInNow;
    out->yearDay = 77; // the clock must clear these two
    out->daylight = 1;
}

// Installs the stand-in clock and time zone for one test.
struct StandIns {
    StandIns()
    {
        g_clockReadSystemTime = standInClock;
        g_clockQueryDaylightNow = standInDaylight;
    }
    ~StandIns()
    {
        g_clockReadSystemTime = clock_ReadSystemTime;
        g_clockQueryDaylightNow = clock_QueryDaylightNow;
    }
};

} // namespace

// Daylight saving of the location: the system's answer while the preset
// follows the computer's clock or the time is simulated, the built-in rule
// otherwise.
TEST(AstroLocalTime, DaylightSavingSource)
{
    StandIns standIns;
    AppClock clock = {};
    ClockLocation location = {0, 0.0f, nullptr};
    TimeRecord summer = record(2024, 7, 1, 12, 0, 0);
    TimeRecord winter = record(2024, 1, 1, 12, 0, 0);
    g_standInDaylight = false;
    EXPECT_TRUE(time_IsDaylightSaving(&clock, &location, &summer));
    EXPECT_EQ(time_DaylightSavingMinutes(&clock, &location, &summer), 60);
    EXPECT_FALSE(time_IsDaylightSaving(&clock, &location, &winter));

    location.presetFlags = CLOCK_PRESET_SYSTEM_CLOCK;
    EXPECT_FALSE(time_IsDaylightSaving(&clock, &location, &summer));
    EXPECT_EQ(time_DaylightSavingMinutes(&clock, &location, &summer), 0);
    g_standInDaylight = true;
    g_standInMinutes = 30;
    EXPECT_TRUE(time_IsDaylightSaving(&clock, &location, &winter));
    EXPECT_EQ(time_DaylightSavingMinutes(&clock, &location, &winter), 30);

    location.presetFlags = 0;
    clock.notLive = 1; // simulated time asks the system too
    EXPECT_EQ(time_DaylightSavingMinutes(&clock, &location, &winter), 30);
}

TEST(AstroLocalTime, UniversalToLocal)
{
    StandIns standIns;
    g_standInDaylight = false;
    AppClock clock = {};
    struct Case {
        float zone;
        u32 flags;
        TimeRecord in;
        int y, m, d, h, min;
    } cases[] = {
        // +90 degrees with summer time: 6 hours and one more.
        {90.0f, 0, record(2024, 7, 1, 10, 0, 0), 2024, 7, 1, 17, 0},
        {90.0f, CLOCK_PRESET_NO_DAYLIGHT_SAVING, record(2024, 7, 1, 10, 0, 0), 2024, 7, 1, 16, 0},
        // -52.5 degrees: -3 h 30 min; the minutes borrow an hour.
        {-52.5f, 0, record(2024, 1, 10, 10, 15, 0), 2024, 1, 10, 6, 45},
        // ... and at 01:10 UT the date moves one day back, across a month and a year.
        {-52.5f, 0, record(2024, 1, 1, 1, 10, 0), 2023, 12, 31, 21, 40},
        {-52.5f, 0, record(2024, 3, 1, 1, 10, 0), 2024, 2, 29, 21, 40},
        // +82.5 degrees (5 h 30 min) late in the day: the minutes carry, the date moves on.
        {82.5f, 0, record(2024, 12, 31, 18, 45, 0), 2025, 1, 1, 0, 15},
        {0.0f, 0, record(2024, 10, 27, 23, 30, 0), 2024, 10, 27, 23, 30}, // summer time over
        {0.0f, 0, record(2024, 10, 26, 23, 30, 0), 2024, 10, 27, 0, 30},
    };
    for (const Case &c : cases) {
        ClockLocation location = {c.flags, c.zone, nullptr};
        TimeRecord t = c.in;
        time_UniversalToLocal(&clock, &location, &t);
        char what[64];
        snprintf(what, sizeof what, "zone %.1f from %02d:%02d", c.zone, c.in.hour, c.in.minute);
        EXPECT_EQ(t.year + 1900, c.y) << what;
        EXPECT_EQ(t.month + 1, c.m) << what;
        EXPECT_EQ(t.day, c.d) << what;
        EXPECT_EQ(t.hour, c.h) << what;
        EXPECT_EQ(t.minute, c.min) << what;
    }
}

TEST(AstroLocalTime, RollDayOneStepEachWay)
{
    TimeRecord t = record(2000, 3, 1, -3, 0, 0);
    time_RollDay(&t);
    EXPECT_EQ(t.hour, 21);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.month, 1);
    t = record(1999, 12, 31, 30, 0, 0);
    time_RollDay(&t);
    EXPECT_EQ(t.hour, 6);
    EXPECT_EQ(t.year, 100);
    EXPECT_EQ(t.month, 0);
    EXPECT_EQ(t.day, 1);
    t = record(2024, 5, 5, 23, 0, 0);
    time_RollDay(&t);
    EXPECT_EQ(t.hour * 100 + t.day, 2305);
}

// The clock, live and not: the preset's stored time while it does not
// follow the computer's clock, the computer's clock stored in the preset
// while it does, and an offset growing by speed each frame.
TEST(AstroClock, LiveAndAcceleratedTicks)
{
    StandIns standIns;
    g_standInNow = record(2024, 4, 8, 18, 17, 30, 1);
    TimeRecord stored = record(2000, 1, 1, 0, 0, 0, 6);
    ClockLocation location = {CLOCK_PRESET_SYSTEM_CLOCK, 0.0f, &stored};
    AppClock clock = {};
    clock.offset = 5.0;

    app_ClockTick(&clock, &location);
    const double nowDay = astro_JulianDayHms(2024, 4, 8, 18, 17, 30) - ASTRO_DAY_COUNT_EPOCH;
    EXPECT_DOUBLE_EQ(clock.now, nowDay);
    EXPECT_DOUBLE_EQ(clock.baseDay, nowDay);
    EXPECT_EQ(clock.offset, 0.0);
    EXPECT_EQ(app_CurrentDay(&clock), nowDay);
    EXPECT_EQ(stored.hour * 10000 + stored.minute * 100 + stored.second, 181730);
    EXPECT_EQ(clock.localTime.yearDay, 0);
    EXPECT_EQ(clock.localTime.daylight, 0);

    // A preset of its own keeps its time while live.
    location.presetFlags = 0;
    stored = record(2000, 1, 1, 0, 0, 0, 6);
    app_ClockTick(&clock, &location);
    EXPECT_DOUBLE_EQ(clock.now, nowDay);
    EXPECT_DOUBLE_EQ(clock.baseDay, 1.0);
    EXPECT_EQ(clock.localTime.year, 100);

    // Not live, one minute per frame: sixty frames make an hour.
    clock.notLive = 1;
    clock.speed = 1.0 / 1440.0;
    for (int frame = 0; frame < 60; ++frame)
        app_ClockTick(&clock, &location);
    EXPECT_NEAR(clock.offset, 60.0 / 1440.0, 1e-12);
    EXPECT_NEAR(app_CurrentDay(&clock), 1.0 + 1.0 / 24.0, 1e-12);
    // Sixty sums of 1/1440 land on 01:00 or, rounded down, on 00:59:59.
    int seconds = clock.localTime.hour * 3600 + clock.localTime.minute * 60 + clock.localTime.second;
    EXPECT_GE(seconds, 3599);
    EXPECT_LE(seconds, 3600);
    EXPECT_EQ(clock.localTime.day, 1);

    // Backwards across midnight into the previous year.
    clock.offset = 0.0;
    clock.speed = -0.25;
    app_ClockTick(&clock, &location);
    app_ClockTick(&clock, &location);
    EXPECT_EQ(clock.localTime.year + 1900, 1999);
    EXPECT_EQ(clock.localTime.month, 11);
    EXPECT_EQ(clock.localTime.day, 31);
    EXPECT_EQ(clock.localTime.hour, 12);
    EXPECT_EQ(clock.localTime.minute, 0);
    EXPECT_EQ(clock.localTime.weekday, 6); // kept as it was

    // A preset that follows the clock is not overwritten while not live.
    location.presetFlags = CLOCK_PRESET_SYSTEM_CLOCK;
    stored = record(2010, 6, 1, 0, 0, 0);
    app_ClockTick(&clock, &location);
    EXPECT_EQ(stored.year, 110);
}

// The computer's clock through the platform file agrees with the C
// library's time; the time zone's daylight saving follows TZ (CTest runs
// this program once more with TZ set, see CMakeLists.txt).
TEST(AstroClockOs, SystemTimeIsUniversal)
{
    time_t before = time(nullptr);
    TimeRecord t;
    clock_ReadSystemTime(&t);
    time_t after = time(nullptr);
    double ours = astro_JulianDayTm(&t);
    double lo = 2440587.5 + before / 86400.0 - 1.0 / 86400.0;
    double hi = 2440587.5 + after / 86400.0 + 1.0 / 86400.0;
    EXPECT_GE(ours, lo);
    EXPECT_LE(ours, hi);
    EXPECT_EQ(t.weekday, (astro_DayOfWeek(ours) + 1) % 7);
    EXPECT_EQ(t.yearDay, 0);
    EXPECT_EQ(t.daylight, 0);
}

TEST(AstroClockOs, DaylightSavingFollowsTheTimeZone)
{
    const char *tz = getenv("TZ");
    if (!tz || (strcmp(tz, "UTC") != 0 && strcmp(tz, "Europe/Berlin") != 0))
        GTEST_SKIP() << "runs with TZ=UTC or TZ=Europe/Berlin";
    i32 minutes = -1;
    bool daylight = clock_QueryDaylightNow(&minutes);
    if (strcmp(tz, "UTC") == 0) {
        EXPECT_FALSE(daylight);
        EXPECT_EQ(minutes, 0);
        return;
    }
    // Berlin keeps European summer time: compare with the rule for today,
    // away from the two days of change.
    TimeRecord now;
    clock_ReadSystemTime(&now);
    TimeRecord yesterday = now, tomorrow = now;
    yesterday.hour -= 24;
    tomorrow.hour += 24;
    time_RollDay(&yesterday);
    time_RollDay(&tomorrow);
    int rule = time_EuropeanDstMinutes(&now);
    if (time_EuropeanDstMinutes(&yesterday) != rule || time_EuropeanDstMinutes(&tomorrow) != rule)
        GTEST_SKIP() << "a day of change";
    EXPECT_EQ(daylight, rule != 0);
    EXPECT_EQ(minutes, rule);
}
