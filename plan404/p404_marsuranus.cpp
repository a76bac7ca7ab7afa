// Moons of Mars and Uranus: precessing mean elements (a Kepler ellipse whose
// node, pericentre and mean longitude move uniformly on the moon's Laplace
// plane), with a few periodic terms in the mean longitude whose arguments
// are combinations of the moons' mean longitudes (Miranda's libration in
// the Miranda-Ariel-Umbriel near-commensurability), fitted to reference
// positions by tools/plan404gen/plan404fit.py and kept in
// generated/p404_marsuranus_data.cpp. The fit spans 1999-2040; outside it
// the mean motions carry the moons on (their phases drift).
#include <cmath>

#include "p404_internal.h"
#include "p404_marsuranus_data.h"

namespace p404 {

namespace {

// Eccentric anomaly for mean anomaly m (radians), e < 0.5.
double kepler(double m, double e)
{
    double ecc = m + e * std::sin(m);
    for (int k = 0; k < 6; ++k)
        ecc -= (ecc - e * std::sin(ecc) - m) / (1.0 - e * std::cos(ecc));
    return ecc;
}

// Mean longitude of a moon's elements, degrees in [0, 360), d days from the
// epoch; each part is reduced before it grows with d, so that far from the
// epoch the radians keep their precision.
double meanLongitude(const MuElements &el, double d)
{
    return std::fmod(el.lambda0 + std::fmod(el.n * d, 360.0) + 0.5 * el.ndot * d * d, 360.0);
}

} // namespace

bool marsUranusMoon(int n, double jdTt, Vec3 *out)
{
    if (n < 1 || n > 7) {
        *out = Vec3{0.0, 0.0, 0.0};
        return false;
    }
    const MuElements &el = kMuElements[n - 1];
    double d = jdTt - kMuEpoch;
    double lamDeg = meanLongitude(el, d);
    for (int t = 0; t < kMuTermCount; ++t) {
        const MuTerm &term = kMuTerms[t];
        if (term.moon != n - 1)
            continue;
        double phi = term.phase;
        for (int k = 0; k < 7; ++k)
            if (term.mult[k] != 0)
                phi += term.mult[k] * meanLongitude(kMuElements[k], d);
        lamDeg += term.amp * std::sin(std::fmod(phi, 360.0) * kDeg);
    }
    // Reduce each angle in degrees before it grows with d, so that far from
    // the epoch the radians keep their precision.
    double lam = lamDeg * kDeg;
    double varpi = std::fmod(el.varpi0 + el.varpidot * d, 360.0) * kDeg;
    double node = std::fmod(el.node0 + el.nodedot * d, 360.0) * kDeg;
    double ecc = kepler(normAngle(lam - varpi), el.e);
    double xo = el.a * (std::cos(ecc) - el.e);
    double yo = el.a * std::sqrt(1.0 - el.e * el.e) * std::sin(ecc);
    // Orbit plane to the Laplace plane.
    double w = varpi - node, i = el.incl * kDeg;
    double cw = std::cos(w), sw = std::sin(w), co = std::cos(node), so = std::sin(node);
    double ci = std::cos(i), si = std::sin(i);
    double x1 = (cw * co - sw * so * ci) * xo + (-sw * co - cw * so * ci) * yo;
    double y1 = (cw * so + sw * co * ci) * xo + (-sw * so + cw * co * ci) * yo;
    double z1 = (sw * si) * xo + (cw * si) * yo;
    // Laplace plane to the J2000 equator: its node lies at RA pole + 90
    // degrees and it is inclined by 90 degrees - Dec pole.
    double nodeL = (el.poleRa + 90.0) * kDeg, incL = (90.0 - el.poleDec) * kDeg;
    double cn = std::cos(nodeL), sn = std::sin(nodeL), cl = std::cos(incL), sl = std::sin(incL);
    double y2 = cl * y1 - sl * z1, z2 = sl * y1 + cl * z1;
    double xe = cn * x1 - sn * y2, ye = sn * x1 + cn * y2, ze = z2;
    // J2000 equator to the J2000 ecliptic.
    const double eps = 23.4392911 * kDeg;
    double ce = std::cos(eps), se = std::sin(eps);
    double k = 1.0 / el.parentRadius;
    *out = Vec3{xe * k, (ce * ye + se * ze) * k, (-se * ye + ce * ze) * k};
    return true;
}

} // namespace p404
