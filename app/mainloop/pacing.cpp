// The main loop's per-frame arithmetic.
#include "pacing.h"

#include "input.h"

bool loop_KeyPressed(const KeyboardClient *keyboard, u32 scan)
{
    // The mask keeps the index inside 256 entries. Bit 0x80 means down, so a key held through both
    // frames gives false.
    return keyboard && (keyboard->key[scan & 0xff] & 0x80) && !(keyboard->previousKey[scan & 0xff] & 0x80);
}

i32 loop_ZoomStep(const KeyboardClient *keyboard, const MouseClient *mouse, bool consoleOpen)
{
    if (consoleOpen)
        return 0;
    const i32 keys =
        (loop_KeyPressed(keyboard, LOOP_KEY_UP) ? 1 : 0) - (loop_KeyPressed(keyboard, LOOP_KEY_DOWN) ? 1 : 0);
    // Up and Down pressed together cancel to 0 and leave the choice to the wheel.
    if (keys != 0 || !mouse)
        return keys;
    // 65534 gives 2, -40000 gives -1.
    return mouse->wheel / LOOP_WHEEL_NOTCH;
}

float loop_FrameStep(u32 elapsedMs, u32 referenceRate)
{
    // The integer product wraps as the unsigned clock difference does.
    return (float)(u32)(elapsedMs * referenceRate) * 0.001f;
}

u32 loop_IdleDivider(u32 idleMs, u32 timerRate, u32 divider)
{
    // Tested first, since such a span also passes the next test; exactly 10000 ms gives 2.
    if (idleMs > 10000)
        return timerRate / 4;
    if (idleMs > 1000)
        return 2;
    return divider;
}
