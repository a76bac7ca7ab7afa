// Calendar and time keeping: Julian days and calendar dates, the day of the
// week, the program's day count, daylight saving, universal to local time
// and the per-frame clock of the application.
//
// The day count is the time scale of all astronomy of the program: days of
// Universal Time since Julian day 2451543.5 (1999-12-31 00:00 UT), so that
// 2000-01-01 00:00 UT is day 1.0.
#ifndef HALCYRA_ASTRO_TIME_H
#define HALCYRA_ASTRO_TIME_H

#include "orq_types.h"

// Julian day of day count 0.
#define ASTRO_DAY_COUNT_EPOCH 2451543.5

// The program's years, -1100 to 4900: Julian days of -1100-01-01 00:00
// (Julian calendar) and 4900-12-31 00:00 (Gregorian).
#define ASTRO_FIRST_JULIAN_DAY 1319282.5
#define ASTRO_LAST_JULIAN_DAY 3511112.5

// Broken-down time in the layout of the C library's struct tm (nine i32).
struct TimeRecord {
    i32 second;   // 0..59
    i32 minute;   // 0..59
    i32 hour;     // 0..23 (time_RollDay accepts -24..47)
    i32 day;      // day of month, 1..31
    i32 month;    // 0..11
    i32 year;     // years since 1900
    i32 weekday;  // 0 Sunday .. 6; written by the system clock only
    i32 yearDay;  // day of year; written 0 by the clock, never read
    i32 daylight; // daylight flag; written 0 by the clock, never read
};
static_assert(sizeof(TimeRecord) == 36, "TimeRecord must be nine i32");

// Flags of the current location preset that the clock reads.
enum ClockPresetFlags {
    CLOCK_PRESET_SYSTEM_CLOCK = 0x4,        // the preset follows the computer's clock
    CLOCK_PRESET_NO_DAYLIGHT_SAVING = 0x100 // local time never adds daylight saving
};

// What the clock needs of the observer's current location preset; the
// location code fills it (flags, zone meridian, the preset's stored time).
struct ClockLocation {
    u32 presetFlags; // ClockPresetFlags bits of the current preset
    f32 zoneMeridian; // zone meridian, degrees east (15 per hour); 0 with custom coordinates or no city
    TimeRecord *dateTime; // the preset's stored date and time (universal time); null: none
};

// The application's time fields, kept by app_ClockTick.
struct AppClock {
    f64 baseDay;          // day count of the displayed base time (from localTime)
    f64 now;              // day count of the computer's clock, universal time
    f64 offset;           // days added to baseDay while not live; 0 while live
    f64 speed;            // days added to offset per frame while not live
    i32 notLive;          // non-zero: time runs from offset and speed
    TimeRecord localTime; // displayed date and time, held in universal time
};

// Calendar. Every input has a defined result: the Julian day of any year,
// month and day is formed in 64-bit arithmetic (NaN only from a NaN
// fraction); a calendar date is clamped to the program's years (before
// -1100-01-01 that day, after 4900-12-31 that day, NaN 0-0-0); the day of
// the week of a day that is not finite is 0; hours that are not finite or
// beyond the i32 range split into 0, 0, 0.
f64 astro_JulianDay(i32 year, i32 month, i32 day, f64 dayFraction); // month 1..12
f64 astro_JulianDayHms(i32 year, i32 month, i32 day, i32 hour, i32 minute, i32 second);
f64 astro_JulianDayTm(const TimeRecord *t);
void astro_CalendarDate(f64 julianDay, i32 *year, i32 *month, i32 *day); // month 1..12
i32 astro_DayOfWeek(f64 julianDay);                                      // 0 Monday .. 6 Sunday
void astro_SplitHours(f64 hours, i32 *h, i32 *m, i32 *s);

// Daylight saving and local time.
i32 time_EuropeanDstMinutes(const TimeRecord *t); // 0 or 60
bool time_IsDaylightSaving(const AppClock *clock, const ClockLocation *location,
                           const TimeRecord *t);
i32 time_DaylightSavingMinutes(const AppClock *clock, const ClockLocation *location,
                               const TimeRecord *t);
void time_RollDay(TimeRecord *t);
void time_UniversalToLocal(const AppClock *clock, const ClockLocation *location, TimeRecord *t);
void time_GetPresetDateTime(const ClockLocation *location, TimeRecord *out);
void time_SetPresetDateTime(ClockLocation *location, const TimeRecord *t);

// The application's clock.
f64 app_CurrentDay(const AppClock *clock);
void app_ClockTick(AppClock *clock, ClockLocation *location);

// The operating-system services behind the clock (astro/win32, astro/posix).
// The universal time of the computer's clock: second .. year and weekday
// filled, yearDay and daylight 0, milliseconds dropped.
void clock_ReadSystemTime(TimeRecord *out);
// True when the operating system's time zone is in daylight saving now;
// *minutes then receives the minutes it adds (the negated daylight bias).
bool clock_QueryDaylightNow(i32 *minutes);

// The services the clock calls; they start at the two functions above and
// tests may point them at stand-ins.
extern void (*g_clockReadSystemTime)(TimeRecord *out);
extern bool (*g_clockQueryDaylightNow)(i32 *minutes);

#endif
