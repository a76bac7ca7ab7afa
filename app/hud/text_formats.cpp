// Hour, marker and degrees-minutes texts.
#include "text_formats.h"

#include "application.h"
#include "gui.h"

#include <math.h>
#include <stdio.h>

void fmt_HourText(bool twentyFourHour, char *out, i32 hour)
{
    i32 shown = hour;
    if (!twentyFourHour) {
        if (hour == 0)
            shown = 12;
        else if (hour > 12)
            shown = hour - 12;
    }
    snprintf(out, FMT_TEXT_SIZE, "%02d", shown);
}

void fmt_HourText(const Application *app, char *out, i32 hour) { fmt_HourText(!app || app->tm.value != 0, out, hour); }

const char *fmt_HourMarker(i32 hour) { return (hour == 0 || hour > 12) ? "pm" : "am"; }

void fmt_DegMin(char *out, f32 radians)
{
    // Rounding to a float first drops the last bits of the double product,
    // so that an angle given as a whole number of minutes does not fall a
    // hair below it and lose a minute to the truncation.
    const f32 d = (f32)((f64)radians * 57.29577951308238);
    // A garbage angle (non-finite, or past what an int degree holds) reads
    // as zero rather than converting out of range.
    if (!isfinite(d) || fabsf(d) >= 2147483520.0f) {
        snprintf(out, FMT_TEXT_SIZE, "0'0");
        return;
    }
    const f64 whole = floor((f64)d);
    const i32 degrees = (i32)whole;
    const i32 minutes = (i32)(((f64)d - whole) * 60.0);
    snprintf(out, FMT_TEXT_SIZE, "%d'%d", degrees, minutes);
}

i32 hud_AmPmButtonOn(Gui *gui, bool twentyFourHour, i32 x, i32 y, i32 width, i32 hour)
{
    if (twentyFourHour)
        return 0;
    gui_Button(gui, x, y, width, fmt_HourMarker(hour), GUI_ALIGN_CENTRE, 0);
    return width + 1;
}
