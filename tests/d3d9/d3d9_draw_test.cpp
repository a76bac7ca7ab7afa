// Textures, render targets and polygon lists of the Direct3D 9 plug-in on a
// real device:
// the format, pool, usage and levels each image kind and flag gets, the
// texels as uploaded and updated (read back from the texture's levels),
// images placed against an inaccessible page so that a read past their
// pixel block faults, cube faces, sharing, render targets drawn into and
// shown, the back buffer kept and restored once, and a target surviving a
// resize, the background picture of Clear, and the pending polygon list's
// batches (counted through the device's method table) and pixels.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon
#include <math.h>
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
#include "d3d9_draw_fixture.h"

namespace {

// The plug-in's texture object starts with its Direct3D texture.
IDirect3DBaseTexture9 *baseOf(const TextureRecord &r)
{
    return r.handle ? *(IDirect3DBaseTexture9 **)(uintptr_t)r.handle : nullptr;
}

// Pixel bytes placed so that their last byte is the last one before a
// no-access page: any read past the block faults.
struct GuardedPixels {
    u8 *region = nullptr;
    u8 *pixels = nullptr;
    explicit GuardedPixels(size_t bytes)
    {
        const size_t page = 4096, span = (bytes + page - 1) / page * page;
        region = (u8 *)VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(region + span, page, PAGE_NOACCESS, &old);
        pixels = region + span - bytes;
    }
    ~GuardedPixels() { VirtualFree(region, 0, MEM_RELEASE); }
};

TEST_F(D3d9Draw, EachKindAndFlagGetsItsFormatPoolUsageAndLevels)
{
    struct Case {
        i32 bits;
        u32 kind, flags, mips, quality;
        D3DFORMAT format;
        D3DPOOL pool;
        DWORD usage;
        UINT levels; // 0: more than one
    } cases[] = {
        {24, 1, 0, 0, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 0, 1},
        {24, 1, 0x100, 0, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 1},
        {32, 1, 0x100, 0, 1, D3DFMT_DXT3, D3DPOOL_MANAGED, 0, 1},
        {16, 1, 0x100, 0, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 1},
        {12, 1, 0, 0, 1, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 0, 1},
        {15, 1, 0, 0, 1, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, 0, 1},
        {32, 1, 0, 3, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 3}, // stored mips, no automatic ones
        {32, 1, 0x80, 3, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0, 3},
        {4, 2, 0, 0, 1, D3DFMT_DXT1, D3DPOOL_MANAGED, 0, 1},
        {8, 4, 0, 0, 1, D3DFMT_DXT3, D3DPOOL_MANAGED, 0, 1},
        {8, 6, 0, 0, 1, D3DFMT_DXT5, D3DPOOL_MANAGED, 0, 1},
        {96, 8, 0x100, 0, 1, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, 0, 1}, // floats never compress
        {64, 8, 0, 0, 1, D3DFMT_A16B16G16R16F, D3DPOOL_MANAGED, 0, 1},
        {32, 8, 0, 0, 1, D3DFMT_R32F, D3DPOOL_MANAGED, 0, 1},
        {32, 9, 0, 0, 1, D3DFMT_R32F, D3DPOOL_MANAGED, 0, 1},
        {24, 0, 0, 0, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 0, 1},
        {24, 0, 0, 0, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, 0, 1}, // quality 0 starts the probe at 16
        {8, 0, 0, 0, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 0, 1},
        {32, 0, 0x80, 0, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DUSAGE_AUTOGENMIPMAP, 0},
        {24, 0, 0x10 | 0x80 | 0x100, 0, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 0},
        {16, 0, 0x10000, 0, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " kind " << c.kind << " flags 0x" << std::hex
                                        << c.flags);
        g_renderState.textureQuality = c.quality;
        Image img = makeImage(16, 16, c.bits, c.kind, nullptr, c.mips);
        TextureRecord *r = record();
        ASSERT_EQ(driver->CreateTexture(r, &img, c.flags), 0);
        EXPECT_EQ(r->width, 16);
        EXPECT_EQ(r->height, 16);
        IDirect3DTexture9 *t = (IDirect3DTexture9 *)baseOf(*r);
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, c.pool);
        EXPECT_EQ(desc.Usage & (D3DUSAGE_AUTOGENMIPMAP | D3DUSAGE_RENDERTARGET), c.usage);
        if (c.levels) {
            EXPECT_EQ(t->GetLevelCount(), c.levels);
        } else if (!(c.usage & D3DUSAGE_AUTOGENMIPMAP)) { // an automatic chain counts as one level
            EXPECT_GT(t->GetLevelCount(), 1u);
        }
    }
}

TEST_F(D3d9Draw, ImagesWithoutAFormatAreRefusedAndTheRecordIsLeftAlone)
{
    u8 pixels[16 * 16 * 16] = {};
    struct Case {
        i32 bits;
        u32 kind, flags;
    } cases[] = {
        {20, 1, 0},       // a layout depth the table lacks
        {48, 8, 0},       // a float depth the table lacks
        {15, 0, 0},       // a depth the format probe does not step through
        {64, 0, 0},       //
        {32, 0, 0x40000}, // volume: an image has no depth
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " kind " << c.kind);
        Image img = makeImage(16, 16, c.bits, c.kind, pixels);
        TextureRecord *r = record();
        EXPECT_EQ(driver->CreateTexture(r, &img, c.flags), -1);
        EXPECT_EQ(r->width, 0xAAAA);
        EXPECT_EQ(r->height, 0xBBBB);
        EXPECT_EQ(r->handle, 0u);
    }
    // A face upload needs a cube map and a face 0..5.
    Image img = makeImage(8, 8, 32, 0, pixels);
    TextureRecord *plain = record();
    ASSERT_EQ(driver->CreateTexture(plain, &img, 0), 0);
    EXPECT_EQ(driver->CreateTexture(plain, &img, 0x1000400 + 2), -1);
    TextureRecord *cube = record();
    ASSERT_EQ(driver->CreateTexture(cube, &img, 0x400), 0);
    EXPECT_EQ(driver->CreateTexture(cube, &img, 0x1000400 + 6), -1);
    TextureRecord *none = record();
    none->handle = 0;
    EXPECT_EQ(driver->CreateTexture(none, &img, 0x1000400), -1);
    Image empty = makeImage(8, 8, 32, 0, nullptr);
    EXPECT_EQ(driver->CreateTexture(cube, &empty, 0x1000400), -1);
}

TEST_F(D3d9Draw, TexelsAreConvertedAtCreationAndUpdateWithoutReadingPastTheImage)
{
    // A 2 x 2 picture of 24-bit R, G, B: red, green / blue, white.
    GuardedPixels rgb(12);
    const u8 colours[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    memcpy(rgb.pixels, colours, 12);
    Image img = makeImage(2, 2, 24, 0, rgb.pixels);
    TextureRecord *r = record();
    ASSERT_EQ(driver->CreateTexture(r, &img, 0), 0);
    IDirect3DTexture9 *t = (IDirect3DTexture9 *)baseOf(*r);
    EXPECT_EQ(texel(t, 0, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(texel(t, 0, 1, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(texel(t, 0, 0, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(texel(t, 0, 1, 1) & 0xFFFFFF, 0xFFFFFFu);

    // The same 24-bit picture reversed, as an update: converted as at
    // creation, read with its own 3-byte rows.
    const u8 reversed[12] = {255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0};
    memcpy(rgb.pixels, reversed, 12);
    driver->UpdateTexture(r, &img);
    EXPECT_EQ(texel(t, 0, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(texel(t, 0, 1, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(texel(t, 0, 1, 1) & 0xFFFFFF, 0xFF0000u);

    // An 8-bit update without a palette changes nothing; with one it is
    // converted through it.
    GuardedPixels index(4);
    memset(index.pixels, 1, 4);
    Image indexed = makeImage(2, 2, 8, 0, index.pixels);
    driver->UpdateTexture(r, &indexed);
    EXPECT_EQ(texel(t, 0, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
    u8 palette[768] = {};
    palette[3] = 10, palette[4] = 20, palette[5] = 30;
    indexed.palette = palette;
    driver->UpdateTexture(r, &indexed);
    EXPECT_EQ(texel(t, 0, 1, 1) & 0xFFFFFF, 0x0A141Eu);
    // A smaller image than the texture fills only its own rectangle.
    Image one = makeImage(1, 1, 24, 0, rgb.pixels + 9);
    driver->UpdateTexture(r, &one);
    EXPECT_EQ(texel(t, 0, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(texel(t, 0, 1, 1) & 0xFFFFFF, 0x0A141Eu);
}

TEST_F(D3d9Draw, StoredLevelsAreCopiedRawAndBoundedByTheImage)
{
    // 4 x 4, 2 x 2 and 1 x 1 levels of 32-bit texels already in A8R8G8B8.
    const u32 count = 16 + 4 + 1;
    GuardedPixels levels(count * 4);
    u32 *p = (u32 *)levels.pixels;
    for (u32 i = 0; i < count; i++)
        p[i] = i < 16 ? 0xFF112233u : i < 20 ? 0xFF445566u : 0xFF778899u;
    Image img = makeImage(4, 4, 32, 1, levels.pixels, 3);
    img.size = count * 4;
    TextureRecord *r = record();
    ASSERT_EQ(driver->CreateTexture(r, &img, 0), 0);
    IDirect3DTexture9 *t = (IDirect3DTexture9 *)baseOf(*r);
    ASSERT_EQ(t->GetLevelCount(), 3u);
    EXPECT_EQ(texel(t, 0, 3, 3), 0xFF112233u);
    EXPECT_EQ(texel(t, 1, 1, 1), 0xFF445566u);
    EXPECT_EQ(texel(t, 2, 0, 0), 0xFF778899u);

    // Sides that are not multiples of 4: 5 x 3 texels, and DXT1 blocks of
    // a 6 x 6 picture (four blocks of 8 bytes). Neither reads past its block.
    GuardedPixels odd(5 * 3 * 4);
    memset(odd.pixels, 0x7F, 5 * 3 * 4);
    Image oddImg = makeImage(5, 3, 32, 1, odd.pixels);
    EXPECT_EQ(driver->CreateTexture(record(), &oddImg, 0), 0);
    GuardedPixels dxt(32);
    memset(dxt.pixels, 0, 32);
    Image dxtImg = makeImage(6, 6, 4, 2, dxt.pixels);
    dxtImg.size = 32;
    EXPECT_EQ(driver->CreateTexture(record(), &dxtImg, 0), 0);
}

TEST_F(D3d9Draw, CubeFacesShareAndRelease)
{
    u32 red[64];
    for (u32 &v : red)
        v = 0xFF0000FFu; // bytes R 255, G 0, B 0, A 255
    Image img = makeImage(8, 8, 32, 0, (u8 *)red);
    TextureRecord *cube = record();
    ASSERT_EQ(driver->CreateTexture(cube, &img, 0x400), 0);
    IDirect3DCubeTexture9 *c = (IDirect3DCubeTexture9 *)baseOf(*cube);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetType(), D3DRTYPE_CUBETEXTURE);
    ASSERT_EQ(driver->CreateTexture(cube, &img, 0x1000400 + 3), 0);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(c->LockRect((D3DCUBEMAP_FACES)3, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*(const u32 *)lr.pBits, 0xFFFF0000u);
    c->UnlockRect((D3DCUBEMAP_FACES)3, 0);

    // Sharing hands the same texture and tells a 32-bit image apart.
    TextureRecord shared{};
    EXPECT_EQ(driver->ShareTexture(&shared, cube->handle), 1);
    EXPECT_EQ(shared.handle, cube->handle);
    EXPECT_EQ(shared.width, 8);
    Image rgb = makeImage(8, 8, 24, 0, nullptr);
    TextureRecord *other = record();
    ASSERT_EQ(driver->CreateTexture(other, &rgb, 0), 0);
    EXPECT_EQ(driver->ShareTexture(&shared, other->handle), 0);

    driver->ReleaseTexture(other);
    EXPECT_EQ(other->handle, 0u);
    driver->ReleaseTexture(other); // a second release does nothing
}

// Counting wrappers put into a copy of the device's method table.
typedef HRESULT(STDMETHODCALLTYPE *GetTargetFn)(IDirect3DDevice9 *, DWORD, IDirect3DSurface9 **);
GetTargetFn s_realGetTarget;
int s_getTargets;
HRESULT STDMETHODCALLTYPE countGetTarget(IDirect3DDevice9 *d, DWORD i, IDirect3DSurface9 **s)
{
    s_getTargets++;
    return s_realGetTarget(d, i, s);
}

TEST_F(D3d9Draw, RenderTargetsAreDrawnIntoAndTheBackBufferIsKeptOnce)
{
    Image img = makeImage(64, 64, 32, 0, nullptr);
    TextureRecord *a = record(), *b = record();
    ASSERT_EQ(driver->CreateTexture(a, &img, 0x10), 0);
    ASSERT_EQ(driver->CreateTexture(b, &img, 0x10000), 0);
    // The record's depth-stencil surface comes after the further surface.
    EXPECT_NE(((void **)(uintptr_t)b->handle)[2], nullptr);
    EXPECT_EQ(((void **)(uintptr_t)a->handle)[2], nullptr);
    IDirect3DSurface9 *back = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &back), D3D_OK);

    void **table = *(void ***)dev;
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    s_realGetTarget = (GetTargetFn)table[38];
    copy[38] = (void *)countGetTarget;
    *(void ***)dev = copy;
    s_getTargets = 0;

    const u8 red[3] = {255, 0, 0}, green[3] = {0, 255, 0}, blue[3] = {0, 0, 255};
    driver->BeginScene();
    driver->Clear(blue, 1.0f, nullptr, 0);
    EXPECT_EQ(driver->SetRenderTarget(a, 0), 0);
    driver->Clear(red, 1.0f, nullptr, 0);
    EXPECT_EQ(driver->SetRenderTarget(b, 0), 0);
    driver->Clear(green, 1.0f, nullptr, 0);
    EXPECT_EQ(driver->SetRenderTarget(nullptr, 0), 0);
    EXPECT_EQ(driver->SetRenderTarget(nullptr, 0), 0);
    driver->EndScene();
    *(void ***)dev = table;
    EXPECT_EQ(s_getTargets, 1);

    IDirect3DSurface9 *now = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &now), D3D_OK);
    EXPECT_EQ(now, back);
    now->Release();
    back->Release();
    EXPECT_EQ(backPixel(10, 10), 0x0000FFu);
    IDirect3DSurface9 *sa = nullptr, *sb = nullptr;
    ((IDirect3DTexture9 *)baseOf(*a))->GetSurfaceLevel(0, &sa);
    ((IDirect3DTexture9 *)baseOf(*b))->GetSurfaceLevel(0, &sb);
    EXPECT_EQ(surfacePixel(sa, 30, 30), 0xFF0000u);
    EXPECT_EQ(surfacePixel(sb, 30, 30), 0x00FF00u);
    sa->Release();
    sb->Release();
}

TEST_F(D3d9Draw, ARenderTargetSurvivesAResizeAndIsShownAsTheBackground)
{
    Image img = makeImage(32, 32, 32, 0, nullptr);
    TextureRecord *a = record();
    ASSERT_EQ(driver->CreateTexture(a, &img, 0x10000), 0);
    const u32 handle = a->handle;
    // Active across the reset: the kept back buffer must not block it.
    driver->SetRenderTarget(a, 0);

    RECT frame = {0, 0, 200, 150};
    AdjustWindowRect(&frame, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    g_sys.display->runtimeFlags |= DISPLAY_RUN_LOST;
    g_sys.display->width = 200;
    g_sys.display->height = 150;
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    IDirect3DDevice9 *after = nullptr;
    ASSERT_EQ(driver->Control(1, (i32)(intptr_t)&after), 8);
    ASSERT_EQ(after, dev) << "the device is reset, not made again";
    EXPECT_EQ(a->handle, handle);
    IDirect3DTexture9 *t = (IDirect3DTexture9 *)baseOf(*a);
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Width, 32u);

    // Drawn into, then shown stretched over the viewport by Clear.
    const u8 yellow[3] = {255, 255, 0}, white[3] = {255, 255, 255};
    driver->BeginScene();
    driver->SetRenderTarget(a, 0);
    driver->Clear(yellow, 1.0f, nullptr, 0);
    driver->SetRenderTarget(nullptr, 0);
    driver->Clear(white, 1.0f, a, 0);
    driver->EndScene();
    EXPECT_EQ(backPixel(100, 75), 0xFFFF00u);
    EXPECT_EQ(backPixel(199, 149), 0xFFFF00u);
}

TEST_F(D3d9Draw, PendingPolygonsGoInBatchesOfStripsThenFans)
{
    Material red{};
    red.renderMode = 2; // solid fill
    red.opacity = 255;
    red.diffuse[0] = 255;
    std::vector<TestPolygon> polygons;
    polygons.reserve(8);
    polygons.emplace_back(4, false, &red, 20, 20, 8);     // two quads batched together
    polygons.emplace_back(4, false, &red, 40, 20, 8);     //
    polygons.emplace_back(40, true, &red, 80, 100, 8);    // strip: 38 triangles, 32 + 6
    polygons.emplace_back(40, false, &red, 80, 60, 30);   // fan: 38 in one batch
    polygons.emplace_back(2, false, &red, 10, 10, 5);     // too few corners: nothing
    polygons.emplace_back(2, true, &red, 10, 10, 5);      //
    polygons.emplace_back(3, true, &red, 140, 20, 8);     // strip: one triangle
    polygons.emplace_back(100, false, &red, 130, 90, 20); // longer than a buffer: 85 + 13
    std::vector<Polygon *> list;
    for (TestPolygon &t : polygons)
        list.push_back(&t.p);

    Polygon **savedList = g_renderState.pending;
    const u32 savedCount = g_renderState.pendingCount;
    g_renderState.pending = list.data();
    g_renderState.pendingCount = (u32)list.size();
    void **table = *(void ***)dev;
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    s_realDraw = (DrawFn)table[81];
    copy[81] = (void *)countDraw;
    *(void ***)dev = copy;
    s_batches.clear();

    const u8 blue[3] = {0, 0, 255};
    driver->BeginScene();
    driver->Clear(blue, 0.0f, nullptr, 0); // larger depth is nearer
    driver->FlushQueue(RENDER_FLUSH_PENDING);
    driver->EndScene();
    *(void ***)dev = table;
    g_renderState.pending = savedList;
    g_renderState.pendingCount = savedCount;

    const std::vector<UINT> expected = {32, 6, 1, 4, 38, 85, 13};
    EXPECT_EQ(s_batches, expected);
    EXPECT_EQ(backPixel(80, 60), 0xFF0000u);  // inside the big fan
    EXPECT_EQ(backPixel(20, 20), 0xFF0000u);  // a quad
    EXPECT_EQ(backPixel(130, 90), 0xFF0000u); // the long fan, both batches
    EXPECT_EQ(backPixel(2, 118), 0x0000FFu);  // nothing drawn there
    // The strip is culled as one surface: no triangle of it is dropped for
    // turning the other way, so its middle line is covered end to end.
    for (int x = 74; x <= 86; x++)
        EXPECT_EQ(backPixel(x, 100), 0xFF0000u) << "strip at x " << x;
}

TEST_F(D3d9Draw, ATexturedQuadAndTheWireframeVariantDraw)
{
    u32 green[16];
    for (u32 &v : green)
        v = 0xFF00FF00u; // bytes R 0, G 255, B 0, A 255
    Image img = makeImage(4, 4, 32, 0, (u8 *)green);
    TextureRecord *t = record();
    ASSERT_EQ(driver->CreateTexture(t, &img, 0), 0);
    Material textured{};
    textured.renderMode = 2;
    textured.opacity = 255;
    textured.diffuse[0] = textured.diffuse[1] = textured.diffuse[2] = 255;
    textured.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT | MATERIAL_UV_FROM_MESH;
    textured.textures[0] = *t;
    TestPolygon quad(4, false, &textured, 80, 60, 40);
    Polygon *list[1] = {&quad.p};

    const u8 black[3] = {0, 0, 0};
    driver->BeginScene();
    driver->Clear(black, 0.0f, nullptr, 0);
    Polygon **savedList = g_renderState.pending;
    const u32 savedCount = g_renderState.pendingCount;
    g_renderState.pending = list;
    g_renderState.pendingCount = 1;
    driver->FlushQueue(RENDER_FLUSH_PENDING);
    driver->EndScene();
    EXPECT_EQ(backPixel(80, 60), 0x00FF00u);
    EXPECT_EQ(backPixel(2, 2), 0x000000u);

    // Wireframe: edges only, added in white; the inside stays black.
    driver->flags |= RENDER_FLAG_SHOW_SHADOW_VOLUMES;
    driver->BeginScene();
    driver->Clear(black, 0.0f, nullptr, 0);
    driver->FlushQueue(RENDER_FLUSH_PENDING);
    driver->EndScene();
    driver->flags &= ~RENDER_FLAG_SHOW_SHADOW_VOLUMES;
    g_renderState.pending = savedList;
    g_renderState.pendingCount = savedCount;
    EXPECT_EQ(backPixel(100, 70), 0x000000u);
    int white = 0;
    for (int y = 38; y <= 42; y++)
        for (int x = 98; x <= 102; x++)
            white += backPixel(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 0) << "the edge from (120, 60) to (80, 20)";
}

} // namespace
