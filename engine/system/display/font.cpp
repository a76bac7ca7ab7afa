// The built-in character maps, colour escapes, measuring and the three text
// drawing routines of the bitmap fonts.
#include "font.h"

#include "orq_string.h"
#include "system_context.h"

#include <string.h>

namespace {

// One character map under construction: every code starts without a glyph.
struct CharMap {
    i16 v[256];
};

constexpr void setRange(CharMap &m, int from, int to, int firstGlyph)
{
    for (int c = from; c <= to; c++)
        m.v[c] = (i16)(firstGlyph + (c - from));
}

constexpr void setAll(CharMap &m, const int *codes, int n, int glyph)
{
    for (int i = 0; i < n; i++)
        m.v[codes[i]] = (i16)glyph;
}

constexpr CharMap emptyMap()
{
    CharMap m{};
    for (int c = 0; c < 256; c++)
        m.v[c] = -1;
    return m;
}

// Map 0: small alphabets, letters without case.
constexpr CharMap buildMap0()
{
    CharMap m = emptyMap();
    setRange(m, 'A', 'Z', 0);
    setRange(m, 'a', 'z', 0);
    setRange(m, '0', '9', 26);
    const char punctuation[] = "!?.:/()+-%='_*\\";
    for (int i = 0; punctuation[i]; i++)
        m.v[(u8)punctuation[i]] = (i16)(36 + i);
    m.v[','] = 51;
    m.v['$'] = 51;
    m.v['@'] = 52;
    m.v['#'] = 53;
    const int a[] = {133, 136, 196, 228};
    const int e[] = {130, 138, 142, 184, 203, 233};
    const int i8[] = {205, 207};
    const int o[] = {147, 211, 214, 243, 246};
    const int u[] = {220, 252};
    setAll(m, a, 4, 0);
    setAll(m, e, 6, 4);
    setAll(m, i8, 2, 8);
    m.v[209] = 13;
    setAll(m, o, 5, 14);
    setAll(m, u, 2, 20);
    return m;
}

// Map 1: printable ASCII and accented letters folded onto it.
constexpr CharMap buildMap1()
{
    CharMap m = emptyMap();
    setRange(m, 33, 127, 0);
    m.v[159] = 56;
    m.v[169] = 34;
    m.v[174] = 49;
    const int capitalA[] = {192, 194, 195, 196, 197};
    setAll(m, capitalA, 5, 32);
    const int capitalE[] = {200, 201, 202, 203};
    setAll(m, capitalE, 4, 36);
    const int capitalI[] = {204, 206, 207};
    setAll(m, capitalI, 3, 40);
    m.v[209] = 45;
    const int capitalO[] = {210, 211, 212, 214};
    setAll(m, capitalO, 4, 46);
    m.v[215] = 87;
    m.v[216] = 15;
    const int capitalU[] = {217, 218, 219, 220};
    setAll(m, capitalU, 4, 52);
    const int smallA[] = {224, 226, 227, 228, 229};
    setAll(m, smallA, 5, 64);
    m.v[231] = 66;
    const int smallE[] = {232, 233, 234, 235};
    setAll(m, smallE, 4, 68);
    const int smallI[] = {236, 238, 239};
    setAll(m, smallI, 3, 72);
    m.v[241] = 77;
    const int smallO[] = {242, 244, 246, 248};
    setAll(m, smallO, 4, 78);
    const int smallU[] = {249, 250, 251, 252};
    setAll(m, smallU, 4, 84);
    m.v[253] = 88;
    return m;
}

// Map 2: extended, with glyphs of their own for the accented letters.
constexpr CharMap buildMap2()
{
    CharMap m = emptyMap();
    setRange(m, 33, 126, 0);
    m.v[136] = 94;
    setRange(m, 138, 139, 95);
    m.v[152] = 97;
    setRange(m, 154, 155, 98);
    m.v[159] = 100;
    m.v[171] = 101;
    m.v[187] = 102;
    setRange(m, 191, 197, 103);
    setRange(m, 199, 214, 110);
    setRange(m, 216, 221, 126);
    setRange(m, 223, 229, 132);
    setRange(m, 231, 239, 139);
    setRange(m, 241, 246, 148);
    setRange(m, 248, 253, 154);
    m.v[161] = 161;
    m.v[169] = 162;
    m.v[174] = 163;
    m.v[255] = 0;
    return m;
}

constexpr CharMap k_map0 = buildMap0();
constexpr CharMap k_map1 = buildMap1();
constexpr CharMap k_map2 = buildMap2();

const char CR = '\r', LF = '\n', TAB = '\t';

// value * scale >> 16 in 64 bits (arithmetic shift).
inline i32 scaled(i64 value, i32 scale) { return (i32)((value * scale) >> 16); }

// A 64-bit position brought into the display's 32-bit range.
inline i32 clampToI32(i64 v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : (i32)v; }

// What stands at p: an escape of eight characters, an escape cut off by the
// end of the text (which ends the text there), or an ordinary character.
enum class At { Escape, CutOff, Character };

At classify(const char *p)
{
    if (p[0] != '&' || p[1] != 'H')
        return At::Character;
    for (int i = 2; i < 8; i++)
        if (!p[i])
            return At::CutOff;
    return At::Escape;
}

// Stores the escape's colour unless the flags say to skip it.
void applyEscape(Font *font, const char *p, u32 flags)
{
    if ((flags & FONT_SKIP_COLOUR) || !font->colour)
        return;
    char digits[7];
    memcpy(digits, p + 2, 6);
    digits[6] = '\0';
    const u32 v = str_ParseHex(digits);
    font->colour[0] = (u8)(v >> 16);
    font->colour[1] = (u8)(v >> 8);
    font->colour[2] = (u8)v;
}

const SpriteFrame *glyphFrame(const Font *font, i32 g) { return &font->glyphs[g]; }

i32 width0(const Font *font) { return font->glyphs && font->count ? (i32)font->glyphs[0].width : 0; }

i32 height0(const Font *font) { return font->glyphs && font->count ? (i32)font->glyphs[0].height : 0; }

void drawGlyph(const Font *font, i32 g, i32 x, i32 y, i32 w, i32 h)
{
    DisplayState *display = g_sys.display;
    if (!display || !display->primitives.DrawSprite)
        return;
    display->primitives.DrawSprite(const_cast<SpriteFrame *>(glyphFrame(font, g)), x, y, w, h);
}

// Sums advance(glyph) over the text's characters (glyph -1 for a character
// the font has none for), skipping colour escapes and ending at the text's
// end, a cut-off escape or the first character that stop accepts.
template <typename Stop, typename Advance>
i32 sumAdvances(const char *text, const Font *font, Stop stop, Advance advance)
{
    if (!text || !font)
        return 0;
    i32 width = 0;
    for (const char *p = text; *p;) {
        const At at = classify(p);
        if (at == At::CutOff)
            break;
        if (at == At::Escape) {
            p += 8;
            continue;
        }
        if (stop(*p))
            break;
        width += advance(font_Glyph(font, (u8)*p));
        p++;
    }
    return width;
}

// Unscaled width over the text, stopping at a line break when asked.
i32 measure(const char *text, const Font *font, bool stopAtBreak)
{
    return sumAdvances(
        text, font, [stopAtBreak](char c) { return stopAtBreak && (c == CR || c == LF); },
        [font](i32 g) {
            return g >= 0 ? (i32)glyphFrame(font, g)->width + font->spacing : width0(font) + font->blankWidth;
        });
}

// The advance a character without a glyph gets when drawn scaled.
i32 blankAdvance(const Font *font, i32 scale) { return scaled((i64)width0(font) + font->blankWidth, scale); }

i32 glyphAdvance(const Font *font, i32 g, i32 scale)
{
    return scaled(font->spacing, scale) + scaled(glyphFrame(font, g)->width, scale);
}

// Scaled width up to the first stop character (space, or CR and LF).
i32 measureScaled(const char *text, i32 scale, const Font *font, bool lineBreaksStop)
{
    return sumAdvances(
        text, font, [lineBreaksStop](char c) { return lineBreaksStop ? (c == CR || c == LF) : c == ' '; },
        [font, scale](i32 g) { return g >= 0 ? glyphAdvance(font, g, scale) : blankAdvance(font, scale); });
}

i32 alignedX(i32 x0, i32 lineWidth, u16 align)
{
    if (align == 2)
        return x0 - lineWidth;
    if (align == 1)
        return x0 - lineWidth / 2;
    return x0;
}

} // namespace

const i16 *const g_fontCharMaps[3] = {k_map0.v, k_map1.v, k_map2.v};

i32 font_Glyph(const Font *font, u8 character)
{
    if (!font || !font->charMap || !font->glyphs)
        return -1;
    const i32 g = font->charMap[character];
    // A map may name more glyphs than a small sheet has.
    return g >= 0 && g < (i32)font->count ? g : -1;
}

void font_SelectCharMap(Font *font, i32 mode)
{
    if (!font)
        return;
    const i32 map = mode == 1 || mode == 2 ? mode : 0;
    font->charMap = g_fontCharMaps[map];
    font->flags = (font->flags & ~(u32)FONT_MAP_MASK) | (u32)map;
}

void font_ChooseCharMap(Font *font)
{
    if (!font)
        return;
    font_SelectCharMap(font, font->count > 93 ? 2 : font->count > 49 ? 1 : 0);
}

i32 font_TextWidth(const char *text, const Font *font) { return measure(text, font, false); }

i32 font_LineWidth(const char *text, const Font *font) { return measure(text, font, true); }

i32 font_TextWidthScaled(const char *text, i32 scale, const Font *font)
{
    // A blank's two parts are scaled apart here, unlike blankAdvance.
    return sumAdvances(
        text, font, [](char) { return false; },
        [font, scale](i32 g) {
            return g >= 0 ? glyphAdvance(font, g, scale)
                          : scaled(width0(font), scale) + scaled(font->blankWidth, scale);
        });
}

i32 font_WordWidthScaled(const char *text, i32 scale, const Font *font)
{
    return measureScaled(text, scale, font, false);
}

i32 font_LineWidthScaled(const char *text, i32 scale, const Font *font)
{
    return measureScaled(text, scale, font, true);
}

void font_DrawTextSimple(const char *text, i32 x, i32 y, Font *font, u32 flags)
{
    if (!text || !font || !font->glyphs || !font->count)
        return;
    const i32 x0 = x;
    const i32 w0 = width0(font), h0 = height0(font);
    x = alignedX(x0, font_LineWidth(text, font), font->align);
    for (const char *p = text; *p;) {
        const At at = classify(p);
        if (at == At::CutOff)
            return;
        if (at == At::Escape) {
            applyEscape(font, p, flags);
            p += 8;
            continue;
        }
        const char c = *p++;
        if (c == CR || c == LF) {
            y += font->lineGap + h0;
            x = alignedX(x0, font_LineWidth(p, font), font->align);
            continue;
        }
        const i32 g = font_Glyph(font, (u8)c);
        if (g < 0) {
            x += w0 + font->blankWidth;
            continue;
        }
        const SpriteFrame *frame = glyphFrame(font, g);
        if (font->flags & FONT_MONOSPACE)
            x += w0 - (i32)frame->width;
        drawGlyph(font, g, x, y, (i32)frame->width, (i32)frame->height);
        x += font->spacing + (i32)frame->width;
    }
}

void font_DrawText(const char *text, i32 x, i32 y, i32 sx, i32 sy, Font *font, u32 flags)
{
    if (!text || !font || !font->glyphs || !font->count)
        return;
    const i32 x0 = x;
    const i32 w0 = width0(font), h0 = height0(font);
    const i32 cell = scaled(w0, sx);
    const i32 lineStep = scaled((i64)font->lineGap + h0, sy);
    i32 column = x; // grows by a cell per character over the whole text
    x = alignedX(x0, font_LineWidthScaled(text, sx, font), font->align);
    for (const char *p = text; *p;) {
        const At at = classify(p);
        if (at == At::CutOff)
            return;
        if (at == At::Escape) {
            applyEscape(font, p, flags);
            p += 8;
            column += 8 * cell;
            continue;
        }
        const char c = *p++;
        if (c == CR || c == LF) {
            y += lineStep;
            x = alignedX(x0, font_LineWidthScaled(p, sx, font), font->align);
        } else if (c == TAB) {
            x = column;
        } else {
            const i32 g = font_Glyph(font, (u8)c);
            if (g < 0) {
                x += blankAdvance(font, sx);
            } else {
                const SpriteFrame *frame = glyphFrame(font, g);
                const i32 w = scaled(frame->width, sx), h = scaled(frame->height, sy);
                if (font->flags & FONT_MONOSPACE)
                    x += cell - w;
                drawGlyph(font, g, x, y, w, h);
                x += scaled(font->spacing, sx) + w;
            }
        }
        column += cell;
    }
}

i32 font_DrawTextScaled(const char *text, i32 x, i32 y, i32 boxWidth, i32 sx, i32 sy, Font *font, u32 flags)
{
    if (!text || !font || !font->glyphs || !font->count)
        return 0;
    const i32 w0 = width0(font), h0 = height0(font);
    const i32 lineStep = scaled((i64)font->lineGap + h0, sy);
    const i32 lineStart = x;
    const i64 edge = (i64)lineStart + boxWidth;
    // Tab stops fall at multiples of ten glyph-0 widths, scaled, from the
    // line's start.
    const i64 tabStop = ((i64)w0 * 10 * sx) >> 16;
    // The pen runs in 64 bits so that long runs of tabs or wide glyphs at
    // large scales cannot overflow; what reaches the display is clamped.
    i64 pen = x;
    i32 lines = 1;
    i32 lastAdvance = 0;         // advance of the last character laid out
    const char *lineText = text; // where the current line's text starts
    const bool draw = (flags & FONT_DRAW) && !(flags & FONT_CENTRE_LINES);

    // Draws the finished line again, centred on the display, one line only.
    auto centre = [&](i32 a) {
        const i32 displayWidth = g_sys.display ? g_sys.display->width : 0;
        const i32 cx = clampToI32(((i64)displayWidth - pen + lineStart + a) >> 1);
        font_DrawTextScaled(lineText, cx, y, boxWidth, sx, sy, font, (flags & ~(u32)FONT_CENTRE_LINES) | FONT_ONE_LINE);
    };
    // Ends the line; false when the caller must stop (one-line mode).
    auto endLine = [&](i32 a, const char *next) -> bool {
        if (flags & FONT_CENTRE_LINES)
            centre(a);
        if (flags & FONT_ONE_LINE)
            return false;
        y += lineStep;
        pen = lineStart;
        lines++;
        lineText = next;
        return true;
    };

    // The fit test is made where a word begins, so that a word wider than
    // the box fills whole lines, each ending after the character that
    // crosses the edge.
    bool wordStart = true;
    const char *p = text;
    while (*p) {
        const At at = classify(p);
        if (at == At::CutOff)
            break;
        if (at == At::Escape) {
            applyEscape(font, p, flags);
            p += 8;
            continue;
        }
        const char c = *p;
        if (c == TAB) {
            // The next stop; a font whose glyph 0 has no width (or a scale
            // that makes it none) has no stops.
            if (tabStop > 0)
                pen = lineStart + ((pen - lineStart) / tabStop + 1) * tabStop;
            p++;
            wordStart = true;
            continue;
        }
        if (c == CR || c == LF) {
            p++;
            wordStart = true;
            if (!endLine(0, p))
                return 0;
            continue;
        }
        if (wordStart && pen + (i64)font_WordWidthScaled(p, sx, font) > edge && pen > lineStart) {
            if (!endLine(0, p))
                return 0;
            continue;
        }
        const i32 g = font_Glyph(font, (u8)c);
        i32 advance;
        if (g >= 0) {
            const SpriteFrame *frame = glyphFrame(font, g);
            const i32 w = scaled(frame->width, sx), h = scaled(frame->height, sy);
            if (font->flags & FONT_MONOSPACE)
                pen += scaled(w0, sx) - w;
            if (draw)
                drawGlyph(font, g, clampToI32(pen), y, w, h);
            advance = scaled(font->spacing, sx) + w;
        } else {
            advance = blankAdvance(font, sx);
        }
        pen += advance;
        lastAdvance = advance;
        wordStart = c == ' ';
        p++;
        if (pen > edge) {
            if (!endLine(advance, p))
                return 0;
        }
    }
    if (flags & FONT_CENTRE_LINES)
        centre(lastAdvance);
    return lines;
}
