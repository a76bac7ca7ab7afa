// ZEG_DIB.DLL on the real main window under Wine: loading it through the
// host's loader, its modes, windowed and desktop full-screen mode sets,
// 32-bit and 5-6-5 pages, Lock and Unlock, frames drawn with the drawing
// table and flipped, then read back three ways (the driver's own grab, GDI
// from the window, and a screenshot of the X display), resizes reported by
// the shell, GDI text, and bitmap-font text drawn through DrawSprite.
#include "display_draw.h"
#include "display_host.h"
#include "fileio.h"
#include "font.h"
#include "image.h"
#include "memory_interface.h"
#include "shell.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>
#undef DrawText

namespace {

// Drives the DIB display driver through a real window and checks that what is drawn into its page
// arrives on the screen. ready() makes the shell, the window and the driver on first use, and the
// tests share them through g_shell, g_display and g_sys. A drawing test sets a mode, locks the
// page, draws with g_display.primitives, unlocks, flips and pumps messages, then compares pixels
// read by Grab, windowPixel or XShot. The shutdown test has to run last, because ready() does not
// load the driver a second time.
AppShell *g_shell;

HWND mainWindow() { return static_cast<HWND>(g_shell->window); }

// Dispatches the window's pending messages for about ms milliseconds.
void pump(DWORD ms = 30)
{
    // The unsigned subtraction in the loop condition keeps the elapsed time right even when
    // GetTickCount wraps to zero.
    const DWORD start = GetTickCount();
    // The body runs at least once, so the queue is emptied even for a wait of 0 ms.
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

// The shell, its window and the loaded driver, made once.
bool ready()
{
    // The start is tried only once: g_shell is set before the window is made, so after a failed
    // start, or after the shutdown, later calls go by the driver pointer alone.
    if (g_shell)
        return g_display.driver != nullptr;
    g_shell = new AppShell(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
    shell_Configure(g_shell);
    g_sys.appName = "ZEG_DIB window test";
    if (g_shell->CreateMainWindow())
        return false;
    g_sys.window = g_shell->window;
    g_sys.app = g_shell;
    // Only the DIB file is a candidate below DirectX 3.
    g_sys.directXVersion = 0x200;
    return display_OpenDriver(g_sys.window) == 0;
}

DisplayDriver *driver() { return g_display.driver; }

// A mode set through the host's sequence, for the software renderer.
i32 setMode(i32 w, i32 h, i32 bits, bool windowed)
{
    DisplayModeRequest request = {w, h, bits, windowed ? 1u : 0u, 0, 1, nullptr, nullptr, nullptr};
    // The result is kept while pump dispatches the messages that the mode change left in the
    // queue, so they do not arrive in the middle of a test's drawing.
    const i32 r = display_SetupMode(&request);
    pump();
    return r;
}

// The value is packed for the mode in force, so call it after setMode. The alpha of 255 is why
// values read back with GetPixel are masked with 0xFFFFFF.
u32 rgb(u8 r, u8 g, u8 b) { return draw_PackColour(&g_display, r, g, b, 255); }

// The driver's grab of the visible surface (GetInfo 17 through the image
// code's img_GrabScreen).
struct Grab {
    Image image;
    Grab() { EXPECT_EQ(img_GrabScreen(&image), 0); }
    ~Grab()
    {
        // A Grab owns its pixels and must not be copied, since both copies would free the same
        // block.
        if (image.pixels)
            g_sys.heap->Free(image.pixels);
    }
    // R, G, B of a 24-bit grab.
    u32 Rgb(i32 x, i32 y) const
    {
        // bytesPerRow steps between rows, so padding at a row's end does no harm. Pixel (30, 30)
        // starts 30 * bytesPerRow + 90 bytes into the image.
        const u8 *p = image.pixels + (size_t)y * image.bytesPerRow + (size_t)x * 3;
        return ((u32)p[0] << 16) | ((u32)p[1] << 8) | p[2];
    }
    u16 Word(i32 x, i32 y) const
    {
        u16 v;
        // memcpy reads the two bytes without asking for an aligned u16 in the byte buffer.
        memcpy(&v, image.pixels + (size_t)y * image.bytesPerRow + (size_t)x * 2, 2);
        return v;
    }
};

// The window's pixel through GDI, as 0xRRGGBB.
u32 windowPixel(i32 x, i32 y)
{
    HDC dc = GetDC(mainWindow());
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(mainWindow(), dc);
    // A COLORREF keeps red in its low byte, so the channels are put in reverse order: pure red,
    // 0x0000FF there, becomes 0xFF0000.
    return ((u32)GetRValue(c) << 16) | ((u32)GetGValue(c) << 8) | GetBValue(c);
}

// Runs a program of the host system and waits for it.
bool runHost(const std::string &commandLine)
{
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcessA takes a non-const command line, hence the writable copy.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // The wait gives up after 20 seconds and the exit code is not read, so true means only that
    // the program was started. XShot::Take therefore looks for the file itself.
    WaitForSingleObject(pi.hProcess, 20000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Built byte by byte, so the result does not depend on the machine's own byte order: 00 00 00 64
// gives 100.
u32 be32(const u8 *p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }

// A screenshot of the whole X display (xwd), as 0xRRGGBB per pixel.
struct XShot {
    i32 width = 0, height = 0;
    std::vector<u32> pixels;

    bool Take()
    {
        // The file appears under its name only once xwd has finished.
        char unixPath[64];
        snprintf(unixPath, sizeof unixPath, "/tmp/orq-dib-%lu.xwd", (unsigned long)GetCurrentProcessId());
        // Wine maps drive Z: to the Unix root by default, so the shell command and the C runtime
        // reach the same file under two names. The process id in the name keeps simultaneous runs
        // apart.
        const std::string dosPath = std::string("Z:") + unixPath;
        // The loop below takes the first file it can open, so one left by an earlier run has to go
        // first.
        remove(dosPath.c_str());
        // With && the rename happens only if xwd succeeded; after a failure the final name never
        // appears and the loop below runs out.
        const std::string command = std::string("/bin/sh -c \"/usr/bin/xwd -root -screen -silent -out ") + unixPath +
                                    ".part && mv " + unixPath + ".part " + unixPath + "\"";
        if (!runHost(command)) {
            fprintf(stderr, "xwd could not be started (%lu)\n", (unsigned long)GetLastError());
            return false;
        }
        FILE *f = nullptr;
        // Up to 200 tries with 50 ms between them, about 10 seconds in all.
        for (int i = 0; i < 200 && !f; i++) {
            f = fopen(dosPath.c_str(), "rb");
            if (!f)
                Sleep(50);
        }
        if (!f) {
            fprintf(stderr, "no screenshot at %s\n", dosPath.c_str());
            return false;
        }
        std::vector<u8> bytes;
        u8 buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
        remove(dosPath.c_str());
        // The header words read below end at byte 79, so 100 bytes cover them.
        if (bytes.size() < 100)
            return false;
        // The XWD header: big-endian words; a ZPixmap of 24- or 32-bit pixels.
        const u32 headerSize = be32(&bytes[0]);
        const u32 format = be32(&bytes[8]);
        width = (i32)be32(&bytes[16]);
        height = (i32)be32(&bytes[20]);
        const u32 byteOrder = be32(&bytes[28]);
        const u32 bitsPerPixel = be32(&bytes[44]);
        const u32 bytesPerLine = be32(&bytes[48]);
        const u32 masks[3] = {be32(&bytes[56]), be32(&bytes[60]), be32(&bytes[64])};
        const u32 colours = be32(&bytes[76]);
        // The pixels follow the header and a colour map of 12 bytes an entry. A header of 104
        // bytes with 256 colours puts them at 104 + 3072 = 3176.
        const size_t data = headerSize + (size_t)colours * 12;
        const u32 pixelBytes = bitsPerPixel / 8;
        // A file that holds fewer than bytesPerLine * height bytes after the colour map is refused
        // here, before the loops index into it.
        if (format != 2 || (pixelBytes != 3 && pixelBytes != 4) ||
            data + (size_t)bytesPerLine * height > bytes.size()) {
            fprintf(stderr, "screenshot format %u, %u bits, %zu bytes\n", format, bitsPerPixel, bytes.size());
            return false;
        }
        pixels.resize((size_t)width * height);
        for (i32 y = 0; y < height; y++) {
            for (i32 x = 0; x < width; x++) {
                const u8 *p = &bytes[data + (size_t)y * bytesPerLine + (size_t)x * pixelBytes];
                u32 v = 0;
                // A nonzero byteOrder means the most significant byte comes first. The bytes 33 22
                // 11 00 in the low-first order and 00 11 22 33 in the other both give 0x00112233.
                for (u32 k = 0; k < pixelBytes; k++)
                    v |= (u32)p[k] << (8 * (byteOrder ? pixelBytes - 1 - k : k));
                u32 out = 0;
                for (int c = 0; c < 3; c++) {
                    // The shift is the number of zero bits below the mask: 0xFF0000 gives 16.
                    // Eight bits are then taken, which fits masks eight bits wide, and placed at
                    // bit 16, 8 or 0 for red, green or blue. An empty mask ends the loop at once.
                    u32 m = masks[c], shift = 0;
                    while (m && !(m & 1)) {
                        m >>= 1;
                        shift++;
                    }
                    out |= (((v >> shift) & 0xFF) << (16 - 8 * c));
                }
                pixels[(size_t)y * width + x] = out;
            }
        }
        return true;
    }
    // The pixel at a point of the main window's client area.
    u32 AtClient(i32 x, i32 y) const
    {
        POINT p = {x, y};
        ClientToScreen(mainWindow(), &p);
        // A point off the screen gives a value with its top byte set. Take's pixels have that byte
        // clear, so it cannot match an expected colour.
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height)
            return 0xFFFFFFFF;
        return pixels[(size_t)p.y * width + p.x];
    }
};

class DibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp makes googletest skip the test body, so the tests can use
        // the driver without checking for it again.
        ASSERT_TRUE(ready()) << g_sys.lastError;
        // The shell and display outlive each test, and some tests leave these fields changed, so
        // both are put back to a known start.
        g_shell->active = 1;
        g_display.modeFlags = 0;
    }
};

TEST_F(DibTest, LoadedThroughTheHostLoader)
{
    ASSERT_NE(driver(), nullptr);
    EXPECT_STREQ(driver()->name, "GDI DIB section");
    EXPECT_NE(driver()->module, nullptr);
    EXPECT_EQ(driver()->optionBits, (u32)(DISPLAY_OPTION_RESOLUTION | DISPLAY_OPTION_FULLSCREEN));
    EXPECT_EQ(driver()->driverFlags, 0u);
}

TEST_F(DibTest, ModeListsAndModeNumbers)
{
    const i32 dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
    u32 counts[2] = {0, 0};
    const i32 depths[2] = {32, 16};
    for (int i = 0; i < 2; i++) {
        DisplayMode *list = driver()->EnumModes(depths[i]);
        ASSERT_NE(list, nullptr);
        bool desktop = false;
        // The list ends at an entry whose bitsPerPixel is 0. No mode may be larger than the
        // desktop, and the desktop size itself must be among them.
        for (DisplayMode *m = list; m->bitsPerPixel; m++) {
            EXPECT_EQ(m->bitsPerPixel, depths[i]);
            EXPECT_LE(m->width, dw);
            EXPECT_LE(m->height, dh);
            desktop |= m->width == dw && m->height == dh;
            counts[i]++;
        }
        EXPECT_TRUE(desktop) << depths[i];
        // The caller owns the list and gives it back through g_sys.memory.
        g_sys.memory->Free(list);
    }
    DisplayMode *all = driver()->EnumModes(-1);
    u32 total = 0;
    for (DisplayMode *m = all; m->bitsPerPixel; m++, total++)
        EXPECT_EQ(m->index, total); // the driver's own numbers, from 0
    // The depth -1 asks for every mode, so equal totals mean that there are no depths besides 32
    // and 16.
    EXPECT_EQ(total, counts[0] + counts[1]);
    g_sys.memory->Free(all);
    // No 8-bit modes: a list of the terminating entry alone.
    DisplayMode *none = driver()->EnumModes(8);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0].bitsPerPixel, 0);
    g_sys.memory->Free(none);

    // FindMode numbers from 1; 24 bits is the 32-bit mode.
    const u32 n = driver()->FindMode(640, 480, 32, -1);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(driver()->FindMode(640, 480, 24, -1), n);
    EXPECT_NE(driver()->FindMode(640, 480, 16, -1), n);
    EXPECT_EQ(driver()->FindMode(640, 480, 8, -1), 0u);
    // An odd size exists only in a window.
    EXPECT_EQ(driver()->FindMode(700, 500, 32, -1), 0u);
    g_display.modeFlags = DISPLAY_MODE_WINDOWED;
    // The number after the last listed mode stands for a window of any size. With 10 listed modes,
    // FindMode gives 1 to 10 for those and 11 for this one; SetMode refuses 12, and also 0, which
    // is FindMode's answer for no match.
    EXPECT_EQ(driver()->FindMode(700, 500, 32, -1), total + 1);
    EXPECT_EQ(driver()->SetMode(total + 2), -1);
    EXPECT_EQ(driver()->SetMode(0), -1);
}

TEST_F(DibTest, WindowedThirtyTwoBitFrameIsFlippedAndReadBack)
{
    ASSERT_EQ(setMode(640, 480, 32, true), 0);
    RECT client;
    GetClientRect(mainWindow(), &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_EQ(g_display.width, 640);
    EXPECT_EQ(g_display.bitsPerPixel, 32);
    EXPECT_EQ(g_display.bytesPerPixel, 4);
    // 640 pixels of 4 bytes, with no padding.
    EXPECT_EQ(g_display.pitch, 2560);
    EXPECT_EQ(g_display.aspect, 17);
    EXPECT_EQ(g_display.refreshRate, 70);
    EXPECT_EQ(g_display.layout.redShift, 16);
    EXPECT_EQ(g_display.layout.alphaBits, 8);
    EXPECT_EQ(g_display.pageCount, 1);
    EXPECT_EQ(g_display.surfaceReady, 1);
    EXPECT_NE(g_display.combine.blendByFactor, nullptr);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_WINDOWED);
    EXPECT_TRUE(g_display.modeFlags & DISPLAY_MODE_WINDOWED);

    const intptr_t address = driver()->Lock();
    ASSERT_NE(address, 0);
    EXPECT_EQ((intptr_t)g_display.pixels, address);
    EXPECT_TRUE(g_display.runtimeFlags & DISPLAY_RUN_LOCKED);
    const DisplayPrimitives &p = g_display.primitives;
    p.Clear();
    // Both corners belong to the box, so this one covers columns 20 to 119 and rows 20 to 99.
    p.FillBox(20, 20, 119, 99, rgb(255, 0, 0));
    // The shaded box mixes its colour half and half with the page. Red 255 and blue 254 both halve
    // to 127, which is the 0x7F007F expected at (30, 30); (100, 80) lies outside it and stays pure
    // red.
    p.DrawShadedBox(20, 20, 69, 59, rgb(0, 0, 254));
    p.DrawFrame(200, 50, 299, 149, rgb(0, 255, 0));
    p.DrawLine(300, 300, 400, 400, rgb(0, 0, 255));
    p.PutPixel(600, 400, rgb(255, 255, 255));
    EXPECT_EQ(p.GetPixel(600, 400) & 0xFFFFFF, 0xFFFFFFu);
    driver()->Unlock();
    EXPECT_FALSE(g_display.runtimeFlags & DISPLAY_RUN_LOCKED);
    driver()->Flip();
    // The longer wait gives the flipped frame time to reach the X display before the screenshot is
    // taken.
    pump(200);

    // Some points lie just off a shape: (250, 100) shows that the frame is not filled, and (351,
    // 350) that the line is one pixel wide.
    struct Point {
        i32 x, y;
        u32 colour;
    } const points[] = {
        {5, 5, 0x000000},     {100, 80, 0xFF0000},  {30, 30, 0x7F007F},   {200, 50, 0x00FF00},
        {299, 149, 0x00FF00}, {250, 50, 0x00FF00},  {250, 100, 0x000000}, {350, 350, 0x0000FF},
        {351, 350, 0x000000}, {600, 400, 0xFFFFFF}, {639, 479, 0x000000},
    };
    Grab grab;
    // Grab::Rgb steps three bytes a pixel, so the depth must hold before it is used.
    ASSERT_EQ(grab.image.bitsPerPixel, 24);
    ASSERT_EQ(grab.image.width, 640u);
    XShot shot;
    ASSERT_TRUE(shot.Take());
    for (const Point &pt : points) {
        SCOPED_TRACE(std::to_string(pt.x) + "," + std::to_string(pt.y));
        EXPECT_EQ(grab.Rgb(pt.x, pt.y), pt.colour);
        EXPECT_EQ(windowPixel(pt.x, pt.y), pt.colour);
        EXPECT_EQ(shot.AtClient(pt.x, pt.y), pt.colour);
    }
}

TEST_F(DibTest, SixteenBitPagesAreFiveSixFive)
{
    ASSERT_EQ(setMode(640, 480, 16, true), 0);
    EXPECT_EQ(g_display.bitsPerPixel, 16);
    EXPECT_EQ(g_display.bytesPerPixel, 2);
    EXPECT_EQ(g_display.pitch, 1280);
    EXPECT_EQ(g_display.layout.redBits, 5);
    EXPECT_EQ(g_display.layout.redShift, 11);
    EXPECT_EQ(g_display.layout.greenBits, 6);
    EXPECT_EQ(g_display.layout.alphaBits, 0);
    ASSERT_NE(driver()->Lock(), 0);
    g_display.primitives.Clear();
    // Raw 5-6-5 values test the layout without relying on draw_PackColour: red is 31 << 11 =
    // 0xF800, green 63 << 5 = 0x07E0 and blue 31 = 0x001F.
    g_display.primitives.FillBox(0, 0, 99, 99, 0xF800);
    g_display.primitives.FillBox(100, 0, 199, 99, 0x07E0);
    g_display.primitives.FillBox(200, 0, 299, 99, 0x001F);
    driver()->Unlock();
    driver()->Flip();
    pump(100);
    Grab grab;
    ASSERT_EQ(grab.image.bitsPerPixel, 16);
    EXPECT_EQ(grab.Word(50, 50), 0xF800);
    EXPECT_EQ(grab.Word(150, 50), 0x07E0);
    EXPECT_EQ(grab.Word(250, 50), 0x001F);
    EXPECT_EQ(grab.Word(350, 50), 0);
    // GDI widens the five bits of red to eight, and full red may come out as 0xF8 or 0xFF, so only
    // a lower bound is asked for. The 16-bit grab above can be compared exactly.
    const u32 red = windowPixel(50, 50);
    EXPECT_GE(red >> 16, 0xF0u);
    EXPECT_EQ(red & 0xFFFF, 0u);
}

// Resizes and moves reach the driver through the shell; the page keeps its
// size and is stretched over the new client area.
i32(ORQ_CALL *g_realWindowEvent)(i32, i32, i32);
std::vector<std::string> g_events;
i32 ORQ_CALL recordWindowEvent(i32 kind, i32 a, i32 b)
{
    // The event is logged as "kind a b" and then passed on, so the driver still acts on it while
    // the test watches.
    g_events.push_back(std::to_string(kind) + " " + std::to_string(a) + " " + std::to_string(b));
    return g_realWindowEvent(kind, a, b);
}

TEST_F(DibTest, ResizesAndMovesAreReportedAndTheFlipStretches)
{
    ASSERT_EQ(setMode(320, 240, 32, true), 0);
    ASSERT_NE(driver()->Lock(), 0);
    g_display.primitives.FillBox(0, 0, 159, 239, rgb(255, 0, 0));
    g_display.primitives.FillBox(160, 0, 319, 239, rgb(0, 0, 255));
    driver()->Unlock();

    g_realWindowEvent = driver()->WindowEvent;
    driver()->WindowEvent = recordWindowEvent;
    g_events.clear();
    // Cleared so that a resized flag found afterwards can only come from the SetWindowPos below.
    g_display.runtimeFlags = 0;
    const LONG style = GetWindowLongA(mainWindow(), GWL_STYLE), exStyle = GetWindowLongA(mainWindow(), GWL_EXSTYLE);
    RECT frame = {0, 0, 640, 480};
    // SetWindowPos takes the outer size, so the wanted 640 x 480 client area is first grown by the
    // borders and caption of the window's present style.
    AdjustWindowRectEx(&frame, (DWORD)style, FALSE, (DWORD)exStyle);
    SetWindowPos(mainWindow(), nullptr, 40, 30, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    pump(100);
    // The driver's own function goes back into the slot before any assertion can leave the test
    // early.
    driver()->WindowEvent = g_realWindowEvent;

    POINT origin = {0, 0};
    ClientToScreen(mainWindow(), &origin);
    bool resized = false, moved = false;
    // One matching event of each kind is enough, since a single SetWindowPos may be reported more
    // than once.
    for (const std::string &e : g_events) {
        resized |= e == "1 640 480";
        moved |= e == "2 " + std::to_string(origin.x) + " " + std::to_string(origin.y);
    }
    EXPECT_TRUE(resized);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(g_display.runtimeFlags & DISPLAY_RUN_RESIZED);
    EXPECT_FALSE(g_display.runtimeFlags & DISPLAY_RUN_LOST);
    // The surface keeps its size until the host sets a mode again.
    EXPECT_EQ(g_display.width, 320);

    driver()->Flip();
    pump(100);
    // The 320 x 240 page is doubled in both directions. Client point (100, 240) shows page pixel
    // (50, 120) in the red half, (540, 240) shows (270, 120) in the blue half, and (639, 479)
    // shows the last pixel, (319, 239).
    EXPECT_EQ(windowPixel(100, 240), 0xFF0000u);
    EXPECT_EQ(windowPixel(540, 240), 0x0000FFu);
    EXPECT_EQ(windowPixel(639, 479), 0x0000FFu);

    i32 *rect = nullptr;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_WINDOW_RECT, &rect), 0);
    ASSERT_NE(rect, nullptr);
    // The rectangle is the client area in screen coordinates, as left, top, right and bottom.
    EXPECT_EQ(rect[0], origin.x);
    EXPECT_EQ(rect[1], origin.y);
    EXPECT_EQ(rect[2] - rect[0], 640);
    EXPECT_EQ(rect[3] - rect[1], 480);
}

TEST_F(DibTest, FullScreenIsTheDesktopModeOnly)
{
    const i32 dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_EQ(setMode(dw, dh, 32, false), 0);
    EXPECT_FALSE(g_display.modeFlags & DISPLAY_MODE_WINDOWED);
    EXPECT_FALSE(g_sys.inputFlags & INPUT_WINDOWED);
    EXPECT_TRUE(GetWindowLongA(mainWindow(), GWL_STYLE) & WS_POPUP);
    RECT window;
    GetWindowRect(mainWindow(), &window);
    EXPECT_EQ(window.left, 0);
    EXPECT_EQ(window.top, 0);
    EXPECT_EQ(window.right, dw);
    EXPECT_EQ(window.bottom, dh);
    ASSERT_NE(driver()->Lock(), 0);
    g_display.primitives.Clear();
    // The box fills the last ten columns and rows, so column dw - 5 is inside it and dw - 11 is
    // the first one outside. A page that was shifted or cut at the edge would fail here.
    g_display.primitives.FillBox(dw - 10, dh - 10, dw - 1, dh - 1, rgb(0, 255, 255));
    driver()->Unlock();
    driver()->Flip();
    pump(100);
    {
        // The inner block frees the grab before the mode is set again.
        Grab grab;
        EXPECT_EQ(grab.Rgb(dw - 5, dh - 5), 0x00FFFFu);
        EXPECT_EQ(grab.Rgb(dw - 11, dh - 5), 0u);
    }

    // Any other size asked for full screen is shown in a window.
    ASSERT_EQ(setMode(640, 480, 32, false), 0);
    EXPECT_TRUE(g_display.modeFlags & DISPLAY_MODE_WINDOWED);
    EXPECT_FALSE(GetWindowLongA(mainWindow(), GWL_STYLE) & WS_POPUP);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_WINDOWED);
}

TEST_F(DibTest, GdiTextOnThePage)
{
    ASSERT_EQ(setMode(320, 240, 32, true), 0);
    ASSERT_NE(driver()->Lock(), 0);
    const DisplayPrimitives &p = g_display.primitives;
    p.Clear();
    const u32 white = rgb(255, 255, 255);
    const i32 width = p.DrawText("Halcyra", 10, 10, 24, white, "Tahoma", DISPLAY_TEXT_MEASURE);
    EXPECT_GT(width, 20);
    // Measuring draws nothing.
    int lit = 0;
    for (i32 y = 0; y < 240; y++)
        for (i32 x = 0; x < 320; x++)
            lit += (p.GetPixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0);
    EXPECT_GT(p.DrawText("Halcyra", 10, 10, 24, white, "Tahoma", DISPLAY_TEXT_BOLD), 0);
    int inside = 0, outside = 0;
    for (i32 y = 0; y < 240; y++)
        for (i32 x = 0; x < 320; x++) {
            const bool on = (p.GetPixel(x, y) & 0xFFFFFF) != 0;
            // The width was measured in the normal weight but the text is drawn bold, hence 8
            // spare columns; 30 rows leave room around the height of 24.
            const bool inBox = x >= 10 && x < 10 + width + 8 && y >= 10 && y < 10 + 30;
            (inBox ? inside : outside) += on;
        }
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);
    driver()->Unlock();
}

// A bitmap font of 94 glyphs (map 2): glyph g is a 5 x 7 box of its own
// colour at x = 6 g of a 24-bit BMP sheet.
u32 glyphColour(u32 g) { return ((u32)(g * 2 + 10) << 16) | (200u << 8) | (255 - g * 2); }

bool writeSheet(const char *bmp, const char *spc)
{
    // The format is registered on the first call only, however often a sheet is written.
    static bool registered = false;
    if (!registered) {
        imgbmp_Register();
        registered = true;
    }
    // The 94 glyphs stand for the characters 33 to 126, which makes the sheet 94 * 6 = 564 pixels
    // wide.
    const u32 count = 94, w = count * 6, h = 7;
    std::vector<u8> pixels((size_t)w * h * 3, 0);
    // Five of each cell's six columns are filled; the last stays black and separates the glyphs.
    for (u32 g = 0; g < count; g++)
        for (u32 y = 0; y < h; y++)
            for (u32 x = g * 6; x < g * 6 + 5; x++) {
                u8 *p = &pixels[((size_t)y * w + x) * 3];
                const u32 c = glyphColour(g);
                p[0] = (u8)(c >> 16);
                p[1] = (u8)(c >> 8);
                p[2] = (u8)c;
            }
    Image image;
    memset(&image, 0, sizeof image);
    image.width = w;
    image.height = h;
    image.pixels = pixels.data();
    image.bitsPerPixel = 24;
    image.bytesPerRow = w * 3;
    image.size = w * h * 3;
    if (imgbmp_Save(bmp, &image) != 0)
        return false;
    FILE *f = fopen(spc, "wb");
    if (!f)
        return false;
    const u8 head[6] = {'S', 'P', 'C', 1, (u8)count, 0};
    fwrite(head, 1, 6, f);
    for (u32 g = 0; g < count; g++) {
        // Left, top, right and bottom, with the last two inclusive. Glyph 39, the letter H, is
        // 234, 0, 238, 6.
        const i16 r[4] = {(i16)(g * 6), 0, (i16)(g * 6 + 4), (i16)(h - 1)};
        fwrite(r, 2, 4, f);
    }
    // Buffered bytes may be written only at the close, so its result counts as part of the save.
    return fclose(f) == 0;
}

TEST_F(DibTest, FontTextDrawnThroughDrawSpriteIsReadBack)
{
    ASSERT_EQ(setMode(320, 240, 32, true), 0);
    ASSERT_TRUE(writeSheet("dib_font.bmp", "dib_font.spc"));
    Font *font = static_cast<Font *>(g_sys.memory->Alloc(sizeof(Font)));
    ASSERT_EQ(font_Load(font, "dib_font.bmp", "dib_font.spc", FONT_LOAD_DISPLAY), 32);
    EXPECT_EQ(font->flags & FONT_MAP_MASK, 2u);
    font->spacing = 1;

    ASSERT_NE(driver()->Lock(), 0);
    g_display.primitives.Clear();
    font_DrawTextSimple("Hi!", 10, 20, font, 0);
    // The scales are 16.16 fixed point, and 0x20000 is 2.0. The 5 x 7 glyph therefore covers
    // columns 100 to 109 and rows 100 to 113.
    font_DrawText("H", 100, 100, 0x20000, 0x20000, font, 0);
    driver()->Unlock();
    driver()->Flip();
    pump(100);
    font_Free(font);

    Grab grab;
    XShot shot;
    ASSERT_TRUE(shot.Take());
    // Glyphs count from character 33, so H is 39, i is 72 and the exclamation mark is 0. With a
    // width of 5 and a spacing of 1 they start at x = 10, 16 and 22, which leaves columns 15 and
    // 27 black.
    const u32 h = 'H' - 33, i = 'i' - 33;
    struct Point {
        i32 x, y;
        u32 colour;
    } const points[] = {
        {10, 20, glyphColour(h)},
        {14, 26, glyphColour(h)},
        {15, 23, 0},
        {16, 20, glyphColour(i)},
        {22, 23, glyphColour(0)},
        {27, 23, 0},
        {100, 100, glyphColour(h)},
        {109, 113, glyphColour(h)},
        {110, 100, 0},
        {100, 114, 0},
    };
    for (const Point &pt : points) {
        SCOPED_TRACE(std::to_string(pt.x) + "," + std::to_string(pt.y));
        EXPECT_EQ(grab.Rgb(pt.x, pt.y), pt.colour);
        EXPECT_EQ(shot.AtClient(pt.x, pt.y), pt.colour);
    }
}

TEST_F(DibTest, InfoCodes)
{
    ASSERT_EQ(setMode(320, 240, 32, true), 0);
    HWND window = nullptr;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_WINDOW, &window), 0);
    EXPECT_EQ(window, mainWindow());
    HDC dc = nullptr;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_DC, &dc), 0);
    ASSERT_NE(dc, nullptr);
    // GDI drawing on that DC lands in the page.
    RECT r = {0, 0, 8, 8};
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The release clears the caller's handle as well. It comes before Lock, so the GDI drawing is
    // finished when GetPixel reads the page.
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_RELEASE_DC, &dc), 1);
    EXPECT_EQ(dc, nullptr);
    ASSERT_NE(driver()->Lock(), 0);
    EXPECT_EQ(g_display.primitives.GetPixel(4, 4) & 0xFFFFFF, 0x00FF00u);
    driver()->Unlock();
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_BITMAP, &bitmap), 0);
    EXPECT_NE(bitmap, nullptr);
    i32 *origin = nullptr;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_VIEWPORT_ORIGIN, &origin), 0);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin[0], 0);
    i32 bits = 0;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_DESKTOP_BITS, &bits), 1);
    EXPECT_GE(bits, 16);
    // GetInfo also returns 1 for codes it does answer, such as the desktop depth above, so the
    // marker value is what shows that an unknown code writes nothing.
    i32 untouched = 1234;
    EXPECT_EQ(driver()->GetInfo(99, &untouched), 1);
    EXPECT_EQ(untouched, 1234);
    // A grab into an image too small for the surface is refused.
    u8 small[16];
    Image image;
    memset(&image, 0, sizeof image);
    image.pixels = small;
    // A 24-bit grab of the 320 x 240 page needs 320 * 240 * 3 = 230400 bytes, far more than these
    // 16.
    image.size = sizeof small;
    Image *target = &image;
    EXPECT_EQ(driver()->GetInfo(DISPLAY_INFO_GRAB, &target), -1);
}

// In a window the shell stays active when another application is
// activated; full screen, it does not.
TEST_F(DibTest, ShellKeepsRunningInAWindow)
{
    // The flag is set directly, without a mode set, because SetActive's behaviour is all that is
    // tested. In a window the input flag still drops while the shell itself stays active.
    g_display.modeFlags = DISPLAY_MODE_WINDOWED;
    g_shell->SetActive(false);
    EXPECT_EQ(g_shell->active, 1u);
    EXPECT_FALSE(g_sys.inputFlags & INPUT_ACTIVE);
    g_shell->SetActive(true);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_ACTIVE);
    g_display.modeFlags = 0;
    g_shell->SetActive(false);
    EXPECT_EQ(g_shell->active, 0u);
    // Ends with the shell active again, both to test the way back and to leave the shared shell
    // usable.
    g_shell->SetActive(true);
    EXPECT_EQ(g_shell->active, 1u);
}

// Last: the shutdown sequence unloads the plug-in.
TEST_F(DibTest, ZShutdownUnloadsThePlugIn)
{
    char path[ORQ_MAX_PATH];
    ASSERT_EQ(display_DriverPath(path, "ZEG_DIB.DLL"), 0);
    // GetModuleHandleA adds no reference, so looking the module up does not keep it loaded past
    // the shutdown.
    EXPECT_NE(GetModuleHandleA(path), nullptr);
    display_Shutdown();
    EXPECT_EQ(g_display.driver, nullptr);
    EXPECT_EQ(GetModuleHandleA(path), nullptr);
    EXPECT_EQ(g_display.surfaceReady, 0);
}

} // namespace
