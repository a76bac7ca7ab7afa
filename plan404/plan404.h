// plan404: the planetary library of Halcyra, a DLL the program imports.
//
// Frame and units of every position routine:
//   - geometric positions (no light time, aberration or deflection) at the
//     given instant, referred to the J2000 mean ecliptic and equinox (the
//     frame of the comet elements and of the star catalogue);
//   - angles in radians, longitudes in 0..2pi, latitudes in -pi/2..pi/2;
//   - distances of planets and of the Moon in astronomical units
//     (149597870.7 km); satellite coordinates in the units given below.
//   - The Julian day passed in is Universal Time (the program's clock); the
//     library converts it to Terrestrial Time before evaluating its theories,
//     with the observed delta T for 1973-2023 and the Espenak-Meeus
//     polynomials outside it.
//
// Theories: VSOP87B (planets and Earth, truncated), ELP/MPP02 fitted to
// DE405 (Moon, truncated), Lieske's E5 as given by Meeus (Jupiter's four
// moons), Meeus's method after Harper and Taylor (Saturn's moons), precessing
// mean elements (Mars's and Uranus's moons), IAU 1982 mean sidereal time,
// and Schaefer's visual sky-brightness and limiting-magnitude model.
//
// Every routine is cdecl with a plain (undecorated) export name, takes only
// plain records and pointers, and is safe for any finite input: it never
// returns NaN for a Julian day between years -1100 and 4900.
#ifndef PLAN404_H
#define PLAN404_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(__i386__)
#define PLAN404_CALL __cdecl
#else
#define PLAN404_CALL
#endif

#if defined(_WIN32)
#if defined(PLAN404_BUILD)
#define PLAN404_API extern "C" __declspec(dllexport)
#else
#define PLAN404_API extern "C" __declspec(dllimport)
#endif
#else
#define PLAN404_API extern "C" __attribute__((visibility("default")))
#endif

// Planet numbers of Plan404 (the body file's "i404").
enum Plan404Planet {
    PLAN404_MERCURY = 1,
    PLAN404_VENUS = 2,
    PLAN404_EARTH = 3, // heliocentric Earth; the program negates the distance
    PLAN404_MARS = 4,
    PLAN404_JUPITER = 5,
    PLAN404_SATURN = 6,
    PLAN404_URANUS = 7,
    PLAN404_NEPTUNE = 8,
    // 9 is reserved for Pluto, which this library has no theory for.
    PLAN404_MOON = 10 // geocentric Moon
};

// Satellite numbers of calc_jsat_loc (bit n-1 of the mask; the body file's
// "iJupiter"), calc_ssat_loc ("iSaturn") and calc_mars_uranus_satell_loc
// ("iMars").
enum Plan404Satellite {
    PLAN404_IO = 1,
    PLAN404_EUROPA = 2,
    PLAN404_GANYMEDE = 3,
    PLAN404_CALLISTO = 4,

    PLAN404_MIMAS = 1,
    PLAN404_ENCELADUS = 2,
    PLAN404_TETHYS = 3,
    PLAN404_DIONE = 4,
    PLAN404_RHEA = 5,
    PLAN404_TITAN = 6,
    PLAN404_HYPERION = 7,
    PLAN404_IAPETUS = 8,

    PLAN404_PHOBOS = 1,
    PLAN404_DEIMOS = 2,
    PLAN404_MIRANDA = 3,
    PLAN404_ARIEL = 4,
    PLAN404_UMBRIEL = 5,
    PLAN404_TITANIA = 6,
    PLAN404_OBERON = 7
};

// Satellite coordinates are planetocentric (x, y, z) in the J2000 mean
// ecliptic frame. Their unit is chosen so that the length times the fixed
// factor the program applies per routine gives the distance in radii of the
// parent planet, whose radii are the ones below (the body file must use the
// same radii for the parents).
#define PLAN404_JUPITER_RADIUS_KM 71492.0
#define PLAN404_SATURN_RADIUS_KM 60268.0
#define PLAN404_MARS_RADIUS_KM 3389.92
#define PLAN404_URANUS_RADIUS_KM 25559.0
#define PLAN404_AU_KM 149597870.7
// Program factors: |xyz| of calc_jsat_loc x 71492 km/AU, of calc_ssat_loc x
// AU/60268 km, of calc_mars_uranus_satell_loc x AU/3389.92 km.
#define PLAN404_JSAT_FACTOR 0.00047789450254521576
#define PLAN404_SSAT_FACTOR 2482.210637485896
#define PLAN404_MUSAT_FACTOR 44130.20681903997
// So the output units are: Jupiter radii / PLAN404_JSAT_FACTOR; Saturn radii
// / PLAN404_SSAT_FACTOR (which is the AU); Mars radii / PLAN404_MUSAT_FACTOR
// (the AU) for Phobos and Deimos, and Uranus radii / PLAN404_MUSAT_FACTOR
// for the moons of Uranus.

#pragma pack(push, 4)

// Argument block of Plan404: 64 bytes.
typedef struct Plan404Block {
    double jd;        // 0: Julian day, UT
    double longitude; // 8: out, radians 0..2pi
    double latitude;  // 16: out, radians
    double distance;  // 24: out, AU (heliocentric; geocentric for the Moon)
    double x, y, z;   // 32, 40, 48: out, the same position as rectangular AU
    int32_t planet;   // 56: in, a Plan404Planet
    int32_t reserved; // 60: padding, not read
} Plan404Block;

// Sky-brightness record: 524 bytes, shared by the four brightness calls.
// Bands 0..4 are U, B, V, R, I (0.365, 0.44, 0.55, 0.70, 0.90 micrometres).
// Brightness unit: Schaefer's (1e-13 is about a dark night sky in V; a value
// divided by 1.11e-15 is in nanolamberts).
typedef struct Plan404SkyRecord {
    // Inputs of set_brightness_params.
    double moonZenith;     // 0x000: zenith angle of the Moon, rad
    double sunZenith;      // 0x008: zenith angle of the Sun, rad
    double moonElongation; // 0x010: Moon-Sun elongation, rad (0 new, pi full)
    double height;         // 0x018: observer height above sea level, m
    double latitude;       // 0x020: observer latitude, rad
    double temperature;    // 0x028: air temperature, deg C
    double humidity;       // 0x030: relative humidity, percent
    double year;           // 0x038: calendar year
    double month;          // 0x040: month, 0 = January
    // Inputs of compute_sky_brightness: the direction to evaluate.
    double zenith;       // 0x048: zenith angle of the direction, rad
    double moonDistance; // 0x050: its angular distance from the Moon, rad
    double sunDistance;  // 0x058: its angular distance from the Sun, rad
    // Prepared by set_brightness_params, per band.
    double kRayleigh[5];     // 0x060: extinction coefficients, mag per airmass
    double kAerosol[5];      // 0x088
    double kOzone[5];        // 0x0B0
    double kWater[5];        // 0x0D8
    double extinction[5];    // 0x100: out of compute_extinction, magnitudes
    double moonMagnitude[5]; // 0x128: magnitude of the Moon in the band
    double nightSky[5];      // 0x150: dark-sky brightness at the zenith
    double moonDimming[5];   // 0x178: 10^(-0.4 k X) on the Moon's light
    double sunDimming[5];    // 0x1A0: the same on the Sun's light
    double limitingMag;      // 0x1C8: out of compute_limiting_mag
    double spare[2];         // 0x1D0: not used
    double brightness[5];    // 0x1E0: out of compute_sky_brightness, per band
    int32_t bandMask;        // 0x208: bit b set: compute band b (14 = B, V, R)
} Plan404SkyRecord;

#pragma pack(pop)

// Fills longitude, latitude, distance and x, y, z of the block for its
// planet number at its Julian day (UT). Returns 0, or -1 for an unknown
// planet number (the outputs are then zero).
PLAN404_API int32_t PLAN404_CALL Plan404(Plan404Block *block);

// Fills xyz[n-1] for each Galilean moon n whose bit n-1 is set in mask
// (Io 1 .. Callisto 4). flags is reserved (pass 0). Returns the mask of
// the moons filled.
PLAN404_API int32_t PLAN404_CALL calc_jsat_loc(double jd, double xyz[4][3], int32_t mask, int32_t flags);

// Fills xyz for Saturn's moon n (Mimas 1 .. Iapetus 8). flags is reserved
// (pass 0). Returns 0, or -1 for an unknown n (xyz zero).
PLAN404_API int32_t PLAN404_CALL calc_ssat_loc(double jd, double xyz[3], int32_t n, int32_t flags);

// Fills xyz for moon n of Mars (Phobos 1, Deimos 2) or Uranus (Miranda 3
// .. Oberon 7). Returns 0, or -1 for an unknown n (xyz zero).
PLAN404_API int32_t PLAN404_CALL calc_mars_uranus_satell_loc(int32_t n, double jd, double xyz[3]);

// Local mean sidereal time in seconds of time (0..86400) at Julian day jd
// (UT) for an east longitude in degrees: IAU 1982 GMST plus 240 s per degree.
PLAN404_API double PLAN404_CALL sidrlt(double jd, double longitudeDegrees);

// Prepares the per-band extinction, Moon and night-sky terms from the
// fields 0x000..0x040 and the band mask.
PLAN404_API void PLAN404_CALL set_brightness_params(Plan404SkyRecord *record);

// Sky brightness in the masked bands for the direction at 0x048..0x058.
PLAN404_API void PLAN404_CALL compute_sky_brightness(Plan404SkyRecord *record);

// Extinction in magnitudes, per band, for the direction at 0x048.
PLAN404_API void PLAN404_CALL compute_extinction(Plan404SkyRecord *record);

// Naked-eye limiting magnitude (V) for the evaluated direction, from its
// V-band sky brightness and extinction (call the two routines above first).
PLAN404_API double PLAN404_CALL compute_limiting_mag(Plan404SkyRecord *record);

#endif
