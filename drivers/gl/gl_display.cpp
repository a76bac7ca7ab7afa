// The display half of the OpenGL plug-in in its first, windowed form: it
// attaches to the host's main window, lists the system's modes, sizes the
// windowed surface, creates a double-buffered WGL context with GLEW loaded
// on it, presents with SwapBuffers and releases everything again. The
// ARB pixel-format search, full-screen modes, gamma and text come later on
// these same entry points.
#include <GL/glew.h>
#include "rdc_windows.h"

#include <string.h>

#include "driver_common.h"
#include "gl_driver.h"
#include "memory_interface.h"

namespace {

// State of the display half (one instance).
struct GlDisplay {
    HGLRC mainContext;          // 0 when none
    HGLRC currentContext;       // made current last by gl_MakeCurrent
    HWND window;                // the host's main window; 0 when closed
    HDC windowDC;               // the window's DC while a context exists
    i32 colourBits;             // desktop depth (windowed)
    i32 width, height;          // surface size, pixels
    RdcRect windowRect;         // screen coordinates (GetInfo 3)
    i32 viewportOrigin[2];      // lower-left corner of the drawing area (GetInfo 11)
    u16 currentMode;            // the mode set last; 0xFFFF none
    i32 pixelFormat;            // -1 none
};

GlDisplay s_gl = {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, {0, 0, 0, 0}, {0, 0}, 0xFFFF, -1};

i32 desktopBits(void)
{
    HDC dc = GetDC(s_gl.window);
    i32 bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(s_gl.window, dc);
    return bits;
}

// Writes the component layout of the chosen pixel format into the display
// state and its depth and stencil bits into the render state's viewport.
void describeFormat(HDC dc, i32 format)
{
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    DescribePixelFormat(dc, format, sizeof pfd, &pfd);
    DisplayState *d = gl_display;
    d->layout.redBits = pfd.cRedBits;
    d->layout.redShift = pfd.cRedShift;
    d->layout.greenBits = pfd.cGreenBits;
    d->layout.greenShift = pfd.cGreenShift;
    d->layout.blueBits = pfd.cBlueBits;
    d->layout.blueShift = pfd.cBlueShift;
    d->layout.alphaBits = pfd.cAlphaBits;
    d->layout.alphaShift = pfd.cAlphaShift;
    if (gl_render) {
        gl_render->viewport.depthBits = pfd.cDepthBits;
        gl_render->viewport.stencilBits = pfd.cStencilBits;
        if (pfd.cDepthBits == 0)
            gl_renderDriver.flags &= ~(u32)RENDER_FLAG_DEPTH;
        if (pfd.cStencilBits == 0)
            gl_renderDriver.flags &= ~(u32)RENDER_FLAG_STENCIL;
    }
}

} // namespace

void ORQ_CALL gl_FinishFlip(void)
{
    glFinish();
}

void ORQ_CALL gl_SwapBuffers(void)
{
    if (s_gl.windowDC)
        SwapBuffers(s_gl.windowDC);
}

i32 gl_MakeCurrent(void)
{
    if (!s_gl.window)
        return -1;
    if (gl_display->surfaceReady && s_gl.currentContext != s_gl.mainContext) {
        if (!wglMakeCurrent(s_gl.windowDC, s_gl.mainContext))
            return -1;
        s_gl.currentContext = s_gl.mainContext;
        glDrawBuffer(GL_BACK);
    }
    return 0;
}

i32 ORQ_CALL gl_OpenDisplay(OrqWindow window, i32)
{
    if (!window)
        return -20;
    s_gl.window = (HWND)window;
    s_gl.currentMode = 0xFFFF;
    return 0;
}

// The system's modes of one depth (-1 all) in a list from the host's heap.
DisplayMode *ORQ_CALL gl_EnumModes(i32 bitsPerPixel)
{
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    mode.dmSize = sizeof mode;
    u32 count = 0;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); i++)
        if (bitsPerPixel == -1 || (i32)mode.dmBitsPerPel == bitsPerPixel)
            count++;
    DisplayMode *list = (DisplayMode *)gl_context->heap->Alloc((count + 1) * sizeof(DisplayMode));
    if (!list)
        return nullptr;
    memset(list, 0, (count + 1) * sizeof(DisplayMode));
    u32 n = 0;
    for (DWORD i = 0; n < count && EnumDisplaySettingsA(nullptr, i, &mode); i++) {
        if (bitsPerPixel != -1 && (i32)mode.dmBitsPerPel != bitsPerPixel)
            continue;
        list[n].index = (u16)i;
        list[n].width = (u16)mode.dmPelsWidth;
        list[n].height = (u16)mode.dmPelsHeight;
        list[n].bitsPerPixel = (u8)mode.dmBitsPerPel;
        list[n].refreshRate = (u8)mode.dmDisplayFrequency;
        n++;
    }
    return list;
}

// Windowed: any size (0 x 0 means 640 x 480) is mode 1. Full-screen modes
// are not offered yet.
u32 ORQ_CALL gl_FindMode(i32 width, i32 height, i32, i32)
{
    s_gl.colourBits = desktopBits();
    if (!(gl_display->modeFlags & DISPLAY_MODE_WINDOWED))
        return 0;
    if (width == 0 || height == 0) {
        width = 640;
        height = 480;
    }
    if (width != s_gl.width || height != s_gl.height) {
        s_gl.width = width;
        s_gl.height = height;
        s_gl.currentMode = 0xFFFF;
    }
    return 1;
}

i32 ORQ_CALL gl_SetMode(u32 modeNumber)
{
    if (!(gl_display->modeFlags & DISPLAY_MODE_WINDOWED))
        return -1;
    gl_display->modeNumber = modeNumber;
    if (gl_render)
        rdc_SetupViewport(&gl_render->viewport, gl_display, s_gl.width, s_gl.height, s_gl.colourBits);
    else
        rdc_SetupBitmap(gl_display, s_gl.width, s_gl.height, s_gl.colourBits);
    gl_context->inputFlags |= INPUT_WINDOWED;
    gl_display->refreshRate = 70;
    s_gl.currentMode = (u16)modeNumber;
    return 0;
}

// Creates the window's pixel format and the main context, loads GLEW on
// it and installs SwapBuffers as the flip.
i32 ORQ_CALL gl_CreateSurfaces(i32)
{
    DisplayState *d = gl_display;
    d->pixels = nullptr;
    d->runtimeFlags &= ~(u32)DISPLAY_RUN_SURFACES_NEW;
    d->surfaceReady = 1;

    HDC dc = GetDC(s_gl.window);
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = (BYTE)(s_gl.colourBits == 32 ? 24 : s_gl.colourBits);
    pfd.cAlphaBits = (BYTE)(s_gl.colourBits == 32 ? 8 : 0);
    pfd.cDepthBits = (gl_renderDriver.flags & RENDER_FLAG_DEPTH) ? 24 : 0;
    pfd.cStencilBits = (gl_renderDriver.flags & RENDER_FLAG_STENCIL) ? 8 : 0;
    pfd.iLayerType = PFD_MAIN_PLANE;
    s_gl.pixelFormat = ChoosePixelFormat(dc, &pfd);
    if (s_gl.pixelFormat <= 0) {
        ReleaseDC(s_gl.window, dc);
        s_gl.pixelFormat = -1;
        return -2;
    }
    if (!SetPixelFormat(dc, s_gl.pixelFormat, &pfd)) {
        ReleaseDC(s_gl.window, dc);
        return -11;
    }
    s_gl.windowDC = dc;
    describeFormat(dc, s_gl.pixelFormat);

    s_gl.mainContext = wglCreateContext(dc);
    if (!s_gl.mainContext)
        return -4;
    if (!wglMakeCurrent(dc, s_gl.mainContext))
        return -5;
    s_gl.currentContext = s_gl.mainContext;
    glewExperimental = (gl_renderDriver.flags & RENDER_FLAG_FRAMEBUFFER_OBJECTS) ? GL_TRUE : GL_FALSE;
    glewInit();

    if (d->modeFlags & DISPLAY_MODE_PAGE_FLIP)
        gl_displayDriver.Flip = gl_SwapBuffers;
    rdc_GetClientScreenRect(s_gl.window, &s_gl.windowRect);
    glViewport(0, 0, s_gl.width, s_gl.height);
    return 0;
}

void ORQ_CALL gl_ReleaseSurfaces(void)
{
    if (!s_gl.mainContext)
        return;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(s_gl.mainContext);
    s_gl.mainContext = nullptr;
    s_gl.currentContext = nullptr;
    gl_display->surfaceReady = 0;
    if (s_gl.windowDC) {
        ReleaseDC(s_gl.window, s_gl.windowDC);
        s_gl.windowDC = nullptr;
    }
    gl_displayDriver.Flip = gl_FinishFlip;
}

i32 ORQ_CALL gl_CloseDisplay(void)
{
    if (!s_gl.window)
        return 0;
    s_gl.window = nullptr;
    s_gl.currentMode = 0xFFFF;
    return 0;
}

i32 ORQ_CALL gl_WindowEvent(i32 kind, i32, i32)
{
    return kind;
}

i32 ORQ_CALL gl_GetInfo(u32 code, void *inOut)
{
    switch (code) {
    case DISPLAY_INFO_WINDOW:
        *(OrqWindow *)inOut = s_gl.window;
        return 0;
    case DISPLAY_INFO_WINDOW_RECT:
        *(RdcRect **)inOut = &s_gl.windowRect;
        return 0;
    case DISPLAY_INFO_VIEWPORT_ORIGIN:
        *(i32 **)inOut = s_gl.viewportOrigin;
        return 0;
    case DISPLAY_INFO_DESKTOP_BITS:
        *(i32 *)inOut = desktopBits();
        return 1;
    case DISPLAY_INFO_MAKE_CURRENT:
        gl_MakeCurrent();
        return 1;
    default:
        return 1;
    }
}
