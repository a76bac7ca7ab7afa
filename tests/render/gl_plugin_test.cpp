// The OpenGL renderer plug-in as the host sees it: loaded by renderer
// choice 2 from the program's folder, its description, both records and
// their first values, Open's option mask, Close, the display half opened on
// a real window with a real WGL context; and halcyra.exe starting and
// stopping it.
#include <gtest/gtest.h>

#include "rdc_windows.h"

#include <GL/gl.h>

#include "display.h"
#include "display_host.h"
#include "driver_common.h"
#include "fileio.h"
#include "render_loader.h"
#include "render_system.h"
#include "orq_log.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_window_win32.h"

#include <stdio.h>
#include <string.h>
#include <string>

namespace {

// Loads the plug-in afresh for each test and unloads it afterwards. Loading also installs the
// display record in g_sys, which is why the tests can read g_sys.display->driver without any setup
// of their own.
class GlPlugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&description, 0, sizeof description);
        driver = tst_LoadGlPlugin(&description);
        // A fatal failure here makes gtest skip the test body, so the tests use driver without
        // checking it. TearDown still runs after such a failure.
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override { tst_UnloadGlPlugin(); }

    // Looks an export up by its undecorated name in the loaded module. The cast is unchecked, so
    // Fn must spell out the exact signature and calling convention, and callers test the result
    // for null before calling it.
    template <typename Fn>
    Fn entry(const char *name)
    {
        return (Fn)sys_GetProcAddress(driver->module, name);
    }

    DriverDescription description;
    RenderDriver *driver = nullptr;
};

TEST_F(GlPlugin, HandsOverItsRecordsAndDescription)
{
    EXPECT_NE(driver->module, nullptr);
    EXPECT_STREQ(driver->name, "OpenGL");
    EXPECT_EQ(driver->caps, 0x50895u);
    EXPECT_EQ(driver->rendererKind, RENDERER_OPENGL);
    EXPECT_EQ(driver->maxTextureLog2, 8);
    EXPECT_EQ(driver->textureUnits, 1);
    EXPECT_EQ(driver->maxLights, 16);
    EXPECT_EQ(driver->vertexLanguage, 0);
    EXPECT_EQ(driver->pixelLanguage, 0);
    // Reads the function pointers from FlushQueue onwards as one array of 29. This relies on them
    // lying side by side in the record, so a pointer added to or taken from that run means
    // changing the count here.
    for (int slot = 0; slot < 29; slot++)
        EXPECT_NE((&driver->FlushQueue)[slot], nullptr) << "slot " << slot;
    EXPECT_EQ(driver->Control(RENDER_CONTROL_FRAME, 0), 0);

    EXPECT_STREQ(description.name, "OpenGL\xae (SGI)");
    // Six letters, one byte for the \xae sign, a space and five characters for "(SGI)" make 13. A
    // two-byte encoding of the sign would give 14.
    EXPECT_EQ(strlen(description.name), 13u);
    EXPECT_EQ(description.rendererKind, 2);
    EXPECT_EQ(description.version, 0x1413);

    DisplayDriver *display = g_sys.display->driver;
    ASSERT_NE(display, nullptr);
    // The module handle is held by the render record alone, although both records come from the
    // same plug-in.
    EXPECT_EQ(display->module, nullptr);
    EXPECT_STREQ(display->name, "OpenGL");
    EXPECT_EQ(display->optionBits, 0x8003u);
    EXPECT_EQ(display->driverFlags, 0u);
    EXPECT_EQ(display->maxSamples, 0);
    EXPECT_EQ(display->Lock(), 0);

    auto zegVersion = entry<i32(ORQ_CALL *)(void)>("zeg_GetVersion");
    ASSERT_NE(zegVersion, nullptr);
    EXPECT_EQ(zegVersion(), 0x405);
}

TEST_F(GlPlugin, GettingTheDriversAgainInstallsTheSameRecords)
{
    auto getDriver = entry<RenderDriver *(ORQ_CALL *)(SystemContext *)>("orq_GetDriver");
    auto zegDriver = entry<DisplayDriver *(ORQ_CALL *)(SystemContext *)>("zeg_GetDriver");
    ASSERT_NE(getDriver, nullptr);
    ASSERT_NE(zegDriver, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    EXPECT_EQ(getDriver(&g_sys), driver);
    EXPECT_EQ(g_sys.render->driver, driver);
    EXPECT_EQ(g_sys.display->driver, display);

    // The display half alone leaves the render state untouched.
    RenderState otherRender;
    memset(&otherRender, 0, sizeof otherRender);
    DisplayState otherDisplay;
    memset(&otherDisplay, 0, sizeof otherDisplay);
    // A shallow copy with two pointers redirected: whatever zeg_GetDriver installs lands in the
    // local states, and a stray write to the render state would show up in otherRender.
    SystemContext other = g_sys;
    other.render = &otherRender;
    other.display = &otherDisplay;
    EXPECT_EQ(zegDriver(&other), display);
    EXPECT_EQ(otherDisplay.driver, display);
    EXPECT_EQ(otherRender.driver, nullptr);
    // The last context handed to the plug-in was a local that dies with this test, so the global
    // one is handed over again before TearDown unloads the module.
    getDriver(&g_sys);
}

TEST_F(GlPlugin, OpenMasksTheDriverOptionsAndCloseFollowsTheDisplay)
{
    // Five bits go in, 0x30200a together. Open(0) clears the three high ones and leaves 0x2 and
    // 0x8, giving 0xa. Open(0x200000) then brings back just the option it was passed.
    driver->flags = 0x2000 | 0x100000 | 0x200000 | 0x2 | 0x8;
    EXPECT_EQ(driver->Open(0), 0);
    EXPECT_EQ(driver->flags, 0xau);
    EXPECT_EQ(driver->Open(0x200000), 0);
    EXPECT_EQ(driver->flags, 0x20000au);

    // Close answers 0 while a display driver is installed and 1 when there is none. The pointer is
    // put back afterwards so that unloading finds the state it expects.
    EXPECT_EQ(driver->Close(), 0);
    DisplayDriver *display = g_sys.display->driver;
    g_sys.display->driver = nullptr;
    EXPECT_EQ(driver->Close(), 1);
    g_sys.display->driver = display;
}

HWND makeWindow(int width, int height)
{
    return tst_MakeWindow("orq_gl_plugin_test", "gl plug-in test", width, height);
}

TEST_F(GlPlugin, OpensAndClosesOnARealWindow)
{
    HWND window = makeWindow(640, 480);
    ASSERT_NE(window, nullptr);
    DisplayDriver *display = g_sys.display->driver;
    DisplayState *ds = g_sys.display;

    EXPECT_EQ(driver->Open(0), 0);
    // A null window is refused with -20, and the refusal must leave the display fit to be opened
    // on the real window next.
    EXPECT_EQ(display->OpenDisplay(nullptr, 0), -20);
    ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
    OrqWindow reported = nullptr;
    EXPECT_EQ(display->GetInfo(DISPLAY_INFO_WINDOW, &reported), 0);
    EXPECT_EQ(reported, (OrqWindow)window);

    ds->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_VSYNC | DISPLAY_MODE_RESIZABLE;
    // The mode number sits in the low 16 bits of the result, so the rest is masked off before
    // comparing.
    EXPECT_EQ(display->FindMode(0, 0, 32, -1) & 0xFFFF, 1u);
    ASSERT_EQ(display->SetMode(1), 0);
    EXPECT_EQ(ds->width, 640);
    EXPECT_EQ(ds->height, 480);
    // Clip and viewport limits are inclusive, hence one less than the client size: 640 gives 639
    // and 480 gives 479.
    EXPECT_EQ(ds->clipX1, 639);
    EXPECT_EQ(g_sys.render->viewport.x1, 639.0f);
    EXPECT_EQ(g_sys.render->viewport.y1, 479.0f);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_WINDOWED);

    // The depth and stencil request has to stand before CreateSurfaces, because Windows lets a
    // window's pixel format be set just once. The depthBits check below depends on it.
    driver->flags |= RENDER_FLAG_DEPTH | RENDER_FLAG_STENCIL;
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    EXPECT_EQ(ds->surfaceReady, 1);
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    ASSERT_NE(renderer, nullptr);
    EXPECT_GT(strlen(renderer), 0u);
    EXPECT_EQ(ds->layout.redBits, 8);
    EXPECT_EQ(ds->layout.greenBits, 8);
    EXPECT_EQ(ds->layout.blueBits, 8);
    EXPECT_GE(g_sys.render->viewport.depthBits, 16);

    // A frame: cleared to a colour, presented, read back.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char pixel[4] = {0, 0, 0, 0};
    // The pixel is read before Flip, since the back buffer's contents are undefined after a swap.
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    display->Flip();

    // Teardown mirrors the opening: the context goes first, then the display, then the renderer,
    // and the window last because the context was bound to it.
    display->ReleaseSurfaces();
    EXPECT_EQ(ds->surfaceReady, 0);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(display->CloseDisplay(), 0);
    g_sys.display->driver = nullptr;
    EXPECT_EQ(driver->Close(), 1);
    DestroyWindow(window);
}

TEST(DriverWindow, WindowedPlacementCentresAndKeepsTheLeftEdgeOnTheWorkArea)
{
    HWND window = makeWindow(320, 200);
    ASSERT_NE(window, nullptr);
    RECT work;
    // The expected rectangles are derived from this machine's work area, so the test holds for any
    // desktop size.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The 2000 pixel cases are there to overshoot. On a 1920 x 1040 work area, 2000 x 300 centres
    // at x = (1920 - 2000) >> 1 = -40, which is moved back to 0, and at y = 370.
    struct Case {
        i32 width, height;
        bool resizable;
    } cases[] = {{400, 300, false}, {2000, 300, true}, {300, 2000, false}};
    for (const Case &c : cases) {
        RdcRect out = {0, 0, 0, 0};
        rdc_PlaceWindow((OrqWindow)window, &out, c.width, c.height, false, c.resizable);
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
        // The resizable masks add the sizing frame and maximise box to the style, and the window
        // edge to the extended style. Other bits may be set too, so the checks below mask first.
        const DWORD wantStyle = c.resizable ? 0x00CF0000u : 0x00CA0000u;
        const DWORD wantEx = c.resizable ? 0x40100u : 0x40000u;
        EXPECT_EQ((DWORD)style & wantStyle, wantStyle) << c.width;
        EXPECT_EQ((DWORD)exStyle & wantEx, wantEx) << c.width;
        // Centred on the work area, an edge that would leave it moved back.
        RECT r = {0, 0, c.width, c.height};
        // The cast binds before the shift, so a negative difference is shifted arithmetically and
        // rounds down: -81 gives -41, where a division by two would give -40.
        OffsetRect(&r, (i32)((work.right - work.left) - c.width) >> 1, (i32)((work.bottom - work.top) - c.height) >> 1);
        if (r.left < work.left)
            r.left = work.left;
        if (r.top < work.top)
            r.top = work.top;
        // The clamping above applies to the client area. The frame is added afterwards, so the
        // outer left edge may still lie left of the work area. The styles read back from the
        // window decide the frame's thickness.
        AdjustWindowRectEx(&r, (DWORD)style, FALSE, (DWORD)exStyle);
        EXPECT_EQ(out.x0, r.left) << c.width;
        EXPECT_EQ(out.y0, r.top) << c.width;
        EXPECT_EQ(out.x1, r.right) << c.width;
        EXPECT_EQ(out.y1, r.bottom) << c.width;
        // The client rectangle in screen coordinates lies inside the frame.
        RdcRect client;
        rdc_GetClientScreenRect((OrqWindow)window, &client);
        POINT origin = {0, 0};
        ClientToScreen(window, &origin);
        EXPECT_EQ(client.x0, origin.x);
        EXPECT_EQ(client.y0, origin.y);
        EXPECT_GT(client.x1, client.x0);
    }
    // Full screen: a popup at the origin of the requested size, topmost.
    RdcRect out;
    rdc_PlaceWindow((OrqWindow)window, &out, 640, 480, true, false);
    EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE) & 0x80000000u, 0x80000000u);
    EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST, (DWORD)WS_EX_TOPMOST);
    EXPECT_EQ(out.x0, 0);
    EXPECT_EQ(out.y0, 0);
    EXPECT_EQ(out.x1, 640);
    EXPECT_EQ(out.y1, 480);
    DestroyWindow(window);
}

// ---- the program ----------------------------------------------------------

std::string besideThisProgram(const char *name)
{
    // A null module handle yields the path of the running test program. The text after its last
    // backslash is replaced, so C:\t\a.exe with "halcyra.exe" becomes C:\t\halcyra.exe.
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    char *slash = strrchr(path, '\\');
    strcpy(slash ? slash + 1 : path, name);
    return path;
}

std::string debugLogPath()
{
    char folder[MAX_PATH];
    sys_GetFolder(2, folder, sizeof folder);
    return std::string(folder) + "\\debug.log";
}

long fileSize(const std::string &path)
{
    // A missing file counts as length 0, so a first run without a log simply reads from the start.
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return 0;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fclose(f);
    return n;
}

std::string readFrom(const std::string &path, long offset)
{
    // A file that cannot be opened yields an empty string, which the polling loop below takes as
    // "nothing reported yet".
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    fseek(f, offset, SEEK_SET);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

TEST(Halcyra, StartsOpenGLAndShutsItDown)
{
    const std::string log = debugLogPath();
    // Reading from the old length onwards keeps the reports of earlier runs from satisfying the
    // checks.
    const long before = fileSize(log);
    // The quotes keep a path with spaces together, because CreateProcessA gets no application name
    // and parses it from this line.
    std::string line = "\"" + besideThisProgram("halcyra.exe") + "\"";
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    HWND window = nullptr;
    // Waits at most 300 x 50 ms, or 15 seconds, for the window.
    for (int i = 0; i < 300 && !window; i++) {
        window = FindWindowA("application/x-vnd.Morvane-Halcyra", "Halcyra");
        if (!window)
            Sleep(50);
    }
    // Not an ASSERT: leaving here would skip the shutdown and leave the child process running.
    EXPECT_NE(window, nullptr);
    // The window comes up before the renderer; wait for its report.
    for (int i = 0; i < 100 && readFrom(log, before).find("renderer OpenGL") == std::string::npos; i++)
        Sleep(50);
    // Posted rather than sent, so the test does not block on the other process's message loop.
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    // 99 marks a run that never ended by itself. It stays if the exit code cannot be read and is
    // also used for the forced end, so the check for 0 fails either way.
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    const std::string text = readFrom(log, before);
    // The display half is named after the GL renderer once it has a context.
    EXPECT_NE(text.find("Halcyra: renderer OpenGL opened on display "), std::string::npos) << text;
    EXPECT_NE(text.find("Halcyra: renderer closed and unloaded"), std::string::npos) << text;
}

} // namespace
