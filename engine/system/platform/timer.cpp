// The frame timer: waits out the rest of a frame on the performance
// counter, sleeping in 1 ms steps until 2 ms before the deadline and then
// yielding, and measures how long the frame took.
#include "timer.h"

i64 g_timerFrequency;

void timer_Init(FrameTimer *timer, u32 framesPerSecond, u32 frameStep)
{
    timer->framesPerSecond = framesPerSecond;
    timer->frameStep = frameStep;
    timer->elapsedSeconds = 0.0f;
    timer->elapsedFrames = 0.0f;
    timer->elapsedFrames16 = 0;
    timer->mode = frameStep ? 3 : 1;
    sys_SetTimerResolution(1);
    // Read repeatedly: some systems settle the value after the first calls.
    for (u32 i = 0; i < 10; i++)
        g_timerFrequency = sys_QueryFrequency();
    timer->startCount = sys_QueryCounter();
    timer->nowCount = timer->startCount;
}

void timer_Wait(FrameTimer *timer)
{
    const i64 frequency = g_timerFrequency;
    const i64 target = (timer->frameStep && timer->framesPerSecond)
                           ? (i64)timer->frameStep * frequency / (i64)timer->framesPerSecond
                           : 0;
    const i64 threshold = frequency * 2 / 1000;
    for (;;) {
        timer->nowCount = sys_QueryCounter();
        const i64 remaining = target - (timer->nowCount - timer->startCount);
        if (remaining <= 0)
            break;
        if (remaining > threshold) {
            sys_Sleep(1);
        } else {
            for (u32 i = 0; i < 10; i++)
                sys_Sleep(0);
        }
    }
    const i64 elapsed = timer->nowCount - timer->startCount;
    timer->elapsedSeconds = frequency ? (f32)((f64)elapsed / (f64)frequency) : 0.0f;
    // The x87 unit keeps products in extended precision: round each value to
    // a float before it is used again, so the three fields agree with one
    // another exactly as a reader of the record computes them.
    volatile f32 seconds = timer->elapsedSeconds;
    volatile f32 frames = seconds * (f32)timer->framesPerSecond;
    timer->elapsedFrames = frames;
    timer->elapsedFrames16 = (i32)(frames * 65535.0f);
    timer->startCount = sys_QueryCounter();
}

void timer_Shutdown(FrameTimer *timer)
{
    timer->mode &= ~1u;
    sys_SetTimerResolution(0);
}

u32 timer_Seconds(void) { return sys_Milliseconds() / 1000; }
