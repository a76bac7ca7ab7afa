// Helpers of the Direct3D 9 tests and benchmarks that work on a device:
// reading a render target's pixel back and a seconds clock. Include after
// <d3d9.h>.
#ifndef ORQ_D3D9_TEST_DEVICE_H
#define ORQ_D3D9_TEST_DEVICE_H

#include "orq_types.h"

// Pixel (x, y) of a render-target surface as 0xRRGGBB, 0xDEADBEEF when it
// cannot be read.
inline u32 tst_SurfacePixel(IDirect3DDevice9 *d, IDirect3DSurface9 *s, int x, int y)
{
    D3DSURFACE_DESC desc;
    IDirect3DSurface9 *copy = nullptr;
    u32 value = 0xDEADBEEF;
    if (s && SUCCEEDED(s->GetDesc(&desc)) &&
        SUCCEEDED(
            d->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(d->GetRenderTargetData(s, copy))) {
        D3DLOCKED_RECT r;
        if (SUCCEEDED(copy->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
            value = ((const u32 *)((const u8 *)r.pBits + y * r.Pitch))[x] & 0xFFFFFF;
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    return value;
}

// Pixel (x, y) of render target 0.
inline u32 tst_TargetPixel(IDirect3DDevice9 *d, int x, int y)
{
    IDirect3DSurface9 *target = nullptr;
    if (FAILED(d->GetRenderTarget(0, &target)))
        return 0xDEADBEEF;
    const u32 value = tst_SurfacePixel(d, target, x, y);
    target->Release();
    return value;
}

// Seconds of the performance counter.
inline double tst_Seconds(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

#endif
