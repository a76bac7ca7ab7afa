// The computed sky of the displayed time and observer: the local sidereal
// angle, the apparent place, phase and magnitude of every solar-system body
// and of every comet and minor planet, and the Moon's phase. app_ComputeSky
// brings it up to date; a call while the displayed time has moved by less
// than one second costs only the sidereal angle and one comparison.
#ifndef HALCYRA_SKY_STATE_H
#define HALCYRA_SKY_STATE_H

#include "astro_coords.h"
#include "astro_time.h"
#include "orq_types.h"

#define SKY_MAX_BODIES 32
// Body-table indices with a fixed role: the Earth's record holds the
// apparent Sun for an observer on the Earth; record 9 is the Moon.
#define SKY_SUN_RECORD 2
#define SKY_MOON_RECORD 9
// One second in days: the gate of a recomputation.
#define SKY_ONE_SECOND 1.1574074074074073e-05

// Kind of a comet-catalogue entry, which decides how "MagG" and "MagH"
// (magAbs and magLinear) are read.
enum SkyObjectKind {
    SKY_KIND_COMET = 0,       // magAbs: absolute magnitude, magLinear: slope parameter K
    SKY_KIND_MINOR_PLANET = 1 // magAbs: slope parameter G, magLinear: absolute magnitude H
};

// Where the observer stands: the current location preset's values.
struct SkyObserver {
    f64 longitude;   // rad, east positive
    f64 latitude;    // rad
    f64 altitude;    // metres above sea level
    f32 pressure;    // mbar
    f32 temperature; // deg C
};

// What the computation reads: the clock, the body table, the observer's
// planet and options, and the comet catalogue (entries linked through
// `next`, one position record and one kind per entry in list order).
struct SkyInputs {
    const AppClock *clock;
    OrbitElements *const *bodies; // bodyCount pointers
    i32 bodyCount;                // at most SKY_MAX_BODIES are computed
    i32 planet;                   // index of the observer's body
    SkyObserver observer;
    bool topocentric;
    bool refraction;
    OrbitElements *comets;       // first entry, or null
    SkyPosition *cometPositions; // cometCount records
    const u8 *cometKinds;        // cometCount SkyObjectKind values, or null: all comets
    i32 cometCount;
};

// Renders the Moon-phase texture for an illuminated fraction, the Sun-Moon
// separation, the lit side and whether the eclipse look is off.
typedef void (*SkyMoonRenderFn)(void *context, f64 illumination, f64 separation, bool waxing, bool normal);

struct SkyState {
    f64 siderealAngle;
    f64 skyComputedDay;
    SkyPosition skyPositions[SKY_MAX_BODIES];
    f64 moonPhaseAngle;         // Moon's right ascension minus the Sun's, rad
    f64 moonIllumination;       // 0..1, from the Sun-Moon separation
    f64 sunMoonSeparation;      // rad
    f64 moonPhaseAngleDrawn;    // moonPhaseAngle of the last Moon texture
    i32 skyUnchanged;           // 1: the last call found the time unchanged
    SkyMoonRenderFn renderMoon; // null: no Moon texture
    void *renderMoonContext;
};

void sky_InitState(SkyState *s);
// True (and skyUnchanged = 1) when day is within one second of the last
// computation; else stores day and returns false. Day 0.0 also forces the
// Moon texture to be rebuilt at the next full computation.
bool app_SkyUnchanged(SkyState *s, f64 day);
// Brings the sky up to date for in; always true. scale is not read.
bool app_ComputeSky(SkyState *s, const SkyInputs *in, u8 eclipseAware, f32 scale);
// Display magnitude of a comet or minor planet from its distances from the
// Sun (r) and the observer (delta), AU, and its phase angle (rad); at least 0.
f64 sky_CometMagnitude(const OrbitElements *e, i32 kind, f64 r, f64 delta, f64 phaseAngle);

#endif
