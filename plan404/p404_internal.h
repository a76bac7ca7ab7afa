// Internal interfaces of plan404, shared by its files and its tests. Times
// here are Terrestrial Time unless a name says UT.
#ifndef P404_INTERNAL_H
#define P404_INTERNAL_H

struct Plan404SkyRecord;

namespace p404 {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 6.28318530717958647692;
const double kDeg = kPi / 180.0;
const double kArcsec = kPi / 648000.0;
const double kJ2000 = 2451545.0;
const double kAuKm = 149597870.7;

// A position vector (x, y, z).
struct Vec3 {
    double x, y, z;
};

// Angle reduced to 0..2pi.
double normAngle(double a);

// Delta T = TT - UT in seconds at a Julian day (UT): observed values
// 1973-2023, Espenak-Meeus polynomials outside (see p404_time.cpp).
double deltaT(double jdUt);

// Julian day TT for a Julian day UT.
double ttFromUt(double jdUt);

// Greenwich mean sidereal time, seconds 0..86400, at a Julian day UT.
double gmstSeconds(double jdUt);

// Heliocentric position of planet 1..8 (Mercury..Neptune, 3 = Earth) from
// VSOP87B: J2000 ecliptic longitude, latitude (rad) and distance (AU).
void vsopSpherical(int planet, double jdTt, double *lon, double *lat, double *r);
Vec3 vsopRect(int planet, double jdTt);

// Geocentric Moon, ELP/MPP02: J2000 ecliptic longitude, latitude (rad) and
// distance (km).
void moonSpherical(double jdTt, double *lon, double *lat, double *rKm);

// Rotation of a J2000 ecliptic vector to the mean ecliptic and equinox of
// another epoch (Julian centuries TT from J2000), and back.
Vec3 eclipticJ2000ToDate(Vec3 v, double t);
Vec3 eclipticDateToJ2000(Vec3 v, double t);

// Planetocentric positions of satellites, J2000 ecliptic, in radii of the
// parent (Jupiter 71492 km, Saturn 60268 km, Mars 3389.92 km, Uranus
// 25559 km). n as in plan404.h. Return false for an unknown n.
void jupiterMoons(double jdTt, Vec3 out[4]);
bool saturnMoon(int n, double jdTt, Vec3 *out);
bool marsUranusMoon(int n, double jdTt, Vec3 *out);

// The sky-brightness model behind the four brightness routines.
void skyPrepare(Plan404SkyRecord *r);
void skyBrightness(Plan404SkyRecord *r);
void skyExtinction(Plan404SkyRecord *r);
double skyLimitingMag(Plan404SkyRecord *r);

} // namespace p404

#endif
