// The heads-up display's rules that do not depend on drawing: the page
// button's step, the time buttons' effect on the clock and which of them is
// lit, the date fields' wraps, the compass point of a heading, the day
// difference and tooltip texts, and counts formatted through language texts.
#ifndef HALCYRA_HUD_CONTROLS_H
#define HALCYRA_HUD_CONTROLS_H

#include "orq_types.h"

// Pages the page button steps through (0 sun clock .. 4 menu).
#define HUD_PAGE_COUNT 5
// One press of a time button changes the speed by a second per frame, or a
// minute per frame while Left Shift is held (days per frame).
#define HUD_SPEED_STEP (1.0 / 86400.0)
#define HUD_SPEED_STEP_SHIFT (60.0 / 86400.0)
// Tooltip text limit, terminator excluded.
#define HUD_TOOLTIP_MAX 127

// The page after the current one, or before it while Shift is held,
// wrapping 4 -> 0 and 0 -> 4.
i32 hud_NextPage(i32 current, bool shift);

// The clock fields the time buttons change.
struct TimeControlState {
    f64 speed;   // days per frame while not live
    f64 offset;  // displayed minus real time, days
    i32 notLive; // 0: the displayed time follows the clock
};
// Applies time button 0..4 (back, hold, stop, live/stop, forward); any
// other value does nothing. True when the press returned time to live:
// the caller then ticks the clock and notes the new day as computed.
bool hud_ApplyTimeButton(TimeControlState *state, i32 button, bool leftShift);
// Whether time button i is drawn white (showing the state) rather than
// grey: a hovered button always; when live button 3 while not blinking, or
// button 1 when the preset follows the system clock; when not live button
// 0, 2 or 4 by the sign of the speed while not blinking.
bool hud_TimeButtonLit(i32 button, const TimeControlState *state, bool blink, bool systemClock, bool hovered);

// A date or time field stepped out of lo..hi comes back at the other end.
i32 hud_WrapField(i32 value, i32 lo, i32 hi);
// The language entry (116..131) of the compass point of a heading in
// degrees, any value reduced to 0..360 first (a non-finite one to 0).
i32 hud_CompassEntry(f32 headingDegrees);
// A heading reduced to 0..360 degrees (0 for a non-finite one).
f32 hud_ReduceHeading(f32 headingDegrees);
// "+k" or "-k" for a day difference (out holds 16 bytes).
void hud_DayDifferenceText(char *out, i32 days);
// The tooltip text with its hint appended (hint may be null), cut at 127
// characters; out holds HUD_TOOLTIP_MAX + 1 bytes.
void hud_ComposeTooltip(char *out, const char *text, const char *hint);

// True when a text is a safe printf format for one int: exactly one %d or
// %i conversion (flags, width and precision allowed) and otherwise only
// "%%". Language files supply such formats, so anything else is refused.
bool fmt_HasOneIntConversion(const char *format);
// The count through the format when it passes the check above, else the
// number alone; out holds size bytes.
void fmt_Count(char *out, u32 size, const char *format, i32 n);

#endif
