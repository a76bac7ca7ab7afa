// Pixel layouts and the pixel-run converters. The converters work on bare
// runs of pixels and read nothing but their arguments, so the renderer
// plug-ins compile them in from the same source (engine/system/pixel_convert.cpp).
//
// Byte widths of a pixel run: 1 palette index or grey level, 2 packed 16-bit
// word, 3 bytes R, G, B, 4 bytes R, G, B, A, 8 four half floats, 12 three
// floats, 16 four floats. A palette is 768 bytes: 256 entries of R, G, B.
#ifndef ORQ_PIXEL_H
#define ORQ_PIXEL_H

#include "orq_types.h"

// Bit layout of a packed pixel: how many bits each component has and where
// its lowest bit sits. Component 0 is red, 1 green, 2 blue, 3 alpha. The
// display state carries the display's layout as these same eight bytes.
struct PixelLayout {
    u8 redBits;  // 0..8
    u8 redShift; // 0..31
    u8 greenBits;
    u8 greenShift;
    u8 blueBits;
    u8 blueShift;
    u8 alphaBits;
    u8 alphaShift;
};

ORQ_CHECK_SIZE(PixelLayout, 8);

// The one pack and unpack of a pixel component, used by the host, the
// display drivers and the renderer plug-ins alike. A component of no bits,
// or shifted past the word, is 0. A component of up to 8 bits widens to 8
// with zero low bits; a wider one (a 10-bit channel) gives its top 8 bits,
// so that full intensity stays 255 at every width.
static inline u32 pix_Unpack(u32 word, u32 bits, u32 shift)
{
    if (bits == 0 || shift >= 32)
        return 0;
    if (bits > 32 - shift)
        bits = 32 - shift;
    const u32 field = (word >> shift) & (bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
    return bits <= 8 ? field << (8 - bits) : (field >> (bits - 8)) & 0xFF;
}

// An 8-bit value placed into a component of bits bits at shift of a packed
// word (the inverse of pix_Unpack): the value's top bits for a narrow
// component, the value with zero low bits for a wide one. Both treat a
// component that runs past the top of the word as only the bits inside it.
static inline u32 pix_Pack(u32 v, u32 bits, u32 shift)
{
    if (bits == 0 || shift >= 32)
        return 0;
    if (bits > 32 - shift)
        bits = 32 - shift;
    v &= 0xFF;
    return (bits <= 8 ? v >> (8 - bits) : v << (bits - 8)) << shift;
}

// The layout of conversions not aimed at the display: R 8 bits at shift 0,
// G 8 at 8, B 8 at 16, A 8 at 24 (bytes R, G, B, A in memory).
extern const PixelLayout g_fixedPixelLayout;

// Converts n pixels of srcBytes each into dstBytes each (table of supported
// pairs in pixel_convert.cpp). The caller allocates dst; a 4-byte source
// converted to 1 byte needs 2n bytes (the indices, then the alpha plane).
// Pairs that are not supported write nothing. A null layout means the fixed
// layout. Returns dst.
void *img_ConvertPixels(void *dst, u8 *dstPalette, i32 dstBytes, const void *src, const u8 *srcPalette, i32 srcBytes,
                        u32 n, const PixelLayout *layout);

// Converts n pixels (byte widths 1 to 4) to grey levels of dstBytes each.
// From a 1-byte source with a destination palette, that palette is then
// filled with the grey ramp. Returns dst.
void *img_ConvertGrey(void *dst, u8 *dstPalette, i32 dstBytes, const void *src, const u8 *srcPalette, i32 srcBytes,
                      u32 n, const PixelLayout *layout);

// 1 when img_ConvertPixels / img_ConvertGrey write anything for the pair.
i32 img_ConvertSupported(i32 dstBytes, i32 srcBytes);
i32 img_GreySupported(i32 dstBytes, i32 srcBytes);

// Builds a palette of at most 256 colours from the 3-byte colours read every
// stride bytes from src, writes one index per pixel into dstIndices and
// returns the number of colours kept. Not reentrant (static histogram).
u32 img_Quantize(u8 *dstIndices, u8 *palette, const u8 *src, u32 n, u32 stride);

// Index 0..255 of the palette entry nearest to rgb (squared distance; ties
// keep the lowest index).
u32 img_NearestColour(const u8 rgb[3], const u8 *palette);

// IEEE single (as its bit pattern) to half precision.
u16 img_FloatToHalf(u32 floatBits);
// count floats to halves; values equal to 0.0 of either sign give 0.
void img_FloatsToHalves(u32 count, const float *src, u16 *dst);

// Entry i of n (n >= 2) = (v, v, v) with v = i * 255 / (n - 1).
void img_GreyPalette(u8 *palette, i32 n);

// dst[i] = byte 3 of the 4-byte pixel i.
void img_ExtractAlpha(u8 *dst, const u8 *src4, u32 n);

// Copy n pixels exchanging bytes 0 and 2; dst may equal src.
void img_SwapRB32(void *dst, const void *src, u32 n);
void img_SwapRB24(void *dst, const void *src, u32 n);

// Bytes 0..2 of each 4-byte pixel = byte * byte 3 >> 8, then byte 3 = 0.
void img_PremultiplyAlpha(u8 *pixels4, u32 n);

#endif
