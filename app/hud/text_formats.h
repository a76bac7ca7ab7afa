// The small texts that the heads-up display, the information panel and the
// sun clock share: the hour of the 12- or 24-hour clock, its am/pm marker
// and the degrees-and-minutes form of an angle.
#ifndef HALCYRA_TEXT_FORMATS_H
#define HALCYRA_TEXT_FORMATS_H

#include "orq_types.h"

class Gui;
struct Application;

// Bytes an hour or degrees-minutes text needs, terminator included.
#define FMT_TEXT_SIZE 16

// The hour 0..23 as two digits; on the 12-hour clock 0 reads 12 and the
// afternoon hours 13..23 read 01..11.
void fmt_HourText(bool twentyFourHour, char *out, i32 hour);
// The same on the clock of the application's TM setting (24-hour when the
// setting is on, and without an application).
void fmt_HourText(const Application *app, char *out, i32 hour);
// The marker beside an hour of the 12-hour clock: "pm" for 13..23 and for
// midnight (which reads 12), "am" for 1..12 (so noon reads 12 am).
const char *fmt_HourMarker(i32 hour);
// An angle as whole degrees and whole minutes, "%d'%d": the degree is the
// one at or below the angle, so a negative angle gives positive minutes
// (-0.5 degrees reads -1'30).
void fmt_DegMin(char *out, f32 radians);

// On the 12-hour clock an inactive button with the hour's marker at (x, y);
// the horizontal advance (width + 1), or 0 on the 24-hour clock, where
// nothing is drawn and the next field starts where the marker would be.
i32 hud_AmPmButtonOn(Gui *gui, bool twentyFourHour, i32 x, i32 y, i32 width, i32 hour);

#endif
