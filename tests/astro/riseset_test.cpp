// Rise, transit and set on worked days, phase and magnitude, integer
// powers, the shadow cones and the line-sphere intersection.
#include <gtest/gtest.h>

#include <limits.h>
#include <math.h>

#include "astro_fixture.h"
#include "astro_riseset.h"

using namespace astrotest;

namespace {

struct Events {
    double rise, set, transit, minAlt, maxAlt;
    int result;
};

Events sunEvents(SolarSystem &sys, int y, int m, int d, double lonDeg, double latDeg, double h0)
{
    Events e;
    e.result = orbit_RiseTransitSet(sys.earth(), sys.earth(), dayOf(astro_JulianDay(y, m, d, 0.0)), lonDeg * kDeg,
                                    latDeg * kDeg, 0.0, h0, &e.rise, &e.set, &e.transit, &e.minAlt, &e.maxAlt);
    return e;
}

} // namespace

// Polar day and night at 69.6 N, and the transit of a circumpolar Sun: the
// upper culmination near local noon, not the lower one near midnight.
TEST(AstroRiseSet, CircumpolarAndNeverRising)
{
    SolarSystem sys;
    Events day = sunEvents(sys, 2012, 6, 21, 18.9553, 69.6496, ASTRO_H0_SUN);
    EXPECT_EQ(day.rise, -1.0);
    EXPECT_EQ(day.set, -1.0);
    EXPECT_NEAR(day.transit, 12.0 - 18.9553 / 15.0 - 1.8 / 60.0, 0.05); // equation of time -1.8 min
    EXPECT_NEAR(day.maxAlt / kDeg, 90.0 - 69.6496 + 23.44, 0.1);
    EXPECT_NEAR(day.minAlt / kDeg, 23.44 - (90.0 - 69.6496), 0.3);
    EXPECT_GT(day.minAlt / kDeg, ASTRO_H0_SUN);

    Events night = sunEvents(sys, 2050, 12, 21, 18.9553, 69.6496, ASTRO_H0_SUN);
    EXPECT_EQ(night.rise, -1.0);
    EXPECT_EQ(night.set, -1.0);
    EXPECT_EQ(night.transit, -1.0);
    EXPECT_LT(night.maxAlt / kDeg, ASTRO_H0_SUN);
    // The same day the Sun still climbs above the twilight limits.
    Events civil = sunEvents(sys, 2050, 12, 21, 18.9553, 69.6496, ASTRO_H0_CIVIL);
    EXPECT_GT(civil.rise, 8.0);
    EXPECT_LT(civil.set, 15.0);
    EXPECT_LT(civil.rise, civil.transit);
    EXPECT_LT(civil.transit, civil.set);
}

// A rise between two hourly samples is found to within 15 seconds: the
// altitude there equals the threshold.
TEST(AstroRiseSet, CrossingsRefinedToFifteenSeconds)
{
    SolarSystem sys;
    Events e = sunEvents(sys, 2024, 4, 8, 0.0, 51.4769, ASTRO_H0_SUN);
    ASSERT_GT(e.rise, 5.0);
    ASSERT_LT(e.rise, 6.0);
    const double d0 = dayOf(astro_JulianDay(2024, 4, 8, 0.0));
    for (double t : {e.rise, e.set}) {
        double az, alt;
        orbit_HorizontalPosition(sys.earth(), sys.earth(), d0 + t / 24.0, 0.0, 51.4769 * kDeg, 0.0, &az, &alt, nullptr);
        // 7.5 seconds of the Sun's motion near the horizon.
        EXPECT_NEAR(alt / kDeg, ASTRO_H0_SUN, 0.025) << t;
    }
    EXPECT_GT(e.maxAlt, e.minAlt);
    // The transit is the meridian passage, to 15 seconds of hour angle.
    double h, dec, delta;
    orbit_ApparentTopocentric(sys.earth(), sys.earth(), 0.0, 51.4769 * kDeg, 0.0, d0 + e.transit / 24.0, &h, &dec,
                              &delta, 1);
    EXPECT_LT(fabs(remainder(h, 2.0 * kPi)), 15.0 / 86400.0 * 2.0 * kPi);
    EXPECT_NEAR(e.transit, 12.0, 0.05);
    // A threshold never reached gives no events, and a body always above
    // it none either.
    Events high = sunEvents(sys, 2024, 4, 8, 0.0, 51.4769, 60.0);
    EXPECT_EQ(high.rise + high.set + high.transit, -3.0);
    Events low = sunEvents(sys, 2024, 4, 8, 0.0, 51.4769, -89.0);
    EXPECT_EQ(low.rise + low.set, -2.0);
}

// The Earth's record returns the quadrant that ended on the days of the
// equinoxes and solstices, and -1 on other days. The longitude is the
// J2000 one: the solstice of 2024-06-20 20:51 UT passes 90 degrees of the
// J2000 ecliptic the next morning.
TEST(AstroRiseSet, QuadrantOfTheSeasons)
{
    SolarSystem sys;
    struct Case {
        int y, m, d, result;
    } cases[] = {
        {2024, 3, 20, 1},  {2024, 6, 21, 2},  {2024, 6, 20, -1}, {2024, 9, 22, 3},
        {2024, 12, 21, 0}, {2024, 3, 19, -1}, {2024, 3, 21, -1}, {2024, 8, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sunEvents(sys, c.y, c.m, c.d, 0.0, 51.5, ASTRO_H0_SUN).result, c.result)
            << c.y << "-" << c.m << "-" << c.d;
}

TEST(AstroRiseSet, PhaseAndMagnitude)
{
    OrbitElements planet;
    orbit_Construct(&planet);
    planet.scale = 1.0;
    planet.magAbs = -4.0;
    planet.magLinear = 0.01;
    planet.magPower = 0.5;
    planet.phaseExponent = 2;
    double elong, k, mag;
    double i = orbit_PhaseAndMagnitude(&planet, 0, 0, 2.0, 2.0, 0, sqrt(8.0), &elong, &k, &mag);
    EXPECT_NEAR(i, kPi / 2.0, 1e-12);
    EXPECT_NEAR(k, 0.5, 1e-12);
    EXPECT_NEAR(elong, kPi / 4.0, 1e-12);
    EXPECT_NEAR(mag, -4.0 + 5.0 * log10(4.0) + 0.01 * i + 0.5 * i * i, 1e-12);
    // The Sun's distance as the Earth's record gives it (negative) yields
    // the same elongation and magnitude.
    double elong2, k2, mag2;
    orbit_PhaseAndMagnitude(&planet, 0, 0, 2.0, 2.0, 0, -sqrt(8.0), &elong2, &k2, &mag2);
    EXPECT_DOUBLE_EQ(elong2, elong);
    EXPECT_DOUBLE_EQ(mag2, mag);
    // Rounding past the triangle's limits gives 0 or pi, not NaN.
    i = orbit_PhaseAndMagnitude(&planet, 0, 0, 1.0, 2.0, 0, 3.0 + 1e-15, &elong, &k, &mag);
    EXPECT_NEAR(i, kPi, 1e-6);
    EXPECT_NEAR(elong, 0.0, 1e-6);
    EXPECT_TRUE(isfinite(mag));

    // A satellite: elongation from the directions, phase angle its complement.
    OrbitElements moon = planet;
    moon.scale = 4.26e-5;
    i = orbit_PhaseAndMagnitude(&moon, 1.0, 0.0, 60.0, 60.0, 1.0 + kPi, 1.0, &elong, &k, &mag);
    EXPECT_NEAR(elong, kPi, 1e-7); // full
    EXPECT_NEAR(k, 1.0, 1e-12);
    EXPECT_NEAR(i, 0.0, 1e-7);
}

TEST(AstroRiseSet, IntegerPowers)
{
    EXPECT_EQ(astro_IntPower(2.0, -3), 0.125);
    EXPECT_EQ(astro_IntPower(7.5, 0), 1.0);
    EXPECT_EQ(astro_IntPower(-1.5, 5), -7.59375);
    EXPECT_EQ(astro_IntPower(3.0, 1), 3.0);
    EXPECT_DOUBLE_EQ(astro_IntPower(1.1, 13), pow(1.1, 13));
    EXPECT_EQ(astro_IntPower(1.0, INT_MIN), 1.0);
    EXPECT_EQ(astro_IntPower(0.5, -3), 8.0);
}

namespace {

// A body on a circle in the ecliptic at radius a and longitude lon.
OrbitElements circle(double a, double lon, double radiusAu)
{
    OrbitElements e = keplerOrbit(a, 0.0, lon, 0.0);
    e.radius = radiusAu;
    return e;
}

} // namespace

// The shadow of a body 1 AU from the Sun on one 0.01 AU behind it: on the
// axis the point is the receiver's sunward surface; with the axis off the
// receiver but inside the penumbra, its centre; farther off, no shadow.
TEST(AstroRiseSet, ShadowCones)
{
    const double rs = 1e-4, ro = 2e-5;
    OrbitElements occulter = circle(1.0, 0.0, rs);
    double point[3] = {7, 7, 7}, pen = 7, umb = 7;
    OrbitElements onAxis = circle(1.01, 0.0, ro);
    ASSERT_TRUE(orbit_ShadowOn(&occulter, &onAxis, 0.0, point, &pen, &umb));
    EXPECT_NEAR(point[0], 1.01 - ro, 1e-12);
    EXPECT_NEAR(point[1], 0.0, 1e-12);
    const double k = 0.004655765200005617 / 1.01, l = 0.01 - ro;
    EXPECT_NEAR(pen, (rs + k * l) * 149597870.7, 1e-3);
    EXPECT_NEAR(umb, (rs - k * l) * 149597870.7, 1e-3);

    const double miss = 1.5e-4; // between ro and the penumbra radius + ro
    OrbitElements offAxis = circle(1.01, miss / 1.01, ro);
    ASSERT_TRUE(orbit_ShadowOn(&occulter, &offAxis, 0.0, point, &pen, &umb));
    EXPECT_NEAR(point[0], 1.01 * cos(miss / 1.01), 1e-12);
    EXPECT_NEAR(point[1], 1.01 * sin(miss / 1.01), 1e-12);

    OrbitElements far = circle(1.01, 1e-3, ro);
    point[0] = 7;
    pen = umb = 7;
    EXPECT_FALSE(orbit_ShadowOn(&occulter, &far, 0.0, point, &pen, &umb));
    EXPECT_EQ(point[0], 7.0);
    EXPECT_EQ(pen, 7.0);
    // The receiver behind the Sun's side of the occulter gets none.
    OrbitElements inside = circle(0.99, 0.0, ro);
    EXPECT_FALSE(orbit_ShadowOn(&occulter, &inside, 0.0, point, &pen, &umb));
    // An occulter a hundred times smaller than the receiver does not count.
    OrbitElements big = circle(1.01, 0.0, rs * 100.0 + 1e-9);
    EXPECT_FALSE(orbit_ShadowOn(&occulter, &big, 0.0, point, &pen, &umb));
}

TEST(AstroRiseSet, LineSphereIntersection)
{
    double p[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(astro_LineSphereIntersect(p, 0, 0, 0, 1, 0, 0, 5, 2, 0, 1), 0);
    EXPECT_EQ(p[0], 9.0);
    EXPECT_EQ(astro_LineSphereIntersect(p, 0, 0, 0, 1, 0, 0, 5, 1, 0, 1), 1);
    EXPECT_NEAR(p[0], 5.0, 1e-12);
    EXPECT_NEAR(p[1], 0.0, 1e-12);
    EXPECT_EQ(astro_LineSphereIntersect(p, 10, 0, 0, 9, 0, 0, 5, 0, 0, 2), 2);
    EXPECT_DOUBLE_EQ(p[0], 7.0); // nearer to the first point first
    EXPECT_DOUBLE_EQ(p[3], 3.0);
    EXPECT_EQ(astro_LineSphereIntersect(p, 1, 1, 1, 1, 1, 1, 0, 0, 0, 5), 0); // no line
}
