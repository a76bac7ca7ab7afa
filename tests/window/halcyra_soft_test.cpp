// halcyra.exe on the software renderer, as the user sees it: started with
// "-software" on the test display, its window shows the Earth map twice over
// the dark scene, once as a textured quad drawn by the span fillers and
// once as a sprite drawn by the display's blitter, the two alike, and the
// sky layer's quit button with its text.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <math.h>

#include "demo_soft.h"

namespace {

TEST(HalcyraSoft, DrawsTheTexturedQuadAndTheSpriteOnTheSoftwareRenderer)
{
    img_RegisterCodecs();
    const std::string folder = folderOf(programPath());
    Running run;
    ASSERT_TRUE(start(&run, "-software", folder.c_str()));
    runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
    Sleep(2500);
    Loaded shot;
    const bool took = screenshot(&shot, "halcyra_soft_shot.bmp");
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);
    ASSERT_TRUE(took) << "no screenshot";
    ASSERT_GE(shot.width, (u32)origin.x + 800);

    const int n = 8;
    auto at = [&](int x, int y) { return screenMean(shot, origin.x + x, origin.y + y, n); };
    // Between and below the two rectangles the scene stays dark (the sky
    // layer's scan lines are dim).
    for (const POINT &p : {POINT{396, 60}, POINT{396, 180}, POINT{600, 480}})
        EXPECT_LT(brightness(at(p.x, p.y)), 40.0) << p.x << "," << p.y;
    // The quit button at the upper right, drawn through the blitter.
    double button = 0;
    for (int x = 720; x < 780; x += 8)
        button += brightness(at(x, 16));
    EXPECT_GT(button / 8, 90.0);
    // Each rectangle holds the map: sea (blue over red) and land (red over
    // blue), no flat shade; the quad and the sprite agree block by block.
    const int w = SOFT_DEMO_QUAD_X1 - SOFT_DEMO_QUAD_X0, h = SOFT_DEMO_Y1 - SOFT_DEMO_Y0;
    for (int x0 : {SOFT_DEMO_QUAD_X0, SOFT_DEMO_SPRITE_X0}) {
        SCOPED_TRACE(x0 == SOFT_DEMO_QUAD_X0 ? "textured quad" : "sprite");
        bool sea = false, land = false;
        double lo = 255, hi = 0;
        for (int y = 10; y < h - n - 10; y += 10)
            for (int x = 10; x < w - n - 10; x += 10) {
                const Colour c = at(x0 + x, SOFT_DEMO_Y0 + y);
                lo = fmin(lo, brightness(c)), hi = fmax(hi, brightness(c));
                sea |= c.c[2] > c.c[0] + 30;
                land |= c.c[0] > c.c[2] + 20;
            }
        EXPECT_GT(hi - lo, 60.0);
        EXPECT_TRUE(sea);
        EXPECT_TRUE(land);
    }
    double difference = 0;
    int blocks = 0;
    for (int y = 10; y < h - n - 10; y += 10)
        for (int x = 10; x < w - n - 10; x += 10, blocks++) {
            const Colour a = at(SOFT_DEMO_QUAD_X0 + x, SOFT_DEMO_Y0 + y),
                         b = at(SOFT_DEMO_SPRITE_X0 + x, SOFT_DEMO_Y0 + y);
            for (int i = 0; i < 3; i++)
                difference += fabs(a.c[i] - b.c[i]);
        }
    // Bilinear filtering against the blitter's nearest texel, and the
    // fillers' 255/256 modulate: within 12 levels a channel on average.
    EXPECT_LT(difference / (blocks * 3), 12.0);
}

} // namespace
