// The display driver record's conformance suite: one plug-in file, named
// on the command line, driven only through its exports and its
// DisplayDriver record on a real window of the test display. Every display
// driver (a ZEG_*.DLL file or the display half of a renderer plug-in) must
// pass it unchanged.
//   usage: display_conformance PLUGIN.DLL [gtest options]
#include <gtest/gtest.h>

#include "conformance.h"
#include "display.h"
#include "display_host.h"
#include "fileio.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"
#include "test_window_win32.h"
// The drawing table's slot, not the Win32 macro.
#undef DrawText

#include <string.h>
#include <vector>

namespace {

const int kWidth = 320, kHeight = 240;

class DisplayConformance : public ::testing::Test {
protected:
    // One window for the whole suite: making and destroying one costs
    // seconds under Wine. Every test opens the driver on it afresh.
    static void SetUpTestSuite()
    {
        s_window = tst_MakeWindow("orq_display_conformance", "display conformance", kWidth, kHeight);
    }
    static void TearDownTestSuite()
    {
        if (s_window)
            DestroyWindow(s_window);
        s_window = nullptr;
    }

    void SetUp() override
    {
        saved = *g_sys.display;
        memset(g_sys.display, 0, sizeof *g_sys.display);
        module = sys_LoadLibrary(cf_PluginPath());
        ASSERT_NE(module, nullptr) << cf_PluginPath();
        getVersion = (DisplayGetVersionFn)sys_GetProcAddress(module, DISPLAY_EXPORT_GET_VERSION);
        getDriver = (DisplayGetDriverFn)sys_GetProcAddress(module, DISPLAY_EXPORT_GET_DRIVER);
        ASSERT_NE(getVersion, nullptr);
        ASSERT_NE(getDriver, nullptr);
        getDriver(&g_sys);
        driver = g_sys.display->driver;
        ASSERT_NE(driver, nullptr) << "zeg_GetDriver installed no record";
        window = s_window;
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (driver) {
            if (g_sys.display->surfaceReady)
                driver->ReleaseSurfaces();
            if (opened)
                driver->CloseDisplay();
        }
        *g_sys.display = saved;
        if (module)
            sys_FreeLibrary(module);
    }

    void open()
    {
        ASSERT_EQ(driver->OpenDisplay((OrqWindow)window, 0), 0);
        opened = true;
    }

    // The host's mode sequence for a window of the test size: mode flags,
    // FindMode, SetMode, CreateSurfaces.
    void openWindowed()
    {
        ASSERT_NO_FATAL_FAILURE(open());
        g_sys.display->modeFlags =
            DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_VSYNC | DISPLAY_MODE_RESIZABLE;
        const u32 number = driver->FindMode(kWidth, kHeight, 32, -1) & 0xFFFF;
        ASSERT_NE(number, 0u);
        ASSERT_EQ(driver->SetMode(number), 0);
        g_sys.display->runtimeFlags |= DISPLAY_RUN_SURFACES_NEW;
        ASSERT_EQ(driver->CreateSurfaces(1), 0);
    }

    // A colour in the display's layout from 8-bit components, alpha opaque.
    u32 pixel(u8 r, u8 g, u8 b) const
    {
        const PixelLayout &l = g_sys.display->layout;
        return pix_Pack(r, l.redBits, l.redShift) | pix_Pack(g, l.greenBits, l.greenShift) |
               pix_Pack(b, l.blueBits, l.blueShift) | pix_Pack(255, l.alphaBits, l.alphaShift);
    }

    // The driver's grab (GetInfo 17) into an image prepared as the host's
    // screen grab prepares it: the display's size, a 24-bit block.
    std::vector<u8> grab()
    {
        const DisplayState *d = g_sys.display;
        std::vector<u8> pixels((size_t)d->width * d->height * 4, 0xEE);
        Image image;
        memset(&image, 0, sizeof image);
        image.width = (u32)d->width;
        image.height = (u32)d->height;
        image.bitsPerPixel = d->bitsPerPixel;
        image.bytesPerRow = image.width * 3;
        image.size = (u32)pixels.size();
        image.pixels = pixels.data();
        Image *target = &image;
        driver->GetInfo(DISPLAY_INFO_GRAB, &target);
        EXPECT_EQ(image.bitsPerPixel, 24u);
        EXPECT_EQ(image.width, (u32)d->width);
        pixels.resize((size_t)d->width * d->height * 3);
        return pixels;
    }

    // The three bytes of a 24-bit grab at (x, y), as 0xAABBCC in memory order.
    static u32 at(const std::vector<u8> &p, int x, int y)
    {
        const u8 *q = &p[((size_t)y * kWidth + x) * 3];
        return (u32)q[0] << 16 | (u32)q[1] << 8 | q[2];
    }

    DisplayState saved{};
    OrqModule module = nullptr;
    DisplayGetVersionFn getVersion = nullptr;
    DisplayGetDriverFn getDriver = nullptr;
    DisplayDriver *driver = nullptr;
    static HWND s_window;
    HWND window = nullptr;
    bool opened = false;
};

HWND DisplayConformance::s_window;

TEST_F(DisplayConformance, ReportsTheInterfaceVersionAndInstallsACompleteRecord)
{
    EXPECT_EQ(getVersion(), DISPLAY_INTERFACE_VERSION);
    // The record came with the file, not from the loader: no module yet.
    EXPECT_EQ(driver->module, nullptr);
    EXPECT_NE(memchr(driver->name, '\0', sizeof driver->name), nullptr);
    EXPECT_NE(driver->name[0], '\0');
    for (int slot = 0; slot < 13; slot++)
        EXPECT_NE((&driver->Lock)[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(driver->driverFlags & ~(u32)DISPLAY_DRIVER_KEEP_WINDOW, 0u);
}

TEST_F(DisplayConformance, TheHostLoaderBindsTheFile)
{
    g_sys.display->driver = nullptr;
    DisplayDriver *bound = display_LoadDriverFile(cf_PluginPath());
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound, g_sys.display->driver);
    EXPECT_NE(bound->module, nullptr);
    display_UnloadDriver(&g_sys.display->driver);
    EXPECT_EQ(g_sys.display->driver, nullptr);
    driver = nullptr;
}

TEST_F(DisplayConformance, OpensOnlyOnAWindow)
{
    EXPECT_LT(driver->OpenDisplay(nullptr, 0), 0);
    ASSERT_NO_FATAL_FAILURE(open());
    OrqWindow stored = nullptr;
    driver->GetInfo(DISPLAY_INFO_WINDOW, &stored);
    EXPECT_EQ(stored, (OrqWindow)window);
    // Closed and opened again, the driver attaches afresh.
    driver->CloseDisplay();
    EXPECT_EQ(driver->OpenDisplay((OrqWindow)window, 0), 0);
}

TEST_F(DisplayConformance, ModeListsEndWithAZeroDepthAndHoldOnlyTheDepthAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(open());
    DisplayMode *all = driver->EnumModes(-1);
    ASSERT_NE(all, nullptr);
    size_t count = 0;
    for (; all[count].bitsPerPixel; count++) {
        EXPECT_GT(all[count].width, 0) << count;
        EXPECT_GT(all[count].height, 0) << count;
        ASSERT_LT(count, 4096u) << "no terminating entry";
    }
    g_sys.memory->Free(all);
    for (int depth : {16, 32}) {
        DisplayMode *list = driver->EnumModes(depth);
        ASSERT_NE(list, nullptr) << depth;
        size_t n = 0;
        for (; list[n].bitsPerPixel; n++)
            EXPECT_EQ(list[n].bitsPerPixel, depth);
        EXPECT_LE(n, count);
        g_sys.memory->Free(list);
    }
}

TEST_F(DisplayConformance, AModeSetFillsTheBitmapPartOfTheState)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    const DisplayState *d = g_sys.display;
    EXPECT_EQ(d->width, kWidth);
    EXPECT_EQ(d->height, kHeight);
    EXPECT_EQ(d->clipX0, 0);
    EXPECT_EQ(d->clipY0, 0);
    EXPECT_EQ(d->clipX1, kWidth - 1);
    EXPECT_EQ(d->clipY1, kHeight - 1);
    EXPECT_EQ(d->aspect, kWidth * 80 / (kHeight * 6));
    EXPECT_EQ(d->bytesPerPixel, (d->bitsPerPixel + 1) >> 3);
    EXPECT_EQ(d->refreshRate, 70);
    EXPECT_NE(d->modeNumber, 0u);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_WINDOWED);
    // The drawing table is installed; only the reserved slots and the
    // host's sprite entry may be empty.
    const void *const *slots = reinterpret_cast<const void *const *>(&d->primitives);
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 16, 17, 20})
        EXPECT_NE(slots[slot], nullptr) << "drawing slot " << slot;
}

TEST_F(DisplayConformance, SurfacesGiveALayoutThatFitsTheDepth)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    const DisplayState *d = g_sys.display;
    EXPECT_EQ(d->surfaceReady, 1);
    EXPECT_FALSE(d->runtimeFlags & DISPLAY_RUN_SURFACES_NEW);
    const PixelLayout &l = d->layout;
    u64 used = 0;
    const u8 bits[4] = {l.redBits, l.greenBits, l.blueBits, l.alphaBits};
    const u8 shifts[4] = {l.redShift, l.greenShift, l.blueShift, l.alphaShift};
    for (int c = 0; c < 4; c++) {
        EXPECT_LE(bits[c], 8) << c;
        if (c < 3) {
            EXPECT_GT(bits[c], 0) << c;
        }
        const u64 mask = ((1ull << bits[c]) - 1) << shifts[c];
        EXPECT_EQ(used & mask, 0u) << "component " << c << " overlaps";
        EXPECT_LE(shifts[c] + bits[c], d->bytesPerPixel * 8) << c;
        used |= mask;
    }
    driver->ReleaseSurfaces();
    EXPECT_EQ(d->surfaceReady, 0);
}

// Lock either makes the back buffer addressable or, when the renderer does
// the drawing, returns 0 and does nothing; Unlock ends it.
TEST_F(DisplayConformance, LockAndUnlockKeepTheLockedFlag)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    DisplayState *d = g_sys.display;
    const intptr_t address = driver->Lock();
    if (address) {
        EXPECT_EQ((intptr_t)d->pixels, address);
        EXPECT_GE(d->pitch, d->width * d->bytesPerPixel);
        EXPECT_TRUE(d->runtimeFlags & DISPLAY_RUN_LOCKED);
    } else {
        EXPECT_EQ(d->pixels, nullptr);
        EXPECT_FALSE(d->runtimeFlags & DISPLAY_RUN_LOCKED);
    }
    driver->Unlock();
    EXPECT_FALSE(d->runtimeFlags & DISPLAY_RUN_LOCKED);
}

// What the drawing slots draw is where they promise, from the first corner
// on and never past the far end, top row first in the grab. Green and white
// read the same in either order of red and blue.
TEST_F(DisplayConformance, DrawnBoxesAndPixelsReadBackWhereTheyWereDrawn)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    DisplayPrimitives &p = g_sys.display->primitives;
    // The host's frame: drawn between Lock and Unlock (a driver whose
    // drawing the renderer does ignores both).
    auto draw = [&] {
        driver->Lock();
        p.Clear();
        p.FillBox(10, 20, 49, 59, pixel(0, 255, 0));
        p.PutPixel(100, 100, pixel(255, 255, 255));
        p.DrawHLine(200, 5, 10, pixel(255, 255, 255));
        driver->Unlock();
    };
    // Drawn on both pages, so that a grab of the back buffer and one of the
    // visible surface see the same.
    draw();
    driver->Flip();
    draw();
    const std::vector<u8> g = grab();
    EXPECT_EQ(at(g, 10, 20), 0x00FF00u);
    EXPECT_EQ(at(g, 48, 58), 0x00FF00u);
    EXPECT_EQ(at(g, 30, 40), 0x00FF00u);
    EXPECT_EQ(at(g, 9, 20), 0u);
    EXPECT_EQ(at(g, 10, 19), 0u);
    EXPECT_EQ(at(g, 50, 59), 0u);
    EXPECT_EQ(at(g, 49, 60), 0u);
    EXPECT_EQ(at(g, 100, 100), 0xFFFFFFu);
    EXPECT_EQ(at(g, 101, 100), 0u);
    EXPECT_EQ(at(g, 100, 101), 0u);
    EXPECT_EQ(at(g, 200, 5), 0xFFFFFFu);
    EXPECT_EQ(at(g, 208, 5), 0xFFFFFFu);
    EXPECT_EQ(at(g, 199, 5), 0u);
    EXPECT_EQ(at(g, 210, 5), 0u);
    EXPECT_EQ(at(g, 200, 6), 0u);
}

TEST_F(DisplayConformance, TextIsMeasuredWithoutDrawing)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    DisplayPrimitives &p = g_sys.display->primitives;
    driver->Lock();
    p.Clear();
    driver->Unlock();
    driver->Flip();
    driver->Lock();
    p.Clear();
    const i32 wide = p.DrawText("Halcyra Halcyra", 4, 4, 16, pixel(255, 255, 255), "Arial", DISPLAY_TEXT_MEASURE);
    const i32 narrow = p.DrawText("Ha", 4, 4, 16, pixel(255, 255, 255), "Arial", DISPLAY_TEXT_MEASURE);
    driver->Unlock();
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    const std::vector<u8> g = grab();
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 64; x++)
            ASSERT_EQ(at(g, x, y), 0u) << x << "," << y;
}

TEST_F(DisplayConformance, QueriesAnswerOrLeaveTheWordAlone)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed());
    u32 word = 0x5A5A5A5A;
    driver->GetInfo(0x7777, &word);
    EXPECT_EQ(word, 0x5A5A5A5Au);
    i32 bits = 0;
    driver->GetInfo(DISPLAY_INFO_DESKTOP_BITS, &bits);
    EXPECT_GT(bits, 0);
    const i32 *origin = nullptr;
    driver->GetInfo(DISPLAY_INFO_VIEWPORT_ORIGIN, &origin);
    EXPECT_NE(origin, nullptr);
    // A move of the window is handled, never a reason to re-create.
    EXPECT_NE(driver->WindowEvent(DISPLAY_EVENT_MOVE, 10, 10), -1);
}

TEST_F(DisplayConformance, FullScreenFindsNoModeOfAnUnknownSize)
{
    ASSERT_NO_FATAL_FAILURE(open());
    g_sys.display->modeFlags = DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_VSYNC;
    EXPECT_EQ(driver->FindMode(12345, 7, 32, -1) & 0xFFFF, 0u);
    // A mode number that no FindMode gave is refused before any mode change.
    EXPECT_NE(driver->SetMode(0xFFFF), 0);
}

} // namespace

int main(int argc, char **argv) { return cf_Main(argc, argv); }
