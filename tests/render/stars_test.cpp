// The star field on the recording renderer: which fixed points are listed
// (edges, alpha, behind the eye) and the depth term the program reads,
// flat depth, the point list's capacity, sprite drawing, refused sizes,
// masked random points, respawned flying points and streaks.
#include <gtest/gtest.h>

#include "display.h"
#include "image.h"
#include "memory_interface.h"
#include "orq_math.h"
#include "rec_fixture.h"
#include "screen_fixture.h"
#include "render_system.h"
#include "sprite_sheet.h"
#include "stars.h"
#include "system_context.h"
#include "test_files.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

class StarsTest : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        img_RegisterCodecs();
        driver()->caps = RENDER_CAP_HARDWARE | RENDER_CAP_POINT_SPRITES;
        screen.use(640, 480);
        matrix_Identity(g_renderState.camera.matrix);
        renderSystem_ResetFrame();
        stars_Construct(&f);
    }
    void TearDown() override
    {
        stars_Release(&f);
        screen.restore();
        RecRendererTest::TearDown();
    }
    RenderDriver *driver() { return g_renderState.driver; }
    TestScreen screen;
    void place(i32 i, float x, float y, float z)
    {
        f.positions[i][0] = x;
        f.positions[i][1] = y;
        f.positions[i][2] = z;
        f.positions[i][3] = 0;
    }
    std::vector<int> listed() const { return std::vector<int>(f.visible, f.visible + f.visibleCount); }

    StarField f;
};

TEST_F(StarsTest, FixedPointsListedOnScreenWithTheDepthTermTheProgramReads)
{
    Viewport &vp = g_renderState.viewport;
    // Five points: one whole batch of four and an exactly divided tail. The
    // viewport's right edge is moved onto the centre, so that point 4 (at
    // x = 0) projects exactly onto the edge.
    ASSERT_EQ(stars_Create(&f, 5, 0, nullptr), 0);
    place(0, 0.0f, 0.1f, -1.0f);  // in front
    place(1, 0.0f, -0.1f, -1.0f); // in front, alpha 0
    place(2, 0.0f, 0.0f, 1.0f);   // behind
    place(3, 50.0f, 0.0f, -1.0f); // far to the side
    place(4, 0.0f, 0.0f, -1.0f);  // on the right edge
    f.colours[1][3] = 0;
    vp.x1 = vp.xCentre;
    const float cam[4] = {0, 0, 0, 0};
    EXPECT_EQ(stars_Transform(&f, cam), 2);
    EXPECT_EQ(listed(), (std::vector<int>{0, 4}));
    for (int i : {1, 2, 3})
        EXPECT_EQ(f.projected[i][2], 0.0f) << "point " << i;
    for (int i : {0, 4}) {
        EXPECT_LT(f.projected[i][2], 0.0f) << "point " << i;
        EXPECT_GT(f.drawDepth[i], 0.0f) << "point " << i;
        EXPECT_FLOAT_EQ(f.drawDepth[i], -f.projected[i][2]);
    }
    EXPECT_FLOAT_EQ(f.projected[4][0], vp.x1);

    // Flat depth: drawn at 0, the program still reads a negative term.
    f.flatDepth = 1;
    EXPECT_EQ(stars_Transform(&f, cam), 2);
    EXPECT_EQ(f.drawDepth[0], 0.0f);
    EXPECT_LT(f.projected[0][2], 0.0f);
    ASSERT_EQ(stars_Draw(&f, nullptr), 1);
    ASSERT_EQ(g_renderState.points.count, 2u);
    EXPECT_EQ(g_renderState.points.positions[0][2], 0.0f);
    EXPECT_FLOAT_EQ(g_renderState.points.positions[0][3], 2.0f);
    EXPECT_EQ(g_renderState.points.colours[0], 0xffffffffu);
}

TEST_F(StarsTest, ThePointListTakesWhatFitsAndSpritesStandInForPointSprites)
{
    ASSERT_EQ(stars_Create(&f, 600, 0, nullptr), 0);
    for (int i = 0; i < 600; i++)
        place(i, (float)(i % 30 - 15) * 0.02f, (float)(i / 30 - 10) * 0.02f, -1.0f);
    const float cam[4] = {0, 0, 0, 0};
    ASSERT_EQ(stars_Transform(&f, cam), 600);
    g_renderState.points.count = g_renderState.points.capacity - 500;
    EXPECT_EQ(stars_Draw(&f, nullptr), 1);
    EXPECT_EQ(g_renderState.points.count, g_renderState.points.capacity);
    EXPECT_EQ(f.visibleCount, 500);

    // Without point sprites a sprite record draws one quad a point, at the
    // flat depth when it is set, coloured through the recoloured material.
    driver()->caps = RENDER_CAP_HARDWARE;
    renderSystem_ResetFrame();
    SpriteRecord record;
    memset(&record, 0, sizeof record);
    record.frame = &record.ownFrame;
    record.recoloured = record.drawn = &record.ownSprite;
    material_InitSprite(&record.ownSprite.material, nullptr);
    sprite_Init(&record.ownSprite, &record.ownFrame, &record.ownSprite.material, 0, nullptr);
    f.sizes[7] = 3.0f;
    f.colours[7][0] = 12;
    f.flatDepth = 1;
    ASSERT_EQ(stars_Transform(&f, cam), 600);
    ASSERT_EQ(stars_Draw(&f, &record), 1);
    EXPECT_EQ(g_renderState.pendingCount, 600u);
    EXPECT_EQ(record.quadFlags, 0x110u);
    EXPECT_EQ(record.ownSprite.z, 1e-5f);
    EXPECT_EQ(record.ownSprite.perspective, 1e-5f);
    const Polygon *p7 = g_renderState.pending[7];
    EXPECT_FLOAT_EQ(p7->positions[2][0] - p7->positions[0][0], 6.0f);
    EXPECT_EQ(p7->material->diffuse[0], 12);
    sprite_Release(&record.ownSprite, &record.ownFrame);
}

TEST_F(StarsTest, SizesTheVisibleListCannotIndexAreRefused)
{
    EXPECT_EQ(stars_Create(&f, 0, 0, nullptr), -1);
    EXPECT_EQ(f.positions, nullptr);
    EXPECT_EQ(stars_Create(&f, 65536, 0, nullptr), -2);
    f.streaks = 1;
    EXPECT_EQ(stars_Create(&f, 20000, 20000, nullptr), -2);
    EXPECT_EQ(f.positions, nullptr);
}

TEST_F(StarsTest, RandomPointsLandOnlyWhereTheMaskIsBlack)
{
    const std::string dir = tst_Scratch("star_masks");
    // Every face white except the top ("up", z = +r), black in its left
    // half (columns 0 to 3 of 8).
    const char *faces[6] = {"ft", "bk", "lf", "rt", "up", "dn"};
    for (int k = 0; k < 6; k++) {
        Image m;
        memset(&m, 0, sizeof m);
        m.width = m.height = 8;
        m.bitsPerPixel = 32;
        m.bytesPerRow = 32;
        m.size = 256;
        std::vector<u8> px(256, 255);
        if (k == 4)
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 4; x++)
                    memset(&px[(size_t)(y * 32 + x * 4)], 0, 3);
        m.pixels = px.data();
        ASSERT_EQ(imgpng_Save((dir + "/sky" + faces[k] + ".png").c_str(), &m), 0);
    }
    srand(7);
    f.scatterRadius = 100.0f;
    ASSERT_EQ(stars_Create(&f, 300, 0, (dir + "/sky").c_str()), 0);
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.positions[i][2], 100.0f);
        EXPECT_LE(f.positions[i][0], 100.0f * (2 * (4.0f / 7.0f) - 1) + 1e-3f);
    }
    for (const Image &m : f.masks)
        EXPECT_EQ(m.pixels, nullptr) << "masks are freed after the points are placed";

    // Masks that are white everywhere: the search gives up with a point
    // inside the cube.
    for (int k = 0; k < 6; k++) {
        Image &m = f.masks[k];
        m.width = m.height = 2;
        m.bytesPerRow = 2;
        m.pixels = (u8 *)g_sys.memory->Alloc(4);
        memset(m.pixels, 255, 4);
    }
    float p[4];
    EXPECT_EQ(stars_RandomPoint(&f, p, 10.0f), 0);
    for (int c = 0; c < 3; c++)
        EXPECT_LE(fabsf(p[c]), 10.0f);
    for (Image &m : f.masks) {
        g_sys.memory->Free(m.pixels);
        memset(&m, 0, sizeof m);
    }
}

TEST_F(StarsTest, StreaksRunFromThePreviousPositionAndAreCutToTheirLength)
{
    f.streaks = 1;
    f.streakLengthFixed = 5.0f;
    ASSERT_EQ(stars_Create(&f, 2, 0, nullptr), 0);
    place(0, 0.0f, 0.0f, -2.0f);
    place(1, 0.2f, 0.1f, -2.0f);
    const float cam[4] = {0, 0, 0, 0};
    ASSERT_EQ(stars_Transform(&f, cam), 2);
    // A frame without motion after the first: a zero-length streak is a point.
    renderSystem_ResetFrame();
    ASSERT_EQ(stars_Transform(&f, cam), 2);
    EXPECT_EQ(f.parity, 0u);
    stars_Draw(&f, nullptr);
    EXPECT_EQ(g_renderState.lines.count, 0u);
    EXPECT_EQ(g_renderState.points.count, 2u);
    // The camera turns: each star leaves a streak of at most 5 pixels,
    // bright at the current position and dark at its end.
    renderSystem_ResetFrame();
    matrix_RotateY(g_renderState.camera.matrix, 30);
    ASSERT_EQ(stars_Transform(&f, cam), 2);
    EXPECT_EQ(f.visible[0], (u16)(f.current - f.projected));
    EXPECT_EQ(f.visible[1], (u16)(f.previous - f.projected));
    stars_Draw(&f, nullptr);
    ASSERT_EQ(g_renderState.lines.count, 4u);
    for (int k = 0; k < 2; k++) {
        const float *a = g_renderState.lines.positions[2 * k], *b = g_renderState.lines.positions[2 * k + 1];
        EXPECT_NEAR(hypotf(b[0] - a[0], b[1] - a[1]), 5.0f, 0.01f);
        EXPECT_FLOAT_EQ(a[0], f.current[k][0]);
        EXPECT_EQ(g_renderState.lines.colours[2 * k + 1], 0u);
        EXPECT_EQ(g_renderState.lines.colours[2 * k], 0xffffffffu);
    }
}

TEST_F(StarsTest, FlyingPointsOutsideTheirDepthAreRespawned)
{
    f.fadeRadius = 10.0f;
    ASSERT_EQ(stars_Create(&f, 0, 2, nullptr), 0);
    place(0, 0.0f, 0.0f, -5.0f);   // inside the range: listed, faded by depth
    place(1, 0.0f, 0.0f, -100.0f); // beyond twice the radius: respawned
    const float before[4] = {f.positions[1][0], f.positions[1][1], f.positions[1][2], 0};
    ASSERT_EQ(stars_Transform(&f, nullptr), 1);
    EXPECT_EQ(f.visible[0], 0);
    EXPECT_TRUE(memcmp(before, f.positions[1], 12) != 0);
    EXPECT_FLOAT_EQ(f.current[1][2], -10.0f);
    const float z = f.current[0][2];
    const int b = (int)(255 - z * (-255 / 20.0f));
    EXPECT_EQ(f.colours[0][0], b);
    EXPECT_EQ(f.colours[0][3], (b * b) >> 8);
}

} // namespace
