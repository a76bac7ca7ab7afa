// The heads-up display's control rules.
#include "hud_controls.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Works out control states and short texts without drawing anything. No state is kept between
// calls: the time buttons change just the record passed in, and texts go into the caller's
// buffers. The heading functions share one reduction to a full circle, and a count's format is
// checked before it reaches printf.
i32 hud_NextPage(i32 current, bool shift)
{
    i32 next = current + (shift ? -1 : 1);
    if (next >= HUD_PAGE_COUNT)
        next = 0;
    if (next < 0)
        next = HUD_PAGE_COUNT - 1;
    return next;
}

bool hud_ApplyTimeButton(TimeControlState *s, i32 button, bool leftShift)
{
    const f64 step = leftShift ? HUD_SPEED_STEP_SHIFT : HUD_SPEED_STEP;
    switch (button) {
    case 0:
        s->speed -= step;
        s->notLive = 1;
        return false;
    case 1: s->notLive = 1; return false;
    case 2: s->speed = 0; return false;
    case 3:
        s->speed = 0;
        // The first press while live stops the display at its present offset; a press made when
        // already not live clears the offset and reports the return to live.
        if (!s->notLive) {
            s->notLive = 1;
            return false;
        }
        s->offset = 0;
        s->notLive = 0;
        return true;
    case 4:
        s->speed += step;
        s->notLive = 1;
        return false;
    default: return false;
    }
}

bool hud_TimeButtonLit(i32 button, const TimeControlState *s, bool blink, bool systemClock, bool hovered)
{
    if (hovered)
        return true;
    if (!s->notLive) {
        if (systemClock)
            return button == 1;
        return button == 3 && !blink;
    }
    if (blink)
        return false;
    if (s->speed < 0)
        return button == 0;
    if (s->speed == 0)
        return button == 2;
    return button == 4;
}

i32 hud_WrapField(i32 value, i32 lo, i32 hi)
{
    if (value < lo)
        return hi;
    if (value > hi)
        return lo;
    return value;
}

// A heading in degrees into 0 .. 360, in double so that every build rounds
// alike (0 for a non-finite one).
static f64 reduceDegrees(f32 h)
{
    if (!isfinite(h))
        return 0.0;
    const f64 d = (f64)h;
    // Floor rather than truncation brings negative headings into range: -90 gives -90 + 360 = 270.
    // A tiny negative value can round to exactly 360, which the next line turns into 0.
    const f64 r = d - floor(d / 360.0) * 360.0;
    return r >= 360.0 ? 0.0 : r;
}

f32 hud_ReduceHeading(f32 h)
{
    // A value just below 360 may round up to it as a float: that is north.
    const f32 r = (f32)reduceDegrees(h);
    return r >= 360.0f ? 0.0f : r;
}

i32 hud_CompassEntry(f32 headingDegrees)
{
    i32 sector = (i32)(reduceDegrees(headingDegrees) / 22.5);
    if (sector > 15)
        sector = 15;
    // Entries run downwards as the heading grows: 0 gives 131, 90 gives sector 4 and entry 127,
    // 350 gives sector 15 and entry 116.
    return 131 - sector;
}

void hud_DayDifferenceText(char *out, i32 days)
{
    // Widened before the negation, because the lowest i32 has no positive counterpart in 32 bits.
    const i64 magnitude = days < 0 ? -(i64)days : (i64)days;
    snprintf(out, 16, "%c%lld", days < 0 ? '-' : '+', (long long)magnitude);
}

void hud_ComposeTooltip(char *out, const char *text, const char *hint)
{
    snprintf(out, HUD_TOOLTIP_MAX + 1, "%s%s", text ? text : "", hint ? hint : "");
}

bool fmt_HasOneIntConversion(const char *format)
{
    if (!format)
        return false;
    i32 conversions = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminator, so without the *p test a format ending in a percent
        // sign would be read past its end.
        while (*p && strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // Length modifiers and a * width are refused too, since fmt_Count passes exactly one int.
        if (*p != 'd' && *p != 'i')
            return false;
        ++conversions;
    }
    return conversions == 1;
}

void fmt_Count(char *out, u32 size, const char *format, i32 n)
{
    if (!size)
        return;
    if (fmt_HasOneIntConversion(format))
        snprintf(out, size, format, n);
    else
        snprintf(out, size, "%d", n);
}
