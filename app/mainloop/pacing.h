// The main loop's per-frame arithmetic: the zoom request from the keys and
// the wheel, the frame step of the animation, and the pacing divider that
// slows an idle program down.
#ifndef HALCYRA_PACING_H
#define HALCYRA_PACING_H

#include "orq_types.h"

struct KeyboardClient;
struct MouseClient;

// Scan codes the loop reads.
enum LoopKey : u32 {
    LOOP_KEY_F9 = 0x43,   // screenshot
    LOOP_KEY_UP = 0xC8,   // zoom in
    LOOP_KEY_DOWN = 0xD0, // zoom out
};

// One wheel notch as the mouse client reports it.
#define LOOP_WHEEL_NOTCH 32767

// This frame's zoom request: 0 while the console is open; else +1 for the
// Up arrow pressed in this frame, -1 for the Down arrow, and when the keys
// give 0 the wheel motion in whole notches (truncated toward zero).
i32 loop_ZoomStep(const KeyboardClient *keyboard, const MouseClient *mouse, bool consoleOpen);
// Whether the key went down in this frame (down now, up in the previous one).
bool loop_KeyPressed(const KeyboardClient *keyboard, u32 scan);
// The animation step of a frame: elapsed milliseconds x reference rate,
// taken as an unsigned 32-bit number, x 0.001 (1.0 is one frame at the
// reference rate).
float loop_FrameStep(u32 elapsedMs, u32 referenceRate);
// The divider after a frame without a redraw: rate / 4 (four frames a
// second) after 10 s idle, 2 after 1 s, else unchanged.
u32 loop_IdleDivider(u32 idleMs, u32 timerRate, u32 divider);

#endif
