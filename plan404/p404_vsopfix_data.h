// Empirical correction of VSOP87 for Uranus and Neptune onto the modern
// numerical ephemeris (generated/p404_vsopfix_data.cpp, made by
// tools/plan404gen/plan404vsopfix.py).
#ifndef P404_VSOPFIX_DATA_H
#define P404_VSOPFIX_DATA_H

namespace p404 {

// One periodic term of a coordinate's correction, T in Julian centuries TT
// from J2000: (c0 + c1 T) cos phi + (s0 + s1 T) sin phi, phi = phase + rate T
// (a combination of mean longitudes).
struct VsopFixTerm {
    double phase;  // rad
    double rate;   // rad per century
    double c0, c1; // unit of the coordinate, and per century
    double s0, s1;
};

// One coordinate: poly[0] + poly[1] T + poly[2] T^2 plus kVsopFixTerms
// [first, first + count). Longitude and latitude in arcseconds, radius in
// 1e-6 AU.
struct VsopFixCoord {
    double poly[3];
    int first;
    int count;
};

// The fitted span, Julian centuries TT from J2000; outside it the correction
// fades smoothly to zero over kVsopFixFade centuries.
extern const double kVsopFixStart;
extern const double kVsopFixEnd;
extern const double kVsopFixFade;
extern const VsopFixTerm kVsopFixTerms[];
extern const VsopFixCoord kVsopFixCoords[2][3]; // Uranus, Neptune; L, B, R

// The correction added to VSOP87 for a planet (7 Uranus, 8 Neptune; zero
// for the others) at a Julian day TT: longitude and latitude in radians,
// radius in AU. Zero outside the fade zone and for a non-finite day.
void vsopFixOffsets(int planet, double jdTt, double *dLon, double *dLat, double *dR);

} // namespace p404

#endif
