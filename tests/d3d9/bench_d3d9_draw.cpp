// Texture upload and sprite drawing through the Direct3D 9 plug-in against
// the same work done straight on its device in the same run: MB/s of
// CreateTexture for 256², 1024² and 2048² 32-bit images with and without
// mipmaps against CreateTexture + LockRect + a row copy, and sprites a
// second through FlushQueue(0) against the same quads drawn with
// DrawPrimitiveUP. Slices alternate so that the load of a shared machine
// falls on both sides alike. Prints the ratios.
#include <gtest/gtest.h>

#include "rdc_windows.h"
// Renames any GDI function Polygon that d3d9.h brings in, so the name stays free for the Polygon
// type this program uses below.
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon

#include <stdio.h>
#include <string.h>
#include <vector>

#include "display.h"
#include "fileio.h"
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

// Slices for each side, so one alternate() call runs 16 slices and takes at least 4 seconds.
const int kSlices = 8;
const double kSliceSeconds = 0.25;

// Runs two loops in alternating slices; returns the rate ratio a / b and
// the rates through *rateA, *rateB (units of work a second).
template <typename A, typename B>
double alternate(A a, B b, double *rateA, double *rateB)
{
    double work[2] = {0, 0}, time[2] = {0, 0};
    for (int slice = 0; slice < 2 * kSlices; slice++) {
        // The order is a, b, b, a, repeated: of slices 0 to 3, side a gets 0 and 3, side b gets 1
        // and 2. Both pairs have the same mean position in time, so a steady drift in machine load
        // cancels out, which plain a, b, a, b would not do.
        const int side = (slice % 4 == 0 || slice % 4 == 3) ? 0 : 1;
        const double start = tst_Seconds();
        double t = start;
        // The clock is read only after a whole call, so a slow call overruns the slice. The real
        // elapsed time is added to the total below, which keeps the rate right.
        while (t - start < kSliceSeconds) {
            work[side] += side == 0 ? a() : b();
            t = tst_Seconds();
        }
        time[side] += t - start;
    }
    *rateA = work[0] / time[0];
    *rateB = work[1] / time[1];
    return *rateA / *rateB;
}

TEST(BenchD3d9Draw, TextureUploadAndSpritesAgainstTheBareDevice)
{
    ASSERT_EQ(renderSystem_Init(), 0);
    RenderDriver *driver = nullptr;
    OrqModule module = tst_LoadD3d9Plugin(&driver);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(driver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    HWND window = tst_MakeWindow("orq_bench_d3d9_draw", "bench d3d9 draw", 640, 480);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(driver->Open(0), 0);
    ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    // The low 16 bits of the result hold the mode number, and the SetMode(1) that follows relies
    // on it being 1.
    ASSERT_EQ(display->FindMode(640, 480, 32, -1) & 0xFFFF, 1u);
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    IDirect3DDevice9 *dev = nullptr;
    // Control writes the device pointer through the address passed as its second argument.
    ASSERT_EQ(driver->Control(1, (i32)(intptr_t)&dev), 8);
    // Quality 1 gives 32-bit images A8R8G8B8, the format the bare side creates, so both sides move
    // the same number of bytes.
    g_renderState.textureQuality = 1;

    for (u32 side : {256u, 1024u, 2048u})
        for (bool mips : {false, true}) {
            std::vector<u8> pixels((size_t)side * side * 4, 0x5A);
            Image img{};
            img.width = img.height = side;
            img.bitsPerPixel = 32;
            img.pixels = pixels.data();
            img.bytesPerRow = side * 4;
            img.size = side * side * 4;
            // Only the top level counts, with mipmaps or without: 256 x 256 is 0.25 MB and 2048 x
            // 2048 is 16 MB.
            const double mb = (double)img.size / (1024.0 * 1024.0);
            auto plugin = [&]() {
                TextureRecord r{};
                // Flag 0x80 asks for automatic mipmaps. Releasing at once keeps memory from
                // growing over the loop, and both sides pay for the release.
                if (driver->CreateTexture(&r, &img, mips ? 0x80 : 0) == 0)
                    driver->ReleaseTexture(&r);
                return mb;
            };
            auto bare = [&]() {
                IDirect3DTexture9 *t = nullptr;
                // Level count 0 with AUTOGENMIPMAP asks for a full chain whose lower levels the
                // device fills; 1 gives the top level alone.
                if (SUCCEEDED(dev->CreateTexture(side, side, mips ? 0 : 1, mips ? D3DUSAGE_AUTOGENMIPMAP : 0,
                                                 D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) {
                    D3DLOCKED_RECT lr;
                    if (SUCCEEDED(t->LockRect(0, &lr, nullptr, 0))) {
                        // Pitch may be larger than side * 4, so one memcpy of the whole image
                        // could put rows in the wrong place.
                        for (u32 y = 0; y < side; y++)
                            memcpy((u8 *)lr.pBits + (size_t)y * lr.Pitch, pixels.data() + (size_t)y * side * 4,
                                   side * 4);
                        t->UnlockRect(0);
                    }
                    t->Release();
                }
                return mb;
            };
            double rp, rb;
            const double ratio = alternate(plugin, bare, &rp, &rb);
            printf("texture upload %u x %u, 32-bit, %s mipmaps: plug-in %.1f MB/s, bare CreateTexture + LockRect + "
                   "copy %.1f MB/s; ratio plug-in / bare %.3f\n",
                   side, side, mips ? "with" : "without", rp, rb, ratio);
        }

    // 1000 textured sprites of 16 x 16 pixels.
    std::vector<u8> white(16 * 16 * 4, 0xFF);
    Image img{};
    img.width = img.height = 16;
    img.bitsPerPixel = 32;
    img.pixels = white.data();
    TextureRecord sheet{};
    ASSERT_EQ(driver->CreateTexture(&sheet, &img, 0), 0);
    Material m{};
    m.renderMode = 2;
    m.opacity = 255;
    m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 255;
    m.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT | MATERIAL_UV_FROM_MESH;
    m.textures[0] = sheet;
    const u32 kSprites = 1000;
    // Sized once and never grown: the polygons keep raw pointers into these vectors, and a
    // reallocation would leave them dangling.
    std::vector<float> positions(kSprites * 16), uvs(kSprites * 8);
    std::vector<float(*)[2]> sets(kSprites * 2);
    std::vector<Polygon> polygons(kSprites);
    std::vector<Polygon *> list(kSprites);
    // The bare program's triangle list: x, y, z, rhw, colour, u, v.
    struct Vertex {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    };
    std::vector<Vertex> quads(kSprites * 6);
    const float corner[4][2] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    for (u32 i = 0; i < kSprites; i++) {
        // A grid of 38 x 28 cells covers 608 x 448 pixels, inside the window. Its 1064 cells hold
        // all 1000 sprites without overlap; sprite 100 lands in column 24, row 2, at (384, 32).
        const float x = (float)(i % 38) * 16, y = (float)(i / 38 % 28) * 16;
        for (u32 c = 0; c < 4; c++) {
            float *p = &positions[(i * 4 + c) * 4];
            p[0] = x + corner[c][0];
            p[1] = y + corner[c][1];
            p[2] = 0;
            p[3] = 0.5f;
            uvs[(i * 4 + c) * 2] = corner[c][0] / 16;
            uvs[(i * 4 + c) * 2 + 1] = corner[c][1] / 16;
        }
        sets[i * 2] = (float(*)[2]) & uvs[i * 8];
        sets[i * 2 + 1] = nullptr;
        Polygon &q = polygons[i];
        q.count = 4;
        q.material = &m;
        q.positions = (float(*)[4]) & positions[i * 16];
        q.uvSets = &sets[i * 2];
        list[i] = &q;
        // Two triangles with the same winding share the diagonal from corner 0 to corner 2.
        const u32 order[6] = {0, 1, 2, 0, 2, 3};
        for (u32 k = 0; k < 6; k++) {
            const float *p = &positions[(i * 4 + order[k]) * 4];
            // The fourth position component serves as both z and rhw. It is equal at all corners,
            // so texture coordinates interpolate linearly.
            quads[i * 6 + k] = {
                p[0], p[1], p[3], p[3], 0xFFFFFFFFu, uvs[(i * 4 + order[k]) * 2], uvs[(i * 4 + order[k]) * 2 + 1]};
        }
    }
    // The handle is the address of an object that starts with its Direct3D texture. No reference
    // is taken, so the pointer holds only until sheet is released.
    IDirect3DTexture9 *bareSheet = *(IDirect3DTexture9 **)(uintptr_t)sheet.handle;
    auto plugin = [&]() {
        g_renderState.pending = list.data();
        g_renderState.pendingCount = kSprites;
        driver->BeginScene();
        driver->FlushQueue(RENDER_FLUSH_PENDING);
        driver->EndScene();
        g_renderState.pendingCount = 0;
        return (double)kSprites;
    };
    auto bare = [&]() {
        dev->BeginScene();
        dev->SetTexture(0, bareSheet);
        // Only the texture and vertex format are set; all other device state stays as it was left.
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kSprites * 2, quads.data(), sizeof(Vertex));
        dev->SetTexture(0, nullptr);
        dev->EndScene();
        return (double)kSprites;
    };
    // The plug-in loop points the global list at a local vector, so the old pointer is put back
    // afterwards.
    Polygon **savedList = g_renderState.pending;
    double rp, rb;
    const double ratio = alternate(plugin, bare, &rp, &rb);
    g_renderState.pending = savedList;
    printf("sprites of 16 x 16 pixels, 1000 a list: FlushQueue(0) %.0f sprites/s, bare DrawPrimitiveUP %.0f "
           "sprites/s; ratio plug-in / bare %.3f\n",
           rp, rb, ratio);
    // Speed depends on the machine, so the ratios are printed and not checked.
    EXPECT_GT(rp, 0.0);
    // The texture goes while its driver and device are still open, and the library last, because
    // the driver came from it.
    driver->ReleaseTexture(&sheet);
    display->CloseDisplay();
    driver->Close();
    DestroyWindow(window);
    renderSystem_Free();
    sys_FreeLibrary(module);
}

} // namespace
