// The span kernels with MMX integer instructions, two pixels a step: the
// depth test compares two signed depths at once and the masks select the
// new depth and colour. Every routine ends with EMMS, because the set-up
// code that runs next uses the x87 registers that MMX shares.
#include "sw_fill32.h"

#include <mmintrin.h>
#include <string.h>

namespace {

inline __m64 load64(const void *p)
{
    __m64 v;
    memcpy(&v, p, 8);
    return v;
}

inline void store64(void *p, __m64 v) { memcpy(p, &v, 8); }

// Depth test of two pixels: the mask of the passing ones; stores their depth.
inline __m64 testPair(i32 *depth, __m64 z)
{
    const __m64 stored = load64(depth);
    const __m64 pass = _mm_cmpgt_pi32(z, stored);
    store64(depth, _mm_or_si64(_mm_and_si64(pass, z), _mm_andnot_si64(pass, stored)));
    return pass;
}

void flat32(u32 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour)
{
    i32 i = 0;
    const __m64 c = _mm_set1_pi32((i32)colour);
    if (!depth) {
        for (; i + 2 <= n; i += 2)
            store64(p + i, c);
    } else {
        __m64 zv = _mm_set_pi32((i32)((u32)z + (u32)dz), z);
        const __m64 step = _mm_set1_pi32((i32)((u32)dz * 2u));
        for (; i + 2 <= n; i += 2) {
            const __m64 pass = testPair(depth + i, zv);
            const __m64 old = load64(p + i);
            store64(p + i, _mm_or_si64(_mm_and_si64(pass, c), _mm_andnot_si64(pass, old)));
            zv = _mm_add_pi32(zv, step);
        }
    }
    _mm_empty();
    if (i < n) {
        const u32 zz = (u32)z + (u32)dz * (u32)i;
        if (!depth)
            p[i] = colour;
        else if (depth[i] < (i32)zz) {
            depth[i] = (i32)zz;
            p[i] = colour;
        }
    }
}

void flat16(u16 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour)
{
    i32 i = 0;
    const __m64 c = _mm_set1_pi16((i16)colour);
    if (!depth) {
        for (; i + 4 <= n; i += 4)
            store64(p + i, c);
    } else {
        __m64 zv = _mm_set_pi32((i32)((u32)z + (u32)dz), z);
        const __m64 step = _mm_set1_pi32((i32)((u32)dz * 2u));
        for (; i + 2 <= n; i += 2) {
            const __m64 pass = _mm_packs_pi32(testPair(depth + i, zv), _mm_setzero_si64());
            u32 old;
            memcpy(&old, p + i, 4);
            const u32 mask = (u32)_mm_cvtsi64_si32(pass);
            const u32 both = (colour & 0xffff) * 0x10001u;
            const u32 out = (both & mask) | (old & ~mask);
            memcpy(p + i, &out, 4);
            zv = _mm_add_pi32(zv, step);
        }
    }
    _mm_empty();
    for (; i < n; i++) {
        const u32 zz = (u32)z + (u32)dz * (u32)i;
        if (!depth)
            p[i] = (u16)colour;
        else if (depth[i] < (i32)zz) {
            depth[i] = (i32)zz;
            p[i] = (u16)colour;
        }
    }
}

// The per-channel operations: the four bytes of a pixel widened to four
// 16-bit lanes, multiplied, shifted and packed back with unsigned
// saturation. Each leaves the MMX state empty for the float code after it,
// and each is a call of its own: inlined, the compiler would hoist MMX
// work out of the span loop, ahead of the x87 code of the perspective
// blocks.
#define SW_MMX_OP static __attribute__((noinline))
inline __m64 widen(u32 a) { return _mm_unpacklo_pi8(_mm_cvtsi32_si64((i32)a), _mm_setzero_si64()); }
inline u32 narrow(__m64 v)
{
    const u32 r = (u32)_mm_cvtsi64_si32(_mm_packs_pu16(v, _mm_setzero_si64()));
    _mm_empty();
    return r;
}
inline __m64 product(__m64 a, __m64 b) { return _mm_srli_pi16(_mm_mullo_pi16(a, b), 8); }

struct MmxOps {
    SW_MMX_OP u32 mul(u32 a, u32 b) { return narrow(product(widen(a), widen(b))); }
    SW_MMX_OP u32 mulAddSat(u32 a, u32 b, u32 k)
    {
        return narrow(_mm_adds_pu16(product(widen(a), widen(b)), _mm_set1_pi16((i16)k)));
    }
    SW_MMX_OP u32 addSat(u32 a, u32 k)
    {
        const u32 r = (u32)_mm_cvtsi64_si32(_mm_adds_pu8(_mm_cvtsi32_si64((i32)a), _mm_set1_pi8((char)k)));
        _mm_empty();
        return r;
    }
    SW_MMX_OP u32 over(u32 s, u32 d, u32 a)
    {
        return narrow(
            _mm_adds_pu16(product(widen(s), _mm_set1_pi16((i16)a)), product(widen(d), _mm_set1_pi16((i16)(255 - a)))));
    }
    SW_MMX_OP u32 weighted(const u32 t[4], const u32 w[4])
    {
        __m64 sum = _mm_setzero_si64();
        for (int k = 0; k < 4; k++)
            sum = _mm_adds_pu16(sum, product(widen(t[k]), _mm_set1_pi16((i16)w[k])));
        return narrow(sum);
    }
};

} // namespace

const SoftSpanKernels sw_kernelsMmx = swfill::makeKernels<MmxOps>("mmx", flat16, flat32);
