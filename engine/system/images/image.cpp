// Images: loading through the codec registry, the load-time conversion to
// the depth and layout the caller asks for, freeing, and the codec and
// animated-format tables.
#include "image.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "fileio.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "system_context.h"

// Both tables are zero at start; the first free entry ends a table.
static ImageCodec s_codecs[IMG_CODEC_SLOTS];
static ImageFormatEntry s_formats[IMG_CODEC_SLOTS];

// The file img_Load is decoding, for the codecs' log lines.
static const char *s_loadingName;

const char *img_LoadingName(void) { return s_loadingName ? s_loadingName : "stream"; }

void img_LogRefusal(const char *codec, const char *format, ...)
{
    char reason[256];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    sys_Log("%s: %s: %s", codec, img_LoadingName(), reason);
}

bool img_CheckSize(const char *codec, u32 width, u32 height, u32 bytesPerPixel)
{
    const u64 bytes = (u64)width * height * bytesPerPixel;
    if (width <= IMG_MAX_SIDE && height <= IMG_MAX_SIDE && bytes <= IMG_MAX_BYTES)
        return true;
    img_LogRefusal(codec,
                   "%u x %u pixels of %u bytes is larger than an image may be (%u pixels a side, %u MB); refused",
                   width, height, bytesPerPixel, IMG_MAX_SIDE, IMG_MAX_BYTES >> 20);
    return false;
}

// Bytes per pixel of a depth: 1 below 8 bits, 2 for 15 and 16.
static u32 img_ByteWidth(i32 bitsPerPixel) { return bitsPerPixel < 8 ? 1u : (u32)(bitsPerPixel + 1) / 8; }

// Whether the extension field of a table entry matches the file name.
static bool img_ExtMatches(const char ext[4], const char *fileName)
{
    char text[5];
    memcpy(text, ext, 4);
    text[4] = '\0';
    return path_HasExtension(fileName, text) != 0;
}

i32 codec_Register(const char *ext, ImageLoadFn load, ImageSaveFn save, const char *name)
{
    for (u32 i = 0; i < IMG_CODEC_SLOTS; i++) {
        ImageCodec *c = &s_codecs[i];
        if (c->ext[0] != '\0')
            continue;
        memset(c, 0, sizeof *c);
        strncpy(c->ext, ext ? ext : "", sizeof c->ext);
        c->load = load;
        c->save = save;
        strncpy(c->name, name ? name : "", sizeof c->name);
        return 1;
    }
    return 0;
}

ImageCodec *codec_Find(const char *fileName)
{
    if (!fileName)
        return nullptr;
    for (u32 i = 0; i < IMG_CODEC_SLOTS && s_codecs[i].ext[0]; i++)
        if (img_ExtMatches(s_codecs[i].ext, fileName))
            return &s_codecs[i];
    return nullptr;
}

ImageCodec *codec_Get(i32 index)
{
    if (index < 0 || index >= IMG_CODEC_SLOTS || !s_codecs[index].ext[0])
        return nullptr;
    return &s_codecs[index];
}

ImageFormatEntry *imgfmt_Find(const char *fileName)
{
    if (!fileName)
        return nullptr;
    for (u32 i = 0; i < IMG_CODEC_SLOTS && s_formats[i].ext[0]; i++)
        if (img_ExtMatches(s_formats[i].ext, fileName))
            return &s_formats[i];
    return nullptr;
}

i32 imgfmt_Register(const ImageFormatEntry *entry)
{
    if (!entry || !entry->ext[0])
        return 0;
    for (u32 i = 0; i < IMG_CODEC_SLOTS; i++) {
        if (s_formats[i].ext[0])
            continue;
        s_formats[i] = *entry;
        return 1;
    }
    return 0;
}

void imgfmt_Unregister(const char *ext)
{
    for (u32 i = 0; i < IMG_CODEC_SLOTS && s_formats[i].ext[0]; i++) {
        if (strncmp(s_formats[i].ext, ext, 4) != 0)
            continue;
        // Later entries move down so the first free entry still ends the table.
        for (u32 j = i; j + 1 < IMG_CODEC_SLOTS; j++)
            s_formats[j] = s_formats[j + 1];
        memset(&s_formats[IMG_CODEC_SLOTS - 1], 0, sizeof s_formats[0]);
        return;
    }
}

ImageFormatEntry *imgfmt_Get(i32 index)
{
    if (index < 0 || index >= IMG_CODEC_SLOTS || !s_formats[index].ext[0])
        return nullptr;
    return &s_formats[index];
}

void img_RegisterCodecs(void)
{
    if (!codec_Find("x.jpg"))
        imgjpg_Register();
    if (!codec_Find("x.png"))
        imgpng_Register();
    if (!codec_Find("x.bmp"))
        imgbmp_Register();
}

i32 img_Load(Image *image, const char *name, u32 flags)
{
    if (!name)
        return -1;
    memset(image, 0, sizeof *image);
    ImageCodec *codec = codec_Find(name);
    if (!codec || !codec->load)
        return -2;
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle h = fs->Open(name, "rb");
    if (!h)
        return -1;
    s_loadingName = name;
    image->pixels = codec->load(h, image, flags);
    s_loadingName = nullptr;
    fs->Close(h);
    if (!image->pixels)
        return -3;
    if (image->format == IMG_FORMAT_PIXELS && flags >= 4)
        img_ConvertLoaded(image, name, flags);
    return 0;
}

void img_Free(Image *image, i32 parts)
{
    if (!image)
        return;
    if (parts == -1)
        parts = 0x3;
    if ((parts & 0x1) && image->pixels) {
        g_sys.memory->Free(image->pixels);
        image->pixels = nullptr;
    }
    if ((parts & 0x2) && image->palette) {
        g_sys.memory->Free(image->palette);
        image->palette = nullptr;
    }
}

// Gives the image a palette holding the grey ramp (allocated when missing);
// false when it cannot be allocated.
static bool img_SetGreyRamp(Image *image)
{
    if (!image->palette) {
        image->palette = (u8 *)g_sys.memory->Alloc(768);
        if (!image->palette)
            return false;
    }
    img_GreyPalette(image->palette, 256);
    return true;
}

// A block of count pixels of bytes each, null when the size does not fit.
static u8 *img_AllocPixels(u32 count, u32 bytes)
{
    u64 total = (u64)count * bytes;
    if (total > 0xFFFFFFFFu)
        return nullptr;
    return (u8 *)g_sys.memory->Alloc((u32)total);
}

// Whether the display conversion changes the depth for this pair (depths
// by byte width): up from palette images, down to 8 bits, 24 and 32 to 16,
// and 24 to 32. Every other pair keeps its pixels.
static bool img_DisplayPairConverts(u32 srcBytes, u32 dstBytes)
{
    if (srcBytes <= 1 && dstBytes > 1)
        return true;
    if (srcBytes > 1 && dstBytes == 1)
        return true;
    if ((srcBytes == 3 || srcBytes == 4) && dstBytes == 2)
        return true;
    return srcBytes == 3 && dstBytes == 4;
}

void img_ConvertLoaded(Image *image, const char *name, u32 flags)
{
    (void)name;
    if (!image || !image->pixels)
        return;
    const u64 n64 = (u64)image->width * image->height;
    if (n64 > 0xFFFFFFFFu)
        return;
    const u32 n = (u32)n64;

    // 1. The target depth: the display's, else 8, else 32.
    i32 target = image->bitsPerPixel;
    const u32 displayBits = img_DisplayBitsPerPixel();
    if ((flags & IMG_LOAD_DISPLAY) && displayBits) {
        target = (i32)displayBits;
        flags |= IMG_LOAD_TARGET;
    } else if (flags & IMG_LOAD_TO8) {
        target = 8;
        flags |= IMG_LOAD_TARGET;
    } else if (flags & IMG_LOAD_TO32) {
        target = 32;
        flags |= IMG_LOAD_TARGET;
    } else {
        flags &= ~(u32)IMG_LOAD_TARGET;
    }
    const bool toDisplay = (flags & IMG_LOAD_DISPLAY) && displayBits;

    // 2. Premultiplied alpha.
    if ((flags & IMG_LOAD_PREMULTIPLY) && image->bitsPerPixel == 32)
        img_PremultiplyAlpha(image->pixels, n);

    // 3. Alpha maps: an 8-bit image becomes white with alpha = the byte;
    // other depths below 32 (or any with the grey-map bit) become 8-bit grey.
    if ((flags & (IMG_LOAD_ALPHAMAP | IMG_LOAD_GREYMAP)) && image->bitsPerPixel != 32) {
        if (image->bitsPerPixel == 8 && !(flags & IMG_LOAD_GREYMAP)) {
            u8 *block = img_AllocPixels(n, 4);
            if (block) {
                memset(block, 0xFF, (size_t)n * 4);
                for (u32 i = 0; i < n; i++)
                    block[(size_t)i * 4 + 3] = image->pixels[i];
                g_sys.memory->Free(image->pixels);
                image->pixels = block;
                image->bitsPerPixel = 32;
            }
        } else {
            flags |= IMG_LOAD_GREY | IMG_LOAD_TARGET;
            target = 8;
        }
    }

    const PixelLayout *layout = toDisplay ? img_DisplayLayout() : &g_fixedPixelLayout;

    // 4. Grey.
    if (flags & IMG_LOAD_GREY) {
        u32 srcBytes = img_ByteWidth(image->bitsPerPixel);
        u32 dstBytes = (flags & IMG_LOAD_TARGET) ? img_ByteWidth(target) : srcBytes;
        if (img_GreySupported((i32)dstBytes, (i32)srcBytes)) {
            u8 *block = img_AllocPixels(n, dstBytes);
            if (!block)
                return;
            img_ConvertGrey(block, image->palette, (i32)dstBytes, image->pixels, image->palette, (i32)srcBytes, n,
                            layout);
            g_sys.memory->Free(image->pixels);
            image->pixels = block;
            if (flags & IMG_LOAD_TARGET) {
                flags &= ~(u32)IMG_LOAD_TARGET;
                image->bitsPerPixel = target;
                if (target == 8)
                    img_SetGreyRamp(image);
            }
        }
    }

    // 5. The target depth.
    if (!(flags & IMG_LOAD_TARGET))
        return;
    const u32 srcBytes = img_ByteWidth(image->bitsPerPixel);
    const u32 dstBytes = img_ByteWidth(target);
    if (toDisplay && target == image->bitsPerPixel) {
        if (target == 32)
            img_SwapRB32ForDisplay(image->pixels, n);
        else if (target == 24)
            img_SwapRB24ForDisplay(image->pixels, n);
        else if (target == 16)
            img_555ToDisplay16((u16 *)(void *)image->pixels, n);
        return;
    }
    if (target == image->bitsPerPixel)
        return;
    if (toDisplay && !img_DisplayPairConverts(srcBytes, dstBytes))
        return;
    // A pair the converter does not handle keeps its pixels.
    if (!img_ConvertSupported((i32)dstBytes, (i32)srcBytes))
        return;
    u32 blockBytes = (srcBytes == 4 && dstBytes == 1) ? 2 : dstBytes;
    u8 *block = img_AllocPixels(n, blockBytes);
    if (!block)
        return;
    img_ConvertPixels(block, nullptr, (i32)dstBytes, image->pixels, image->palette, (i32)srcBytes, n, layout);
    g_sys.memory->Free(image->pixels);
    image->pixels = block;
    image->bitsPerPixel = target;
}
