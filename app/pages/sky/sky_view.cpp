// The sky view's levels, camera and control arithmetic.
#include "sky_view.h"

#include <math.h>

// Does the sky view's arithmetic: zoom limits, light levels, camera rotation, slewing, steering
// and sizes on screen. The functions work on values passed in and keep no globals; what must last
// between frames, such as the SkySlew record, belongs to the caller. Field of view travels in
// radians for zooming and in whole angle units for the size functions, which convert it back. This
// first function keeps the current field when the new one is NaN or infinite.
f64 sky_ClampFieldOfView(f64 fov, f64 current)
{
    if (!isfinite(fov))
        return current;
    if (fov >= SKY_FOV_MAX)
        return SKY_FOV_MAX;
    if (fov < SKY_FOV_MIN)
        return SKY_FOV_MIN;
    return fov;
}

// Truncates, so a very small field can become 0; the size functions return 0 for that.
i32 sky_FovUnits(f64 fov) { return (i32)(fov * SKY_ANGLE_UNITS); }

f64 sky_DragZoom(f64 fov, i32 y0, i32 y, i32 screenHeight)
{
    if (screenHeight <= 0)
        return fov;
    // The smallest field lies below the offset: the logarithm of the
    // difference is taken no lower than that of a micro-radian.
    f64 base = fov - 0.001;
    if (!(base > 1e-6))
        base = 1e-6;
    // Zooming is exponential, so equal drags change the field by equal ratios. From 0.501 with y
    // 100 pixels less than y0 on a height of 400, the exponent is 1 and the result 0.5 * e + 0.001
    // = 1.360, before clamping.
    const f64 next = exp(log(base) + 4.0 * (f64)(y0 - y) / (f64)screenHeight) + 0.001;
    return sky_ClampFieldOfView(next, fov);
}

SkyLevels sky_ComputeLevels(f64 s, f64 separation)
{
    SkyLevels l;
    const f64 d = s * 57.29577951308238;
    // -12 degrees in radians; below it the levels stay at full night.
    if (s < -0.20943951023931934) {
        l.twilight = 1.0f;
        l.skyLevel = 18.0f;
        l.moonAlpha = 255.0f;
    } else if (s < 0.0) {
        // t runs from 0 at the horizon to 1 at -12 degrees, and the levels meet the neighbouring
        // branches at both ends. At -6 degrees skyLevel is 136.5 and moonAlpha 217.5.
        const f64 t = -d / 12.0;
        l.skyLevel = (f32)(255.0 - t * 237.0);
        l.moonAlpha = (f32)(t * 75.0 + 180.0);
        l.twilight = (f32)t;
    } else {
        l.skyLevel = 255.0f;
        l.twilight = 0.0f;
        l.moonAlpha = separation >= SKY_ECLIPSE_SEPARATION ? 180.0f : 255.0f;
    }
    // 7.96875 is 255/32: the flare starts at the horizon, is 127.5 at 16 degrees and is full from
    // 32 degrees up.
    f64 flare = 255.0 - (32.0 - d) * 7.96875;
    if (flare < 0.0)
        flare = 0.0;
    if (flare > 255.0)
        flare = 255.0;
    l.flareLevel = (f32)flare;
    // Has to come last, as it replaces all four levels whatever the altitude. The sky level is 55
    // at zero separation and gains 100 for each 0.01 rad.
    if (separation < SKY_ECLIPSE_SEPARATION) {
        l.moonAlpha = 255.0f;
        l.flareLevel = 0.0f;
        l.twilight = 0.25f;
        l.skyLevel = (f32)(separation * 10000.0 + 55.0);
    }
    return l;
}

// Blends from an orange tone to white, for levels 0 to 255. Shifting by 8 divides by 256, so the
// ends fall slightly short: level 0 gives 227, 161, 65 and level 255 gives 254 throughout.
void sky_FlareColour(f32 flareLevel, u8 out[3])
{
    const i32 n = (i32)flareLevel;
    const i32 c[3] = {228, 162, 66};
    for (int i = 0; i < 3; ++i)
        out[i] = (u8)((((255 - n) * c[i]) >> 8) + ((n * 255) >> 8));
}

f32 sky_FlareSize(i32 fovUnits, i32 screenWidth, f64 sunDiameter)
{
    const f64 fov = (f64)fovUnits * SKY_UNIT_RADIANS;
    if (!(fov > 0.0))
        return 0.0f;
    // The power of 0.85 makes the flare grow more slowly than the zoom: halving the field enlarges
    // it about 1.8 times.
    return (f32)((1.0 / pow(fov, 0.85)) * (f64)screenWidth * sunDiameter * 2.0);
}

// For row vectors this turns by a about x, then by c about y, then by b about z; zero angles give
// the identity. The products are formed in double and narrowed only when stored.
void sky_CameraRotation(f64 a, f64 b, f64 c, f32 m[3][3])
{
    const f64 sa = sin(a), ca = cos(a), sb = sin(b), cb = cos(b), sc = sin(c), cc = cos(c);
    m[0][0] = (f32)(cb * cc);
    m[0][1] = (f32)(sb * cc);
    m[0][2] = (f32)(-sc);
    m[1][0] = (f32)(sa * sc * cb - ca * sb);
    m[1][1] = (f32)(sa * sc * sb + ca * cb);
    m[1][2] = (f32)(sa * cc);
    m[2][0] = (f32)(ca * sc * cb + sa * sb);
    m[2][1] = (f32)(ca * sc * sb - sa * cb);
    m[2][2] = (f32)(ca * cc);
}

// floor, unlike fmod, also brings negative angles into the range from 0 to two pi: -1 becomes
// 5.283.
f64 sky_Reduce(f64 x) { return x - floor(x / SKY_TWO_PI) * SKY_TWO_PI; }

void sky_SlewStep(SkySlew *slew, f64 pitch, f64 heading, f64 targetAltitude, f64 targetAzimuth, f64 *outPitch,
                  f64 *outHeading)
{
    const f64 P = sky_Reduce(pitch), H = sky_Reduce(heading);
    const f64 tP = sky_Reduce(targetAltitude), tH = sky_Reduce(-targetAzimuth - SKY_HALF_PI);
    // Outside mode 1 the target is taken at once, without gliding.
    f64 p = tP, h = tH;
    if (slew->mode == 1) {
        // Each call covers a fifth of the remaining way, so the speed depends on how often it is
        // called.
        p = 0.2 * tP + 0.8 * P;
        h = 0.2 * tH + 0.8 * H;
    }
    // Compares with the previous call's result, not with the target: once both axes move less than
    // 0.01 rad, the view snaps to the target and the slew ends. In other modes this happens on the
    // second call with an unmoved target.
    if (fabs(slew->pitch - p) < 0.01 && fabs(slew->heading - h) < 0.01) {
        slew->mode = 0;
        p = tP;
        h = tH;
    }
    slew->pitch = p;
    slew->heading = h;
    *outPitch = p;
    *outHeading = h;
}

void sky_FirstTarget(const f64 *altitudes, i32 count, i32 *mode, i32 *target)
{
    *mode = 2;
    // Record 2 is preferred, then record 9, then the first body at or above the horizon. If
    // nothing is up, mode and target both become 0.
    if (count > 2 && altitudes[2] > 0.0) {
        *target = 2;
        return;
    }
    if (count > 9 && altitudes[9] > 0.0) {
        *target = 9;
        return;
    }
    for (i32 i = 0; i < count; ++i) {
        if (altitudes[i] >= 0.0) {
            *target = i;
            return;
        }
    }
    *mode = 0;
    *target = 0;
}

void sky_SteerByMouse(i32 x, i32 y, i32 screenWidth, i32 screenHeight, f32 speed, f64 *pitch, f64 *heading)
{
    if (screenWidth <= 0 || screenHeight <= 0)
        return;
    // Maps the pointer to -1..1 with 0 at the centre, so the view rests there and turns fastest at
    // the edges, by 0.05 rad per call at speed 1.
    const f64 nx = 2.0 * x / screenWidth - 1.0, ny = 2.0 * y / screenHeight - 1.0;
    *heading -= nx * speed * 0.05000000074505806;
    *pitch -= ny * speed * 0.05000000074505806;
    // Only the pitch is limited; the heading may grow past a full turn, and sky_SlewStep reduces
    // it.
    if (*pitch > SKY_HALF_PI)
        *pitch = SKY_HALF_PI;
    if (*pitch < -SKY_HALF_PI)
        *pitch = -SKY_HALF_PI;
}

f32 sky_StepMagnitude(f32 limit, bool up, bool *refused)
{
    // refused reports that the limit had already been reached before this step; a step that is
    // merely cut short is not refused. Clamping to the exact end value is what lets the equality
    // tests work despite rounding in the 0.1 steps.
    if (up) {
        *refused = limit == SKY_MAX_MAGNITUDE;
        const f32 next = limit + 0.1f;
        return next <= SKY_MAX_MAGNITUDE ? next : SKY_MAX_MAGNITUDE;
    }
    *refused = limit == 0.0f;
    const f32 next = limit - 0.1f;
    return next < 0.0f ? 0.0f : next;
}

i32 sky_NextOverlayLevel(i32 level) { return level >= 3 || level < 0 ? 0 : level + 1; }

void sky_GridColour(f32 skyLevel, u8 out[4])
{
    const i32 n = (i32)skyLevel;
    // Red stays near 31 while green rises from 0 to 31 and blue falls from 44 to 31, so the grid
    // goes from violet at level 0 to grey at 255.
    out[0] = (u8)((((255 - n) * 32) >> 8) + ((n * 32) >> 8));
    out[1] = (u8)((n * 32) >> 8);
    out[2] = (u8)((((255 - n) * 45) >> 8) + ((n * 32) >> 8));
    out[3] = 0;
}

i32 sky_GreyLevel(f64 magnitude, f64 elongation, f64 illumination)
{
    // From magnitude 0 down the factor grows with brightness: 0.5 at 0, 1.0 at -2.5, 1.3 at -4.
    // Positive magnitudes use 1. Magnitude -4 at elongation pi/2, half lit, gives 0.65 and so grey
    // 165.
    const f64 f = magnitude <= 0.0 ? 0.5 - 0.2 * magnitude : 1.0;
    const f64 v = sin(elongation) * illumination * f;
    if (v > 1.0)
        return 255;
    if (!(v > 0.0))
        return 0;
    return (i32)(v * 255.0);
}

// With twilight 0 by day the limit falls to 0; at full night it is the whole limiting magnitude.
f32 sky_CometLimit(f32 limitingMagnitude, f32 twilight) { return limitingMagnitude * twilight; }

f64 sky_ModelScale(f64 apparentDiameter, f64 modelRadius, bool moon)
{
    // Rejects zero, negative, NaN and infinite radii before the division.
    if (!(modelRadius > 0.0) || !isfinite(modelRadius))
        return 0.0;
    f64 scale = apparentDiameter * 1600.0 / modelRadius;
    if (moon)
        scale *= 0.1666666716337204;
    return scale;
}

f64 sky_BodyPixelSize(i32 fovUnits, f64 apparentDiameter)
{
    const f64 fov = (f64)fovUnits * SKY_UNIT_RADIANS;
    if (!(fov > 0.0))
        return 0.0;
    // The same zoom law as sky_FlareSize, with a fixed width of 1600 in place of the screen's.
    return (1.0 / pow(fov, 0.85)) * apparentDiameter * 3200.0;
}

bool sky_PickHit(f32 size, f32 x, f32 y, i32 mouseX, i32 mouseY)
{
    // The hit area is a square reaching r pixels each way, truncated and at most 8: size 5.9 gives
    // 5. Below size 1 only an exact match hits.
    i32 r = (i32)size;
    if (r > 8)
        r = 8;
    return fabsf((f32)mouseX - x) <= (f32)r && fabsf((f32)mouseY - y) <= (f32)r;
}
