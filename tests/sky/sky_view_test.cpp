// The sky view's arithmetic: levels at a few Sun altitudes and in an
// eclipse, the flare, the field-of-view clamps through both zoom controls,
// the slew's end, the first activation's target, mouse steering, the
// magnitude and overlay buttons, the grid colour, the grey-level law, the
// comet limit, the model scale of a zero radius and the pick radius.
#include <gtest/gtest.h>

#include "sky_view.h"

#include <math.h>

namespace {

const double kDeg = 0.017453292519943278;

TEST(SkyView, LevelsFollowTheSunAndTheEclipse)
{
    struct Case {
        double sunDeg, separation;
        float sky, twilight, moonAlpha, flare;
    } cases[] = {
        {-30.0, 1.0, 18.0f, 1.0f, 255.0f, 0.0f},   // night
        {-12.0, 1.0, 18.0f, 1.0f, 255.0f, 0.0f},   // -12 is twilight's edge: 255 - 237
        {-6.0, 1.0, 136.5f, 0.5f, 217.5f, 0.0f},   // mid twilight
        {0.0, 1.0, 255.0f, 0.0f, 180.0f, 0.0f},    // sunrise: the flare starts at 0
        {16.0, 1.0, 255.0f, 0.0f, 180.0f, 127.5f}, // half way to 32
        {45.0, 1.0, 255.0f, 0.0f, 180.0f, 255.0f},  {45.0, 0.01, 155.0f, 0.25f, 255.0f, 0.0f}, // eclipse by day
        {-30.0, 0.01, 155.0f, 0.25f, 255.0f, 0.0f}, // the eclipse rule wins at any altitude
    };
    for (const Case &c : cases) {
        const SkyLevels l = sky_ComputeLevels(c.sunDeg * kDeg, c.separation);
        EXPECT_NEAR(l.skyLevel, c.sky, 1e-3) << c.sunDeg << " " << c.separation;
        EXPECT_NEAR(l.twilight, c.twilight, 1e-6) << c.sunDeg;
        EXPECT_NEAR(l.moonAlpha, c.moonAlpha, 1e-3) << c.sunDeg;
        EXPECT_NEAR(l.flareLevel, c.flare, 1e-3) << c.sunDeg;
    }
    // Day with the Moon near the Sun but not covering it keeps 180.
    EXPECT_EQ(sky_ComputeLevels(0.5, 0.02).moonAlpha, 180.0f);
}

TEST(SkyView, FlareColourAndSize)
{
    u8 c[3];
    sky_FlareColour(0.0f, c);
    EXPECT_EQ(c[0], 227); // (255 x 228) >> 8
    EXPECT_EQ(c[1], 161);
    EXPECT_EQ(c[2], 65);
    sky_FlareColour(255.0f, c);
    EXPECT_EQ(c[0], 254); // 0 + (255 x 255) >> 8
    EXPECT_EQ(c[2], 254);
    // 45 degrees (512 units) on 1024 pixels with a 0.0093 rad Sun.
    const double fov = 512 * 0.0015339807878856397;
    EXPECT_NEAR(sky_FlareSize(512, 1024, 0.0093), (1.0 / pow(fov, 0.85)) * 1024 * 0.0093 * 2, 1e-3);
    EXPECT_EQ(sky_FlareSize(0, 1024, 0.0093), 0.0f) << "a zero field gives no size, not infinity";
}

TEST(SkyView, FieldOfViewClampsThroughBothControls)
{
    EXPECT_EQ(sky_ClampFieldOfView(2.0, 1.0), SKY_FOV_MAX);
    EXPECT_EQ(sky_ClampFieldOfView(SKY_FOV_MAX, 1.0), SKY_FOV_MAX);
    EXPECT_EQ(sky_ClampFieldOfView(0.0, 1.0), SKY_FOV_MIN);
    EXPECT_EQ(sky_ClampFieldOfView(0.5, 1.0), 0.5);
    EXPECT_EQ(sky_ClampFieldOfView(NAN, 0.7), 0.7);
    EXPECT_EQ(sky_ClampFieldOfView(INFINITY, 0.7), 0.7);
    EXPECT_EQ(sky_FovUnits(0.78539816339745), 512);
    EXPECT_EQ(sky_FovUnits(SKY_FOV_MIN), 0);

    // The "+" and "-" buttons step a degree and stop at the ends.
    double fov = SKY_FOV_MAX;
    fov = sky_ClampFieldOfView(fov + kDeg, fov);
    EXPECT_EQ(fov, SKY_FOV_MAX);
    fov = SKY_FOV_MIN;
    fov = sky_ClampFieldOfView(fov - kDeg, fov);
    EXPECT_EQ(fov, SKY_FOV_MIN);

    // Dragging up a whole screen multiplies (fov - 0.001) by e^4.
    EXPECT_NEAR(sky_DragZoom(0.011, 600, 0, 600), 0.01 * exp(4.0) + 0.001, 1e-12);
    EXPECT_NEAR(sky_DragZoom(0.011, 0, 600, 600), 0.01 * exp(-4.0) + 0.001, 1e-12);
    // From the smallest field (below the 0.001 offset) both ways stay finite
    // and in range.
    for (int dy : {-600, -1, 0, 1, 600, 6000}) {
        const double z = sky_DragZoom(SKY_FOV_MIN, 300, 300 + dy, 600);
        EXPECT_TRUE(isfinite(z)) << dy;
        EXPECT_GE(z, SKY_FOV_MIN) << dy;
        EXPECT_LE(z, SKY_FOV_MAX) << dy;
    }
    EXPECT_EQ(sky_DragZoom(1.5, 600, 0, 600), SKY_FOV_MAX);
    EXPECT_EQ(sky_DragZoom(0.5, 0, 100, 0), 0.5) << "no screen height: unchanged";
}

TEST(SkyView, SmoothSlewEndsOnTheTarget)
{
    const double altitude = 0.6, azimuth = 1.0;
    const double tP = altitude, tH = sky_Reduce(-azimuth - SKY_HALF_PI);
    SkySlew slew{1, 0, 0};
    double p = 0, h = 0;
    int frames = 0;
    while (slew.mode == 1 && frames < 200) {
        double np, nh;
        sky_SlewStep(&slew, p, h, altitude, azimuth, &np, &nh);
        if (slew.mode == 1) {
            EXPECT_NEAR(np, 0.2 * tP + 0.8 * sky_Reduce(p), 1e-12);
            EXPECT_TRUE(fabs(np - tP) > 0 || fabs(nh - tH) > 0);
        }
        p = np;
        h = nh;
        ++frames;
    }
    EXPECT_EQ(slew.mode, 0);
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 200);
    EXPECT_EQ(p, tP) << "the last step snaps onto the target";
    EXPECT_EQ(h, tH);

    SkySlew jump{2, 0, 0};
    sky_SlewStep(&jump, 0.1, 0.2, altitude, azimuth, &p, &h);
    EXPECT_EQ(p, tP);
    EXPECT_EQ(jump.mode, 2) << "a jump lands, then ends on the next frame";
    sky_SlewStep(&jump, p, h, altitude, azimuth, &p, &h);
    EXPECT_EQ(jump.mode, 0);
}

TEST(SkyView, FirstTargetAtActivation)
{
    double alt[12];
    auto set = [&](double v) {
        for (double &a : alt)
            a = v;
    };
    int mode, target;
    set(-0.5);
    alt[2] = 0.1;
    alt[9] = 0.3;
    sky_FirstTarget(alt, 12, &mode, &target);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(target, 2) << "the Sun when it is up";
    alt[2] = -0.1;
    sky_FirstTarget(alt, 12, &mode, &target);
    EXPECT_EQ(target, 9) << "else the Moon";
    alt[9] = -0.1;
    alt[5] = 0.2;
    alt[7] = 0.4;
    sky_FirstTarget(alt, 12, &mode, &target);
    EXPECT_EQ(target, 5) << "else the lowest index above the horizon";
    set(-0.2);
    sky_FirstTarget(alt, 12, &mode, &target);
    EXPECT_EQ(mode, 0) << "none up: no slew";
    EXPECT_EQ(target, 0);
}

TEST(SkyView, CameraRotationAndSteering)
{
    float m[3][3];
    sky_CameraRotation(0, 0, 0, m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(m[r][c], r == c ? 1.0f : 0.0f);
    sky_CameraRotation(0.3, 0.2, -1.1, m);
    for (int r = 0; r < 3; ++r) { // rows stay orthonormal
        for (int s = 0; s < 3; ++s) {
            const double dot = m[r][0] * m[s][0] + m[r][1] * m[s][1] + m[r][2] * m[s][2];
            EXPECT_NEAR(dot, r == s ? 1.0 : 0.0, 1e-6);
        }
    }

    double pitch = 0, heading = 0;
    sky_SteerByMouse(400, 300, 800, 600, 1.0f, &pitch, &heading);
    EXPECT_EQ(pitch, 0.0);
    EXPECT_EQ(heading, 0.0) << "the centre holds the view";
    sky_SteerByMouse(800, 0, 800, 600, 1.0f, &pitch, &heading);
    EXPECT_NEAR(heading, -0.05, 1e-8);
    EXPECT_NEAR(pitch, 0.05, 1e-8);
    pitch = 1.56;
    sky_SteerByMouse(400, 0, 800, 600, 1.0f, &pitch, &heading);
    EXPECT_EQ(pitch, SKY_HALF_PI);
}

TEST(SkyView, MagnitudeAndOverlayButtons)
{
    bool refused;
    EXPECT_FLOAT_EQ(sky_StepMagnitude(7.95f, true, &refused), 8.0f);
    EXPECT_FALSE(refused);
    EXPECT_FLOAT_EQ(sky_StepMagnitude(8.0f, true, &refused), 8.0f);
    EXPECT_TRUE(refused);
    EXPECT_FLOAT_EQ(sky_StepMagnitude(6.3f, true, &refused), 6.4f);
    EXPECT_FLOAT_EQ(sky_StepMagnitude(0.05f, false, &refused), 0.0f);
    EXPECT_FALSE(refused);
    EXPECT_FLOAT_EQ(sky_StepMagnitude(0.0f, false, &refused), 0.0f);
    EXPECT_TRUE(refused);
    const int next[4] = {1, 2, 3, 0};
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(sky_NextOverlayLevel(l), next[l]);

    u8 c[4];
    sky_GridColour(18.0f, c); // night: dark blue
    EXPECT_EQ(c[0], 31);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 43);
    EXPECT_EQ(c[3], 0);
    sky_GridColour(255.0f, c); // day: grey
    EXPECT_EQ(c[0], 31);
    EXPECT_EQ(c[1], 31);
    EXPECT_EQ(c[2], 31);
}

TEST(SkyView, ObjectsGreyLimitScaleAndPick)
{
    EXPECT_EQ(sky_GreyLevel(0.5, 90 * kDeg, 0.8), 204);
    EXPECT_EQ(sky_GreyLevel(-1.0, 90 * kDeg, 0.8), 142);
    EXPECT_EQ(sky_GreyLevel(-5.0, 90 * kDeg, 1.0), 255) << "bright enough to saturate";
    EXPECT_EQ(sky_GreyLevel(1.0, 0.0, 1.0), 0) << "no elongation, no light";
    EXPECT_EQ(sky_GreyLevel(1.0, NAN, 1.0), 0);

    EXPECT_FLOAT_EQ(sky_CometLimit(8.0f, 1.0f), 8.0f); // comets below magnitude 4 at night
    EXPECT_FLOAT_EQ(sky_CometLimit(8.0f, 0.0f), 0.0f); // none by day
    EXPECT_FLOAT_EQ(sky_CometLimit(8.0f, 0.25f), 2.0f);

    EXPECT_NEAR(sky_ModelScale(0.01, 0.5, false), 32.0, 1e-12);
    EXPECT_NEAR(sky_ModelScale(0.01, 0.5, true), 32.0 * 0.1666666716337204, 1e-9);
    EXPECT_EQ(sky_ModelScale(0.01, 0.0, false), 0.0) << "a zero radius is never divided by";
    EXPECT_EQ(sky_ModelScale(0.01, NAN, false), 0.0);

    // A body of exactly 2 pixels stays a sprite: the model shows above 2.
    const double fov = 512 * 0.0015339807878856397;
    const double diameter = 2.0 * pow(fov, 0.85) / 3200.0;
    EXPECT_NEAR(sky_BodyPixelSize(512, diameter), 2.0, 1e-12);

    EXPECT_TRUE(sky_PickHit(20.0f, 100.0f, 100.0f, 108, 92)) << "radius capped at 8, edges included";
    EXPECT_FALSE(sky_PickHit(20.0f, 100.0f, 100.0f, 109, 100));
    EXPECT_TRUE(sky_PickHit(3.7f, 100.0f, 100.0f, 103, 97));
    EXPECT_FALSE(sky_PickHit(3.7f, 100.0f, 100.0f, 104, 100));
}

} // namespace
