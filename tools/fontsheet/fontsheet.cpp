// fontsheet: renders a TrueType font into a glyph sheet and its SPC file in
// the layout one of the engine's built-in character maps expects, so that
// font_Load reads it back with that map.
//
//   usage: fontsheet FONT.ttf PIXELS MAP SHEET.bmp|SHEET.png SHEET.spc [SHEET_WIDTH [pow2]]
//
// A sheet named ".png" is written as 32-bit PNG whose alpha channel repeats
// the coverage, so that the glyphs draw the same whether the font's
// material blends by alpha or adds its colour; any other name gives a
// 24-bit BMP.
//
// With "pow2" the sheet's height is padded with black rows up to a power of
// two, so that a renderer without non-power-of-two textures keeps it as it
// is rather than stretching it under the SPC rectangles.
//
// Glyph g is drawn from the lowest character code that the map sends to g
// (Windows-1252 codes, turned into Unicode for FreeType). Every glyph cell
// is one line high (ascender to descender at that size), so glyph 0's
// height is the line height; its width is the glyph's advance. Glyphs are
// white on black, grey at anti-aliased edges; cells are laid out in rows,
// one pixel apart. A map's sheet holds as many glyphs as the map is chosen
// for: 49 for map 0, 93 for map 1, 164 for map 2. The output depends on
// nothing but the arguments and the font file.
#include "font.h"
#include "image.h"
#include "system_context.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Unicode of the Windows-1252 codes 128 to 159 (0 where the code page has none).
const u32 k_cp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

u32 unicodeOf(u32 code) { return code >= 128 && code < 160 ? k_cp1252[code - 128] : code; }

struct Cell {
    i32 width = 1;
    std::vector<u8> grey; // width x height coverage, top row first
    i16 x = 0, y = 0;     // place in the sheet
};

int fail(const char *what)
{
    fprintf(stderr, "fontsheet: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: fontsheet FONT.ttf PIXELS MAP SHEET.bmp|SHEET.png SHEET.spc [SHEET_WIDTH [pow2]]\n");
        return 2;
    }
    const char *fontPath = argv[1];
    const int pixels = atoi(argv[2]);
    const int map = atoi(argv[3]);
    const int sheetWidth = argc > 6 ? atoi(argv[6]) : 512;
    static const u32 k_counts[3] = {49, 93, 164};
    if (pixels < 4 || pixels > 256 || map < 0 || map > 2 || sheetWidth < 16 || sheetWidth > 8192)
        return fail("pixel size 4..256, map 0..2, sheet width 16..8192");
    const u32 count = k_counts[map];
    const i16 *charMap = g_fontCharMaps[map];

    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath, 0, &face))
        return fail("the font cannot be opened");
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixels))
        return fail("the font has no such size");
    const i32 ascent = (i32)((face->size->metrics.ascender + 63) >> 6);
    const i32 descent = (i32)((-face->size->metrics.descender + 63) >> 6);
    const i32 lineHeight = ascent + descent;

    std::vector<Cell> cells(count);
    for (u32 g = 0; g < count; g++) {
        u32 code = 0;
        for (u32 c = 1; c < 256 && !code; c++)
            if (charMap[c] == (i16)g)
                code = c;
        Cell &cell = cells[g];
        if (!code || FT_Load_Char(face, unicodeOf(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            // No character for this glyph number: a blank cell.
            cell.width = (pixels + 1) / 2;
            cell.grey.assign((size_t)cell.width * lineHeight, 0);
            continue;
        }
        const FT_GlyphSlot slot = face->glyph;
        const i32 left = slot->bitmap_left > 0 ? slot->bitmap_left : 0;
        const i32 advance = (i32)((slot->advance.x + 32) >> 6);
        cell.width = advance;
        if (left + (i32)slot->bitmap.width > cell.width)
            cell.width = left + (i32)slot->bitmap.width;
        if (cell.width < 1)
            cell.width = 1;
        cell.grey.assign((size_t)cell.width * lineHeight, 0);
        const i32 top = ascent - slot->bitmap_top;
        for (u32 row = 0; row < slot->bitmap.rows; row++) {
            const i32 y = top + (i32)row;
            if (y < 0 || y >= lineHeight)
                continue;
            const u8 *src = slot->bitmap.buffer + (size_t)row * slot->bitmap.pitch;
            for (u32 col = 0; col < slot->bitmap.width; col++)
                cell.grey[(size_t)y * cell.width + left + col] = src[col];
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Rows of cells, one pixel apart.
    i32 x = 0, y = 0;
    for (Cell &cell : cells) {
        if (cell.width > sheetWidth)
            return fail("a glyph is wider than the sheet");
        if (x + cell.width > sheetWidth) {
            x = 0;
            y += lineHeight + 1;
        }
        cell.x = (i16)x;
        cell.y = (i16)y;
        x += cell.width + 1;
    }
    u32 height = (u32)(y + lineHeight);
    if (argc > 7 && strcmp(argv[7], "pow2") == 0)
        while (height & (height - 1))
            height++;
    if (height > 32767)
        return fail("the sheet is too tall");

    const size_t nameLength = strlen(argv[4]);
    const bool png = nameLength >= 4 && strcmp(argv[4] + nameLength - 4, ".png") == 0;
    const u32 channels = png ? 4 : 3;
    std::vector<u8> sheet((size_t)sheetWidth * height * channels, 0);
    for (const Cell &cell : cells)
        for (i32 row = 0; row < lineHeight; row++)
            for (i32 col = 0; col < cell.width; col++) {
                const u8 v = cell.grey[(size_t)row * cell.width + col];
                u8 *p = &sheet[(((size_t)cell.y + row) * sheetWidth + cell.x + col) * channels];
                memset(p, v, channels);
            }
    Image image;
    memset(&image, 0, sizeof image);
    image.width = (u32)sheetWidth;
    image.height = height;
    image.pixels = sheet.data();
    image.bitsPerPixel = channels * 8;
    image.bytesPerRow = (u32)sheetWidth * channels;
    image.size = image.bytesPerRow * height;
    if ((png ? imgpng_Save(argv[4], &image) : imgbmp_Save(argv[4], &image)) != 0)
        return fail("the sheet image cannot be written");

    FILE *spc = fopen(argv[5], "wb");
    if (!spc)
        return fail("the SPC file cannot be written");
    const u8 head[6] = {'S', 'P', 'C', 1, (u8)count, (u8)(count >> 8)};
    fwrite(head, 1, sizeof head, spc);
    for (const Cell &cell : cells) {
        const i16 r[4] = {cell.x, cell.y, (i16)(cell.x + cell.width - 1), (i16)(cell.y + lineHeight - 1)};
        for (i16 v : r) {
            const u8 bytes[2] = {(u8)v, (u8)((u16)v >> 8)};
            fwrite(bytes, 1, 2, spc);
        }
    }
    // A short write sets the stream's error flag; fclose alone may not report it.
    const bool writeFailed = ferror(spc) != 0;
    if (fclose(spc) != 0 || writeFailed)
        return fail("the SPC file cannot be written");
    printf("fontsheet: %u glyphs for map %d, %d x %u sheet, line height %d\n", count, map, sheetWidth, height,
           lineHeight);
    return 0;
}
