// Accuracy of the plan404 theories against outside reference tables, at
// the level of Terrestrial Time (the exported routines add delta T, which
// is checked on its own here). Each case states its tolerance and unit; the
// measured figures are printed as "ACCURACY" lines.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "p404_fixture.h"
#include "p404_internal.h"
#include "p404_vsopfix_data.h"

using p404test::angleDiffDeg;
using p404test::readRows;
using p404test::report;
using p404test::Row;
using p404test::Stats;

namespace {

int planetNumber(const std::string &name)
{
    static const std::map<std::string, int> numbers = {{"Mercury", 1}, {"Venus", 2},  {"Earth", 3},  {"Mars", 4},
                                                       {"Jupiter", 5}, {"Saturn", 6}, {"Uranus", 7}, {"Neptune", 8}};
    auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

struct PlanetErrors {
    Stats lon, lat, dist; // arcseconds, arcseconds, 1e-6 AU
};

// Compares every planet line of a swetest table (TT, heliocentric, J2000).
std::map<int, PlanetErrors> planetErrors(const char *file)
{
    std::map<int, PlanetErrors> errors;
    for (const Row &row : readRows(file)) {
        int planet = planetNumber(row.name);
        if (!planet || row.values.size() < 4)
            continue;
        double lon, lat, r;
        p404::vsopSpherical(planet, row.values[0], &lon, &lat, &r);
        PlanetErrors &e = errors[planet];
        e.lon.add(angleDiffDeg(lon / p404::kDeg, row.values[1]) * 3600.0);
        e.lat.add((lat / p404::kDeg - row.values[2]) * 3600.0);
        e.dist.add((r - row.values[3]) * 1e6);
    }
    return errors;
}

const char *kPlanetNames[9] = {"", "Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};

} // namespace

// Planets and the Earth, 1900-2100. The budget is 1 arcsecond in
// heliocentric longitude and latitude. VSOP87 alone (fitted to DE200) drifts
// from the modern DE431 reference by up to 1.5 and 2.2 arcseconds for Uranus
// and Neptune; the correction fitted on other dates (1800-2399) brings them
// to about 0.2 arcsecond and their distances from 70 to about 16e-6 AU.
// Limits sit just above the measured figures. Distances in 1e-6 AU.
TEST(Plan404Theory, PlanetsWithinOneArcsecond1900To2100)
{
    //                       Mer  Ven  Ear  Mar  Jup  Sat  Ura  Nep
    const double lonTol[9] = {0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.25, 0.18};
    const double distTol[9] = {0, 0.5, 0.5, 0.7, 1.3, 4.0, 10.0, 17.0, 17.0};
    auto errors = planetErrors("planets_1900_2100.txt");
    ASSERT_EQ(errors.size(), 8u) << "fixture planets_1900_2100.txt missing or incomplete";
    for (int p = 1; p <= 8; ++p) {
        const PlanetErrors &e = errors[p];
        std::string name = std::string(kPlanetNames[p]) + " 1900-2100";
        report((name + " longitude").c_str(), "arcsec", e.lon);
        report((name + " latitude").c_str(), "arcsec", e.lat);
        report((name + " distance").c_str(), "1e-6 AU", e.dist);
        EXPECT_EQ(e.lon.n, 300) << name;
        EXPECT_EQ(e.lon.nonFinite + e.lat.nonFinite + e.dist.nonFinite, 0) << name;
        EXPECT_LT(e.lon.max, lonTol[p]) << name << " longitude, arcsec";
        EXPECT_LT(e.lat.max, 1.0) << name << " latitude, arcsec";
        EXPECT_LT(e.dist.max, distTol[p]) << name << " distance, 1e-6 AU";
    }
}

// -1000..3000 against the analytic ephemeris: a coarse check that the
// truncated series stay near the truth far from J2000.
// Limits per planet in arcseconds of longitude, just above the measured.
TEST(Plan404Theory, PlanetsCoarseMinus1000To3000)
{
    const double lonTol[9] = {0, 2.5, 2.0, 1.5, 5.0, 15.0, 30.0, 65.0, 100.0};
    auto errors = planetErrors("planets_coarse.txt");
    ASSERT_EQ(errors.size(), 8u) << "fixture planets_coarse.txt missing or incomplete";
    for (int p = 1; p <= 8; ++p) {
        const PlanetErrors &e = errors[p];
        std::string name = std::string(kPlanetNames[p]) + " -1000..3000";
        report((name + " longitude").c_str(), "arcsec", e.lon);
        report((name + " latitude").c_str(), "arcsec", e.lat);
        report((name + " distance").c_str(), "1e-6 AU", e.dist);
        EXPECT_EQ(e.lon.n, 81) << name;
        EXPECT_EQ(e.lon.nonFinite + e.lat.nonFinite + e.dist.nonFinite, 0) << name;
        EXPECT_LT(e.lon.max, lonTol[p]) << name << " longitude, arcsec";
        EXPECT_LT(e.lat.max, 2.5) << name << " latitude, arcsec";
    }
}

// The Uranus and Neptune correction has no step where its fitted span ends
// nor where it has faded out: across each join the position moves as it
// does around it, and the correction's rate is the same on both sides.
// Beyond the fade the correction is zero, for any day.
TEST(Plan404Theory, UranusNeptuneCorrectionJoinsWithoutSteps)
{
    using p404::kVsopFixEnd;
    using p404::kVsopFixFade;
    using p404::kVsopFixStart;
    const double joins[4] = {kVsopFixStart - kVsopFixFade, kVsopFixStart, kVsopFixEnd,
                             kVsopFixEnd + kVsopFixFade}; // centuries from J2000
    const double h = 0.01;                                // days
    for (int planet = 7; planet <= 8; ++planet) {
        for (int j = 0; j < 4; ++j) {
            const double jd = p404::kJ2000 + joins[j] * 36525.0;
            std::string where = std::string(kPlanetNames[planet]) + " at JD " + std::to_string(jd);
            // Longitude and latitude at jd-2h, jd-h, jd+h, jd+2h (arcsec): a
            // step S across jd adds S to the middle difference.
            double lon[4], lat[4];
            const double at[4] = {-2 * h, -h, h, 2 * h};
            for (int k = 0; k < 4; ++k) {
                double l, b, r;
                p404::vsopSpherical(planet, jd + at[k], &l, &b, &r);
                lon[k] = l / p404::kArcsec;
                lat[k] = b / p404::kArcsec;
            }
            auto move = [](const double *a, int from, int to) {
                return std::remainder(a[to] - a[from], 1296000.0); // across 0/360
            };
            EXPECT_NEAR(move(lon, 1, 2), move(lon, 0, 1) + move(lon, 2, 3), 1e-4) << where;
            EXPECT_NEAR(move(lat, 1, 2), move(lat, 0, 1) + move(lat, 2, 3), 1e-4) << where;
            // The correction's own rate (arcsec per day) a day either side.
            double c[3], unused1, unused2;
            for (int k = 0; k < 3; ++k) {
                p404::vsopFixOffsets(planet, jd + (k - 1), &c[k], &unused1, &unused2);
                c[k] /= p404::kArcsec;
            }
            EXPECT_NEAR(c[1] - c[0], c[2] - c[1], 2e-6) << where << ", rate of the correction";
            if (j == 1 || j == 2) {
                EXPECT_GT(std::fabs(c[1]), 0.05) << where << ": no correction to join";
            }
        }
        const double outside[5] = {p404::kJ2000 + (joins[0] - 0.01) * 36525.0,
                                   p404::kJ2000 + (joins[3] + 0.01) * 36525.0, -1e12, 1e12, NAN};
        for (double jd : outside) {
            double dl = 1, db = 1, dr = 1;
            p404::vsopFixOffsets(planet, jd, &dl, &db, &dr);
            EXPECT_EQ(dl, 0.0) << kPlanetNames[planet] << " at JD " << jd;
            EXPECT_EQ(db, 0.0);
            EXPECT_EQ(dr, 0.0);
        }
    }
}

namespace {

struct MoonErrors {
    Stats lon, lat, sep, dist; // arcsec, arcsec, arcsec, km
};

MoonErrors moonErrors(const char *file)
{
    MoonErrors e;
    for (const Row &row : readRows(file)) {
        if (row.name != "Moon" || row.values.size() < 4)
            continue;
        double lon, lat, rKm;
        p404::moonSpherical(row.values[0], &lon, &lat, &rKm);
        double dl = angleDiffDeg(lon / p404::kDeg, row.values[1]);
        double db = lat / p404::kDeg - row.values[2];
        e.lon.add(dl * 3600.0);
        e.lat.add(db * 3600.0);
        e.sep.add(std::hypot(dl * std::cos(lat), db) * 3600.0);
        e.dist.add(rKm - row.values[3] * p404::kAuKm);
    }
    return e;
}

} // namespace

// The geocentric Moon, 1900-2100: the budget is 10 arcseconds; the limits
// sit just above the measured 0.2 arcsecond and 0.25 km.
TEST(Plan404Theory, MoonWithinTenArcseconds1900To2100)
{
    MoonErrors e = moonErrors("moon_1900_2100.txt");
    report("Moon 1900-2100 longitude", "arcsec", e.lon);
    report("Moon 1900-2100 latitude", "arcsec", e.lat);
    report("Moon 1900-2100 separation", "arcsec", e.sep);
    report("Moon 1900-2100 distance", "km", e.dist);
    EXPECT_EQ(e.lon.n, 300);
    EXPECT_EQ(e.lon.nonFinite + e.lat.nonFinite + e.dist.nonFinite, 0);
    EXPECT_LT(e.sep.max, 0.5) << "arcsec";
    EXPECT_LT(e.dist.max, 0.5) << "km";
}

// -1000..3000: coarse; the lunar theory is fitted to modern observations.
TEST(Plan404Theory, MoonCoarseMinus1000To3000)
{
    MoonErrors e = moonErrors("moon_coarse.txt");
    report("Moon -1000..3000 separation", "arcsec", e.sep);
    report("Moon -1000..3000 distance", "km", e.dist);
    EXPECT_EQ(e.sep.n, 81);
    EXPECT_EQ(e.sep.nonFinite + e.dist.nonFinite, 0);
    EXPECT_LT(e.sep.max, 80.0) << "arcsec";
}

// Delta T against the reference's observed values: within 1.15 s over
// 1900-2005 (before 1973 the polynomials smooth the decade fluctuations of
// the Earth's rotation), within 0.015 s over 2005-2023 (the observed
// table; the two sources round and smooth differently).
TEST(Plan404Theory, DeltaTFollowsObservations)
{
    Stats past, recent;
    for (const Row &row : readRows("deltat.txt")) {
        if (row.name != "Delta T" || row.values.size() < 2)
            continue;
        double e = p404::deltaT(row.values[0]) - row.values[1];
        (row.values[0] < 2453371.5 ? past : recent).add(e); // 2005 Jan 1
    }
    report("delta T 1900-2005", "s", past);
    report("delta T 2005-2023", "s", recent);
    EXPECT_EQ(past.n + recent.n, 124);
    EXPECT_EQ(past.nonFinite + recent.nonFinite, 0);
    EXPECT_LT(past.max, 1.15) << "s";
    EXPECT_LT(recent.max, 0.015) << "s";
}

// Delta T has no step where the observed table meets the polynomials (1973
// Feb, 2023 May) nor at 2050, and stays on the long-term model's side of
// the observed 69 s after the table: between the last observed value and
// the 2005-2050 polynomial in 2030 (two ends 1 s apart would make the Moon
// jump by half an arcsecond).
TEST(Plan404Theory, DeltaTJoinsWithoutSteps)
{
    const double joins[3] = {2441714.5, 2460065.5, 2469807.5}; // 1973 Feb 1, 2023 May 1, 2050 Jan 1
    for (double jd : joins) {
        double before = p404::deltaT(jd - 1e-4), after = p404::deltaT(jd + 1e-4);
        EXPECT_NEAR(before, after, 1e-3) << "step at JD " << jd << ", s";
    }
    double y2030 = p404::deltaT(2462502.5);
    EXPECT_GT(y2030, 69.1) << "s";
    EXPECT_LT(y2030, 62.92 + 0.32217 * 30.0 + 0.005589 * 900.0) << "s";
}

// Mean sidereal time, 1900-2050: the reference prints apparent sidereal
// time, from which its equation of the equinoxes (nutation in longitude
// times the cosine of the true obliquity) is taken off. The reference uses
// the IAU 2006 expression, which departs from IAU 1982 by 0.018 s per
// century (0.019 s at 1900); after 2050 it switches to a long-term model
// (a 0.13 s step), so later dates are not compared. Within 0.02 s.
TEST(Plan404Theory, MeanSiderealTime)
{
    std::vector<Row> rows = readRows("sidereal.txt");
    Stats s;
    for (size_t i = 0; i + 2 < rows.size(); ++i) {
        if (rows[i].name != "Sidereal Time")
            continue;
        if (rows[i].values[0] > 2469807.5)
            break; // 2050 Jan 1
        const Row &nut = rows[i + 1];
        const Row &obl = rows[i + 2];
        ASSERT_EQ(nut.name, "Nutation");
        ASSERT_EQ(obl.name, "Ecl. Obl.");
        double jd = rows[i].values[0];
        double gast = rows[i].values[1];
        double gmstRef = gast - nut.values[1] * std::cos(obl.values[1] * p404::kDeg);
        double d = angleDiffDeg(p404::gmstSeconds(jd) / 240.0, gmstRef) * 240.0;
        s.add(d);
    }
    report("mean sidereal time 1900-2050", "s", s);
    EXPECT_EQ(s.n, 226);
    EXPECT_EQ(s.nonFinite, 0);
    EXPECT_LT(s.max, 0.02) << "s";
}

// Mean sidereal time against an IAU 1982 reference (the expression the
// library implements): 300 dates over 1900-2100 and 81 over -1000..3000,
// and the two worked examples of Meeus, Astronomical Algorithms (2nd ed.),
// 12.a and 12.b. The budget is 0.01 s; both sides are the same expression,
// so anything beyond rounding is a fault.
TEST(Plan404Theory, MeanSiderealTimeIau1982)
{
    Stats modern, coarse; // the file's first 300 rows, then the other 81
    for (const Row &row : readRows("sidereal_iau1982.txt")) {
        if (row.name != "GMST" || row.values.size() < 2)
            continue;
        double jd = row.values[0];
        double d = angleDiffDeg(p404::gmstSeconds(jd) / 240.0, row.values[1] / 240.0) * 240.0;
        (modern.n + modern.nonFinite < 300 ? modern : coarse).add(d);
    }
    report("mean sidereal time IAU 1982, 1900-2100", "s", modern);
    report("mean sidereal time IAU 1982, -1000..3000", "s", coarse);
    EXPECT_EQ(modern.n, 300);
    EXPECT_EQ(coarse.n, 81);
    EXPECT_EQ(modern.nonFinite + coarse.nonFinite, 0);
    EXPECT_LT(modern.max, 0.001) << "s";
    EXPECT_LT(coarse.max, 0.001) << "s";

    struct Published {
        double jd, seconds;
    };
    const Published examples[] = {
        {2446895.5, 13 * 3600.0 + 10 * 60.0 + 46.3668},    // 1987 Apr 10, 0h UT
        {2446896.30625, 8 * 3600.0 + 34 * 60.0 + 57.0896}, // 1987 Apr 10, 19:21 UT
    };
    for (const Published &e : examples)
        EXPECT_NEAR(p404::gmstSeconds(e.jd), e.seconds, 0.0005) << "JD " << e.jd;
}

namespace {

const double kAuKm = 149597870.7;
const double kLightDaysPerAu = 499.00478384 / 86400.0;
const double kEps2000 = 23.4392911 * p404::kDeg;
// The reference's satellite ephemerides come in two pieces that meet here
// (2021 Jan 1, 0h); the moons' figures are kept apart for each piece.
const double kPieceJd = 2459215.5;

// J2000 ecliptic to J2000 equator.
p404::Vec3 toEquator(p404::Vec3 v)
{
    return p404::Vec3{v.x, v.y * std::cos(kEps2000) - v.z * std::sin(kEps2000),
                      v.y * std::sin(kEps2000) + v.z * std::cos(kEps2000)};
}

using MoonFn = bool (*)(int n, double jdTt, p404::Vec3 *out);

bool jupiterFn(int n, double jdTt, p404::Vec3 *out)
{
    p404::Vec3 all[4];
    p404::jupiterMoons(jdTt, all);
    *out = all[n - 1];
    return n >= 1 && n <= 4;
}

// A table of python3-ephem (make_moon_fixtures.py says how its numbers are
// read): per row the day, the offsets x (east), y (south), z (towards the
// Earth) in units of the planet's angular radius times its distance, the
// planet's astrometric J2000 direction, distance and angular radius. Its
// satellite ephemerides take the day as dynamical time, and give each moon
// at the time its light left it.
struct MoonSet {
    const char *file;
    const char *names[8];
    double radiusKm; // plan404's radius of the parent: the unit of our vectors
    double refScale; // the reference's offsets are this many times too large
};

// Sky-plane and line-of-sight errors (parent radii) of each moon, for the
// reference's two pieces.
struct SatErrors {
    Stats sky[2], depth[2];
};

int ephemSatErrors(const MoonSet &c, MoonFn fn, int firstNumber, SatErrors *errors)
{
    int rows = 0;
    for (const Row &row : readRows(c.file)) {
        if (row.values.size() < 8)
            continue;
        int n = -1;
        for (int k = 0; k < 8 && c.names[k]; ++k)
            if (row.name == c.names[k])
                n = k;
        if (n < 0)
            continue;
        double jd = row.values[0], ra = row.values[4], dec = row.values[5], delta = row.values[6];
        double unitKm = row.values[7] * delta * kAuKm / c.refScale;
        double ux = std::cos(dec) * std::cos(ra), uy = std::cos(dec) * std::sin(ra), uz = std::sin(dec);
        double ex = -std::sin(ra), ey = std::cos(ra);
        double nx = -std::sin(dec) * std::cos(ra), ny = -std::sin(dec) * std::sin(ra), nz = std::cos(dec);
        // Two passes: the moon's own light time depends on its depth.
        double east = 0.0, north = 0.0, towards = 0.0;
        for (int pass = 0; pass < 2; ++pass) {
            double t = jd - (delta - towards / kAuKm) * kLightDaysPerAu;
            p404::Vec3 v;
            if (!fn(firstNumber + n, t, &v))
                return -1;
            v = toEquator(v);
            east = (ex * v.x + ey * v.y) * c.radiusKm;
            north = (nx * v.x + ny * v.y + nz * v.z) * c.radiusKm;
            towards = -(ux * v.x + uy * v.y + uz * v.z) * c.radiusKm;
        }
        double de = east - row.values[1] * unitKm, dn = north + row.values[2] * unitKm;
        int piece = jd < kPieceJd ? 0 : 1;
        errors[n].sky[piece].add(std::hypot(de, dn) / c.radiusKm);
        errors[n].depth[piece].add((towards - row.values[3] * unitKm) / c.radiusKm);
        ++rows;
    }
    return rows;
}

// Checks each moon's sky-plane error in each piece against its limit
// (limit[k][piece], in the unit; orbitRadius, if given, turns the errors
// into percent of the orbit radius).
void checkEphemMoons(const MoonSet &c, MoonFn fn, int firstNumber, const double (*limit)[2], const char *unit,
                     const double *orbitRadius)
{
    SatErrors errors[8];
    int rows = ephemSatErrors(c, fn, firstNumber, errors);
    ASSERT_GT(rows, 100) << c.file << " missing or empty";
    static const char *kPieces[2] = {"1999-2020", "2021-2039"};
    for (int k = 0; k < 8 && c.names[k]; ++k) {
        for (int piece = 0; piece < 2; ++piece) {
            Stats s = errors[k].sky[piece];
            Stats d = errors[k].depth[piece];
            if (orbitRadius) {
                double f = 100.0 / orbitRadius[k];
                s.max *= f;
                s.sumSq *= f * f;
                d.max *= f;
                d.sumSq *= f * f;
            }
            char what[96];
            std::snprintf(what, sizeof what, "%s %s sky plane", c.names[k], kPieces[piece]);
            report(what, unit, s);
            std::snprintf(what, sizeof what, "%s %s depth", c.names[k], kPieces[piece]);
            report(what, unit, d);
            EXPECT_EQ(s.nonFinite + d.nonFinite, 0) << c.names[k];
            EXPECT_GT(s.n, 50) << c.names[k];
            EXPECT_LT(s.max, limit[k][piece]) << c.names[k] << " " << kPieces[piece] << ", " << unit;
        }
    }
}

} // namespace

// Galilean moons against an independent modern theory (Lainey's L1.2, from
// npm astronomy-engine), 1900-2100, 300 dates, geometric positions at TT, in
// Jupiter radii: the error across the line of sight from the Earth (what the
// sky shows; the budget is 0.02) and the full 3-d error. E5 is fitted to
// observations up to 1997 and departs from L1.2 as time goes on: Ganymede
// and Callisto pass 0.02 after about 2030 (see ACCURACY.md).
TEST(Plan404Theory, GalileanMoonsAgainstL12)
{
    const char *names[4] = {"Io", "Europa", "Ganymede", "Callisto"};
    const double skyTol[4] = {0.012, 0.017, 0.042, 0.059};
    Stats sky[4], full[4];
    for (const Row &row : readRows("galilean_l12.txt")) {
        if (row.values.size() < 4)
            continue;
        for (int k = 0; k < 4; ++k) {
            if (row.name != names[k])
                continue;
            double jd = row.values[0];
            p404::Vec3 all[4];
            p404::jupiterMoons(jd, all);
            p404::Vec3 v = toEquator(all[k]);
            const double s = kAuKm / 71492.0;
            double d[3] = {v.x - row.values[1] * s, v.y - row.values[2] * s, v.z - row.values[3] * s};
            p404::Vec3 j = p404::vsopRect(5, jd), e = p404::vsopRect(3, jd);
            p404::Vec3 u = toEquator(p404::Vec3{j.x - e.x, j.y - e.y, j.z - e.z});
            double ul = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
            double along = (d[0] * u.x + d[1] * u.y + d[2] * u.z) / ul;
            double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            full[k].add(std::sqrt(d2));
            sky[k].add(std::sqrt(std::max(0.0, d2 - along * along)));
        }
    }
    for (int k = 0; k < 4; ++k) {
        report((std::string(names[k]) + " 1900-2100 vs L1.2, sky plane").c_str(), "Jupiter radii", sky[k]);
        report((std::string(names[k]) + " 1900-2100 vs L1.2, 3-d").c_str(), "Jupiter radii", full[k]);
        EXPECT_EQ(sky[k].n, 300) << names[k];
        EXPECT_EQ(sky[k].nonFinite, 0) << names[k];
        EXPECT_LT(sky[k].max, skyTol[k]) << names[k] << ", Jupiter radii";
    }
}

// Galilean moons against python3-ephem, 1999-2039 (150 dates): sky plane,
// Jupiter radii; the budget of 0.02 is met. The reference's own
// sub-intervals jump by up to 0.01 (Io) to 0.03 (Callisto) radii where they
// meet, which bounds what this comparison can show.
TEST(Plan404Theory, GalileanMoonsAgainstEphem)
{
    MoonSet c = {"jupiter_moons.txt", {"Io", "Europa", "Ganymede", "Callisto"}, 71492.0, 1.0};
    const double tol[4][2] = {{0.008, 0.008}, {0.011, 0.015}, {0.007, 0.02}, {0.013, 0.016}};
    checkEphemMoons(c, jupiterFn, 1, tol, "Jupiter radii", nullptr);
}

// Saturn's moons against python3-ephem, 1999-2039 (150 dates): sky plane,
// Saturn radii. The budget of 0.05 is met by every moon on the reference's
// first piece (1999-2020; Hyperion 0.041 with its fitted longitude offset,
// 0.062 without). On its second piece Hyperion (0.41) and Iapetus (0.14)
// miss it. For Iapetus the reference is at fault there: its 100-day
// sub-intervals jump by up to 0.17 radii, and no orbit under Saturn's and
// Titan's pull follows it better than 0.06 radii RMS over 320 days (0.015 on
// the first piece). For Hyperion the theory is: the second piece follows
// such an orbit to 0.01-0.02 radii RMS over 160-320 days, the first piece
// and the theory only to 0.10-0.12, for they lack Titan's short-period pull.
TEST(Plan404Theory, SaturnMoons)
{
    MoonSet c = {"saturn_moons.txt",
                 {"Mimas", "Enceladus", "Tethys", "Dione", "Rhea", "Titan", "Hyperion", "Iapetus"},
                 60268.0,
                 1.0};
    const double tol[8][2] = {{0.031, 0.047}, {0.017, 0.015}, {0.021, 0.018}, {0.026, 0.011},
                              {0.032, 0.025}, {0.023, 0.046}, {0.042, 0.41},  {0.022, 0.14}};
    checkEphemMoons(c, p404::saturnMoon, 1, tol, "Saturn radii", nullptr);
}

// Moons of Mars and Uranus against python3-ephem on its check dates (150,
// 1999-2039; the elements were fitted on other dates): sky plane, percent
// of the orbit radius. The budget of 1 % is met by Phobos, Deimos and
// Oberon, and by Umbriel and Titania on the reference's second piece only;
// Ariel reaches 2.2 % and Miranda 5.2 % (2.7 % and 5.9 % with free
// precession rates and without Miranda's three-body libration term). Most
// of what is left is the reference's own: it jumps where its sub-intervals
// meet, by up to 1.5 % (Phobos), 1.0 % (Deimos), 8.5 % (Miranda), 2.4 %
// (Ariel), 1.5 % (Umbriel), 0.7 % (Titania) and 1.2 % (Oberon) of the orbit
// radius, its errors follow the same pattern in every sub-interval, and
// mean elements fitted to its dense output piece by piece do little or no
// better on these dates (but for Deimos, whose pieces disagree by 0.6 %). The
// reference's Uranian offsets are 6.977 % too large: their mean motions and
// Kepler's third law with GM of Uranus give axes that much smaller (the
// same test on its Martian, Jovian and Saturnian offsets agrees within
// 0.05 %), so they are scaled down by that factor first.
TEST(Plan404Theory, MarsAndUranusMoons)
{
    MoonSet mars = {"mars_moons.txt", {"Phobos", "Deimos"}, 3389.92, 1.0};
    const double marsOrbit[2] = {9376.0 / 3389.92, 23458.0 / 3389.92};
    const double marsTol[2][2] = {{1.0, 0.72}, {0.35, 0.47}};
    checkEphemMoons(mars, p404::marsUranusMoon, 1, marsTol, "% of orbit radius", marsOrbit);
    MoonSet uranus = {"uranus_moons.txt", {"Miranda", "Ariel", "Umbriel", "Titania", "Oberon"}, 25559.0, 1.06977};
    const double uranusOrbit[5] = {129900.0 / 25559.0, 190900.0 / 25559.0, 266000.0 / 25559.0, 436300.0 / 25559.0,
                                   583500.0 / 25559.0};
    const double uranusTol[5][2] = {{5.25, 4.26}, {2.24, 1.07}, {1.8, 0.82}, {1.45, 0.58}, {0.85, 0.44}};
    checkEphemMoons(uranus, p404::marsUranusMoon, 3, uranusTol, "% of orbit radius", uranusOrbit);
}
