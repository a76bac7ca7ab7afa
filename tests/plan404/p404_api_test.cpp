// The nine routines of plan404 through the library the program links (the
// DLL and its import library on Windows): argument blocks, units, satellite
// numbers and factors, the UT time scale, finiteness over the program's
// year range, and the sky-brightness record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "p404_fixture.h"
#include "plan404.h"

using p404test::angleDiffDeg;
using p404test::readRows;
using p404test::report;
using p404test::Row;
using p404test::Stats;

namespace {

const double kDeg = 3.14159265358979323846 / 180.0;

Plan404Block block(double jd, int planet)
{
    Plan404Block b;
    std::memset(&b, 0, sizeof b);
    b.jd = jd;
    b.planet = planet;
    return b;
}

double length(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace

// The block: longitude in 0..2pi, rectangular copy consistent, heliocentric
// Earth at about 1 AU, the Moon in AU (56-64 Earth radii after the
// program's factor); unknown numbers fail with zero outputs.
TEST(Plan404Api, BlockUnitsAndPlanetNumbers)
{
    const double jd = 2460000.5;
    const double expectR[11] = {0, 0.39, 0.72, 1.0, 1.52, 5.2, 9.55, 19.2, 30.1, 0, 0};
    for (int p : {1, 2, 3, 4, 5, 6, 7, 8}) {
        Plan404Block b = block(jd, p);
        ASSERT_EQ(Plan404(&b), 0) << p;
        EXPECT_GE(b.longitude, 0.0);
        EXPECT_LT(b.longitude, 2.0 * 3.14159265358979323846);
        EXPECT_NEAR(b.distance, expectR[p], expectR[p] * 0.25) << "planet " << p << ", AU";
        EXPECT_NEAR(b.x, b.distance * std::cos(b.latitude) * std::cos(b.longitude), 1e-12);
        EXPECT_NEAR(b.z, b.distance * std::sin(b.latitude), 1e-12);
        EXPECT_EQ(b.planet, p);
    }
    Plan404Block moon = block(jd, PLAN404_MOON);
    ASSERT_EQ(Plan404(&moon), 0);
    double earthRadii = moon.distance * 23454.79106202955;
    EXPECT_GT(earthRadii, 55.0);
    EXPECT_LT(earthRadii, 64.0);
    for (int bad : {0, 9, 11, -1, 1000}) {
        Plan404Block b = block(jd, bad);
        b.longitude = b.distance = 7.0;
        EXPECT_EQ(Plan404(&b), -1) << bad;
        EXPECT_EQ(b.longitude, 0.0);
        EXPECT_EQ(b.distance, 0.0);
    }
    EXPECT_EQ(Plan404(nullptr), -1);
}

// The day passed in is UT: the Moon for UT input matches the reference
// (which applies its own delta T) within 2 arcseconds over 1900-2005, where
// a day taken as TT would be 15 to 35 arcseconds off.
TEST(Plan404Api, MoonForUniversalTime)
{
    Stats sep;
    for (const Row &row : readRows("moon_ut_1900_2005.txt")) {
        if (row.name != "Moon" || row.values.size() < 4)
            continue;
        Plan404Block b = block(row.values[0], PLAN404_MOON);
        ASSERT_EQ(Plan404(&b), 0);
        double dl = angleDiffDeg(b.longitude / kDeg, row.values[1]);
        double db = b.latitude / kDeg - row.values[2];
        sep.add(std::hypot(dl * std::cos(b.latitude), db) * 3600.0);
    }
    report("Moon from UT 1900-2005 separation", "arcsec", sep);
    EXPECT_EQ(sep.n, 100);
    EXPECT_EQ(sep.nonFinite, 0);
    EXPECT_LT(sep.max, 2.0) << "arcsec";
}

// Satellites: the mask selects which triples are written; the program's
// fixed factors turn the lengths into parent radii near each orbit's size.
TEST(Plan404Api, SatelliteNumbersMasksAndFactors)
{
    const double jd = 2458849.5;
    const double jupiterA[4] = {5.905, 9.397, 14.99, 26.36};
    for (int n = 1; n <= 4; ++n) {
        double xyz[4][3];
        for (auto &t : xyz)
            t[0] = t[1] = t[2] = 123.0;
        EXPECT_EQ(calc_jsat_loc(jd, xyz, 1 << (n - 1), 0), 1 << (n - 1));
        for (int k = 0; k < 4; ++k) {
            if (k == n - 1) {
                EXPECT_NEAR(length(xyz[k]) * PLAN404_JSAT_FACTOR, jupiterA[k], jupiterA[k] * 0.01) << n;
            } else {
                EXPECT_EQ(xyz[k][0], 123.0) << "triple " << k << " written for mask of " << n;
            }
        }
    }
    double all[4][3];
    EXPECT_EQ(calc_jsat_loc(jd, all, 0xFF, 0), 15);
    const double saturnA[9] = {0, 3.08, 3.95, 4.89, 6.26, 8.74, 20.25, 24.6, 59.1};
    const double saturnE[9] = {0, 0.03, 0.01, 0.01, 0.01, 0.01, 0.04, 0.15, 0.04};
    for (int n = 1; n <= 8; ++n) {
        double xyz[3];
        EXPECT_EQ(calc_ssat_loc(jd, xyz, n, 0), 0) << n;
        EXPECT_NEAR(length(xyz) * PLAN404_SSAT_FACTOR, saturnA[n], saturnA[n] * saturnE[n]) << n;
    }
    const double muA[8] = {0,
                           9376.0 / 3389.92,
                           23458.0 / 3389.92,
                           129900.0 / 25559.0,
                           190900.0 / 25559.0,
                           266000.0 / 25559.0,
                           436300.0 / 25559.0,
                           583500.0 / 25559.0};
    for (int n = 1; n <= 7; ++n) {
        double xyz[3];
        EXPECT_EQ(calc_mars_uranus_satell_loc(n, jd, xyz), 0) << n;
        EXPECT_NEAR(length(xyz) * PLAN404_MUSAT_FACTOR, muA[n], muA[n] * 0.02) << n;
    }
    for (int bad : {0, 9, -3}) {
        double xyz[3] = {5, 5, 5};
        EXPECT_EQ(calc_ssat_loc(jd, xyz, bad, 0), -1);
        EXPECT_EQ(length(xyz), 0.0);
    }
    for (int bad : {0, 8, -1}) {
        double xyz[3] = {5, 5, 5};
        EXPECT_EQ(calc_mars_uranus_satell_loc(bad, jd, xyz), -1);
        EXPECT_EQ(length(xyz), 0.0);
    }
}

// Local mean sidereal time in seconds: the IAU 1982 value at J2000.0, 240 s
// per degree of east longitude, always in 0..86400.
TEST(Plan404Api, SiderealTime)
{
    EXPECT_NEAR(sidrlt(2451545.0, 0.0), 67310.54841, 0.0005);
    const double jds[] = {2451545.0, 2415020.3, 2488069.9, 1355818.5, 3507000.25};
    const double lons[] = {0.0, 15.0, 90.0, -75.5, 180.0, -180.0, 359.9, 720.0};
    for (double jd : jds) {
        double base = sidrlt(jd, 0.0);
        for (double lon : lons) {
            double s = sidrlt(jd, lon);
            EXPECT_GE(s, 0.0);
            EXPECT_LT(s, 86400.0);
            double d = std::fmod(s - base - lon * 240.0, 86400.0);
            if (d < -43200.0)
                d += 86400.0;
            if (d > 43200.0)
                d -= 86400.0;
            EXPECT_NEAR(d, 0.0, 1e-6) << jd << " " << lon;
        }
    }
    // One sidereal day is 86164.09 s of UT.
    double a = sidrlt(2451545.0, 0.0), b = sidrlt(2451545.0 + 86164.0905 / 86400.0, 0.0);
    EXPECT_NEAR(b, a, 0.01);
}

// No routine returns NaN or a runaway value anywhere in the years the
// program lets a user set (-1100 to 4900), nor for absurd days.
TEST(Plan404Api, FiniteOverTheYearRange)
{
    const double jdFrom = 1319690.5; // -1100 Jan 1
    const double jdTo = 3511254.5;   // 4900 Jan 1
    int bad = 0;
    for (int k = 0; k <= 600; ++k) {
        double jd = jdFrom + (jdTo - jdFrom) * k / 600.0 + 0.37;
        for (int p : {1, 2, 3, 4, 5, 6, 7, 8, 10}) {
            Plan404Block b = block(jd, p);
            Plan404(&b);
            if (!std::isfinite(b.longitude + b.latitude + b.distance + b.x + b.y + b.z) || b.distance <= 0.0 ||
                b.distance > 60.0)
                ++bad;
        }
        double j[4][3];
        calc_jsat_loc(jd, j, 15, 0);
        for (auto &t : j)
            if (!std::isfinite(length(t)) || length(t) * PLAN404_JSAT_FACTOR > 40.0)
                ++bad;
        for (int n = 1; n <= 8; ++n) {
            double s[3];
            calc_ssat_loc(jd, s, n, 0);
            if (!std::isfinite(length(s)) || length(s) * PLAN404_SSAT_FACTOR > 80.0)
                ++bad;
        }
        for (int n = 1; n <= 7; ++n) {
            double m[3];
            calc_mars_uranus_satell_loc(n, jd, m);
            if (!std::isfinite(length(m)) || length(m) * PLAN404_MUSAT_FACTOR > 40.0)
                ++bad;
        }
        if (!std::isfinite(sidrlt(jd, 12.5)))
            ++bad;
    }
    EXPECT_EQ(bad, 0);
    for (double jd : {std::nan(""), -1e12, 1e12, HUGE_VAL}) {
        Plan404Block b = block(jd, 10);
        Plan404(&b);
        EXPECT_TRUE(std::isfinite(b.longitude + b.latitude + b.distance)) << jd;
        EXPECT_TRUE(std::isfinite(sidrlt(jd, 0.0))) << jd;
    }
}

namespace {

// A record of exactly 524 bytes followed by a guard the library must not
// touch.
struct GuardedRecord {
    Plan404SkyRecord r;
    unsigned char guard[16];
};

// Fills the program's fields: Sun and Moon zenith angles (degrees), Moon
// elongation (degrees), the observer and the date.
void setConditions(Plan404SkyRecord *r, double sunZenith, double moonZenith, double elongation)
{
    r->moonZenith = moonZenith * kDeg;
    r->sunZenith = sunZenith * kDeg;
    r->moonElongation = elongation * kDeg;
    r->height = 100.0;
    r->latitude = 48.0 * kDeg;
    r->temperature = 15.0;
    r->humidity = 40.0;
    r->year = 2005.0;
    r->month = 5.0;
    r->bandMask = 14;
}

// V-band brightness and limiting magnitude at a direction.
double evaluate(Plan404SkyRecord *r, double zenith, double moonDist, double sunDist, double *lim)
{
    r->zenith = zenith * kDeg;
    r->moonDistance = moonDist * kDeg;
    r->sunDistance = sunDist * kDeg;
    compute_sky_brightness(r);
    compute_extinction(r);
    double l = compute_limiting_mag(r);
    if (lim)
        *lim = l;
    return r->brightness[2];
}

} // namespace

// Dark moonless zenith: night-sky level and a naked-eye limit of 6-6.5;
// the record is 524 bytes, and the library leaves the program's fields and
// everything past the record alone.
TEST(Plan404Api, SkyDarkZenith)
{
    GuardedRecord g;
    std::memset(&g, 0, sizeof g);
    std::memset(g.guard, 0xA5, sizeof g.guard);
    EXPECT_EQ(sizeof(Plan404SkyRecord), 524u);
    setConditions(&g.r, 130.0, 120.0, 90.0);
    set_brightness_params(&g.r);
    unsigned char inputs[0x60];
    std::memcpy(inputs, &g.r, 0x48);
    double lim = 0.0;
    double v = evaluate(&g.r, 0.0, 120.0, 130.0, &lim);
    EXPECT_GT(v, 5e-14);
    EXPECT_LT(v, 2e-13);
    EXPECT_GE(lim, 6.0);
    EXPECT_LE(lim, 6.5);
    EXPECT_EQ(std::memcmp(inputs, &g.r, 0x48), 0) << "library changed the program's fields";
    for (unsigned char c : g.guard)
        EXPECT_EQ(c, 0xA5);
    // Bands outside the mask stay zero.
    EXPECT_EQ(g.r.brightness[0], 0.0);
    EXPECT_EQ(g.r.brightness[4], 0.0);
    EXPECT_GT(g.r.brightness[1], 0.0);
    EXPECT_GT(g.r.brightness[3], 0.0);
}

// Daylight: band 2 on the scale the dome expects (9.2e-6 is full
// intensity), blue above red, brighter near the Sun; stars invisible.
TEST(Plan404Api, SkyDaylight)
{
    Plan404SkyRecord r;
    std::memset(&r, 0, sizeof r);
    setConditions(&r, 40.0, 120.0, 90.0);
    set_brightness_params(&r);
    double lim = 0.0;
    double v90 = evaluate(&r, 50.0, 90.0, 90.0, &lim);
    EXPECT_GT(v90, 1e-7);
    EXPECT_LT(v90, 9.2e-6);
    EXPECT_GT(r.brightness[1], r.brightness[3]) << "daylight sky should be blue";
    EXPECT_LT(lim, 0.0);
    double v10 = evaluate(&r, 30.0, 90.0, 10.0, nullptr);
    EXPECT_GT(v10, 2.0 * v90);
    // Full intensity (255) is reached only close to the Sun.
    EXPECT_LT(std::sqrt(v90) * 84150.0, 255.0);
}

// Through twilight the zenith darkens steadily as the Sun sinks, from
// daylight to the night-sky level, and the limiting magnitude rises.
TEST(Plan404Api, SkyTwilightIsMonotonic)
{
    double prevV = HUGE_VAL, prevLim = -HUGE_VAL;
    for (double alt : {20.0, 5.0, 0.0, -3.0, -6.0, -9.0, -12.0, -15.0, -18.0}) {
        Plan404SkyRecord r;
        std::memset(&r, 0, sizeof r);
        setConditions(&r, 90.0 - alt, 120.0, 90.0);
        set_brightness_params(&r);
        double lim = 0.0;
        double v = evaluate(&r, 0.0, 120.0, 90.0 - alt, &lim);
        EXPECT_TRUE(std::isfinite(v) && std::isfinite(lim)) << alt;
        EXPECT_LT(v, prevV) << "sun altitude " << alt;
        EXPECT_GE(lim, prevLim) << "sun altitude " << alt;
        prevV = v;
        prevLim = lim;
    }
    EXPECT_GT(prevLim, 5.5);
}

// The Moon brightens the sky, more when full and near it; a Moon below the
// horizon adds nothing.
TEST(Plan404Api, SkyMoonlight)
{
    Plan404SkyRecord r;
    std::memset(&r, 0, sizeof r);
    setConditions(&r, 130.0, 120.0, 180.0);
    set_brightness_params(&r);
    double dark = evaluate(&r, 0.0, 60.0, 130.0, nullptr);
    setConditions(&r, 130.0, 40.0, 180.0); // full Moon up
    set_brightness_params(&r);
    double lim = 0.0;
    double full = evaluate(&r, 0.0, 40.0, 130.0, &lim);
    double nearMoon = evaluate(&r, 20.0, 5.0, 130.0, nullptr);
    setConditions(&r, 130.0, 40.0, 60.0); // crescent
    set_brightness_params(&r);
    double crescent = evaluate(&r, 0.0, 40.0, 130.0, nullptr);
    EXPECT_GT(full, 5.0 * dark);
    EXPECT_GT(nearMoon, full);
    EXPECT_GT(full, crescent);
    EXPECT_GT(crescent, dark);
    EXPECT_LT(lim, 6.0);
    EXPECT_GT(lim, 3.0);
}

// Out-of-range inputs stay finite: saturated humidity (the aerosol term's
// log(humidity/100) would divide by zero), a direction below the horizon,
// zero distances to the Sun and the Moon, NaN fields.
TEST(Plan404Api, SkyOddInputsStayFinite)
{
    const double humidities[] = {100.0, 0.0, -5.0, 150.0};
    for (double rh : humidities) {
        Plan404SkyRecord r;
        std::memset(&r, 0, sizeof r);
        setConditions(&r, 60.0, 60.0, 0.0);
        r.humidity = rh;
        set_brightness_params(&r);
        double lim = 0.0;
        double v = evaluate(&r, 100.0, 0.0, 0.0, &lim);
        EXPECT_TRUE(std::isfinite(v)) << rh;
        EXPECT_TRUE(std::isfinite(lim)) << rh;
        for (double k : r.extinction)
            EXPECT_TRUE(std::isfinite(k)) << rh;
    }
    Plan404SkyRecord r;
    std::memset(&r, 0, sizeof r);
    setConditions(&r, 60.0, 60.0, 0.0);
    r.height = std::nan("");
    r.year = std::nan("");
    set_brightness_params(&r);
    r.zenith = std::nan("");
    compute_sky_brightness(&r);
    compute_extinction(&r);
    EXPECT_TRUE(std::isfinite(compute_limiting_mag(&r)));
    for (int b = 1; b <= 3; ++b)
        EXPECT_TRUE(std::isfinite(r.brightness[b])) << b;
}
