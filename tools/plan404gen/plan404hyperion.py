#!/usr/bin/python3
"""Fit the constant offset in Hyperion's mean longitude used by p404_saturn.cpp.

Meeus's Hyperion (Astronomical Algorithms ch. 46, as p404_saturn.cpp codes
it) runs ahead of python3-ephem's 1999-2020 ephemeris along its orbit by
about 0.06 degrees on average. This tool measures that offset by linear
least squares of the 3-d planetocentric positions over dense dates of
1999 Jan 1 - 2021 Jan 1 (every 0.5 days from 0.1373 days past 1999 Jan 1
0h UT), none of which is one of the 150 check dates of
tests/plan404/fixtures/saturn_moons.txt (those fall 100.17 days apart from
1999 Jan 2 0h; the tool checks that no date is shared). The ephem numbers are
read as tests/plan404/make_moon_fixtures.py describes: x, y, z in units of
the planet's angular radius times its distance, the satellite ephemeris
evaluated at the given Julian day taken as dynamical time, the moon seen at
the time its light left it.

The theory below is a line-by-line copy of hyperion() and its frame in
p404_saturn.cpp; keep the two alike. Prints the offset (degrees) and the
RMS 3-d residual (Saturn radii of the theory) without and with it.

Usage: plan404hyperion.py     (needs python3-ephem and numpy)
"""
import math

import ephem
import numpy as np

D = math.pi / 180.0
EQ_INCL, EQ_NODE = 28.0817, 168.8112  # Saturn's equator on the B1950 ecliptic, degrees
THEORY_RADIUS_KM = 60435.0
AU_KM = 149597870.7
LIGHT_DAYS_PER_AU = 499.00478384 / 86400.0
EPS_J2000 = 23.4392911 * D
J2000 = 2451545.0
T_B1950 = (2433282.4235 - J2000) / 36525.0
PIECE_JD = 2459215.5  # 2021 Jan 1 0h, where the ephemeris's second piece starts
START, STEP, OFFSET = "1999/1/1", 0.5, 0.1373
CHECK_START, CHECK_STEP, CHECK_COUNT = "1999/1/2", 100.17, 150


def hyperion_elements(jd, dlon=0.0):
    """Meeus's mean elements of Hyperion (radians, Saturn radii) at jd (TT)."""
    t6 = jd - 2415020.0
    t8 = t6 / 365.25
    t9 = (jd - 2442000.5) / 365.25
    t5 = (jd - 2411368.0) / 365.25
    w3 = (42.0 - 0.5118 * t5) * D
    w5 = (267.2635 + 1222.1136 * t6 / 36525.0) * D
    eta = (92.39 + 0.5621071 * t6) * D
    zeta = (148.19 - 19.18 * t8) * D
    theta = (184.8 - 35.41 * t9) * D
    theta1 = theta - 7.5 * D
    a_s = (176.0 + 12.22 * t8) * D
    b_s = (8.0 + 24.44 * t8) * D
    c_s = b_s + 5.0 * D
    peri = (69.898 - 18.67088 * t8) * D
    phi = 2.0 * (peri - w5)
    chi = (94.9 - 2.292 * t8) * D
    s, c = np.sin, np.cos
    a = 24.50601 - 0.08686 * c(eta) - 0.00166 * c(zeta + eta) + 0.00175 * c(zeta - eta)
    e = (0.103458 - 0.004099 * c(eta) - 0.000167 * c(zeta + eta) + 0.000235 * c(zeta - eta)
         + 0.02303 * c(zeta) - 0.00212 * c(2 * zeta) + 0.000151 * c(3 * zeta) + 0.00013 * c(phi))
    p = peri + (0.15648 * s(chi) - 0.4457 * s(eta) - 0.2657 * s(zeta + eta) - 0.3573 * s(zeta - eta)
                - 12.872 * s(zeta) + 1.668 * s(2 * zeta) - 0.2419 * s(3 * zeta) - 0.07 * s(phi)) * D
    lon = (177.047 + 16.91993829 * t6) * D + (
        0.15648 * s(chi) + 9.142 * s(eta) + 0.007 * s(2 * eta) - 0.014 * s(3 * eta)
        + 0.2275 * s(zeta + eta) + 0.2112 * s(zeta - eta) - 0.26 * s(zeta) - 0.0098 * s(2 * zeta)
        - 0.013 * s(a_s) + 0.017 * s(b_s) - 0.0303 * s(phi)) * D + dlon
    incl = (27.3347 + 0.6434886 * c(chi) + 0.315 * c(w3) + 0.018 * c(theta) - 0.018 * c(c_s)) * D
    node = (168.6812 + 1.40136 * s(chi) + 0.68599 * s(w3) - 0.0392 * s(c_s) + 0.0366 * s(theta1)) * D
    return lon, p, e, a, node, incl


def saturn_equator_position(jd, dlon=0.0):
    """Hyperion in Saturn's B1950 equatorial frame (x to the equator's node), theory radii."""
    lon, peri, e, a, node, incl = hyperion_elements(jd, dlon)
    s1, c1 = math.sin(EQ_INCL * D), math.cos(EQ_INCL * D)
    m = lon - peri
    e2, e3 = e * e, e ** 3
    e4, e5 = e2 * e2, e3 * e2
    eqc = ((2 * e - 0.25 * e3 + 0.0520833333 * e5) * np.sin(m)
           + (1.25 * e2 - 0.458333333 * e4) * np.sin(2 * m)
           + (1.083333333 * e3 - 0.671875 * e5) * np.sin(3 * m)
           + 1.072917 * e4 * np.sin(4 * m) + 1.142708 * e5 * np.sin(5 * m))
    r = a * (1 - e2) / (1 + e * np.cos(m + eqc))
    g = node - EQ_NODE * D
    a1 = np.sin(incl) * np.sin(g)
    a2 = c1 * np.sin(incl) * np.cos(g) - s1 * np.cos(incl)
    gamma = np.arcsin(np.sqrt(a1 * a1 + a2 * a2))
    u = np.arctan2(a1, a2)
    onode = EQ_NODE * D + u
    h = c1 * np.sin(incl) - s1 * np.cos(incl) * np.cos(g)
    psi = np.arctan2(s1 * np.sin(g), h)
    lam = lon + eqc + u - g - psi
    u, w = lam - onode, onode - EQ_NODE * D
    x = r * (np.cos(u) * np.cos(w) - np.sin(u) * np.cos(gamma) * np.sin(w))
    y = r * (np.sin(u) * np.cos(w) * np.cos(gamma) + np.cos(u) * np.sin(w))
    z = r * np.sin(u) * np.sin(gamma)
    return np.array([x, y, z])


def j2000_to_saturn_equator(v):
    """J2000 ecliptic vector to Saturn's B1950 equatorial frame of the theory."""
    t = T_B1950
    eta = ((0.000060 * t - 0.03302) * t + 47.0029) * t * D / 3600
    big_pi = 174.876383889 * D + ((0.03536 * t - 869.8089) * t) * D / 3600
    p = ((-0.000006 * t + 1.11113) * t + 5029.0966) * t * D / 3600
    c, s = np.cos(big_pi), np.sin(big_pi)
    x1, y1, z1 = c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]
    y2, z2 = np.cos(eta) * y1 + np.sin(eta) * z1, -np.sin(eta) * y1 + np.cos(eta) * z1
    a = big_pi + p
    bx, by, bz = np.cos(a) * x1 - np.sin(a) * y2, np.sin(a) * x1 + np.cos(a) * y2, z2
    s1, c1 = math.sin(EQ_INCL * D), math.cos(EQ_INCL * D)
    c2, s2 = math.cos(EQ_NODE * D), math.sin(EQ_NODE * D)
    x, b = c2 * bx + s2 * by, -s2 * bx + c2 * by
    return np.array([x, c1 * b + s1 * bz, -s1 * b + c1 * bz])


def reference(jd_ut):
    """ephem's Hyperion: (time its light left, position in the theory's frame, theory radii)."""
    d = ephem.Date(jd_ut - 2415020.0)
    planet = ephem.Saturn()
    planet.compute(d)
    moon = ephem.Hyperion()
    moon.compute(d)
    ra, dec, delta = float(planet.a_ra), float(planet.a_dec), planet.earth_distance
    unit = float(planet.radius) * delta * AU_KM
    east, north, towards = moon.x * unit, -moon.y * unit, moon.z * unit
    u = np.array([math.cos(dec) * math.cos(ra), math.cos(dec) * math.sin(ra), math.sin(dec)])
    e = np.array([-math.sin(ra), math.cos(ra), 0.0])
    n = np.array([-math.sin(dec) * math.cos(ra), -math.sin(dec) * math.sin(ra), math.cos(dec)])
    v = east * e + north * n - towards * u
    ecl = np.array([v[0], v[1] * math.cos(EPS_J2000) + v[2] * math.sin(EPS_J2000),
                    -v[1] * math.sin(EPS_J2000) + v[2] * math.cos(EPS_J2000)])
    t = jd_ut - (delta - towards / AU_KM) * LIGHT_DAYS_PER_AU
    return t, j2000_to_saturn_equator(ecl) / THEORY_RADIUS_KM


def main():
    check = {round(float(ephem.Date(CHECK_START)) + k * CHECK_STEP + 2415020.0, 4)
             for k in range(CHECK_COUNT)}
    jd = float(ephem.Date(START)) + 2415020.0 + OFFSET
    times, refs = [], []
    while jd < PIECE_JD:
        assert round(jd, 4) not in check
        t, v = reference(jd)
        times.append(t)
        refs.append(v)
        jd += STEP
    t = np.array(times)
    ref = np.array(refs).T
    p0 = saturn_equator_position(t)
    dp = (saturn_equator_position(t, 1e-6) - saturn_equator_position(t, -1e-6)) / 2e-6
    dlon = float(np.sum((ref - p0) * dp) / np.sum(dp * dp))
    rms = lambda d: math.sqrt(float(np.mean(np.sum(d * d, axis=0))))
    print("%d dates; offset %.4f deg; RMS 3-d residual %.4f -> %.4f theory radii"
          % (len(t), math.degrees(dlon), rms(ref - p0), rms(ref - saturn_equator_position(t, dlon))))


if __name__ == "__main__":
    main()
