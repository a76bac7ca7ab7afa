// libFuzzer harness of the bitmap fonts: an SPC sheet read against a fixed
// glyph image, then a text measured and laid out with every routine. The
// input is one byte choosing the scale, one byte of load and layout
// choices, the text up to the first NUL, and the SPC file after it.
#include "../../files/fuzz/fuzz_common.h"

#include "font.h"
#include "image.h"
#include "memory_interface.h"

#include <string.h>

namespace {

// A 256 x 64 sheet of 8 or 32 bits per pixel (the 8-bit one with a palette).
const Image *fuzz_Sheet(bool eightBits)
{
    static u8 pixels32[256 * 64 * 4], pixels8[256 * 64], palette[768];
    static Image sheets[2];
    if (!sheets[0].pixels) {
        for (u32 i = 0; i < sizeof pixels32; i++)
            pixels32[i] = (u8)(i * 13);
        for (u32 i = 0; i < sizeof pixels8; i++)
            pixels8[i] = (u8)(i * 7);
        for (u32 i = 0; i < sizeof palette; i++)
            palette[i] = (u8)i;
        for (int k = 0; k < 2; k++) {
            Image &s = sheets[k];
            const u32 bytes = k ? 1 : 4;
            s.width = 256;
            s.height = 64;
            s.bitsPerPixel = (i32)(bytes * 8);
            s.bytesPerRow = 256 * bytes;
            s.size = s.bytesPerRow * 64;
            s.pixels = k ? pixels8 : pixels32;
            s.palette = k ? palette : nullptr;
        }
    }
    return &sheets[eightBits ? 1 : 0];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // 16.16 scales from the smallest up to 64 (the program's own stay below 8).
    static const i32 scales[8] = {0x10000, 0x18000, 0x20000, 0x8000, 0x400000, 0x100000, 1, 0x30000};
    static const u32 loadFlags[4] = {0x0, 0x20, 0x25, 0x4};
    if (size < 2)
        return 0;
    const i32 scale = scales[data[0] & 7];
    const u8 choice = data[1];
    const uint8_t *zero = (const uint8_t *)memchr(data + 2, 0, size - 2);
    if (!zero || zero - (data + 2) > 4096)
        return 0;
    const std::string text((const char *)data + 2, (size_t)(zero - (data + 2)));
    if (!fuzz_WriteInput(zero + 1, size - (size_t)(zero + 1 - data)))
        return 0;

    const u32 flags = loadFlags[choice & 3];
    Font *font = (Font *)g_sys.memory->Alloc(sizeof(Font));
    if (!font)
        return 0;
    FileHandle h = g_sys.fileSystem->Open(fuzz_Path(), "rb");
    if (h) {
        font_ReadSpc(font, fuzz_Sheet((flags & 0x4) != 0), h, flags);
        g_sys.fileSystem->Close(h);
    }
    font_ChooseCharMap(font);
    font->spacing = (i16)((choice >> 2) & 3) - 1;
    font->lineGap = (i16)((choice >> 4) & 1);
    font->align = (u16)((choice >> 5) % 3);
    if (choice & 0x80)
        font->flags |= FONT_MONOSPACE;

    const char *t = text.c_str();
    font_TextWidth(t, font);
    font_LineWidth(t, font);
    font_TextWidthScaled(t, scale, font);
    font_WordWidthScaled(t, scale, font);
    font_LineWidthScaled(t, scale, font);
    font_DrawTextSimple(t, 3, 5, font, 0);
    font_DrawText(t, 3, 5, scale, scale, font, 0);
    font_DrawTextScaled(t, 7, 5, choice & 0x40 ? 0x7FFFFFFF : 200, scale, scale, font, FONT_DRAW);
    font_DrawTextScaled(t, 7, 5, 120, scale, 0x10000, font, FONT_DRAW | FONT_CENTRE_LINES);
    font_Free(font);
    return 0;
}
