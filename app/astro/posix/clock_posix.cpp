// The computer's clock and time zone for the native build: the C library's
// time, gmtime_r and localtime_r (TZ is honoured).
#include "astro_time.h"

#include <time.h>

// Universal time of the system clock, whole seconds.
void clock_ReadSystemTime(TimeRecord *out)
{
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    out->second = utc.tm_sec > 59 ? 59 : utc.tm_sec;
    out->minute = utc.tm_min;
    out->hour = utc.tm_hour;
    out->day = utc.tm_mday;
    out->month = utc.tm_mon;
    out->year = utc.tm_year;
    out->weekday = utc.tm_wday;
    out->yearDay = 0;
    out->daylight = 0;
}

// Daylight saving of the local time zone at this moment: the minutes are
// the difference between the current and the standard offset from UT.
bool clock_QueryDaylightNow(i32 *minutes)
{
    tzset();
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (local.tm_isdst > 0) {
        *minutes = (i32)((local.tm_gmtoff + timezone) / 60);
        return true;
    }
    *minutes = 0;
    return false;
}
