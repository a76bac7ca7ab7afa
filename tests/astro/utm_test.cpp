// UTM grid coordinates: zones and bands with the Norway and Svalbard
// exceptions, the false northing, the longitude wrap, and a published
// worked example of the series.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include "astro_utm.h"

TEST(AstroUtm, EllipsoidTable)
{
    EXPECT_EQ(g_ellipsoids[0].id, -1);
    for (int i = 1; i < UTM_ELLIPSOID_COUNT; ++i)
        EXPECT_EQ(g_ellipsoids[i].id, i);
    EXPECT_STREQ(g_ellipsoids[UTM_WGS84].name, "WGS-84");
    EXPECT_EQ(g_ellipsoids[UTM_WGS84].equatorialRadius, 6378137.0);
    EXPECT_EQ(g_ellipsoids[UTM_WGS84].eccentricitySquared, 0.00669438);
    EXPECT_STREQ(g_ellipsoids[4].name, "Bessel 1841 (Nambia) ");
    EXPECT_STREQ(g_ellipsoids[8].name, "Fischer 1960 (Mercury) ");
}

TEST(AstroUtm, BandLetters)
{
    struct Case {
        double lat;
        char band;
    } cases[] = {{85, 'Z'},  {84, 'X'},     {72, 'X'}, {71.99, 'W'}, {64, 'W'},   {56, 'V'},
                 {0, 'N'},   {-0.001, 'M'}, {-8, 'M'}, {-8.01, 'L'}, {-72, 'D'},  {-72.01, 'C'},
                 {-80, 'C'}, {-80.5, 'Z'},  {45, 'T'}, {33, 'S'},    {-33.9, 'H'}};
    for (const Case &c : cases)
        EXPECT_EQ(utm_BandLetter(c.lat), c.band) << c.lat;
}

TEST(AstroUtm, ZonesAndExceptions)
{
    struct Case {
        double lat, lon;
        const char *zone;
    } cases[] = {
        {0, 3, "31N"},      {60, 5, "32V"},         {60, 2, "31V"},     {60, 12, "33V"},  {78, 10, "33X"},
        {78, 8, "31X"},     {78, 21, "35X"},        {78, 40, "37X"},    {78, 45, "38X"},  {51.48, 0, "31U"},
        {40.7, -74, "18T"}, {-33.87, 151.2, "56H"}, {10, 180, "1P"},    {10, -180, "1P"}, {10, 179.9, "60P"},
        {10, 540, "1P"},    {10, -190, "59P"},      {10, -1000, "44P"},
    };
    for (const Case &c : cases) {
        double n, e;
        char zone[4] = {'?', '?', '?', '?'};
        utm_FromLatLon(c.lat, c.lon, &n, &e, zone, UTM_WGS84);
        EXPECT_STREQ(zone, c.zone) << c.lat << ", " << c.lon;
        EXPECT_TRUE(isfinite(n) && isfinite(e));
        EXPECT_GT(e, 0.0);
        EXPECT_LT(e, 1000000.0);
    }
}

TEST(AstroUtm, EastingsAndNorthings)
{
    double n, e;
    char zone[4];
    utm_FromLatLon(0.0, 3.0, &n, &e, zone, UTM_WGS84);
    EXPECT_NEAR(e, 500000.0, 1e-6);
    EXPECT_NEAR(n, 0.0, 1e-6);
    utm_FromLatLon(-0.000001, 3.0, &n, &e, zone, UTM_WGS84);
    EXPECT_LT(n, 10000000.0);
    EXPECT_GT(n, 10000000.0 - 1.0);
    EXPECT_STREQ(zone, "31M");
    // Snyder, Map Projections: A Working Manual, the UTM example on the
    // Clarke 1866 ellipsoid: 40 30' N, 73 30' W in zone 18 gives
    // x = 127106.5 m east of the central meridian and y = 4484124.4 m.
    utm_FromLatLon(40.5, -73.5, &n, &e, zone, 5);
    EXPECT_STREQ(zone, "18T");
    EXPECT_NEAR(e - 500000.0, 127106.5, 1.0);
    EXPECT_NEAR(n, 4484124.4, 1.0);
    // Symmetric about the central meridian and the equator.
    double n2, e2;
    utm_FromLatLon(-40.5, -76.5, &n2, &e2, zone, 5);
    EXPECT_NEAR(e2 - 500000.0, -127106.5, 1.0);
    EXPECT_NEAR(10000000.0 - n2, 4484124.4, 1.0);
}

// An ellipsoid number outside the table or a non-finite position gives no
// grid position rather than reading past the table or overrunning the
// four-byte zone text.
TEST(AstroUtm, InvalidInput)
{
    for (int ellipsoid : {-1, 24, 1000}) {
        double n = 5, e = 5;
        char zone[4] = {'x', 'x', 'x', 'x'};
        utm_FromLatLon(10.0, 10.0, &n, &e, zone, ellipsoid);
        EXPECT_EQ(zone[0], 0);
        EXPECT_EQ(n, 0.0);
        EXPECT_EQ(e, 0.0);
    }
    for (double bad : {(double)NAN, (double)INFINITY, -(double)INFINITY}) {
        double n = 5, e = 5;
        char zone[4] = {'x', 'x', 'x', 'x'};
        utm_FromLatLon(bad, 10.0, &n, &e, zone, UTM_WGS84);
        EXPECT_EQ(zone[0], 0);
        utm_FromLatLon(10.0, bad, &n, &e, zone, UTM_WGS84);
        EXPECT_EQ(zone[0], 0);
    }
}
