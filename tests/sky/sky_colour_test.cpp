// The sky-brightness record and the dome: the fields prepared for the
// model, the dome's size per renderer and its orientation, and the colour of
// each vertex from a stand-in model that logs what it is asked.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "render_state.h"
#include "sky_colour.h"
#include "system_context.h"

namespace {

const double kPi = 3.14159265358979323846;

// A stand-in sky model: counts the calls, logs each evaluated direction and
// answers band brightnesses the test chooses.
struct StandInModel {
    int prepares = 0;
    const Plan404SkyRecord *preparedRecord = nullptr;
    Plan404SkyRecord prepared{};
    std::vector<Plan404SkyRecord> evaluated;
    double bands[3] = {0, 0, 0};
};
StandInModel *g_model = nullptr;

void standInPrepare(Plan404SkyRecord *r)
{
    ++g_model->prepares;
    g_model->preparedRecord = r;
    g_model->prepared = *r;
}
void standInBrightness(Plan404SkyRecord *r)
{
    g_model->evaluated.push_back(*r);
    r->brightness[1] = g_model->bands[0];
    r->brightness[2] = g_model->bands[1];
    r->brightness[3] = g_model->bands[2];
}
void standInExtinction(Plan404SkyRecord *) {}
double standInLimit(Plan404SkyRecord *) { return 6.0; }

struct SkyColourTest : ::testing::Test {
    StandInModel model;
    SkyModel saved;
    SystemContext savedSys;
    RenderDriver *savedDriver;
    float trig[8192];
    float *savedTrig;
    RenderDriver driver;
    SphereMesh dome;

    void SetUp() override
    {
        saved = g_skyModel;
        g_model = &model;
        g_skyModel = SkyModel{standInPrepare, standInBrightness, standInExtinction, standInLimit};
        savedSys = g_sys;
        savedDriver = g_renderState.driver;
        memset(&driver, 0, sizeof driver);
        g_sys.render = &g_renderState;
        g_renderState.driver = &driver;
        // The engine's table trigonometry, as the render system fills it.
        savedTrig = g_renderState.trigTables;
        for (int i = 0; i < 4096; ++i)
            trig[i] = (float)cos(i * 2.0 * kPi / 4096);
        for (int i = 0; i < 4096; ++i)
            trig[4096 + i] = (float)acos((i - 2048) / 2048.0);
        g_renderState.trigTables = trig;
        sphere_Construct(&dome);
    }
    void freeDome()
    {
        if (dome.mesh)
            mesh_Free(dome.mesh);
        sphere_Clear(&dome);
    }
    void TearDown() override
    {
        freeDome();
        g_renderState.driver = savedDriver;
        g_renderState.trigTables = savedTrig;
        g_sys = savedSys;
        g_skyModel = saved;
        g_model = nullptr;
    }
    void setDirections(const double sun[3], const double moon[3])
    {
        memcpy(g_sunDirection, sun, sizeof g_sunDirection);
        memcpy(g_moonDirection, moon, sizeof g_moonDirection);
    }
    const u8 *colour(int i) const { return reinterpret_cast<const u8 *>(&dome.mesh->colours[i]); }
};

TEST_F(SkyColourTest, BrightnessParamsFromTheStateAndThePreset)
{
    SkyState state;
    sky_InitState(&state);
    // The Sun 30 degrees up in the east, the Moon 10 degrees down in the
    // north; directions stored scaled by 100.
    const double s30 = sin(30 * kPi / 180), c30 = cos(30 * kPi / 180);
    const double s10 = sin(-10 * kPi / 180), c10 = cos(-10 * kPi / 180);
    SkyPosition &sun = state.skyPositions[SKY_SUN_RECORD];
    SkyPosition &moon = state.skyPositions[SKY_MOON_RECORD];
    sun.direction[0] = 0, sun.direction[1] = 100 * s30, sun.direction[2] = 100 * c30;
    moon.direction[0] = 100 * c10, moon.direction[1] = 100 * s10, moon.direction[2] = 0;
    moon.elongation = 2.5;
    struct Case {
        SkyConditions conditions;
    } cases[] = {
        {{34.0, 0.916, 12, {0, 0, 12, 14, 6, 124, 0, 0, 0}}},   // Berlin, July 2024
        {{4200.0, -0.4, -20, {0, 0, 0, 1, 0, -3000, 0, 0, 0}}}, // high and cold, year -1100
    };
    for (const Case &c : cases) {
        int before = model.prepares;
        sky_SetBrightnessParams(&state, &c.conditions);
        ASSERT_EQ(model.prepares, before + 1);
        ASSERT_EQ(model.preparedRecord, &g_skyBrightness);
        const Plan404SkyRecord &r = model.prepared;
        EXPECT_NEAR(r.sunZenith, 60 * kPi / 180, 1e-12);
        EXPECT_NEAR(r.moonZenith, 100 * kPi / 180, 1e-12);
        EXPECT_EQ(r.moonElongation, 2.5);
        EXPECT_EQ(r.height, c.conditions.altitude);
        EXPECT_EQ(r.latitude, c.conditions.latitude);
        EXPECT_EQ(r.temperature, (double)c.conditions.temperature);
        EXPECT_EQ(r.humidity, 40.0);
        EXPECT_EQ(r.year, c.conditions.date.year + 1900.0);
        EXPECT_EQ(r.month, (double)c.conditions.date.month);
        EXPECT_EQ(r.bandMask, 14);
        EXPECT_NEAR(g_sunDirection[1], s30, 1e-15);
        EXPECT_NEAR(g_sunDirection[2], c30, 1e-15);
        EXPECT_NEAR(g_moonDirection[0], c10, 1e-15);
    }
    // A direction a little longer than 1 (rounding) still gives a zenith angle.
    sun.direction[0] = sun.direction[2] = 0;
    sun.direction[1] = 100.0000001;
    sky_SetBrightnessParams(&state, &cases[0].conditions);
    EXPECT_EQ(model.prepared.sunZenith, 0.0);
}

TEST_F(SkyColourTest, DomeSizePerRendererWithPolesOnTheZenithAxis)
{
    struct Case {
        u32 caps;
        u32 n;
    } cases[] = {{RENDER_CAP_HARDWARE, 128}, {0, 64}, {RENDER_CAP_SQUARE_TEXTURES, 64}};
    for (const Case &c : cases) {
        driver.caps = c.caps;
        freeDome();
        Mesh *mesh = dome_Build(&dome);
        ASSERT_NE(mesh, nullptr);
        // n rings of n segments (the seam column repeated) and the poles.
        EXPECT_GE(mesh->vertexCount, c.n * c.n);
        EXPECT_LT(mesh->vertexCount, (c.n + 2) * (c.n + 2));
        ASSERT_NE(mesh->colours, nullptr);
        // The poles: straight up and straight down.
        EXPECT_NEAR(mesh->positions[0][0], 0.0f, 1e-3f);
        EXPECT_NEAR(mesh->positions[0][2], 0.0f, 1e-3f);
        EXPECT_NEAR(fabs(mesh->positions[0][1]), 400.0f, 1.0f);
        EXPECT_NEAR(mesh->positions[0][1], -mesh->positions[mesh->vertexCount - 1][1], 1e-3f);
        for (u32 i = 0; i < mesh->vertexCount; ++i) {
            const float *p = mesh->positions[i];
            ASSERT_NEAR(sqrtf(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 400.0f, 0.05f) << i;
        }
        Material *m0 = sphere_GetMaterial0(&dome), *m1 = sphere_GetMaterial1(&dome);
        ASSERT_TRUE(m0 && m1);
        EXPECT_EQ(m0->diffuse[0], 255);
        EXPECT_EQ(m1->diffuse[2], 180);
        EXPECT_EQ(m0->flags & 0x00E0000Eu, 0x4u);
        EXPECT_EQ(m1->flags & 0xEu, 0x4u);
        EXPECT_EQ(m0->shading, 3);
        EXPECT_EQ(m1->shading, 3);
    }
}

TEST_F(SkyColourTest, BandBrightnessToColour)
{
    struct Case {
        double b1, b2, b3;
        bool above;
        u8 r, g, b;
    } cases[] = {
        {0, 0, 0, true, 0, 0, 0},
        {9.2e-6, 9.2e-6, 9.2e-6, true, 255, 255, 255}, // full intensity
        {1e-6, 1e-6, 1e-6, true, 92, 84, 92},          // trunc(sqrt(1.2e-6) x 84150) = 92
        {1e-6, 1e-6, 1e-6, false, 46, 42, 46},         // half below the horizon
        {1e-8, 4e-8, 1e-6, true, 92, 16, 9},           // band 3 -> red, 2 -> green, 1 -> blue
        {-1e-6, NAN, 1.0, true, 255, 0, 0},            // odd model values: no wrap
    };
    for (const Case &c : cases) {
        u8 rgba[4] = {1, 1, 1, 1};
        dome_BandColour(c.b1, c.b2, c.b3, c.above, rgba);
        EXPECT_EQ(rgba[0], c.r) << c.b3;
        EXPECT_EQ(rgba[1], c.g) << c.b2;
        EXPECT_EQ(rgba[2], c.b) << c.b1;
        EXPECT_EQ(rgba[3], 255);
    }
}

TEST_F(SkyColourTest, RecolouringAsksTheModelOncePerVertex)
{
    driver.caps = 0;
    Mesh *mesh = dome_Build(&dome);
    ASSERT_NE(mesh, nullptr);
    // The Sun at the zenith, the Moon on the northern horizon; the first
    // vertices placed where the cases need them.
    const double sun[3] = {0, 1, 0}, moon[3] = {1, 0, 0};
    setDirections(sun, moon);
    const float probes[][4] = {
        {0, 400, 0, 0},  // exactly at the Sun
        {400, 0, 0, 0},  // at the Moon, on the horizon
        {0, -400, 0, 0}, // the nadir
        {0, 0, 400, 0},  // east, on the horizon
    };
    for (int i = 0; i < 4; ++i)
        memcpy(mesh->positions[i], probes[i], sizeof probes[i]);
    model.bands[0] = model.bands[1] = model.bands[2] = 1e-6;
    dome_Colour(&dome);
    ASSERT_EQ(model.evaluated.size(), (size_t)mesh->vertexCount);
    const double nearest = acos(0.9999900000002526);
    EXPECT_NEAR(nearest, 0.00447, 1e-5);
    struct Expect {
        double zenith, sun, moon;
        u8 green;
    } expect[] = {
        {0, nearest, kPi / 2, 84},
        {kPi / 2, kPi / 2, nearest, 84}, // p.y = 0 takes the full factor
        {kPi, kPi, kPi / 2, 42},
        {kPi / 2, kPi / 2, kPi / 2, 84},
    };
    // 400 x 0.0025f is 1 - 2.2e-8 where the product keeps more than single
    // precision (x87): angles at the poles then lie up to 2.1e-4 off.
    const double tolerance = 5e-4;
    for (int i = 0; i < 4; ++i) {
        const Plan404SkyRecord &r = model.evaluated[i];
        EXPECT_NEAR(r.zenith, expect[i].zenith, tolerance) << i;
        EXPECT_NEAR(r.sunDistance, expect[i].sun, tolerance) << i;
        EXPECT_NEAR(r.moonDistance, expect[i].moon, tolerance) << i;
        EXPECT_EQ(colour(i)[1], expect[i].green) << i;
        EXPECT_EQ(colour(i)[3], 255) << i;
    }
    // Directions a hair longer than 1: the dot products pass -1 and +1, and
    // every distance stays a number.
    const double sunLong[3] = {0, -1.0000003, 0}, moonLong[3] = {0, 1.0000003, 0};
    setDirections(sunLong, moonLong);
    model.evaluated.clear();
    dome_Colour(&dome);
    ASSERT_EQ(model.evaluated.size(), (size_t)mesh->vertexCount);
    for (const Plan404SkyRecord &r : model.evaluated) {
        ASSERT_TRUE(isfinite(r.sunDistance) && isfinite(r.moonDistance) && isfinite(r.zenith));
    }
    EXPECT_NEAR(model.evaluated[0].sunDistance, kPi, tolerance); // dot -1.0000003 at the zenith
    EXPECT_NEAR(model.evaluated[2].moonDistance, kPi, tolerance);
}

// The real model through the record: a dome at noon is bright and blue
// above, a dome at midnight dark.
TEST_F(SkyColourTest, RealModelPaintsDayBlueAndNightDark)
{
    g_skyModel = saved;
    driver.caps = 0;
    ASSERT_NE(dome_Build(&dome), nullptr);
    SkyState state;
    sky_InitState(&state);
    SkyConditions berlin{34.0, 0.916, 15, {0, 0, 12, 14, 5, 124, 0, 0, 0}};
    struct Case {
        double sunAltitudeDeg;
        bool day;
    } cases[] = {{45, true}, {-30, false}};
    for (const Case &c : cases) {
        const double a = c.sunAltitudeDeg * kPi / 180;
        state.skyPositions[SKY_SUN_RECORD].direction[0] = 0;
        state.skyPositions[SKY_SUN_RECORD].direction[1] = 100 * sin(a);
        state.skyPositions[SKY_SUN_RECORD].direction[2] = 100 * cos(a);
        state.skyPositions[SKY_MOON_RECORD].direction[1] = -100; // below
        state.skyPositions[SKY_MOON_RECORD].elongation = 0.5;
        sky_SetBrightnessParams(&state, &berlin);
        dome_Colour(&dome);
        // The pole at the zenith.
        const u8 *top = colour(dome.mesh->positions[0][1] > 0 ? 0 : dome.mesh->vertexCount - 1);
        if (c.day) {
            EXPECT_GT(top[2], 40) << "blue at noon";
            EXPECT_GT(top[2], top[0]) << "bluer than red";
        } else {
            EXPECT_LT(top[0] + top[1] + top[2], 30) << "dark at night";
        }
    }
}

} // namespace
