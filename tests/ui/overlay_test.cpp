// The scan-line overlay: the generated pattern, and the quad and UVs it is
// given on an 800 x 600 screen by renderer family.
#include <gtest/gtest.h>

#include "memory_interface.h"
#include "overlay.h"
#include "render_system.h"
#include "system_context.h"
#include "ui_fixture.h"

#include <string.h>

namespace {

class OverlayTest : public UiTest {};

TEST_F(OverlayTest, ThePatternHasWhiteGreyAndClearRows)
{
    // A row is 16 bytes (4 pixels of 4 bytes), so r * 16 + i visits each byte of row r, and all
    // four bytes of a pixel must hold the same value. The pattern repeats every four rows: row 4
    // is 255 again, row 5 is 128, rows 6 and 7 are 0.
    Image image;
    overlay_MakeTexture(&image);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 16u);
    EXPECT_EQ(image.bitsPerPixel, 32);
    for (u32 r = 0; r < 16; r++) {
        const u8 want = r % 4 == 0 ? 255 : r % 4 == 1 ? 128 : 0;
        for (u32 i = 0; i < 16; i++)
            ASSERT_EQ(image.pixels[r * 16 + i], want) << "row " << r;
    }
    // The caller owns the pixels and gives them back through g_sys.memory.
    g_sys.memory->Free(image.pixels);
}

TEST_F(OverlayTest, TheQuadCoversTheScreenAndRepeatsEverySixteenRows)
{
    struct Case {
        u32 caps;
        bool uvsRewritten;
    } cases[] = {{RENDER_CAP_HARDWARE, true}, {RENDER_CAP_SOFTWARE_PATHS, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caps);
        // Set before the overlay is constructed, so that construction and drawing see the same
        // family. It replaces the caps from SetUp, screen clipping included.
        g_renderState.driver->caps = c.caps;
        ScanlineOverlay record;
        overlay_Construct(&record);
        // The record points into itself, so a byte copy of it would still refer to the original's
        // frame and sprite.
        ASSERT_EQ(record.frame, &record.ownFrame);
        ASSERT_EQ(record.drawn, &record.ownSprite);
        EXPECT_EQ(record.ownFrame.height, 16u);
        EXPECT_EQ(record.ownSprite.material.flags & MATERIAL_WRAP_MASK, 0u);
        overlay_Draw(&record);
        const Sprite &s = record.ownSprite;
        const float want[4][2] = {{0, 0}, {0, 599}, {799, 599}, {799, 0}};
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(s.polygon.positions[i][0], want[i][0]);
            EXPECT_FLOAT_EQ(s.polygon.positions[i][1], want[i][1]);
            EXPECT_FLOAT_EQ(s.polygon.positions[i][2], 1.0f / g_renderState.viewport.nearZ);
        }
        EXPECT_EQ(s.polygon.material->opacity, OVERLAY_OPACITY);
        EXPECT_EQ((s.polygon.material->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 2u);
        if (c.uvsRewritten) {
            // Vertex 1 is the bottom left corner: 600 screen rows over a 16-row texture give v =
            // 37.5, while u runs just once across the width.
            EXPECT_FLOAT_EQ(s.polygon.uvSets[0][1][1], 37.5f);
            EXPECT_FLOAT_EQ(s.polygon.uvSets[0][2][0], 1.0f);
        } else {
            EXPECT_EQ(s.polygon.uvSets, nullptr);
        }
        // Emptying the queue first makes the pending count of 1 below the work of this sprite_Draw
        // alone.
        renderSystem_ResetFrame();
        EXPECT_EQ(sprite_Draw(record.drawn, record.frame, 0), 0);
        EXPECT_EQ(g_renderState.pendingCount, 1u);
        overlay_Release(&record);
        EXPECT_EQ(record.frame, nullptr);
    }
}

} // namespace
