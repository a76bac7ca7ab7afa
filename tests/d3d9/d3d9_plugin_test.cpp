// The Direct3D 9 plug-in loaded as the host loads it and opened on a real
// window: its records before and after Open and the device, frames drawn
// and read back through the device that Control(1) hands out, a resize that
// resets the device with default-pool objects alive, the x87 control word
// across device creation, and the slots' answers to bad input.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define Polygon Win32GdiPolygon
#include <d3d9.h>
#undef Polygon
#include <float.h>
#include <string.h>
#include <utility>
#include <vector>

#include "display.h"
#include "fileio.h"
#include "render_driver.h"
#include "render_system.h"
#include "system_context.h"
#include "d3d9_test_device.h"
#include "d3d9_test_plugin.h"
#include "test_window_win32.h"

namespace {

typedef void(ORQ_CALL *AddResetHookFn)(void (*)(void), void (*)(void));

IDirect3DTexture9 *s_target; // a default-pool texture held across resets
int s_released, s_restored;

void makeTarget(void);

class D3d9Plugin : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = tst_BeginD3d9(&saved, &driver);
        ASSERT_NE(module, nullptr);
        ASSERT_NE(driver, nullptr);
        display = g_sys.display->driver;
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display && window)
            display->CloseDisplay();
        if (driver)
            driver->Close();
        if (window)
            DestroyWindow(window);
        tst_EndD3d9(saved, module);
    }

    void openWindowed(int w, int h)
    {
        ASSERT_EQ(driver->Open(0), 0);
        window = tst_MakeWindow("orq_d3d9_test", "d3d9 test", w, h);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP | DISPLAY_MODE_RESIZABLE;
        const u32 number = display->FindMode(w, h, 32, -1) & 0xFFFF;
        ASSERT_EQ(number, 1u);
        ASSERT_EQ(display->SetMode(number), 0);
        ASSERT_EQ(display->CreateSurfaces(1), 0);
    }

    IDirect3DDevice9 *device()
    {
        IDirect3DDevice9 *d = nullptr;
        EXPECT_EQ(driver->Control(1, (i32)(intptr_t)&d), 8);
        return d;
    }

    // A frame: cleared to blue, a green box, a red line queued by the 2D
    // table and drawn with the frame's lines.
    void drawFrame()
    {
        DisplayPrimitives &p = g_sys.display->primitives;
        driver->BeginScene();
        const u8 blue[3] = {0, 0, 255};
        driver->Clear(blue, 1.0f, nullptr, 0);
        p.FillBox(10, 10, 30, 30, 0x00FF00);
        g_renderState.lines.count = 0;
        p.DrawHLine(40, 50, 20, 0x0000FF);
        driver->DrawLinesPoints(RENDER_DRAW_LINES, g_renderState.lines.positions, g_renderState.lines.colours,
                                g_renderState.lines.count, 0, 1.0f, 0);
        driver->EndScene();
    }

    // The back buffer's pixel (x, y) as 0xRRGGBB.
    u32 pixel(int x, int y) { return tst_TargetPixel(device(), x, y); }

    void expectFrame()
    {
        EXPECT_EQ(pixel(20, 20), 0x00FF00u);
        EXPECT_EQ(pixel(5, 5), 0x0000FFu);
        EXPECT_EQ(pixel(45, 50), 0xFF0000u);
        EXPECT_EQ(pixel(45, 51), 0x0000FFu);
    }

    DisplayState saved{};
    OrqModule module = nullptr;
    RenderDriver *driver = nullptr;
    DisplayDriver *display = nullptr;
    HWND window = nullptr;
};

void releaseTarget(void)
{
    s_released++;
    if (s_target)
        s_target->Release();
    s_target = nullptr;
}

IDirect3DDevice9 *s_device;

void makeTarget(void)
{
    s_restored++;
    if (s_device)
        s_device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s_target, nullptr);
}

TEST_F(D3d9Plugin, RecordsBeforeAndAfterOpenAndTheDevice)
{
    EXPECT_STREQ(driver->name, "DirectX 9.0c");
    EXPECT_EQ(driver->rendererKind, RENDERER_DIRECT3D);
    EXPECT_EQ(driver->textureUnits, 2);
    EXPECT_EQ(driver->maxLights, 16);
    EXPECT_EQ(driver->maxTextureLog2, 8);
    EXPECT_EQ(driver->vertexLanguage, PROGRAM_HLSL);
    EXPECT_STREQ(display->name, "DirectX 9.0c Feb05");
    ASSERT_NO_FATAL_FAILURE(openWindowed(320, 240));
    EXPECT_EQ(strncmp(driver->name, "DirectX 9.0c Jun05 (", 20), 0) << driver->name;
    EXPECT_LE(strlen(driver->name), 63u);
    EXPECT_NE(strcmp(display->name, "DirectX 9.0c Feb05"), 0);
    EXPECT_EQ(display->maxSamples, 4); // this Wine offers up to 4 samples
    // This device: shader model 3.0, 8 lights, 8 texture stages, no w-buffer.
    EXPECT_EQ(driver->pixelShaderLevel, 0x300);
    EXPECT_EQ(driver->vertexShaderLevel, 0x300);
    EXPECT_EQ(driver->maxLights, 8);
    EXPECT_EQ(driver->textureUnits, 6);
    // Shader model 3.0, yet no shadow maps: this Wine's HLSL compiler
    // cannot make the apply pixel program, and the capability needs all
    // four shadow-map programs.
    EXPECT_FALSE(driver->caps & RENDER_CAP_SHADOW_MAPS);
    EXPECT_TRUE(driver->caps & RENDER_CAP_MULTITEXTURE);
    EXPECT_FALSE(driver->caps & RENDER_CAP_DEPTH_FROM_W);
    EXPECT_TRUE(display->optionBits & DISPLAY_OPTION_FULLSCREEN);
    // Without a w-buffer SetState 6 is taken and changes nothing.
    EXPECT_EQ(driver->SetState(RENDER_STATE_DEPTH_FROM_W, 1), 1);
    EXPECT_FALSE(driver->flags & RENDER_FLAG_DEPTH_FROM_W);
}

TEST_F(D3d9Plugin, AFrameIsDrawnAndSurvivesAResizeWithLiveDefaultPoolObjects)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed(320, 240));
    drawFrame();
    expectFrame();
    display->Flip();

    // A default-pool render target held through the reset hooks.
    s_device = device();
    s_released = s_restored = 0;
    makeTarget();
    ASSERT_NE(s_target, nullptr);
    auto addHook = (AddResetHookFn)sys_GetProcAddress(module, "d3d_TestAddResetHook");
    ASSERT_NE(addHook, nullptr);
    addHook(releaseTarget, makeTarget);

    EXPECT_EQ(display->WindowEvent(DISPLAY_EVENT_RESIZE, 320, 240), 0);
    // The user drags the window larger: its client area becomes 400 x 300.
    RECT frame = {0, 0, 400, 300};
    AdjustWindowRect(&frame, (DWORD)GetWindowLongA(window, GWL_STYLE), FALSE);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(display->WindowEvent(DISPLAY_EVENT_RESIZE, 400, 300), -1);
    g_sys.display->runtimeFlags |= DISPLAY_RUN_LOST;
    g_sys.display->width = 400;
    g_sys.display->height = 300;
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    EXPECT_FALSE(g_sys.display->runtimeFlags & DISPLAY_RUN_LOST);
    EXPECT_EQ(device(), s_device) << "the device is reset, not made again";
    EXPECT_GE(s_released, 1);
    EXPECT_GE(s_restored, 2);
    EXPECT_NE(s_target, nullptr);
    // Frames go on at the new size (read before each flip: a discarded
    // back buffer holds nothing after it).
    for (int frame = 0; frame < 3; frame++) {
        drawFrame();
        expectFrame();
        EXPECT_EQ(pixel(399, 299), 0x0000FFu);
        display->Flip();
    }
    EXPECT_EQ(g_renderState.viewport.x1, 399.0f);
    EXPECT_EQ(g_sys.display->clipX1, 399);
    releaseTarget();
    s_device = nullptr;
}

// A lost device, as a driver reports it: Present says lost once and the
// cooperative level says ready for a reset (wrapped methods of a copy of the
// device's method table).
typedef HRESULT(STDMETHODCALLTYPE *PresentFn)(IDirect3DDevice9 *, const RECT *, const RECT *, HWND, const RGNDATA *);
typedef HRESULT(STDMETHODCALLTYPE *ResetFn)(IDirect3DDevice9 *, D3DPRESENT_PARAMETERS *);
PresentFn s_realPresent;
ResetFn s_realReset;
int s_lostPresents, s_resets;
bool s_targetAliveAtReset;
HRESULT STDMETHODCALLTYPE losingPresent(IDirect3DDevice9 *d, const RECT *a, const RECT *b, HWND w, const RGNDATA *r)
{
    if (s_lostPresents > 0) {
        s_lostPresents--;
        return D3DERR_DEVICELOST;
    }
    return s_realPresent(d, a, b, w, r);
}
HRESULT STDMETHODCALLTYPE notReset(IDirect3DDevice9 *) { return D3DERR_DEVICENOTRESET; }
HRESULT STDMETHODCALLTYPE countingReset(IDirect3DDevice9 *d, D3DPRESENT_PARAMETERS *p)
{
    s_resets++;
    s_targetAliveAtReset = s_target != nullptr;
    return s_realReset(d, p);
}

TEST_F(D3d9Plugin, ALostDeviceIsResetByTheFlipAndFramesGoOn)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed(320, 240));
    IDirect3DDevice9 *dev = device();
    s_device = dev;
    s_released = s_restored = 0;
    makeTarget();
    auto addHook = (AddResetHookFn)sys_GetProcAddress(module, "d3d_TestAddResetHook");
    ASSERT_NE(addHook, nullptr);
    addHook(releaseTarget, makeTarget);
    void **table = *(void ***)dev;
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    s_realPresent = (PresentFn)table[17];
    s_realReset = (ResetFn)table[16];
    copy[17] = (void *)losingPresent;
    copy[16] = (void *)countingReset;
    copy[3] = (void *)notReset;
    *(void ***)dev = copy;
    s_lostPresents = 1;
    s_resets = 0;
    drawFrame();
    display->Flip();
    EXPECT_EQ(s_resets, 1);
    EXPECT_FALSE(s_targetAliveAtReset) << "a default-pool object was alive at the reset";
    EXPECT_EQ(s_restored, 2);
    EXPECT_NE(s_target, nullptr);
    for (int frame = 0; frame < 2; frame++) {
        drawFrame();
        expectFrame();
        display->Flip();
    }
    EXPECT_EQ(s_resets, 1) << "a present that succeeds resets nothing";
    *(void ***)dev = table;
    releaseTarget();
    s_device = nullptr;
}

// The primitive counts of every DrawPrimitive, recorded through a copy of
// the device's method table.
typedef HRESULT(STDMETHODCALLTYPE *DrawFn)(IDirect3DDevice9 *, D3DPRIMITIVETYPE, UINT, UINT);
DrawFn s_realDraw;
std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> s_draws;
HRESULT STDMETHODCALLTYPE recordDraw(IDirect3DDevice9 *d, D3DPRIMITIVETYPE type, UINT first, UINT count)
{
    s_draws.push_back({type, count});
    return s_realDraw(d, type, first, count);
}

TEST_F(D3d9Plugin, LinesAndPointsGoInBatchesOf256Vertices)
{
    ASSERT_NO_FATAL_FAILURE(openWindowed(320, 240));
    typedef i32(ORQ_CALL * DrawLinesPointsFn)(i32, const float(*)[4], const u32 *, u32, u32, u32);
    auto draw = (DrawLinesPointsFn)sys_GetProcAddress(module, "d3d_TestDrawLinesPoints");
    ASSERT_NE(draw, nullptr);
    std::vector<float> positions(600 * 4);
    std::vector<u32> colours(600, 0xFFFFFFFFu);
    for (int i = 0; i < 600; i++) {
        positions[i * 4] = (float)(i % 300);
        positions[i * 4 + 1] = (float)(i / 300 * 100 + 20);
        positions[i * 4 + 2] = 0.5f;
        positions[i * 4 + 3] = 1.0f;
    }
    IDirect3DDevice9 *dev = device();
    void **table = *(void ***)dev;
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    s_realDraw = (DrawFn)table[81];
    copy[81] = (void *)recordDraw;
    *(void ***)dev = copy;
    const float(*p)[4] = (const float(*)[4])positions.data();
    struct Case {
        i32 kind;
        std::vector<std::pair<D3DPRIMITIVETYPE, UINT>> draws;
    } cases[] = {
        {RENDER_DRAW_POINTS, {{D3DPT_POINTLIST, 256}, {D3DPT_POINTLIST, 256}, {D3DPT_POINTLIST, 88}}},
        {RENDER_DRAW_LINES, {{D3DPT_LINELIST, 128}, {D3DPT_LINELIST, 128}, {D3DPT_LINELIST, 44}}},
    };
    driver->BeginScene();
    for (const Case &c : cases) {
        s_draws.clear();
        EXPECT_EQ(draw(c.kind, p, colours.data(), 600, 0, 0), 0);
        EXPECT_EQ(s_draws, c.draws) << "kind " << c.kind;
    }
    // Nothing to draw draws nothing.
    s_draws.clear();
    EXPECT_EQ(draw(RENDER_DRAW_POINTS, p, colours.data(), 0, 0, 0), 0);
    EXPECT_TRUE(s_draws.empty());
    driver->EndScene();
    *(void ***)dev = table;
    // The points are where they were put: white on the cleared frame.
    driver->BeginScene();
    const u8 black[3] = {0, 0, 0};
    driver->Clear(black, 1.0f, nullptr, 0);
    draw(RENDER_DRAW_POINTS, p, colours.data(), 600, 0, 0);
    driver->EndScene();
    EXPECT_EQ(pixel(150, 20), 0xFFFFFFu);
    EXPECT_EQ(pixel(150, 21), 0u);
}

TEST_F(D3d9Plugin, DeviceCreationKeepsTheFpuControlWord)
{
    g_sys.flags |= SYS_PRESERVE_FPU;
    const unsigned before = _control87(_PC_64, _MCW_PC);
    ASSERT_NO_FATAL_FAILURE(openWindowed(160, 120));
    const unsigned after = _control87(0, 0);
    g_sys.flags &= ~(u32)SYS_PRESERVE_FPU;
    EXPECT_EQ(after & _MCW_PC, (unsigned)_PC_64);
    _control87(before, _MCW_PC);
}

TEST_F(D3d9Plugin, BadInputGetsTheSlotsResults)
{
    EXPECT_EQ(display->OpenDisplay(nullptr, 0), -1);
    ASSERT_NO_FATAL_FAILURE(openWindowed(160, 120));
    // Full screen: mode 0 and numbers past the list fail before any change.
    g_sys.display->modeFlags = DISPLAY_MODE_PAGE_FLIP;
    EXPECT_NE(display->SetMode(0), 0);
    EXPECT_NE(display->SetMode(0x7FFF), 0);
    EXPECT_EQ(display->FindMode(12345, 7, 32, -1) & 0xFFFF, 0u);
    g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
    // The scene begins once.
    driver->BeginScene();
    driver->BeginScene();
    EXPECT_TRUE(g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
    driver->EndScene();
    EXPECT_FALSE(g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
    EXPECT_EQ(driver->DrawIndexedLinesPoints(1, nullptr, nullptr, nullptr, 0, 0, 1.0f, 0), -1);
    EXPECT_EQ(driver->Control(RENDER_CONTROL_FRAME, 0), 0);
    // A full line list drops the line.
    LineList &l = g_renderState.lines;
    l.count = l.capacity - 2;
    g_sys.display->primitives.DrawLine(0, 0, 5, 5, 0xFFFFFF);
    EXPECT_EQ(l.count, l.capacity - 2);
    l.count = 0;
    g_sys.display->primitives.DrawLine(0, 0, 5, 5, 0xFFFFFF);
    EXPECT_EQ(l.count, 2u);
    l.count = 0;
    // A back buffer that refuses the lock gives no address and no flag.
    if (!display->Lock()) {
        EXPECT_EQ(g_sys.display->pixels, nullptr);
        EXPECT_FALSE(g_sys.display->runtimeFlags & DISPLAY_RUN_LOCKED);
    }
    display->Unlock();
    HDC dc = (HDC)1;
    HDC *cell = &dc;
    display->GetInfo(DISPLAY_INFO_DC, &cell);
    display->GetInfo(DISPLAY_INFO_RELEASE_DC, &dc);
    EXPECT_EQ(dc, nullptr);
    // Close after CloseDisplay releases nothing twice.
    EXPECT_EQ(display->CloseDisplay(), 0);
    EXPECT_EQ(device(), nullptr);
    driver->Close();
    driver->BeginScene();
    EXPECT_FALSE(g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
}

} // namespace
