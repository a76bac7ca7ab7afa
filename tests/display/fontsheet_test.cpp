// The font-sheet tool against the font reader: sheets of DejaVu Sans for
// each character map load with that map, one line-high cell per glyph, and
// text drawn from them lights pixels where the glyphs go.
#include "display_draw.h"
#include "display_host.h"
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

const char *const k_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes stem plus sheetExt and stem.spc into the current folder and returns the raw status from
// system(), which is 0 when the tool exits with 0. runTool(16, 2, "cmppng", ".png") ends its
// command with "16 2 cmppng.png cmppng.spc". The names go to the shell unquoted, so a stem must
// hold no spaces or shell characters. Only standard output is dropped; error text still shows.
int runTool(int pixels, int map, const std::string &stem, const char *sheetExt = ".bmp")
{
    const std::string command = std::string(FONTSHEET_PATH) + " " + k_font + " " + std::to_string(pixels) + " " +
                                std::to_string(map) + " " + stem + sheetExt + " " + stem + ".spc > /dev/null";
    return system(command.c_str());
}

class FontSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { img_RegisterCodecs(); }
};

TEST_F(FontSheetTest, EachMapsSheetLoadsWithThatMap)
{
    // Glyph counts indexed by map number; the PNG test below expects the same 164 for map 2.
    const u16 counts[3] = {49, 93, 164};
    for (int map = 0; map < 3; map++) {
        SCOPED_TRACE(map);
        const std::string stem = "sheet" + std::to_string(map);
        ASSERT_EQ(runTool(16, map, stem), 0);
        Font *font = static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font)));
        // The 24 matches the three bytes per texel read in the ink loop. With FONT_LOAD_DISPLAY
        // and a 32-bit display the last test expects 32 instead.
        ASSERT_EQ(font_Load(font, (stem + ".bmp").c_str(), (stem + ".spc").c_str(), 0), 24);
        EXPECT_EQ(font->count, counts[map]);
        EXPECT_EQ(font->flags & FONT_MAP_MASK, (u32)map);
        // One line height for every cell: DejaVu Sans at 16 pixels.
        const u32 line = font->glyphs[0].height;
        EXPECT_GE(line, 17u);
        EXPECT_LE(line, 20u);
        for (u32 g = 0; g < font->count; g++)
            ASSERT_EQ(font->glyphs[g].height, line) << g;
        // 'H' has ink; its cell is about as wide as its advance.
        const i32 h = font_Glyph(font, 'H');
        // Stops the test here, because h indexes glyphs on the next line and a missing character
        // gives a negative number.
        ASSERT_GE(h, 0);
        const SpriteFrame &frame = font->glyphs[h];
        EXPECT_GE(frame.width, 9u);
        EXPECT_LE(frame.width, 14u);
        const u8 *texels = reinterpret_cast<const u8 *>(frame.handle);
        u32 ink = 0;
        // Cell rows are read as packed, with no padding between them. Bytes are counted, not
        // pixels: a pixel bright in all three channels adds 3, so passing 30 takes at least 11
        // pixels.
        for (u32 i = 0; i < frame.width * frame.height * 3; i++)
            ink += texels[i] > 128;
        EXPECT_GT(ink, 30u);
        EXPECT_LT(font_Glyph(font, ' '), 0);
        font_Free(font);
    }
    // The tool gives the same bytes every time.
    ASSERT_EQ(runTool(16, 2, "again"), 0);
    // The sheet2 files are those left by the last pass of the loop above, made with the same size
    // and map.
    for (const char *ext : {".bmp", ".spc"}) {
        u8 *a = nullptr, *b = nullptr;
        u32 na = 0, nb = 0;
        ASSERT_EQ(fio_LoadFile((std::string("sheet2") + ext).c_str(), &a, &na), 0);
        ASSERT_EQ(fio_LoadFile((std::string("again") + ext).c_str(), &b, &nb), 0);
        EXPECT_EQ(na, nb);
        // A size mismatch does not stop the test, so the shorter length keeps memcmp inside both
        // buffers.
        EXPECT_EQ(memcmp(a, b, na < nb ? na : nb), 0) << ext;
        g_sys.memory->Free(a);
        g_sys.memory->Free(b);
    }
}

// A sheet named ".png" is the BMP sheet's picture with the coverage repeated
// in alpha, under the same rectangles.
TEST_F(FontSheetTest, PngSheetIsTheBmpSheetWithCoverageInAlpha)
{
    ASSERT_EQ(runTool(16, 2, "cmpbmp"), 0);
    ASSERT_EQ(runTool(16, 2, "cmppng", ".png"), 0);
    u8 *spcA = nullptr, *spcB = nullptr;
    u32 na = 0, nb = 0;
    ASSERT_EQ(fio_LoadFile("cmpbmp.spc", &spcA, &na), 0);
    ASSERT_EQ(fio_LoadFile("cmppng.spc", &spcB, &nb), 0);
    ASSERT_EQ(na, nb);
    EXPECT_EQ(memcmp(spcA, spcB, na), 0);
    g_sys.memory->Free(spcA);
    g_sys.memory->Free(spcB);

    Image bmp, png;
    ASSERT_EQ(img_Load(&bmp, "cmpbmp.bmp", 1), 0);
    ASSERT_EQ(img_Load(&png, "cmppng.png", 1), 0);
    ASSERT_EQ(png.bitsPerPixel, 32u);
    // The loop below walks both images with the PNG's bounds, so differing sizes must end the test
    // first.
    ASSERT_EQ(png.width, bmp.width);
    ASSERT_EQ(png.height, bmp.height);
    u32 mismatched = 0, inked = 0;
    for (u32 y = 0; y < png.height; y++)
        for (u32 x = 0; x < png.width; x++) {
            const u8 *p = png.pixels + (size_t)y * png.bytesPerRow + x * 4;
            const u8 *b = bmp.pixels + (size_t)y * bmp.bytesPerRow + x * (bmp.bitsPerPixel / 8);
            // Each pixel adds at most 1. A BMP byte of 200 needs 200 in all four PNG bytes.
            mismatched += p[0] != b[0] || p[1] != b[0] || p[2] != b[0] || p[3] != b[0];
            inked += p[3] > 128;
        }
    EXPECT_EQ(mismatched, 0u);
    EXPECT_GT(inked, 1000u);
    img_Free(&bmp, -1);
    img_Free(&png, -1);

    Font *font = static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font)));
    ASSERT_GT(font_Load(font, "cmppng.png", "cmppng.spc", 0), 0);
    EXPECT_EQ(font->count, 164u);
    EXPECT_EQ(font->flags & FONT_MAP_MASK, 2u);
    font_Free(font);
}

// Loaded for a 32-bit display and drawn through the drawing table's sprite
// blitter into a page in memory.
TEST_F(FontSheetTest, TextFromTheSheetLandsOnThePage)
{
    ASSERT_EQ(runTool(16, 2, "page"), 0);
    DisplayState saved = g_display;
    std::vector<u32> page(200 * 40, 0);
    draw_SetupBitmap(&g_display, 200, 40, 32);
    draw_SetLayout(&g_display, 8, 16, 8, 8, 8, 0, 8, 24);
    // Drawing writes straight into page, which starts as zeros, so a lit pixel can only come from
    // the text.
    g_display.pixels = reinterpret_cast<u8 *>(page.data());
    draw_SetTarget(&g_display);
    draw_FillPrimitives(&g_display.primitives);

    Font *font = static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font)));
    ASSERT_EQ(font_Load(font, "page.bmp", "page.spc", FONT_LOAD_DISPLAY), 32);
    const i32 width = font_TextWidth("Halcyra", font);
    font_DrawTextSimple("Halcyra", 10, 5, font, 0);
    u32 inside = 0, outside = 0;
    for (i32 y = 0; y < 40; y++)
        for (i32 x = 0; x < 200; x++) {
            // The mask leaves out the top byte, so 0xFF000000 counts as dark.
            const bool lit = (page[(size_t)y * 200 + x] & 0xFFFFFF) != 0;
            // The far edges are exclusive: a width of 60 and a height of 19 would cover columns 10
            // to 69 and rows 5 to 23.
            const bool inBox = x >= 10 && x < 10 + width && y >= 5 && y < 5 + (i32)font->glyphs[0].height;
            (inBox ? inside : outside) += lit;
        }
    EXPECT_GT(width, 50);
    EXPECT_GT(inside, 100u);
    EXPECT_EQ(outside, 0u);
    font_Free(font);
    // Clears the target before the saved state returns and page goes out of scope.
    draw_SetTarget(nullptr);
    g_display = saved;
}

} // namespace
