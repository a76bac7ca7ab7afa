// The span kernels with SSE2 integer instructions, four pixels a step: four
// signed depth compares at once, the masks selecting new depth and colour.
#include "sw_driver.h"

#include <emmintrin.h>

namespace {

inline __m128i testQuad(i32 *depth, __m128i z)
{
    const __m128i stored = _mm_loadu_si128((const __m128i *)depth);
    const __m128i pass = _mm_cmpgt_epi32(z, stored);
    _mm_storeu_si128((__m128i *)depth, _mm_or_si128(_mm_and_si128(pass, z), _mm_andnot_si128(pass, stored)));
    return pass;
}

inline __m128i firstQuad(i32 z, i32 dz)
{
    const u32 a = (u32)z, d = (u32)dz;
    return _mm_set_epi32((i32)(a + 3 * d), (i32)(a + 2 * d), (i32)(a + d), (i32)a);
}

template <typename Pixel>
void tail(Pixel *p, i32 *depth, i32 z, i32 dz, i32 i, i32 n, u32 colour)
{
    for (; i < n; i++) {
        const u32 zz = (u32)z + (u32)dz * (u32)i;
        if (!depth)
            p[i] = (Pixel)colour;
        else if (depth[i] < (i32)zz) {
            depth[i] = (i32)zz;
            p[i] = (Pixel)colour;
        }
    }
}

void flat32(u32 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour)
{
    i32 i = 0;
    const __m128i c = _mm_set1_epi32((i32)colour);
    if (!depth) {
        for (; i + 4 <= n; i += 4)
            _mm_storeu_si128((__m128i *)(p + i), c);
    } else {
        __m128i zv = firstQuad(z, dz);
        const __m128i step = _mm_set1_epi32((i32)((u32)dz * 4u));
        for (; i + 4 <= n; i += 4) {
            const __m128i pass = testQuad(depth + i, zv);
            const __m128i old = _mm_loadu_si128((const __m128i *)(p + i));
            _mm_storeu_si128((__m128i *)(p + i), _mm_or_si128(_mm_and_si128(pass, c), _mm_andnot_si128(pass, old)));
            zv = _mm_add_epi32(zv, step);
        }
    }
    tail<u32>(p, depth, z, dz, i, n, colour);
}

void flat16(u16 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour)
{
    i32 i = 0;
    const __m128i c = _mm_set1_epi16((i16)colour);
    if (!depth) {
        for (; i + 8 <= n; i += 8)
            _mm_storeu_si128((__m128i *)(p + i), c);
    } else {
        __m128i zv = firstQuad(z, dz);
        const __m128i step = _mm_set1_epi32((i32)((u32)dz * 4u));
        for (; i + 4 <= n; i += 4) {
            const __m128i pass = _mm_packs_epi32(testQuad(depth + i, zv), _mm_setzero_si128());
            const __m128i old = _mm_loadl_epi64((const __m128i *)(p + i));
            _mm_storel_epi64((__m128i *)(p + i), _mm_or_si128(_mm_and_si128(pass, c), _mm_andnot_si128(pass, old)));
            zv = _mm_add_epi32(zv, step);
        }
    }
    tail<u16>(p, depth, z, dz, i, n, colour);
}

} // namespace

const SoftSpanKernels sw_kernelsSse2 = {"sse2", flat16, flat32};
