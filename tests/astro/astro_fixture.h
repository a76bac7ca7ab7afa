// Shared helpers of the astronomy tests: the reference tables made by
// make_fixtures.sh (read as they came), the solar-system records the body
// file would build, and error statistics.
#ifndef HALCYRA_TESTS_ASTRO_FIXTURE_H
#define HALCYRA_TESTS_ASTRO_FIXTURE_H

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "astro_coords.h"
#include "astro_orbit.h"
#include "astro_time.h"
#include "reference_table.h"

namespace astrotest {

const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180.0;

// One block of swetest output: the command's arguments and its lines.
struct Block {
    std::string command;
    std::vector<std::string> lines;

    // The text after "-<key>" of the first argument that starts with it.
    std::string arg(const char *key) const
    {
        std::string k = std::string(" -") + key;
        size_t at = command.find(k);
        if (at == std::string::npos)
            return "";
        at += k.size();
        size_t end = command.find(' ', at);
        return command.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
};

inline std::string fixturePath(const char *name) { return std::string(ASTRO_FIXTURE_DIR) + "/" + name; }

// Blocks of a fixture file: each starts at a "# swetest" or "# /usr/bin"
// line; other comment lines belong to the block they are in.
inline std::vector<Block> readBlocks(const char *name)
{
    std::vector<Block> blocks;
    for (const std::string &line : reftable::readLines(fixturePath(name))) {
        if (line.compare(0, 9, "# swetest") == 0 || line.compare(0, 10, "# /usr/bin") == 0)
            blocks.push_back(Block{line, {}});
        else if (!blocks.empty() && !line.empty())
            blocks.back().lines.push_back(line);
    }
    return blocks;
}

// The reference tables' one reader: its rows and its tokens.
using reftable::parseRow;
using reftable::Row;

inline std::vector<std::string> split(const std::string &s, const char *separators = " \t")
{
    return reftable::tokens(s, separators);
}

// An observing place from "-topo" or "-geopos": degrees east, degrees, metres.
struct Place {
    double lonDeg = 0, latDeg = 0, height = 0;
};

inline Place parsePlace(const std::string &text)
{
    Place p;
    std::vector<std::string> parts = split(text, ",");
    if (parts.size() == 3) {
        p.lonDeg = atof(parts[0].c_str());
        p.latDeg = atof(parts[1].c_str());
        p.height = atof(parts[2].c_str());
    }
    return p;
}

// Julian day (UT) of 00:00 of a swetest date "d.m.yyyy".
inline double dateJd(const std::string &text)
{
    std::vector<std::string> parts = split(text, ".");
    if (parts.size() != 3)
        return 0.0;
    return astro_JulianDay(atoi(parts[2].c_str()), atoi(parts[1].c_str()), atoi(parts[0].c_str()), 0.0);
}

// Hours of a swetest time "hh:mm:ss.s".
inline double clockHours(const std::string &text)
{
    std::vector<std::string> parts = split(text, ":");
    if (parts.size() != 3)
        return -1.0;
    return atof(parts[0].c_str()) + atof(parts[1].c_str()) / 60.0 + atof(parts[2].c_str()) / 3600.0;
}

// Error statistics of one quantity; non-finite values are counted apart.
struct Stats {
    int n = 0;
    int nonFinite = 0;
    double max = 0.0;
    double sumSq = 0.0;
    std::string worst;

    void add(double error, const std::string &what = "")
    {
        if (!isfinite(error)) {
            ++nonFinite;
            return;
        }
        ++n;
        double a = fabs(error);
        if (a > max) {
            max = a;
            worst = what;
        }
        sumSq += error * error;
    }
    double rms() const { return n ? sqrt(sumSq / n) : 0.0; }
};

inline void report(const char *what, const char *unit, const Stats &s)
{
    printf("[ measured ] %-44s n=%4d max %9.4g rms %9.4g %s%s%s\n", what, s.n, s.max, s.rms(), unit,
           s.worst.empty() ? "" : "  worst: ", s.worst.c_str());
}

// Difference of two angles in degrees, in -180..180.
inline double angleDiffDeg(double a, double b)
{
    double d = fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// The solar system as the body file builds it: the planets through
// plan404's theories (heliocentric, scale 1), the Earth at index 2 with
// the J2000 obliquity (no rate: places stay in the J2000 frame), the Moon
// at index 9 with the Earth as parent, and the planets' moons after them
// with their parent's radius in AU as scale. Body radii are those of
// plan404.h for the four parents.
struct SolarSystem {
    enum {
        MERCURY,
        VENUS,
        EARTH,
        MARS,
        JUPITER,
        SATURN,
        URANUS,
        NEPTUNE,
        PLUTO,
        MOON,
        IO,
        EUROPA,
        GANYMEDE,
        CALLISTO,
        MIMAS,
        ENCELADUS,
        TETHYS,
        DIONE,
        RHEA,
        TITAN,
        HYPERION,
        IAPETUS,
        PHOBOS,
        DEIMOS,
        MIRANDA,
        ARIEL,
        UMBRIEL,
        TITANIA,
        OBERON,
        COUNT
    };
    OrbitElements body[COUNT];

    SolarSystem()
    {
        static const char *kNames[COUNT] = {"Mercury",  "Venus",    "Earth",    "Mars",      "Jupiter", "Saturn",
                                            "Uranus",   "Neptune",  "Pluto",    "Moon",      "Io",      "Europa",
                                            "Ganymede", "Callisto", "Mimas",    "Enceladus", "Tethys",  "Dione",
                                            "Rhea",     "Titan",    "Hyperion", "Iapetus",   "Phobos",  "Deimos",
                                            "Miranda",  "Ariel",    "Umbriel",  "Titania",   "Oberon"};
        static const double kRadiusKm[COUNT] = {2439.7, 6051.8, 6378.137, 3389.92, 71492.0, 60268.0, 25559.0, 24764.0,
                                                1188.3, 1737.4, 1821.6,   1560.8,  2634.1,  2410.3,  198.2,   252.1,
                                                531.1,  561.4,  763.8,    2574.7,  135.0,   734.5,   11.3,    6.2,
                                                235.8,  578.9,  584.7,    788.9,   761.4};
        for (int i = 0; i < COUNT; ++i) {
            orbit_Construct(&body[i]);
            snprintf(body[i].name, sizeof body[i].name, "%s", kNames[i]);
            body[i].tableIndex = i;
            body[i].radius = kRadiusKm[i] * ASTRO_KM_TO_AU;
            body[i].scale = 1.0;
        }
        for (int i = MERCURY; i <= NEPTUNE; ++i)
            body[i].planetTheory = i + 1;
        body[PLUTO].planetTheory = 0; // no theory: stays at the Sun with empty elements
        body[EARTH].obliquity = 23.4392911 * ASTRO_DEGREE;
        body[MOON].planetTheory = ASTRO_THEORY_MOON;
        attach(MOON, EARTH);
        for (int n = 0; n < 4; ++n) {
            body[IO + n].jupiterMoon = n + 1;
            attach(IO + n, JUPITER);
        }
        for (int n = 0; n < 8; ++n) {
            body[MIMAS + n].saturnMoon = n + 1;
            attach(MIMAS + n, SATURN);
        }
        for (int n = 0; n < 7; ++n) {
            body[PHOBOS + n].marsUranusMoon = n + 1;
            attach(PHOBOS + n, n < 2 ? MARS : URANUS);
        }
    }

    void attach(int moon, int parent)
    {
        body[moon].parent = &body[parent];
        body[moon].parentIndex = parent;
        body[moon].scale = body[parent].radius;
    }

    OrbitElements *earth() { return &body[EARTH]; }
};

// Day count of a Julian day (UT).
inline double dayOf(double jd) { return jd - ASTRO_DAY_COUNT_EPOCH; }

// A heliocentric Kepler orbit in the ecliptic (node and perihelion 0) with
// its mean anomaly at day 0.
inline OrbitElements keplerOrbit(double a, double e, double meanAnomaly, double meanMotion)
{
    OrbitElements el;
    orbit_Construct(&el);
    el.scale = 1.0;
    el.semiMajorAxis = a;
    el.eccentricity = e;
    el.meanAnomaly = meanAnomaly;
    el.meanMotion = meanMotion;
    return el;
}

} // namespace astrotest

#endif
