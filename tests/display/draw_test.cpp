// The software drawing callbacks and pixel combiners on surfaces in memory,
// 32-bit (8-8-8-8, red at 16) and 16-bit (5-6-5).
#include "display_draw.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace {

// A memory surface with a guard row above and below, so that a write
// outside the surface shows up even without the sanitizer.
class Surface {
public:
    // bits must be 16 or 32. draw_SetupBitmap stores 24 as 32, so a buffer sized at three bytes
    // per pixel would be too small for the pitch. The 0xAB fill is the pattern that GuardsIntact
    // looks for.
    Surface(i32 width, i32 height, i32 bits) : memory_((size_t)(height + 2) * width * (bits / 8) + 64, 0xAB)
    {
        memset(&state, 0, sizeof state);
        draw_SetupBitmap(&state, width, height, bits);
        if (bits == 16)
            draw_SetLayout(&state, 5, 11, 6, 5, 5, 0, 0, 0);
        else
            draw_SetLayout(&state, 8, 16, 8, 8, 8, 0, 8, 24);
        // Needs the pitch from draw_SetupBitmap. Starting one pitch into the buffer leaves the
        // first row as the upper guard.
        state.pixels = memory_.data() + state.pitch;
        memset(state.pixels, 0, (size_t)state.pitch * height);
        // The drawing calls take no surface argument and work on this target, so the surface built
        // last receives them. The target points into this object, which therefore must not be
        // copied or moved while it is in use.
        draw_SetTarget(&state);
        draw_InstallCombiners(&state);
    }
    // Clears the target whichever surface it was, so a second surface still alive would have to be
    // set again before drawing.
    ~Surface() { draw_SetTarget(nullptr); }

    // Reads memory directly, ignoring the clip rectangle, so tests can look at pixels that
    // draw_GetPixel would refuse. x and y must lie inside the surface.
    u32 At(i32 x, i32 y) const
    {
        const u8 *row = state.pixels + (size_t)y * state.pitch;
        if (state.bytesPerPixel == 4)
            return reinterpret_cast<const u32 *>(row)[x];
        return reinterpret_cast<const u16 *>(row)[x];
    }

    // Number of pixels equal to value.
    int Count(u32 value) const
    {
        int n = 0;
        for (i32 y = 0; y < state.height; y++)
            for (i32 x = 0; x < state.width; x++)
                n += At(x, y) == value;
        return n;
    }

    // For 20 x 10 at 32 bits the pitch is 80, so bytes 0 to 79 and 880 to 959 are compared. The 64
    // spare bytes at the end are not looked at.
    bool GuardsIntact() const
    {
        const size_t row = (size_t)state.pitch;
        for (size_t i = 0; i < row; i++)
            if (memory_[i] != 0xAB || memory_[row * (state.height + 1) + i] != 0xAB)
                return false;
        return true;
    }

    DisplayState state;

private:
    std::vector<u8> memory_;
};

TEST(DrawSetup, BitmapPartAfterAModeChange)
{
    struct Case {
        i32 w, h, bits;
        u8 bitsOut, bytes;
        // pitch is w * bytes and size is pitch * h: 640 * 4 = 2560 and 2560 * 480 = 1228800. A
        // zero height must still give a defined aspect, here 1.
        i32 pitch, size, aspect;
    } const cases[] = {
        {640, 480, 24, 32, 4, 2560, 1228800, 17},
        {800, 600, 16, 16, 2, 1600, 960000, 17},
        {1280, 1024, 32, 32, 4, 5120, 5242880, 16},
        {320, 0, 32, 32, 4, 1280, 0, 1},
    };
    for (const Case &c : cases) {
        DisplayState s;
        // Starts from junk, as after an earlier mode, so a field that the setup forgot would not
        // pass by being zero.
        memset(&s, 0xFF, sizeof s);
        draw_SetupBitmap(&s, c.w, c.h, c.bits);
        EXPECT_EQ(s.bitsPerPixel, c.bitsOut);
        EXPECT_EQ(s.bytesPerPixel, c.bytes);
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(s.size, c.size);
        EXPECT_EQ(s.aspect, c.aspect) << c.w << "x" << c.h;
        EXPECT_EQ(s.clipX0, 0);
        EXPECT_EQ(s.clipY0, 0);
        // The clip edges are inclusive. With height 0, clipY1 becomes -1, which is an empty range.
        EXPECT_EQ(s.clipX1, c.w - 1);
        EXPECT_EQ(s.clipY1, c.h - 1);
    }
}

TEST(DrawColour, PackAndUnpackFollowTheLayout)
{
    Surface s32(4, 4, 32), s16(4, 4, 16);
    EXPECT_EQ(draw_PackColour(&s32.state, 0x12, 0x34, 0x56, 0x78), 0x78123456u);
    // Components lose their low bits: 0xFF >> 3 = 0x1F, 0x80 >> 2 = 0x20, 0x08 >> 3 = 0x01. Alpha
    // is dropped because this layout has no bits for it.
    EXPECT_EQ(draw_PackColour(&s16.state, 0xFF, 0x80, 0x08, 0xFF), (0x1Fu << 11) | (0x20u << 5) | 0x01u);
    u8 rgba[4];
    draw_UnpackColour(&s16.state, 0xF800 | 0x07E0, rgba);
    // Unpacking only shifts back up, so a full field gives 31 << 3 = 0xF8 or 63 << 2 = 0xFC, not
    // 0xFF. A missing alpha field reads as 0.
    EXPECT_EQ(rgba[0], 0xF8);
    EXPECT_EQ(rgba[1], 0xFC);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 0);
}

TEST(DrawBoxes, FillBoxIsInclusiveClippedAndTakesCornersInAnyOrder)
{
    for (i32 bits : {32, 16}) {
        SCOPED_TRACE(bits);
        Surface s(20, 10, bits);
        draw_FillBox(5, 6, 2, 3, 0x1234);
        // The corners are swapped to x 2 to 5 and y 3 to 6, four pixels each way.
        EXPECT_EQ(s.Count(0x1234), 4 * 4);
        EXPECT_EQ(s.At(2, 3), 0x1234u);
        EXPECT_EQ(s.At(5, 6), 0x1234u);
        EXPECT_EQ(s.At(6, 6), 0u);
        // The clip rectangle bounds it; a clip larger than the surface is
        // cut to the surface.
        s.state.clipX0 = 10;
        s.state.clipY0 = -5;
        s.state.clipX1 = 100;
        s.state.clipY1 = 100;
        draw_FillBox(-50, -50, 50, 50, 0x0F0F);
        // Clip columns 10 to 100 are cut to 10 to 19, and rows -5 to 100 to 0 to 9.
        EXPECT_EQ(s.Count(0x0F0F), 10 * 10);
        EXPECT_EQ(s.At(9, 0), 0u);
        EXPECT_TRUE(s.GuardsIntact());
        // A box wholly outside draws nothing.
        draw_FillBox(-9, -9, -1, -1, 0x7777);
        EXPECT_EQ(s.Count(0x7777), 0);
    }
}

TEST(DrawBoxes, ShadedBoxHalvesEveryComponent)
{
    Surface s32(4, 4, 32);
    draw_FillBox(0, 0, 3, 3, 0xFF204060);
    draw_ShadedBox(1, 1, 2, 2, 0x00A0C0E1);
    // Alpha is averaged too: (0xFF + 0x00) / 2 = 0x7F. The last byte is (0x60 + 0xE1) / 2 = 0xA0,
    // rounded down.
    EXPECT_EQ(s32.At(1, 1), 0x7F6080A0u);
    EXPECT_EQ(s32.At(0, 0), 0xFF204060u);

    Surface s16(4, 4, 16);
    const u32 white = 0xFFFF, red = 0xF800;
    draw_FillBox(0, 0, 3, 3, white);
    // Fields are summed before halving. Halving first would turn red into 15 + 15 = 30.
    draw_ShadedBox(0, 0, 0, 0, red);
    // Red (31 + 31) / 2 = 31, green 63 / 2 = 31, blue 31 / 2 = 15.
    EXPECT_EQ(s16.At(0, 0), (31u << 11) | (31u << 5) | 15u);
}

TEST(DrawLines, EndsAreInclusiveAndFarEndsAreCut)
{
    Surface s(16, 16, 32);
    draw_Line(1, 1, 5, 5, 0x11);
    EXPECT_EQ(s.Count(0x11), 5);
    for (i32 i = 1; i <= 5; i++)
        EXPECT_EQ(s.At(i, i), 0x11u);
    draw_Line(3, 10, 3, 12, 0x22);
    draw_Line(12, 14, 8, 14, 0x33);
    EXPECT_EQ(s.Count(0x22), 3);
    EXPECT_EQ(s.Count(0x33), 5);
    EXPECT_EQ(s.At(8, 14), 0x33u);
    EXPECT_EQ(s.At(12, 14), 0x33u);

    // A line across the surface from very far away: only the visible part is
    // walked, and it stays on the line y = x.
    draw_Line(-1000000000, -1000000000, 1000000000, 1000000000, 0x44);
    // The long line runs over the five 0x11 pixels, so the two colours together make up the
    // 16-pixel diagonal. Its span of 2000000000 fits in an i32, but twice that does not, which
    // matters to any stepping arithmetic.
    EXPECT_EQ(s.Count(0x44) + s.Count(0x11), 16);
    EXPECT_EQ(s.At(0, 0), 0x44u);
    EXPECT_EQ(s.At(15, 15), 0x44u);
    EXPECT_TRUE(s.GuardsIntact());

    // The third argument is a length: ten pixels from x = 14 leave only columns 14 and 15 visible.
    // Zero and negative lengths draw nothing.
    draw_HLine(14, 0, 10, 0x55);
    EXPECT_EQ(s.Count(0x55), 2);
    draw_HLine(0, 2, 0, 0x66);
    draw_VLine(0, 2, -3, 0x66);
    EXPECT_EQ(s.Count(0x66), 0);
}

TEST(DrawLines, FrameOutlinesTheRectangle)
{
    Surface s(10, 10, 16);
    draw_Frame(7, 6, 2, 1, 0x99);
    // Columns 2 to 7 and rows 1 to 6: two full rows of 6, plus two sides of 4 without the corners.
    EXPECT_EQ(s.Count(0x99), 2 * 6 + 2 * 4);
    EXPECT_EQ(s.At(2, 1), 0x99u);
    EXPECT_EQ(s.At(7, 6), 0x99u);
    EXPECT_EQ(s.At(4, 3), 0u);
    Surface one(4, 4, 32);
    draw_Frame(1, 1, 1, 1, 0x5);
    EXPECT_EQ(one.Count(0x5), 1);
}

TEST(DrawPixels, PutAndGetRespectTheClip)
{
    Surface s(8, 8, 32);
    s.state.clipX0 = 2;
    s.state.clipX1 = 5;
    draw_PutPixel(1, 1, 0xAA);
    draw_PutPixel(3, 1, 0xAA);
    EXPECT_EQ(s.Count(0xAA), 1);
    EXPECT_EQ(draw_GetPixel(3, 1), 0xAAu);
    EXPECT_EQ(draw_GetPixel(1, 1), 0u);
    EXPECT_EQ(draw_GetPixel(3, 8), 0u);
    // No pixels, no drawing.
    s.state.pixels = nullptr;
    draw_PutPixel(3, 2, 0xAA);
    draw_FillBox(0, 0, 7, 7, 0xAA);
    // The buffer still holds 0xAA at this place, so 0 shows that nothing was read. At cannot be
    // used from here on, since it would follow the null pointer.
    EXPECT_EQ(draw_GetPixel(3, 1), 0u);
}

TEST(DrawSprite, CopiesScalesClipsAndSkipsZeroTexels)
{
    Surface s(16, 16, 32);
    // 2 x 2 texels, one of them zero (transparent).
    u32 texels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    // A zero fourth field means no palette: the texels are already pixels in the surface's format.
    SpriteFrame frame = {2, 2, (uintptr_t)texels, 0, nullptr};
    // A non-zero background tells a skipped texel from one written as zero.
    draw_FillBox(0, 0, 15, 15, 0x00777777);
    EXPECT_EQ(draw_Sprite(&frame, 1, 1, 2, 2), 0);
    EXPECT_EQ(s.At(1, 1), 0x00FF0000u);
    EXPECT_EQ(s.At(2, 1), 0x0000FF00u);
    EXPECT_EQ(s.At(1, 2), 0x000000FFu);
    EXPECT_EQ(s.At(2, 2), 0x00777777u);

    // Doubled: every texel covers 2 x 2 pixels.
    draw_Sprite(&frame, 4, 4, 4, 4);
    EXPECT_EQ(s.At(4, 4), 0x00FF0000u);
    EXPECT_EQ(s.At(5, 5), 0x00FF0000u);
    EXPECT_EQ(s.At(6, 4), 0x0000FF00u);
    EXPECT_EQ(s.At(7, 5), 0x0000FF00u);
    EXPECT_EQ(s.At(4, 6), 0x000000FFu);
    EXPECT_EQ(s.At(6, 6), 0x00777777u);

    // Clipped at the left edge: the visible column shows the right texel.
    draw_Sprite(&frame, -2, 10, 4, 4);
    // The scale comes from the unclipped box: screen column 0 is offset 2 of 4, so it takes texel
    // 2 * 2 / 4 = 1.
    EXPECT_EQ(s.At(0, 10), 0x0000FF00u);
    EXPECT_EQ(s.At(1, 11), 0x0000FF00u);
    EXPECT_EQ(s.At(2, 10), 0x00777777u);

    // Halved: one pixel, the top-left texel.
    draw_Sprite(&frame, 12, 12, 1, 1);
    EXPECT_EQ(s.At(12, 12), 0x00FF0000u);
    EXPECT_EQ(s.At(13, 12), 0x00777777u);
    EXPECT_TRUE(s.GuardsIntact());

    // Nothing to draw.
    SpriteFrame empty = {0, 2, (uintptr_t)texels, 0, nullptr};
    draw_Sprite(&empty, 0, 0, 4, 4);
    draw_Sprite(&frame, 0, 0, 0, 4);
    draw_Sprite(nullptr, 0, 0, 4, 4);
    // Texel 0 is not zero, so a draw from any of these calls would have changed this pixel.
    EXPECT_EQ(s.At(0, 0), 0x00777777u);
}

TEST(DrawSprite, PalettedTexelsAndSixteenBitPages)
{
    Surface s(8, 8, 16);
    u32 palette[256] = {};
    palette[1] = 0xF800;
    palette[2] = 0x001F;
    u8 indices[3] = {1, 0, 2};
    // With a palette the texels are one-byte indices, and the entries hold finished 5-6-5 values
    // in 32-bit words.
    SpriteFrame frame = {3, 1, (uintptr_t)indices, (uintptr_t)palette, nullptr};
    draw_Sprite(&frame, 0, 0, 3, 1);
    EXPECT_EQ(s.At(0, 0), 0xF800u);
    EXPECT_EQ(s.At(1, 0), 0u);
    EXPECT_EQ(s.At(2, 0), 0x001Fu);

    u16 words[2] = {0x07E0, 0xFFFF};
    SpriteFrame direct = {2, 1, (uintptr_t)words, 0, nullptr};
    draw_Sprite(&direct, 4, 4, 2, 2);
    // Row 5 repeats the only texel row, stretched to two.
    EXPECT_EQ(s.At(4, 5), 0x07E0u);
    EXPECT_EQ(s.At(5, 5), 0xFFFFu);
}

TEST(DrawCombine, ThirtyTwoBitChannelsKeepTheDestinationAlpha)
{
    Surface s(1, 1, 32);
    const DisplayCombiners &c = s.state.combine;
    const u32 d = 0x11F08040, src = 0xEE3090C0;
    // Each colour sum passes 255, as in 0x40 + 0xC0 = 0x100, and is held at 0xFF without carrying
    // into its neighbour.
    EXPECT_EQ(c.add(d, src), 0x11FFFFFFu);
    EXPECT_EQ(c.subtract(d, src), 0x11C00000u);
    // Products are divided by 255: 240 * 48 / 255 = 45 = 0x2D. Dividing by 256 would darken the
    // destination even when modulating by white.
    EXPECT_EQ(c.modulate(d, src), 0x112D4830u);
    EXPECT_EQ(c.blendByFactor(d, src, 0), d);
    EXPECT_EQ(c.blendByFactor(d, src, 255), 0x113090C0u);
    EXPECT_EQ(c.blendByFactor(0x00000000, 0x00FFFFFF, 128), 0x00808080u);
    // Factors above 255 act as 255.
    EXPECT_EQ(c.blendByFactor(d, src, 1000), 0x113090C0u);
    // The source's alpha byte weighs the blend.
    EXPECT_EQ(c.alphaBlend(d, 0xFF3090C0), 0x113090C0u);
    EXPECT_EQ(c.alphaBlend(d, 0x003090C0), d);
    EXPECT_EQ(c.reserved(0x00000000, 0x00FEFEFE), 0x007F7F7Fu);
    // Modulating by white keeps the destination.
    EXPECT_EQ(c.modulate(d, 0x00FFFFFF), d);
}

TEST(DrawCombine, FiveSixFiveFieldsSaturateApart)
{
    Surface s(1, 1, 16);
    const DisplayCombiners &c = s.state.combine;
    // Does not mask, so r and b must stay within 31 and g within 63.
    auto px = [](u32 r, u32 g, u32 b) { return (r << 11) | (g << 5) | b; };
    // 20 + 20 stops at 31 and 40 + 30 at 63, while 30 + 1 just fits.
    EXPECT_EQ(c.add(px(20, 40, 30), px(20, 30, 1)), px(31, 63, 31));
    EXPECT_EQ(c.subtract(px(20, 40, 3), px(25, 10, 1)), px(0, 30, 2));
    // Green is scaled by its own maximum: 63 * 31 / 63 = 31. Dividing by 31 would leave it at 63.
    EXPECT_EQ(c.modulate(px(31, 63, 16), px(31, 31, 31)), px(31, 31, 16));
    EXPECT_EQ(c.blendByFactor(px(0, 0, 0), px(31, 63, 31), 255), px(31, 63, 31));
    EXPECT_EQ(c.blendByFactor(px(10, 20, 30), px(31, 63, 31), 0), px(10, 20, 30));
    // The factor still runs to 255 here: 30 * 128 / 255 = 15 and 62 * 128 / 255 = 31.
    EXPECT_EQ(c.blendByFactor(px(0, 0, 0), px(30, 62, 30), 128), px(15, 31, 15));
    // No alpha field: the alpha blend goes halfway.
    EXPECT_EQ(c.alphaBlend(px(0, 0, 0), px(30, 62, 30)), px(15, 31, 15));
    EXPECT_EQ(c.reserved(px(31, 63, 31), px(0, 0, 0)), px(15, 31, 15));
}

TEST(DrawTable, EverySlotTheHostMayCallIsFilled)
{
    DisplayPrimitives table;
    draw_FillPrimitives(&table);
    // Reads the table as an array, which holds only while it consists of function pointers alone.
    // Adding or moving a member means revising the bound and the skipped indices below.
    void (*const *slots)(void) = reinterpret_cast<void (*const *)(void)>(&table);
    for (int i = 0; i < 22; i++) {
        if (i == 14 || i == 15 || i == 18 || i == 19)
            continue;
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
    // No Surface is alive in this test, so the call has no target to draw on.
    EXPECT_EQ(table.DrawText("x", 0, 0, 10, 0, "Arial", 0), -1);
}

} // namespace
