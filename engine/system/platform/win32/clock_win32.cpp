// Clock services on Windows: the multimedia timer, the performance counter
// and Sleep.
#include "timer.h"

#include <windows.h>
#include <mmsystem.h>

u32 sys_Milliseconds(void) { return timeGetTime(); }

i64 sys_QueryCounter(void)
{
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

i64 sys_QueryFrequency(void)
{
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
}

void sys_Sleep(u32 milliseconds) { Sleep(milliseconds); }

void sys_SetTimerResolution(u32 fine)
{
    if (fine)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}
