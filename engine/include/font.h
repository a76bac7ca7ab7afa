// Bitmap fonts: an image holding every glyph and an SPC sheet with one
// rectangle per glyph. Loading cuts the glyphs out into SpriteFrame records;
// a built-in character map turns character codes into glyph numbers; the
// text routines measure and draw glyph by glyph through the display's
// DrawSprite callback, with alignment, line breaks, tabs, 16.16 scaling,
// word wrapping and "&H" colour escapes.
//
// SPC file (little-endian): "SPC", a version byte (any value), u16 count,
// then count rectangles of four i16 x0, y0, x1, y1: inclusive corners in the
// companion image, y from its top row. The glyph numbers are the rectangles'
// places in the file, from 0.
#ifndef ORQ_FONT_H
#define ORQ_FONT_H

#include "display.h"
#include "file_system.h"
#include "image.h"

// FontFlags.
enum FontFlags : u32 {
    FONT_MAP_MASK = 0x3,    // which built-in character map is in charMap (0, 1, 2)
    FONT_ONE_BLOCK = 0x8,   // glyph table and all glyph pixels are one block
    FONT_MONOSPACE = 0x400, // every glyph right-aligned in a cell of glyph 0's width
};

// Load flags of font_ReadSpc and font_Load.
enum FontLoadFlags : u32 {
    FONT_LOAD_DISPLAY = 0x1,    // convert the image to the display's depth and layout
    FONT_LOAD_PACKED = 0x4,     // with 0x20: an 8-byte header before each glyph, runs padded to 4 bytes
    FONT_LOAD_ONE_BLOCK = 0x20, // table and pixels in one allocation
};

// Drawing flags.
enum FontDrawFlags : u32 {
    FONT_DRAW = 0x1,         // font_DrawTextScaled: draw (else only lay out and count)
    FONT_SKIP_COLOUR = 0x2,  // escapes do not change the colour
    FONT_CENTRE_LINES = 0x4, // font_DrawTextScaled: centre every line on the display
    FONT_ONE_LINE = 0x8,     // font_DrawTextScaled, internal: lay out one line and stop
};

// The font record (32 bytes on the target; a sprite set begins with it).
struct Font {
    SpriteFrame *glyphs; // one per glyph, in SPC order
    const i16 *charMap;  // 256 glyph numbers by character code (unsigned bytes); negative: no glyph
    u32 *palette32;      // packed 8-bit fonts: the palette as display pixels, else null
    u8 *colour;          // R, G, B set by colour escapes; null: escapes change nothing
    u32 flags;           // FontFlags
    u16 count;           // glyphs
    u16 reserved;
    i16 spacing;    // pixels after each glyph
    i16 lineGap;    // pixels added to glyph 0's height between lines
    i16 blankWidth; // pixels added to glyph 0's width for a character without a glyph
    u16 align;      // 0 left, 1 centred, 2 right, about the x given
};

ORQ_CHECK_SIZE(Font, 32);
ORQ_CHECK_OFFSET(Font, flags, 16);
ORQ_CHECK_OFFSET(Font, count, 20);
ORQ_CHECK_OFFSET(Font, spacing, 24);
ORQ_CHECK_OFFSET(Font, align, 30);

// The three built-in character maps (256 entries each).
extern const i16 *const g_fontCharMaps[3];

// Loads the image (converted to the display with flag 0x1) and the SPC
// sheet into a zero-filled record: the image's bits per pixel, 0 on failure.
// The character map is chosen from the glyph count in every case.
i32 font_Load(Font *font, const char *imageName, const char *spcName, u32 flags);

// Reads an SPC sheet from an open handle of the current file system and
// cuts the glyphs out of the image: 1 on success; 0 when it is not an SPC
// file, it is cut short, a rectangle does not lie inside the image, or
// memory runs out (the font then has no glyphs and count 0).
i32 font_ReadSpc(Font *font, const Image *image, FileHandle handle, u32 flags);

// Frees the glyphs and then the record (which must come from
// SystemContext.memory); null does nothing.
void font_Free(Font *font);

// Mode 1 or 2 selects that map; anything else map 0.
void font_SelectCharMap(Font *font, i32 mode);

// By count: above 93 map 2, above 49 map 1, else map 0.
void font_ChooseCharMap(Font *font);

// Copies frame.height rows of frame.width pixels from the image at (x0, y0)
// into the frame's pixel run.
void font_CopyGlyphRect(SpriteFrame *frame, i32 x0, i32 y0, const Image *image);

// The glyph number of a character, or -1 (no map, a negative entry, or a
// number beyond the font's glyphs).
i32 font_Glyph(const Font *font, u8 character);

// Measures; colour escapes take no width. Scales are 16.16 fixed point.
i32 font_TextWidth(const char *text, const Font *font); // the whole text
i32 font_LineWidth(const char *text, const Font *font); // up to the first CR or LF
i32 font_TextWidthScaled(const char *text, i32 scale, const Font *font);
i32 font_WordWidthScaled(const char *text, i32 scale, const Font *font); // up to the first space
i32 font_LineWidthScaled(const char *text, i32 scale, const Font *font); // up to the first CR or LF

// Drawing through the display's active DrawSprite; (x, y) is the first
// line's top-left corner (moved by the font's alignment).
void font_DrawTextSimple(const char *text, i32 x, i32 y, Font *font, u32 flags);
void font_DrawText(const char *text, i32 x, i32 y, i32 scaleX, i32 scaleY, Font *font, u32 flags);
// Word-wrapped in a box of boxWidth pixels from x: the number of lines.
i32 font_DrawTextScaled(const char *text, i32 x, i32 y, i32 boxWidth, i32 scaleX, i32 scaleY, Font *font, u32 flags);

#endif
