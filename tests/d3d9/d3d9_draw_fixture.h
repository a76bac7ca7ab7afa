// The Direct3D 9 drawing tests' shared fixture: the plug-in opened on a
// 160 x 120 window with a depth buffer and its device at hand, images made
// over caller pixels, screen polygons with their own storage, and a count
// of the triangle-list batches drawn through the device's method table.
#ifndef ORQ_D3D9_DRAW_FIXTURE_H
#define ORQ_D3D9_DRAW_FIXTURE_H

#include <gtest/gtest.h>

#include "rdc_windows.h"
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon
#include <math.h>
#include <string.h>
#include <vector>

#include "display.h"
#include "image.h"
#include "material.h"
#include "polygon.h"
#include "render_driver.h"
#include "render_system.h"
#include "system_context.h"
#include "d3d9_test_device.h"
#include "d3d9_test_plugin.h"
#include "test_window_win32.h"

namespace {

inline Image makeImage(u32 w, u32 h, i32 bits, u32 kind, u8 *pixels, u32 mips = 0)
{
    Image img{};
    img.width = w;
    img.height = h;
    img.bitsPerPixel = bits;
    img.format = kind;
    img.pixels = pixels;
    img.mipLevels = mips;
    img.bytesPerRow = (u32)bits * w / 8;
    img.size = img.bytesPerRow * h;
    return img;
}

class D3d9Draw : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = tst_BeginD3d9(&saved, &driver);
        ASSERT_NE(module, nullptr);
        ASSERT_NE(driver, nullptr);
        display = g_sys.display->driver;
        ASSERT_EQ(driver->Open(0), 0);
        window = tst_MakeWindow("orq_d3d9_draw", "d3d9 textures", 160, 120);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_RESIZABLE;
        ASSERT_EQ(display->FindMode(160, 120, 32, -1) & 0xFFFF, 1u);
        ASSERT_EQ(display->SetMode(1), 0);
        driver->flags |= RENDER_FLAG_DEPTH; // render targets take the device's depth format
        g_renderState.viewport.x0 = g_renderState.viewport.y0 = 0.0f;
        g_renderState.viewport.x1 = 159.0f;
        g_renderState.viewport.y1 = 119.0f;
        ASSERT_EQ(display->CreateSurfaces(1), 0);
        ASSERT_EQ(driver->Control(1, (i32)(intptr_t)&dev), 8);
        g_renderState.textureQuality = 1;
        records.reserve(64);
    }
    void TearDown() override
    {
        for (TextureRecord &r : records)
            if (r.handle)
                driver->ReleaseTexture(&r);
        if (display)
            display->CloseDisplay();
        if (driver)
            driver->Close();
        if (window)
            DestroyWindow(window);
        tst_EndD3d9(saved, module);
    }

    TextureRecord *record()
    {
        records.push_back(TextureRecord{0xAAAA, 0xBBBB, 0});
        return &records.back();
    }

    // Texel (x, y) of a 32-bit level as 0xAARRGGBB.
    u32 texel(IDirect3DTexture9 *t, UINT level, int x, int y)
    {
        D3DLOCKED_RECT r;
        u32 v = 0xDEADBEEF;
        if (SUCCEEDED(t->LockRect(level, &r, nullptr, D3DLOCK_READONLY))) {
            v = ((const u32 *)((const u8 *)r.pBits + y * r.Pitch))[x];
            t->UnlockRect(level);
        }
        return v;
    }

    u32 surfacePixel(IDirect3DSurface9 *s, int x, int y) { return tst_SurfacePixel(dev, s, x, y); }
    u32 backPixel(int x, int y) { return tst_TargetPixel(dev, x, y); }

    DisplayState saved{};
    OrqModule module = nullptr;
    RenderDriver *driver = nullptr;
    DisplayDriver *display = nullptr;
    HWND window = nullptr;
    IDirect3DDevice9 *dev = nullptr;
    std::vector<TextureRecord> records; // reserved: the tests keep pointers into it
};

// A screen polygon of n corners on a circle (fan) or zig-zag (strip), with
// its own storage.
struct TestPolygon {
    std::vector<float> positions;
    std::vector<float> uvs;
    float (*sets[2])[2] = {nullptr, nullptr};
    Polygon p{};
    TestPolygon(u32 n, bool strip, Material *m, float cx, float cy, float r)
    {
        positions.resize(n * 4);
        uvs.resize(n * 2);
        for (u32 i = 0; i < n; i++) {
            const float a = -6.2831853f * (float)i / (float)n; // counter-clockwise on the screen
            float *q = &positions[i * 4];
            q[0] = strip ? cx - r + 2 * r * (float)(i / 2) / (float)(n / 2 + 1) : cx + r * cosf(a);
            q[1] = strip ? cy + ((i & 1) ? r : -r) : cy + r * sinf(a);
            q[2] = 0.0f;
            q[3] = 0.5f;
            uvs[i * 2] = 0.5f + 0.5f * cosf(a);
            uvs[i * 2 + 1] = 0.5f + 0.5f * sinf(a);
        }
        sets[0] = (float(*)[2])uvs.data();
        p.count = (u16)n;
        p.flags = strip ? POLYGON_STRIP : 0;
        p.material = m;
        p.positions = (float(*)[4])positions.data();
        p.uvSets = sets;
    }
};

typedef HRESULT(STDMETHODCALLTYPE *DrawFn)(IDirect3DDevice9 *, D3DPRIMITIVETYPE, UINT, UINT);
DrawFn s_realDraw;
std::vector<UINT> s_batches;
inline HRESULT STDMETHODCALLTYPE countDraw(IDirect3DDevice9 *d, D3DPRIMITIVETYPE t, UINT start, UINT n)
{
    if (t == D3DPT_TRIANGLELIST)
        s_batches.push_back(n);
    return s_realDraw(d, t, start, n);
}

} // namespace

#endif
