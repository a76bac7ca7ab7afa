#!/usr/bin/python3
"""Reference tables of the astronomy tests from python3-ephem.

moons.txt: for each planetary moon and date, the Julian day given to ephem
(UT); the moon's astrometric J2000 right ascension and declination
(radians); its parent's astrometric J2000 right ascension and declination
(radians), distance from the Earth (AU) and angular radius (radians); and
ephem's planetocentric offsets x (east), y (south), z (towards the Earth) in
units of the parent's angular radius. ephem takes each moon at the time its
light left it. Its moons' right ascensions are the planet's plus x without
the 1 / cos(declination) of the sky plane, so the tests read x and y. The
moons of Uranus are left out: ephem's offsets for them are about 7 percent
larger than the published orbits.

kepler.txt: for each orbit (XEphem database line, elements referred to the
J2000 ecliptic and equinox) and date, the Julian day (UT) and the body's
heliocentric ecliptic longitude and latitude (degrees), referred to the
J2000 ecliptic and equinox through ephem's own precession (ephem gives them
for the mean equinox of the date), its distance from the Sun and from the
Earth (AU). ephem gives the heliocentric place at the time the light seen
on the Earth left the body, one light time for the Earth distance before
the date, and it takes the date as UT but the epochs of the elements as
TT.

kepler_far.txt: the same for orbits with J2000 elements at dates decades
from their epochs, with ephem's delta T (TT - UT, seconds) for each date as
a last column.

nearparabolic.txt: heliocentric places of near-parabolic orbits at times
far from perihelion, from the classical Kepler equation (elliptic or
hyperbolic) solved with mpmath at 40 digits: for each orbit (perihelion
distance q AU, eccentricity e, inclination, node and argument of
perihelion in degrees, referred to the J2000 ecliptic and equinox) and each
time from perihelion (days), the heliocentric ecliptic x, y, z (AU). The
mean motion is k / a^1.5 with Gauss's constant k = 0.01720209895.

Run by make_fixtures.sh; each file starts with the command that made it.
"""
import math

import ephem
import mpmath

MOONS = [
    (ephem.Jupiter, ["Io", "Europa", "Ganymede", "Callisto"]),
    (ephem.Saturn, ["Mimas", "Enceladus", "Tethys", "Dione", "Rhea", "Titan", "Hyperion",
                    "Iapetus"]),
    (ephem.Mars, ["Phobos", "Deimos"]),
]
MOON_DATES = ["2001/3/4 5:00", "2004/11/20 17:30", "2008/6/1 0:00", "2011/9/14 9:45",
              "2015/2/28 21:10", "2019/7/2 3:00", "2023/12/24 12:00", "2027/5/9 6:20",
              "2032/8/30 15:00", "2038/1/17 2:40"]

# name, XEphem line (J2000 equinox), the JD of perihelion or epoch, and day
# offsets from it.
KEPLER = [
    ("ellipse-0.2", "Ell02,e,12.0,80.0,150.0,2.5,0,0.2,40.0,1/1.5/2000,2000,g 10,4",
     2451545.0, [0, 37.0, 410.0, 1300.0]),
    ("ellipse-0.9", "Ell09,e,30.0,200.0,10.0,10.0,0,0.9,0.0,3/15/2000,2000,g 10,4",
     2451618.5, [-90.0, -12.0, 0, 8.0, 160.0, 5000.0]),
    ("near-0.99", "Near099,e,45.0,110.0,300.0,50.0,0,0.99,0.0,2/10/2000,2000,g 10,4",
     2451584.5, [-60.0, -10.0, 0, 3.0, 25.0, 120.0]),
    ("parabola", "Para,p,1/20/2000,70.0,60.0,1.2,20.0,2000,10,4",
     2451563.5, [-200.0, -30.0, 0, 4.0, 45.0, 400.0]),
    ("near-1.01", "Near101,h,2/1/2000,100.0,250.0,30.0,1.01,0.8,2000,10,4",
     2451575.5, [-80.0, -6.0, 0, 2.0, 30.0, 150.0]),
    ("hyper-1.2", "Hyp12,h,1/25/2000,15.0,330.0,95.0,1.2,1.5,2000,10,4",
     2451568.5, [-300.0, -40.0, 0, 10.0, 90.0, 700.0]),
    ("hyper-3.0", "Hyp30,h,1/5/2000,150.0,20.0,220.0,3.0,2.0,2000,10,4",
     2451548.5, [-150.0, 0, 20.0, 400.0]),
]


# Orbits with J2000 elements seen decades from their epoch: a minor planet,
# a short-period comet and a hyperbolic comet.
KEPLER_FAR = [
    ("far-minor", "FarMinor,e,10.0,80.0,70.0,2.7,0,0.15,30.0,1/1.5/2000,2000,g 10,4",
     2451545.0, [9132.0, 21700.0, 36525.0]),
    ("far-comet", "FarComet,e,40.0,200.0,150.0,5.0,0,0.8,0.0,1/1.5/2000,2000,g 10,4",
     2451545.0, [11000.0, 25567.0, 36525.0]),
    ("far-hyper", "FarHyper,h,1/1.5/2000,25.0,300.0,45.0,1.3,1.5,2000,10,4",
     2451545.0, [7305.0, 18262.0, 36525.0]),
]

# Near-parabolic orbits: name, q (AU), e, inclination, node, argument of
# perihelion (degrees), times from perihelion (days).
NEAR_PARABOLIC = [
    ("np-0.985", "0.3", "0.985", "35.0", "120.0", "60.0"),
    ("np-0.995", "0.3", "0.995", "100.0", "20.0", "200.0"),
    ("np-0.9999", "0.3", "0.9999", "10.0", "300.0", "10.0"),
    ("np-1.0001", "0.3", "1.0001", "60.0", "45.0", "100.0"),
    ("np-1.005", "1.1", "1.005", "150.0", "210.0", "300.0"),
    ("np-1.015", "0.3", "1.015", "80.0", "90.0", "250.0"),
]
NEAR_PARABOLIC_TIMES = ["-1000", "-200", "5", "200", "400", "1000", "3000"]


def moons(out):
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 make_fixtures.py (python3-ephem %s): moons.txt\n"
                % ephem.__version__)
        f.write("# name jd_ut moon_a_ra moon_a_dec planet_a_ra planet_a_dec "
                "planet_earth_distance planet_radius x y z\n")
        for when in MOON_DATES:
            d = ephem.Date(when)
            for planet_cls, names in MOONS:
                planet = planet_cls()
                planet.compute(d)
                for name in names:
                    moon = getattr(ephem, name)()
                    moon.compute(d)
                    f.write("%s %.6f %.10f %.10f %.10f %.10f %.9f %.12e %.6f %.6f %.6f\n" % (
                        name, float(d) + 2415020.0, float(moon.a_ra), float(moon.a_dec),
                        float(planet.a_ra), float(planet.a_dec), planet.earth_distance,
                        float(planet.radius), moon.x, moon.y, moon.z))


def kepler(out, orbits, with_delta_t):
    """Ephem's places of the orbits; the far table also gives delta T."""
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 make_fixtures.py (python3-ephem %s): %s\n"
                % (ephem.__version__, out))
        f.write("# case jd_ut lon_deg lat_deg r_au earth_au%s | xephem line\n"
                % (" delta_t_s" if with_delta_t else ""))
        for name, line, jd0, offsets in orbits:
            body = ephem.readdb(line)
            f.write("# %s %s\n" % (name, line))
            for off in offsets:
                jd = jd0 + off
                d = ephem.Date(jd - 2415020.0)
                body.compute(d)
                of_date = ephem.Ecliptic(body.hlon, body.hlat, epoch=d)
                j2000 = ephem.Ecliptic(ephem.Equatorial(of_date, epoch=ephem.J2000))
                f.write("%s %.6f %.9f %.9f %.10f %.10f" % (
                    name, jd, math.degrees(float(j2000.lon)), math.degrees(float(j2000.lat)),
                    body.sun_distance, body.earth_distance))
                f.write(" %.3f\n" % ephem.delta_t(d) if with_delta_t else "\n")


def newton(f, df, x):
    """Newton's method from a start on the convex side of the root, where it
    cannot overshoot: until the step is below 1e-36."""
    for _ in range(500):
        step = f(x) / df(x)
        x -= step
        if abs(step) < mpmath.mpf("1e-36"):
            return x
    raise ValueError("no convergence")


def two_body(q, e, dt):
    """Position in the orbit plane (x towards perihelion) after dt days."""
    k = mpmath.mpf("0.01720209895")
    if e < 1:
        a = q / (1 - e)
        m = k / a ** mpmath.mpf(1.5) * dt
        m = m - 2 * mpmath.pi * mpmath.nint(m / (2 * mpmath.pi))
        # E - e sin E is convex on 0..pi: start at pi (or -pi for m < 0).
        ecc = newton(lambda x: x - e * mpmath.sin(x) - m, lambda x: 1 - e * mpmath.cos(x),
                     mpmath.pi if m >= 0 else -mpmath.pi)
        return a * (mpmath.cos(ecc) - e), a * mpmath.sqrt(1 - e * e) * mpmath.sin(ecc)
    a = q / (e - 1)
    m = k / a ** mpmath.mpf(1.5) * dt
    # e sinh H - H is convex for H > 0; asinh(|m| / (e - 1)) lies above the root.
    h0 = mpmath.asinh(abs(m) / (e - 1))
    h = newton(lambda x: e * mpmath.sinh(x) - x - m, lambda x: e * mpmath.cosh(x) - 1,
               h0 if m >= 0 else -h0)
    return a * (e - mpmath.cosh(h)), a * mpmath.sqrt(e * e - 1) * mpmath.sinh(h)


def near_parabolic(out):
    mpmath.mp.dps = 40
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 make_fixtures.py (python3-mpmath %s): nearparabolic.txt\n"
                % mpmath.__version__)
        f.write("# case q e incl_deg node_deg peri_deg dt_days x_au y_au z_au\n")
        for name, q, e, incl, node, peri in NEAR_PARABOLIC:
            q, e = mpmath.mpf(q), mpmath.mpf(e)
            i, n, w = (mpmath.radians(mpmath.mpf(v)) for v in (incl, node, peri))
            for dt in NEAR_PARABOLIC_TIMES:
                x, y = two_body(q, e, mpmath.mpf(dt))
                v = mpmath.atan2(y, x)
                r = mpmath.sqrt(x * x + y * y)
                u = v + w
                hx = r * (mpmath.cos(u) * mpmath.cos(n) - mpmath.sin(n) * mpmath.cos(i) * mpmath.sin(u))
                hy = r * (mpmath.sin(n) * mpmath.cos(u) + mpmath.cos(i) * mpmath.cos(n) * mpmath.sin(u))
                hz = r * mpmath.sin(u) * mpmath.sin(i)
                f.write("%s %s %s %s %s %s %s %s %s %s\n" % (
                    name, mpmath.nstr(q, 6), mpmath.nstr(e, 8), incl, node, peri, dt,
                    mpmath.nstr(hx, 20), mpmath.nstr(hy, 20), mpmath.nstr(hz, 20)))


moons("moons.txt")
kepler("kepler.txt", KEPLER, False)
kepler("kepler_far.txt", KEPLER_FAR, True)
near_parabolic("nearparabolic.txt")
