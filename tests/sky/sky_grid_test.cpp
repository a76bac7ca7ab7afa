// The grid tables, the colour schemes switched both ways, and the flare's
// element list.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "gui.h"
#include "render_state.h"
#include "sky_grid.h"
#include "system_context.h"

namespace {

// Checks the sky grid's precomputed tables against sphere geometry, switches a Gui's colours to
// night and back, and builds and fills the flare's linked element list. grid_Build fills global
// tables, so it runs before they are read. The colour test seeds blend fields with values the
// schemes do not set, which shows what each call writes and what it leaves. The flare tests share
// a fixture that lends the global system context a render state and puts the old context back
// afterwards.
const double kPi = 3.14159265358979323846;

TEST(SkyGrid, TablesOfRingAndParallels)
{
    grid_Build();
    // The ring closes after 48 segments and repeats its start.
    for (int i = 0; i < 3; ++i) {
        // The table holds entries past the full turn, at 48 to 50. A step is 360 / 48 = 7.5
        // degrees, so index 12 below falls on 90 degrees.
        EXPECT_NEAR(g_gridRing[48 + i][0], g_gridRing[i][0], 0.05f);
        EXPECT_NEAR(g_gridRing[48 + i][1], g_gridRing[i][1], 0.05f);
    }
    EXPECT_NEAR(g_gridRing[12][0], 0.0f, 0.05f); // 90 degrees
    EXPECT_NEAR(g_gridRing[12][1], 10000.0f, 0.05f);
    // -90: a circle of nearly zero radius at the south pole; the last
    // parallel is +80, there is none at +90.
    EXPECT_NEAR(g_gridParallelHeights[0], -10000.0f, 0.01f);
    EXPECT_LT(fabsf(g_gridParallels[0][5][0]) + fabsf(g_gridParallels[0][5][1]), 0.1f);
    EXPECT_NEAR(g_gridParallelHeights[9], 0.0f, 1e-3f);
    // Rows are 10 degrees apart: -90 + 17 x 10 = 80.
    EXPECT_NEAR(g_gridParallelHeights[17], 10000.0f * sin(80 * kPi / 180), 0.05f);
    for (int row = 0; row < GRID_PARALLELS; ++row) {
        const float *p = g_gridParallels[row][7];
        const float r = sqrtf(p[0] * p[0] + p[1] * p[1]);
        // The tolerance of 1000 in squared units allows about 0.05 of error on the radius of
        // 10000.
        EXPECT_NEAR(r * r + g_gridParallelHeights[row] * g_gridParallelHeights[row], 1e8f, 1e8f * 1e-5f)
            << "row " << row << ": on the sphere";
    }
}

TEST(ColourScheme, NightAndBackToDay)
{
    Gui *gui = new Gui();
    gui->skinBlend = 7;
    gui_ApplyColourScheme(gui, false);
    u8 day[10][4];
    // The copy spans ten slots although the night loop checks eight, so the final memcmp also
    // covers slots 8 and 9.
    memcpy(day, gui->colours, sizeof day);
    EXPECT_EQ(gui->colours[1][0], 100);
    EXPECT_EQ(gui->colours[7][3], 127);
    EXPECT_EQ(gui->skinBlend, 2u);

    gui->skinBlend = 5;
    gui_ApplyColourScheme(gui, true);
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(gui->colours[s][1], 0) << "slot " << s << ": no green at night";
        EXPECT_EQ(gui->colours[s][2], 0) << "slot " << s << ": no blue at night";
    }
    EXPECT_EQ(gui->colours[5][0], 255);
    EXPECT_EQ(gui->colours[7][3], 128);
    EXPECT_EQ(gui->fontBlend, 2u);
    EXPECT_EQ(gui->skinBlend, 5u); // the third class stays

    gui_ApplyColourScheme(gui, false);
    EXPECT_EQ(memcmp(gui->colours, day, sizeof day), 0);
    EXPECT_EQ(gui->skinBlend, 2u);
    gui->Destroy(1);
}

struct FlareTest : ::testing::Test {
    SystemContext savedSys;
    // The 2.0 scales element sizes and the 0.5 scales their offsets.
    FlareSet set{nullptr, 2.0f, 0.5f};
    void SetUp() override
    {
        savedSys = g_sys;
        g_sys.render = &g_renderState;
    }
    void TearDown() override
    {
        // Runs before g_sys is restored, so the elements are freed under the context they were
        // made in.
        flare_Destroy(set.lensFlare);
        g_sys = savedSys;
    }
    int length() const
    {
        // Needs a lensFlare, so call it only after flare_CreateElements.
        int n = 0;
        for (FlareElement *e = set.lensFlare->elements; e; e = e->next)
            ++n;
        return n;
    }
};

TEST_F(FlareTest, ElementsPastTheEndGrowTheListByOne)
{
    FlareElement *last = flare_CreateElements(&set, 14);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(length(), 14);
    EXPECT_EQ(flare_GetElement(&set, 13), last);
    EXPECT_EQ(flare_GetElement(&set, 0), set.lensFlare->elements);
    // Index 40 on a 14-element list appends a single element, not 27; the new one is then found at
    // index 14.
    FlareElement *extra = flare_GetElement(&set, 40);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(length(), 15);
    EXPECT_EQ(last->next, extra);
    EXPECT_EQ(flare_GetElement(&set, 14), extra);
}

TEST_F(FlareTest, SetElementScalesAndMakesItAdditive)
{
    ASSERT_NE(flare_CreateElements(&set, 2), nullptr);
    // Set before the element is filled, since the sprite takes its z from here.
    g_renderState.viewport.nearZ = -0.25f;
    const u8 colour[4] = {228, 162, 66, 9};
    flare_SetElement(&set, 1, 0.8f, 30.0f, colour);
    FlareElement *e = flare_GetElement(&set, 1);
    EXPECT_EQ(e->size, 60.0f);
    EXPECT_EQ(e->sprite.width, 60.0f);
    EXPECT_EQ(e->sprite.height, 60.0f);
    EXPECT_FLOAT_EQ(e->offset, 0.4f);
    // The fourth colour byte, 9, does not become the alpha.
    EXPECT_EQ(e->alpha, 255u);
    EXPECT_EQ(e->sprite.material.diffuse[1], 162);
    EXPECT_EQ(e->sprite.material.specular[2], 66);
    // The mask isolates bits 21 to 23, which must hold 3.
    EXPECT_EQ(e->sprite.material.flags & 0x00E00000u, 0x00600000u);
    EXPECT_EQ(e->sprite.polygon.material, &e->sprite.material);
    EXPECT_EQ(e->sprite.z, -0.25f);
    u32 bits;
    // Copying the bytes compares the exact bit pattern, a value just below 1, with no rounding
    // tolerance.
    memcpy(&bits, &e->sprite.perspective, 4);
    EXPECT_EQ(bits, 0x3f7fff58u);
}

} // namespace
