// Image operations: nearest and bilinear resizing in 16.16 fixed point,
// quarter turns of square images, rectangle copies and filling an image
// from a colour function.
#include "image.h"

#include <math.h>
#include <string.h>

#include "memory_interface.h"
#include "system_context.h"

// Gives dst a block of bytes per pixel for its size unless it has one;
// false when it has none afterwards.
static bool img_EnsurePixels(Image *dst, u32 bytes)
{
    // A block that is already there is kept without a size check, so a caller that supplies one
    // must make it large enough.
    if (dst->pixels)
        return true;
    // Worked out in 64 bits so that a total beyond the allocator's 32-bit size is refused instead
    // of wrapping to a small block.
    u64 total = (u64)bytes * dst->width * dst->height;
    if (total > 0xFFFFFFFFu)
        return false;
    dst->pixels = (u8 *)g_sys.memory->Alloc((u32)total);
    return dst->pixels != nullptr;
}

// Takes for each destination pixel the source pixel at the whole part of a 16.16 position. The
// caller sets dst's width and height first; dst takes over src's depth.
void img_ResizeNearest(const Image *src, Image *dst)
{
    const u32 W = src->width, H = src->height, w = dst->width, h = dst->height;
    const u32 B = (u32)src->bitsPerPixel / 8;
    dst->bitsPerPixel = src->bitsPerPixel;
    if (!img_EnsurePixels(dst, B))
        return;
    // Equal sizes are copied before the width check below, so this path also serves pixels wider
    // than 4 bytes.
    if (w == W && h == H) {
        memcpy(dst->pixels, src->pixels, (size_t)B * w * h);
        return;
    }
    // A zero width or height must leave here, as the steps below divide by both.
    if (B < 1 || B > 4 || w == 0 || h == 0)
        return;
    // The steps are rounded down, so the last position stays inside the source. Going from 4 to 8
    // columns the step is 0x8000 and the columns read are 0, 0, 1, 1, 2, 2, 3, 3.
    const u64 stepX = ((u64)W << 16) / w, stepY = ((u64)H << 16) / h;
    const size_t srcRow = (size_t)W * B, dstRow = (size_t)w * B;
    for (u32 j = 0; j < h; j++) {
        const u8 *in = src->pixels + (size_t)((j * stepY) >> 16) * srcRow;
        u8 *out = dst->pixels + (size_t)j * dstRow;
        u64 fx = 0;
        // The pixel width is chosen once per row, which keeps the test out of the inner loops.
        switch (B) {
        case 1:
            for (u32 i = 0; i < w; i++, fx += stepX)
                out[i] = in[fx >> 16];
            break;
        case 2:
            for (u32 i = 0; i < w; i++, fx += stepX)
                memcpy(out + i * 2, in + (fx >> 16) * 2, 2);
            break;
        case 3:
            for (u32 i = 0; i < w; i++, fx += stepX) {
                const u8 *p = in + (fx >> 16) * 3;
                out[i * 3] = p[0];
                out[i * 3 + 1] = p[1];
                out[i * 3 + 2] = p[2];
            }
            break;
        default:
            for (u32 i = 0; i < w; i++, fx += stepX)
                memcpy(out + i * 4, in + (fx >> 16) * 4, 4);
            break;
        }
    }
}

// One bilinear blend of an 8-bit component with the four weights (each
// product shifted on its own, the sum kept in 8 bits).
static inline u8 img_Blend(const u32 wt[4], u32 p00, u32 p01, u32 p10, u32 p11)
{
    // The weights add up to less than 65536, so the sum cannot pass 255 and the cast loses
    // nothing. Rounding down does cost a little: with both fractions 0 the first weight is 65534,
    // and 255 comes out as 254.
    return (u8)(((wt[0] * p00) >> 16) + ((wt[1] * p01) >> 16) + ((wt[2] * p10) >> 16) + ((wt[3] * p11) >> 16));
}

// Blends the four source pixels around each destination position, weighted by the fractions of its
// 16.16 coordinates. As in img_ResizeNearest, dst's width and height are inputs.
void img_Resize(const Image *src, Image *dst)
{
    const u32 B = (u32)src->bitsPerPixel / 8;
    // Pixels of less than 16 bits are picked, not blended, so no value appears that the source did
    // not have.
    if (B < 2) {
        img_ResizeNearest(src, dst);
        return;
    }
    const u32 W = src->width, H = src->height, w = dst->width, h = dst->height;
    dst->bitsPerPixel = src->bitsPerPixel;
    if (!img_EnsurePixels(dst, B))
        return;
    if (w == W && h == H) {
        memcpy(dst->pixels, src->pixels, (size_t)B * w * h);
        return;
    }
    // Besides the divisions by w and h, the neighbour lookups take remainders by W and H, so none
    // of the four may be zero.
    if (B > 4 || w == 0 || h == 0 || W == 0 || H == 0)
        return;
    const u64 stepX = ((u64)W << 16) / w, stepY = ((u64)H << 16) / h;
    const size_t srcRow = (size_t)W * B, dstRow = (size_t)w * B;
    const PixelLayout *l = img_DisplayLayout();

    // The source column pair and horizontal fraction of every destination
    // column, worked out once.
    u32 *columns = (u32 *)g_sys.heap->Alloc(w * 3 * sizeof(u32));
    if (!columns)
        return;
    for (u32 i = 0; i < w; i++) {
        u64 fx = i * stepX;
        u32 x0 = (u32)(fx >> 16);
        columns[i * 3] = x0 * B;
        // The right neighbour of the last column is column 0, which keeps the read inside the row
        // and blends the edge with the opposite side. From 4 to 8 columns, column 7 lies at
        // 0x38000: source column 3, neighbour 0, fraction 0x8000.
        columns[i * 3 + 1] = ((x0 + 1) % W) * B;
        columns[i * 3 + 2] = (u32)(fx & 0xFFFF);
    }
    for (u32 j = 0; j < h; j++) {
        const u64 fy = j * stepY;
        // The row below the last one wraps to row 0 in the same way.
        const u32 y0 = (u32)(fy >> 16), y1 = (y0 + 1) % H, ay = (u32)(fy & 0xFFFF);
        const u8 *row0 = src->pixels + (size_t)y0 * srcRow;
        const u8 *row1 = src->pixels + (size_t)y1 * srcRow;
        u8 *out = dst->pixels + (size_t)j * dstRow;
        for (u32 i = 0; i < w; i++, out += B) {
            const u32 ax = columns[i * 3 + 2];
            // Fractions are taken from 65535, not 65536, so that the products fit in 32 bits. With
            // ax and ay both 0x8000 the weights are 16383, 16383, 16383 and 16384.
            const u32 wt[4] = {(65535 - ax) * (65535 - ay) >> 16, ax * (65535 - ay) >> 16, (65535 - ax) * ay >> 16,
                               (u32)(((u64)ax * ay) >> 16)};
            const u8 *p00 = row0 + columns[i * 3], *p01 = row0 + columns[i * 3 + 1];
            const u8 *p10 = row1 + columns[i * 3], *p11 = row1 + columns[i * 3 + 1];
            // Components of a 16-bit pixel do not fall on byte borders, so they are unpacked,
            // blended as 8-bit values and packed again. The source words are read in the display's
            // layout.
            if (B == 2) {
                u32 q[4];
                u16 word;
                memcpy(&word, p00, 2);
                q[0] = word;
                memcpy(&word, p01, 2);
                q[1] = word;
                memcpy(&word, p10, 2);
                q[2] = word;
                memcpy(&word, p11, 2);
                q[3] = word;
                u32 packed = 0;
                const u8 bits[3] = {l->redBits, l->greenBits, l->blueBits};
                const u8 shifts[3] = {l->redShift, l->greenShift, l->blueShift};
                for (u32 c = 0; c < 3; c++) {
                    u8 v = img_Blend(wt, pix_Unpack(q[0], bits[c], shifts[c]), pix_Unpack(q[1], bits[c], shifts[c]),
                                     pix_Unpack(q[2], bits[c], shifts[c]), pix_Unpack(q[3], bits[c], shifts[c]));
                    packed |= pix_Pack(v, bits[c], shifts[c]);
                }
                word = (u16)packed;
                memcpy(out, &word, 2);
            } else {
                // Each byte is blended alike, a fourth one included, so the colour order does not
                // matter here.
                for (u32 c = 0; c < B; c++)
                    out[c] = img_Blend(wt, p00[c], p01[c], p10[c], p11[c]);
            }
        }
    }
    g_sys.heap->Free(columns);
}

// Pixel (x, y) of a square image of side N turned by a quarter, copied from
// in to out; left turns counter-clockwise, right turns clockwise.
static void img_Turn(const u8 *in, u8 *out, u32 N, u32 B, bool left)
{
    for (u32 y = 0; y < N; y++) {
        for (u32 x = 0; x < N; x++) {
            // Turning left, the top-left pixel comes from the source's top right corner (N - 1,
            // 0); turning right, from its bottom left corner (0, N - 1). The two blocks must not
            // overlap, since pixels are still read after others are written.
            u32 sx = left ? N - 1 - y : y;
            u32 sy = left ? x : N - 1 - x;
            memcpy(out + ((size_t)y * N + x) * B, in + ((size_t)sy * N + sx) * B, B);
        }
    }
}

// Turns src into dst, or in place through a temporary block when both are the same image. An
// unsuitable image or a failed allocation returns without a turn and without a report.
static void img_Rotate(Image *src, Image *dst, bool left)
{
    const u32 N = src->width;
    const u32 B = (u32)src->bitsPerPixel / 8;
    // Only square images of these byte widths turn.
    if (src->height != N || !(B == 1 || B == 2 || B == 3 || B == 4 || B == 12) || !src->pixels)
        return;
    const u64 total = (u64)B * N * N;
    if (total > 0xFFFFFFFFu)
        return;
    // The test compares the Image objects, so two different images must not share one pixel block.
    if (src == dst) {
        u8 *temp = (u8 *)g_sys.heap->Alloc((u32)total);
        if (!temp)
            return;
        img_Turn(src->pixels, temp, N, B, left);
        // The copy back is held to src's size when that is set and smaller than the full square; a
        // size of 0 counts as not set.
        memcpy(src->pixels, temp, src->size && src->size < total ? src->size : (size_t)total);
        g_sys.heap->Free(temp);
        return;
    }
    if (!dst->pixels) {
        dst->pixels = (u8 *)g_sys.memory->Alloc((u32)total);
        if (!dst->pixels)
            return;
    }
    img_Turn(src->pixels, dst->pixels, N, B, left);
    // These are set only after the turn, so the early returns leave dst's description as it was.
    dst->width = src->height;
    dst->height = src->width;
    dst->bitsPerPixel = src->bitsPerPixel;
}

void img_RotateLeft(Image *src, Image *dst) { img_Rotate(src, dst, true); }

void img_RotateRight(Image *src, Image *dst) { img_Rotate(src, dst, false); }

// Fills dst from its top left corner with the part of src that starts at (x, y), cut at src's
// right and bottom edges. What lies beyond the cut keeps its old content. Bytes are copied
// unconverted, so both images need the same depth, and dst's size, height and bytesPerRow must be
// set beforehand.
void img_CopyRect(const Image *src, Image *dst, u32 x, u32 y)
{
    if (!dst->pixels) {
        dst->pixels = (u8 *)g_sys.memory->Alloc(dst->size);
        if (!dst->pixels)
            return;
    }
    const u32 B = (u32)src->bitsPerPixel / 8;
    // This keeps the subtractions below from going under zero; the 64-bit product keeps a large x
    // from wrapping past the test.
    if (y >= src->height || (u64)B * x >= src->bytesPerRow)
        return;
    u32 rows = src->height - y < dst->height ? src->height - y : dst->height;
    u32 srcAvail = src->bytesPerRow - B * x;
    // With 4-byte pixels, a source row of 100 bytes and x = 20, 20 bytes remain; a destination row
    // of 32 bytes receives just those 20.
    u32 bytes = srcAvail < dst->bytesPerRow ? srcAvail : dst->bytesPerRow;
    const u8 *in = src->pixels + (size_t)B * x + (size_t)src->bytesPerRow * y;
    u8 *out = dst->pixels;
    for (u32 r = 0; r < rows; r++, in += src->bytesPerRow, out += dst->bytesPerRow)
        memcpy(out, in, bytes);
}

// (int)(v * 255.0) truncated toward zero; out-of-range values and NaN are
// held to the range of an int first.
static inline u8 img_FilterByte(float v)
{
    double d = (double)v * 255.0;
    // Only NaN differs from itself.
    if (!(d == d))
        return 0;
    if (d >= 2147483647.0)
        d = 2147483647.0;
    if (d <= -2147483648.0)
        d = -2147483648.0;
    // The low 8 bits are kept, not a clamped value: 1.0 gives 255, but 2.0 gives 510, stored as
    // 254.
    return (u8)(i32)d;
}

// Calls back for every pixel, row by row, and stores the colour in place. Rows are taken as packed
// without padding, since p simply runs on.
void img_Filter(Image *image, ImageFilterFn callback, void *user)
{
    if (!image->pixels || !callback)
        return;
    const i32 d = image->bitsPerPixel;
    const bool floats = d == 32 && image->format == IMG_FORMAT_FLOAT;
    if (d != 8 && d != 24 && d != 32)
        return;
    const u32 W = image->width, H = image->height;
    // A single column or row spans the whole texture: its step is 1.
    const float texel[2] = {W > 1 ? 1.0f / (float)(W - 1) : 1.0f, H > 1 ? 1.0f / (float)(H - 1) : 1.0f};
    const u32 B = (u32)d / 8;
    u8 *p = image->pixels;
    for (u32 y = 0; y < H; y++) {
        for (u32 x = 0; x < W; x++, p += B) {
            float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // The coordinates reach both 0 and 1: with W = 5 the step is 0.25 and x = 4 gives 1.0.
            const float uv[2] = {(float)x * texel[0], (float)y * texel[1]};
            callback(colour, uv, texel, user);
            // A float image has one component, so only colour[0] is stored, unscaled.
            if (floats) {
                memcpy(p, &colour[0], 4);
                continue;
            }
            for (u32 c = 0; c < B; c++)
                p[c] = img_FilterByte(colour[c]);
        }
    }
}
