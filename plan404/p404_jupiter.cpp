// Jupiter's Galilean moons: Lieske's E5 theory in the form Meeus gives it
// (Astronomical Algorithms, ch. 44, high-accuracy method), returned as
// geometric planetocentric vectors in the J2000 ecliptic frame.
//
// The theory's distances are in Jupiter radii of its own, whose length is
// kTheoryRadiusKm: measured against the independent L1.2 theory
// (npm astronomy-engine) over 1900-2100, the same for all four moons within
// 1 km, and confirmed by python3-ephem and by Kepler's third law for Io. The
// output is in plan404 Jupiter radii (71492 km).
#include <cmath>

#include "p404_internal.h"
#include "p404_jupiter_data.h"

namespace p404 {

namespace {

const double kTheoryRadiusKm = 71418.0; // the theory's unit of length
const double kOutputRadiusKm = 71492.0; // plan404's Jupiter radius

// Indices of the argument vector.
enum {
    L1m,
    L2m,
    L3m,
    L4m,
    PI1,
    PI2,
    PI3,
    PI4,
    OM1,
    OM2,
    OM3,
    OM4,
    PSI,
    GJ,
    GS,
    PHI,
    PIJ,
    TL1,
    TL2,
    TL3,
    TL4,
    S1,
    S2,
    S3
};

// Sum of coef x sin (or cos) of the terms' arguments.
double series(const JsatSeries &s, const double *arg, bool cosine)
{
    double total = 0.0;
    for (unsigned long k = 0; k < s.count; ++k) {
        const JsatTerm &t = s.terms[k];
        double a = t.constDeg * kDeg;
        for (int j = 0; j < kJsatArgs; ++j)
            if (t.mult[j] != 0.0)
                a += t.mult[j] * arg[j];
        total += t.coef * (cosine ? std::cos(a) : std::sin(a));
    }
    return total;
}

} // namespace

void jupiterMoons(double jdTt, Vec3 out[4])
{
    double t = jdTt - 2443000.5; // days from the theory's epoch
    double arg[kJsatArgs] = {0};
    arg[L1m] = (106.07719 + 203.488955790 * t) * kDeg;
    arg[L2m] = (175.73161 + 101.374724735 * t) * kDeg;
    arg[L3m] = (120.55883 + 50.317609207 * t) * kDeg;
    arg[L4m] = (84.44459 + 21.571071177 * t) * kDeg;
    arg[PI1] = (97.0881 + 0.16138586 * t) * kDeg;
    arg[PI2] = (154.8663 + 0.04726307 * t) * kDeg;
    arg[PI3] = (188.1840 + 0.00712734 * t) * kDeg;
    arg[PI4] = (335.2868 + 0.00184000 * t) * kDeg;
    arg[OM1] = (312.3346 - 0.13279386 * t) * kDeg;
    arg[OM2] = (100.4411 - 0.03263064 * t) * kDeg;
    arg[OM3] = (119.1942 - 0.00717703 * t) * kDeg;
    arg[OM4] = (322.6186 - 0.00175934 * t) * kDeg;
    // Principal inequality of Jupiter (Gamma) in Jupiter's mean anomaly.
    double gamma =
        0.33033 * std::sin((163.679 + 0.0010512 * t) * kDeg) + 0.03439 * std::sin((34.486 - 0.0161731 * t) * kDeg);
    arg[PHI] = (199.6766 + 0.17379190 * t) * kDeg; // libration
    arg[PSI] = (316.5182 - 0.00000208 * t) * kDeg; // node of Jupiter's equator, B1950
    arg[GJ] = (30.23756 + 0.0830925701 * t + gamma) * kDeg;
    arg[GS] = (31.97853 + 0.0334597339 * t) * kDeg;
    arg[PIJ] = 13.469942 * kDeg; // longitude of Jupiter's perihelion
    double sigma[4], lon[4];
    for (int i = 0; i < 4; ++i) {
        sigma[i] = series(kJsatSeries[0][i], arg, false) * kDeg;
        lon[i] = arg[L1m + i] + sigma[i];
    }
    arg[TL1] = lon[0];
    arg[TL2] = lon[1];
    arg[TL3] = lon[2];
    arg[TL4] = lon[3];
    arg[S1] = sigma[0];
    arg[S2] = sigma[1];
    arg[S3] = sigma[2];
    // Longitudes and psi from the B1950 equinox to the mean equinox of date.
    double t0 = (jdTt - 2433282.423) / 36525.0;
    double prec = (1.3966626 * t0 + 0.0003088 * t0 * t0) * kDeg;
    double psi = arg[PSI] + prec;
    // Inclination of Jupiter's equator on its orbit; node and inclination
    // of Jupiter's orbit on the ecliptic of date (Meeus table 31.A).
    double tc = (jdTt - 2415020.0) / 36525.0;
    double incEq = (3.120262 + 0.0006 * tc) * kDeg;
    double T = (jdTt - kJ2000) / 36525.0;
    double node = (100.464441 + T * (1.0209550 + T * (0.00040117 + T * 0.000000569))) * kDeg;
    double incl = (1.303270 + T * (-0.0054966 + T * (0.00000465 - T * 0.000000004))) * kDeg;
    double phi = psi - node;
    double cI = std::cos(incEq), sI = std::sin(incEq);
    double cP = std::cos(phi), sP = std::sin(phi);
    double ci = std::cos(incl), si = std::sin(incl);
    double cN = std::cos(node), sN = std::sin(node);
    for (int i = 0; i < 4; ++i) {
        double lat = std::atan(series(kJsatSeries[1][i], arg, false));
        double r = kJsatRadius[i] * (kTheoryRadiusKm / kOutputRadiusKm) * (1.0 + series(kJsatSeries[2][i], arg, true));
        double l = lon[i] + prec - psi;
        // Jupiter's equator, x towards its node on the orbit.
        double x = r * std::cos(l) * std::cos(lat);
        double y = r * std::sin(l) * std::cos(lat);
        double z = r * std::sin(lat);
        // To Jupiter's orbit plane, then to the ecliptic of date.
        double y1 = y * cI - z * sI, z1 = y * sI + z * cI;
        double x2 = x * cP - y1 * sP, y2 = x * sP + y1 * cP;
        double y3 = y2 * ci - z1 * si, z3 = y2 * si + z1 * ci;
        Vec3 date = {x2 * cN - y3 * sN, x2 * sN + y3 * cN, z3};
        out[i] = eclipticDateToJ2000(date, T);
    }
}

} // namespace p404
