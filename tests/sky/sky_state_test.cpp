// The sky state: the one-second gate, the forced recompute, the Moon's
// phase against plan404's own positions, the observer on another planet,
// the comets' display magnitudes and finite output over the program's years.
#include <gtest/gtest.h>
#include <math.h>

#include "astro_fixture.h"
#include "plan404.h"
#include "sky_state.h"

namespace {

using astrotest::SolarSystem;

struct MoonRenders {
    int count = 0;
    double illumination = -1, separation = -1;
    bool waxing = false, normal = false;
};

void countRender(void *context, f64 illumination, f64 separation, bool waxing, bool normal)
{
    MoonRenders *r = static_cast<MoonRenders *>(context);
    ++r->count;
    r->illumination = illumination;
    r->separation = separation;
    r->waxing = waxing;
    r->normal = normal;
}

// The solar system, an observer in Berlin and a clock stopped at one day.
struct SkyFixture : ::testing::Test {
    SolarSystem sys;
    OrbitElements *table[SolarSystem::COUNT];
    AppClock clock{};
    SkyInputs in{};
    SkyState state;
    MoonRenders renders;

    void SetUp() override
    {
        for (int i = 0; i < SolarSystem::COUNT; ++i)
            table[i] = &sys.body[i];
        in.clock = &clock;
        in.bodies = table;
        in.bodyCount = SolarSystem::COUNT;
        in.planet = SolarSystem::EARTH;
        in.observer = SkyObserver{13.4 * astrotest::kDeg, 52.5 * astrotest::kDeg, 34.0, 1013.0f, 10.0f};
        in.topocentric = true;
        in.refraction = true;
        sky_InitState(&state);
        state.renderMoon = countRender;
        state.renderMoonContext = &renders;
    }

    void at(double jd) { clock.baseDay = astrotest::dayOf(jd); }
    void compute() { ASSERT_TRUE(app_ComputeSky(&state, &in, 1, 100.0f)); }
};

TEST_F(SkyFixture, TimesWithinOneSecondAreNotRecomputed)
{
    at(astro_JulianDayHms(2024, 3, 10, 20, 0, 0));
    compute();
    EXPECT_EQ(state.skyUnchanged, 0);
    EXPECT_EQ(renders.count, 1);
    double sunAltitude = state.skyPositions[2].altitude;
    state.skyPositions[2].altitude = 123.0; // would be overwritten by a recomputation

    clock.baseDay += 0.5 * SKY_ONE_SECOND;
    compute();
    EXPECT_EQ(state.skyUnchanged, 1);
    EXPECT_EQ(state.skyPositions[2].altitude, 123.0);
    // The sidereal angle follows every call.
    EXPECT_DOUBLE_EQ(state.siderealAngle, astro_SiderealAngle(0.0, in.observer.longitude, clock.baseDay));

    clock.baseDay += 1.5 * SKY_ONE_SECOND;
    compute();
    EXPECT_EQ(state.skyUnchanged, 0);
    EXPECT_NEAR(state.skyPositions[2].altitude, sunAltitude, 1e-3);
    // Two seconds move the Moon's phase by far less than a degree.
    EXPECT_EQ(renders.count, 1);
}

TEST_F(SkyFixture, ForcedRecomputeRebuildsTheMoonTexture)
{
    at(astro_JulianDayHms(2024, 3, 10, 20, 0, 0));
    compute();
    ASSERT_EQ(renders.count, 1);
    EXPECT_FALSE(app_SkyUnchanged(&state, 0.0));
    compute(); // same time, same phase
    EXPECT_EQ(state.skyUnchanged, 0);
    EXPECT_EQ(renders.count, 2);
    compute();
    EXPECT_EQ(state.skyUnchanged, 1);
    EXPECT_EQ(renders.count, 2);
}

// The geocentric elongation of the Moon from plan404's own Earth and Moon.
double plan404Elongation(double jd)
{
    Plan404Block earth{}, moon{};
    earth.jd = moon.jd = jd;
    earth.planet = PLAN404_EARTH;
    moon.planet = PLAN404_MOON;
    Plan404(&earth);
    Plan404(&moon);
    double sunLon = earth.longitude + astrotest::kPi, sunLat = -earth.latitude;
    return acos(sin(sunLat) * sin(moon.latitude) + cos(sunLat) * cos(moon.latitude) * cos(moon.longitude - sunLon));
}

TEST_F(SkyFixture, MoonPhaseFollowsTheSunMoonSeparation)
{
    in.topocentric = false;
    struct Case {
        int y, mo, d, h, mi;
        double fraction; // published illuminated fraction, -1: not checked
        bool waxing;
    } cases[] = {
        {2024, 1, 11, 11, 57, 0.0, false}, // new Moon
        {2024, 1, 18, 3, 53, 0.5, true},   // first quarter
        {2024, 1, 25, 17, 54, 1.0, false}, // full Moon
        {2024, 2, 2, 23, 18, 0.5, false},  // last quarter
        {1987, 6, 3, 12, 0, -1, true},     {-1000, 7, 1, 0, 0, -1, false}, {4800, 3, 15, 6, 0, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d);
        double jd = astro_JulianDayHms(c.y, c.mo, c.d, c.h, c.mi, 0);
        at(jd);
        app_SkyUnchanged(&state, 0.0);
        compute();
        double elongation = plan404Elongation(jd);
        EXPECT_NEAR(state.sunMoonSeparation, elongation, 2e-3);
        EXPECT_NEAR(state.moonIllumination, (1.0 - cos(elongation)) * 0.5, 1e-3);
        if (c.fraction >= 0) {
            EXPECT_NEAR(state.moonIllumination, c.fraction, 0.01);
            if (c.fraction > 0.1 && c.fraction < 0.9) {
                EXPECT_EQ(renders.waxing, c.waxing);
            }
        }
        EXPECT_EQ(renders.illumination, state.moonIllumination);
        EXPECT_EQ(renders.separation, state.sunMoonSeparation);
        EXPECT_EQ(state.moonPhaseAngleDrawn, state.moonPhaseAngle);
    }
}

TEST_F(SkyFixture, EclipseLookOnlyWhenAskedAndTheDiscsMeet)
{
    // The total solar eclipse of 2024-04-08, maximum near 18:17 UT.
    at(astro_JulianDayHms(2024, 4, 8, 18, 17, 0));
    compute();
    ASSERT_EQ(renders.count, 1);
    EXPECT_LT(state.sunMoonSeparation, 0.02);
    EXPECT_FALSE(renders.normal);
    at(astro_JulianDayHms(2024, 4, 12, 18, 17, 0));
    compute();
    EXPECT_TRUE(renders.normal);
    app_SkyUnchanged(&state, 0.0);
    ASSERT_TRUE(app_ComputeSky(&state, &in, 0, 100.0f));
    EXPECT_FALSE(renders.normal);
}

TEST_F(SkyFixture, ObserverOnMarsKeepsTheMoonPhase)
{
    at(astro_JulianDayHms(2024, 1, 18, 3, 53, 0));
    in.planet = SolarSystem::MARS;
    state.moonPhaseAngle = 7.0;
    state.moonIllumination = 0.25;
    state.sunMoonSeparation = 3.0;
    compute();
    EXPECT_EQ(state.skyUnchanged, 0);
    EXPECT_EQ(state.moonPhaseAngle, 7.0);
    EXPECT_EQ(state.moonIllumination, 0.25);
    EXPECT_EQ(state.sunMoonSeparation, 3.0);
    EXPECT_EQ(renders.count, 0);
    // The bodies are still placed, as seen from Mars: the Earth is a lit
    // body there with a finite magnitude.
    EXPECT_TRUE(isfinite(state.skyPositions[SolarSystem::EARTH].magnitude));
}

TEST(SkyCometMagnitude, LawsPerKind)
{
    OrbitElements comet, minor;
    orbit_Construct(&comet);
    orbit_Construct(&minor);
    comet.magAbs = 5.0;     // "MagG": absolute magnitude
    comet.magLinear = 4.0;  // "MagH": slope parameter K
    minor.magAbs = 0.12;    // "MagG": slope parameter G
    minor.magLinear = 3.34; // "MagH": absolute magnitude H
    struct Case {
        const OrbitElements *e;
        int kind;
        double r, delta, phase, expected;
    } cases[] = {
        {&comet, SKY_KIND_COMET, 1.0, 1.0, 0.3, 5.0},
        {&comet, SKY_KIND_COMET, 2.0, 1.0, 0.3, 5.0 + 10.0 * log10(2.0)},
        {&comet, SKY_KIND_COMET, 1.0, 0.1, 0.3, 0.0},  // -> 0, clamped
        {&comet, SKY_KIND_COMET, 0.2, 0.5, 0.3, 0.0},  // bright near the Sun: clamped
        {&comet, SKY_KIND_COMET, 1.0, 0.0, 0.3, 99.0}, // no distance: not drawn
        {&minor, SKY_KIND_MINOR_PLANET, 2.77, 1.77, 0.0, 3.34 + 5.0 * log10(2.77 * 1.77)},
        // Ceres at 20 degrees of phase: phi1 0.3276, phi2 0.7984, so 1.039 magnitudes dimmer.
        {&minor, SKY_KIND_MINOR_PLANET, 2.77, 1.77, 20.0 * astrotest::kDeg, 3.34 + 5.0 * log10(2.77 * 1.77) + 1.039},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(sky_CometMagnitude(c.e, c.kind, c.r, c.delta, c.phase), c.expected, 0.01)
            << "kind " << c.kind << " r " << c.r << " delta " << c.delta << " phase " << c.phase;
}

TEST_F(SkyFixture, CometsBelowTheHorizonKeepTheirMagnitudeField)
{
    // Comet 1P/Halley (perihelion 1986-02-09) and Ceres near the ecliptic:
    // both rise and set over a day in Berlin.
    OrbitElements comets[2];
    orbit_Construct(&comets[0]);
    orbit_Construct(&comets[1]);
    orbit_SetPerihelionElements(&comets[0], "1P/Halley", 58.42 * astrotest::kDeg, 162.26 * astrotest::kDeg,
                                111.33 * astrotest::kDeg, 0.5871, 0.9673,
                                astrotest::dayOf(astro_JulianDay(1986, 2, 9, 0.46)), 5.5, 0.0);
    comets[0].magLinear = 4.0;
    orbit_SetMeanElements(&comets[1], "Ceres", 80.3 * astrotest::kDeg, 10.6 * astrotest::kDeg, 73.6 * astrotest::kDeg,
                          2.767, 0.0785, 291.4 * astrotest::kDeg, astrotest::dayOf(2459600.5), 0.0, 0.12, 0);
    comets[1].magLinear = 3.34;
    comets[0].next = &comets[1];
    comets[1].next = nullptr;
    SkyPosition positions[2];
    const u8 kinds[2] = {SKY_KIND_COMET, SKY_KIND_MINOR_PLANET};
    in.comets = &comets[0];
    in.cometPositions = positions;
    in.cometKinds = kinds;
    in.cometCount = 2;
    int above = 0, below = 0;
    double start = astro_JulianDayHms(1986, 1, 20, 0, 0, 0);
    for (int hour = 0; hour < 24; hour += 2) {
        at(start + hour / 24.0);
        compute();
        for (int k = 0; k < 2; ++k) {
            const SkyPosition &p = positions[k];
            ASSERT_TRUE(isfinite(p.magnitude));
            if (p.altitude > 0.0) {
                ++above;
                // Halley three weeks before perihelion: near 4-6; Ceres near 8.
                EXPECT_GT(p.magnitude, k == 0 ? 2.0 : 6.0);
                EXPECT_LT(p.magnitude, k == 0 ? 8.0 : 10.0);
                EXPECT_GT(p.elongation, 0.0);
            } else {
                ++below;
                EXPECT_EQ(p.magnitude, 1.0);
            }
        }
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

// Every output stays finite over the program's years, for the observer on
// the Earth and on Mars.
TEST_F(SkyFixture, OutputsFiniteOverTheProgramsYears)
{
    OrbitElements comet;
    orbit_Construct(&comet);
    orbit_SetPerihelionElements(&comet, "C", 1.0, 0.4, 2.0, 0.9, 0.99, 100.0, 6.0, 0.0);
    comet.magLinear = 4.0;
    comet.next = nullptr;
    SkyPosition cometPosition;
    in.comets = &comet;
    in.cometPositions = &cometPosition;
    in.cometCount = 1;
    for (int planet : {(int)SolarSystem::EARTH, (int)SolarSystem::MARS}) {
        in.planet = planet;
        for (int year = -1100; year <= 4900; year += 97) {
            at(astro_JulianDayHms(year, 1 + (year & 7), 1 + (year & 15), year & 23, 0, 0));
            app_SkyUnchanged(&state, 0.0);
            compute();
            SCOPED_TRACE(testing::Message() << "year " << year << " planet " << planet);
            const f64 *fields = &state.skyPositions[0].hourAngle;
            for (size_t k = 0; k < SolarSystem::COUNT * sizeof(SkyPosition) / sizeof(f64); ++k)
                ASSERT_TRUE(isfinite(fields[k])) << "body " << k / 17 << " field " << k % 17;
            const f64 *cf = &cometPosition.hourAngle;
            for (size_t k = 0; k < 17; ++k)
                ASSERT_TRUE(isfinite(cf[k])) << "comet field " << k;
            ASSERT_TRUE(isfinite(state.siderealAngle));
            ASSERT_TRUE(isfinite(state.moonPhaseAngle));
            ASSERT_TRUE(isfinite(state.moonIllumination));
            ASSERT_TRUE(isfinite(state.sunMoonSeparation));
        }
    }
}

} // namespace
