// The generated lookup textures of the pixel programs: the normalisation
// cube map, the specular ramps and the two-dimensional tables. Each is
// computed once per key with the image filter, uploaded and shared through
// the resource cache under the hash of its generator's name and parameters.
#include "texture_internal.h"

#include "orq_string.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

namespace {

// A 32-bit image header of w x h texels without pixels.
Image header(u32 w, u32 h)
{
    Image image;
    memset(&image, 0, sizeof image);
    image.width = w;
    image.height = h;
    image.bitsPerPixel = 32;
    image.bytesPerRow = 4 * w;
    image.size = 4 * w * h;
    return image;
}

void fill(float colour[4], float v) { colour[0] = colour[1] = colour[2] = colour[3] = v; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The frame every flat generator shares: the cached texture of the key, or
// the image computed by fn, uploaded and entered in the cache.
i32 generate(Material *m, u32 key, Image image, ImageFilterFn fn, void *user, u32 flags)
{
    TextureRecord *record = texture_SlotRecord(m, flags);
    RenderDriver *d = texture_Driver();
    if (!record || !d || !d->CreateTexture)
        return -1;
    if (texture_ShareCached(key, record))
        return 0;
    image.pixels = (u8 *)g_sys.memory->Alloc(image.size ? image.size : 1);
    if (!image.pixels)
        return -1;
    img_Filter(&image, fn, user);
    const i32 result = d->CreateTexture(record, &image, flags);
    g_sys.memory->Free(image.pixels);
    if (result == 0 && record->handle)
        texture_CacheInsert(record->handle, key);
    return result;
}

void ORQ_CALL cubeTexel(float colour[4], const float uv[2], const float *, void *user)
{
    const i32 face = *(const i32 *)user;
    float d[4];
    proc_CubeDirection(face, 2.0f * uv[0] - 1.0f, 2.0f * uv[1] - 1.0f, d);
    colour[0] = (d[0] + 1.0f) * 0.5f;
    colour[1] = (d[1] + 1.0f) * 0.5f;
    colour[2] = (d[2] + 1.0f) * 0.5f;
    colour[3] = 1.0f;
}

void ORQ_CALL nhxkTexel(float colour[4], const float uv[2], const float *, void *user)
{
    const float W = (float)*(const u32 *)user;
    const float u = uv[0], v = uv[1];
    if (u == 0.0f || W <= 2.0f) {
        fill(colour, 0.0f);
        return;
    }
    const float a = (u - 0.5f / W) * W / (W - 1.0f);
    const float k = powf(v + 1.0f, 7.0f);
    fill(colour, clamp01((0.9f * v * v + 0.1f) * powf(a, k)));
}

void ORQ_CALL nhhhTexel(float colour[4], const float uv[2], const float *, void *user)
{
    const float e = *(const float *)user;
    const float value = powf(uv[0] * proc_FastRsqrt(uv[1]), e);
    fill(colour, value < 1.0f ? value : 1.0f);
}

void ORQ_CALL powerTexel(float colour[4], const float uv[2], const float *, void *user)
{
    fill(colour, powf(uv[0], *(const float *)user));
}

void ORQ_CALL sinTanTexel(float colour[4], const float uv[2], const float *, void *)
{
    colour[0] = sinf(uv[0]) * tanf(uv[1]);
}

} // namespace

float proc_FastRsqrt(float x)
{
    u32 bits;
    memcpy(&bits, &x, 4);
    bits = 0x5f3759dfu - (bits >> 1);
    float r;
    memcpy(&r, &bits, 4);
    r = r * (1.5f - 0.5f * x * r * r);
    r = r * (1.5f - 0.5f * x * r * r);
    return r;
}

void proc_CubeDirection(i32 face, float s, float t, float out[4])
{
    float x, y, z;
    switch (face) {
    case 0: x = 1.0f, y = -t, z = -s; break;
    case 1: x = -1.0f, y = -t, z = s; break;
    case 2: x = s, y = 1.0f, z = t; break;
    case 3: x = s, y = -1.0f, z = -t; break;
    case 4: x = s, y = -t, z = 1.0f; break;
    default: x = -s, y = -t, z = -1.0f; break;
    }
    const float length = sqrtf(x * x + y * y + z * z);
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0.0f;
}

i32 proc_CubeNormalizer(Material *m, u32 width, u32 height, u32 flags)
{
    TextureRecord *record = texture_SlotRecord(m, flags);
    RenderDriver *d = texture_Driver();
    if (!record || !d || !d->CreateTexture)
        return -1;
    const u32 key = str_FormatHash("?cubenorm_%dx%d", width, height);
    if (texture_ShareCached(key, record))
        return 0;
    Image image = header(width, height);
    // Without the empty cube map there is nothing to fill: say so, and keep
    // the cache free of an entry that holds no texture.
    if (d->CreateTexture(record, &image, flags | TEX_CUBE_MAP) != 0 || !record->handle)
        return -1;
    image.pixels = (u8 *)g_sys.memory->Alloc(image.size ? image.size : 1);
    if (image.pixels) {
        for (i32 face = 0; face < 6; face++) {
            img_Filter(&image, cubeTexel, &face);
            d->CreateTexture(record, &image, TEX_CUBE_FACE | TEX_CUBE_MAP | (u32)face);
        }
        g_sys.memory->Free(image.pixels);
    }
    texture_CacheInsert(record->handle, key);
    return 0;
}

i32 proc_NHxK(Material *m, u32 width, u32 height, u32 flags)
{
    u32 w = width;
    return generate(m, str_FormatHash("?NHxK_%dx%dx", width, height), header(width, height), nhxkTexel, &w, flags);
}

i32 proc_NHHH(Material *m, u32 width, u32 height, float exponent, u32 flags)
{
    return generate(m, str_FormatHash("?nHHH_%dx%dx%f", width, height, (double)exponent), header(width, height),
                    nhhhTexel, &exponent, flags);
}

i32 proc_Power(Material *m, u32 width, float exponent, u32 flags)
{
    return generate(m, str_FormatHash("?power_%d^%f", width, (double)exponent), header(width, 1), powerTexel, &exponent,
                    flags);
}

i32 proc_SinTan(Material *m, u32 width, u32 height, u32 flags)
{
    // Keyed by the size alone: the table has no other parameter.
    Image image = header(width, height);
    image.format = IMG_FORMAT_FLOAT;
    return generate(m, str_FormatHash("?nSinTan_%dx%d", width, height), image, sinTanTexel, nullptr, flags);
}
