// Orbit elements and body positions: the record every solar-system object
// carries, its initialisers, the elements at a time, and the position solver
// (the plan404 theories or Kepler's laws).
//
// Angles are radians, times day counts (astro_time.h), distances
// astronomical units unless a body's theory says otherwise. Positions are
// geometric and referred to the J2000 mean ecliptic and equinox.
//
// Units of the satellite theories. orbit_Position returns the distance of a
// moon from its planet in radii of that planet, whichever routine of plan404
// computes it: the fixed factors below turn the length of each routine's
// vector into those radii (the library chose its output units for exactly
// these factors; plan404.h holds them and the parent radii they assume).
// A moon's `scale` is therefore its parent's radius in AU, the same value
// the body loader gives every moon with a parent, Kepler orbits included
// (whose semi-major axes are in parent radii too): the body files need no
// per-theory scale. The body file must give the four parents the radii of
// plan404.h (Mars 3389.92 km, Jupiter 71492 km, Saturn 60268 km, Uranus
// 25559 km) for the scaled moons to land at their true distances.
#ifndef HALCYRA_ASTRO_ORBIT_H
#define HALCYRA_ASTRO_ORBIT_H

#include "orq_types.h"

// The degree and the full turn of the program's astronomy (pi to 15 digits).
#define ASTRO_DEGREE 0.017453292519943278
#define ASTRO_RADIAN 57.29577951308238
#define ASTRO_TWO_PI 6.28318530717959
#define ASTRO_INV_TWO_PI 0.15915494309189526
#define ASTRO_KM_TO_AU 6.6845871222684464e-9

// Factors from the length of each satellite routine's vector to parent
// radii (plan404.h: PLAN404_JSAT_FACTOR, PLAN404_SSAT_FACTOR,
// PLAN404_MUSAT_FACTOR; Uranus's moons share the Mars routine and factor).
#define ASTRO_JUPITER_MOON_FACTOR 0.00047789450254521576
#define ASTRO_SATURN_MOON_FACTOR 2482.210637485896
#define ASTRO_MARS_URANUS_MOON_FACTOR 44130.20681903997
// The Moon's distance from AU to Earth radii (6378.137 km).
#define ASTRO_MOON_FACTOR 23454.79106202955

// Body-table index of the Earth: its moon comes from the lunar theory
// already centred on it, in Earth radii.
#define ASTRO_EARTH_INDEX 2
// plan404 planet numbers with a special meaning here.
#define ASTRO_THEORY_EARTH 3
#define ASTRO_THEORY_MOON 10

// Osculating elements with linear rates, magnitude and size terms and the
// theory selectors; the first part of every body and the whole of every
// comet or minor-planet entry. A Body extends this record, so a Body* is
// an OrbitElements*.
struct OrbitElements {
    f64 node;               // longitude of the ascending node at day 0, rad
    f64 nodeRate;           // rad per day
    f64 inclination;        // rad at day 0
    f64 inclinationRate;    // rad per day
    f64 perihelionArg;      // argument of perihelion at day 0, rad
    f64 perihelionArgRate;  // rad per day
    f64 semiMajorAxis;      // AU (a satellite's in parent radii); < 0 hyperbolic
    f64 semiMajorAxisRate;  // per day; not used by the position solver
    f64 eccentricity;       // at day 0
    f64 eccentricityRate;   // per day
    f64 meanAnomaly;        // rad at day 0
    f64 meanMotion;         // rad per day
    f64 scale;              // theory distance unit to AU; exactly 1.0: heliocentric
    f64 apparentSize;       // apparent diameter at distance 1, rad x distance unit
    f64 magAbs;             // magnitude constant term
    f64 magLinear;          // magnitude per radian of phase angle
    f64 magPower;           // coefficient of phase angle ^ phaseExponent
    f64 perihelionTime;     // day count of perihelion (comets) or element epoch (minor planets)
    f64 perihelionDistance; // AU
    f64 rotationOffset;     // rotation angle at day 0, rad
    char name[32];          // zero-filled; 32 characters leave no terminator
    OrbitElements *next;    // list link (comet catalogue)
    i32 phaseExponent;
    i32 parentIndex;       // body-table index of the parent, -1 none
    OrbitElements *parent; // the parent body, or null
    i32 planetTheory;      // Plan404 planet number, <= 0 none (3 Earth, 10 Moon)
    i32 saturnMoon;        // calc_ssat_loc satellite number, <= 0 none
    i32 jupiterMoon;       // calc_jsat_loc satellite number 1..4, <= 0 none
    i32 marsUranusMoon;    // calc_mars_uranus_satell_loc satellite number, <= 0 none
    i32 tableIndex;        // index in the body table, -1 none
    f64 position[3];       // last scene position, written by the body code
    f64 positionDay;       // day count of position
    f64 obliquity;         // obliquity of the body's equator at day 0, rad
    f64 obliquityRate;     // rad per day
    f64 rotationPeriod;    // days
    f64 orbitalPeriod;     // days, as given in the body file
    f64 radius;            // body radius, AU
    i32 ordinal;           // position in the comet list
};

// Angle reduced to 0..2pi with the program's stored constants.
f64 astro_ReduceAngle(f64 x);

// Initialisers.
void orbit_Construct(OrbitElements *e);
void orbit_InitFromDegrees(OrbitElements *e, const char *name, f64 epochDay, f64 nodeDeg,
                           f64 nodeRateDeg, f64 inclDeg, f64 inclRateDeg, f64 perihelionArgDeg,
                           f64 perihelionArgRateDeg, f64 semiMajorAxis, f64 semiMajorAxisRate,
                           f64 eccentricity, f64 eccentricityRate, f64 meanAnomalyDeg,
                           f64 meanMotionDeg, f64 bodyValue1, f64 bodyValue2, f64 bodyValue3,
                           f64 scale, f64 apparentSizeArcsec, f64 magAbs, f64 magLinear,
                           f64 magPower, i32 phaseExponent, i32 unused, f64 radiusKm);
// Minor planets and comets: elements referred to the equinox of equinoxDay
// are stored referred to that of 2000-01-01 (the node moved once by the
// general precession) and keep their node at every time (nodeRate 0).
void orbit_SetMeanElements(OrbitElements *e, const char *name, f64 node, f64 inclination,
                           f64 perihelionArg, f64 semiMajorAxis, f64 eccentricity, f64 meanAnomaly,
                           f64 perihelionTime, f64 equinoxDay, f64 magAbs, i32 unused);
void orbit_SetPerihelionElements(OrbitElements *e, const char *name, f64 node, f64 inclination,
                                 f64 perihelionArg, f64 perihelionDistance, f64 eccentricity,
                                 f64 perihelionTime, f64 magAbs, f64 equinoxDay);

// Elements at day count d.
f64 orbit_NodeAt(const OrbitElements *e, f64 d);
f64 orbit_PerihelionArgAt(const OrbitElements *e, f64 d);
f64 orbit_MeanAnomalyAt(const OrbitElements *e, f64 d);
f64 orbit_InclinationAt(const OrbitElements *e, f64 d);
f64 orbit_MeanArgumentAt(const OrbitElements *e, f64 d);
f64 orbit_Period(const OrbitElements *e);

// Ecliptic longitude and latitude (rad) and distance at day count d: from
// the body's theory (the Earth's distance negated, so that the vector points
// from the Earth to the Sun; the Moon's in Earth radii; a moon's in parent
// radii) or from its elements by Kepler's laws (AU).
void orbit_Position(const OrbitElements *e, f64 d, f64 *longitude, f64 *latitude, f64 *distance);
void orbit_RotationAngles(const OrbitElements *e, f64 d, f64 *first, f64 *spin, f64 *tilt);
// Heliocentric ecliptic position in AU (the Earth's record placed at the
// Earth, a moon at its parent plus its own offset); returns its length.
f64 orbit_HeliocentricXYZ(const OrbitElements *e, f64 d, f64 *x, f64 *y, f64 *z);
// The same from the record's own orbit_Position result at d (longitude,
// latitude, distance), which is not computed again.
f64 orbit_HeliocentricFromPosition(const OrbitElements *e, f64 d, f64 longitude, f64 latitude,
                                   f64 distance, f64 *x, f64 *y, f64 *z);
f64 astro_CartesianToSpherical(f64 *longitude, f64 *latitude, f64 x, f64 y, f64 z);

#endif
