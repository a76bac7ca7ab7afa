// The SPC sheet reader and the font loader: cuts the rectangles of a sheet
// out of the font image into glyph records, in one block or glyph by glyph.
#include "font.h"

#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

namespace {

// Builds a bitmap font by copying rectangles of a sheet image into glyph records that own their
// pixels. font_Load loads the image, opens the rectangle list and hands both to font_ReadSpc,
// which checks every rectangle before it allocates the glyph memory and fills it through
// font_CopyGlyphRect. The records and pixels share one allocation or each glyph has its own.
// FONT_ONE_BLOCK in the font's flags remembers which, because dropGlyphs has to release the two
// layouts differently.
struct SpcRect {
    i16 x0, y0, x1, y1;
};

// Bytes of one pixel of a depth (15-bit pixels take two).
u32 pixelBytes(i32 bitsPerPixel) { return bitsPerPixel > 0 ? ((u32)bitsPerPixel + 7) / 8 : 0; }

// Both corners belong to the rectangle, hence the + 1: x0 = 3 and x1 = 10 make 8 columns.
u32 glyphBytes(const SpcRect &r, u32 bytes) { return (u32)(r.x1 - r.x0 + 1) * (u32)(r.y1 - r.y0 + 1) * bytes; }

u32 padTo4(u32 n) { return (n + 3) & ~3u; }

// The packed-glyph header's pixel kind for a depth.
u8 pixelKind(i32 bitsPerPixel)
{
    if (bitsPerPixel <= 8)
        return 1;
    return bitsPerPixel <= 24 ? 2 : 3;
}

// A palette colour packed into the display's layout (low bits dropped).
u32 packForDisplay(const u8 rgb[3])
{
    const DisplayState *d = g_sys.display;
    if (!d)
        return (u32)rgb[0] | ((u32)rgb[1] << 8) | ((u32)rgb[2] << 16);
    const PixelLayout &l = d->layout;
    return pix_Pack(rgb[0], l.redBits, l.redShift) | pix_Pack(rgb[1], l.greenBits, l.greenShift) |
           pix_Pack(rgb[2], l.blueBits, l.blueShift);
}

// Asks for one item of size bytes, so a short read counts as failure. An empty read succeeds
// without touching the driver, which lets a sheet of no glyphs through.
bool readBytes(FileSystemDriver *fs, void *buffer, u32 size, FileHandle handle)
{
    return size == 0 || fs->Read(buffer, size, 1, handle) == 1;
}

void dropGlyphs(Font *font, bool oneBlock)
{
    MemoryInterface *memory = g_sys.memory;
    if (font->glyphs) {
        // In one block the handles point inside the glyphs allocation and must not be freed one by
        // one. The palette lies in that block too, so its pointer is only cleared.
        if (!oneBlock) {
            for (u32 i = 0; i < font->count; i++)
                if (font->glyphs[i].handle)
                    memory->Free(reinterpret_cast<void *>(font->glyphs[i].handle));
        }
        memory->Free(font->glyphs);
    }
    font->glyphs = nullptr;
    font->palette32 = nullptr;
    font->count = 0;
    font->flags &= ~(u32)FONT_ONE_BLOCK;
}

} // namespace

// The frame's width, height and handle must be set beforehand, and the caller must have checked
// that the rectangle lies inside the image. Rows are stored without gaps, while the source
// advances by whole image rows: in an 8-bit image 64 wide, a glyph at (8, 2) starts at byte 64 * 2
// + 8 = 136.
void font_CopyGlyphRect(SpriteFrame *frame, i32 x0, i32 y0, const Image *image)
{
    if (!frame || !image || !image->pixels || !frame->handle)
        return;
    const u32 bytes = pixelBytes(image->bitsPerPixel);
    const size_t rowBytes = (size_t)frame->width * bytes;
    const size_t stride = (size_t)image->width * bytes;
    const u8 *src = image->pixels + ((size_t)image->width * y0 + x0) * bytes;
    u8 *dst = reinterpret_cast<u8 *>(frame->handle);
    for (u32 row = 0; row < frame->height; row++) {
        memcpy(dst, src, rowBytes);
        dst += rowBytes;
        src += stride;
    }
}

i32 font_ReadSpc(Font *font, const Image *image, FileHandle handle, u32 flags)
{
    FileSystemDriver *fs = g_sys.fileSystem;
    MemoryInterface *memory = g_sys.memory;
    if (!font || !image || !handle || !fs || !memory)
        return 0;
    // Four bytes are consumed to reach the count, but only the first three are compared.
    u8 magic[4];
    if (!readBytes(fs, magic, 4, handle) || memcmp(magic, "SPC", 3) != 0)
        return 0;
    u8 countBytes[2];
    if (!readBytes(fs, countBytes, 2, handle))
        return 0;
    const u32 count = (u32)countBytes[0] | ((u32)countBytes[1] << 8);
    font->count = (u16)count;

    SpcRect *rects = count ? static_cast<SpcRect *>(memory->Alloc(count * (u32)sizeof(SpcRect))) : nullptr;
    if (count && !rects) {
        font->count = 0;
        return 0;
    }
    u8 *raw = reinterpret_cast<u8 *>(rects);
    bool ok = readBytes(fs, raw, count * 8, handle);
    // The file is little-endian whatever the machine.
    for (u32 i = 0; ok && i < count * 4; i++) {
        // Each value goes back into the two bytes it came from, so converting in place overwrites
        // nothing still unread. Bytes 0x2C, 0x01 become 300.
        const u16 v = (u16)(raw[i * 2] | (raw[i * 2 + 1] << 8));
        reinterpret_cast<i16 *>(raw)[i] = (i16)v;
    }

    // Every rectangle must lie inside the image with its corners in order.
    const i32 d = image->bitsPerPixel;
    const u32 bytes = pixelBytes(d);
    ok = ok && image->pixels && bytes > 0;
    // Summed in 64 bits, because rectangles may overlap and together exceed the image's size; the
    // limit on total is tested before narrowing.
    u64 pixelTotal = 0;
    for (u32 i = 0; ok && i < count; i++) {
        const SpcRect &r = rects[i];
        ok = r.x0 >= 0 && r.y0 >= 0 && r.x1 >= r.x0 && r.y1 >= r.y0 && (u32)r.x1 < image->width &&
             (u32)r.y1 < image->height;
        if (ok)
            pixelTotal += (flags & FONT_LOAD_PACKED) ? padTo4(glyphBytes(r, bytes)) + 8 : glyphBytes(r, bytes);
    }
    // Packing takes effect only together with one block; otherwise total leaves pixelTotal out.
    const bool oneBlock = (flags & FONT_LOAD_ONE_BLOCK) != 0;
    const bool packed = oneBlock && (flags & FONT_LOAD_PACKED);
    const bool withPalette = packed && d <= 8;
    const u64 tableBytes = (u64)count * sizeof(SpriteFrame);
    // The block holds records, pixels, then 256 palette words. Two packed 5 by 5 glyphs at 8 bits
    // take 25 bytes each, padded to 28 plus an 8-byte header, so 72 + 1024 bytes follow the
    // records.
    const u64 total = tableBytes + (oneBlock ? pixelTotal + (withPalette ? 1024 : 0) : 0);
    ok = ok && total < 0x7FFFFFFF;
    if (!ok) {
        memory->Free(rects);
        font->count = 0;
        return 0;
    }

    // With no rectangles, a one-block load still gets an allocation and succeeds, while a
    // glyph-by-glyph load ends here with 0.
    font->glyphs = count || oneBlock ? static_cast<SpriteFrame *>(memory->Alloc((u32)total ? (u32)total : 1)) : nullptr;
    if (!font->glyphs) {
        memory->Free(rects);
        font->count = 0;
        return 0;
    }
    u8 *block = reinterpret_cast<u8 *>(font->glyphs);
    u8 *data = block + tableBytes;
    // The padding of packed glyphs keeps this address a multiple of four from the block's start.
    font->palette32 = withPalette ? reinterpret_cast<u32 *>(block + total - 1024) : nullptr;
    if (oneBlock)
        font->flags |= FONT_ONE_BLOCK;

    for (u32 i = 0; i < count; i++) {
        const SpcRect &r = rects[i];
        SpriteFrame &frame = font->glyphs[i];
        frame.width = (u32)(r.x1 - r.x0 + 1);
        frame.height = (u32)(r.y1 - r.y0 + 1);
        const u32 size = glyphBytes(r, bytes);
        if (oneBlock) {
            if (packed) {
                // {pixel kind, three zero bytes, the palette's address (a
                // 32-bit word on the target)}.
                data[0] = pixelKind(d);
                const u32 palette = (u32) reinterpret_cast<uintptr_t>(font->palette32);
                memcpy(data + 4, &palette, 4);
                frame.handle = reinterpret_cast<uintptr_t>(data + 8);
            } else {
                frame.handle = reinterpret_cast<uintptr_t>(data);
            }
            // Only the address is stored here; the palette's colours are filled in after the loop.
            frame.sprite = font->palette32;
        } else {
            void *pixels = memory->Alloc(size);
            if (!pixels) {
                memory->Free(rects);
                dropGlyphs(font, false);
                return 0;
            }
            frame.handle = reinterpret_cast<uintptr_t>(pixels);
        }
        font_CopyGlyphRect(&frame, r.x0, r.y0, image);
        if (oneBlock)
            data += packed ? padTo4(size) + 8 : size;
    }
    memory->Free(rects);

    if (font->palette32) {
        for (u32 i = 0; i < 256; i++) {
            const u8 black[3] = {0, 0, 0};
            font->palette32[i] = packForDisplay(image->palette ? image->palette + i * 3 : black);
        }
    }
    font_ChooseCharMap(font);
    return 1;
}

// Returns the image's bits per pixel on success and 0 on failure.
i32 font_Load(Font *font, const char *imageName, const char *spcName, u32 flags)
{
    if (!font)
        return 0;
    Image image;
    memset(&image, 0, sizeof image);
    const u32 imageFlags = (u32)IMG_LOAD_PIXELS | ((flags & FONT_LOAD_DISPLAY) ? (u32)IMG_LOAD_DISPLAY : 0u);
    if (img_Load(&image, imageName, imageFlags) != 0) {
        img_Free(&image, -1);
        font_ChooseCharMap(font);
        return 0;
    }
    i32 result = 0;
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle handle = spcName && fs ? fs->Open(spcName, "rb") : 0;
    if (handle) {
        if (font_ReadSpc(font, &image, handle, flags))
            result = image.bitsPerPixel;
        fs->Close(handle);
    }
    // The glyphs hold copies of their pixels.
    img_Free(&image, -1);
    // Repeated here for the paths on which font_ReadSpc did not run or gave up before choosing a
    // map.
    font_ChooseCharMap(font);
    return result;
}

// Releases the Font itself as well, so it must come from the memory interface and the pointer is
// dead afterwards.
void font_Free(Font *font)
{
    if (!font)
        return;
    dropGlyphs(font, (font->flags & FONT_ONE_BLOCK) != 0);
    g_sys.memory->Free(font);
}
