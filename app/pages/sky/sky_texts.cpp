// The sky view's panel and information texts.
#include "sky_texts.h"

#include "sky_view.h"

#include <stdio.h>

// Formats the sky view's text lines into buffers that the caller must provide with at least
// SKY_TEXT_SIZE bytes; snprintf cuts longer text and still terminates it. Only the field of view
// is converted to degrees here, the other values being printed in the units they arrive in.
void sky_FovText(char *out, f64 fov) { snprintf(out, SKY_TEXT_SIZE, "%2.1f deg", fov * 57.29577951308238); }

void sky_MagnitudeText(char *out, f32 limit) { snprintf(out, SKY_TEXT_SIZE, "Mag %2.1f", (f64)limit); }

const char *sky_StatusText(i32 slewMode, u32 frameMilliseconds, bool skyUnchanged, const char *unchangedText)
{
    // Slewing takes precedence over the other states. At 1200 ms the remainder is 200 and the text
    // is blank; at 1700 ms it is "Searching".
    if (slewMode == 1)
        return frameMilliseconds % 1000 < 500 ? " " : "Searching";
    if (!skyUnchanged)
        return "Update";
    return unchangedText ? unchangedText : "";
}

void sky_StarInfo(char *out, bool equatorial, f64 a, f64 b, f64 c)
{
    snprintf(out, SKY_TEXT_SIZE, equatorial ? "RA %3.1f/DEC %3.1f/DST %3.1f" : "Az %3.1f/Alt %3.1f/Mag %3.1f", a, b, c);
}

void sky_NebulaInfo(char *out, bool equatorial, f64 a, f64 b)
{
    snprintf(out, SKY_TEXT_SIZE, equatorial ? "RA %3.1f/DEC %3.1f" : "Az %3.1f/Alt %3.1f", a, b);
}

void sky_ObjectInfo(char *line1, char *line2, f64 azimuthDeg, f64 altitudeDeg, f64 magnitude, f64 raHours,
                    f64 declinationDeg, f64 elongation, f64 phase)
{
    // The space after \xb0 matters: a hexadecimal escape runs on through any hex digits that
    // follow it.
    snprintf(line1, SKY_TEXT_SIZE, "Az %3.2f\xb0 / Alt %3.2f\xb0 / Mag %2.1f", azimuthDeg, altitudeDeg, magnitude);
    snprintf(line2, SKY_TEXT_SIZE, "RA %3.2fh / Dec %3.2f\xb0 / Elng %f / Phase %f", raHours, declinationDeg,
             elongation, phase);
}

f64 sky_RightAscensionHours(f64 siderealAngle, f64 hourAngle)
{
    // 3.8197 is 12/pi, hours per radian. Reducing first keeps the result from going negative:
    // angles 1 and 2 differ by -1, which wraps to 5.283 rad, or 20.18 h.
    return sky_Reduce(siderealAngle - hourAngle) * 3.819718634205492;
}
