#!/usr/bin/python3
"""Reference positions of the planetary moons from python3-ephem.

For each moon and date: the Julian day given to ephem (UT), ephem's offsets
x, y, z of the moon from its planet, the planet's astrometric J2000 right
ascension and declination (radians), its distance from the Earth (AU) and
its angular radius (radians). Run by make_fixtures.sh; the files start with
the command that made them.

How to read the numbers (found by comparing ephem's output with itself and,
for Jupiter, with the independent L1.2 theory of astronomy-engine):
- x (east), y (south) and z (towards the Earth) are the moon's
  planetocentric offset in units of the planet's angular radius times its
  distance (so the offset in km is x * radius * distance * AU), on the sky
  plane of the astrometric J2000 direction, without perspective scaling;
- each moon is taken at the time its light left it, but ephem evaluates its
  satellite ephemerides at the Julian day it is given as if that day were
  dynamical time: the moons lag the instant by delta T (about a minute);
- the satellite ephemerides hold for 1999 Jan 1 to 2040 Jan 1 only, in two
  pieces that meet on 2021 Jan 1 with a small jump.

The "*_fit.txt" files hold the dates on which tools/plan404gen/plan404fit.py
fits the mean elements of the moons of Mars and Uranus: a cluster of dates
around the middle of the span (to count the revolutions) and pairs of dates
spread over the whole span (each pair fixes the orbit plane of its time). The other files hold the dates the tests check them on,
none of which is a fitting date.
"""
import ephem

# Mid-span centre and offsets (days) of the fitting dates, and the number
# of dates spread over the span by the golden-ratio sequence.
FIT_CENTRE = "2019/7/2 3:00"
FIT_OFFSETS = [0.0, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0,
               200.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 7000.0]
FIT_SPREAD = 160
FIT_PAIR = 0.03  # each spread date has a second one this many days later
SPAN = ("1999/1/2", "2039/12/1")

MARS = (ephem.Mars, ["Phobos", "Deimos"])
URANUS = (ephem.Uranus, ["Miranda", "Ariel", "Umbriel", "Titania", "Oberon"])
JUPITER = (ephem.Jupiter, ["Io", "Europa", "Ganymede", "Callisto"])
SATURN = (ephem.Saturn,
          ["Mimas", "Enceladus", "Tethys", "Dione", "Rhea", "Titan", "Hyperion", "Iapetus"])


def uniform(start, count, step):
    d0 = ephem.Date(start)
    return [float(d0) + k * step for k in range(count)]


def fitting_dates():
    lo, hi = float(ephem.Date(SPAN[0])), float(ephem.Date(SPAN[1]))
    c = float(ephem.Date(FIT_CENTRE))
    dates = []
    for off in FIT_OFFSETS:
        for d in ((c + off,) if off == 0.0 else (c - off, c + off)):
            if lo <= d <= hi:
                dates.append(d)
    golden = 0.6180339887498949
    for k in range(1, FIT_SPREAD + 1):
        d = lo + ((k * golden) % 1.0) * (hi - lo - FIT_PAIR)
        dates += [d, d + FIT_PAIR]
    return sorted(dates)


def write(out, body, dates, note):
    planet_cls, names = body
    with open(out, "w") as f:
        f.write("# /usr/bin/python3 make_moon_fixtures.py (python3-ephem %s): %s\n"
                % (ephem.__version__, note))
        f.write("# name jd_ut x y z planet_a_ra planet_a_dec planet_earth_distance "
                "planet_radius\n")
        for day in dates:
            d = ephem.Date(day)
            planet = planet_cls()
            planet.compute(d)
            for name in names:
                moon = getattr(ephem, name)()
                moon.compute(d)
                f.write("%s %.6f %.6f %.6f %.6f %.9f %.9f %.9f %.12e\n" % (
                    name, float(d) + 2415020.0, moon.x, moon.y, moon.z,
                    float(planet.a_ra), float(planet.a_dec), planet.earth_distance,
                    float(planet.radius)))


def main():
    check = uniform(SPAN[0], 150, 100.17)
    note = "150 dates from %s every 100.17 days" % SPAN[0]
    write("jupiter_moons.txt", JUPITER, check, note)
    write("saturn_moons.txt", SATURN, check, note)
    write("mars_moons.txt", MARS, check, note + " (check dates)")
    write("uranus_moons.txt", URANUS, check, note + " (check dates)")
    fit = fitting_dates()
    note = ("%d fitting dates: %s +- %s days, and %d golden-ratio pairs %g days apart "
            "over %s..%s" % (len(fit), FIT_CENTRE, " ".join("%g" % o for o in FIT_OFFSETS[1:]),
                             FIT_SPREAD, FIT_PAIR, SPAN[0], SPAN[1]))
    write("mars_moons_fit.txt", MARS, fit, note)
    write("uranus_moons_fit.txt", URANUS, fit, note)


if __name__ == "__main__":
    main()
