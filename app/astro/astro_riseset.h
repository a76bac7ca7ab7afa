// Rise, transit and set, phase and magnitude, and the shadow-cone test
// between two bodies.
#ifndef HALCYRA_ASTRO_RISESET_H
#define HALCYRA_ASTRO_RISESET_H

#include "astro_orbit.h"

// Altitude thresholds of the events (degrees of topocentric, unrefracted
// altitude of the centre; refraction and the disc are included in them).
#define ASTRO_H0_SUN (-0.8333333333333334)
#define ASTRO_H0_CIVIL (-6.0)
#define ASTRO_H0_NAUTICAL (-12.0)
#define ASTRO_H0_FIFTEEN (-15.0)
#define ASTRO_H0_ASTRONOMICAL (-18.0)
#define ASTRO_H0_BODY 0.0
// The Moon: 34' of refraction and its mean semi-diameter of 15.5' below the
// horizon. (+8', 0.1333 degrees, is the threshold for the geocentric
// altitude, whose 57' of parallax the topocentric altitude already holds:
// on it the Moon would rise several minutes late and set early.)
#define ASTRO_H0_MOON (-0.825)

// Events of body on the universal day floor(d) for an observer on
// observerBody; times are hours after 00:00 UT, -1.0 when they do not occur.
// Returns the quadrant (0..3) of the body's ecliptic longitude at 00:00 when
// it changes during the day, else -1.
i32 orbit_RiseTransitSet(const OrbitElements *body, const OrbitElements *observerBody, f64 d,
                         f64 longitude, f64 latitude, f64 heightM, f64 h0, f64 *rise, f64 *set,
                         f64 *transit, f64 *minAltitude, f64 *maxAltitude);

// Elongation, illuminated fraction and magnitude of body; returns the phase
// angle (radians).
f64 orbit_PhaseAndMagnitude(const OrbitElements *body, f64 lon, f64 lat, f64 r, f64 delta,
                            f64 sunLon, f64 sunDistance, f64 *elongation, f64 *illuminatedFraction,
                            f64 *magnitude);
f64 astro_IntPower(f64 x, i32 n);

// Whether the shadow of occulter falls on receiver at day count d; then the
// point of the receiver nearest the Sun on the shadow axis (AU,
// heliocentric) and the penumbra and umbra radii (km) there.
bool orbit_ShadowOn(const OrbitElements *occulter, const OrbitElements *receiver, f64 d,
                    f64 point[3], f64 *penumbraKm, f64 *umbraKm);
// Intersections of the line through p1 and p2 with a sphere: 0, 1 or 2
// points, in order along the line from p1.
i32 astro_LineSphereIntersect(f64 points[6], f64 x1, f64 y1, f64 z1, f64 x2, f64 y2, f64 z2, f64 cx,
                              f64 cy, f64 cz, f64 r);

#endif
