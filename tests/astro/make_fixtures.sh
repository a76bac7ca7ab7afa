#!/bin/sh
# Makes the reference tables of the astronomy tests from outside programs:
# Debian's swetest (Swiss Ephemeris with swe-basic-data) for the Sun, the
# Moon, the planets, sidereal time and the true rise, transit and set times,
# python3-ephem for the planetary moons and the Kepler orbits, and
# python3-mpmath for the exact near-parabolic orbits
# (make_fixtures.py). Each block starts with the command that made it; the
# rest is the program's output as it came.
#   apt-get install swetest swe-basic-data python3-ephem python3-mpmath
#   sh tests/astro/make_fixtures.sh
set -e
cd "$(dirname "$0")/fixtures"
E="-edir/usr/share/libswe/ephe -eswe"
# Places: east longitude, latitude (degrees), height (m).
PLACES="0,51.4769,46 -74.006,40.7128,10 151.2093,-33.8688,58 -78.4678,-0.1807,2850 139.6917,35.6895,40 18.9553,69.6496,10"
DATES="21.3.1950 15.7.1975 1.1.2000 10.10.2012 8.4.2024 21.12.2050"
run() {
    echo "# swetest $*"
    swetest "$@"
}

# 1. The simplified places the program computes: topocentric, geometric (no
# light time, aberration or deflection), J2000 equator and equinox; Universal
# Time input. Planets at 03:00, 11:00 and 19:00; the Sun and the Moon every
# ten minutes of the day; sidereal time (apparent, with the nutation and the
# true obliquity to reduce it to mean) on the same ten-minute grid.
{
    for d in $DATES; do
        for p in $PLACES; do
            run $E -b$d -ut03:00 -p012345678 -topo$p -j2000 -true -noaberr -nodefl -fPJadR -n3 -s480m -head
        done
    done
} >j2000_planets.txt
{
    for d in $DATES; do
        for p in $PLACES; do
            run $E -b$d -ut00:00 -p01 -topo$p -j2000 -true -noaberr -nodefl -fPJadR -n145 -s10m -head
        done
    done
} >j2000_sunmoon.txt
{
    for d in $DATES; do
        run $E -b$d -ut00:00 -pxno -fPJlb -n145 -s10m -head
    done
} >sidereal.txt

# 2. The true of-date events: rise and set of the upper limb with standard
# refraction, and the upper meridian transit, of the Sun and the Moon.
{
    for d in $DATES; do
        for p in $PLACES; do
            for b in 0 1; do
                run $E -b$d -ut00:00 -p$b -rise -geopos$p -n3 -head
                run $E -b$d -ut00:00 -p$b -metr -geopos$p -n2 -head
            done
        done
    done
} >ofdate_riseset.txt

/usr/bin/python3 ../make_fixtures.py
