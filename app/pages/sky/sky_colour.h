// The daylight and twilight sky: the sky-brightness record shared with
// plan404, its preparation once per recomputation of the sky, the sky dome
// around the observer and the mapping of the model's band brightnesses to
// the dome's vertex colours.
#ifndef HALCYRA_SKY_COLOUR_H
#define HALCYRA_SKY_COLOUR_H

#include "astro_time.h"
#include "orq_types.h"
#include "plan404.h"
#include "sky_state.h"
#include "sphere.h"

// The record plan404 reads and writes; its fields sit where the library
// expects them.
typedef Plan404SkyRecord SkyBrightnessRecord;

extern SkyBrightnessRecord g_skyBrightness;
extern f64 g_sunDirection[3];  // unit vector, sky frame (+x north, +y zenith, +z east)
extern f64 g_moonDirection[3]; // unit vector, sky frame

// The four calls of the sky-brightness model; they start at plan404's and
// tests may point them at stand-ins.
struct SkyModel {
    void (*setBrightnessParams)(Plan404SkyRecord *record);
    void (*computeSkyBrightness)(Plan404SkyRecord *record);
    void (*computeExtinction)(Plan404SkyRecord *record);
    double (*computeLimitingMag)(Plan404SkyRecord *record);
};
extern SkyModel g_skyModel;

// The observing conditions of the current location preset.
struct SkyConditions {
    f64 altitude;    // metres above sea level
    f64 latitude;    // rad
    i32 temperature; // deg C
    TimeRecord date; // the preset's date (year field since 1900, month 0..11)
};

// Fills the record's conditions and the Sun's and Moon's directions from
// the sky state's records 2 and 9, then prepares the model.
void sky_SetBrightnessParams(const SkyState *state, const SkyConditions *conditions);
// Builds the dome: 128 rings and segments when the loaded renderer is a
// hardware one, else 64; null when the mesh cannot be made.
Mesh *dome_Build(SphereMesh *dome);
// Recolours every dome vertex from the model.
void dome_Colour(SphereMesh *dome);
// The colour (R, G, B, 255) of band brightnesses 1..3 above (aboveHorizon)
// or below the horizon.
void dome_BandColour(f64 band1, f64 band2, f64 band3, bool aboveHorizon, u8 rgba[4]);

#endif
