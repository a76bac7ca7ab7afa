// The span kernels in plain C++: the reference the vector builds must match
// byte for byte.
#include "sw_fill32.h"

namespace {

template <typename Pixel>
void flat(Pixel *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour)
{
    if (!depth) {
        for (i32 i = 0; i < n; i++)
            p[i] = (Pixel)colour;
        return;
    }
    u32 zz = (u32)z;
    for (i32 i = 0; i < n; i++) {
        if (depth[i] < (i32)zz) {
            depth[i] = (i32)zz;
            p[i] = (Pixel)colour;
        }
        zz += (u32)dz;
    }
}

void flat16(u16 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour) { flat<u16>(p, depth, z, dz, n, colour); }
void flat32(u32 *p, i32 *depth, i32 z, i32 dz, i32 n, u32 colour) { flat<u32>(p, depth, z, dz, n, colour); }

} // namespace

const SoftSpanKernels sw_kernelsScalar = swfill::makeKernels<swfill::ScalarOps>("scalar", flat16, flat32);
