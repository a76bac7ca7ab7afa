// Clock services for the native build: the monotonic clock stands in for
// the multimedia timer and the performance counter.
#include "timer.h"

#include <sched.h>
#include <time.h>

namespace {

i64 monotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (i64)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

} // namespace

u32 sys_Milliseconds(void) { return (u32)(monotonicNanoseconds() / 1000000); }

i64 sys_QueryCounter(void) { return monotonicNanoseconds(); }

i64 sys_QueryFrequency(void) { return 1000000000; }

void sys_Sleep(u32 milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec ts = {(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

void sys_SetTimerResolution(u32)
{
    // The native clock already has sub-millisecond sleeps.
}
