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
TT. Run by make_fixtures.sh; each file starts with the command that made
it.
"""
import math

import ephem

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


def kepler(out):
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 make_fixtures.py (python3-ephem %s): kepler.txt\n"
                % ephem.__version__)
        f.write("# case jd_ut lon_deg lat_deg r_au earth_au | xephem line\n")
        for name, line, jd0, offsets in KEPLER:
            body = ephem.readdb(line)
            f.write("# %s %s\n" % (name, line))
            for off in offsets:
                jd = jd0 + off
                d = ephem.Date(jd - 2415020.0)
                body.compute(d)
                of_date = ephem.Ecliptic(body.hlon, body.hlat, epoch=d)
                j2000 = ephem.Ecliptic(ephem.Equatorial(of_date, epoch=ephem.J2000))
                f.write("%s %.6f %.9f %.9f %.10f %.10f\n" % (
                    name, jd, math.degrees(float(j2000.lon)), math.degrees(float(j2000.lat)),
                    body.sun_distance, body.earth_distance))


moons("moons.txt")
kepler("kepler.txt")
