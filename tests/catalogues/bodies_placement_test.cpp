// The built data/bodies.xml read by the program's loader puts the Earth,
// the Moon, a Galilean moon and a Kepler moon where the astronomy core's
// reference-checked set-up and the references themselves put them.
#include "archive.h"
#include "astro_fixture.h"
#include "bodies.h"
#include "orq_string.h"
#include "render_system.h"
#include "sphere.h"
#include "search_index.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

using namespace astrotest;

const f64 kSceneKm = 10000.0; // km per scene unit

struct Placement : ::testing::Test {
    WadArchive *archive = nullptr;
    void SetUp() override
    {
        renderSystem_Free();
        ASSERT_EQ(renderSystem_Init(), 0);
        index_Clear(app_SearchIndex());
        archive = wad_Open(SKY_ARCHIVE, 0);
        ASSERT_NE(archive, nullptr);
        bodies_Load(archive, archive, nullptr);
        fio_UseDisk();
    }
    void TearDown() override
    {
        bodies_Release();
        index_Clear(app_SearchIndex());
        if (archive)
            wad_Close(archive);
        fio_UseDisk();
        renderSystem_Free();
    }
    Body *find(const char *name)
    {
        const i32 i = app_FindBodyIndex(name);
        Body *b = bodies_Table()->bodies[i];
        EXPECT_EQ(str_ICompare(b->name, name), 0) << name;
        return b;
    }
};

f64 length(const f64 v[3]) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The loaded records place the Earth, the Moon and the theory moons exactly
// as the astronomy core's reference set-up does (which its reference tests
// hold against swetest and python3-ephem).
TEST_F(Placement, LoadedBodiesMatchTheReferenceSetUp)
{
    SolarSystem sys;
    const struct {
        const char *name;
        int index;
    } cases[] = {{"Earth", SolarSystem::EARTH},   {"Mars", SolarSystem::MARS},         {"Moon", SolarSystem::MOON},
                 {"Io", SolarSystem::IO},         {"Callisto", SolarSystem::CALLISTO}, {"Titan", SolarSystem::TITAN},
                 {"Phobos", SolarSystem::PHOBOS}, {"Oberon", SolarSystem::OBERON}};
    for (const auto &c : cases) {
        const Body *b = find(c.name);
        for (f64 jd : {2433361.5, 2451545.0, 2460000.25, 2469807.5}) {
            f64 ours[3], ref[3];
            orbit_HeliocentricXYZ(b, dayOf(jd), &ours[0], &ours[1], &ours[2]);
            orbit_HeliocentricXYZ(&sys.body[c.index], dayOf(jd), &ref[0], &ref[1], &ref[2]);
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(std::isfinite(ours[k])) << c.name;
                EXPECT_NEAR(ours[k], ref[k], 1e-12 * (1.0 + length(ref))) << c.name << " JD " << jd << " axis " << k;
            }
        }
    }
}

// Io seen from the Earth against python3-ephem, through the loaded records.
TEST_F(Placement, IoAgainstTheReference)
{
    const Body *io = find("Io"), *earth = find("Earth");
    Stats sky;
    const f64 lightDaysPerAu = 499.00478384 / 86400.0;
    for (const Block &b : readBlocks("moons.txt"))
        for (const std::string &line : b.lines) {
            std::vector<std::string> f = split(line);
            if (f.size() != 11 || f[0] != "Io")
                continue;
            const f64 jd = atof(f[1].c_str()), delta = atof(f[6].c_str()), radius = atof(f[7].c_str());
            const f64 x = atof(f[8].c_str()), y = atof(f[9].c_str());
            const f64 d = dayOf(jd - delta * lightDaysPerAu);
            f64 hm, dm, distM, hp, dp, distP;
            orbit_ApparentGeocentric(io, earth, 0.0, 0.0, d, &hm, &dm, &distM);
            orbit_ApparentGeocentric(io->parent, earth, 0.0, 0.0, d, &hp, &dp, &distP);
            const f64 k = distM / (radius * delta);
            const f64 east = remainder(hp - hm, 2.0 * kPi) * cos(dp) * k, north = (dm - dp) * k;
            sky.add(hypot(east - x, north + y), line.c_str());
        }
    EXPECT_EQ(sky.n, 10);
    EXPECT_EQ(sky.nonFinite, 0);
    EXPECT_LT(sky.max, 0.05) << "Jupiter radii";
}

// Scene positions: the distances in 10 000 km units, the Moon's and Io's
// from their planets, the Earth's from the Sun.
TEST_F(Placement, ScenePositionsInSceneUnits)
{
    Body *earth = find("Earth"), *moon = find("Moon"), *io = find("Io");
    for (f64 day = 0.0; day < 60.0; day += 3.7) {
        body_UpdatePosition(earth, day, 0, 0, 0);
        body_UpdatePosition(moon, day, 0, 0, 0);
        body_UpdatePosition(io, day, 0, 0, 0);
        const f64 au = length(earth->position) / 14959.787069999998;
        EXPECT_GT(au, 0.983);
        EXPECT_LT(au, 1.017);
        const f64 moonKm = length(moon->position) * kSceneKm;
        EXPECT_GT(moonKm, 356000.0) << day;
        EXPECT_LT(moonKm, 407000.0) << day;
        const f64 ioKm = length(io->position) * kSceneKm;
        EXPECT_NEAR(ioKm, 421700.0, 421700.0 * 0.005) << day;
    }
    // The mesh carries the position relative to the origin passed in.
    body_UpdatePosition(moon, 10.0, 1.0, 2.0, 3.0);
    EXPECT_FLOAT_EQ(moon->model->mesh->key.position[0], (float)(moon->position[0] - 1.0));
    EXPECT_FLOAT_EQ(moon->model->mesh->key.position[2], (float)(moon->position[2] - 3.0));
}

// Triton's Kepler orbit: its distance from Neptune and the orientation of
// its orbit (inclination 156.81 and node 182.25 degrees, stellarium's
// elements taken as ecliptic ones) survive the reader's moon rules.
TEST_F(Placement, KeplerMoonKeepsItsOrbit)
{
    Body *triton = find("Triton");
    ASSERT_NE(triton->parent, nullptr);
    EXPECT_STREQ(triton->parent->name, "Neptune");
    EXPECT_EQ(triton->planetTheory, 0);
    f64 a[3], b[3];
    body_UpdatePosition(triton, 1000.0, 0, 0, 0);
    memcpy(a, triton->position, sizeof a);
    body_UpdatePosition(triton, 1000.05, 0, 0, 0);
    memcpy(b, triton->position, sizeof b);
    EXPECT_NEAR(length(a) * kSceneKm, 354765.0, 50.0);
    // The orbit's pole from two nearby positions (r x v).
    const f64 n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const f64 inclination = acos(n[2] / length(n)) / kDeg;
    const f64 node = fmod(atan2(n[0], -n[1]) / kDeg + 360.0, 360.0);
    EXPECT_NEAR(inclination, 156.8142, 0.01);
    EXPECT_NEAR(node, 182.2457, 0.05);
    // One revolution in its period of 5.877 days.
    body_UpdatePosition(triton, 1000.0 + 5.877047441783914, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(triton->position[k], a[k], 0.5) << k;
}

} // namespace
