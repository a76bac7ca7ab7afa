// The frame timer that paces the main loop, and the two clock readers.
#ifndef ORQ_TIMER_H
#define ORQ_TIMER_H

#include "orq_types.h"

struct FrameTimer {
    u32 mode; // 1, or 3 when a frame step is set; bit 0 cleared by timer_Shutdown
    u32 framesPerSecond;
    f32 elapsedSeconds;  // length of the last frame, seconds
    f32 elapsedFrames;   // elapsedSeconds * framesPerSecond
    i32 elapsedFrames16; // elapsedFrames * 65535, truncated
    u32 frameStep;       // frames per wait; 0 = do not wait
    i64 startCount;      // performance-counter value at the start of the frame
    i64 nowCount;        // performance-counter value read last
};

ORQ_CHECK_OFFSET(FrameTimer, startCount, 24);
ORQ_CHECK_SIZE(FrameTimer, 40);

// The process-wide performance-counter frequency, counts per second.
extern i64 g_timerFrequency;

void timer_Init(FrameTimer *timer, u32 framesPerSecond, u32 frameStep);
void timer_Wait(FrameTimer *timer);
void timer_Shutdown(FrameTimer *timer);
u32 timer_Seconds(void);    // system milliseconds / 1000
u32 sys_Milliseconds(void); // system millisecond time (wraps after 49.7 days)

// Platform clock services behind the timer (win32/ and posix/).
i64 sys_QueryCounter(void);            // performance-counter value
i64 sys_QueryFrequency(void);          // counts per second
void sys_Sleep(u32 milliseconds);      // 0 yields the rest of the time slice
void sys_SetTimerResolution(u32 fine); // 1: 1 ms system timer resolution; 0: restore

#endif
