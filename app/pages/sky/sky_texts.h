// The sky view's texts: the control panel's field-of-view, magnitude and
// status lines, and the information lines of a selected star, deep-sky
// object or solar-system object.
#ifndef HALCYRA_SKY_TEXTS_H
#define HALCYRA_SKY_TEXTS_H

#include "orq_types.h"

// Bytes of one information line, terminator included.
#define SKY_TEXT_SIZE 128

// "%2.1f deg" of a field of view in radians.
void sky_FovText(char *out, f64 fov);
// "Mag %2.1f" of the limiting magnitude.
void sky_MagnitudeText(char *out, f32 limit);
// The status line: while slewing " " and "Searching" by turns every 500
// ms of the frame clock; else "Update" after a recomputation, or the
// language's text for an unchanged sky (empty when the file lacks it).
const char *sky_StatusText(i32 slewMode, u32 frameMilliseconds, bool skyUnchanged, const char *unchangedText);
// A star's line: "RA %3.1f/DEC %3.1f/DST %3.1f" in the equatorial view (as
// stored, radians), else "Az %3.1f/Alt %3.1f/Mag %3.1f" (degrees).
void sky_StarInfo(char *out, bool equatorial, f64 a, f64 b, f64 c);
// A deep-sky object's line: "RA %3.1f/DEC %3.1f" or "Az %3.1f/Alt %3.1f".
void sky_NebulaInfo(char *out, bool equatorial, f64 a, f64 b);
// A solar-system object's two lines, the degree sign the byte 0xB0:
// "Az %3.2f° / Alt %3.2f° / Mag %2.1f" and
// "RA %3.2fh / Dec %3.2f° / Elng %f / Phase %f".
void sky_ObjectInfo(char *line1, char *line2, f64 azimuthDeg, f64 altitudeDeg, f64 magnitude, f64 raHours,
                    f64 declinationDeg, f64 elongation, f64 phase);
// Right ascension in hours from the sidereal angle and an hour angle.
f64 sky_RightAscensionHours(f64 siderealAngle, f64 hourAngle);

#endif
