// Both plug-in files, loaded as the host loads them and driven through
// their records on a display in memory: their descriptions, Open with faked
// processor words, and the same scripts (flat, then textured, shaded and
// blended polygons with the plug-in's own textures) drawn by orqdrv_ref.dll,
// orqdrv_sse2.dll and the in-process scalar core, compared byte for byte.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include <windows.h>

using namespace swt;

namespace {

// Loads each renderer DLL, checks its description and processor requirements, and compares the
// frames it draws with those of the in-process scalar core. Plugin owns the module handle, so it
// has to outlive every driver record obtained from it; the tests declare it before the Fixture for
// that reason. drawScript takes a bind function that picks the renderer, runs one seeded script
// through it and copies the result into a Frame. The comparison therefore works on copies, after
// the surfaces and the driver are gone.
struct Plugin {
    HMODULE module = nullptr;
    RenderGetDriverFn getDriver = nullptr;
    RenderGetDescriptionFn getDescription = nullptr;
    bool load(const char *path)
    {
        module = LoadLibraryA(path);
        if (!module)
            return false;
        // The step through void * keeps the compiler from warning about a cast between unrelated
        // function types.
        getDriver = (RenderGetDriverFn)(void *)GetProcAddress(module, RENDER_EXPORT_GET_DRIVER);
        getDescription = (RenderGetDescriptionFn)(void *)GetProcAddress(module, RENDER_EXPORT_GET_DESCRIPTION);
        // A DLL lacking either export counts as a failed load; the destructor still frees the
        // module.
        return getDriver && getDescription;
    }
    ~Plugin()
    {
        if (module)
            FreeLibrary(module);
    }
};

// Both tables share one index: 0 is the reference build, 1 the SSE2 build. The Open test also uses
// i == 0 to choose its expected column.
const char *const kPaths[2] = {SW_REF_PATH, SW_SSE2_PATH};
const char *const kNames[2] = {"Software Renderer/SSE", "Software Renderer/SSE2"};

TEST(SoftPlugins, DescribeThemselvesAndExportNoDisplayDriver)
{
    for (int i = 0; i < 2; i++) {
        Plugin p;
        ASSERT_TRUE(p.load(kPaths[i])) << kPaths[i];
        EXPECT_EQ(GetProcAddress(p.module, DISPLAY_EXPORT_GET_DRIVER), nullptr);
        DriverDescription d;
        // Filling the record with a nonzero pattern means the fields checked below pass only if
        // the plug-in wrote them.
        memset(&d, 0x5a, sizeof d);
        const char *text = p.getDescription(&d);
        EXPECT_EQ(text, d.name);
        EXPECT_STREQ(d.name, kNames[i]);
        EXPECT_EQ(d.rendererKind, RENDERER_SOFTWARE);
        Fixture f;
        setUp(f, 8, 8, 4);
        RenderDriver *driver = p.getDriver(&f.context);
        ASSERT_EQ(driver, f.render->driver);
        EXPECT_STREQ(driver->name, kNames[i]);
        tearDown(f);
    }
}

TEST(SoftPlugins, OpenRequiresEachBuildsProcessorFeatures)
{
    // These are the feature bits of CPUID leaf 1, register EDX. The reference build needs MMX and
    // SSE, the other build all three, so sse | sse2 without mmx is refused by both.
    const u32 mmx = 1u << 23, sse = 1u << 25, sse2 = 1u << 26;
    const struct {
        u32 edx;
        i32 ref, sse2build;
    } cases[] = {
        {mmx, -1, -1}, {sse, -1, -1}, {mmx | sse, 0, -1}, {mmx | sse | sse2, 0, 0}, {sse | sse2, -1, -1},
    };
    for (int i = 0; i < 2; i++) {
        for (const auto &c : cases) {
            Plugin p;
            ASSERT_TRUE(p.load(kPaths[i]));
            Fixture f;
            setUp(f, 8, 8, 4);
            // The faked word has to be in place before the driver is bound and opened.
            f.context.cpu.leaf1[3] = c.edx;
            RenderDriver *driver = p.getDriver(&f.context);
            EXPECT_EQ(driver->Open(0), i == 0 ? c.ref : c.sse2build) << kPaths[i] << " " << std::hex << c.edx;
            // A successful Open replaces the display driver's CreateSurfaces, while a refused one
            // must leave it alone. Close returns 1 in both cases and has to leave the original
            // entries in place.
            const bool hooked = (void *)f.driver.CreateSurfaces != (void *)fxCreateSurfaces;
            EXPECT_EQ(hooked, (i == 0 ? c.ref : c.sse2build) == 0);
            EXPECT_EQ(driver->Close(), 1);
            EXPECT_EQ((void *)f.driver.CreateSurfaces, (void *)fxCreateSurfaces);
            EXPECT_EQ((void *)f.driver.ReleaseSurfaces, (void *)fxReleaseSurfaces);
            tearDown(f);
        }
    }
}

struct Frame {
    std::vector<u8> colour;
    std::vector<i32> depth;
    bool guards = false;
};

// Returns an empty Frame if the driver does not open, which the caller notices by the empty colour
// vector.
Frame drawScript(RenderDriver *(*bind)(SystemContext *, void *), void *user, i32 w, i32 h, i32 bpp, u32 seed,
                 bool depth)
{
    Frame out;
    Fixture f;
    setUp(f, w, h, bpp);
    RenderDriver *d = bind(&f.context, user);
    if (!openDriver(f, d, depth))
        return out;
    f.render->textureQuality = 3;
    Script s = randomScript(seed, w, h, 400);
    // Texture records belong to the driver that made them, so each run creates its own through
    // this callback and releases them before closing.
    TexturedScript t = texturedScript(seed, w, h, 300, [&](const TestImage &img, u32 flags) {
        TextureRecord r{};
        d->CreateTexture(&r, &img.image, flags);
        return r;
    });
    // The list holds pointers into s and t, so both must stay alive until drawFrame returns.
    std::vector<Shape *> all = shapesOf(s);
    for (Shape *q : t.shapes())
        all.push_back(q);
    drawFrame(f, d, all);
    for (TextureRecord &r : t.textures)
        d->ReleaseTexture(&r);
    out.colour.assign(f.surface.pixels(), f.surface.pixels() + f.surface.size());
    // With no depth buffer the vector stays empty, and two empty vectors compare equal.
    if (f.depth)
        out.depth.assign((i32 *)f.depth, (i32 *)f.depth + w * h);
    out.guards = f.surface.guardsIntact();
    // Surfaces go first, while the driver's hook is still installed, because Close puts the
    // display driver's own entries back.
    f.display.driver->ReleaseSurfaces();
    d->Close();
    tearDown(f);
    return out;
}

RenderDriver *bindPlugin(SystemContext *c, void *user) { return ((Plugin *)user)->getDriver(c); }

RenderDriver *bindScalar(SystemContext *c, void *)
{
    // The kernels are chosen after sw_GetDriver and before drawScript opens the driver.
    RenderDriver *d = sw_GetDriver(c);
    sw.kernels = &sw_kernelsScalar;
    return d;
}

TEST(SoftPlugins, BothBuildsAndTheScalarCoreWriteTheSameBytes)
{
    Plugin ref, sse2;
    ASSERT_TRUE(ref.load(kPaths[0]));
    ASSERT_TRUE(sse2.load(kPaths[1]));
    for (int bpp : {2, 4})
        for (bool depth : {true, false})
            for (u32 seed : {3u, 1234u}) {
                SCOPED_TRACE(testing::Message() << bpp << " bytes, depth " << depth << ", seed " << seed);
                // The width of 73 is odd, so a full row never divides evenly into groups of two or
                // four pixels.
                const Frame scalar = drawScript(bindScalar, nullptr, 73, 51, bpp, seed, depth);
                const Frame a = drawScript(bindPlugin, &ref, 73, 51, bpp, seed, depth);
                const Frame b = drawScript(bindPlugin, &sse2, 73, 51, bpp, seed, depth);
                ASSERT_FALSE(scalar.colour.empty());
                size_t lit = 0;
                for (u8 v : scalar.colour)
                    lit += v != 0;
                // Blank frames would match trivially, so over a quarter of the bytes must be
                // nonzero.
                EXPECT_GT(lit, scalar.colour.size() / 4);
                EXPECT_TRUE(scalar.guards && a.guards && b.guards);
                // Comparing inside EXPECT_TRUE reports just the label, not the vectors' contents.
                EXPECT_TRUE(a.colour == scalar.colour) << "orqdrv_ref colour";
                EXPECT_TRUE(b.colour == scalar.colour) << "orqdrv_sse2 colour";
                EXPECT_TRUE(a.depth == scalar.depth) << "orqdrv_ref depth";
                EXPECT_TRUE(b.depth == scalar.depth) << "orqdrv_sse2 depth";
            }
}

// Float work right after the MMX span code still computes correctly (the
// kernels leave the x87 registers usable), and the clear rounds its bounds
// half to even: a viewport of 0.5 .. 2.5 clears columns and rows 0 .. 2.
TEST(SoftPlugins, FloatCodeAfterTheSpansRoundsHalvesToEven)
{
    for (int i = 0; i < 2; i++) {
        Plugin p;
        ASSERT_TRUE(p.load(kPaths[i]));
        Fixture f;
        setUp(f, 16, 16, 4);
        RenderDriver *d = p.getDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, true));
        Script s = randomScript(5, 16, 16, 50);
        drawFrame(f, d, shapesOf(s));
        i32 *depth = (i32 *)f.depth;
        ASSERT_NE(depth, nullptr);
        // The value 7 marks cells the clear must not touch.
        for (int k = 0; k < 256; k++)
            depth[k] = 7;
        Viewport &v = f.render->viewport;
        v.x0 = v.y0 = 0.5f;
        v.x1 = v.y1 = 2.5f;
        d->Control(RENDER_CONTROL_FRAME, 0);
        d->Clear(nullptr, 0.25f, nullptr, 0);
        // Depth is stored scaled by 2^29, so 0.25 becomes 134217728, or 0x08000000. Bounds are
        // inclusive: 0.5 rounds to 0 and 2.5 to 2, giving 3 x 3 cleared cells, whereas rounding
        // halves up would clear 1 to 3.
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                EXPECT_EQ(depth[y * 16 + x], x <= 2 && y <= 2 ? 0x08000000 : 7) << kPaths[i] << " " << x << "," << y;
        f.display.driver->ReleaseSurfaces();
        d->Close();
        tearDown(f);
    }
}

} // namespace
