// The program's moon and its shadow as a user sees them: halcyra.exe runs
// on the test display, and its window's pixels are read from a screenshot.
// Where the shadow falls is worked out here from the scene's layout: each
// pixel's eye ray meets the Earth (or the moon), and the Earth point is in
// the moon's shadow when its direction from the sun lies inside the cone
// the moon subtends there. Pixels near the cone's edge are left out.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <math.h>

#include "demo_shadow.h"
#include "shell.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return sqrt(dot(a, a)); }

// The nearer hit of the eye ray t·d with a sphere, or a negative value.
double hitSphere(Vec d, Vec centre, double radius)
{
    const double a = dot(d, d), b = dot(d, centre), c = dot(centre, centre) - radius * radius;
    const double disc = b * b - a * c;
    return disc < 0 ? -1 : (b - sqrt(disc)) / a;
}

TEST(HalcyraShadow, TheMoonDarkensTheEarthInsideItsShadow)
{
    img_RegisterCodecs();
    Running run;
    ASSERT_TRUE(startFocused(&run, "-nosky"));
    Sleep(2500);
    Loaded shot;
    const bool shotTaken = screenshot(&shot, "halcyra_shadow_shot.bmp");
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    EXPECT_EQ(closeWithAltF4(&run), 0);
    ASSERT_TRUE(shotTaken) << "no screenshot";
    ASSERT_GE(shot.width, (u32)origin.x + SHELL_WINDOW_WIDTH);
    ASSERT_GE(shot.height, (u32)origin.y + SHELL_WINDOW_HEIGHT);

    const Vec sun = {SHELL_LIGHT_X, SHELL_LIGHT_Y, SHELL_LIGHT_Z}, earth = {0, 0, SHELL_EARTH_Z};
    const Vec moon = {SHADOW_DEMO_MOON_X, SHADOW_DEMO_MOON_Y, SHADOW_DEMO_MOON_Z};
    const double moonRadius = SHADOW_DEMO_MOON_RADIUS;
    const double cone = asin(moonRadius / length(moon - sun));
    const double t = tan(SHELL_FIELD_OF_VIEW * 3.14159265358979 / 4096.0);
    const double aspect = (double)SHELL_WINDOW_WIDTH / SHELL_WINDOW_HEIGHT;

    double inside = 0, outside = 0, moonLit = 0;
    int nInside = 0, nOutside = 0, nMoon = 0, brightInside = 0;
    for (int py = 0; py < SHELL_WINDOW_HEIGHT; py += 2)
        for (int px = 0; px < SHELL_WINDOW_WIDTH; px += 2) {
            const Vec d = {((px + 0.5) / SHELL_WINDOW_WIDTH * 2 - 1) * t * aspect,
                           (1 - (py + 0.5) / SHELL_WINDOW_HEIGHT * 2) * t, -1};
            const double onMoon = hitSphere(d, moon, moonRadius), onEarth = hitSphere(d, earth, 1.0);
            const u8 *p = shot.at((u32)(origin.x + px), (u32)(origin.y + py));
            const double b = (p[0] + p[1] + p[2]) / 3.0;
            if (onMoon > 0) {
                // The moon's side that faces the sun shows.
                const Vec q = d * onMoon, n = (q - moon) * (1 / moonRadius);
                const Vec toSun = sun - q;
                if (dot(n, toSun) / length(toSun) > 0.5)
                    moonLit += b, nMoon++;
                continue;
            }
            if (onEarth < 0)
                continue;
            const Vec q = d * onEarth, n = q - earth, toSun = sun - q;
            // Only the well-lit face: light at a grazing angle is dim anyway.
            if (dot(n, toSun) / length(toSun) < 0.4)
                continue;
            const Vec fromSun = q - sun, axis = moon - sun;
            const double angle = acos(dot(fromSun, axis) / (length(fromSun) * length(axis)));
            if (angle < cone * 0.8) {
                inside += b, nInside++;
                brightInside += b > 40;
            } else if (angle > cone * 1.25 && angle < cone * 4) {
                outside += b, nOutside++;
            }
        }
    ASSERT_GT(nInside, 100) << "the shadow is not on the visible, lit Earth";
    ASSERT_GT(nOutside, 500);
    inside /= nInside, outside /= nOutside;
    // Lit by a tenth of the sun inside; the texture's own shades outside
    // (lit sea is a dim blue, land brighter).
    EXPECT_GT(outside, 20.0);
    EXPECT_LT(inside, outside * 0.3) << "inside " << inside << ", outside " << outside;
    EXPECT_LT(brightInside, nInside / 20) << "pixels inside the shadow brighter than 40";
    ASSERT_GT(nMoon, 100) << "the moon is not in view";
    EXPECT_GT(moonLit / nMoon, 60.0);
}

} // namespace
