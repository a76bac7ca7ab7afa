// Orbit elements and body positions: the initialisers, elements at a time,
// the Kepler solvers on worked orbits, the planetary theories through
// plan404 with their units, and heliocentric positions.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "astro_fixture.h"
#include "plan404.h"

using namespace astrotest;

TEST(AstroOrbit, ConstructAndInitialisers)
{
    OrbitElements e;
    memset(&e, 0x5A, sizeof e);
    orbit_Construct(&e);
    EXPECT_EQ(e.node, 0.0);
    EXPECT_EQ(e.scale, 0.0);
    EXPECT_EQ(e.name[0], 0);
    EXPECT_EQ(e.next, nullptr);
    EXPECT_EQ(e.parent, nullptr);
    EXPECT_EQ(e.parentIndex, -1);
    EXPECT_EQ(e.planetTheory, -1);
    EXPECT_EQ(e.jupiterMoon, -1);
    EXPECT_EQ(e.tableIndex, -1);
    EXPECT_DOUBLE_EQ(e.radius, 6.6845871222684464e-9);

    // At epoch day 1.0 every element stays as given (in radians).
    orbit_InitFromDegrees(&e, "JUPITER", 1.0, 100.0, 0.1, 1.3, 0.01, 273.0, 0.2, 5.2, 1e-6, 0.048, 1e-7, 20.0, 0.083, 0,
                          0, 0, 1.0, 46.9, -9.4, 0.005, 0.0, 0, 0, 71492.0);
    EXPECT_STREQ(e.name, "Jupiter");
    EXPECT_DOUBLE_EQ(e.node, 100.0 * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.nodeRate, 0.1 * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.meanMotion, 0.083 * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.semiMajorAxis, 5.2);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.048);
    EXPECT_DOUBLE_EQ(e.apparentSize, 46.9 / 3600.0 * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.radius, 71492.0 * ASTRO_KM_TO_AU);
    EXPECT_EQ(e.planetTheory, -1);

    // Ten days later: angles by ten times their rate, the semi-major axis by
    // twice its own, the eccentricity not at all.
    orbit_InitFromDegrees(&e, "x", 11.0, 100.0, 0.1, 1.3, 0.01, 273.0, 0.2, 5.2, 1e-6, 0.048, 1e-7, 20.0, 0.083, 0, 0,
                          0, 1.0, 46.9, -9.4, 0.005, 0.0, 0, 0, 71492.0);
    const double t = 10.0 * 1.00004024;
    EXPECT_DOUBLE_EQ(e.node, (100.0 + 0.1 * t) * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.inclination, (1.3 + 0.01 * t) * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.meanAnomaly, (20.0 + 0.083 * t) * ASTRO_DEGREE);
    EXPECT_DOUBLE_EQ(e.semiMajorAxis, 5.2 + 2.0 * 1e-6 * t);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.048);

    // A name of 32 characters fills the field without a terminator.
    orbit_InitFromDegrees(&e, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJ", 1.0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                          1.0, 0, 0, 0, 0, 0, 0, 1.0);
    EXPECT_EQ(memcmp(e.name, "Abcdefghijklmnopqrstuvwxyzabcdef", 32), 0);
}

TEST(AstroOrbit, MeanAndPerihelionElements)
{
    OrbitElements e;
    orbit_Construct(&e);
    orbit_SetMeanElements(&e, "Ceres", 1.4, 0.18, 1.28, 2.77, 0.0785, 1.7, 100.0, 1.0, 3.3, 0);
    EXPECT_DOUBLE_EQ(e.node, 1.4);
    EXPECT_EQ(e.nodeRate, 0.0); // J2000 elements keep their node
    EXPECT_DOUBLE_EQ(orbit_NodeAt(&e, 36525.0), 1.4);
    const double n = ASTRO_TWO_PI / (pow(2.77, 1.5) * 365.2568984);
    EXPECT_DOUBLE_EQ(e.meanMotion, n);
    EXPECT_NEAR(orbit_MeanAnomalyAt(&e, 100.0), 1.7, 1e-12); // the given anomaly holds at its epoch
    EXPECT_NEAR(orbit_Period(&e), pow(2.77, 1.5) * 365.2568984, 1e-9);
    // Elements of the equinox of 2050 precess back by fifty years.
    orbit_SetMeanElements(&e, "Ceres", 1.4, 0.18, 1.28, 2.77, 0.0785, 1.7, 100.0, 18263.0, 3.3, 0);
    EXPECT_NEAR((e.node - 1.4) / ASTRO_DEGREE * 3600.0, -50.0 * 50.28, 3.0);
    for (double a : {0.0, -2.0, (double)NAN}) {
        orbit_SetMeanElements(&e, "bad", 1.0, 0.1, 0.2, a, 0.5, 1.0, 0.0, 1.0, 0.0, 0);
        EXPECT_EQ(e.meanMotion, 0.0);
        EXPECT_EQ(e.meanAnomaly, 0.0);
    }
    orbit_SetPerihelionElements(&e, "C/Parabola", 1.0, 0.5, 2.0, 0.8, 1.0, 50.0, 6.0, 1.0);
    EXPECT_EQ(e.semiMajorAxis, 0.0);
    EXPECT_DOUBLE_EQ(e.perihelionDistance, 0.8);
    EXPECT_EQ(e.meanAnomaly, 0.0);
    orbit_SetPerihelionElements(&e, "C/Hyperbola", 1.0, 0.5, 2.0, 0.8, 1.5, 50.0, 6.0, 1.0);
    EXPECT_DOUBLE_EQ(e.semiMajorAxis, -1.6);
    EXPECT_EQ(e.meanMotion, 0.0);
}

TEST(AstroOrbit, ElementsAtATime)
{
    EXPECT_NEAR(astro_ReduceAngle(-0.5), ASTRO_TWO_PI - 0.5, 1e-14);
    EXPECT_NEAR(astro_ReduceAngle(7.0), 7.0 - ASTRO_TWO_PI, 1e-14);
    OrbitElements e = keplerOrbit(1.0, 0.0, 6.0, 0.01);
    e.node = 3.0;
    e.nodeRate = 0.002;
    e.perihelionArg = 5.0;
    EXPECT_NEAR(orbit_NodeAt(&e, 100.0), 3.2, 1e-12);
    EXPECT_NEAR(orbit_MeanAnomalyAt(&e, 100.0), 7.0 - ASTRO_TWO_PI, 1e-12);
    EXPECT_NEAR(orbit_MeanArgumentAt(&e, 100.0), astro_ReduceAngle(7.0 + 5.0), 1e-12);
    EXPECT_NEAR(orbit_PerihelionArgAt(&e, -10.0), 5.0, 1e-12);
}

// Worked orbits of the Kepler solvers.
TEST(AstroOrbit, KeplerWorkedOrbits)
{
    double lon, lat, r;
    // A circle: the longitude runs with the mean motion, the distance is a.
    OrbitElements circle = keplerOrbit(2.0, 0.0, 0.3, 0.01);
    circle.node = 1.0;
    circle.perihelionArg = 0.5;
    orbit_Position(&circle, 40.0, &lon, &lat, &r);
    EXPECT_NEAR(lon, astro_ReduceAngle(1.0 + 0.5 + 0.3 + 0.4), 1e-9);
    EXPECT_NEAR(lat, 0.0, 1e-12);
    EXPECT_NEAR(r, 2.0, 1e-12);

    // e = 0.5 at M = pi/2: r = a (1 - e cos E) with E - e sin E = M.
    OrbitElements ellipse = keplerOrbit(3.0, 0.5, kPi / 2.0, 0.0);
    orbit_Position(&ellipse, 0.0, &lon, &lat, &r);
    double ecc = kPi / 2.0;
    for (int k = 0; k < 50; ++k)
        ecc = kPi / 2.0 + 0.5 * sin(ecc); // fixed-point iteration, independent of Newton
    EXPECT_NEAR(r, 3.0 * (1.0 - 0.5 * cos(ecc)), 3.0 * 5e-6);

    // At aphelion v = pi and r = a (1 + e).
    OrbitElements aphelion = keplerOrbit(1.5, 0.2, kPi, 0.0);
    orbit_Position(&aphelion, 0.0, &lon, &lat, &r);
    EXPECT_NEAR(lon, kPi, 1e-12);
    EXPECT_DOUBLE_EQ(r, 1.5 * 1.2);

    // At perihelion every solver of the near-parabolic range gives v = 0, r = q.
    for (double e : {0.99, 1.0, 1.01}) {
        OrbitElements comet;
        orbit_Construct(&comet);
        orbit_SetPerihelionElements(&comet, "C", 0.0, 0.0, 0.0, 0.7, e, 123.0, 0.0, 1.0);
        orbit_Position(&comet, 123.0, &lon, &lat, &r);
        EXPECT_NEAR(remainder(lon - orbit_NodeAt(&comet, 123.0), 2.0 * kPi), 0.0, 1e-12) << e;
        EXPECT_NEAR(r, 0.7, 1e-12) << e;
    }
}

// Where the solver changes (the ellipse below e = 0.98, the universal
// variable up to 1.02 but for the parabola at exactly 1, the hyperbola
// beyond), the place moves on without a step, near and far from
// perihelion, in the perihelion form and (for closed orbits) the
// mean-anomaly form.
TEST(AstroOrbit, SolversAgreeWhereTheyChange)
{
    const double q = 0.3, T = 500.0, step = 1e-10;
    for (double limit : {0.98, 1.0, 1.02}) {
        for (bool meanForm : {false, true}) {
            if (meanForm && limit >= 1.0)
                continue;
            // The orbit at the limit against its neighbours just below and above.
            OrbitElements orbits[3];
            for (int k = 0; k < 3; ++k) {
                const double e = limit + (k - 1) * step;
                orbit_Construct(&orbits[k]);
                if (meanForm)
                    orbit_SetMeanElements(&orbits[k], "M", 2.0, 0.7, 4.0, q / (1.0 - e), e, 0.3, T, 1.0, 0.0, 0);
                else
                    orbit_SetPerihelionElements(&orbits[k], "C", 2.0, 0.7, 4.0, q, e, T, 0.0, 1.0);
            }
            for (double dt : {-3000.0, -400.0, -1.0, 5.0, 200.0, 1000.0, 3000.0}) {
                double lon[3], lat[3], r[3];
                for (int k = 0; k < 3; ++k) {
                    orbit_Position(&orbits[k], T + dt, &lon[k], &lat[k], &r[k]);
                    ASSERT_TRUE(isfinite(lon[k]) && isfinite(lat[k]) && isfinite(r[k]));
                }
                for (int k : {0, 2}) {
                    const double arcsec =
                        astro_AngularSeparation(lon[k], lat[k], lon[1], lat[1]) / ASTRO_DEGREE * 3600.0;
                    EXPECT_LT(arcsec, 0.01) << "e " << limit << (k ? " + " : " - ") << step
                                            << (meanForm ? " mean form" : "") << " at " << dt;
                    EXPECT_NEAR(r[k] / r[1], 1.0, 1e-8) << "e " << limit << (k ? " + " : " - ") << step
                                                        << (meanForm ? " mean form" : "") << " at " << dt;
                }
            }
        }
    }
}

// Hyperbolic orbits are solved: a point of the conic r = q (1 + e) /
// (1 + e cos v) moving outwards with time; the Kepler iterations end even
// for elements that cannot converge.
TEST(AstroOrbit, HyperbolicOrbitsAndIterationLimit)
{
    for (double e : {1.03, 1.5, 4.0}) {
        OrbitElements comet;
        orbit_Construct(&comet);
        orbit_SetPerihelionElements(&comet, "C/Hyper", 0.0, 0.0, 0.0, 1.2, e, 0.0, 0.0, 1.0);
        double prev = 0.0;
        for (double d : {-400.0, -30.0, 0.0, 5.0, 60.0, 2000.0, 40000.0}) {
            double lon, lat, r;
            orbit_Position(&comet, d, &lon, &lat, &r);
            ASSERT_TRUE(isfinite(lon) && isfinite(lat) && isfinite(r)) << e << " at " << d;
            double v = remainder(lon - orbit_NodeAt(&comet, d), 2.0 * kPi);
            EXPECT_NEAR(r, 1.2 * (1.0 + e) / (1.0 + e * cos(v)), 1e-9 * r) << e << " at " << d;
            EXPECT_LT(fabs(v), acos(-1.0 / e)) << "beyond the asymptote";
            if (d > 0.0) {
                EXPECT_GT(r, prev) << e << " at " << d;
            }
            prev = r;
            if (d != 0.0) {
                EXPECT_EQ(v > 0.0, d > 0.0) << "before perihelion on the near side";
            }
        }
    }
    // A minor-planet entry with e > 1: its perihelion distance from a.
    OrbitElements odd;
    orbit_Construct(&odd);
    orbit_SetMeanElements(&odd, "odd", 0.0, 0.0, 0.0, -2.0, 1.4, 0.0, 0.0, 1.0, 0.0, 0);
    double lon, lat, r;
    orbit_Position(&odd, 0.0, &lon, &lat, &r);
    EXPECT_NEAR(r, 0.8, 1e-12);
    // Elements that give no orbit come out at the Sun, never as NaN.
    OrbitElements none;
    orbit_Construct(&none);
    none.eccentricity = 1.0;
    orbit_Position(&none, 10.0, &lon, &lat, &r);
    EXPECT_EQ(r, 0.0);
    none.eccentricity = 0.995; // near-parabolic without q or a
    orbit_Position(&none, 10.0, &lon, &lat, &r);
    EXPECT_EQ(r, 0.0);
    // An anomaly that is not a number never meets the step limit: the
    // iteration count ends Newton's method, and the result says NaN.
    OrbitElements broken = keplerOrbit(1.0, 0.5, NAN, 0.01);
    orbit_Position(&broken, 1.0, &lon, &lat, &r);
    EXPECT_TRUE(isnan(r));
}

// The planetary theories through plan404: the Earth's record points at the
// Sun, the Moon is in Earth radii, and every satellite routine's vector
// becomes parent radii through its fixed factor.
TEST(AstroOrbit, TheoryUnits)
{
    SolarSystem sys;
    const double d = dayOf(2458849.5);
    double lon, lat, r;
    orbit_Position(sys.earth(), d, &lon, &lat, &r);
    EXPECT_LT(r, -0.98);
    EXPECT_GT(r, -1.02);
    Plan404Block block = {};
    block.jd = d + ASTRO_DAY_COUNT_EPOCH;
    block.planet = PLAN404_EARTH;
    Plan404(&block);
    EXPECT_DOUBLE_EQ(lon, block.longitude);
    EXPECT_DOUBLE_EQ(r, -block.distance);

    orbit_Position(&sys.body[SolarSystem::MOON], d, &lon, &lat, &r);
    EXPECT_GT(r, 55.0);
    EXPECT_LT(r, 64.0);

    // Mean orbit radii in parent radii (Jupiter, Saturn, Mars, Uranus).
    struct Case {
        int index;
        double radii, tolerance;
    } cases[] = {
        {SolarSystem::IO, 5.905, 0.05},     {SolarSystem::CALLISTO, 26.36, 0.3}, {SolarSystem::TITAN, 20.25, 0.9},
        {SolarSystem::IAPETUS, 59.1, 2.5},  {SolarSystem::PHOBOS, 2.766, 0.06},  {SolarSystem::DEIMOS, 6.92, 0.05},
        {SolarSystem::MIRANDA, 5.08, 0.05}, {SolarSystem::OBERON, 22.83, 0.1},
    };
    for (const Case &c : cases) {
        orbit_Position(&sys.body[c.index], d, &lon, &lat, &r);
        EXPECT_NEAR(r, c.radii, c.tolerance) << sys.body[c.index].name;
        // The moon's offset from its planet in AU through the parent radius.
        double m[3], p[3];
        orbit_HeliocentricXYZ(&sys.body[c.index], d, &m[0], &m[1], &m[2]);
        orbit_HeliocentricXYZ(sys.body[c.index].parent, d, &p[0], &p[1], &p[2]);
        double au = sqrt((m[0] - p[0]) * (m[0] - p[0]) + (m[1] - p[1]) * (m[1] - p[1]) + (m[2] - p[2]) * (m[2] - p[2]));
        EXPECT_NEAR(au, r * sys.body[c.index].parent->radius, 1e-12) << sys.body[c.index].name;
    }
    // Jupiter's: the length of the library's triple times the factor.
    double xyz[4][3] = {};
    calc_jsat_loc(d + ASTRO_DAY_COUNT_EPOCH, xyz, 2, 0);
    orbit_Position(&sys.body[SolarSystem::EUROPA], d, &lon, &lat, &r);
    double len = sqrt(xyz[1][0] * xyz[1][0] + xyz[1][1] * xyz[1][1] + xyz[1][2] * xyz[1][2]);
    EXPECT_DOUBLE_EQ(r, len * PLAN404_JSAT_FACTOR);
    EXPECT_NEAR(lon, astro_ReduceAngle(atan2(xyz[1][1], xyz[1][0])), 1e-12);
}

// Heliocentric positions: the Earth where it is (not where its record points),
// a moon at its planet plus its own offset.
TEST(AstroOrbit, HeliocentricPositions)
{
    SolarSystem sys;
    const double d = 8000.25;
    double lon, lat, r, x, y, z;
    orbit_Position(sys.earth(), d, &lon, &lat, &r);
    double len = orbit_HeliocentricXYZ(sys.earth(), d, &x, &y, &z);
    EXPECT_NEAR(len, -r, 1e-15);
    EXPECT_NEAR(x, -r * cos(lat) * cos(lon), 1e-15);
    EXPECT_NEAR(y, -r * cos(lat) * sin(lon), 1e-15);

    double mx, my, mz, ex, ey, ez;
    orbit_HeliocentricXYZ(&sys.body[SolarSystem::MOON], d, &mx, &my, &mz);
    orbit_HeliocentricXYZ(sys.earth(), d, &ex, &ey, &ez);
    orbit_Position(&sys.body[SolarSystem::MOON], d, &lon, &lat, &r);
    double k = r * sys.body[SolarSystem::MOON].scale;
    EXPECT_NEAR(mx - ex, k * cos(lat) * cos(lon), 1e-15);
    EXPECT_NEAR(mz - ez, k * sin(lat), 1e-15);

    orbit_Position(&sys.body[SolarSystem::MARS], d, &lon, &lat, &r);
    EXPECT_DOUBLE_EQ(orbit_HeliocentricXYZ(&sys.body[SolarSystem::MARS], d, &x, &y, &z), r);
}

TEST(AstroOrbit, RotationAnglesAndSpherical)
{
    OrbitElements e;
    orbit_Construct(&e);
    e.rotationPeriod = 0.25;
    e.rotationOffset = 1.0;
    e.obliquity = 0.4;
    e.obliquityRate = 0.001;
    double first, spin, tilt;
    orbit_RotationAngles(&e, 10.1, &first, &spin, &tilt);
    EXPECT_EQ(first, 0.0);
    EXPECT_NEAR(spin, 1.0 - (0.4 + 0.5) * 6.28318530717958 - 3.14159265358979, 1e-9);
    EXPECT_NEAR(tilt, -(0.4 + 0.001 * 10.1), 1e-15);
    // Comets have no rotation period: no spin rather than NaN.
    e.rotationPeriod = 0.0;
    orbit_RotationAngles(&e, 10.1, &first, &spin, &tilt);
    EXPECT_TRUE(isfinite(spin));

    double lon, lat;
    EXPECT_DOUBLE_EQ(astro_CartesianToSpherical(&lon, &lat, 0.0, -2.0, 2.0), 2.0);
    EXPECT_NEAR(lon, 1.5 * kPi, 1e-14);
    EXPECT_NEAR(lat, kPi / 4.0, 1e-15);
}
