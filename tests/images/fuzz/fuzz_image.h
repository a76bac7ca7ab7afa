// Shared set-up of the image-reader fuzzers: the input is served by a small
// read-only file system over the fuzzer's buffer (made current before the
// codecs are registered, so the JPEG codec records it too). Hostile headers
// meet the loader's own image limit, as in the program.
#ifndef FUZZ_IMAGE_H
#define FUZZ_IMAGE_H

#include "fileio.h"
#include "fuzz_fs.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"

#include <stdint.h>
#include <string.h>

// Loads the input through the named codec with the given flags and frees
// whatever it made.
static void fuzz_LoadImage(const uint8_t *data, size_t size, const char *name, u32 flags)
{
    if (fuzzfs_Start()) {
        imgjpg_Register();
        imgpng_Register();
        imgbmp_Register();
    }
    if (size > 0xFFFFFFFu)
        return;
    fuzzfs_Serve(data, size);
    Image image;
    i32 result = img_Load(&image, name, flags);
    // Touch the first and last byte of the block its depth describes (a
    // conversion changes the depth but leaves size as the codec set it).
    u64 bytes = (u64)image.width * image.height * (image.bitsPerPixel < 8 ? 1 : (u32)(image.bitsPerPixel + 1) / 8);
    if (result == 0 && image.pixels && bytes) {
        volatile u8 sink = image.pixels[0];
        sink = image.pixels[bytes - 1];
        (void)sink;
    }
    img_Free(&image, -1);
}

// Flags for one run, taken from the input's last byte: decoding always,
// plus a few of the conversions.
static u32 fuzz_Flags(const uint8_t *data, size_t size)
{
    static const u32 choices[8] = {0x1, 0x1, 0x5, 0x81, 0x101, 0x1001, 0x1101, 0x41};
    return size ? choices[data[size - 1] & 7] : 0x1;
}

#endif
