// The skin tool: the program's interface sheet holds the 40 frames the
// widgets, the HUD, the menu, the sun clock and the browser draw, each with
// its shape inside its own rectangle; the sheets load through the engine's
// reader; the tool gives the same bytes on every run.
#include "fileio.h"
#include "font.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Rect {
    i32 x0, y0, x1, y1; // inclusive
    i32 width() const { return x1 - x0 + 1; }
    i32 height() const { return y1 - y0 + 1; }
};

std::vector<u8> readFile(const std::string &name)
{
    u8 *data = nullptr;
    u32 size = 0;
    if (fio_LoadFile(name.c_str(), &data, &size) != 0)
        return {};
    std::vector<u8> bytes(data, data + size);
    g_sys.memory->Free(data);
    return bytes;
}

// The rectangles of an SPC sheet: "SPC", version 1, a u16 count, then four
// little-endian i16 per frame.
std::vector<Rect> readSpc(const std::string &name)
{
    const std::vector<u8> b = readFile(name);
    std::vector<Rect> rects;
    if (b.size() < 6 || memcmp(b.data(), "SPC\1", 4) != 0)
        return rects;
    const u32 count = b[4] | (u32)b[5] << 8;
    if (b.size() != 6 + count * 8)
        return rects;
    auto at = [&](size_t i) { return (i32)(i16)(b[i] | b[i + 1] << 8); };
    for (u32 i = 0; i < count; i++)
        rects.push_back({at(6 + i * 8), at(8 + i * 8), at(10 + i * 8), at(12 + i * 8)});
    return rects;
}

class SkinSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        img_RegisterCodecs();
        ASSERT_EQ(system("rm -rf skinA skinB && mkdir -p skinA skinB"), 0);
        ASSERT_EQ(system(SKINSHEET_PATH " skinA"), 0);
        ASSERT_EQ(system(SKINSHEET_PATH " skinB"), 0);
    }
    // Pixels of rectangle r of image (RGBA) with alpha above zero.
    static u32 inkIn(const Image &image, const Rect &r)
    {
        u32 ink = 0;
        for (i32 y = r.y0; y <= r.y1; y++)
            for (i32 x = r.x0; x <= r.x1; x++)
                ink += image.pixels[(size_t)y * image.bytesPerRow + (size_t)x * 4 + 3] != 0;
        return ink;
    }
};

TEST_F(SkinSheetTest, ProgramSheetHasEveryFrameInItsPlace)
{
    const std::vector<Rect> rects = readSpc("skinA/skyui.spc");
    ASSERT_EQ(rects.size(), 40u);
    Image image;
    ASSERT_EQ(img_Load(&image, "skinA/skyui.png", 1), 0);
    ASSERT_EQ(image.bitsPerPixel, 32u);

    // Every rectangle lies in the picture and no two overlap, so that no
    // frame picks up the edge of another.
    for (size_t i = 0; i < rects.size(); i++) {
        const Rect &r = rects[i];
        ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 < (i32)image.width && r.y1 < (i32)image.height && r.x0 <= r.x1 &&
                    r.y0 <= r.y1)
            << i;
        for (size_t j = 0; j < i; j++) {
            const Rect &o = rects[j];
            EXPECT_FALSE(r.x0 <= o.x1 && o.x0 <= r.x1 && r.y0 <= o.y1 && o.y0 <= r.y1) << i << " overlaps " << j;
        }
    }
    // All ink of the sheet lies inside some frame.
    u32 total = 0, framed = 0;
    for (u32 y = 0; y < image.height; y++)
        for (u32 x = 0; x < image.width; x++)
            total += image.pixels[(size_t)y * image.bytesPerRow + x * 4 + 3] != 0;
    for (const Rect &r : rects)
        framed += inkIn(image, r);
    EXPECT_EQ(framed, total);

    // The frames that are drawn, with their sizes; the rest stay clear.
    struct Expect {
        int frame;
        i32 width, height;
        u32 minInk;
    };
    const Expect drawn[] = {
        {0, 12, 16, 60},   {1, 16, 16, 30},   {2, 16, 16, 60},   {7, 8, 24, 100},   {9, 8, 24, 100},
        {13, 8, 32, 150},  {15, 8, 32, 150},  {16, 16, 16, 40},  {17, 16, 16, 40},  {19, 24, 24, 100},
        {20, 24, 24, 100}, {21, 24, 24, 100}, {22, 24, 24, 100}, {23, 24, 24, 100}, {33, 32, 32, 150},
        {34, 16, 16, 20},  {37, 16, 16, 80},  {38, 16, 16, 60},  {39, 16, 16, 50},
    };
    for (const Expect &e : drawn) {
        SCOPED_TRACE(e.frame);
        EXPECT_EQ(rects[e.frame].width(), e.width);
        EXPECT_EQ(rects[e.frame].height(), e.height);
        EXPECT_GE(inkIn(image, rects[e.frame]), e.minInk);
    }
    for (int spare : {18, 24, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36})
        EXPECT_EQ(inkIn(image, rects[spare]), 0u) << spare;
    // The five time buttons are distinct pictures.
    for (int a = 19; a <= 23; a++)
        for (int b = 19; b < a; b++) {
            bool same = true;
            for (i32 y = 0; y < 24 && same; y++)
                same =
                    memcmp(image.pixels + (size_t)(rects[a].y0 + y) * image.bytesPerRow + rects[a].x0 * 4,
                           image.pixels + (size_t)(rects[b].y0 + y) * image.bytesPerRow + rects[b].x0 * 4, 24 * 4) == 0;
            EXPECT_FALSE(same) << a << " and " << b;
        }
    img_Free(&image, -1);
}

TEST_F(SkinSheetTest, SheetsLoadAndRepeatByteForByte)
{
    // The engine's sheet reader takes both skins with their frame counts.
    const struct {
        const char *stem;
        u16 frames;
    } sheets[] = {{"skyui", 40}, {"skin", 17}};
    for (const auto &s : sheets) {
        SCOPED_TRACE(s.stem);
        Font *font = static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font)));
        const std::string stem = std::string("skinA/") + s.stem;
        EXPECT_EQ(font_Load(font, (stem + ".png").c_str(), (stem + ".spc").c_str(), 0), 32);
        EXPECT_EQ(font->count, s.frames);
        font_Free(font);
    }
    for (const char *name :
         {"skyui.png", "skyui.spc", "skin.png", "skin.spc", "flare_disc.png", "flare_ring.png", "flare_glow.png"}) {
        const std::vector<u8> a = readFile(std::string("skinA/") + name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, readFile(std::string("skinB/") + name)) << name;
    }
}

} // namespace
