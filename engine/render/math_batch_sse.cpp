// The batch transform-and-project unit and the other four-lane operations
// (array normalisation, approximate reciprocals). Built with SSE enabled and,
// on 32-bit Windows, with stack realignment: Win32 only promises 4-byte
// stack alignment, and the spilled __m128 values need 16.
#include "orq_math.h"

#include <xmmintrin.h>

namespace {

// The one transformer state shared by every user (not reentrant).
struct ClipState {
    // The transform with its 3x3 part transposed: rows (m0, m4, m8, m3),
    // (m1, m5, m9, m7), (m2, m6, m10, m11), (m12, m13, m14, m15), so that a
    // point is x·row0 + y·row1 + z·row2 + row3 in four lanes.
    alignas(16) float matrix[16];
    float (*view)[4];         // slot 1: view-space results (the render state's clipIn)
    float (*projected)[4];    // slot 2: projected results (clipOut)
    u8 *codes;                // slot 3: outcodes (clipCodes); stored, never read here
    const float (*source)[4]; // the points to transform; each user sets it before a batch
    float scaleX, scaleY;     // projection scale, pixels
    float centreX, centreY;   // projection centre, pixels
};

ClipState s_clip = {
    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f, 0.0f, 0.0f};

// x·row0 + y·row1 + z·row2 + row3 of one point.
inline __m128 transformPoint(__m128 p, __m128 r0, __m128 r1, __m128 r2, __m128 r3)
{
    __m128 x = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    __m128 v = _mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1));
    v = _mm_add_ps(v, _mm_mul_ps(z, r2));
    return _mm_add_ps(v, r3);
}

} // namespace

void clip_SetViewMatrix(const float m[16])
{
    float *t = s_clip.matrix;
    t[0] = m[0], t[1] = m[4], t[2] = m[8], t[3] = m[3];
    t[4] = m[1], t[5] = m[5], t[6] = m[9], t[7] = m[7];
    t[8] = m[2], t[9] = m[6], t[10] = m[10], t[11] = m[11];
    t[12] = m[12], t[13] = m[13], t[14] = m[14], t[15] = m[15];
}

void clip_GetViewMatrix(float out[16])
{
    const float *t = s_clip.matrix;
    out[0] = t[0], out[4] = t[1], out[8] = t[2], out[3] = t[3];
    out[1] = t[4], out[5] = t[5], out[9] = t[6], out[7] = t[7];
    out[2] = t[8], out[6] = t[9], out[10] = t[10], out[11] = t[11];
    out[12] = t[12], out[13] = t[13], out[14] = t[14], out[15] = t[15];
}

void clip_SetBuffer(void *buffer, i32 slot)
{
    switch (slot) {
    case 1: s_clip.view = static_cast<float(*)[4]>(buffer); break;
    case 2: s_clip.projected = static_cast<float(*)[4]>(buffer); break;
    case 3: s_clip.codes = static_cast<u8 *>(buffer); break;
    default: break;
    }
}

void clip_SetAuxBuffer(void *buffer, i32 slot)
{
    if (slot == 1)
        s_clip.source = static_cast<const float(*)[4]>(buffer);
}

void *clip_GetBuffer(i32 slot)
{
    switch (slot) {
    case 1: return s_clip.view;
    case 2: return s_clip.projected;
    case 3: return s_clip.codes;
    case 4: return const_cast<float(*)[4]>(s_clip.source);
    default: return nullptr;
    }
}

void clip_SetProjection(float centreX, float centreY, float scaleX, float scaleY)
{
    s_clip.centreX = centreX;
    s_clip.centreY = centreY;
    s_clip.scaleX = scaleX;
    s_clip.scaleY = scaleY;
}

// Transform and/or project a run of elements. Whole groups of four go
// through four-lane arithmetic with the approximate reciprocal of z; the
// remaining count mod 4 use an exact division. Nothing tests z: z = 0 gives
// infinities and points behind the eye project mirrored; callers clip first.
i32 clip_TransformBatch(i32 first, i32 count, u32 flags)
{
    const bool transform = (flags & CLIP_BATCH_TRANSFORM) != 0;
    const bool project = (flags & CLIP_BATCH_PROJECT) != 0;
    if (count <= 0 || (!transform && !project))
        return count;

    const __m128 r0 = _mm_load_ps(s_clip.matrix);
    const __m128 r1 = _mm_load_ps(s_clip.matrix + 4);
    const __m128 r2 = _mm_load_ps(s_clip.matrix + 8);
    const __m128 r3 = _mm_load_ps(s_clip.matrix + 12);
    const __m128 scaleX = _mm_set1_ps(s_clip.scaleX), scaleY = _mm_set1_ps(s_clip.scaleY);
    const __m128 centreX = _mm_set1_ps(s_clip.centreX), centreY = _mm_set1_ps(s_clip.centreY);
    float(*view)[4] = s_clip.view;
    float(*out)[4] = s_clip.projected;
    const float(*src)[4] = s_clip.source;

    const i32 end = first + count;
    const i32 blockEnd = first + (count & ~3);
    i32 i = first;
    for (; i < blockEnd; i += 4) {
        __m128 v0, v1, v2, v3;
        if (transform) {
            v0 = transformPoint(_mm_load_ps(src[i]), r0, r1, r2, r3);
            v1 = transformPoint(_mm_load_ps(src[i + 1]), r0, r1, r2, r3);
            v2 = transformPoint(_mm_load_ps(src[i + 2]), r0, r1, r2, r3);
            v3 = transformPoint(_mm_load_ps(src[i + 3]), r0, r1, r2, r3);
            _mm_store_ps(view[i], v0);
            _mm_store_ps(view[i + 1], v1);
            _mm_store_ps(view[i + 2], v2);
            _mm_store_ps(view[i + 3], v3);
        } else {
            v0 = _mm_load_ps(view[i]);
            v1 = _mm_load_ps(view[i + 1]);
            v2 = _mm_load_ps(view[i + 2]);
            v3 = _mm_load_ps(view[i + 3]);
        }
        if (project) {
            // Lanes by component: x, y, z, w of the four points.
            _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
            __m128 rz = _mm_rcp_ps(v2);
            __m128 px = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(scaleX, v0), rz), centreX);
            __m128 py = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(scaleY, v1), rz), centreY);
            __m128 pw = v3;
            _MM_TRANSPOSE4_PS(px, py, rz, pw);
            _mm_store_ps(out[i], px);
            _mm_store_ps(out[i + 1], py);
            _mm_store_ps(out[i + 2], rz);
            _mm_store_ps(out[i + 3], pw);
        }
    }
    for (; i < end; ++i) {
        if (transform)
            _mm_store_ps(view[i], transformPoint(_mm_load_ps(src[i]), r0, r1, r2, r3));
        if (project) {
            const float *v = view[i];
            const float rz = 1.0f / v[2];
            out[i][0] = s_clip.scaleX * v[0] * rz + s_clip.centreX;
            out[i][1] = s_clip.scaleY * v[1] * rz + s_clip.centreY;
            out[i][2] = rz;
            out[i][3] = v[3];
        }
    }
    return count;
}

// Normalise x, y, z of n vectors with the approximate reciprocal square
// root. Groups of four keep their w; the last n mod 4 vectors are scaled
// whole, w included. A zero vector gives non-numbers.
void vec_NormaliseArray(float *v, i32 n)
{
    if (n <= 0)
        return;
    const i32 blocks = n & ~3;
    i32 i = 0;
    for (; i < blocks; i += 4) {
        float *p = v + 4 * i;
        __m128 a = _mm_load_ps(p), b = _mm_load_ps(p + 4), c = _mm_load_ps(p + 8), d = _mm_load_ps(p + 12);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, a), _mm_mul_ps(b, b)), _mm_mul_ps(c, c));
        __m128 r = _mm_rsqrt_ps(len2);
        a = _mm_mul_ps(a, r);
        b = _mm_mul_ps(b, r);
        c = _mm_mul_ps(c, r);
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(p, a);
        _mm_store_ps(p + 4, b);
        _mm_store_ps(p + 8, c);
        _mm_store_ps(p + 12, d);
    }
    for (; i < n; ++i) {
        float *p = v + 4 * i;
        __m128 a = _mm_load_ps(p);
        __m128 sq = _mm_mul_ps(a, a);
        // x² + y² + z² in lane 0.
        __m128 len2 = _mm_add_ss(_mm_add_ss(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(1, 1, 1, 1))),
                                 _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 2, 2, 2)));
        __m128 r = _mm_rsqrt_ss(len2);
        _mm_store_ps(p, _mm_mul_ps(a, _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0))));
    }
}

float math_RsqrtApprox(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }

float math_RcpApprox(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
