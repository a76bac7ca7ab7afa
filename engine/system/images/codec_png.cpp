// The PNG codec over libpng 1.6: files are read through the current file
// system's handle and written through the disk file system, libpng's memory
// comes from SystemContext.heap, and libpng errors return to the codec's
// recovery point (setjmp) instead of ending the program.
#include "image.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include "memory_interface.h"
#include "orq_log.h"
#include "system_context.h"

// The file being read or written and the library's last warning, for the
// error handler's log line (libpng explains a refused header in warnings
// and then fails with a general error).
static const char *s_pngName;
static char s_pngWarning[128];
// Largest block libpng itself may take (its row buffers stay far below it).
// libpng buffers an ancillary chunk whole before reading it, so a header
// claiming a huge text or profile chunk would otherwise make it ask for
// that much; refused, the chunk is skipped and the short file fails.
static const u32 k_pngMaxLibraryBlock = 64u << 20;

// libpng reads through the handle it was given, on the current file system.
static void PNGCBAPI imgpng_ReadData(png_structp png, png_bytep buffer, png_size_t length)
{
    FileHandle h = (FileHandle)png_get_io_ptr(png);
    if (g_sys.fileSystem->Read(buffer, 1, (u32)length, h) < length)
        png_error(png, "Read error");
}

// libpng writes through the disk file system, which created the file.
static void PNGCBAPI imgpng_WriteData(png_structp png, png_bytep buffer, png_size_t length)
{
    FileHandle h = (FileHandle)png_get_io_ptr(png);
    if (g_sys.diskFileSystem->Write(buffer, 1, (u32)length, h) < length)
        png_error(png, "Write error");
}

static void PNGCBAPI imgpng_Flush(png_structp) {}

static png_voidp PNGCBAPI imgpng_Malloc(png_structp, png_alloc_size_t size)
{
    if (size > k_pngMaxLibraryBlock)
        return nullptr;
    return g_sys.heap->Alloc((u32)size);
}

static void PNGCBAPI imgpng_Free(png_structp, png_voidp p)
{
    if (p)
        g_sys.heap->Free(p);
}

// Logs the library's reason and leaves the library call for the codec's
// recovery point; never returns.
static void PNGCBAPI imgpng_Error(png_structp png, png_const_charp message)
{
    const char *name = s_pngName ? s_pngName : "stream";
    if (s_pngWarning[0])
        sys_Log("PNG: %s: %s (%s)", name, message ? message : "library error", s_pngWarning);
    else
        sys_Log("PNG: %s: %s", name, message ? message : "library error");
    png_longjmp(png, 1);
}

// Warnings are not logged; the last one is kept for the error that may follow.
static void PNGCBAPI imgpng_Warning(png_structp, png_const_charp message)
{
    snprintf(s_pngWarning, sizeof s_pngWarning, "%s", message ? message : "");
}

u8 *ORQ_CALL imgpng_Load(FileHandle h, Image *image, u32 flags)
{
    u8 signature[8];
    if (g_sys.fileSystem->Read(signature, 1, 8, h) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        img_LogRefusal("PNG", "no PNG signature");
        return nullptr;
    }
    s_pngName = img_LoadingName();
    s_pngWarning[0] = '\0';
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, imgpng_Error, imgpng_Warning, nullptr,
                                               imgpng_Malloc, imgpng_Free);
    if (!png) {
        img_LogRefusal("PNG", "no memory for the decoder");
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        img_LogRefusal("PNG", "no memory for the decoder");
        return nullptr;
    }
    png_set_read_fn(png, (png_voidp)h, imgpng_ReadData);
    png_set_sig_bytes(png, 8);
    // The header's sides are refused by the library itself beyond the
    // largest image (its error names them).
    png_set_user_limits(png, IMG_MAX_SIDE, IMG_MAX_SIDE);

    // What the recovery point must release.
    u8 *volatile pixels = nullptr;
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        if (rows)
            g_sys.heap->Free(rows);
        if (pixels)
            g_sys.memory->Free(pixels);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_read_info(png, info);

    if (!(flags & IMG_LOAD_NOPALETTE)) {
        if (!image->palette)
            image->palette = (u8 *)g_sys.memory->Alloc(768);
        if (image->palette) {
            png_colorp entries;
            int count = 0;
            if (png_get_valid(png, info, PNG_INFO_PLTE) && png_get_PLTE(png, info, &entries, &count)) {
                memset(image->palette, 0, 768);
                for (int i = 0; i < count && i < 256; i++) {
                    image->palette[i * 3] = entries[i].red;
                    image->palette[i * 3 + 1] = entries[i].green;
                    image->palette[i * 3 + 2] = entries[i].blue;
                }
            } else {
                img_GreyPalette(image->palette, 256);
            }
        }
    }
    if (!(flags & IMG_LOAD_PIXELS)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }

    png_uint_32 width, height;
    int bitDepth, colourType, interlace;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA && bitDepth > 8)
        png_set_bgr(png);
    else if (colourType == PNG_COLOR_TYPE_PALETTE && (flags & IMG_LOAD_NOPALETTE) && !(flags & IMG_LOAD_ALPHAMAP))
        png_set_palette_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if (width == 0 || height == 0 || rowBytes == 0)
        png_error(png, "Image has no pixels");
    // The decoded block against the limit, before anything is allocated
    // (the check logs its own line, so the library's handler is bypassed).
    const u32 pixelBytes = (u32)((rowBytes + width - 1) / width);
    if (!img_CheckSize("PNG", width, height, pixelBytes))
        png_longjmp(png, 1);
    const u32 total = (u32)(rowBytes * height);
    pixels = (u8 *)g_sys.memory->Alloc(total);
    rows = (png_bytep *)g_sys.heap->Alloc((u32)(height * sizeof(png_bytep)));
    if (!pixels || !rows)
        png_error(png, "Out of memory");
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = pixels + (size_t)y * rowBytes;
    png_read_image(png, rows);
    g_sys.heap->Free(rows);
    rows = nullptr;
    png_read_end(png, nullptr);

    image->width = width;
    image->height = height;
    image->bitsPerPixel = (i32)(rowBytes * 8 / width);
    image->bytesPerRow = (u32)((u64)image->bitsPerPixel * width / 8);
    image->size = (u32)((u64)image->bitsPerPixel * width * height / 8);
    double gamma;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA(png, info, &gamma))
        image->gamma = (f32)gamma;
    png_destroy_read_struct(&png, &info, nullptr);

    u8 *result = pixels;
    if (image->bitsPerPixel == 8 && !image->palette) {
        image->palette = (u8 *)g_sys.memory->Alloc(768);
        if (image->palette)
            img_GreyPalette(image->palette, 256);
    }
    return result;
}

// The rows a writer hands to libpng: the image's own rows, or for 15- and
// 16-bit images (5-5-5 words, red in bits 10-14) a 24-bit copy.
static u8 *imgpng_Rows24(const Image *image)
{
    const u64 n = (u64)image->width * image->height;
    if (n * 3 > 0x7FFFFFFFu)
        return nullptr;
    u8 *out = (u8 *)g_sys.heap->Alloc((u32)(n * 3));
    if (!out)
        return nullptr;
    for (u32 y = 0; y < image->height; y++) {
        const u8 *src = image->pixels + (size_t)y * image->bytesPerRow;
        u8 *dst = out + (size_t)y * image->width * 3;
        for (u32 x = 0; x < image->width; x++) {
            u32 w = (u32)src[x * 2] | ((u32)src[x * 2 + 1] << 8);
            dst[x * 3] = (u8)(((w >> 10) & 31) << 3);
            dst[x * 3 + 1] = (u8)(((w >> 5) & 31) << 3);
            dst[x * 3 + 2] = (u8)((w & 31) << 3);
        }
    }
    return out;
}

i32 ORQ_CALL imgpng_Save(const char *name, const Image *image)
{
    if (!name || !image || !image->pixels || image->width == 0 || image->height == 0)
        return -3;
    const i32 d = image->bitsPerPixel;
    // Depths whose rows libpng can be given as 8-bit samples.
    if (d != 8 && d != 15 && d != 16 && d != 24 && d != 32)
        return -3;
    if (d == 8 && !image->palette)
        return -3;
    const u32 minRow = d == 8 ? image->width : image->width * (u32)((d + 1) / 8);
    if (image->bytesPerRow < minRow)
        return -3;

    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle h = disk->Open(name, "wb");
    if (!h)
        return -3;
    s_pngName = name;
    s_pngWarning[0] = '\0';
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, imgpng_Error, imgpng_Warning, nullptr,
                                                imgpng_Malloc, imgpng_Free);
    if (!png) {
        disk->Close(h);
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        disk->Close(h);
        return -2;
    }
    png_bytep *volatile rows = nullptr;
    u8 *volatile rgb = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (rows)
            g_sys.heap->Free(rows);
        if (rgb)
            g_sys.heap->Free(rgb);
        disk->Close(h);
        return -3;
    }
    png_set_write_fn(png, (png_voidp)h, imgpng_WriteData, imgpng_Flush);
    png_set_filter(png, 0, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_PAETH);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, 8);
    png_set_compression_strategy(png, 0);
    png_set_compression_window_bits(png, 15);
    png_set_compression_method(png, 8);

    if (d == 15 || d == 16) {
        png_color_8 sig;
        memset(&sig, 0, sizeof sig);
        sig.red = sig.green = sig.blue = 5;
        sig.alpha = 1;
        png_set_sBIT(png, info, &sig);
    }
    int colourType = d <= 8 ? PNG_COLOR_TYPE_PALETTE : (d == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, image->width, image->height, 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (d <= 8) {
        png_color entries[256];
        for (u32 i = 0; i < 256; i++) {
            entries[i].red = image->palette[i * 3];
            entries[i].green = image->palette[i * 3 + 1];
            entries[i].blue = image->palette[i * 3 + 2];
        }
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);
    if (d > 8)
        png_set_swap(png);
    png_set_packing(png);
    if (d == 32)
        png_set_bgr(png);

    const u8 *base = image->pixels;
    size_t stride = image->bytesPerRow;
    if (d == 15 || d == 16) {
        rgb = imgpng_Rows24(image);
        if (!rgb)
            png_error(png, "Out of memory");
        base = rgb;
        stride = (size_t)image->width * 3;
    }
    rows = (png_bytep *)g_sys.heap->Alloc((u32)(image->height * sizeof(png_bytep)));
    if (!rows)
        png_error(png, "Out of memory");
    for (u32 y = 0; y < image->height; y++)
        rows[y] = (png_bytep)(base + (size_t)y * stride);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    g_sys.heap->Free(rows);
    if (rgb)
        g_sys.heap->Free(rgb);
    i32 flushed = disk->Flush ? disk->Flush(h) : 0;
    disk->Close(h);
    return flushed == 0 ? 0 : -3;
}

void imgpng_Register(void) { codec_Register("png", imgpng_Load, imgpng_Save, "PNG"); }
