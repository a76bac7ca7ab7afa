// Bitmap fonts: the SPC reader and its checks, the glyph blocks, the
// character maps, colour escapes, measuring and the three drawing routines,
// observed through a DrawSprite that records every glyph it is given.
#include "display_host.h"
#include "font.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct Draw {
    i32 glyph, x, y, w, h;
    bool operator==(const Draw &o) const { return glyph == o.glyph && x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::vector<Draw> g_draws;
const Font *g_drawnFont;

i32 ORQ_CALL recordSprite(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h)
{
    g_draws.push_back({(i32)(frame - g_drawnFont->glyphs), x, y, w, h});
    return 0;
}

std::vector<i32> drawnGlyphs()
{
    std::vector<i32> glyphs;
    for (const Draw &d : g_draws)
        glyphs.push_back(d.glyph);
    return glyphs;
}

struct Rect {
    i16 x0, y0, x1, y1;
};

void writeSpc(const char *path, const std::vector<Rect> &rects, const char *magic = "SPC", u8 version = 1)
{
    std::vector<u8> bytes(magic, magic + 3);
    bytes.push_back(version);
    bytes.push_back((u8)rects.size());
    bytes.push_back((u8)(rects.size() >> 8));
    for (const Rect &r : rects) {
        for (i16 v : {r.x0, r.y0, r.x1, r.y1}) {
            bytes.push_back((u8)v);
            bytes.push_back((u8)((u16)v >> 8));
        }
    }
    FILE *f = fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// A glyph sheet in memory: glyph g is a box of its own pixel value g + 1
// at x = 8 g; glyph 0 is 6 x 8, the others (2 + g % 5) x (4 + g % 3).
class Sheet {
public:
    Sheet(u32 count, i32 bitsPerPixel = 32) : count_(count)
    {
        memset(&image, 0, sizeof image);
        const u32 bytes = (u32)bitsPerPixel / 8;
        image.width = count * 8;
        image.height = 8;
        image.bitsPerPixel = bitsPerPixel;
        image.bytesPerRow = image.width * bytes;
        image.size = image.bytesPerRow * image.height;
        pixels_.assign(image.size, 0);
        image.pixels = pixels_.data();
        for (u32 g = 0; g < count; g++) {
            const Rect r = RectOf(g);
            rects.push_back(r);
            for (i32 y = r.y0; y <= r.y1; y++)
                for (i32 x = r.x0; x <= r.x1; x++)
                    for (u32 b = 0; b < bytes; b++)
                        pixels_[((size_t)y * image.width + x) * bytes + b] = b == 0 ? (u8)(g + 1) : 0;
        }
    }

    static Rect RectOf(u32 g)
    {
        const i16 w = g == 0 ? 6 : (i16)(2 + g % 5), h = g == 0 ? 8 : (i16)(4 + g % 3);
        return {(i16)(g * 8), 0, (i16)(g * 8 + w - 1), (i16)(h - 1)};
    }

    // Reads the sheet into a font through an SPC file.
    i32 Read(Font *font, u32 flags, const char *path = "font_test.spc")
    {
        writeSpc(path, rects);
        FileHandle h = g_sys.fileSystem->Open(path, "rb");
        EXPECT_NE(h, 0u);
        const i32 r = font_ReadSpc(font, &image, h, flags);
        g_sys.fileSystem->Close(h);
        return r;
    }

    Image image;
    std::vector<Rect> rects;

private:
    u32 count_;
    std::vector<u8> pixels_;
};

// A font record from the engine's memory, as font_Free expects.
Font *newFont() { return static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font))); }

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = g_display.primitives.DrawSprite;
        g_display.primitives.DrawSprite = recordSprite;
        g_draws.clear();
    }
    void TearDown() override
    {
        g_display.primitives.DrawSprite = saved_;
        for (Font *f : fonts_)
            font_Free(f);
    }
    // A font of count glyphs read from a sheet.
    Font *Make(u32 count, u32 flags = 0)
    {
        Sheet sheet(count);
        Font *font = newFont();
        fonts_.push_back(font);
        EXPECT_EQ(sheet.Read(font, flags), 1);
        g_drawnFont = font;
        return font;
    }
    i32 W(u32 g) const { return Sheet::RectOf(g).x1 - Sheet::RectOf(g).x0 + 1; }
    i32 H(u32 g) const { return Sheet::RectOf(g).y1 + 1; }

    std::vector<Font *> fonts_;
    i32(ORQ_CALL *saved_)(SpriteFrame *, i32, i32, i32, i32);
};

TEST_F(FontTest, SpcMagicVersionAndGlyphRecords)
{
    Sheet sheet(3);
    for (u8 version : {0, 1, 0xFF}) {
        writeSpc("font_magic.spc", sheet.rects, "SPC", version);
        Font *font = newFont();
        fonts_.push_back(font);
        FileHandle h = g_sys.fileSystem->Open("font_magic.spc", "rb");
        EXPECT_EQ(font_ReadSpc(font, &sheet.image, h, 0), 1) << (int)version;
        g_sys.fileSystem->Close(h);
        ASSERT_EQ(font->count, 3);
        for (u32 g = 0; g < 3; g++) {
            EXPECT_EQ(font->glyphs[g].width, (u32)W(g));
            EXPECT_EQ(font->glyphs[g].height, (u32)H(g));
            // The glyph's pixels are its own run, cut out of the sheet.
            const u32 *run = reinterpret_cast<const u32 *>(font->glyphs[g].handle);
            for (u32 i = 0; i < font->glyphs[g].width * font->glyphs[g].height; i++)
                ASSERT_EQ(run[i], g + 1);
        }
    }
    for (const char *magic : {"SPD", "spc", "XPC"}) {
        writeSpc("font_magic.spc", sheet.rects, magic);
        Font font = {};
        FileHandle h = g_sys.fileSystem->Open("font_magic.spc", "rb");
        EXPECT_EQ(font_ReadSpc(&font, &sheet.image, h, 0), 0) << magic;
        g_sys.fileSystem->Close(h);
        EXPECT_EQ(font.glyphs, nullptr);
    }
}

// Rectangles outside the image, or with their corners crossed, refuse the
// sheet instead of reading beyond the image.
TEST_F(FontTest, RectanglesMustLieInsideTheImage)
{
    Sheet sheet(4);
    const Rect bad[] = {
        {0, 0, 32, 3},               // one column past the right edge
        {0, 5, 3, 8},                // one row past the bottom
        {-1, 0, 3, 3}, {5, 0, 4, 3}, // x1 < x0
        {0, 4, 3, 3},                // y1 < y0
    };
    for (const Rect &r : bad) {
        std::vector<Rect> rects = sheet.rects;
        rects[2] = r;
        for (u32 flags : {0u, 0x20u, 0x25u}) {
            writeSpc("font_bad.spc", rects);
            Font font = {};
            FileHandle h = g_sys.fileSystem->Open("font_bad.spc", "rb");
            EXPECT_EQ(font_ReadSpc(&font, &sheet.image, h, flags), 0)
                << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
            g_sys.fileSystem->Close(h);
            EXPECT_EQ(font.glyphs, nullptr);
            EXPECT_EQ(font.count, 0);
        }
    }
    // A sheet cut short (four rectangles announced, one half there) is
    // refused too.
    std::vector<u8> shortFile = {'S', 'P', 'C', 1, 4, 0, 0, 0};
    FILE *f = fopen("font_bad.spc", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(shortFile.data(), 1, shortFile.size(), f);
    fclose(f);
    Font font = {};
    FileHandle h = g_sys.fileSystem->Open("font_bad.spc", "rb");
    EXPECT_EQ(font_ReadSpc(&font, &sheet.image, h, 0), 0);
    g_sys.fileSystem->Close(h);
    EXPECT_EQ(font.count, 0);
}

// Flags 0x25: one block holding the table, then each glyph behind an 8-byte
// header and padded to 4 bytes, then the palette of an 8-bit sheet.
TEST_F(FontTest, OneBlockWithPackedGlyphsAndPalette)
{
    Sheet sheet(3, 8);
    u8 palette[768] = {};
    palette[3 * 1 + 0] = 0xFF; // entry 1 red, entry 2 blue
    palette[3 * 2 + 2] = 0xFF;
    sheet.image.palette = palette;
    g_display.layout = {8, 16, 8, 8, 8, 0, 8, 24};
    Font *font = newFont();
    fonts_.push_back(font);
    ASSERT_EQ(sheet.Read(font, 0x25), 1);
    EXPECT_TRUE(font->flags & FONT_ONE_BLOCK);
    ASSERT_NE(font->palette32, nullptr);
    EXPECT_EQ(font->palette32[1], 0x00FF0000u);
    EXPECT_EQ(font->palette32[2], 0x000000FFu);
    const u8 *block = reinterpret_cast<const u8 *>(font->glyphs);
    const u8 *data = block + 3 * sizeof(SpriteFrame);
    for (u32 g = 0; g < 3; g++) {
        const SpriteFrame &frame = font->glyphs[g];
        EXPECT_EQ(frame.handle, reinterpret_cast<uintptr_t>(data + 8)) << g;
        EXPECT_EQ(data[0], 1); // pixel kind of an 8-bit sheet
        u32 word;
        memcpy(&word, data + 4, 4);
        EXPECT_EQ(word, (u32) reinterpret_cast<uintptr_t>(font->palette32));
        EXPECT_EQ(frame.sprite, font->palette32);
        EXPECT_EQ(data[8], g + 1);
        const u32 size = frame.width * frame.height;
        data += ((size + 3) & ~3u) + 8;
    }
    EXPECT_EQ(reinterpret_cast<const u8 *>(font->palette32), data);
    memset(&g_display.layout, 0, sizeof g_display.layout);
}

TEST_F(FontTest, CharacterMapFollowsTheGlyphCount)
{
    struct Case {
        u16 count;
        u32 map;
    } const cases[] = {{94, 2}, {93, 1}, {50, 1}, {49, 0}, {0, 0}};
    for (const Case &c : cases) {
        Font font = {};
        font.count = c.count;
        font_ChooseCharMap(&font);
        EXPECT_EQ(font.flags & FONT_MAP_MASK, c.map) << c.count;
        EXPECT_EQ(font.charMap, g_fontCharMaps[c.map]);
    }
    Font font = {};
    font.flags = 0x402;
    font_SelectCharMap(&font, 7);
    EXPECT_EQ(font.flags, 0x400u);
    font_SelectCharMap(&font, 1);
    EXPECT_EQ(font.flags, 0x401u);
    // Read from a sheet: the map comes with it.
    EXPECT_EQ(Make(94)->flags & FONT_MAP_MASK, 2u);
}

TEST_F(FontTest, MapsTurnCharactersIntoGlyphs)
{
    const i16 *m0 = g_fontCharMaps[0], *m1 = g_fontCharMaps[1], *m2 = g_fontCharMaps[2];
    EXPECT_EQ(m0['A'], 0);
    EXPECT_EQ(m0['z'], 25);
    EXPECT_EQ(m0['9'], 35);
    EXPECT_EQ(m0['\\'], 50);
    EXPECT_EQ(m0['$'], 51);
    EXPECT_EQ(m0['#'], 53);
    EXPECT_EQ(m0[209], 13);
    EXPECT_EQ(m0[' '], -1);
    EXPECT_EQ(m1['!'], 0);
    EXPECT_EQ(m1[127], 94);
    EXPECT_EQ(m1[253], 88);
    EXPECT_EQ(m1[128], -1);
    EXPECT_EQ(m2['~'], 93);
    EXPECT_EQ(m2[127], -1);
    EXPECT_EQ(m2[197], 109);
    EXPECT_EQ(m2[253], 159);
    EXPECT_EQ(m2[161], 161);
    EXPECT_EQ(m2[255], 0);

    // Map 0 with 40 glyphs: "Hi!" is 7, 8, 36 and 233 is 4; '#' (53) is
    // beyond the sheet and counts as no glyph.
    Font *font = Make(40);
    const char text[] = {'H', 'i', '!', (char)233, '#', 0};
    font_DrawTextSimple(text, 0, 0, font, 0);
    EXPECT_EQ(drawnGlyphs(), (std::vector<i32>{7, 8, 36, 4}));
    EXPECT_EQ(font_TextWidth("#", font), W(0) + font->blankWidth);
}

TEST_F(FontTest, ColourEscapes)
{
    Font *font = Make(94);
    u8 colour[3] = {1, 2, 3};
    font->colour = colour;
    font_DrawTextSimple("&HFF8000Hi", 0, 0, font, 0);
    EXPECT_EQ(drawnGlyphs(), (std::vector<i32>{'H' - 33, 'i' - 33}));
    EXPECT_EQ(colour[0], 255);
    EXPECT_EQ(colour[1], 128);
    EXPECT_EQ(colour[2], 0);
    // The six digits are read alone, whatever follows them.
    font_DrawTextSimple("&H0000FFABC", 0, 0, font, 0);
    EXPECT_EQ(colour[2], 0xFF);

    g_draws.clear();
    colour[0] = colour[1] = colour[2] = 9;
    font_DrawTextSimple("&HFF8000Hi", 0, 0, font, FONT_SKIP_COLOUR);
    EXPECT_EQ(drawnGlyphs(), (std::vector<i32>{'H' - 33, 'i' - 33}));
    EXPECT_EQ(colour[0], 9);

    EXPECT_EQ(font_TextWidth("&H123456", font), 0);
    EXPECT_EQ(font_TextWidth("A&H123456B", font), font_TextWidth("AB", font));
    // An escape cut off by the end of the text ends it there.
    g_draws.clear();
    font_DrawTextSimple("Hi&H12", 0, 0, font, 0);
    EXPECT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(font_TextWidth("Hi&H12", font), font_TextWidth("Hi", font));
    EXPECT_EQ(font_TextWidthScaled("Hi&H1234", 0x10000, font), font_TextWidthScaled("Hi", 0x10000, font));
    g_draws.clear();
    font_DrawText("Hi&H", 0, 0, 0x10000, 0x10000, font, 0);
    EXPECT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(font_DrawTextScaled("Hi&H12345", 0, 0, 1000, 0x10000, 0x10000, font, FONT_DRAW), 1);
    EXPECT_EQ(g_draws.size(), 4u);
}

TEST_F(FontTest, Measures)
{
    Font *font = Make(94);
    font->spacing = 1;
    font->blankWidth = 2;
    const i32 a = W('A' - 33), b = W('B' - 33), w0 = W(0);
    EXPECT_EQ(font_TextWidth("AB", font), a + b + 2);
    // CR and LF count as characters without a glyph over the whole text.
    EXPECT_EQ(font_TextWidth("A\nB", font), a + b + 2 + w0 + 2);
    EXPECT_EQ(font_LineWidth("A\nB", font), a + 1);
    EXPECT_EQ(font_LineWidth("AB\rB", font), a + b + 2);
    // Half scale: every term is halved on its own, then summed.
    EXPECT_EQ(font_TextWidthScaled("A B", 0x8000, font), (a >> 1) + (1 >> 1) + (w0 >> 1) + (2 >> 1) + (b >> 1));
    EXPECT_EQ(font_WordWidthScaled("AB CD", 0x20000, font), 2 * a + 2 + 2 * b + 2);
    EXPECT_EQ(font_WordWidthScaled(" AB", 0x10000, font), 0);
    EXPECT_EQ(font_LineWidthScaled("A B\nCD", 0x18000, font),
              (a * 3 >> 1) + 1 + ((w0 + 2) * 3 >> 1) + (b * 3 >> 1) + 1);
}

TEST_F(FontTest, SimpleDrawingAdvancesBreaksAndAligns)
{
    Font *font = Make(94);
    font->spacing = 1;
    font->lineGap = 3;
    const i32 a = W('A' - 33), h0 = H(0);
    font_DrawTextSimple("A\r\nB", 10, 20, font, 0);
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0], (Draw{'A' - 33, 10, 20, a, H('A' - 33)}));
    // CR and LF each break a line.
    EXPECT_EQ(g_draws[1].x, 10);
    EXPECT_EQ(g_draws[1].y, 20 + 2 * (3 + h0));

    // Right-aligned text ends exactly at x, spaces included.
    for (const char *text : {"AB", "A B ", " x"}) {
        g_draws.clear();
        font->align = 2;
        font_DrawTextSimple(text, 100, 0, font, 0);
        const Draw &last = g_draws.back();
        const bool endsInSpace = text[strlen(text) - 1] == ' ';
        EXPECT_EQ(last.x + last.w + font->spacing + (endsInSpace ? W(0) + font->blankWidth : 0), 100) << text;
    }
    // Centred: half the line width to the left, rounded toward zero.
    g_draws.clear();
    font->align = 1;
    font_DrawTextSimple("A", 50, 0, font, 0);
    EXPECT_EQ(g_draws[0].x, 50 - (a + 1) / 2);

    // Monospace: each glyph right-aligned in a cell of glyph 0's width.
    g_draws.clear();
    font->align = 0;
    font->flags |= FONT_MONOSPACE;
    font_DrawTextSimple("AB", 0, 0, font, 0);
    EXPECT_EQ(g_draws[0].x, W(0) - a);
    EXPECT_EQ(g_draws[1].x, W(0) + 1 + W(0) - W('B' - 33));
}

TEST_F(FontTest, ScaledDrawingAndItsColumns)
{
    Font *font = Make(94);
    font->spacing = 2;
    const i32 a = W('A' - 33), h = H('A' - 33), w0 = W(0);
    font_DrawText("AA", 4, 6, 0x20000, 0x18000, font, 0);
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[0], (Draw{'A' - 33, 4, 6, 2 * a, h * 3 / 2}));
    EXPECT_EQ(g_draws[1].x, 4 + 4 + 2 * a);

    // Right alignment holds at any scale.
    for (i32 scale : {0x10000, 0x18000, 0x28000}) {
        g_draws.clear();
        font->align = 2;
        font_DrawText("A B", 200, 0, scale, scale, font, 0);
        const Draw &last = g_draws.back();
        EXPECT_EQ(last.x + last.w + ((2 * scale) >> 16), 200) << scale;
    }
    // A TAB moves to its own column: one cell of glyph 0 per character before it.
    g_draws.clear();
    font->align = 0;
    font_DrawText("AAA\tB", 10, 0, 0x10000, 0x10000, font, 0);
    ASSERT_EQ(g_draws.size(), 4u);
    EXPECT_EQ(g_draws[3].x, 10 + 3 * w0);
    // Escapes count as eight cells.
    g_draws.clear();
    font_DrawText("&H000000\tB", 10, 0, 0x10000, 0x10000, font, 0);
    EXPECT_EQ(g_draws[0].x, 10 + 8 * w0);
}

TEST_F(FontTest, WordWrapping)
{
    Font *font = Make(94);
    // 'A' is 4 pixels, 'B' 5, the space has no glyph and advances by
    // glyph 0's 6. Box of 10: "AA" (pen 8), the space (its word is empty, so
    // it fits) takes pen to 14 and ends the line after it; "AA" below.
    ASSERT_EQ(W('A' - 33), 4);
    ASSERT_EQ(W('B' - 33), 5);
    const i32 lines = font_DrawTextScaled("AA AA", 0, 0, 10, 0x10000, 0x10000, font, FONT_DRAW);
    EXPECT_EQ(lines, 2);
    ASSERT_EQ(g_draws.size(), 4u);
    EXPECT_EQ(g_draws[2].x, 0);
    EXPECT_EQ(g_draws[2].y, H(0));

    // A word wider than the box takes a line of its own and goes on over
    // the next lines, breaking after the character that crosses the edge.
    g_draws.clear();
    const i32 n = font_DrawTextScaled("B AAAAAAA", 0, 0, 10, 0x10000, 0x10000, font, FONT_DRAW);
    std::vector<i32> ys;
    for (const Draw &d : g_draws)
        ys.push_back(d.y / H(0));
    // "B " ends at pen 11; the word of seven A goes on the next lines, each
    // ending after the third A (pen 12 > 10): A A A | A A A | A.
    EXPECT_EQ(ys, (std::vector<i32>{0, 1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(n, 4);

    // Without flag 0x1 nothing is drawn, and the count is the same.
    g_draws.clear();
    EXPECT_EQ(font_DrawTextScaled("B AAAAAAA", 0, 0, 10, 0x10000, 0x10000, font, 0), 4);
    EXPECT_TRUE(g_draws.empty());
    // A box narrower than any glyph still ends: one character per line, and
    // the last one, crossing the edge, opens a fifth (as a final LF would).
    EXPECT_EQ(font_DrawTextScaled("AAAA", 0, 0, 1, 0x10000, 0x10000, font, 0), 5);
    EXPECT_EQ(font_DrawTextScaled("A\nA\rA", 0, 0, 100, 0x10000, 0x10000, font, 0), 3);
}

TEST_F(FontTest, TabStopsAndAZeroWidthReferenceGlyph)
{
    Font *font = Make(94);
    const i32 w0 = W(0);
    font_DrawTextScaled("A\tB", 0, 0, 1000, 0x10000, 0x10000, font, FONT_DRAW);
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[1].x, 10 * w0);
    // Glyph 0 without width: tabs have no stops and nothing divides by zero.
    font->glyphs[0].width = 0;
    g_draws.clear();
    EXPECT_EQ(font_DrawTextScaled("A\t\tB", 0, 0, 1000, 0x10000, 0x10000, font, FONT_DRAW), 1);
    ASSERT_EQ(g_draws.size(), 2u);
    EXPECT_EQ(g_draws[1].x, W('A' - 33));
}

// Tab stops at larger scales are multiples of the scaled stop width from
// the line's start: at 2.0 with a 60-pixel stop they fall at 120, 240, 360
// (not at stops scaled twice), and a long run of tabs neither overflows
// nor jumps.
TEST_F(FontTest, ScaledTabStopsAreMultiplesOfTheScaledWidth)
{
    Font *font = Make(94);
    const i32 w0 = W(0);
    const i32 a = W('A' - 33);
    for (i32 scale : {0x10000, 0x18000, 0x20000}) {
        const i32 stop = (10 * w0 * scale) >> 16;
        for (int tabs : {1, 2, 3, 5, 40}) {
            g_draws.clear();
            const std::string text = std::string(tabs, '\t') + "A";
            EXPECT_EQ(font_DrawTextScaled(text.c_str(), 7, 0, 1 << 30, scale, scale, font, FONT_DRAW), 1);
            ASSERT_EQ(g_draws.size(), 1u);
            EXPECT_EQ(g_draws[0].x, 7 + tabs * stop) << tabs << " tabs at scale " << scale / 65536.0;
        }
        // After a glyph the tab goes on to the next stop, not one further.
        g_draws.clear();
        font_DrawTextScaled("A\tA\t\tA", 0, 0, 1 << 30, scale, scale, font, FONT_DRAW);
        ASSERT_EQ(g_draws.size(), 3u);
        EXPECT_EQ(g_draws[1].x, stop) << scale;
        EXPECT_EQ(g_draws[2].x, 3 * stop) << scale;
        EXPECT_LT((a * scale) >> 16, stop);
    }
    // Hundreds of tabs at a large scale: the stops stay evenly spaced until
    // the line passes the box and wraps.
    g_draws.clear();
    const std::string many = std::string(300, '\t') + "A";
    EXPECT_EQ(font_DrawTextScaled(many.c_str(), 0, 0, 0x7FFFFFFF, 0x400000, 0x10000, font, FONT_DRAW), 1);
    ASSERT_EQ(g_draws.size(), 1u);
    EXPECT_EQ(g_draws[0].x, 300 * ((10 * w0 * 0x400000) >> 16));
}

TEST_F(FontTest, CentredLinesAreLaidOutAgainAcrossTheDisplay)
{
    Font *font = Make(94);
    const i32 savedWidth = g_display.width;
    g_display.width = 100;
    const i32 a = W('A' - 33);
    EXPECT_EQ(font_DrawTextScaled("AA\nA", 0, 0, 50, 0x10000, 0x10000, font, FONT_DRAW | FONT_CENTRE_LINES), 2);
    ASSERT_EQ(g_draws.size(), 3u);
    // First line ended at LF: x = (100 - 2a) / 2; the last one is centred
    // with the advance of its last character added back.
    EXPECT_EQ(g_draws[0].x, (100 - 2 * a) >> 1);
    EXPECT_EQ(g_draws[1].x, ((100 - 2 * a) >> 1) + a);
    EXPECT_EQ(g_draws[2].x, (100 - a + a) >> 1);
    EXPECT_EQ(g_draws[2].y, H(0));
    g_display.width = savedWidth;
}

TEST_F(FontTest, SeparateBlocksAreFreedGlyphByGlyph)
{
    // Under the sanitizer a lost or doubly freed block fails the run.
    Font *font = newFont();
    Sheet sheet(12);
    ASSERT_EQ(sheet.Read(font, 0), 1);
    EXPECT_FALSE(font->flags & FONT_ONE_BLOCK);
    EXPECT_NE(font->glyphs[1].handle, font->glyphs[0].handle + 6 * 8 * 4);
    font_Free(font);
    font_Free(nullptr);
    Font *packed = newFont();
    ASSERT_EQ(sheet.Read(packed, 0x20), 1);
    EXPECT_EQ(packed->glyphs[1].handle, packed->glyphs[0].handle + 6 * 8 * 4);
    font_Free(packed);
}

} // namespace
