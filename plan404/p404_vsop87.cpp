// Planets and the Earth: VSOP87B (heliocentric, J2000 ecliptic and equinox).
#include <cmath>

#include "p404_internal.h"
#include "p404_tables.h"
#include "p404_vsopfix_data.h"

namespace p404 {

// A term A t^n whose size |A t^n| at the instant is below this is skipped
// (radians for L and B, AU for R): a tenth of the tables' own truncation,
// which bounds |A| 3^n for the -1000..3000 span. Near J2000 this skips most
// terms of the higher powers, which cost a cosine each and add nothing.
static const double kVsopSkip = 5.0e-9;

// Sum of one coordinate: sum over n of t^n sum A cos(B + C t).
static double vsopSum(const VsopSeries *series, double t)
{
    double total = 0.0;
    double tn = 1.0;
    for (int n = 0; n < 6; ++n) {
        const VsopTerm *term = kVsopTerms + series[n].first;
        const double minA = n == 0 ? 0.0 : kVsopSkip / std::fabs(tn);
        double s = 0.0;
        for (int k = 0; k < series[n].count; ++k, ++term)
            if (std::fabs(term->a) >= minA)
                s += term->a * std::cos(term->b + term->c * t);
        total += s * tn;
        tn *= t;
    }
    return total;
}

// Weight of the fitted correction at T (centuries from J2000): 1 on the
// fitted span, 0 beyond the fade zone (and for NaN), and in between a
// quintic that joins both with continuous value, slope and curvature.
static double vsopFixWeight(double t)
{
    if (t >= kVsopFixStart && t <= kVsopFixEnd)
        return 1.0;
    if (!(t > kVsopFixStart - kVsopFixFade && t < kVsopFixEnd + kVsopFixFade))
        return 0.0;
    double u = (t < kVsopFixStart ? kVsopFixStart - t : t - kVsopFixEnd) / kVsopFixFade;
    return 1.0 - u * u * u * (10.0 + u * (-15.0 + 6.0 * u));
}

// One coordinate's fitted correction at T, in the table's unit.
static double vsopFixCoord(const VsopFixCoord &c, double t)
{
    double v = c.poly[0] + t * (c.poly[1] + t * c.poly[2]);
    for (int k = 0; k < c.count; ++k) {
        const VsopFixTerm &f = kVsopFixTerms[c.first + k];
        double phi = f.phase + f.rate * t;
        v += (f.c0 + f.c1 * t) * std::cos(phi) + (f.s0 + f.s1 * t) * std::sin(phi);
    }
    return v;
}

void vsopFixOffsets(int planet, double jdTt, double *dLon, double *dLat, double *dR)
{
    *dLon = *dLat = *dR = 0.0;
    if (planet != 7 && planet != 8)
        return;
    double t = (jdTt - kJ2000) / 36525.0;
    double w = vsopFixWeight(t);
    if (w == 0.0)
        return;
    const VsopFixCoord *c = kVsopFixCoords[planet - 7];
    *dLon = w * vsopFixCoord(c[0], t) * kArcsec;
    *dLat = w * vsopFixCoord(c[1], t) * kArcsec;
    *dR = w * vsopFixCoord(c[2], t) * 1e-6;
}

// VSOP87 for Uranus and Neptune departs from the modern ephemeris by a few
// arcseconds; a correction fitted to it over 1800-2400 is added.
void vsopSpherical(int planet, double jdTt, double *lon, double *lat, double *r)
{
    double t = (jdTt - kJ2000) / 365250.0;
    const VsopSeries(*p)[6] = kVsopSeries[planet - 1];
    double dLon, dLat, dR;
    vsopFixOffsets(planet, jdTt, &dLon, &dLat, &dR);
    *lon = normAngle(vsopSum(p[0], t) + dLon);
    *lat = vsopSum(p[1], t) + dLat;
    *r = vsopSum(p[2], t) + dR;
}

Vec3 vsopRect(int planet, double jdTt)
{
    double l, b, r;
    vsopSpherical(planet, jdTt, &l, &b, &r);
    Vec3 v = {r * std::cos(b) * std::cos(l), r * std::cos(b) * std::sin(l), r * std::sin(b)};
    return v;
}

// Ecliptic precession (Lieske 1977, as in Meeus ch. 21) from J2000 to the
// epoch t (Julian centuries from J2000): the ecliptic of date is inclined
// by eta on J2000's along a node at longitude bigPi, and the equinox has
// moved by p along it.
static void precessionAngles(double t, double *eta, double *bigPi, double *p)
{
    *eta = ((0.000060 * t - 0.03302) * t + 47.0029) * t * kArcsec;
    *bigPi = 174.876383889 * kDeg + ((0.03536 * t - 869.8089) * t) * kArcsec;
    *p = ((-0.000006 * t + 1.11113) * t + 5029.0966) * t * kArcsec;
}

Vec3 eclipticJ2000ToDate(Vec3 v, double t)
{
    double eta, bigPi, p;
    precessionAngles(t, &eta, &bigPi, &p);
    // To the frame whose x axis points to the node.
    double c = std::cos(bigPi), s = std::sin(bigPi);
    double x1 = c * v.x + s * v.y, y1 = -s * v.x + c * v.y, z1 = v.z;
    // Tilt onto the ecliptic of date.
    double ce = std::cos(eta), se = std::sin(eta);
    double y2 = ce * y1 + se * z1, z2 = -se * y1 + ce * z1;
    // Longitudes from the equinox of date: add bigPi + p.
    double a = bigPi + p;
    double ca = std::cos(a), sa = std::sin(a);
    Vec3 out = {ca * x1 - sa * y2, sa * x1 + ca * y2, z2};
    return out;
}

Vec3 eclipticDateToJ2000(Vec3 v, double t)
{
    double eta, bigPi, p;
    precessionAngles(t, &eta, &bigPi, &p);
    double a = bigPi + p;
    double ca = std::cos(a), sa = std::sin(a);
    double x1 = ca * v.x + sa * v.y, y2 = -sa * v.x + ca * v.y, z2 = v.z;
    double ce = std::cos(eta), se = std::sin(eta);
    double y1 = ce * y2 - se * z2, z1 = se * y2 + ce * z2;
    double c = std::cos(bigPi), s = std::sin(bigPi);
    Vec3 out = {c * x1 - s * y1, s * x1 + c * y1, z1};
    return out;
}

} // namespace p404
