// Coordinate transforms, refraction and apparent positions: worked values,
// the observer's place on the ellipsoid, the zenith, the poles and the
// equator without 0/0, and the apparent places of the Sun, the planets and
// the moons.
#include <gtest/gtest.h>

#include <math.h>

#include "astro_fixture.h"
#include "plan404.h"

using namespace astrotest;

TEST(AstroCoords, EquatorialToHorizontalWorkedValues)
{
    double az, alt, q;
    astro_EquatorialToHorizontal(0.0, 0.0, 0.0, &az, &alt, &q);
    EXPECT_NEAR(alt, kPi / 2.0, 1e-12);
    astro_EquatorialToHorizontal(0.0, kPi / 2.0, 0.0, &az, &alt, &q);
    EXPECT_NEAR(alt, 0.0, 1e-12);
    EXPECT_NEAR(az, 1.5 * kPi, 1e-12); // west
    astro_EquatorialToHorizontal(0.0, -kPi / 2.0, 0.0, &az, nullptr, nullptr);
    EXPECT_NEAR(az, 0.5 * kPi, 1e-12); // east
    // Due south on the meridian at 50 N for declination 10: altitude 50.
    astro_EquatorialToHorizontal(50.0 * kDeg, 0.0, 10.0 * kDeg, &az, &alt, &q);
    EXPECT_NEAR(alt, 50.0 * kDeg, 1e-12);
    EXPECT_NEAR(az, kPi, 1e-12);
    EXPECT_NEAR(fabs(remainder(q, 2.0 * kPi)), 0.0, 1e-12); // no parallactic angle on the meridian
    // The parallactic angle of an hour angle east and west: atan2(sin H,
    // tan phi cos dec - sin dec cos H).
    for (double h : {-1.0, 0.4, 2.5}) {
        astro_EquatorialToHorizontal(40.0 * kDeg, h, 20.0 * kDeg, &az, &alt, &q);
        double expect = atan2(sin(h), tan(40.0 * kDeg) * cos(20.0 * kDeg) - sin(20.0 * kDeg) * cos(h));
        EXPECT_NEAR(remainder(q - expect, 2.0 * kPi), 0.0, 1e-12) << h;
    }
    // At the celestial pole: pi for a northern observer, 0 for a southern.
    astro_EquatorialToHorizontal(45.0 * kDeg, 1.0, kPi / 2.0, &az, &alt, &q);
    EXPECT_EQ(q, 3.14159265358979);
    astro_EquatorialToHorizontal(-45.0 * kDeg, 1.0, -kPi / 2.0, &az, &alt, &q);
    EXPECT_EQ(q, 0.0);
}

// At and around the zenith, on the equator and at the poles every output
// is finite: no asin or acos of a value past 1, no 0/0.
TEST(AstroCoords, ZenithPolesAndEquatorStayFinite)
{
    // Among them latitudes whose cos^2 + sin^2 rounds above 1.
    const double lats[] = {0.0,
                           1e-300,
                           -1e-12,
                           0.7,
                           -0.7,
                           kPi / 2.0,
                           -kPi / 2.0,
                           1.5707963267948966,
                           1.2604822169000587,
                           -0.15859805656336223};
    for (double lat : lats) {
        for (double dh : {0.0, 1e-15, -1e-9, 1e-7}) {
            for (double ddec : {0.0, 1e-16, -1e-10}) {
                double az, alt, q;
                astro_EquatorialToHorizontal(lat, dh, lat + ddec, &az, &alt, &q);
                ASSERT_TRUE(isfinite(az) && isfinite(alt) && isfinite(q)) << lat << " " << dh << " " << ddec;
                EXPECT_NEAR(alt, kPi / 2.0, 1e-6);
            }
        }
        double rho, phi;
        astro_GeocentricObserver(lat, 0.0, &rho, &phi);
        ASSERT_TRUE(isfinite(rho) && isfinite(phi)) << lat;
    }
    // A point and itself, where the cosine formula rounds above 1.
    const double points[][2] = {
        {6.003895227464486, 1.343482461178048}, {4.205906921044587, -0.5755906272325674}, {1.0, 0.3}};
    for (const auto &p : points)
        EXPECT_EQ(astro_AngularSeparation(p[0], p[1], p[0], p[1]), 0.0) << p[0] << " " << p[1];
    EXPECT_EQ(astro_Refraction(kPi / 2.0, 1010.0, 10.0), 0.0);
    // An observer on the equator sees the Moon's parallax in declination
    // tend to the value just off the equator.
    SolarSystem sys;
    const OrbitElements *moon = &sys.body[SolarSystem::MOON];
    double h0, d0, h1, d1, delta;
    orbit_ApparentTopocentric(moon, sys.earth(), 0.3, 0.0, 0.0, 9000.3, &h0, &d0, &delta, 0);
    orbit_ApparentTopocentric(moon, sys.earth(), 0.3, 1e-9, 0.0, 9000.3, &h1, &d1, &delta, 0);
    ASSERT_TRUE(isfinite(d0) && isfinite(h0));
    EXPECT_NEAR(d0, d1, 1e-10);
    EXPECT_NEAR(h0, h1, 1e-10);
}

TEST(AstroCoords, AngularSeparation)
{
    EXPECT_NEAR(astro_AngularSeparation(1.0, 0.3, 1.0, 0.3 + 1e-6), 1e-6, 1e-16);
    EXPECT_NEAR(astro_AngularSeparation(0.0, 0.0, kPi / 2.0, 0.0), kPi / 2.0, 1e-15);
    EXPECT_NEAR(astro_AngularSeparation(0.2, -1.0, 0.2 + kPi, -1.0), kPi - 2.0, 1e-12);
    // Near a pole the small-angle formula is not used.
    double lat = kPi / 2.0 - 0.0005;
    double s = astro_AngularSeparation(0.0, lat, 1e-3, lat);
    double c = cos(lat) * cos(lat) * cos(1e-3) + sin(lat) * sin(lat);
    EXPECT_DOUBLE_EQ(s, acos(c));
}

TEST(AstroCoords, GeocentricObserver)
{
    double rho, phi;
    astro_GeocentricObserver(0.0, 0.0, &rho, &phi);
    EXPECT_DOUBLE_EQ(rho, 1.0);
    EXPECT_EQ(phi, 0.0);
    astro_GeocentricObserver(-45.0 * kDeg, 0.0, &rho, &phi);
    EXPECT_NEAR(phi / kDeg, -44.8076, 5e-5);
    EXPECT_NEAR(rho, 0.998331, 5e-7);
    // Meeus's example 11.a: Palomar, 33 21'22" N, 1706 m.
    astro_GeocentricObserver((33.0 + 21.0 / 60.0 + 22.0 / 3600.0) * kDeg, 1706.0, &rho, &phi);
    EXPECT_NEAR(rho * sin(phi), 0.546861, 2e-6);
    EXPECT_NEAR(rho * cos(phi), 0.836339, 2e-6);
    astro_GeocentricObserver(kPi / 2.0, 0.0, &rho, &phi);
    EXPECT_NEAR(rho, 6356752.3 / 6378137.0, 1e-7);
}

TEST(AstroCoords, Refraction)
{
    EXPECT_EQ(astro_Refraction(-3.0 * kDeg, 1010.0, 10.0), 0.0);
    EXPECT_EQ(astro_Refraction(90.0 * kDeg, 1010.0, 10.0), 0.0);
    EXPECT_NEAR(astro_Refraction(45.0 * kDeg, 1010.0, 10.0) / kDeg, 0.00452 * 1010.0 / 283.0, 1e-12);
    EXPECT_NEAR(astro_Refraction(0.0, 1010.0, 10.0) / kDeg, 0.482, 0.001);
    EXPECT_NEAR(astro_Refraction(-1.99 * kDeg, 1010.0, 10.0) / kDeg, 0.8, 0.15);
    // The iterated and the closed form meet at 15 degrees.
    double below = astro_Refraction(15.0 * kDeg, 1010.0, 10.0);
    double above = astro_Refraction(15.0000001 * kDeg, 1010.0, 10.0);
    EXPECT_NEAR((below - above) / kDeg, 0.0, 5e-6);
    // The apparent altitude solves x - R(x) = h: refraction at the true
    // altitude 5 degrees is Bennett's value at 5 + R.
    double r = astro_Refraction(5.0 * kDeg, 1010.0, 10.0) / kDeg;
    double x = 5.0 + r;
    double bennett = (930.0 / 930.0) / tan((x + 7.31 / (x + 4.4)) * kDeg) / 60.0;
    EXPECT_NEAR(r, bennett, 1e-6);
    // Thinner, warmer air bends less.
    EXPECT_LT(astro_Refraction(2.0 * kDeg, 700.0, 30.0), astro_Refraction(2.0 * kDeg, 1010.0, 10.0));
}

TEST(AstroCoords, EclipticToEquatorialAndSidereal)
{
    const double eps = 23.4392911 * kDeg;
    double a, d;
    double r = astro_EclipticToEquatorial(eps, kPi / 2.0, 0.0, 2.0, 0.0, 0.0, &a, &d);
    EXPECT_DOUBLE_EQ(r, 2.0);
    EXPECT_NEAR(a, kPi / 2.0, 1e-15);
    EXPECT_NEAR(d, eps, 1e-15);
    // The ecliptic pole.
    astro_EclipticToEquatorial(eps, 0.3, kPi / 2.0, 1.0, 0.0, 0.0, &a, &d);
    EXPECT_NEAR(d, kPi / 2.0 - eps, 1e-12);
    EXPECT_NEAR(a, 1.5 * kPi, 1e-12);
    // An offset in the ecliptic plane is added before the rotation.
    r = astro_EclipticToEquatorial(eps, 0.0, 0.0, 1.0, kPi, 1.0, &a, &d);
    EXPECT_NEAR(r, 0.0, 1e-15);
    r = astro_EclipticToEquatorial(0.0, 0.0, 0.0, 3.0, kPi / 2.0, 4.0, &a, &d);
    EXPECT_NEAR(r, 5.0, 1e-15);
    EXPECT_NEAR(a, atan2(4.0, 3.0), 1e-15);
    // Mean sidereal time at J2000.0 for Greenwich and 90 degrees east.
    EXPECT_NEAR(astro_SiderealAngle(0.0, 0.0, 1.5) / kDeg, 280.46061837, 1e-5);
    EXPECT_NEAR(astro_SiderealAngle(0.0, 90.0 * kDeg, 1.5) / kDeg, 280.46061837 + 90.0 - 360.0, 1e-5);
}

// The Sun is the Earth's record seen from the Earth: its distance is the
// Earth's, not twice it. A planet is seen from the Earth by the difference
// of the two heliocentric positions; the Moon keeps its theory's vector in
// Earth radii and the parallax asin(1 / distance).
TEST(AstroCoords, ApparentSunPlanetAndMoon)
{
    SolarSystem sys;
    for (double d : {-18000.0, 1.5, 8860.75, 18262.0}) {
        double h, dec, delta;
        double r = orbit_ApparentGeocentric(sys.earth(), sys.earth(), 0.0, 0.0, d, &h, &dec, &delta);
        double lon, lat, dist;
        orbit_Position(sys.earth(), d, &lon, &lat, &dist);
        EXPECT_EQ(r, dist);
        EXPECT_NEAR(delta, -dist, 1e-15) << d;
        EXPECT_GT(delta, 0.98);
        EXPECT_LT(delta, 1.02);
        // The Sun's ecliptic longitude is the record's own.
        double a, de;
        astro_EclipticToEquatorial(23.4392911 * kDeg, lon, lat, dist, 0.0, 0.0, &a, &de);
        EXPECT_NEAR(remainder(astro_SiderealAngle(0, 0, d) - a - h, 2.0 * kPi), 0.0, 1e-12);
        EXPECT_NEAR(de, dec, 1e-12);

        double mx, my, mz, ex, ey, ez;
        orbit_HeliocentricXYZ(&sys.body[SolarSystem::MARS], d, &mx, &my, &mz);
        orbit_HeliocentricXYZ(sys.earth(), d, &ex, &ey, &ez);
        orbit_ApparentGeocentric(&sys.body[SolarSystem::MARS], sys.earth(), 0.0, 0.0, d, &h, &dec, &delta);
        EXPECT_NEAR(delta, sqrt((mx - ex) * (mx - ex) + (my - ey) * (my - ey) + (mz - ez) * (mz - ez)), 1e-12);

        const OrbitElements *moon = &sys.body[SolarSystem::MOON];
        double hg, dg, hm, dm, dmoon;
        orbit_ApparentGeocentric(moon, sys.earth(), 0.0, 0.0, d, &hg, &dg, &dmoon);
        orbit_Position(moon, d, &lon, &lat, &dist);
        EXPECT_DOUBLE_EQ(dmoon, dist);
        // Seen from 45 N on the meridian the Moon stands lower by about
        // the parallax times the sine of its zenith distance.
        double longitude = -hg; // puts the Moon on the meridian
        orbit_ApparentTopocentric(moon, sys.earth(), longitude, 45.0 * kDeg, 0.0, d, &hm, &dm, &dmoon, 0);
        double zenith = 45.0 * kDeg - dg;
        EXPECT_NEAR(dg - dm, asin(1.0 / dist) * sin(zenith) * 0.998, 0.02 * kDeg) << d;
    }
}

// Seen from Mars, the Earth and the Moon are where the heliocentric
// positions put them, and Mars's own record gives the Sun.
TEST(AstroCoords, ObserverOnAnotherPlanet)
{
    SolarSystem sys;
    OrbitElements *mars = &sys.body[SolarSystem::MARS];
    mars->obliquity = 25.19 * ASTRO_DEGREE;
    const double d = 9000.0;
    double m[3], e[3], h, dec, delta;
    orbit_HeliocentricXYZ(mars, d, &m[0], &m[1], &m[2]);
    orbit_HeliocentricXYZ(sys.earth(), d, &e[0], &e[1], &e[2]);
    orbit_ApparentGeocentric(sys.earth(), mars, 0.0, 0.0, d, &h, &dec, &delta);
    double em = sqrt((e[0] - m[0]) * (e[0] - m[0]) + (e[1] - m[1]) * (e[1] - m[1]) + (e[2] - m[2]) * (e[2] - m[2]));
    EXPECT_NEAR(delta, em, 1e-12);
    orbit_ApparentGeocentric(mars, mars, 0.0, 0.0, d, &h, &dec, &delta);
    EXPECT_NEAR(delta, sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1e-12);
    // The Moon from Mars: in Earth radii, within one lunar distance of the Earth.
    double dm;
    orbit_ApparentTopocentric(&sys.body[SolarSystem::MOON], mars, 0.0, 0.3, 0.0, d, &h, &dec, &dm, 0);
    ASSERT_TRUE(isfinite(dm) && isfinite(h) && isfinite(dec));
    EXPECT_NEAR(dm * sys.body[SolarSystem::MOON].scale, em, 0.003);
}

TEST(AstroCoords, SkyPositionRecord)
{
    SolarSystem sys;
    OrbitElements *venus = &sys.body[SolarSystem::VENUS];
    venus->apparentSize = 0.0001;
    venus->rotationPeriod = 243.0;
    const double d = 8870.6, lon = 0.2, lat = 0.8, height = 100.0;
    SkyPosition p, q;
    memset(&p, 0, sizeof p);
    orbit_SkyPosition(venus, &p, sys.earth(), lon, lat, height, d, 1010.0f, 10.0f, 100.0f, true, false);
    double h, dec, delta;
    double r = orbit_ApparentTopocentric(venus, sys.earth(), lon, lat, height, d, &h, &dec, &delta, 0);
    EXPECT_EQ(p.hourAngle, h);
    EXPECT_EQ(p.declination, dec);
    EXPECT_EQ(p.distance, r);
    EXPECT_EQ(p.observerDistance, delta);
    EXPECT_DOUBLE_EQ(p.apparentDiameter, 0.0001 / delta);
    EXPECT_EQ(p.magnitude, 1.0);
    double az, alt, pa;
    astro_EquatorialToHorizontal(lat, h, dec, &az, &alt, &pa);
    EXPECT_EQ(p.altitude, alt);
    EXPECT_EQ(p.azimuth, az);
    EXPECT_NEAR(p.direction[0], 100.0 * cos(alt) * cos(az), 1e-10);
    EXPECT_NEAR(p.direction[1], 100.0 * sin(alt), 1e-10);
    EXPECT_NEAR(p.direction[2], 100.0 * cos(alt) * sin(az), 1e-10);
    double first, spin, tilt;
    orbit_RotationAngles(venus, d, &first, &spin, &tilt);
    EXPECT_EQ(p.rotation[1], spin);

    // Refracted: only the altitude moves; geocentric: the centre's place;
    // no direction without a length.
    memset(&q, 0, sizeof q);
    orbit_SkyPosition(venus, &q, sys.earth(), lon, lat, height, d, 1010.0f, 10.0f, 0.0f, true, true);
    EXPECT_DOUBLE_EQ(q.altitude, alt + astro_Refraction(alt, 1010.0, 10.0));
    EXPECT_EQ(q.azimuth, az);
    EXPECT_EQ(q.direction[1], 0.0);
    orbit_SkyPosition(venus, &q, sys.earth(), lon, lat, height, d, 1010.0f, 10.0f, 1.0f, false, false);
    orbit_ApparentGeocentric(venus, sys.earth(), lon, lat, d, &h, &dec, &delta);
    EXPECT_EQ(q.hourAngle, h);
    EXPECT_EQ(q.declination, dec);
}
