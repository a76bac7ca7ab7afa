// Calendar and time keeping: the almanac's Julian-day method, the built-in
// European daylight-saving rule, universal to local time and the
// application's live or accelerated clock.
#include "astro_time.h"

#include <math.h>

void (*g_clockReadSystemTime)(TimeRecord *out) = clock_ReadSystemTime;
bool (*g_clockQueryDaylightNow)(i32 *minutes) = clock_QueryDaylightNow;

namespace {

const f64 kSecondsToDays = 1.1574074074074073e-5; // 1 / 86400

// Stores a Julian day's calendar date into a record (years since 1900,
// month 0..11); the time of day is left alone.
void storeDate(TimeRecord *t, f64 julianDay)
{
    i32 year, month, day;
    astro_CalendarDate(julianDay, &year, &month, &day);
    t->year = year - 1900;
    t->month = month - 1;
    t->day = day;
}

// True when the clock takes its daylight saving from the operating system:
// the preset follows the computer's clock, or the time is simulated.
bool usesSystemClock(const AppClock *clock, const ClockLocation *location)
{
    bool system = location && (location->presetFlags & CLOCK_PRESET_SYSTEM_CLOCK);
    return system || (clock && clock->notLive != 0);
}

} // namespace

// Julian day of a calendar date (Gregorian from 1582-10-15, Julian before).
// The sums and products are formed in 64-bit integers and doubles, so that
// any year, month and day gives the day of the same formulas (for the
// program's years -1100..4900 the same as in 32-bit arithmetic); a
// fraction that is not a number gives NaN.
f64 astro_JulianDay(i32 year, i32 month, i32 day, f64 dayFraction)
{
    i64 y = year;
    i64 m = month;
    if (month == 1 || month == 2) {
        y = (i64)year - 1;
        m = (i64)month + 12;
    }
    i64 b = 0;
    bool gregorian = year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
    if (gregorian) {
        i64 a = y / 100;
        b = 2 - a + a / 4;
    }
    // Both products truncate toward zero; every term is a whole number
    // well inside a double's exact range.
    f64 whole = trunc(365.25 * (f64)(y + 4716)) + trunc(30.6001 * (f64)(m + 1)) + (f64)day + (f64)b;
    return whole - 1524.5 + dayFraction;
}

// Julian day of a date and a time of day in whole seconds (summed in 64
// bits, so that no hour count overflows).
f64 astro_JulianDayHms(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second)
{
    i64 seconds = ((i64)hour * 60 + minute) * 60 + second;
    return astro_JulianDay(year, month, day, (f64)seconds * kSecondsToDays);
}

// Julian day of a broken-down record.
f64 astro_JulianDayTm(const TimeRecord *t)
{
    return astro_JulianDayHms(t->year + 1900, t->month + 1, t->day, t->hour, t->minute, t->second);
}

// Calendar date of a Julian day; the time of day is dropped. Days before
// -1100-01-01 give that date and days after 4900-12-31 give that one (the
// years the program covers, whose fields always fit); NaN gives 0, 0, 0.
void astro_CalendarDate(f64 julianDay, i32 *year, i32 *month, i32 *day)
{
    if (julianDay != julianDay) {
        *year = *month = *day = 0;
        return;
    }
    if (julianDay < ASTRO_FIRST_JULIAN_DAY)
        julianDay = ASTRO_FIRST_JULIAN_DAY;
    else if (julianDay >= ASTRO_LAST_JULIAN_DAY + 1.0)
        julianDay = ASTRO_LAST_JULIAN_DAY;
    f64 j = julianDay + 0.5;
    f64 z = floor(j);
    f64 f = j - z;
    f64 a = z;
    if (z >= 2299161.0) {
        f64 alpha = floor((z - 1867216.25) * 2.7379070069885075e-5);
        a = z + alpha + 1.0 - floor(alpha * 0.25);
    }
    f64 b = a + 1524.0;
    f64 c = floor((b - 122.1) * 0.0027378507871321013);
    f64 d = floor(365.25 * c);
    f64 e = floor((b - d) * 0.03267963176590926);
    *day = (i32)(b - d - floor(30.6001 * e) + f);
    *month = e < 14.0 ? (i32)e - 1 : (i32)e - 13;
    *year = *month > 2 ? (i32)c - 4716 : (i32)c - 4715;
}

// Day of the week of a Julian day, 0 Monday .. 6 Sunday; 0 for a day that
// is not finite.
i32 astro_DayOfWeek(f64 julianDay)
{
    if (!isfinite(julianDay))
        return 0;
    f64 n = trunc(julianDay + 0.5);
    f64 x = n * 0.14285714285714285 + 0.01; // the 0.01 keeps exact sevenths whole
    return (i32)((x - trunc(x)) * 7.0);
}

// Splits decimal hours into hours, minutes and seconds, truncating each.
// Hours that are not a number, infinite or beyond the i32 range give 0 h
// 0 min 0 s.
void astro_SplitHours(f64 hours, i32 *h, i32 *m, i32 *s)
{
    if (!(fabs(hours) < 2147483648.0)) {
        *h = *m = *s = 0;
        return;
    }
    i32 hh = (i32)hours;
    f64 minutes = (hours - hh) * 60.0;
    i32 mm = (i32)minutes;
    *h = hh;
    *m = mm;
    *s = (i32)((minutes - mm) * 60.0);
}

// Minutes of European summer time on the record's date: from the last
// Sunday of March to the day before the last Sunday of October. The day of
// the week comes from the date itself, since the record's weekday field is
// not kept up to date by the local-time conversion or the simulated clock.
i32 time_EuropeanDstMinutes(const TimeRecord *t)
{
    switch (t->month) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return 60;
    case 2:
    case 9: break;
    default: return 0;
    }
    f64 jd = astro_JulianDay(t->year + 1900, t->month + 1, t->day, 0.0);
    i32 weekday = (astro_DayOfWeek(jd) + 1) % 7; // 0 Sunday
    i32 lastSunday = t->day - weekday;
    while (lastSunday + 7 <= 31)
        lastSunday += 7;
    bool fromLastSunday = t->day >= lastSunday;
    if (t->month == 2)
        return fromLastSunday ? 60 : 0;
    return fromLastSunday ? 0 : 60;
}

// Whether daylight saving is in force for the location: the operating
// system's answer for the present moment when the clock follows it, the
// built-in rule for the record's date otherwise.
bool time_IsDaylightSaving(const AppClock *clock, const ClockLocation *location,
                           const TimeRecord *t)
{
    if (usesSystemClock(clock, location)) {
        i32 minutes = 0;
        return g_clockQueryDaylightNow(&minutes);
    }
    return time_EuropeanDstMinutes(t) != 0;
}

// Minutes of daylight saving for the location (see time_IsDaylightSaving).
i32 time_DaylightSavingMinutes(const AppClock *clock, const ClockLocation *location,
                               const TimeRecord *t)
{
    if (usesSystemClock(clock, location)) {
        i32 minutes = 0;
        return g_clockQueryDaylightNow(&minutes) ? minutes : 0;
    }
    return time_EuropeanDstMinutes(t);
}

// Brings an hour of -24..47 into 0..23, moving the date one day.
void time_RollDay(TimeRecord *t)
{
    if (t->hour < 0) {
        t->hour += 24;
        storeDate(t, astro_JulianDayHms(t->year + 1900, t->month + 1, t->day, 0, 0, 0) - 1.0);
    } else if (t->hour > 23) {
        t->hour -= 24;
        storeDate(t, astro_JulianDayHms(t->year + 1900, t->month + 1, t->day, 0, 0, 0) + 1.0);
    }
}

// Converts a universal-time record in place into the location's local time:
// zone meridian plus daylight saving.
void time_UniversalToLocal(const AppClock *clock, const ClockLocation *location, TimeRecord *t)
{
    bool noDst = location && (location->presetFlags & CLOCK_PRESET_NO_DAYLIGHT_SAVING);
    i32 dst = noDst ? 0 : time_DaylightSavingMinutes(clock, location, t);
    f64 zone = location ? (f64)location->zoneMeridian : 0.0;
    // -1/15 as stored in single precision, the product in double.
    t->hour += dst / 60 - (i32)(zone * -0.06666667014360428);
    t->minute += (i32)(zone * 4.0) % 60 + dst % 60;
    if (t->minute >= 60) {
        t->minute -= 60;
        t->hour += 1;
    } else if (t->minute < 0) {
        t->minute += 60;
        t->hour -= 1;
    }
    time_RollDay(t);
}

// Copies the current preset's stored date and time out (nothing without one).
void time_GetPresetDateTime(const ClockLocation *location, TimeRecord *out)
{
    if (location && location->dateTime)
        *out = *location->dateTime;
}

// Stores a date and time into the current preset (nothing without one).
void time_SetPresetDateTime(ClockLocation *location, const TimeRecord *t)
{
    if (location && location->dateTime)
        *location->dateTime = *t;
}

// The day count every page computes for.
f64 app_CurrentDay(const AppClock *clock) { return clock->baseDay + clock->offset; }

// Advances the clock by one frame: reads the computer's clock, takes the
// displayed base time from it or from the preset, and while not live moves
// the displayed time on by speed days.
void app_ClockTick(AppClock *clock, ClockLocation *location)
{
    g_clockReadSystemTime(&clock->localTime);
    clock->localTime.yearDay = 0;
    clock->localTime.daylight = 0;
    clock->now = astro_JulianDayTm(&clock->localTime) - ASTRO_DAY_COUNT_EPOCH;

    bool system = location && (location->presetFlags & CLOCK_PRESET_SYSTEM_CLOCK);
    if (system && clock->notLive == 0)
        time_SetPresetDateTime(location, &clock->localTime);
    else
        time_GetPresetDateTime(location, &clock->localTime);
    clock->baseDay = astro_JulianDayTm(&clock->localTime) - ASTRO_DAY_COUNT_EPOCH;

    if (clock->notLive == 0) {
        clock->offset = 0.0;
        return;
    }
    clock->offset += clock->speed;
    f64 t = clock->baseDay + clock->offset;
    storeDate(&clock->localTime, t + ASTRO_DAY_COUNT_EPOCH);
    f64 f = t - floor(t);
    i32 hour = (i32)(24.0 * f);
    i32 minute = (i32)(1440.0 * f) - 60 * hour;
    clock->localTime.hour = hour;
    clock->localTime.minute = minute;
    clock->localTime.second = (i32)(86400.0 * f) - 3600 * hour - 60 * minute;
}
