// Mean elements of the moons of Mars and Uranus
// (generated/p404_marsuranus_data.cpp, made by tools/plan404gen/plan404fit.py).
#ifndef P404_MARSURANUS_DATA_H
#define P404_MARSURANUS_DATA_H

namespace p404 {

// One moon: a Kepler ellipse whose angles move uniformly, referred to the
// moon's Laplace plane. Angles in degrees, rates per day, d in days TT from
// kMuEpoch:
//   mean longitude lambda0 + n d + ndot d^2 / 2, pericentre varpi0 +
//   varpidot d, node node0 + nodedot d.
// The node is measured on the Laplace plane from its ascending node on the
// J2000 equator, the pericentre is node + argument of pericentre, the mean
// longitude is pericentre + mean anomaly.
struct MuElements {
    double a;            // semi-major axis, km
    double e;            // eccentricity, 0..0.02
    double incl;         // inclination on the Laplace plane, degrees
    double lambda0;      // mean longitude at the epoch, degrees
    double n;            // mean motion, degrees per day
    double ndot;         // its rate, degrees per day^2 (Phobos only; else 0)
    double varpi0;       // longitude of pericentre at the epoch, degrees
    double varpidot;     // degrees per day
    double node0;        // longitude of the node at the epoch, degrees
    double nodedot;      // degrees per day
    double poleRa;       // Laplace-plane pole, J2000 right ascension, degrees
    double poleDec;      // and declination, degrees
    double parentRadius; // km: the unit of the output
};

// A periodic term in one moon's mean longitude: lambda += amp sin(phi +
// phase), phi = sum over the seven moons of mult[k] times moon k's mean
// longitude (the lambda0 + n d + ndot d^2 / 2 of its elements).
struct MuTerm {
    int moon;     // index into kMuElements, 0..6
    int mult[7];  // multipliers of the mean longitudes, same order
    double amp;   // degrees
    double phase; // degrees
};

extern const double kMuEpoch;           // Julian day TT
extern const MuElements kMuElements[7]; // Phobos, Deimos, Miranda..Oberon
extern const MuTerm kMuTerms[];
extern const int kMuTermCount;

} // namespace p404

#endif
