// The software renderer's core driven in-process through its record on a
// display in memory: entry points, page locks, render targets, clear,
// coverage against a pixel-centre reference, depth, bad input, and the three
// span-kernel variants against each other.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include "mesh.h"

#include <math.h>

#include <memory>

using namespace swt;

namespace {

class SoftCore : public ::testing::Test {
protected:
    void start(i32 w, i32 h, i32 bpp, bool depth = true)
    {
        setUp(f, w, h, bpp);
        d = sw_GetDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, depth));
    }
    void TearDown() override
    {
        if (d) {
            f.display.driver->ReleaseSurfaces();
            d->Close();
        }
        sw = SoftDriverState();
        tearDown(f);
    }
    u32 pixel32(i32 x, i32 y) { return ((u32 *)f.surface.pixels())[y * f.surface.width + x]; }
    i32 depthAt(i32 x, i32 y) { return ((i32 *)f.depth)[y * f.surface.width + x]; }

    Fixture f;
    RenderDriver *d = nullptr;
};

TEST_F(SoftCore, TheInstalledRecordCarriesTheDescriptionAndTheStaticValues)
{
    setUp(f, 8, 8, 4);
    d = sw_GetDriver(&f.context);
    ASSERT_EQ(f.render->driver, d);
    EXPECT_STREQ(d->name, "Software Renderer/SSE");
    EXPECT_STREQ(sw_staticDriver.name, "Software Renderer");
    EXPECT_EQ(d->caps, 0x1008d0u);
    EXPECT_EQ(d->rendererKind, RENDERER_SOFTWARE);
    EXPECT_EQ(d->maxTextureLog2, 11);
    EXPECT_EQ(d->textureUnits, 2);
    EXPECT_EQ(d->maxLights, 8);
    EXPECT_EQ(d->CreateVertexProgram, nullptr);
    EXPECT_EQ(d->LinkPrograms, nullptr);
    d = nullptr;
}

// Open insists on the build's processor features and changes nothing when
// they are missing; Close puts the display's surface slots back.
TEST_F(SoftCore, OpenTestsTheProcessorWordAndCloseRestoresTheDisplaySlots)
{
    setUp(f, 8, 8, 4);
    d = sw_GetDriver(&f.context);
    const struct {
        u32 edx;
        i32 result;
    } cases[] = {
        {0, -1},
        {1u << 23, -1},
        {1u << 25, -1},
        {(1u << 23) | (1u << 25), 0},
        {(1u << 23) | (1u << 25) | (1u << 26), 0},
    };
    for (const auto &c : cases) {
        sw_driver.flags = 0x322000;
        sw_driver.caps = 0x1008d0 & ~0x40u;
        f.context.cpu.leaf1[3] = c.edx;
        EXPECT_EQ(d->Open(0x200000 | RENDER_FLAG_LINEAR_FILTER), c.result) << std::hex << c.edx;
        if (c.result == 0) {
            EXPECT_EQ(d->flags, (u32)(RENDER_FLAG_LINEAR_FILTER | RENDER_FLAG_SOFTWARE)) << std::hex << d->flags;
            EXPECT_TRUE(d->caps & 0x40);
            EXPECT_EQ((void *)f.driver.CreateSurfaces, (void *)sw_OnCreateSurfaces);
            EXPECT_EQ((void *)f.driver.ReleaseSurfaces, (void *)sw_OnReleaseSurfaces);
            EXPECT_EQ(d->Close(), 1);
            EXPECT_EQ((void *)f.driver.CreateSurfaces, (void *)fxCreateSurfaces);
            EXPECT_EQ((void *)f.driver.ReleaseSurfaces, (void *)fxReleaseSurfaces);
        } else {
            EXPECT_EQ(d->flags, 0x322000u);
            EXPECT_EQ((void *)f.driver.CreateSurfaces, (void *)fxCreateSurfaces);
        }
    }
    f.display.driver = nullptr;
    EXPECT_EQ(d->Close(), 1);
    d = nullptr;
}

TEST_F(SoftCore, SmallSlotsAnswerAsTheHostExpects)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 8, 4));
    const struct {
        i32 id, value, result;
        u32 flag;
        bool set;
    } states[] = {
        {RENDER_STATE_DEPTH, 0, 1, RENDER_FLAG_DEPTH, false},
        {RENDER_STATE_DEPTH, 1, 1, RENDER_FLAG_DEPTH, true},
        {RENDER_STATE_STENCIL, 0, 1, RENDER_FLAG_STENCIL, false},
        {RENDER_STATE_STENCIL, 1, 1, RENDER_FLAG_STENCIL, true},
        {RENDER_STATE_FOG, 1, 0, RENDER_FLAG_FOG, false},
        {RENDER_STATE_DEPTH_FUNC, 3, 0, 0, false},
        {RENDER_STATE_MULTITEXTURE, 1, 0, RENDER_FLAG_MULTITEXTURE, false},
    };
    for (const auto &s : states) {
        d->flags |= RENDER_FLAG_FOG;
        EXPECT_EQ(d->SetState(s.id, s.value), s.result) << s.id;
        if (s.flag) {
            EXPECT_EQ((d->flags & s.flag) != 0, s.set) << s.id;
        }
    }
    EXPECT_EQ(d->Control(1, 7), 0);
    Mesh mesh;
    memset(&mesh, 0, sizeof mesh);
    mesh.flags = 0x1234;
    void *h0 = d->CreateMeshBuffer(&mesh, 0, 0x42);
    void *h1 = d->CreateMeshBuffer(&mesh, 1, 0x9);
    ASSERT_NE(h0, nullptr);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(d->CreateMeshBuffer(&mesh, 2, 0), nullptr);
    i32 out = -5;
    EXPECT_EQ(d->QueryMeshBuffer(h0, 1, &out), 0);
    EXPECT_EQ(out, -5);
    EXPECT_EQ(d->QueryMeshBuffer(h0, 2, &out), 1);
    EXPECT_EQ(out, 0x42);
    EXPECT_EQ(d->QueryMeshBuffer(h1, 2, &out), 1);
    EXPECT_EQ(out, 0x9);
    EXPECT_EQ(d->SetMeshBufferParam(h0, 1, 3), 1);
    EXPECT_EQ(d->SetMeshBufferParam(h0, 2, 3), 0);
    // Flag 0x20 copies the mesh's handle except for the mesh and where it came from.
    mesh.driverBuffer = h0;
    Mesh other;
    memset(&other, 0, sizeof other);
    other.driverBuffer = h0;
    u32 *shared = (u32 *)d->CreateMeshBuffer(&other, 0, 0x20);
    ASSERT_NE(shared, nullptr);
    const u32 *first = (const u32 *)h0;
    EXPECT_EQ(shared[0], 0u);
    EXPECT_EQ(shared[1], first[1]);
    EXPECT_EQ(shared[2], 0x1234u);
    EXPECT_EQ(*(void **)(shared + (sizeof(void *) == 4 ? 3 : 4)), h0) << "sharedFrom";
    // Flag 0x4 takes the existing handle's flags and this mesh's flags word.
    other.flags = 0x77;
    u32 *copied = (u32 *)d->CreateMeshBuffer(&other, 0, 0x4);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied[1], 0x42u);
    EXPECT_EQ(copied[2], 0x77u);
    d->ReleaseMeshBuffer(shared);
    d->ReleaseMeshBuffer(copied);
    EXPECT_EQ(d->QueryMeshBuffer(h0, 2, &out), 1) << "the original survives";
    d->ReleaseMeshBuffer(h0);
    d->ReleaseMeshBuffer(h1); // kind 1 is left alone
    ::operator delete(h1);
}

TEST(SoftNearest, RoundsHalvesToEvenAndSaturates)
{
    const struct {
        double v;
        i32 want;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {0.49999999999, 0},
        {0.5 + 1.0 / (1 << 20), 1},
        {2.5 - 1.0 / (1 << 20), 2},
        {1073741823.5, 1073741824},
        {-7.25, -7},
        {655350.0, 655350},
        {65535.0 * 10.5, 688118},
        {1e12, 0x7fffffff},
        {-1e12, (i32)0x80000000},
        {(double)NAN, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sw_Nearest(c.v), c.want) << c.v;
}

// The host holds the display lock: the drawing page takes its pointer and
// unlocking leaves the lock to the host.
TEST_F(SoftCore, APageHeldByTheHostIsUsedAndNotUnlocked)
{
    ASSERT_NO_FATAL_FAILURE(start(16, 8, 4));
    fxLock();
    const int locks = f.locks;
    d->BeginScene();
    EXPECT_EQ(f.locks, locks);
    EXPECT_EQ(sw.pages[1].pixels, f.surface.pixels());
    EXPECT_EQ(sw.pages[1].heldElsewhere, 1);
    d->EndScene();
    EXPECT_EQ(f.unlocks, 0);
    EXPECT_TRUE(f.display.runtimeFlags & DISPLAY_RUN_LOCKED);
    fxUnlock();

    // Not held: the driver locks and unlocks itself; a single-page display
    // aliases page 0 to the drawing page.
    d->BeginScene();
    EXPECT_EQ(f.locks, locks + 1);
    EXPECT_EQ(sw_LockPage(0), f.surface.pixels());
    EXPECT_EQ(sw.pages[0].pitch, 64);
    d->EndScene();
    EXPECT_EQ(f.unlocks, 2);
    // A second lock of a locked page neither locks again nor switches.
    sw_LockPage(1);
    sw_LockPage(1);
    EXPECT_EQ(f.locks, locks + 2);
    sw_UnlockPage(1);
}

// Attaching a target redirects drawing into its texels; detaching puts the
// display's surface fields back. A target larger than the display is refused.
TEST_F(SoftCore, RenderTargetsRedirectDrawingAndDetachingRestoresTheDisplay)
{
    ASSERT_NO_FATAL_FAILURE(start(16, 8, 4, false));
    std::vector<u32> stored(8 + 4 * 4, 0);
    TextureRecord target{4, 4, (u32)0};
    // The stored image: 8 header bytes, then 4 x 4 texels.
    const uintptr_t address = (uintptr_t)stored.data();
    if ((u32)address != address)
        GTEST_SKIP() << "texture handles are 32-bit values";
    target.handle = (u32)address;
    TextureRecord tooBig{32, 4, (u32)address};
    EXPECT_NE(d->SetRenderTarget(&tooBig, 0), 0);
    EXPECT_EQ(sw.target, nullptr);

    u8 *const pixelsBefore = f.display.pixels;
    const i32 pitchBefore = f.display.pitch, clipBefore = f.display.clipX1;
    ASSERT_EQ(d->SetRenderTarget(&target, 0), 0);
    EXPECT_EQ(f.display.pixels, (u8 *)stored.data() + 8);
    EXPECT_EQ(f.display.pitch, 16);
    Material m = flatMaterial(0, 255, 0);
    Shape quad(&m, {-2, -2, 0.5f, 20, -2, 0.5f, 20, 20, 0.5f, -2, 20, 0.5f});
    f.render->viewport.x1 = 3;
    f.render->viewport.y1 = 3;
    drawFrame(f, d, {&quad}, false);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(stored[2 + i], 0xff00u) << i;
    for (size_t i = 18; i < stored.size(); i++)
        EXPECT_EQ(stored[i], 0u) << "written past the target at " << i;
    EXPECT_EQ(d->SetRenderTarget(nullptr, 0), 0);
    EXPECT_EQ(f.display.pixels, pixelsBefore);
    EXPECT_EQ(f.display.pitch, pitchBefore);
    EXPECT_EQ(f.display.clipX1, clipBefore);
    EXPECT_FALSE(f.display.runtimeFlags & DISPLAY_RUN_LOCKED);
    // The next frame draws into the display again.
    f.render->viewport.x1 = 15;
    f.render->viewport.y1 = 7;
    drawFrame(f, d, {&quad}, false);
    EXPECT_EQ(pixel32(15, 7), 0xff00u);
    EXPECT_TRUE(f.surface.guardsIntact());
}

// What Clear touches: depth within the drawn region (all of it after the
// per-frame reset), colour over the viewport or, with flag 0x800, only the
// drawn region.
TEST_F(SoftCore, ClearCoversTheRegionTheRulesName)
{
    ASSERT_NO_FATAL_FAILURE(start(8, 6, 4));
    ASSERT_NE(f.depth, nullptr);
    ASSERT_NE(f.stencil, nullptr);
    i32 *depth = (i32 *)f.depth;
    const u8 red[4] = {255, 0, 0, 255};

    // Right after BeginScene the region is empty: no depth value is written.
    for (int i = 0; i < 48; i++)
        depth[i] = 7;
    d->BeginScene();
    EXPECT_EQ(d->Clear(nullptr, 0.5f, nullptr, 0), 1);
    d->EndScene();
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(depth[i], 7);
    EXPECT_EQ(pixel32(0, 0), 0u);

    // After the per-frame reset the whole viewport; a null colour touches no pixel.
    d->Control(RENDER_CONTROL_FRAME, 0);
    EXPECT_EQ(d->Clear(nullptr, 0.25f, nullptr, 0), 1);
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(depth[i], 0x08000000);
    EXPECT_EQ(pixel32(3, 3), 0u);

    // A region of (0.5, 0.5) .. (2.5, 2.5) rounds to columns and rows 0 .. 2.
    sw.clip.current = SoftClipRect{0.5f, 0.5f, 2.5f, 2.5f};
    d->Clear(red, 0.5f, nullptr, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(depthAt(x, y), x <= 2 && y <= 2 ? 0x10000000 : 0x08000000) << x << "," << y;
    // Without 0x800 the colour covers the viewport.
    EXPECT_EQ(pixel32(7, 5), 0xffff0000u);

    memset(f.surface.pixels(), 0, f.surface.size());
    d->flags |= SW_FLAG_DRAW_REGION;
    sw.clip.current = SoftClipRect{1, 1, 2, 3};
    d->Clear(red, 0.5f, nullptr, 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(pixel32(x, y), (x >= 1 && x <= 2 && y >= 1 && y <= 3) ? 0xffff0000u : 0u) << x << "," << y;
    // Regions outside the surface touch nothing.
    sw.clip.current = SoftClipRect{20, 20, 30, 30};
    d->Clear(red, 1.0f, nullptr, 0);
    EXPECT_TRUE(f.surface.guardsIntact());
}

// Pixel coverage against a reference written here: a pixel is drawn when
// its centre (integer coordinates on this surface) lies inside the triangle
// of the 16.16 vertices, centres on a top or left edge included. Centres
// within a hair of an edge may go either way (the edge steps are
// truncated); rows follow the ceiling rule exactly.
TEST_F(SoftCore, CoverageMatchesAPixelCentreReference)
{
    ASSERT_NO_FATAL_FAILURE(start(48, 40, 4, false));
    Material m = flatMaterial(255, 255, 255);
    Rng rng(12345);
    int ambiguous = 0, checked = 0;
    for (int t = 0; t < 400; t++) {
        float p[6];
        for (int k = 0; k < 3; k++) {
            p[k * 2] = rng.uniform(-4, 52);
            p[k * 2 + 1] = rng.uniform(-4, 44);
        }
        if (t < 20) { // integer and half-pixel vertices: the edge cases of the rule
            for (float &v : p)
                v = floorf(v) + ((t & 1) ? 0.5f : 0.0f);
        }
        memset(f.surface.pixels(), 0, f.surface.size());
        Shape tri(&m, {p[0], p[1], 0.5f, p[2], p[3], 0.5f, p[4], p[5], 0.5f});
        drawFrame(f, d, {&tri}, false);
        double X[3], Y[3];
        for (int k = 0; k < 3; k++) {
            X[k] = sw_Nearest(65535.0 * p[k * 2]) / 65536.0;
            Y[k] = sw_Nearest(65535.0 * p[k * 2 + 1]) / 65536.0;
        }
        const double area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        const double yTop = fmin(Y[0], fmin(Y[1], Y[2])), yBot = fmax(Y[0], fmax(Y[1], Y[2]));
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 48; x++) {
                const bool drawn = pixel32(x, y) != 0;
                if (y < yTop || y >= yBot || area == 0) {
                    ASSERT_FALSE(drawn) << "row outside the triangle, triangle " << t << " at " << x << "," << y;
                    continue;
                }
                double e[3];
                for (int k = 0; k < 3; k++) {
                    const int j = (k + 1) % 3;
                    e[k] = ((X[j] - X[k]) * (y - Y[k]) - (Y[j] - Y[k]) * (x - X[k])) / (area > 0 ? 1 : -1);
                    e[k] /= hypot(X[j] - X[k], Y[j] - Y[k]) + 1e-30;
                }
                const double minDist = fmin(e[0], fmin(e[1], e[2]));
                if (fabs(minDist) < 1e-3) {
                    ambiguous++;
                    continue;
                }
                checked++;
                ASSERT_EQ(drawn, minDist > 0) << "triangle " << t << " pixel " << x << "," << y;
            }
    }
    EXPECT_GT(checked, 10000);
    EXPECT_LT(ambiguous, checked / 50);
}

TEST_F(SoftCore, AVertexAtAWholeLineStartsOnThatLineAndOneLineIntervalsDrawNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(32, 32, 4, false));
    Material m = flatMaterial(255, 255, 255);
    Shape tri(&m, {2, 10, 0.5f, 20, 10, 0.5f, 2, 14, 0.5f});
    Shape thin(&m, {2, 20.2f, 0.5f, 30, 20.4f, 0.5f, 2, 20.9f, 0.5f});
    drawFrame(f, d, {&tri, &thin}, false);
    EXPECT_NE(pixel32(3, 10), 0u);
    EXPECT_EQ(pixel32(3, 9), 0u);
    EXPECT_EQ(pixel32(3, 14), 0u);
    for (int x = 0; x < 32; x++)
        EXPECT_EQ(pixel32(x, 20), 0u) << x;
}

// A one-sided fan triangle facing away is skipped; at an odd place of a
// strip the same winding is drawn.
TEST_F(SoftCore, BackFacingFanTrianglesAreCulledAndOddStripTrianglesKept)
{
    ASSERT_NO_FATAL_FAILURE(start(16, 16, 4, false));
    Material m = flatMaterial(255, 255, 255, false);
    // (0, 1, 2) here has cross > 0: back-facing.
    Shape back(&m, {1, 1, 0.5f, 12, 1, 0.5f, 1, 12, 0.5f});
    drawFrame(f, d, {&back}, false);
    EXPECT_EQ(pixel32(3, 3), 0u);
    // The same four vertices as a fan and as a strip: the fan's second
    // triangle (0, 2, 3) faces away; the strip's (1, 2, 3) has cross > 0 at
    // the odd place c = 3 and is drawn.
    Shape fan(&m, {1, 1, 0.5f, 1, 12, 0.5f, 12, 1, 0.5f, 12, 12, 0.5f});
    drawFrame(f, d, {&fan}, false);
    EXPECT_NE(pixel32(3, 3), 0u);
    EXPECT_EQ(pixel32(10, 5), 0u);
    Shape strip(&m, {1, 1, 0.5f, 1, 12, 0.5f, 12, 1, 0.5f, 12, 12, 0.5f}, POLYGON_STRIP);
    drawFrame(f, d, {&strip}, false);
    EXPECT_NE(pixel32(10, 5), 0u);
}

// The nearer fragment wins and its depth is stored; without depth the last
// one drawn wins.
TEST_F(SoftCore, DepthTestKeepsTheNearerFragmentAndStoresItsDepth)
{
    for (int bpp : {2, 4}) {
        SCOPED_TRACE(bpp);
        ASSERT_NO_FATAL_FAILURE(start(16, 16, bpp));
        Material near = flatMaterial(255, 0, 0), far = flatMaterial(0, 0, 255);
        Shape a(&near, {0, 0, 0.75f, 16, 0, 0.75f, 0, 16, 0.75f});
        Shape b(&far, {0, 0, 0.25f, 16, 0, 0.25f, 16, 16, 0.25f});
        drawFrame(f, d, {&a, &b});
        const u32 redPixel = bpp == 2 ? 0xf800u : 0xff0000u, bluePixel = bpp == 2 ? 0x1fu : 0xffu;
        auto at = [&](int x, int y) -> u32 {
            return bpp == 2 ? ((u16 *)f.surface.pixels())[y * 16 + x] : pixel32(x, y);
        };
        EXPECT_EQ(at(2, 2), redPixel);
        EXPECT_EQ(depthAt(2, 2), (i32)(0.75 * 536870912.0));
        EXPECT_EQ(at(14, 10), bluePixel);
        EXPECT_EQ(depthAt(14, 10), (i32)(0.25 * 536870912.0));
        // The far one drawn first does not hide the near one.
        drawFrame(f, d, {&b, &a});
        EXPECT_EQ(at(2, 2), redPixel);
        EXPECT_EQ(depthAt(2, 2), (i32)(0.75 * 536870912.0));
        // Without depth there is no depth row: the last polygon wins.
        d->SetState(RENDER_STATE_DEPTH, 0);
        drawFrame(f, d, {&a, &b});
        EXPECT_EQ(at(2, 2), bluePixel);
        TearDown();
        d = nullptr;
        f = Fixture();
    }
}

// Bad input never writes outside the surface, and unclipped polygons are
// bounded to the clip window.
TEST_F(SoftCore, BadInputStaysInsideTheClipWindow)
{
    for (int bpp : {2, 4}) {
        SCOPED_TRACE(bpp);
        ASSERT_NO_FATAL_FAILURE(start(37, 23, bpp));
        f.display.clipX0 = 3;
        f.display.clipY0 = 2;
        f.display.clipX1 = 30;
        f.display.clipY1 = 19;
        Script s = randomScript(99 + bpp, 37, 23, 600);
        drawFrame(f, d, shapesOf(s), false);
        EXPECT_TRUE(f.surface.guardsIntact());
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++) {
                const u8 *p = f.surface.pixels() + (y * 37 + x) * bpp;
                const bool written = p[0] | p[1] | (bpp == 4 ? (p[2] | p[3]) : 0);
                if (x < 3 || x > 30 || y < 2 || y > 19) {
                    ASSERT_FALSE(written) << x << "," << y;
                }
            }
        TearDown();
        d = nullptr;
        f = Fixture();
    }
}

// The scalar, MMX and SSE2 span kernels write the same colour and depth
// bytes for the same script, at both pixel sizes.
TEST_F(SoftCore, EveryKernelVariantWritesTheSameBytes)
{
    const SoftSpanKernels *variants[] = {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2};
    for (int bpp : {2, 4}) {
        std::vector<u8> colour[3];
        std::vector<i32> depth[3];
        for (int v = 0; v < 3; v++) {
            ASSERT_NO_FATAL_FAILURE(start(61, 47, bpp));
            sw.kernels = variants[v];
            Script s = randomScript(7 + bpp, 61, 47, 300);
            drawFrame(f, d, shapesOf(s));
            colour[v].assign(f.surface.pixels(), f.surface.pixels() + f.surface.size());
            depth[v].assign((i32 *)f.depth, (i32 *)f.depth + 61 * 47);
            TearDown();
            d = nullptr;
            f = Fixture();
        }
        size_t lit = 0;
        for (u8 b : colour[0])
            lit += b != 0;
        EXPECT_GT(lit, colour[0].size() / 4) << "the script draws";
        for (int v = 1; v < 3; v++) {
            EXPECT_TRUE(colour[v] == colour[0]) << variants[v]->name << " at " << bpp << " bytes";
            EXPECT_TRUE(depth[v] == depth[0]) << variants[v]->name << " at " << bpp << " bytes";
        }
    }
}

} // namespace

namespace {

// A render state pool of 8 polygons (and the scratch one) of 9 vertices,
// each with one texture set and both colour banks.
struct Pool {
    static constexpr int kPolys = 9, kVerts = 9;
    Polygon polys[kPolys];
    float positions[kPolys][kVerts][4];
    float uv[kPolys][kVerts][2];
    float (*sets[kPolys][2])[2];
    u32 colours[kPolys][2 * kVerts];
    explicit Pool(RenderState *rs)
    {
        memset(this, 0, sizeof *this);
        for (int i = 0; i < kPolys; i++) {
            polys[i].positions = positions[i];
            sets[i][0] = uv[i];
            polys[i].uvSets = sets[i];
            polys[i].colours = colours[i];
        }
        rs->pool = polys;
        rs->poolCapacity = kPolys - 1;
        rs->poolVertices = kVerts;
        rs->poolUsed = 0;
    }
};

class SoftClip : public SoftCore {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(start(100, 80, 4, false));
        Viewport &v = f.render->viewport;
        v.xScale = 100;
        v.xCentre = 50;
        v.yScale = -100;
        v.yCentre = 40;
        v.nearZ = -1;
        v.farZ = -100;
        v.depthScale = 2;
        v.depthOffset = 0.5f;
        pool.reset(new Pool(f.render));
        m = flatMaterial(1, 2, 3);
        m.flags |= (1u << MATERIAL_TEXTURE_COUNT_SHIFT) | (2u << 1); // one stage, Gouraud
    }
    // A polygon with a texture set and colours, positions (x, y, z, q).
    Polygon make(const std::vector<float> &xyz, std::vector<float> &pos, std::vector<float> &uv,
                 std::vector<u32> &colours)
    {
        const size_t n = xyz.size() / 3;
        pos.assign(n * 4, 0);
        uv.assign(n * 2, 0);
        colours.assign(2 * n, 0);
        for (size_t i = 0; i < n; i++) {
            const float *v = xyz.data() + i * 3;
            pos[i * 4 + 0] = v[0];
            pos[i * 4 + 1] = v[1];
            pos[i * 4 + 2] = v[2];
            pos[i * 4 + 3] = 1.0f / v[2] * 2 + 0.5f;
            uv[i * 2] = (float)i;
            uv[i * 2 + 1] = 1.0f - (float)i;
            colours[i] = 0x10203040u * (u32)(i + 1);
            colours[n + i] = 0x01010101u * (u32)(i + 1);
        }
        sets[0] = (float(*)[2])uv.data();
        sets[1] = nullptr;
        Polygon p{};
        p.count = (u16)n;
        p.material = &m;
        p.positions = (float(*)[4])pos.data();
        p.uvSets = sets;
        p.colours = colours.data();
        p.flags = POLYGON_SPECULAR_BANK;
        return p;
    }
    std::unique_ptr<Pool> pool;
    Material m;
    float (*sets[2])[2];
    std::vector<float> pos, uv;
    std::vector<u32> colours;
};

TEST_F(SoftClip, ANearVertexMakesAQuadrilateralWithTwoVerticesOnThePlane)
{
    // Screen positions of view points (x, y) at depth z: x = 100 X / -z + 50.
    Polygon tri = make({50, 40, -2, 100, 40, -2, 50, 140, -0.5f}, pos, uv, colours);
    Polygon *out = sw_ClipNear(&tri);
    ASSERT_NE(out, &tri);
    EXPECT_FALSE(out->flags & POLYGON_REJECTED);
    ASSERT_EQ(out->count, 4);
    int onPlane = 0;
    for (int k = 0; k < 4; k++)
        if (out->positions[k][2] == -1.0f) {
            onPlane++;
            EXPECT_FLOAT_EQ(out->positions[k][3], 1.0f / -1.0f * 2 + 0.5f);
        }
    EXPECT_EQ(onPlane, 2);
    // The new vertex between view points (0, 0, -2) and (0, -0.5, -0.5) at
    // t = 2/3: view y = -1/3, screen y = -100 * (-1/3) / 1 + 40.
    bool found = false;
    for (int k = 0; k < 4; k++)
        if (out->positions[k][2] == -1.0f && fabsf(out->positions[k][0] - 50) < 1e-3f) {
            found = true;
            EXPECT_NEAR(out->positions[k][1], 40.0f + 100.0f / 3, 1e-3f);
            EXPECT_NEAR(out->uvSets[0][k][0], 2.0f * 2 / 3, 1e-5f);
        }
    EXPECT_TRUE(found);
    // Specular colours follow the four diffuse ones: the copied first vertex
    // keeps both of its colours.
    bool copied = false;
    for (int k = 0; k < 4; k++)
        if (out->positions[k][0] == 50.0f && out->positions[k][1] == 40.0f) {
            copied = true;
            EXPECT_EQ(out->colours[k], 0x10203040u);
            EXPECT_EQ(out->colours[4 + k], 0x01010101u);
        }
    EXPECT_TRUE(copied);
    // Nothing nearer than the plane: the same polygon back.
    Polygon far = make({50, 40, -2, 100, 40, -3, 50, 140, -4}, pos, uv, colours);
    EXPECT_EQ(sw_ClipNear(&far), &far);
}

TEST_F(SoftClip, ScreenClippingInterpolatesOneOverZAndPerspectiveCorrectCoordinates)
{
    f.render->viewport.x0 = 0;
    f.render->viewport.y0 = 0;
    f.render->viewport.x1 = 99;
    f.render->viewport.y1 = 79;
    Polygon inside = make({10, 10, -1, 90, 10, -2, 50, 70, -3}, pos, uv, colours);
    EXPECT_EQ(sw_ClipScreen(&inside), &inside);
    EXPECT_EQ(f.render->poolUsed, 0);

    // The edge from x = -10 (z -1, u 0) to x = 10 (z -3, u 1) crosses x = 0 halfway.
    Polygon tri = make({-10, 20, -1, 10, 20, -3, 10, 60, -3}, pos, uv, colours);
    Polygon *out = sw_ClipScreen(&tri);
    ASSERT_NE(out, &tri);
    ASSERT_FALSE(out->flags & POLYGON_REJECTED);
    EXPECT_FALSE(tri.flags & POLYGON_REJECTED);
    bool found = false;
    for (u32 k = 0; k < out->count; k++)
        if (out->positions[k][0] == 0.0f && fabsf(out->positions[k][1] - 20) < 1e-4f) {
            found = true;
            EXPECT_NEAR(out->positions[k][2], -1.5f, 1e-5f);
            // u = z (t u1/z1 + (1 - t) u0/z0) = -1.5 (0.5 / -3) = 0.25.
            EXPECT_NEAR(out->uvSets[0][k][0], 0.25f, 1e-5f);
        }
    EXPECT_TRUE(found);
    for (u32 k = 0; k < out->count; k++) {
        EXPECT_GE(out->positions[k][0], 0.0f);
        EXPECT_LE(out->positions[k][0], 100.0f);
    }
}

TEST_F(SoftClip, PolygonsAtThePoolLimitAreRejectedNotClipped)
{
    f.render->viewport.x1 = 99;
    f.render->viewport.y1 = 79;
    std::vector<float> xyz;
    for (int i = 0; i < Pool::kVerts; i++) {
        const float a = 6.2831853f * i / Pool::kVerts;
        xyz.insert(xyz.end(), {50 + 60 * cosf(a), 40 + 30 * sinf(a), -2});
    }
    Polygon big = make(xyz, pos, uv, colours);
    Polygon *out = sw_ClipScreen(&big);
    EXPECT_EQ(out, &big);
    EXPECT_TRUE(big.flags & POLYGON_REJECTED);
    EXPECT_EQ(f.render->poolUsed, 0);
    // A flat-shaded polygon's colours are copied, never interpolated.
    m.flags = (m.flags & ~MATERIAL_SHADE_MODE_MASK) | (1u << 1);
    Polygon tri = make({-10, 20, -1, 10, 20, -3, 10, 60, -3}, pos, uv, colours);
    memset(pool->colours, 0xAB, sizeof pool->colours);
    Polygon *clipped = sw_ClipScreen(&tri);
    ASSERT_NE(clipped, &tri);
    for (u32 k = 0; k < clipped->count; k++)
        EXPECT_EQ(clipped->colours[k], 0xABABABABu);
}

// Polygons queued unclipped far past the screen are clipped before the
// set-up and still fill what they cover.
TEST_F(SoftClip, AHugeUnclippedPolygonFillsTheScreen)
{
    f.render->viewport.x1 = 99;
    f.render->viewport.y1 = 79;
    Material white = flatMaterial(255, 255, 255);
    Shape huge(&white, {-1e6f, -1e6f, 0.5f, 1e6f, -1e6f, 0.5f, 0, 1e6f, 0.5f});
    drawFrame(f, d, {&huge}, false);
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 100; x += 9)
            EXPECT_EQ(pixel32(x, y), 0xffffffu) << x << "," << y;
    EXPECT_EQ(f.render->poolUsed, 0);
    EXPECT_TRUE(f.surface.guardsIntact());
}

} // namespace
