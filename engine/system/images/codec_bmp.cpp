// The BMP codec: uncompressed 8-, 24- and 32-bit Windows bitmaps read into
// R, G, B(, A) order, and written as 8-bit (with the image palette), 16-bit
// (15-bit words as they are) or 24-bit files.
#include "image.h"

#include <string.h>

#include "memory_interface.h"
#include "system_context.h"

// Converts between bitmap files and Image pixel blocks, with components swapped from the file's B,
// G, R to R, G, B. Loading checks the header against the file's size, fills the Image fields, then
// the palette for 8-bit files, and decodes pixels last and only on request. Saving checks the
// image, prepares a swapped or shortened copy when the depth needs one, and then writes header,
// colour table and padded rows in sequence. Reads go through the current file system and writes
// through the disk file system, both taken from g_sys.
static inline u32 bmp_U32(const u8 *p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }
static inline u16 bmp_U16(const u8 *p) { return (u16)(p[0] | (p[1] << 8)); }
static inline void bmp_Put32(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}
static inline void bmp_Put16(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

// Reads exactly size bytes at the handle's position through the current file system.
static bool bmp_Read(FileHandle h, void *buffer, u32 size)
{
    // A zero size succeeds without a call, so an empty colour table is not taken for a failed
    // read.
    return size == 0 || g_sys.fileSystem->Read(buffer, 1, size, h) == size;
}

// Returns a pixel block from g_sys.memory that the caller then owns. Null means either a refusal,
// which is logged, or a load without IMG_LOAD_PIXELS, so null alone does not tell the two apart.
u8 *ORQ_CALL imgbmp_Load(FileHandle h, Image *image, u32 flags)
{
    FileSystemDriver *fs = g_sys.fileSystem;
    const u32 fileSize = fs->Size(h);
    if (fileSize == 0) {
        img_LogRefusal("BMP", "the file is empty");
        return nullptr;
    }
    // 54 bytes are the 14-byte file header plus the 40-byte info header.
    u8 header[54];
    if (!bmp_Read(h, header, sizeof header)) {
        img_LogRefusal("BMP", "the file ends inside its headers");
        return nullptr;
    }
    if (header[0] != 'B' || header[1] != 'M') {
        img_LogRefusal("BMP", "not a Windows bitmap (no \"BM\")");
        return nullptr;
    }
    const u32 dataOffset = bmp_U32(header + 10);
    const u32 infoSize = bmp_U32(header + 14);
    const i32 width = (i32)bmp_U32(header + 18);
    const i32 rawHeight = (i32)bmp_U32(header + 22);
    const i32 bits = bmp_U16(header + 28);
    if (bits != 8 && bits != 24 && bits != 32) {
        img_LogRefusal("BMP", "%d bits per pixel (only 8, 24 and 32 are read)", bits);
        return nullptr;
    }
    // Sizes the file cannot hold, or that would overflow, are refused.
    if (width <= 0 || rawHeight == 0 || rawHeight == (i32)0x80000000) {
        img_LogRefusal("BMP", "a width of %d and a height of %d", width, rawHeight);
        return nullptr;
    }
    const u32 w = (u32)width;
    // Negating is defined here because the one value without a positive counterpart, 0x80000000,
    // was refused above.
    const u32 hgt = rawHeight < 0 ? (u32)-rawHeight : (u32)rawHeight;
    const u32 bytes = (u32)bits / 8;
    if (!img_CheckSize("BMP", w, hgt, bytes))
        return nullptr;
    const u32 rowBytes = bytes * w; // at most 4 * IMG_MAX_SIDE
    // Rows in the file are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and
    // occupy 16.
    const u32 fileRow = (rowBytes + 3) & ~3u;

    image->bitsPerPixel = bits;
    image->width = w;
    image->height = hgt;
    // The product is in bits, eight times the byte count, so it is formed in 64 bits before
    // dividing.
    image->size = (u32)((u64)bits * hgt * w / 8);
    image->bytesPerRow = rowBytes;

    // The colour table follows the info header; the rows start at the data
    // offset (both checked against the file, with the 40-byte header layout
    // as the fallback).
    u32 tableStart = 54;
    // The sum is widened so that a huge infoSize cannot wrap round and pass the check.
    if (infoSize >= 40 && (u64)14 + infoSize <= fileSize)
        tableStart = 14 + infoSize;
    // Requiring dataOffset >= tableStart also keeps the subtraction for the entry count from going
    // below zero.
    const bool offsetValid = dataOffset >= 54 && dataOffset <= fileSize && dataOffset >= tableStart;
    u32 rowsStart;
    if (bits == 8) {
        u32 entries = 256;
        // The gap between table and rows gives the entry count: rows at 118 and a table at 54
        // leave 64 bytes, or 16 entries. The cap of 256 keeps the read inside table.
        if (offsetValid)
            entries = (dataOffset - tableStart) / 4 < 256 ? (dataOffset - tableStart) / 4 : 256;
        // A palette already attached is reused and must hold 768 bytes. It stays with the image
        // even if a later step fails.
        if (!image->palette) {
            image->palette = (u8 *)g_sys.memory->Alloc(768);
            if (!image->palette) {
                img_LogRefusal("BMP", "no memory for the palette");
                return nullptr;
            }
        }
        // Entries the file does not supply stay black.
        memset(image->palette, 0, 768);
        u8 table[1024];
        if (fs->Seek(h, (i32)tableStart, 0) < 0 || !bmp_Read(h, table, entries * 4)) {
            img_LogRefusal("BMP", "the file ends inside its colour table");
            return nullptr;
        }
        for (u32 i = 0; i < entries; i++) {
            image->palette[i * 3] = table[i * 4 + 2];
            image->palette[i * 3 + 1] = table[i * 4 + 1];
            image->palette[i * 3 + 2] = table[i * 4];
        }
        // Without a usable offset a full table of 256 four-byte entries is assumed.
        rowsStart = offsetValid ? dataOffset : tableStart + 1024;
    } else {
        rowsStart = offsetValid ? dataOffset : 54;
    }
    if (!(flags & IMG_LOAD_PIXELS))
        return nullptr;
    // Checked before allocating, so a header claiming more rows than the file holds costs no
    // memory. The last row must be present with its padding too.
    if ((u64)rowsStart + (u64)fileRow * hgt > fileSize) {
        img_LogRefusal("BMP", "%u rows of %u bytes from byte %u do not fit in its %u bytes", hgt, fileRow, rowsStart,
                       fileSize);
        return nullptr;
    }
    if (fs->Seek(h, (i32)rowsStart, 0) < 0) {
        img_LogRefusal("BMP", "cannot seek to its rows");
        return nullptr;
    }

    // The two blocks come from different allocators, and each must go back to its own: pixels to
    // g_sys.memory, the scratch row to g_sys.heap.
    u8 *pixels = (u8 *)g_sys.memory->Alloc(rowBytes * hgt);
    u8 *row = (u8 *)g_sys.heap->Alloc(fileRow);
    if (!pixels || !row) {
        if (pixels)
            g_sys.memory->Free(pixels);
        if (row)
            g_sys.heap->Free(row);
        img_LogRefusal("BMP", "no memory for %u x %u pixels", w, hgt);
        return nullptr;
    }
    // File rows go from the last image row upwards.
    bool ok = true;
    for (u32 y = 0; y < hgt && ok; y++) {
        if (!bmp_Read(h, row, fileRow)) {
            ok = false;
            break;
        }
        u8 *out = pixels + (size_t)(hgt - 1 - y) * rowBytes;
        if (bits == 8)
            memcpy(out, row, rowBytes);
        else if (bits == 24)
            img_SwapRB24(out, row, w);
        else
            img_SwapRB32(out, row, w);
    }
    g_sys.heap->Free(row);
    if (!ok) {
        g_sys.memory->Free(pixels);
        img_LogRefusal("BMP", "a read of its rows failed");
        return nullptr;
    }
    return pixels;
}

// Writes all of buffer; false on a short write.
static bool bmp_Write(FileHandle h, const void *buffer, u32 size)
{
    return size == 0 || g_sys.diskFileSystem->Write(buffer, 1, size, h) == size;
}

// Returns 0 on success and -1 on failure. The checks and the copy come before Open, so a refused
// image never touches the file.
i32 ORQ_CALL imgbmp_Save(const char *name, const Image *image)
{
    if (!name || !image || !image->pixels || image->width == 0 || image->height == 0)
        return -1;
    i32 d = image->bitsPerPixel;
    if (d != 8 && d != 15 && d != 16 && d != 24 && d != 32)
        return -1;
    if (d == 8 && !image->palette)
        return -1;
    const u64 n64 = (u64)image->width * image->height;
    // Padded rows take at most 4 bytes per pixel, so this one limit keeps n, n * 3 and imageBytes
    // within 32 bits.
    if (n64 * 4 > 0x7FFFFFFFu)
        return -1;
    const u32 n = (u32)n64;

    // The data in file order of components: 24-bit pixels as B, G, R; 32-bit
    // pixels cut to their first three bytes.
    const u8 *data = image->pixels;
    u8 *copy = nullptr;
    if (d == 15)
        d = 16;
    if (d == 24 || d == 32) {
        copy = (u8 *)g_sys.heap->Alloc(n * 3);
        if (!copy)
            return -1;
        if (d == 24)
            img_SwapRB24(copy, image->pixels, n);
        else
            img_ConvertPixels(copy, nullptr, 3, image->pixels, nullptr, 4, n, &g_fixedPixelLayout);
        data = copy;
        d = 24;
    }
    // Rows are stepped by this computed length and bytesPerRow is not consulted, so the image's
    // rows must be packed without gaps.
    const u32 rowBytes = image->width * (u32)d / 8;
    // From 0 to 3 bytes: a 15-byte row gets 1, a 16-byte row none.
    const u32 pad = ((rowBytes + 3) & ~3u) - rowBytes;
    // 1078 is the 54 header bytes plus 256 table entries of 4 bytes.
    const u32 dataOffset = d == 8 ? 1078 : 54;
    const u32 imageBytes = (rowBytes + pad) * image->height;

    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle h = disk->Open(name, "wb");
    if (!h) {
        if (copy)
            g_sys.heap->Free(copy);
        return -1;
    }
    u8 header[54];
    // Fields not set below stay zero, among them the compression field, where zero means
    // uncompressed.
    memset(header, 0, sizeof header);
    header[0] = 'B';
    header[1] = 'M';
    bmp_Put32(header + 2, dataOffset + imageBytes);
    bmp_Put32(header + 10, dataOffset);
    bmp_Put32(header + 14, 40);
    bmp_Put32(header + 18, image->width);
    // A positive height declares the rows bottom-up, which the write loop below must match.
    bmp_Put32(header + 22, image->height);
    bmp_Put16(header + 26, 1);
    bmp_Put16(header + 28, (u32)d);
    bmp_Put32(header + 38, 1);
    bmp_Put32(header + 42, 1);
    bmp_Put32(header + 46, d == 8 ? 256 : 0);
    bool ok = bmp_Write(h, header, sizeof header);
    if (ok && d == 8) {
        u8 table[1024];
        for (u32 i = 0; i < 256; i++) {
            table[i * 4] = image->palette[i * 3 + 2];
            table[i * 4 + 1] = image->palette[i * 3 + 1];
            table[i * 4 + 2] = image->palette[i * 3];
            table[i * 4 + 3] = 0;
        }
        ok = bmp_Write(h, table, sizeof table);
    }
    static const u8 zeros[4] = {0, 0, 0, 0};
    // Testing before decrementing lets the unsigned y run from height - 1 down to 0 and stop
    // there.
    for (u32 y = image->height; ok && y-- > 0;) {
        ok = bmp_Write(h, data + (size_t)y * rowBytes, rowBytes) && bmp_Write(h, zeros, pad);
    }
    // Flush is optional in a driver; where present, its failure fails the save.
    if (ok && disk->Flush && disk->Flush(h) != 0)
        ok = false;
    // Reached after failed writes as well, so the handle and copy are released, but a partly
    // written file stays on disk.
    disk->Close(h);
    if (copy)
        g_sys.heap->Free(copy);
    return ok ? 0 : -1;
}

void imgbmp_Register(void) { codec_Register("bmp", imgbmp_Load, imgbmp_Save, "BMP"); }
