// The renderer driver record's conformance suite: one renderer plug-in file,
// named on the command line, bound by its exports and driven only through
// its RenderDriver record (and, when it brings one, its display half on a
// real window of the test display). Every renderer plug-in must pass it
// unchanged.
//   usage: render_conformance PLUGIN.DLL [gtest options]
#include <gtest/gtest.h>

#include "conformance.h"
#include "display.h"
#include "fileio.h"
#include "image.h"
#include "memory_interface.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"
#include "test_window_win32.h"

#include <string.h>

namespace {

class RenderConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDisplay = *g_sys.display;
        memset(g_sys.display, 0, sizeof *g_sys.display);
        g_renderState.driver = nullptr;
        ASSERT_EQ(renderSystem_Init(), 0);
        module = sys_LoadLibrary(cf_PluginPath());
        ASSERT_NE(module, nullptr) << cf_PluginPath();
        getVersion = (RenderGetVersionFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_VERSION);
        getDescription = (RenderGetDescriptionFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_DESCRIPTION);
        getDriver = (RenderGetDriverFn)sys_GetProcAddress(module, RENDER_EXPORT_GET_DRIVER);
        ASSERT_NE(getVersion, nullptr);
        ASSERT_NE(getDescription, nullptr);
        ASSERT_NE(getDriver, nullptr);
        getDriver(&g_sys);
        driver = g_renderState.driver;
        ASSERT_NE(driver, nullptr) << "orq_GetDriver installed no record";
    }
    void TearDown() override
    {
        if (driver && opened)
            driver->Close();
        DisplayDriver *display = g_sys.display->driver;
        if (display && window) {
            if (g_sys.display->surfaceReady)
                display->ReleaseSurfaces();
            display->CloseDisplay();
        }
        if (window)
            DestroyWindow(window);
        g_renderState.driver = nullptr;
        renderSystem_Free();
        *g_sys.display = savedDisplay;
        if (module)
            sys_FreeLibrary(module);
    }

    void open(u32 options)
    {
        ASSERT_EQ(driver->Open(options), 0);
        opened = true;
    }

    // A renderer with a display half draws only once that half has opened
    // on a window and set a mode; one without draws into what the host gives.
    void openOnWindow()
    {
        ASSERT_NO_FATAL_FAILURE(open(0));
        DisplayDriver *display = g_sys.display->driver;
        if (!display)
            return;
        window = tst_MakeWindow("orq_render_conformance", "render conformance", 320, 240);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_VSYNC;
        const u32 number = display->FindMode(320, 240, 32, -1) & 0xFFFF;
        ASSERT_NE(number, 0u);
        ASSERT_EQ(display->SetMode(number), 0);
        ASSERT_EQ(display->CreateSurfaces(1), 0);
    }

    DisplayState savedDisplay{};
    OrqModule module = nullptr;
    RenderGetVersionFn getVersion = nullptr;
    RenderGetDescriptionFn getDescription = nullptr;
    RenderGetDriverFn getDriver = nullptr;
    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
};

// The capability bits that follow from the record's other fields.
void expectCapsAgreeWithTheRecord(const RenderDriver *d)
{
    EXPECT_EQ((d->caps & RENDER_CAP_HARDWARE) != 0, d->rendererKind != RENDERER_SOFTWARE) << std::hex << d->caps;
    // Multitexturing needs two units; a hardware renderer with two units
    // offers it. The software renderer draws two stages without the cap.
    if (d->caps & RENDER_CAP_MULTITEXTURE) {
        EXPECT_GE(d->textureUnits, 2) << std::hex << d->caps;
    }
    if (d->rendererKind != RENDERER_SOFTWARE) {
        EXPECT_EQ((d->caps & RENDER_CAP_MULTITEXTURE) != 0, d->textureUnits >= 2)
            << std::hex << d->caps << " with " << std::dec << (int)d->textureUnits << " units";
    }
}

TEST_F(RenderConformance, ReportsBothInterfaceVersions)
{
    EXPECT_EQ(getVersion(), RENDER_INTERFACE_VERSION);
    // Every renderer file answers the display handshake too.
    auto displayVersion = (DisplayGetVersionFn)sys_GetProcAddress(module, DISPLAY_EXPORT_GET_VERSION);
    ASSERT_NE(displayVersion, nullptr);
    EXPECT_EQ(displayVersion(), DISPLAY_INTERFACE_VERSION);
}

TEST_F(RenderConformance, TheHostLoaderBindsTheFile)
{
    g_renderState.driver = nullptr;
    g_sys.display->driver = nullptr;
    RenderDriver *bound = renderSystem_LoadDriverFile(cf_PluginPath(), nullptr);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound, g_renderState.driver);
    EXPECT_NE(bound->module, nullptr);
    renderSystem_UnloadDriver();
    EXPECT_EQ(g_renderState.driver, nullptr);
    driver = nullptr;
}

TEST_F(RenderConformance, DescribesItselfWithoutTouchingTheReservedBytes)
{
    DriverDescription d;
    memset(&d, 0xA5, sizeof d);
    const char *text = getDescription(&d);
    for (size_t i = 0; i < sizeof d.reserved; i++)
        ASSERT_EQ(d.reserved[i], 0xA5) << "reserved byte " << i;
    ASSERT_NE(memchr(d.name, '\0', sizeof d.name), nullptr);
    EXPECT_NE(d.name[0], '\0');
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, d.name);
    EXPECT_EQ(d.version, RENDER_INTERFACE_VERSION);
    EXPECT_EQ(d.rendererKind, (i32)driver->rendererKind);
}

TEST_F(RenderConformance, InstallsARecordWithinItsLimits)
{
    EXPECT_EQ(driver->module, nullptr);
    ASSERT_NE(memchr(driver->name, '\0', sizeof driver->name), nullptr);
    EXPECT_NE(driver->name[0], '\0');
    EXPECT_GE(driver->rendererKind, RENDERER_SOFTWARE);
    EXPECT_LE(driver->rendererKind, RENDERER_DIRECT3D);
    EXPECT_GE(driver->textureUnits, 1);
    EXPECT_LE(driver->textureUnits, 6);
    EXPECT_LE(driver->maxLights, 16);
    EXPECT_GE(driver->maxTextureLog2, 1);
    EXPECT_LE(driver->maxTextureLog2, 15);
    expectCapsAgreeWithTheRecord(driver);
    // Open and Close exist on every renderer: the host calls them unchecked.
    EXPECT_NE(driver->Open, nullptr);
    EXPECT_NE(driver->Close, nullptr);
    // A display half that comes with the renderer has no module of its own.
    if (DisplayDriver *display = g_sys.display->driver) {
        EXPECT_EQ(display->module, nullptr);
    }
}

TEST_F(RenderConformance, OpenMergesTheHostsOptions)
{
    const u32 options = RENDER_FLAG_LINEAR_FILTER | RENDER_FLAG_MIPMAPS | RENDER_FLAG_DITHER;
    ASSERT_NO_FATAL_FAILURE(open(options));
    EXPECT_EQ(driver->flags & options, options);
}

// SetState answers 1 for an id it handles, and then switches the flag the
// id stands for; an unknown id is not handled.
TEST_F(RenderConformance, SetStateSwitchesTheFlagsOfTheIdsItHandles)
{
    ASSERT_NO_FATAL_FAILURE(open(0));
    ASSERT_NE(driver->SetState, nullptr);
    EXPECT_EQ(driver->SetState(0x7777, 1), 0);
    const struct {
        i32 id;
        u32 flag;
    } states[] = {
        {RENDER_STATE_DEPTH, RENDER_FLAG_DEPTH},
        {RENDER_STATE_STENCIL, RENDER_FLAG_STENCIL},
        {RENDER_STATE_FOG, RENDER_FLAG_FOG},
        {RENDER_STATE_MULTITEXTURE, RENDER_FLAG_MULTITEXTURE},
    };
    for (const auto &s : states) {
        const i32 on = driver->SetState(s.id, 1);
        EXPECT_TRUE(on == 0 || on == 1) << s.id;
        if (on != 1)
            continue;
        EXPECT_TRUE(driver->flags & s.flag) << "state " << s.id << " on";
        EXPECT_EQ(driver->SetState(s.id, 0), 1) << s.id;
        EXPECT_FALSE(driver->flags & s.flag) << "state " << s.id << " off";
    }
    // Multitexturing is only switched on where two units exist.
    if (!(driver->caps & RENDER_CAP_MULTITEXTURE)) {
        driver->SetState(RENDER_STATE_MULTITEXTURE, 1);
        EXPECT_FALSE(driver->flags & RENDER_FLAG_MULTITEXTURE);
    }
}

// Creating slots fail on what they cannot use; the drawing slots take empty
// work without harm; a read-back kind the renderer cannot serve says so.
TEST_F(RenderConformance, SlotsRefuseBadArgumentsAndTakeEmptyWork)
{
    ASSERT_NO_FATAL_FAILURE(open(0));
    if (driver->CreateTexture) {
        TextureRecord record;
        memset(&record, 0, sizeof record);
        EXPECT_NE(driver->CreateTexture(&record, nullptr, 0), 0);
    }
    if (driver->CreateMeshBuffer) {
        EXPECT_EQ(driver->CreateMeshBuffer(nullptr, 0, 0), nullptr);
    }
    if (driver->CreateVertexProgram) {
        char *error = nullptr;
        DriverProgram p = driver->CreateVertexProgram(nullptr, nullptr, 0, &error, 0);
        if (driver->rendererKind == RENDERER_DIRECT3D) {
            // Direct3D 9 makes an empty program of a null text: it carries
            // its constants, binds no shader, and releases cleanly.
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(error, nullptr);
            if (p && driver->ReleaseVertexProgram)
                driver->ReleaseVertexProgram(p);
        } else {
            EXPECT_EQ(p, nullptr);
        }
        if (error)
            g_sys.heap->Free(error);
    }
    if (driver->CreatePixelProgram) {
        char *error = nullptr;
        EXPECT_EQ(driver->CreatePixelProgram(nullptr, nullptr, &error, 0), nullptr);
        if (error)
            g_sys.heap->Free(error);
    }
    if (driver->ReadBuffer) {
        float out[4] = {};
        EXPECT_NE(driver->ReadBuffer(0x7777, 0, 0, 2, 2, out), 0);
    }
    if (driver->FlushQueue)
        driver->FlushQueue(0x7777);
    if (driver->DrawLinesPoints)
        driver->DrawLinesPoints(RENDER_DRAW_LINES, nullptr, nullptr, 0, 0, 1.0f, 0);
    if (driver->DrawRenderList)
        driver->DrawRenderList(nullptr, 0, 0);
    if (driver->Control)
        driver->Control(RENDER_CONTROL_FRAME, 0);
}

// A texture made from a plain 32-bit image fills its record; a second record
// shares it with the size taken from the driver's texture; release takes
// it back. A renderer without a display half gets the 32-bit display
// state the host would have set up. One that stores no textures yet
// refuses the image, and the case is skipped.
TEST_F(RenderConformance, TexturesAreMadeSharedAndReleased)
{
    if (!driver->CreateTexture || !driver->ReleaseTexture || !driver->ShareTexture)
        GTEST_SKIP() << "the record has no texture slots";
    ASSERT_NO_FATAL_FAILURE(openOnWindow());
    DisplayState *display = g_sys.display;
    if (!display->driver) {
        display->bytesPerPixel = 4;
        display->bitsPerPixel = 32;
        display->layout = PixelLayout{8, 16, 8, 8, 8, 0, 8, 24};
    }
    u8 pixels[4 * 4 * 4];
    for (int i = 0; i < 64; i++)
        pixels[i] = (u8)(i * 13);
    Image image;
    memset(&image, 0, sizeof image);
    image.width = 4;
    image.height = 4;
    image.bitsPerPixel = 32;
    image.bytesPerRow = 16;
    image.size = sizeof pixels;
    image.pixels = pixels;
    TextureRecord record;
    memset(&record, 0, sizeof record);
    if (driver->CreateTexture(&record, &image, 0) != 0)
        GTEST_SKIP() << driver->name << ": stores no textures yet";
    EXPECT_NE(record.handle, 0u);
    EXPECT_EQ(record.width, 4);
    EXPECT_EQ(record.height, 4);
    TextureRecord shared;
    memset(&shared, 0, sizeof shared);
    const i32 alpha = driver->ShareTexture(&shared, record.handle);
    EXPECT_TRUE(alpha == 0 || alpha == 1) << alpha;
    EXPECT_EQ(shared.handle, record.handle);
    EXPECT_EQ(shared.width, 4);
    EXPECT_EQ(shared.height, 4);
    if (driver->UpdateTexture)
        driver->UpdateTexture(&record, &image);
    driver->ReleaseTexture(&record);
}

// The scene bracket keeps the display's scene-open flag.
TEST_F(RenderConformance, BeginAndEndSceneKeepTheSceneOpenFlag)
{
    ASSERT_NO_FATAL_FAILURE(openOnWindow());
    ASSERT_NE(driver->BeginScene, nullptr);
    ASSERT_NE(driver->EndScene, nullptr);
    driver->BeginScene();
    EXPECT_TRUE(g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
    driver->EndScene();
    EXPECT_FALSE(g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
}

// A renderer with a display half opens on a window; what its capability
// probe then finds still agrees with the record.
TEST_F(RenderConformance, ItsDisplayHalfOpensAndTheProbeKeepsTheCapsConsistent)
{
    DisplayDriver *display = g_sys.display->driver;
    if (!display)
        GTEST_SKIP() << "no display half";
    ASSERT_NO_FATAL_FAILURE(openOnWindow());
    EXPECT_EQ(g_renderState.viewport.x1 - g_renderState.viewport.x0, 319.0f);
    ASSERT_NE(memchr(driver->name, '\0', sizeof driver->name), nullptr);
    EXPECT_NE(driver->name[0], '\0');
    EXPECT_GE(driver->textureUnits, 1);
    EXPECT_LE(driver->textureUnits, 6);
    expectCapsAgreeWithTheRecord(driver);
}

// ---- read-back of what was drawn ----

// The window of openOnWindow().
const i32 kWidth = 320, kHeight = 240;

struct Rgba {
    u8 r, g, b, a;
};

// Reads one row of colour pixels; false when the renderer refuses.
bool readRow(RenderDriver *d, i32 x, i32 y, i32 width, Rgba *out)
{
    return d->ReadBuffer(RENDER_READ_COLOUR, x, y, width, 1, out) == 0;
}

// A colour of the lines/points slot: R, G, B, A bytes in memory order.
u32 colourWord(const u8 rgba[4])
{
    u32 word;
    memcpy(&word, rgba, 4);
    return word;
}

bool sameColour(const Rgba &p, const u8 rgb[3]) { return p.r == rgb[0] && p.g == rgb[1] && p.b == rgb[2]; }

class RenderReadBack : public RenderConformance {
protected:
    // Opens on a window and checks that colour read-back is served. A
    // renderer with a display half draws on that window and must serve it;
    // one without draws into no surface of its own, and the test skips.
    void openForReadBack()
    {
        ASSERT_NO_FATAL_FAILURE(openOnWindow());
        if (!driver->ReadBuffer || !driver->Clear) {
            GTEST_SKIP() << "the record has no ReadBuffer or Clear slot";
        }
        Rgba probe[2];
        const bool served = readRow(driver, 0, 0, 2, probe);
        if (!g_sys.display->driver && !served) {
            GTEST_SKIP() << driver->name << ": no display half and no colour read-back (draws into no surface)";
        }
        ASSERT_TRUE(served) << "a renderer drawing on a window refuses RENDER_READ_COLOUR";
    }

    // As openForReadBack, for the lines/points slot, with depth testing off
    // where the renderer lets the host switch it, so that what is drawn
    // does not depend on the depth the clear left.
    void openForLinesPoints()
    {
        ASSERT_NO_FATAL_FAILURE(openForReadBack());
        if (IsSkipped())
            return;
        ASSERT_NE(driver->DrawLinesPoints, nullptr);
        if (driver->SetState)
            driver->SetState(RENDER_STATE_DEPTH, 0);
    }

    void clearTo(const u8 rgb[3], float depth = 1.0f) { driver->Clear(rgb, depth, nullptr, 0); }
};

// Clear with a colour fills the whole viewport with it; a second clear
// with another colour replaces it everywhere, corners included.
TEST_F(RenderReadBack, ClearWithAColourIsReadBackEverywhere)
{
    ASSERT_NO_FATAL_FAILURE(openForReadBack());
    if (IsSkipped())
        return;
    const u8 colours[][3] = {{200, 40, 90}, {10, 250, 30}};
    for (const auto &rgb : colours) {
        driver->BeginScene();
        clearTo(rgb);
        driver->EndScene();
        const i32 rows[] = {0, kHeight / 2, kHeight - 1};
        for (i32 y : rows) {
            Rgba row[kWidth];
            memset(row, 0, sizeof row);
            ASSERT_TRUE(readRow(driver, 0, y, kWidth, row)) << "row " << y;
            for (i32 x = 0; x < kWidth; x++)
                ASSERT_TRUE(sameColour(row[x], rgb)) << "pixel " << x << "," << y << " is " << (int)row[x].r << ","
                                                     << (int)row[x].g << "," << (int)row[x].b;
        }
    }
}

// Clear with depth: a depth kind the renderer serves reads back the clear
// depth. A renderer may serve neither (the host then falls back to its
// geometric test): it must say so with a non-zero answer and write nothing.
TEST_F(RenderReadBack, ClearWithDepthIsReadBackAsTheClearDepth)
{
    ASSERT_NO_FATAL_FAILURE(openForReadBack());
    if (IsSkipped())
        return;
    if (g_renderState.viewport.depthBits == 0)
        GTEST_SKIP() << "the viewport has no depth buffer";
    ASSERT_NE(driver->SetState, nullptr);
    ASSERT_EQ(driver->SetState(RENDER_STATE_DEPTH, 1), 1) << "a window with a depth buffer takes the depth state";
    const u8 black[3] = {0, 0, 0};
    const float depths[] = {0.25f, 0.75f};
    for (float depth : depths) {
        clearTo(black, depth);
        bool anyKind = false;
        float asFloats[8] = {};
        if (driver->ReadBuffer(RENDER_READ_DEPTH, 10, 20, 4, 2, asFloats) == 0) {
            anyKind = true;
            for (float v : asFloats)
                EXPECT_NEAR(v, depth, 1e-3) << "float depth after clearing to " << depth;
        }
        // The integer kind is u16 at 16 depth bits, else u32, scaled to its full range.
        u32 asInts[8] = {};
        if (driver->ReadBuffer(RENDER_READ_DEPTH_INT, 10, 20, 4, 2, asInts) == 0) {
            anyKind = true;
            const bool shorts = g_renderState.viewport.depthBits == 16;
            for (int i = 0; i < 8; i++) {
                const double v = shorts ? ((const u16 *)asInts)[i] / 65535.0 : asInts[i] / 4294967295.0;
                EXPECT_NEAR(v, depth, 1e-3) << "integer depth " << i << " after clearing to " << depth;
            }
        }
        if (!anyKind) {
            for (int i = 0; i < 8; i++) {
                EXPECT_EQ(asFloats[i], 0.0f) << "a refused float depth read wrote " << i;
                EXPECT_EQ(asInts[i], 0u) << "a refused integer depth read wrote " << i;
            }
            GTEST_SKIP() << "the renderer serves no depth kind on this device";
        }
    }
}

// Points and lines land at the window pixels asked for (y from the top),
// in their colours, and nowhere else.
TEST_F(RenderReadBack, LinesAndPointsAreDrawnWhereAsked)
{
    ASSERT_NO_FATAL_FAILURE(openForLinesPoints());
    if (IsSkipped())
        return;
    const u8 black[3] = {0, 0, 0};
    const u8 red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    const u32 redWord = colourWord(red), blueWord = colourWord(blue);

    driver->BeginScene();
    clearTo(black);
    // A 5-pixel point near the top-left corner.
    const float point[1][4] = {{40.5f, 30.5f, 0.0f, 0.0f}};
    driver->DrawLinesPoints(RENDER_DRAW_POINTS, point, &redWord, 1, 0, 5.0f, 0);
    // A horizontal line across the lower half.
    const float line[2][4] = {{20.0f, 180.5f, 0.0f, 0.0f}, {300.0f, 180.5f, 0.0f, 0.0f}};
    const u32 lineColours[2] = {blueWord, blueWord};
    driver->DrawLinesPoints(RENDER_DRAW_LINES, line, lineColours, 2, 0, 1.0f, 0);
    driver->EndScene();

    Rgba px[kWidth];
    ASSERT_TRUE(readRow(driver, 38, 30, 5, px));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(sameColour(px[i], red)) << "point pixel " << 38 + i << ",30";
    // Mirrored in y, and beside it: untouched.
    ASSERT_TRUE(readRow(driver, 38, kHeight - 1 - 30, 5, px));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(sameColour(px[i], black)) << "mirrored point pixel " << 38 + i;
    ASSERT_TRUE(readRow(driver, 50, 30, 5, px));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(sameColour(px[i], black)) << "beside the point " << 50 + i;

    ASSERT_TRUE(readRow(driver, 0, 180, kWidth, px));
    for (i32 x = 0; x < kWidth; x++) {
        if (x >= 22 && x <= 297) {
            EXPECT_TRUE(sameColour(px[x], blue)) << "line pixel " << x;
        } else if (x < 18 || x > 302) {
            EXPECT_TRUE(sameColour(px[x], black)) << "outside the line " << x;
        }
    }
    ASSERT_TRUE(readRow(driver, 0, 170, kWidth, px));
    for (i32 x = 0; x < kWidth; x++)
        ASSERT_TRUE(sameColour(px[x], black)) << "row above the line, pixel " << x;
}

// What the slots are asked to do with nothing, or with what they cannot
// serve, leaves the pixels as they were.
TEST_F(RenderReadBack, BadArgumentsLeaveThePixelsAlone)
{
    ASSERT_NO_FATAL_FAILURE(openForLinesPoints());
    if (IsSkipped())
        return;
    const u8 grey[3] = {90, 90, 90};
    const u8 white[4] = {255, 255, 255, 255};
    const u32 whiteWord = colourWord(white);
    const float points[2][4] = {{100.5f, 100.5f, 0, 0}, {120.5f, 100.5f, 0, 0}};
    const u32 colours[2] = {whiteWord, whiteWord};

    driver->BeginScene();
    clearTo(grey);
    driver->DrawLinesPoints(RENDER_DRAW_POINTS, points, colours, 0, 0, 4.0f, 0);
    driver->DrawLinesPoints(RENDER_DRAW_LINES, nullptr, colours, 2, 0, 4.0f, 0);
    driver->EndScene();
    // An unknown kind is refused and writes nothing into the output.
    Rgba sentinel[4];
    memset(sentinel, 0xA5, sizeof sentinel);
    EXPECT_NE(driver->ReadBuffer(0x7777, 98, 100, 4, 1, sentinel), 0);
    for (const Rgba &p : sentinel)
        EXPECT_TRUE(p.r == 0xA5 && p.g == 0xA5 && p.b == 0xA5 && p.a == 0xA5);

    Rgba px[30];
    ASSERT_TRUE(readRow(driver, 95, 100, 30, px));
    for (int i = 0; i < 30; i++)
        EXPECT_TRUE(sameColour(px[i], grey)) << "pixel " << 95 + i << ",100";
}

} // namespace

int main(int argc, char **argv) { return cf_Main(argc, argv); }
