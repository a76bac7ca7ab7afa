// The computer's clock and time zone on Windows: GetSystemTime and
// GetTimeZoneInformation.
#include "astro_time.h"

#include <windows.h>

// Universal time of the system clock, milliseconds dropped.
void clock_ReadSystemTime(TimeRecord *out)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    out->second = st.wSecond;
    out->minute = st.wMinute;
    out->hour = st.wHour;
    out->day = st.wDay;
    out->month = st.wMonth - 1;
    out->year = st.wYear - 1900;
    out->weekday = st.wDayOfWeek;
    out->yearDay = 0;
    out->daylight = 0;
}

// Daylight saving of the system's time zone at this moment.
bool clock_QueryDaylightNow(i32 *minutes)
{
    TIME_ZONE_INFORMATION zone;
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT) {
        *minutes = -zone.DaylightBias;
        return true;
    }
    *minutes = 0;
    return false;
}
