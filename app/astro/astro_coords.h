// Coordinate transforms, refraction and apparent positions: what an
// observer on a body of the solar system sees of another body.
//
// Angles are radians; hour angles and right ascensions are angles (2pi per
// day). Places are geometric, J2000 ecliptic and equinox rotated by the
// observer body's obliquity; hour angles use the local mean sidereal time of
// date.
#ifndef HALCYRA_ASTRO_COORDS_H
#define HALCYRA_ASTRO_COORDS_H

#include "astro_orbit.h"

// The apparent place of one object, per object and frame.
struct SkyPosition {
    f64 hourAngle;   // 0: H, 0..2pi
    f64 declination; // 1: rad
    f64 distance; // 2: r from the centre of its orbit, theory unit (x scale for a moon not of the Earth)
    f64 observerDistance;    // 3: from the observer; AU, Earth radii for the Moon
    f64 azimuth;             // 4: 0..2pi from north through east
    f64 altitude;            // 5: rad, refracted when asked
    f64 parallacticAngle;    // 6: rad
    f64 magnitude;           // 7: 1.0 here; the sky page writes the magnitude
    f64 apparentDiameter;    // 8: apparentSize / observerDistance, rad
    f64 elongation;          // 9: rad, written through orbit_PhaseAndMagnitude
    f64 illuminatedFraction; // 10: 0..1, written through orbit_PhaseAndMagnitude
    f64 direction[3];        // 11..13: s x (north, up, east) from the unrefracted altitude
    f64 rotation[3];         // 14..16: orbit_RotationAngles
};
static_assert(sizeof(SkyPosition) == 17 * sizeof(f64), "SkyPosition must be 17 f64");

void astro_EquatorialToHorizontal(f64 latitude, f64 hourAngle, f64 declination, f64 *azimuth,
                                  f64 *altitude, f64 *parallacticAngle);
f64 astro_AngularSeparation(f64 lon1, f64 lat1, f64 lon2, f64 lat2);
void astro_GeocentricObserver(f64 latitude, f64 heightM, f64 *rho, f64 *geocentricLatitude);
f64 astro_Refraction(f64 trueAltitude, f64 pressureMbar, f64 temperatureC);
f64 astro_EclipticToEquatorial(f64 obliquity, f64 lambda, f64 beta, f64 r, f64 offsetLongitude,
                               f64 offsetDistance, f64 *alpha, f64 *delta);
f64 astro_SiderealAngle(f64 unused, f64 longitude, f64 d);

// Apparent places of body as seen from observerBody. The observer body's
// own record gives the Sun as seen from it (for the Earth's record that is
// the record's own vector).
f64 orbit_ApparentGeocentric(const OrbitElements *body, const OrbitElements *observerBody,
                             f64 longitude, f64 latitude, f64 d, f64 *hourAngle, f64 *declination,
                             f64 *delta);
f64 orbit_ApparentTopocentric(const OrbitElements *body, const OrbitElements *observerBody,
                              f64 longitude, f64 latitude, f64 heightM, f64 d, f64 *hourAngle,
                              f64 *declination, f64 *delta, i32 mode);
f64 orbit_HorizontalPosition(const OrbitElements *body, const OrbitElements *observerBody, f64 d,
                             f64 longitude, f64 latitude, f64 heightM, f64 *azimuth, f64 *altitude,
                             f64 *parallacticAngle);
void orbit_SkyPosition(const OrbitElements *body, SkyPosition *out,
                       const OrbitElements *observerBody, f64 longitude, f64 latitude, f64 heightM,
                       f64 d, f32 pressure, f32 temperature, f32 s, bool topocentric,
                       bool refraction);

#endif
