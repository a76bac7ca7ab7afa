// The sky frame: the orientation example, the horizontal conversion with
// its meridian branch and its limits, the index check and picking.
#include "catalogue.h"

#include <gtest/gtest.h>
#include <math.h>

namespace {

const f64 kDeg = 0.017453292519943278;
const f64 kPi = 3.14159265358979;

f32 dotRow(const f32 m[3][4], int r, const f32 v[3]) { return m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2]; }

TEST(SkyFrame, OrientationPutsTheMeridianSouthAndSixHoursEastOnTheHorizon)
{
    const f64 lat = 50.0 * kDeg, theta = 1.0;
    struct Case {
        f64 ra, dec;
        f32 x, y, z; // expected in the sky frame (scale 1)
    } cases[] = {
        {theta, 0.0, (f32)-cos(40.0 * kDeg), (f32)sin(40.0 * kDeg), 0.0f},  // due south, altitude 40
        {theta + kPi / 2, 0.0, 0.0f, 0.0f, 1.0f},                           // due east on the horizon
        {theta - kPi / 2, 0.0, 0.0f, 0.0f, -1.0f},                          // due west
        {0.0, kPi / 2, (f32)cos(50.0 * kDeg), (f32)sin(50.0 * kDeg), 0.0f}, // the pole, north at altitude 50
    };
    f32 m[3][4];
    cat_SkyOrientation(m, theta, 0.3, lat, 1.0f);
    for (const Case &c : cases) {
        const f32 v[3] = {(f32)(cos(c.dec) * cos(c.ra)), (f32)(cos(c.dec) * sin(c.ra)), (f32)sin(c.dec)};
        EXPECT_NEAR(dotRow(m, 0, v), c.x, 2e-6) << c.ra << " " << c.dec;
        EXPECT_NEAR(dotRow(m, 1, v), c.y, 2e-6) << c.ra << " " << c.dec;
        EXPECT_NEAR(dotRow(m, 2, v), c.z, 2e-6) << c.ra << " " << c.dec;
    }
    // The scale multiplies all twelve elements; the fourth column stays 0.
    f32 scaled[3][4];
    cat_SkyOrientation(scaled, theta, 0.0, lat, 200.0f);
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(scaled[r][k], m[r][k] * 200.0f);
        EXPECT_EQ(scaled[r][3], 0.0f);
    }
}

TEST(SkyFrame, EquatorialToHorizontalAgreesWithTheFrameAndTakesTheWestBranchOnTheMeridian)
{
    const f64 lat = 50.0 * kDeg, theta = 1.0;
    struct Case {
        const char *what;
        f64 ra, dec;
        f64 altitude, azimuth; // plain azimuth from north through east
    } cases[] = {
        // On the meridian (sin H = 0): 2 pi - A0 with A0 = pi; the acos
        // argument is -tan 40 tan 50, which rounding may push below -1.
        {"meridian south", theta, 0.0, 40.0 * kDeg, kPi},
        {"east", theta + kPi / 2, 0.0, 0.0, kPi / 2},
        {"west", theta - kPi / 2, 0.0, 0.0, 3 * kPi / 2},
        {"north, under the pole", theta + kPi, 60.0 * kDeg, 20.0 * kDeg, 0.0},
    };
    for (const Case &c : cases) {
        f64 h = -9, a = -9;
        EXPECT_EQ(cat_EquatorialToHorizontal(c.ra, c.dec, theta, 0.0, lat, &h, &a), 0);
        EXPECT_NEAR(h, c.altitude, 1e-9) << c.what;
        EXPECT_NEAR(a - 1.5707963267949, c.azimuth, 1e-6) << c.what; // returned with a quarter turn added
    }
}

TEST(SkyFrame, TheZenithAndThePolesGiveNumbersNotNaN)
{
    const f64 cases[][3] = {
        // ra, dec, latitude
        {1.0, 50.0 * kDeg, 50.0 * kDeg}, // the zenith
        {0.0, kPi / 2, kPi / 2},         // the celestial pole at the zenith of the north pole
        {2.0, -kPi / 2, -kPi / 2},
        {0.5, 0.1, kPi / 2},
    };
    for (const auto &c : cases) {
        f64 h, a;
        cat_EquatorialToHorizontal(c[0], c[1], 1.0, 0.0, c[2], &h, &a);
        EXPECT_FALSE(std::isnan(h));
        EXPECT_FALSE(std::isnan(a)) << c[0] << " " << c[1] << " " << c[2];
    }
    f64 h, a;
    cat_EquatorialToHorizontal(0.0, kPi / 2, 1.0, 0.0, kPi / 2, &h, &a);
    EXPECT_NEAR(h, kPi / 2, 1e-9);
    EXPECT_NEAR(a, 1.5707963267949, 1e-9); // azimuth 0 at the zenith
}

struct PickTest : ::testing::Test {
    Catalogue cat;
    void SetUp() override
    {
        cat_Construct(&cat);
        ASSERT_EQ(stars_Create(&cat.field, 6, 0, nullptr), 0);
    }
    void TearDown() override { cat_Release(&cat); }
    void place(i32 i, f32 x, f32 y, f32 depth)
    {
        cat.field.projected[i][0] = x;
        cat.field.projected[i][1] = y;
        cat.field.projected[i][2] = depth;
    }
};

TEST_F(PickTest, PicksOnlyWithinEightPixelsAndTheLowestIndexOfEqualDistances)
{
    for (i32 i = 0; i < 6; ++i)
        place(i, 1000, 1000, -0.5f);
    place(0, 108, 100, -0.5f); // exactly 8 pixels: never
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), -1);
    place(1, 107, 100, -0.5f); // 7 pixels
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), 1);
    place(2, 100, 93, -0.5f); // also 7: the lower index stays
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), 1);
    place(3, 101, 101, 0.0f); // nearer but not on screen
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), 1);
    place(4, 102, 100, -0.5f);
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), 4);
    cat.field.total = 4; // entry 4 is no longer drawn
    EXPECT_EQ(cat_PickNearest(&cat, 100, 100), 1);
}

TEST_F(PickTest, CheckIndexAcceptsOnlyDrawnEntries)
{
    const struct {
        i32 drawn, index, expected;
    } cases[] = {{6, -1, -1}, {6, 0, 0}, {6, 5, 5}, {6, 6, -1}, {3, 3, -1}, {3, 2, 2}, {0, 0, -1}, {0, -1, -1}};
    for (const auto &c : cases) {
        cat.field.total = c.drawn;
        EXPECT_EQ(cat_CheckIndex(&cat, c.index), c.expected) << c.drawn << " " << c.index;
        EXPECT_EQ(cat_Count(&cat), c.drawn);
    }
    EXPECT_EQ(cat_EntryId(&cat, 4), 4);
}

TEST(SkyFrame, ReleaseOfANeverLoadedCatalogueIsHarmless)
{
    Catalogue cat;
    cat_Construct(&cat);
    cat_Release(&cat);
    cat_Release(&cat);
    EXPECT_EQ(cat.vectors, nullptr);
    EXPECT_EQ(cat_PickNearest(&cat, 0, 0), -1);
}

} // namespace
