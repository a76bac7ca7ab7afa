// Image operations: nearest and bilinear resizing (sample positions, the
// wrap-around at the edges, 16-bit pixels in the display layout, allocation
// failure), quarter turns, rectangle copies and procedural fills.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// A w x h image of B bytes per pixel whose pixel (x, y) has byte c =
// x * 16 + y + c * 100 (all distinct for small sizes).
static void rs_Make(OwnedImage &img, u32 w, u32 h, u32 B)
{
    img.width = w;
    img.height = h;
    img.bitsPerPixel = (i32)(B * 8);
    img.bytesPerRow = w * B;
    img.size = w * h * B;
    img.pixels = (u8 *)g_sys.memory->Alloc(img.size);
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++)
            for (u32 c = 0; c < B; c++)
                img.pixels[(y * w + x) * B + c] = (u8)(x * 16 + y + c * 100);
}

static Bytes rs_Pixel(const Image &img, u32 x, u32 y)
{
    u32 B = (u32)img.bitsPerPixel / 8;
    const u8 *p = img.pixels + ((size_t)y * img.width + x) * B;
    return Bytes(p, p + B);
}

TEST(ResizeNearest, SamplesEveryStepAndAllocates)
{
    for (u32 B = 1; B <= 4; B++) {
        OwnedImage src, dst;
        rs_Make(src, 4, 4, B);
        dst.width = 2;
        dst.height = 2;
        dst.size = 12345; // left alone
        img_ResizeNearest(&src, &dst);
        ASSERT_NE(dst.pixels, nullptr);
        EXPECT_EQ(dst.bitsPerPixel, (i32)B * 8);
        EXPECT_EQ(dst.size, 12345u);
        EXPECT_EQ(rs_Pixel(dst, 0, 0), rs_Pixel(src, 0, 0)) << B;
        EXPECT_EQ(rs_Pixel(dst, 1, 0), rs_Pixel(src, 2, 0)) << B;
        EXPECT_EQ(rs_Pixel(dst, 0, 1), rs_Pixel(src, 0, 2)) << B;
        EXPECT_EQ(rs_Pixel(dst, 1, 1), rs_Pixel(src, 2, 2)) << B;
    }
    // Enlarging 3 -> 7 columns: column i samples (i * 3 / 7).
    OwnedImage src, dst;
    rs_Make(src, 3, 1, 1);
    dst.width = 7;
    dst.height = 1;
    img_ResizeNearest(&src, &dst);
    const u32 expect[7] = {0, 0, 0, 1, 1, 2, 2};
    for (u32 i = 0; i < 7; i++)
        EXPECT_EQ(dst.pixels[i], src.pixels[expect[i]]) << i;
}

TEST(Resize, SameSizeIsACopyAndPalettedImagesUseNearest)
{
    OwnedImage src, dst, small;
    rs_Make(src, 5, 3, 3);
    dst.width = 5;
    dst.height = 3;
    img_Resize(&src, &dst);
    EXPECT_EQ(img_Pixels(dst, 45), img_Pixels(src, 45));

    OwnedImage idx;
    rs_Make(idx, 4, 4, 1);
    small.width = 2;
    small.height = 2;
    img_Resize(&idx, &small);
    EXPECT_EQ(small.pixels[1], idx.pixels[2]);
    EXPECT_EQ(small.pixels[3], idx.pixels[10]);
}

TEST(Resize, BilinearBlendWrapsAroundTheEdges)
{
    // Two pixels A, B to four: the last column blends B with A (the left edge).
    OwnedImage src, dst;
    rs_Make(src, 2, 1, 3);
    const u8 ab[6] = {200, 0, 100, 0, 200, 50};
    memcpy(src.pixels, ab, 6);
    dst.width = 4;
    dst.height = 1;
    img_Resize(&src, &dst);
    // Weights at a fraction of one half are 32766 and 32767 (of 65536); at
    // 0 the pixel keeps 65534 / 65536 of its value.
    EXPECT_EQ(rs_Pixel(dst, 0, 0), (Bytes{199, 0, 99}));
    EXPECT_EQ(rs_Pixel(dst, 1, 0), (Bytes{99, 99, 73}));
    EXPECT_EQ(rs_Pixel(dst, 2, 0), (Bytes{0, 199, 49}));
    EXPECT_EQ(rs_Pixel(dst, 3, 0), (Bytes{99, 99, 73}));

    // Vertically the last row blends with the first; 32-bit blends alpha too.
    OwnedImage col, tall;
    rs_Make(col, 1, 2, 4);
    const u8 px[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    memcpy(col.pixels, px, 8);
    tall.width = 1;
    tall.height = 4;
    img_Resize(&col, &tall);
    EXPECT_EQ(rs_Pixel(tall, 0, 1), (Bytes{127, 127, 127, 127}));
    EXPECT_EQ(rs_Pixel(tall, 0, 3), (Bytes{127, 127, 127, 127}));
}

TEST(Resize, SixteenBitPixelsBlendInTheDisplayLayout)
{
    DisplayScope d(16, k_layout565);
    OwnedImage src, dst;
    rs_Make(src, 2, 1, 2);
    const u16 words[2] = {(u16)(31 << 11), (u16)(63 << 5)}; // red, green
    memcpy(src.pixels, words, 4);
    dst.width = 4;
    dst.height = 1;
    img_Resize(&src, &dst);
    u16 out[4];
    memcpy(out, dst.pixels, 8);
    // Half way: red 248 * 1/2 -> 123 (5 bits: 15), green 252 * 1/2 -> 125 (6 bits: 31).
    EXPECT_EQ(out[1], (u16)(15 << 11 | 31 << 5));
    EXPECT_EQ(out[3], (u16)(15 << 11 | 31 << 5));
    // 248 * 65534 / 65536 = 247: still 30 in 5 bits.
    EXPECT_EQ(out[0], (u16)(30 << 11));
}

TEST(Resize, AllocationFailureLeavesNoPixels)
{
    OwnedImage src, dst;
    rs_Make(src, 8, 8, 4);
    dst.width = 64;
    dst.height = 64;
    {
        FailingMemory fail(1024);
        img_Resize(&src, &dst);
    }
    EXPECT_EQ(dst.pixels, nullptr);
    EXPECT_EQ(dst.bitsPerPixel, 32);
}

TEST(Rotate, QuarterTurns)
{
    const u32 widths[] = {1, 2, 3, 4, 12};
    for (u32 B : widths) {
        OwnedImage src, right, left, back, twice;
        rs_Make(src, 3, 3, B);
        img_RotateRight(&src, &right);
        ASSERT_NE(right.pixels, nullptr);
        EXPECT_EQ(right.width, 3u);
        EXPECT_EQ(right.bitsPerPixel, (i32)B * 8);
        // Clockwise: the left column becomes the top row, bottom first.
        EXPECT_EQ(rs_Pixel(right, 0, 0), rs_Pixel(src, 0, 2)) << B;
        EXPECT_EQ(rs_Pixel(right, 2, 0), rs_Pixel(src, 0, 0)) << B;
        EXPECT_EQ(rs_Pixel(right, 2, 2), rs_Pixel(src, 2, 0)) << B;
        img_RotateLeft(&src, &left);
        // Counter-clockwise: the right column becomes the top row.
        EXPECT_EQ(rs_Pixel(left, 0, 0), rs_Pixel(src, 2, 0)) << B;
        EXPECT_EQ(rs_Pixel(left, 0, 2), rs_Pixel(src, 0, 0)) << B;
        img_RotateLeft(&right, &back);
        EXPECT_EQ(img_Pixels(back, 9 * B), img_Pixels(src, 9 * B)) << B;
        img_RotateRight(&right, &twice);
        for (u32 y = 0; y < 3; y++)
            for (u32 x = 0; x < 3; x++)
                EXPECT_EQ(rs_Pixel(twice, x, y), rs_Pixel(src, 2 - x, 2 - y)) << B;
    }
}

TEST(Rotate, InPlaceAndRefusedShapes)
{
    OwnedImage img, ref;
    rs_Make(img, 4, 4, 3);
    rs_Make(ref, 4, 4, 3);
    u8 *block = img.pixels;
    img_RotateRight(&img, &img);
    EXPECT_EQ(img.pixels, block);
    EXPECT_EQ(rs_Pixel(img, 3, 0), rs_Pixel(ref, 0, 0));
    img_RotateLeft(&img, &img);
    EXPECT_EQ(img_Pixels(img, 48), img_Pixels(ref, 48));

    // Not square, or 6 bytes per pixel: nothing happens.
    OwnedImage wide, out, odd;
    rs_Make(wide, 4, 2, 1);
    img_RotateRight(&wide, &out);
    EXPECT_EQ(out.pixels, nullptr);
    rs_Make(odd, 2, 2, 6);
    Bytes before = img_Pixels(odd, 24);
    img_RotateRight(&odd, &odd);
    EXPECT_EQ(img_Pixels(odd, 24), before);
}

TEST(CopyRect, CopiesAndClipsToTheSource)
{
    OwnedImage src, dst;
    rs_Make(src, 4, 4, 3);
    dst.width = 2;
    dst.height = 2;
    dst.bitsPerPixel = 24;
    dst.bytesPerRow = 6;
    dst.size = 12;
    img_CopyRect(&src, &dst, 1, 2);
    ASSERT_NE(dst.pixels, nullptr);
    EXPECT_EQ(rs_Pixel(dst, 0, 0), rs_Pixel(src, 1, 2));
    EXPECT_EQ(rs_Pixel(dst, 1, 1), rs_Pixel(src, 2, 3));

    // A corner that reaches past the source copies only what is there.
    memset(dst.pixels, 0xEE, 12);
    img_CopyRect(&src, &dst, 3, 3);
    EXPECT_EQ(rs_Pixel(dst, 0, 0), rs_Pixel(src, 3, 3));
    EXPECT_EQ(rs_Pixel(dst, 1, 0), (Bytes{0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(rs_Pixel(dst, 0, 1), (Bytes{0xEE, 0xEE, 0xEE}));
    img_CopyRect(&src, &dst, 9, 0);
    EXPECT_EQ(rs_Pixel(dst, 0, 0), rs_Pixel(src, 3, 3));
}

struct FilterLog {
    std::vector<float> u, v, tu, tv;
};

static void ORQ_CALL rs_Filter(float colour[4], const float uv[2], const float texel[2], void *user)
{
    FilterLog *log = (FilterLog *)user;
    log->u.push_back(uv[0]);
    log->v.push_back(uv[1]);
    log->tu.push_back(texel[0]);
    log->tv.push_back(texel[1]);
    colour[0] = uv[0];
    colour[1] = 0.5f;
    colour[2] = -0.25f; // truncated toward zero, then the low byte
    colour[3] = 2.0f;
}

TEST(Filter, VisitsEveryTexelAndStoresByDepth)
{
    OwnedImage img;
    rs_Make(img, 2, 2, 4);
    FilterLog log;
    img_Filter(&img, rs_Filter, &log);
    ASSERT_EQ(log.u.size(), 4u);
    EXPECT_EQ(log.u, (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(log.v, (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(log.tu, (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(log.tv, (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(rs_Pixel(img, 0, 0), (Bytes{0, 127, 0xC1, 0xFE}));
    EXPECT_EQ(rs_Pixel(img, 1, 0), (Bytes{255, 127, 0xC1, 0xFE}));

    // Format 8: one float per pixel, colour[0] itself.
    img.format = IMG_FORMAT_FLOAT;
    img_Filter(&img, rs_Filter, &log);
    float f;
    memcpy(&f, img.pixels + 4, 4);
    EXPECT_EQ(f, 1.0f);

    // 8 bits: one byte per texel; 16 bits: nothing is done.
    OwnedImage grey, words;
    rs_Make(grey, 3, 1, 1);
    FilterLog g;
    img_Filter(&grey, rs_Filter, &g);
    EXPECT_EQ(img_Pixels(grey, 3), (Bytes{0, 127, 255}));
    EXPECT_FLOAT_EQ(g.tu[0], 0.5f);
    rs_Make(words, 2, 2, 2);
    Bytes before = img_Pixels(words, 8);
    FilterLog w;
    img_Filter(&words, rs_Filter, &w);
    EXPECT_TRUE(w.u.empty());
    EXPECT_EQ(img_Pixels(words, 8), before);

    // A single column spans the whole texture: finite positions.
    OwnedImage column;
    rs_Make(column, 1, 3, 1);
    FilterLog c;
    img_Filter(&column, rs_Filter, &c);
    for (float u : c.u)
        EXPECT_TRUE(std::isfinite(u));
    EXPECT_EQ(c.v, (std::vector<float>{0, 0.5f, 1}));
}
