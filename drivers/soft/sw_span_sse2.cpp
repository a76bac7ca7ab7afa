// The span kernels with SSE2 integer instructions, four pixels a step: four
// signed depth compares at once, the masks selecting new depth and colour.
#include "sw_fill32.h"

#include <emmintrin.h>

namespace {

// Tests four pixels and returns a mask with all bits set in each passing lane. All four depths are
// written back, failing ones with their old value, so four entries must exist at depth.
inline __m128i testQuad(i32 *depth, __m128i z)
{
    const __m128i stored = _mm_loadu_si128((const __m128i *)depth);
    // The compare is signed and strict: an equal depth fails, as in the scalar loop.
    const __m128i pass = _mm_cmpgt_epi32(z, stored);
    _mm_storeu_si128((__m128i *)depth, _mm_or_si128(_mm_and_si128(pass, z), _mm_andnot_si128(pass, stored)));
    return pass;
}

// Depths of the first four pixels, the leftmost in the lowest lane: z = 100 and dz = -3 give 100,
// 97, 94, 91. Unsigned sums let overflow wrap.
inline __m128i firstQuad(i32 z, i32 dz)
{
    const u32 a = (u32)z, d = (u32)dz;
    return _mm_set_epi32((i32)(a + 3 * d), (i32)(a + 2 * d), (i32)(a + d), (i32)a);
}

// Finishes the pixels left over from the vector loops: up to 3, or up to 7 after the 16-bit loop
// without depth.
template <typename Pixel>
void tail(Pixel *p, i32 *depth, i32 z, i32 dz, i32 i, i32 n, u32 colour)
{
    for (; i < n; i++) {
        // Computed from the span's start, which modulo 2^32 equals the depth the lanes would have
        // reached by adding steps.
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
            // Signed packing turns the 32-bit masks -1 and 0 into 16-bit -1 and 0, so each lane
            // matches one pixel; only the low four lanes are used.
            const __m128i pass = _mm_packs_epi32(testQuad(depth + i, zv), _mm_setzero_si128());
            const __m128i old = _mm_loadl_epi64((const __m128i *)(p + i));
            _mm_storel_epi64((__m128i *)(p + i), _mm_or_si128(_mm_and_si128(pass, c), _mm_andnot_si128(pass, old)));
            zv = _mm_add_epi32(zv, step);
        }
    }
    tail<u16>(p, depth, z, dz, i, n, colour);
}

// The per-channel operations: four channels in four 16-bit lanes of one
// register, multiplied, shifted and packed back with unsigned saturation.
inline __m128i widen(u32 a) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128((i32)a), _mm_setzero_si128()); }
inline u32 narrow(__m128i v) { return (u32)_mm_cvtsi128_si32(_mm_packus_epi16(v, _mm_setzero_si128())); }
// 255 * 255 = 65025 still fits a 16-bit lane but sets its top bit, so the shift must be logical.
// The result is 254, not 255.
inline __m128i product(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }

struct Sse2Ops {
    static u32 mul(u32 a, u32 b) { return narrow(product(widen(a), widen(b))); }
    static u32 mulAddSat(u32 a, u32 b, u32 k)
    {
        return narrow(_mm_adds_epu16(product(widen(a), widen(b)), _mm_set1_epi16((i16)k)));
    }
    static u32 addSat(u32 a, u32 k)
    {
        return (u32)_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128((i32)a), _mm_set1_epi8((char)k)));
    }
    // Each product is shifted before the sum: s = 200, d = 100, a = 128 give 100 + 49 = 149.
    static u32 over(u32 s, u32 d, u32 a)
    {
        return narrow(_mm_adds_epu16(product(widen(s), _mm_set1_epi16((i16)a)),
                                     product(widen(d), _mm_set1_epi16((i16)(255 - a)))));
    }
    static u32 weighted(const u32 t[4], const u32 w[4])
    {
        __m128i sum = _mm_setzero_si128();
        // Each weight scales all four channels of its texel; four weights of 64 over channels of
        // 200 add 50 each and give 200 again.
        for (int k = 0; k < 4; k++)
            sum = _mm_adds_epu16(sum, product(widen(t[k]), _mm_set1_epi16((i16)w[k])));
        return narrow(sum);
    }
};

} // namespace

const SoftSpanKernels sw_kernelsSse2 = swfill::makeKernels<Sse2Ops>("sse2", flat16, flat32);
