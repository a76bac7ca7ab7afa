#!/bin/sh
# Makes the reference tables of the plan404 tests from outside programs:
# Debian's swetest (Swiss Ephemeris, with swe-basic-data's DE431-based
# files for 1800-2400 and its analytic fallback elsewhere) for the planets,
# the Moon, delta T and sidereal time; python3-ephem for the planetary
# moons (make_moon_fixtures.py); npm astronomy-engine for Jupiter's moons
# over 1900-2100 (make_galilean_fixture.js); npm astronomia for the IAU 1982
# mean sidereal time (make_sidereal_fixture.js). Each file starts with the
# command that made it; the rest is the program's output as it came.
#   apt-get install swetest swe-basic-data python3-ephem nodejs npm
#   npm install --prefix /tmp/astro astronomy-engine@2.1.19 astronomia@4.3.0
#   sh tests/plan404/make_fixtures.sh /tmp/astro/node_modules/astronomy-engine \
#       /tmp/astro/node_modules/astronomia
set -e
AE=${1:-/tmp/astro/node_modules/astronomy-engine}
AM=${2:-/tmp/astro/node_modules/astronomia}
cd "$(dirname "$0")/fixtures"
E="-edir/usr/share/libswe/ephe"
run() {
    out=$1; shift
    { echo "# swetest $*"; swetest "$@"; } >"$out"
}
# 300 dates, 1900-2100, Terrestrial Time: heliocentric planets and Earth,
# geocentric Moon, geometric, J2000 ecliptic and equinox.
run planets_1900_2100.txt $E -eswe -bj2415020.5 -n300 -s243.49 -p23456789C -hel -j2000 -true -noaberr -nodefl -fPJlbR -head
# Fitting dates of the Uranus and Neptune correction (plan404vsopfix.py):
# 1810 dates 121 days apart over 1800-2399, all at 0.25 of a day, apart
# from every date of the two planet tables (the tool checks it).
run uranus_neptune_fit.txt $E -eswe -bj2378500.25 -n1810 -s121 -p78 -hel -j2000 -true -noaberr -nodefl -fPJlbR -head
run moon_1900_2100.txt $E -eswe -bj2415020.5 -n300 -s243.49 -p1 -j2000 -true -noaberr -nodefl -fPJlbR -head
# Coarse check over -1000..3000 with the analytic ephemeris (81 dates, 50 years apart).
run planets_coarse.txt $E -emos -bj1355818.5 -n81 -s18262.5 -p23456789C -hel -j2000 -true -noaberr -nodefl -fPJlbR -head
run moon_coarse.txt $E -emos -bj1355818.5 -n81 -s18262.5 -p1 -j2000 -true -noaberr -nodefl -fPJlbR -head
# The Moon for Universal Time input, 1900-2005 (exercises delta T).
run moon_ut_1900_2005.txt $E -eswe -ut -bj2415020.5 -n100 -s383.51 -p1 -j2000 -true -noaberr -nodefl -fPJlbR -head
# Delta T (seconds) and apparent sidereal time with nutation and true
# obliquity, Universal Time input.
run deltat.txt $E -eswe -ut -bj2415020.5 -n124 -s365.25 -pq -fPJl -head
run sidereal.txt $E -eswe -ut -bj2415020.5 -n300 -s243.49 -pxno -fPJlb -head
/usr/bin/python3 ../make_moon_fixtures.py
node ../make_galilean_fixture.js "$AE" >galilean_l12.txt
node ../make_sidereal_fixture.js "$AM" >sidereal_iau1982.txt
