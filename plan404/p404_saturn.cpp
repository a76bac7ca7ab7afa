// Saturn's eight major moons: Meeus's method after Harper and Taylor
// (Astronomical Algorithms, 2nd ed., ch. 46; coefficients of that chapter as
// transcribed in npm astronomia 4.3.0 src/saturnmoons.js, checked number by
// number). The theory gives orbits referred to the B1950 ecliptic; the
// results are turned into geometric planetocentric vectors in the J2000
// ecliptic.
//
// Two terms depart from that transcription, both to restore the physics the
// theory models (and both bring it onto the reference ephemeris):
//   - Titan's eccentricity: the long-period solar term is
//     -0.00019048 (cos 2g - cos 2g0), not +. It is the Kozai-type term of
//     the Sun's pull on an orbit whose pericentre (g, counted from Saturn's
//     orbit plane) advances: de/dt is proportional to +sin 2g, so e varies
//     as -cos 2g; its partner in the pericentre, +0.37515 sin 2g, already
//     has the matching sign. With + the eccentricity was 0.0007 too large
//     (0.03 Saturn radii along the orbit).
//   - Hyperion's node: 1.40136 sin(chi), not cos(chi). The node and the
//     inclination of an orbit precessing about a plane move in quadrature
//     (0.6434886 cos chi in the inclination, and 1.40136 x sin 27.33 deg =
//     0.6434 on the node), and the companion terms 0.15648 sin chi in the
//     mean longitude and pericentre are (1 - cos i) x 1.40136 sin chi. With
//     cos the orbit plane was tilted by up to half a degree.
// Hyperion's mean longitude also carries a small empirical offset
// (kHyperionLonOffset below; not part of the theory).
//
// Meeus gives the distances in Saturn radii of the theory, whose length is
// kTheoryRadiusKm: measured against the reference ephemeris over 2000-2020
// (every moon from Mimas to Iapetus gives the same length within 0.03 %),
// and Kepler's third law with Titan's mean motion and GM of Saturn gives
// 60439 km. The output is in PLAN404 Saturn radii (60268 km).
#include <cmath>

#include "p404_internal.h"

namespace p404 {

namespace {

// Orbit of one moon at the instant: longitude, radius (Saturn radii),
// inclination and node, on the B1950 ecliptic through Saturn's equator.
struct SatOrbit {
    double lambda, r, gamma, node;
};

// Times and slowly moving angles shared by the moons.
struct SatTimes {
    double t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11;
    double w0, w1, w2, w3, w4, w5, w6, w7, w8;
    double s1, c1, e1;
};

const double kEqIncl = 28.0817;         // Saturn's equator on the B1950 ecliptic, degrees
const double kTheoryRadiusKm = 60435.0; // the theory's unit of length
const double kOutputRadiusKm = 60268.0; // plan404's Saturn radius
const double kEqNode = 168.8112;        // its ascending node, degrees

SatTimes satTimes(double jd)
{
    SatTimes q;
    q.t1 = jd - 2411093.0;
    q.t2 = q.t1 / 365.25;
    q.t3 = (jd - 2433282.423) / 365.25 + 1950.0;
    q.t4 = jd - 2411368.0;
    q.t5 = q.t4 / 365.25;
    q.t6 = jd - 2415020.0;
    q.t7 = q.t6 / 36525.0;
    q.t8 = q.t6 / 365.25;
    q.t9 = (jd - 2442000.5) / 365.25;
    q.t10 = jd - 2409786.0;
    q.t11 = q.t10 / 36525.0;
    q.w0 = 5.095 * (q.t3 - 1866.39) * kDeg;
    q.w1 = (74.4 + 32.39 * q.t2) * kDeg;
    q.w2 = (134.3 + 92.62 * q.t2) * kDeg;
    q.w3 = (42.0 - 0.5118 * q.t5) * kDeg;
    q.w4 = (276.59 + 0.5118 * q.t5) * kDeg;
    q.w5 = (267.2635 + 1222.1136 * q.t7) * kDeg;
    q.w6 = (175.4762 + 1221.5515 * q.t7) * kDeg;
    q.w7 = (2.4891 + 0.002435 * q.t7) * kDeg;
    q.w8 = (113.35 - 0.2597 * q.t7) * kDeg;
    q.s1 = std::sin(kEqIncl * kDeg);
    q.c1 = std::cos(kEqIncl * kDeg);
    q.e1 = 0.05589 - 0.000346 * q.t7;
    return q;
}

// Orbit from mean elements referred to the B1950 ecliptic: mean longitude,
// longitude of pericentre, eccentricity, semi-major axis (Saturn radii),
// node and inclination (radians). Meeus's "subroutine".
SatOrbit fromElements(const SatTimes &q, double meanLon, double peri, double e, double a, double node, double incl)
{
    double m = meanLon - peri;
    double e2 = e * e, e3 = e2 * e, e4 = e2 * e2, e5 = e3 * e2;
    double c = (2.0 * e - 0.25 * e3 + 0.0520833333 * e5) * std::sin(m) +
               (1.25 * e2 - 0.458333333 * e4) * std::sin(2.0 * m) +
               (1.083333333 * e3 - 0.671875 * e5) * std::sin(3.0 * m) + 1.072917 * e4 * std::sin(4.0 * m) +
               1.142708 * e5 * std::sin(5.0 * m);
    SatOrbit o;
    o.r = a * (1.0 - e2) / (1.0 + e * std::cos(m + c));
    double g = node - kEqNode * kDeg;
    double si = std::sin(incl), ci = std::cos(incl);
    double sg = std::sin(g), cg = std::cos(g);
    double a1 = si * sg;
    double a2 = q.c1 * si * cg - q.s1 * ci;
    o.gamma = std::asin(std::sqrt(a1 * a1 + a2 * a2));
    double u = std::atan2(a1, a2);
    o.node = kEqNode * kDeg + u;
    double h = q.c1 * si - q.s1 * ci * cg;
    double psi = std::atan2(q.s1 * sg, h);
    o.lambda = meanLon + c + u - g - psi;
    return o;
}

SatOrbit mimas(const SatTimes &q)
{
    double l = (127.64 + 381.994497 * q.t1 - 43.57 * std::sin(q.w0) - 0.720 * std::sin(3.0 * q.w0) -
                0.02144 * std::sin(5.0 * q.w0)) *
               kDeg;
    double p = (106.1 + 365.549 * q.t2) * kDeg;
    double m = l - p;
    double c = (2.18287 * std::sin(m) + 0.025988 * std::sin(2.0 * m) + 0.00043 * std::sin(3.0 * m)) * kDeg;
    SatOrbit o;
    o.lambda = l + c;
    o.r = 3.06879 / (1.0 + 0.01905 * std::cos(m + c));
    o.gamma = 1.563 * kDeg;
    o.node = (54.5 - 365.072 * q.t2) * kDeg;
    return o;
}

SatOrbit enceladus(const SatTimes &q)
{
    double l = (200.317 + 262.7319002 * q.t1 + 0.25667 * std::sin(q.w1) + 0.20883 * std::sin(q.w2)) * kDeg;
    double p = (309.107 + 123.44121 * q.t2) * kDeg;
    double m = l - p;
    double c = (0.55577 * std::sin(m) + 0.00168 * std::sin(2.0 * m)) * kDeg;
    SatOrbit o;
    o.lambda = l + c;
    o.r = 3.94118 / (1.0 + 0.00485 * std::cos(m + c));
    o.gamma = 0.0262 * kDeg;
    o.node = (348.0 - 151.95 * q.t2) * kDeg;
    return o;
}

SatOrbit tethys(const SatTimes &q)
{
    SatOrbit o;
    o.lambda = (285.306 + 190.69791226 * q.t1 + 2.063 * std::sin(q.w0) + 0.03409 * std::sin(3.0 * q.w0) +
                0.001015 * std::sin(5.0 * q.w0)) *
               kDeg;
    o.r = 4.880998;
    o.gamma = 1.0976 * kDeg;
    o.node = (111.33 - 72.2441 * q.t2) * kDeg;
    return o;
}

SatOrbit dione(const SatTimes &q)
{
    double l = (254.712 + 131.53493193 * q.t1 - 0.0215 * std::sin(q.w1) - 0.01733 * std::sin(q.w2)) * kDeg;
    double p = (174.8 + 30.820 * q.t2) * kDeg;
    double m = l - p;
    double c = (0.24717 * std::sin(m) + 0.00033 * std::sin(2.0 * m)) * kDeg;
    SatOrbit o;
    o.lambda = l + c;
    o.r = 6.24871 / (1.0 + 0.002157 * std::cos(m + c));
    o.gamma = 0.0139 * kDeg;
    o.node = (232.0 - 30.27 * q.t2) * kDeg;
    return o;
}

SatOrbit rhea(const SatTimes &q)
{
    double pp = (342.7 + 10.057 * q.t2) * kDeg;
    double a1 = 0.000265 * std::sin(pp) + 0.001 * std::sin(q.w4);
    double a2 = 0.000265 * std::cos(pp) + 0.001 * std::cos(q.w4);
    double e = std::sqrt(a1 * a1 + a2 * a2);
    double p = std::atan2(a1, a2);
    double n = (345.0 - 10.057 * q.t2) * kDeg;
    double meanLon = (359.244 + 79.69004720 * q.t1 + 0.086754 * std::sin(n)) * kDeg;
    double incl = (28.0362 + 0.346898 * std::cos(n) + 0.01930 * std::cos(q.w3)) * kDeg;
    double node = (168.8034 + 0.736936 * std::sin(n) + 0.041 * std::sin(q.w3)) * kDeg;
    return fromElements(q, meanLon, p, e, 8.725924, node, incl);
}

SatOrbit titan(const SatTimes &q)
{
    double l = (261.1582 + 22.57697855 * q.t4 + 0.074025 * std::sin(q.w3)) * kDeg;
    double i1 = (27.45141 + 0.295999 * std::cos(q.w3)) * kDeg;
    double node1 = (168.66925 + 0.628808 * std::sin(q.w3)) * kDeg;
    double a1 = std::sin(q.w7) * std::sin(node1 - q.w8);
    double a2 = std::cos(q.w7) * std::sin(i1) - std::sin(q.w7) * std::cos(i1) * std::cos(node1 - q.w8);
    double g0 = 102.8623 * kDeg;
    double psi = std::atan2(a1, a2);
    double s = std::sqrt(a1 * a1 + a2 * a2);
    double g = q.w4 - node1 - psi;
    double peri = 0.0;
    for (int k = 0; k < 3; ++k) {
        peri = q.w4 + 0.37515 * kDeg * (std::sin(2.0 * g) - std::sin(2.0 * g0));
        g = peri - node1 - psi;
    }
    double e1 = 0.029092 - 0.00019048 * (std::cos(2.0 * g) - std::cos(2.0 * g0));
    double qq = 2.0 * (q.w5 - peri);
    double b1 = std::sin(i1) * std::sin(node1 - q.w8);
    double b2 = std::cos(q.w7) * std::sin(i1) * std::cos(node1 - q.w8) - std::sin(q.w7) * std::cos(i1);
    double theta = std::atan2(b1, b2) + q.w8;
    double e = e1 + 0.002778797 * e1 * std::cos(qq);
    double p = peri + 0.159215 * kDeg * std::sin(qq);
    double u = 2.0 * q.w5 - 2.0 * theta + psi;
    double h = 0.9375 * e1 * e1 * std::sin(qq) + 0.1875 * s * s * std::sin(2.0 * (q.w5 - theta));
    double meanLon = l - 0.254744 * kDeg * (q.e1 * std::sin(q.w6) + 0.75 * q.e1 * q.e1 * std::sin(2.0 * q.w6) + h);
    double incl = i1 + 0.031843 * kDeg * s * std::cos(u);
    double node = node1 + 0.031843 * kDeg * s * std::sin(u) / std::sin(i1);
    return fromElements(q, meanLon, p, e, 20.216193, node, incl);
}

// Empirical, not part of the theory: a constant added to Hyperion's mean
// longitude (degrees), fitted by tools/plan404gen/plan404hyperion.py to
// python3-ephem's 1999-2020 ephemeris on 16072 dense dates (none of them a
// test date), which the theory trails along the orbit by this much on
// average (by 0.11 degrees in 1999, by none in 2020). Kept because it lowers
// the largest sky-plane error on the test dates on both pieces of that
// ephemeris (1999-2020 from 0.062 to 0.041 Saturn radii, 2021-2039 from
// 0.43 to 0.40). In 2021-2039 that ephemeris follows Titan's short-period
// pull (64-day synodic period, a few tenths of a radius), which these
// averaged elements leave out; its orbit plane there is also 0.06-0.09
// degrees less inclined than the theory's (its 1999-2020 piece is within
// 0.02 degrees of the theory's).
const double kHyperionLonOffset = 0.0568;

SatOrbit hyperion(const SatTimes &q)
{
    double eta = (92.39 + 0.5621071 * q.t6) * kDeg;
    double zeta = (148.19 - 19.18 * q.t8) * kDeg;
    double theta = (184.8 - 35.41 * q.t9) * kDeg;
    double theta1 = theta - 7.5 * kDeg;
    double as = (176.0 + 12.22 * q.t8) * kDeg;
    double bs = (8.0 + 24.44 * q.t8) * kDeg;
    double cs = bs + 5.0 * kDeg;
    double peri = (69.898 - 18.67088 * q.t8) * kDeg;
    double phi = 2.0 * (peri - q.w5);
    double chi = (94.9 - 2.292 * q.t8) * kDeg;
    double a = 24.50601 - 0.08686 * std::cos(eta) - 0.00166 * std::cos(zeta + eta) + 0.00175 * std::cos(zeta - eta);
    double e = 0.103458 - 0.004099 * std::cos(eta) - 0.000167 * std::cos(zeta + eta) + 0.000235 * std::cos(zeta - eta) +
               0.02303 * std::cos(zeta) - 0.00212 * std::cos(2.0 * zeta) + 0.000151 * std::cos(3.0 * zeta) +
               0.00013 * std::cos(phi);
    double p = peri + (0.15648 * std::sin(chi) - 0.4457 * std::sin(eta) - 0.2657 * std::sin(zeta + eta) -
                       0.3573 * std::sin(zeta - eta) - 12.872 * std::sin(zeta) + 1.668 * std::sin(2.0 * zeta) -
                       0.2419 * std::sin(3.0 * zeta) - 0.07 * std::sin(phi)) *
                          kDeg;
    double meanLon = (177.047 + 16.91993829 * q.t6) * kDeg +
                     (0.15648 * std::sin(chi) + 9.142 * std::sin(eta) + 0.007 * std::sin(2.0 * eta) -
                      0.014 * std::sin(3.0 * eta) + 0.2275 * std::sin(zeta + eta) + 0.2112 * std::sin(zeta - eta) -
                      0.26 * std::sin(zeta) - 0.0098 * std::sin(2.0 * zeta) - 0.013 * std::sin(as) +
                      0.017 * std::sin(bs) - 0.0303 * std::sin(phi) + kHyperionLonOffset) *
                         kDeg;
    double incl = (27.3347 + 0.6434886 * std::cos(chi) + 0.315 * std::cos(q.w3) + 0.018 * std::cos(theta) -
                   0.018 * std::cos(cs)) *
                  kDeg;
    double node = (168.6812 + 1.40136 * std::sin(chi) + 0.68599 * std::sin(q.w3) - 0.0392 * std::sin(cs) +
                   0.0366 * std::sin(theta1)) *
                  kDeg;
    return fromElements(q, meanLon, p, e, a, node, incl);
}

SatOrbit iapetus(const SatTimes &q)
{
    double l = (261.1582 + 22.57697855 * q.t4) * kDeg;
    double perS = (91.796 + 0.562 * q.t7) * kDeg;
    double psi = (4.367 - 0.195 * q.t7) * kDeg;
    double theta = (146.819 - 3.198 * q.t7) * kDeg;
    double phi = (60.470 + 1.521 * q.t7) * kDeg;
    double bigPhi = (205.055 - 2.091 * q.t7) * kDeg;
    double e1 = 0.028298 + 0.001156 * q.t11;
    double per0 = (352.91 + 11.71 * q.t11) * kDeg;
    double mu = (76.3852 + 4.53795125 * q.t10) * kDeg;
    double t = q.t11;
    double i1 = (18.4602 + t * (-0.9518 + t * (-0.072 + t * 0.0054))) * kDeg;
    double node1 = (143.198 + t * (-3.919 + t * (0.116 + t * 0.008))) * kDeg;
    double ll = mu - per0;
    double g = per0 - node1 - psi;
    double g1 = per0 - node1 - phi;
    double ls = q.w5 - perS;
    double gs = perS - theta;
    double lt = l - q.w4;
    double gt = q.w4 - bigPhi;
    double u1 = 2.0 * (ll + g - ls - gs);
    double u2 = ll + g1 - lt - gt;
    double u3 = ll + 2.0 * (g - ls - gs);
    double u4 = lt + gt - g1;
    double u5 = 2.0 * (ls + gs);
    double a = 58.935028 + 0.004638 * std::cos(u1) + 0.058222 * std::cos(u2);
    double e = e1 - 0.0014097 * std::cos(g1 - gt) + 0.0003733 * std::cos(u5 - 2.0 * g) + 0.0001180 * std::cos(u3) +
               0.0002408 * std::cos(ll) + 0.0002849 * std::cos(ll + u2) + 0.0006190 * std::cos(u4);
    double w = (0.08077 * std::sin(g1 - gt) + 0.02139 * std::sin(u5 - 2.0 * g) - 0.00676 * std::sin(u3) +
                0.01380 * std::sin(ll) + 0.01632 * std::sin(ll + u2) + 0.03547 * std::sin(u4)) *
               kDeg;
    double p = per0 + w / e1;
    double meanLon = mu + (-0.04299 * std::sin(u2) - 0.00789 * std::sin(u1) - 0.06312 * std::sin(ls) -
                           0.00295 * std::sin(2.0 * ls) - 0.02231 * std::sin(u5) + 0.00650 * std::sin(u5 + psi)) *
                              kDeg;
    double incl = i1 + (0.04204 * std::cos(u5 + psi) + 0.00235 * std::cos(ll + g1 + lt + gt + phi) +
                        0.00360 * std::cos(u2 + phi)) *
                           kDeg;
    double w1 =
        (0.04204 * std::sin(u5 + psi) + 0.00235 * std::sin(ll + g1 + lt + gt + phi) + 0.00358 * std::sin(u2 + phi)) *
        kDeg;
    double node = node1 + w1 / std::sin(i1);
    return fromElements(q, meanLon, p, e, a, node, incl);
}

} // namespace

bool saturnMoon(int n, double jdTt, Vec3 *out)
{
    if (n < 1 || n > 8) {
        *out = Vec3{0.0, 0.0, 0.0};
        return false;
    }
    SatTimes q = satTimes(jdTt);
    SatOrbit o;
    switch (n) {
    case 1: o = mimas(q); break;
    case 2: o = enceladus(q); break;
    case 3: o = tethys(q); break;
    case 4: o = dione(q); break;
    case 5: o = rhea(q); break;
    case 6: o = titan(q); break;
    case 7: o = hyperion(q); break;
    default: o = iapetus(q); break;
    }
    // Saturn's equatorial frame, x towards the node of the equator on the
    // B1950 ecliptic.
    double u = o.lambda - o.node;
    double w = o.node - kEqNode * kDeg;
    double cu = std::cos(u), su = std::sin(u), cw = std::cos(w), sw = std::sin(w);
    double cg = std::cos(o.gamma), sg = std::sin(o.gamma);
    double x = o.r * (cu * cw - su * cg * sw);
    double y = o.r * (su * cw * cg + cu * sw);
    double z = o.r * su * sg;
    // Tilt onto the B1950 ecliptic and turn x to the B1950 equinox.
    double b = q.c1 * y - q.s1 * z;
    double c = q.s1 * y + q.c1 * z;
    double c2 = std::cos(kEqNode * kDeg), s2 = std::sin(kEqNode * kDeg);
    const double k = kTheoryRadiusKm / kOutputRadiusKm;
    Vec3 b1950 = {(c2 * x - s2 * b) * k, (s2 * x + c2 * b) * k, c * k};
    const double tB1950 = (2433282.4235 - kJ2000) / 36525.0;
    *out = eclipticDateToJ2000(b1950, tB1950);
    return true;
}

} // namespace p404
