// The Moon's lit band, its fades and its tint, the refusal of a picture of
// the wrong shape, and the night map's columns.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "astro_fixture.h"
#include "moon_phase.h"
#include "render_state.h"
#include "render_system.h"
#include "system_context.h"

namespace {

const double kPi = 3.14159265358979323846;

// A square 32-bit picture whose pristine alpha is 255 everywhere and whose
// colour bytes encode the pixel, so that a test sees they are kept.
struct MoonPicture {
    MoonPhaseTexture m;
    std::vector<u8> pixels, pristine;

    explicit MoonPicture(u32 width, u32 height = 0, i32 bits = 32)
    {
        memset(&m, 0, sizeof m);
        height = height ? height : width;
        pixels.assign((size_t)width * height * 4, 0);
        pristine.assign(pixels.size(), 255);
        for (size_t p = 0; p < pristine.size(); p += 4)
            pristine[p] = (u8)(p >> 2), pristine[p + 1] = 7, pristine[p + 2] = 9;
        m.image.width = width;
        m.image.height = height;
        m.image.bitsPerPixel = bits;
        m.image.pixels = pixels.data();
        m.pristine = pristine.data();
    }
    u8 alpha(u32 x, u32 y) const { return pixels[4 * (y * m.image.width + x) + 3]; }
};

TEST(MoonPhase, LitBandAndFades)
{
    const int W = 256, hy = 128, cx = 128;
    struct Case {
        float k;
        bool litRight;
    } cases[] = {{1.0f, false}, {0.0f, false}, {0.5f, true}, {0.5f, false}, {0.25f, true}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(testing::Message() << "k " << cs.k << " right " << cs.litRight);
        MoonPicture pic(W);
        moonPhase_Render(&pic.m, cs.k, 1.0f, cs.litRight, true);
        for (int j = 0; j < hy; j += 9) {
            const double c = hy * cos(asin(1.0 - (double)j / hy));
            const int t = (int)(2.0 * cs.k * c);
            const int L = cs.litRight ? (int)(cx + c - t) : (int)(cx - c);
            const int R = L + t;
            for (int i = 0; i < W; ++i) {
                int f = 0;
                if (i > R && i <= R + 32)
                    f = 255 - 255 * (i - R) / 32;
                else if (i >= L && i <= R)
                    f = 255;
                else if (i < L && i > L - 32)
                    f = 255 - 255 * (L - i) / 32;
                const u8 expected = (u8)((255 * f) >> 8);
                ASSERT_EQ(pic.alpha(i, j), expected) << "row " << j << " column " << i;
                ASSERT_EQ(pic.alpha(i, W - 1 - j), expected) << "mirror of row " << j;
                ASSERT_EQ(pic.pixels[4 * (j * W + i)], (u8)(j * W + i)) << "colour kept";
            }
        }
        // The middle row, whose half chord is the full radius.
        const int mid = hy - 1;
        if (cs.k == 1.0f) {
            for (int i = 1; i < W - 1; ++i)
                EXPECT_EQ(pic.alpha(i, mid), 254) << i;
        } else if (cs.k == 0.0f) {
            EXPECT_EQ(pic.alpha(0, mid), 254); // the single column L
            EXPECT_EQ(pic.alpha(W / 2, mid), 0);
        } else if (cs.k == 0.5f) {
            // Terminator on the vertical through cx: the lit half is the
            // right one when litRight, the left one otherwise.
            EXPECT_EQ(pic.alpha(cs.litRight ? 200 : 50, mid), 254);
            EXPECT_EQ(pic.alpha(cs.litRight ? 50 : 200, mid), 0);
            EXPECT_EQ(pic.alpha(cs.litRight ? 128 : 127, mid), 254);
        }
    }
}

TEST(MoonPhase, PicturesOfTheWrongShapeAreLeftAlone)
{
    struct Case {
        u32 w, h;
        i32 bits;
    } cases[] = {{256, 128, 32}, {128, 256, 32}, {64, 64, 24}, {64, 64, 8}};
    for (const Case &c : cases) {
        MoonPicture pic(c.w, c.h, c.bits);
        moonPhase_Render(&pic.m, 0.3f, 1.0f, true, true);
        for (u8 b : pic.pixels)
            ASSERT_EQ(b, 0) << c.w << "x" << c.h << "x" << c.bits;
    }
    MoonPicture none(64);
    none.m.pristine = nullptr; // no copy of the loaded pixels
    moonPhase_Render(&none.m, 0.3f, 1.0f, true, true);
    EXPECT_EQ(none.alpha(32, 32), 0);
}

TEST(MoonPhase, TintNearOpposition)
{
    struct Case {
        float separation;
        u8 r, g, b;
    } cases[] = {
        {3.1000001f, 227, 161, 65}, {(float)kPi, 254, 254, 254}, {3.1f, 255, 255, 255},
        {1.0f, 255, 255, 255},      {NAN, 255, 255, 255},
    };
    for (const Case &c : cases) {
        u8 rgb[3];
        moonPhase_Tint(c.separation, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.separation;
        EXPECT_EQ(rgb[1], c.g) << c.separation;
        EXPECT_EQ(rgb[2], c.b) << c.separation;
    }
}

int g_updates = 0;
const Image *g_updatedImage = nullptr;
void ORQ_CALL countUpdate(TextureRecord *, const Image *image)
{
    ++g_updates;
    g_updatedImage = image;
}

TEST(MoonPhase, UploadOnlyToADriverTexture)
{
    SystemContext savedSys = g_sys;
    RenderDriver *savedDriver = g_renderState.driver;
    RenderDriver driver;
    memset(&driver, 0, sizeof driver);
    driver.UpdateTexture = countUpdate;
    g_sys.render = &g_renderState;
    g_renderState.driver = &driver;
    g_updates = 0;

    MoonPicture pic(64);
    SkySprite holder;
    memset(&holder, 0, sizeof holder);
    moonTex_Upload(&holder, &pic.m.image); // no sprite
    holder.sprite = &holder.ownSprite;
    holder.ownSprite.polygon.material = &holder.ownSprite.material;
    moonTex_Upload(&holder, &pic.m.image); // a material without a driver texture
    EXPECT_EQ(g_updates, 0);
    holder.ownSprite.material.textures[0].handle = 5;
    moonTex_Upload(&holder, &pic.m.image);
    EXPECT_EQ(g_updates, 1);
    EXPECT_EQ(g_updatedImage, &pic.m.image);

    g_renderState.driver = savedDriver;
    g_sys = savedSys;
}

// A light body on the equator whose right ascension equals the sidereal
// angle of longitude 0: noon at longitude 0, midnight at 180 degrees.
TEST(NightMap, ColumnsOfTheDayAndTheNight)
{
    SystemContext savedSys = g_sys;
    g_sys.render = &g_renderState;
    ASSERT_EQ(renderSystem_Init(), 0);
    NightMap n;
    ASSERT_TRUE(nightMap_Construct(&n));
    EXPECT_EQ(n.image.width, 256u);
    EXPECT_EQ(n.image.height, 128u);
    EXPECT_EQ(n.image.palette[3 * 77 + 1], 77); // grey palette
    OrbitElements light = astrotest::keplerOrbit(1.0, 0.0, 0.0, 0.0);
    OrbitElements observer;
    orbit_Construct(&observer); // obliquity 0: the ecliptic is the equator
    // With a circular orbit in the ecliptic and all angles 0 the body sits
    // at longitude 0 (alpha 0, delta 0); theta = mean argument + pi at
    // day 0.5 gives 0 mod 2pi.
    const f64 alpha = nightMap_Compute(&n, &light, &observer, 0.5, 200);
    EXPECT_NEAR(alpha, 0.0, 1e-9);
    const u8 *p = n.image.pixels;
    auto at = [&](int x, int y) { return p[y * NIGHT_MAP_WIDTH + x]; };
    for (int y = 0; y < NIGHT_MAP_HEIGHT; ++y) {
        ASSERT_EQ(at(128, y), 0) << "noon column, row " << y;
        ASSERT_EQ(at(64, y), 0) << "terminator at -90, row " << y;
        ASSERT_EQ(at(192, y), 0) << "terminator at +90, row " << y;
        const double phi = -(y * (2.0 / 128) - 1.0) * 90.0;
        if (fabs(phi) < 71.5) {
            ASSERT_EQ(at(0, y), 200) << "midnight column, latitude " << phi;
        } else if (fabs(phi) > 72.5 && fabs(phi) < 89.9) {
            ASSERT_LT(at(0, y), 200) << "the ramp towards the pole, latitude " << phi;
        }
    }
    EXPECT_EQ(at(0, 0), 0); // the pole: the body on the horizon
    nightMap_Destroy(&n);
    renderSystem_Free();
    g_sys = savedSys;
}

} // namespace
