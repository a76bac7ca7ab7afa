// The sky view's arithmetic: the field-of-view range and its two zoom
// controls, the daylight, twilight and eclipse levels, the lens flare's
// colour and size, the camera's rotation, slewing and mouse steering, the
// first target at activation, the control panel's magnitude and overlay
// steps, the grid colour, and the objects' grey level, comet limit, model
// scale and pick radius.
#ifndef HALCYRA_SKY_VIEW_H
#define HALCYRA_SKY_VIEW_H

#include "orq_types.h"

// Field of view range, radians (0.01 and 89.9 degrees as the camera holds
// them).
#define SKY_FOV_MIN 0.00017453292093705386
#define SKY_FOV_MAX 1.5690510272979736
// Engine angle units (4096 a turn) per radian, and radians per unit.
#define SKY_ANGLE_UNITS 651.898646904404
#define SKY_UNIT_RADIANS 0.0015339807878856397
#define SKY_TWO_PI 6.28318530717959
#define SKY_HALF_PI 1.570796326794895
// Sun-Moon separation (radians) below which the Sun is eclipsed.
#define SKY_ECLIPSE_SEPARATION 0.02
// Highest limiting magnitude of the magnitude buttons.
#define SKY_MAX_MAGNITUDE 8.0f

// The field of view kept in range; a non-finite one is refused and the
// current value kept.
f64 sky_ClampFieldOfView(f64 fov, f64 current);
// The camera's integer field of view of a field in radians.
i32 sky_FovUnits(f64 fov);
// The field after a middle-button drag from y0 to y on a screen of the
// height: (fov - 0.001) scaled by e^(4 (y0 - y) / height), clamped. The
// logarithm's argument is kept positive, since the field may be smaller
// than the 0.001 offset.
f64 sky_DragZoom(f64 fov, i32 y0, i32 y, i32 screenHeight);

// The sky's levels for the Sun's altitude (radians) and the Sun-Moon
// separation.
struct SkyLevels {
    f32 skyLevel;   // 18 at night .. 255 by day
    f32 twilight;   // 1 at night .. 0 by day
    f32 moonAlpha;  // 255 at night, 180 by day, 255 in an eclipse
    f32 flareLevel; // 0 .. 255
};
SkyLevels sky_ComputeLevels(f64 sunAltitude, f64 sunMoonSeparation);
// The lens flare's colour: orange at sunrise, near white high up.
void sky_FlareColour(f32 flareLevel, u8 out[3]);
// The flare's size in pixels for the camera's integer field of view.
f32 sky_FlareSize(i32 fovUnits, i32 screenWidth, f64 sunDiameter);

// The camera rotation rows of pitch a, roll b and heading c.
void sky_CameraRotation(f64 a, f64 b, f64 c, f32 rows[3][3]);
// An angle reduced to 0 .. 2 pi.
f64 sky_Reduce(f64 angle);

// The slew: mode 1 smooth, 2 jump; the previous step's angles carried
// across frames.
struct SkySlew {
    i32 mode;           // 0 idle, 1 smooth, 2 jump, 3 not yet activated
    f64 pitch, heading; // the previous step's camera angles
};
// One slew step from the camera's pitch and heading towards the target
// altitude and azimuth; the new pitch and heading. The slew ends (mode 0)
// on the target when a step moves both angles less than 0.01 rad.
void sky_SlewStep(SkySlew *slew, f64 pitch, f64 heading, f64 targetAltitude, f64 targetAzimuth, f64 *outPitch,
                  f64 *outHeading);
// The first activation's target: the Sun (2) when up, else the Moon (9),
// else the lowest-index body at or above the horizon; slew mode 2, or 0
// with target 0 when none is up. altitudes: radians by body index.
void sky_FirstTarget(const f64 *altitudes, i32 count, i32 *mode, i32 *target);
// Mouse steering: the cursor's offset from the centre turns the view,
// the pitch kept within +-pi/2.
void sky_SteerByMouse(i32 x, i32 y, i32 screenWidth, i32 screenHeight, f32 speed, f64 *pitch, f64 *heading);

// The magnitude buttons: the limit one step down (to 0 at least) or up (to
// 8 at most); *refused is set when the limit already sat at that end.
f32 sky_StepMagnitude(f32 limit, bool up, bool *refused);
// The overlay level after a click: 0 .. 3, wrapping.
i32 sky_NextOverlayLevel(i32 level);
// The equatorial grid's colour (R, G, B, A) for a sky level: dark blue at
// night, grey by day.
void sky_GridColour(f32 skyLevel, u8 out[4]);

// An object's grey level from its magnitude, elongation and illuminated
// fraction.
i32 sky_GreyLevel(f64 magnitude, f64 elongation, f64 illumination);
// The faintest magnitude limit of comets: the location's limit scaled by
// the twilight (none by day); a comet shows when 2 x magnitude is below it.
f32 sky_CometLimit(f32 limitingMagnitude, f32 twilight);
// A body model's node scale from its apparent diameter, 0 for a model
// without a radius (such a model cannot be sized and stays a sprite).
f64 sky_ModelScale(f64 apparentDiameter, f64 modelRadius, bool moon);
// The projected size of a body in pixels: the model shows above 2.
f64 sky_BodyPixelSize(i32 fovUnits, f64 apparentDiameter);
// True when the mouse lies within the pick radius (the size, at most 8
// pixels) of (x, y) on both axes, edges included.
bool sky_PickHit(f32 size, f32 x, f32 y, i32 mouseX, i32 mouseY);

#endif
