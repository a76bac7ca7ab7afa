// The display half of the OpenGL plug-in: it attaches to the host's main
// window, lists the system's modes and switches them, chooses a pixel
// format (through WGL_ARB_pixel_format, reached from a hidden dummy window,
// or by scoring the formats itself), creates the context with GLEW loaded
// on it, presents with SwapBuffers or a GDI copy, and answers the host's
// queries: read-back, gamma ramps and bitmap-font text.
#include "rdc_windows.h"
#include <GL/glew.h>
#include <GL/wglew.h>

#include <string.h>

#include "driver_common.h"
#include "gl_choose.h"
#include "gl_driver.h"
#include "gl_probe.h"
#include "gl_texture.h"
#include "image.h"
#include "memory_interface.h"

namespace {

// State of the display half (one instance).
struct GlDisplay {
    HGLRC mainContext;    // 0 when none
    // Lets gl_MakeCurrent skip a switch that is already done, so it has to follow each change of
    // the bound context.
    HGLRC currentContext; // made current last by gl_MakeCurrent
    i32 colourBits;       // desktop depth (windowed) or the mode's depth
    HWND window;          // the host's main window; 0 when closed
    i32 width, height;    // surface size, pixels
    RdcRect windowRect;   // screen coordinates (GetInfo 3)
    HDC windowDC;         // the window's DC, or memoryDC when presenting by GDI
    HDC memoryDC;         // GDI presentation only
    HBITMAP dib;          // GDI presentation only
    DEVMODEA *modeList;   // every mode the system lists, one spare entry
    // Entry i here and entry i of modeList describe the same mode; gl_SetMode indexes both with
    // one number.
    GlModeInfo *modeInfo; // the same modes as plain records
    i32 modeCount;
    // Points into modeList, so it is cleared when that list is freed.
    DEVMODEA *currentDevMode; // entry of the current full-screen mode
    u16 currentMode;          // the mode set last; 0xFFFF none
    // Compared by gl_SetMode to notice a change between window and full screen under an unchanged
    // mode number.
    u8 lastWindowed;
    u32 savedStyle;  // 0 = none saved
    i32 pixelFormat; // -1 none
    HFONT font;
    char fontFace[32];
    u32 fontBase;          // first of 96 display lists; 0 none
    i32 viewportOrigin[2]; // lower-left corner of the viewport (GetInfo 11)
    void *activeTarget;    // render target drawn into, or 0
};

// The values follow the field order of GlDisplay, so a field added or moved there needs the same
// change here.
GlDisplay s_gl = {nullptr, nullptr, 0,      nullptr, 0, 0,  {0, 0, 0, 0}, nullptr, nullptr, nullptr, nullptr, nullptr,
                  0,       nullptr, 0xFFFF, 0,       0, -1, nullptr,      {0},     0,       {0, 0},  nullptr};

// In full screen this gives the depth of the mode in force, since the DC reports the screen as it
// is now.
i32 desktopBits(void)
{
    HDC dc = GetDC(s_gl.window);
    i32 bits = GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(s_gl.window, dc);
    return bits;
}

bool windowed(void) { return (gl_display->modeFlags & DISPLAY_MODE_WINDOWED) != 0; }

// Lists every mode the system enumerates into modeList and modeInfo.
void listDisplayModes(void)
{
    DEVMODEA mode;
    memset(&mode, 0, sizeof mode);
    // The system reads dmSize to learn how large a record it may fill, so it is set before the
    // first call.
    mode.dmSize = sizeof mode;
    i32 count = 0;
    // The index runs up until the system refuses it. With three modes, 0 to 2 succeed, 3 fails and
    // count ends at 3.
    while (EnumDisplaySettingsA(nullptr, (DWORD)count, &mode))
        count++;
    s_gl.modeList = (DEVMODEA *)gl_context->heap->Alloc((u32)(count + 1) * sizeof(DEVMODEA));
    s_gl.modeInfo = (GlModeInfo *)gl_context->heap->Alloc((u32)(count + 1) * sizeof(GlModeInfo));
    s_gl.modeCount = 0;
    // If just one allocation fails, the other pointer stays set for freeDisplayModes to release,
    // and modeCount 0 keeps readers away from both lists.
    if (!s_gl.modeList || !s_gl.modeInfo)
        return;
    memset(s_gl.modeList, 0, (count + 1) * sizeof(DEVMODEA));
    memset(s_gl.modeInfo, 0, (count + 1) * sizeof(GlModeInfo));
    for (i32 i = 0; i < count; i++) {
        s_gl.modeList[i].dmSize = sizeof(DEVMODEA);
        // The list can be shorter on this second pass. modeCount grows only after an entry is
        // filled, so it covers just the valid ones.
        if (!EnumDisplaySettingsA(nullptr, (DWORD)i, &s_gl.modeList[i]))
            break;
        const DEVMODEA &m = s_gl.modeList[i];
        s_gl.modeInfo[i] = {m.dmPelsWidth, m.dmPelsHeight, m.dmBitsPerPel, m.dmDisplayFrequency};
        s_gl.modeCount = i + 1;
    }
}

void freeDisplayModes(void)
{
    if (s_gl.modeList)
        gl_context->heap->Free(s_gl.modeList);
    if (s_gl.modeInfo)
        gl_context->heap->Free(s_gl.modeInfo);
    s_gl.modeList = nullptr;
    s_gl.modeInfo = nullptr;
    s_gl.modeCount = 0;
    s_gl.currentDevMode = nullptr;
}

// Windowed: the saved style, or a popup with a caption; full screen: the
// current style saved, caption and sizing frame removed, popup and visible.
void setWindowStyle(HWND window, bool isWindowed)
{
    if (isWindowed) {
        // 0x80C00000 is WS_POPUP with WS_CAPTION, used when no full-screen switch has saved a
        // style yet.
        SetWindowLongA(window, GWL_STYLE, (LONG)(s_gl.savedStyle ? s_gl.savedStyle : 0x80C00000u));
    } else {
        s_gl.savedStyle = (u32)GetWindowLongA(window, GWL_STYLE);
        // The mask clears WS_CAPTION and WS_THICKFRAME, then WS_POPUP and WS_VISIBLE are added: a
        // style of 0x14CF0000 becomes 0x940B0000.
        SetWindowLongA(window, GWL_STYLE, (LONG)((s_gl.savedStyle & 0xFF3BFFFFu) | 0x90000000u));
    }
}

void activateWindow(void)
{
    if (s_gl.window) {
        SetForegroundWindow(s_gl.window);
        SetActiveWindow(s_gl.window);
    }
}

// A DIB section of width x height, rows stored last first.
HBITMAP createDib(i32 bits, HDC dc, i32 width, i32 height)
{
    // CreateDIBSection expects the colour data straight after the header. The 256 entries cover
    // the largest case, and the 16-bit masks use the first three.
    struct {
        BITMAPINFOHEADER header;
        DWORD colours[256];
    } info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = (WORD)bits;
    UINT usage = DIB_RGB_COLORS;
    if (bits == 8) {
        // With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette instead of
        // colours; the identity mapping makes pixel value i use palette entry i.
        WORD *indices = (WORD *)info.colours;
        for (int i = 0; i < 256; i++)
            indices[i] = (WORD)i;
        usage = DIB_PAL_COLORS;
    } else if (bits == 16) {
        // Without explicit masks a 16-bit bitmap is read as 5-5-5; these give red 5, green 6 and
        // blue 5 bits.
        info.header.biCompression = BI_BITFIELDS;
        info.colours[0] = 0xF800;
        info.colours[1] = 0x07E0;
        info.colours[2] = 0x001F;
    }
    // The pixel address is not kept, as the bitmap is reached only through the DC it is selected
    // into.
    void *bitsOut = nullptr;
    return CreateDIBSection(dc, (BITMAPINFO *)&info, usage, &bitsOut, nullptr, 0);
}

// Scores every format of the DC (the fallback of the ARB search).
i32 scorePixelFormats(HDC dc, const GlScoreWishes *wishes)
{
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    // The return value of DescribePixelFormat is the highest format number of the DC, which serves
    // as the count.
    const i32 count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
    if (count <= 0)
        return 0;
    GlFormatInfo *formats = (GlFormatInfo *)gl_context->heap->Alloc((u32)count * sizeof(GlFormatInfo));
    if (!formats)
        return 0;
    for (i32 i = 0; i < count; i++) {
        memset(&pfd, 0, sizeof pfd);
        // The system numbers formats from 1 and the array starts at 0. gl_BestFormat adds the 1
        // back, so its result is directly a format number for this DC.
        DescribePixelFormat(dc, i + 1, sizeof pfd, &pfd);
        formats[i] = {pfd.dwFlags, pfd.cColorBits, pfd.cDepthBits, pfd.cStencilBits, pfd.iPixelType == PFD_TYPE_RGBA};
    }
    const i32 best = gl_BestFormat(formats, count, wishes);
    gl_context->heap->Free(formats);
    return best;
}

// Writes the chosen format's layout into the display state and its depth
// and stencil bits into the render state's viewport.
void describeFormat(HDC dc, i32 format)
{
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    // What the system granted can differ from what was wished, so the layout is read back from the
    // format itself.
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
    // The render state may not exist yet. When it does, the bits stored here are also what
    // choosePixelFormat reads as its next depth and stencil wishes.
    if (gl_render) {
        gl_render->viewport.depthBits = pfd.cDepthBits;
        gl_render->viewport.stencilBits = pfd.cStencilBits;
    }
    // Once the flag is cleared, a later search passes 0 as the wanted depth, which gl_FormatWishes
    // still raises to the colour depth.
    if (pfd.cDepthBits == 0)
        gl_renderDriver.flags &= ~(u32)RENDER_FLAG_DEPTH;
    if (pfd.cStencilBits == 0)
        gl_renderDriver.flags &= ~(u32)RENDER_FLAG_STENCIL;
}

LRESULT CALLBACK dummyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

const char kDummyClass[] = "Dummy";

// The pixel-format search. With probeOnly it only loads the WGL extension
// entry points and raises maxSamples. Returns 0, -1, -2 or -11.
i32 choosePixelFormat(HWND window, HDC *out, bool probeOnly)
{
    GlFormatWishes wishes;
    memset(&wishes, 0, sizeof wishes);
    if (!probeOnly) {
        // A buffer the renderer does not have enabled, or a missing render state, makes the wish
        // 0.
        const u32 flags = gl_renderDriver.flags;
        const i32 depth = (flags & RENDER_FLAG_DEPTH) && gl_render ? gl_render->viewport.depthBits : 0;
        const i32 stencil = (flags & RENDER_FLAG_STENCIL) && gl_render ? gl_render->viewport.stencilBits : 0;
        const bool multisample = (gl_display->modeFlags & DISPLAY_MODE_MULTISAMPLE) != 0;
        wishes = gl_FormatWishes(s_gl.colourBits, depth, stencil, !(flags & RENDER_FLAG_SOFTWARE), 0,
                                 (gl_display->modeFlags & DISPLAY_MODE_STEREO) != 0, windowed());
        // Multisampling is looked up once the dummy context has loaded WGL.
        wishes.samples = multisample ? -1 : 0;
    }
    // Cleared first, so a failed search cannot leave the format of an earlier one behind.
    s_gl.pixelFormat = -1;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = dummyProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = kDummyClass;
    RegisterClassA(&wc);
    // Without WS_VISIBLE the 1 x 1 window never shows; it exists only to supply a DC.
    HWND dummy = CreateWindowA(kDummyClass, "", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 1, 1, nullptr,
                               nullptr, instance, nullptr);
    // Each exit from here on unregisters the class, so that the next call can register it again.
    if (!dummy) {
        UnregisterClassA(kDummyClass, instance);
        return -1;
    }
    HDC dummyDC = GetDC(dummy);
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    // This format needs only to be good enough for a context to load extensions on; the wishes
    // play no part in it.
    const i32 dummyFormat = ChoosePixelFormat(dummyDC, &pfd);
    HGLRC dummyContext = nullptr;
    if (dummyFormat > 0 && SetPixelFormat(dummyDC, dummyFormat, &pfd))
        dummyContext = wglCreateContext(dummyDC);
    // The context can exist and still fail to become current, so it is deleted separately before
    // the DC, window and class go.
    if (!dummyContext || !wglMakeCurrent(dummyDC, dummyContext)) {
        if (dummyContext)
            wglDeleteContext(dummyContext);
        ReleaseDC(dummy, dummyDC);
        DestroyWindow(dummy);
        UnregisterClassA(kDummyClass, instance);
        return -2;
    }
    // GLEW reads this switch inside glewInit, so it has to be set first.
    glewExperimental = (gl_renderDriver.flags & RENDER_FLAG_FRAMEBUFFER_OBJECTS) ? GL_TRUE : GL_FALSE;
    glewInit();

    // Resolves the -1 placeholder: the WGLEW flags have a value only after glewInit. Without the
    // extension, the search goes on with no multisampling.
    if (wishes.samples == -1)
        wishes.samples = WGLEW_ARB_multisample ? gl_display->samples : 0;
    bool done = false;
    if (WGLEW_ARB_pixel_format && wglChoosePixelFormatARB) {
        // Each turn asks for one sample count. The loop ends on a probe, a match, or a refusal
        // when no samples are asked for.
        for (;;) {
            if (WGLEW_ARB_multisample && wglGetPixelFormatAttribivARB) {
                int name = WGL_NUMBER_PIXEL_FORMATS_ARB, count = 0;
                // The number of formats belongs to the DC as a whole, so the format index passed
                // with this query is ignored.
                wglGetPixelFormatAttribivARB(dummyDC, 0, 0, 1, &name, &count);
                name = WGL_SAMPLES_ARB;
                for (int i = 1; i <= count; i++) {
                    int samples = 0;
                    // maxSamples only rises here, so repeating the scan on a later turn changes
                    // nothing. It is an 8-bit value, hence the cap at 255.
                    if (wglGetPixelFormatAttribivARB(dummyDC, i, 0, 1, &name, &samples) && samples > 0 &&
                        samples > gl_displayDriver.maxSamples)
                        gl_displayDriver.maxSamples = (u8)(samples > 255 ? 255 : samples);
                }
            }
            // The probe stops once the entry points and maxSamples are in place, before a format
            // is picked.
            if (probeOnly) {
                done = true;
                break;
            }
            i32 attributes[32];
            gl_BuildFormatAttributes(&wishes, attributes);
            int format = 0;
            UINT found = 0;
            // The call can succeed and still report no match, so found is checked as well. One
            // result is asked for, which leaves the ranking to the driver.
            if (wglChoosePixelFormatARB(dummyDC, attributes, nullptr, 1, &format, &found) == 1 && found >= 1) {
                s_gl.pixelFormat = format;
                done = true;
                break;
            }
            s_gl.pixelFormat = -1;
            // Halving ends in a try without multisampling: a wish of 8 goes to 4, 2, 1 and then 0.
            // Only a failure at 0 leaves the loop for the scoring below.
            if (wishes.samples > 0) {
                wishes.samples /= 2;
                continue;
            }
            break;
        }
    }
    if (!done && !probeOnly) {
        // The fallback insists on double buffering and prefers formats that cannot draw to a
        // bitmap. The sample and stereo wishes have no counterpart in the score.
        GlScoreWishes score = {wishes.colour, wishes.depth, wishes.stencil, 1, wishes.accelerated ? 1 : 0, 0};
        // The scoring describes the formats of the real window's DC, while the ARB search above
        // ran on the dummy's.
        HDC windowDC = GetDC(window);
        const i32 best = scorePixelFormats(windowDC, &score);
        ReleaseDC(window, windowDC);
        s_gl.pixelFormat = best > 0 ? best : -1;
    }

    // The context is unbound before it is deleted, and the window goes after its DC.
    // gl_CreateSurfaces loads GLEW again for the context it makes.
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(dummy, dummyDC);
    wglDeleteContext(dummyContext);
    DestroyWindow(dummy);
    UnregisterClassA(kDummyClass, instance);
    if (probeOnly)
        return 0;
    if (s_gl.pixelFormat <= 0)
        return -2;

    // From here the caller owns this DC through out, also when -11 is returned; on the earlier
    // returns out is untouched.
    HDC dc = GetDC(window);
    *out = dc;
    if (gl_display->modeFlags & DISPLAY_MODE_PAGE_FLIP) {
        s_gl.memoryDC = nullptr;
        gl_displayDriver.Flip = gl_SwapBuffers;
    } else {
        // Drawing goes to a bitmap in a memory DC instead of the window. The bitmap is selected
        // before the pixel format is set, because a memory DC takes its surface from it.
        s_gl.memoryDC = CreateCompatibleDC(dc);
        s_gl.dib = createDib(s_gl.colourBits, s_gl.memoryDC, s_gl.width, s_gl.height);
        SelectObject(s_gl.memoryDC, s_gl.dib);
        dc = s_gl.memoryDC;
        gl_displayDriver.Flip = gl_FlipGdi;
    }
    // For GDI presentation this differs from the DC handed out through out, which stays the
    // window's.
    s_gl.windowDC = dc;
    PIXELFORMATDESCRIPTOR chosen;
    memset(&chosen, 0, sizeof chosen);
    DescribePixelFormat(dc, s_gl.pixelFormat, sizeof chosen, &chosen);
    // SetPixelFormat goes by the format number; the descriptor beside it is the system's own
    // description of that format.
    if (!SetPixelFormat(dc, s_gl.pixelFormat, &chosen))
        return -11;
    describeFormat(dc, s_gl.pixelFormat);
    return 0;
}

// Needs the context that owns the lists to be current. Clearing the face name along with the font
// makes the next gl_DrawText build a new one.
void deleteFont(void)
{
    if (s_gl.fontBase) {
        glDeleteLists(s_gl.fontBase, 96);
        s_gl.fontBase = 0;
    }
    if (s_gl.font) {
        DeleteObject(s_gl.font);
        s_gl.font = nullptr;
    }
    s_gl.fontFace[0] = '\0';
}

// The text font and its 96 bitmap display lists (characters 32..127);
// 0 on success, 1 when the lists cannot be made.
i32 createFont(i32 height, HDC dc, u32 flags, const char *face)
{
    SetMapMode(dc, MM_TEXT);
    // A negative height asks for the height of the characters themselves rather than of the cell
    // with its leading. 700 and 400 are the bold and normal weights.
    s_gl.font =
        CreateFontA(-height, 0, 0, 0, (flags & DISPLAY_TEXT_BOLD) ? 700 : 400, (flags & DISPLAY_TEXT_ITALIC) != 0,
                    (flags & DISPLAY_TEXT_UNDERLINE) != 0, (flags & DISPLAY_TEXT_STRIKEOUT) != 0, ANSI_CHARSET,
                    OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ selected = s_gl.font ? (HGDIOBJ)s_gl.font : GetStockObject(SYSTEM_FONT);
    // wglUseFontBitmapsA draws its glyphs from the font selected in the DC, so the selection has
    // to come first.
    SelectObject(dc, selected);
    s_gl.fontBase = glGenLists(96);
    if (!s_gl.fontBase)
        return 1;
    // On failure the empty lists are given back and fontBase returns to 0, which makes the next
    // gl_DrawText try again.
    if (!wglUseFontBitmapsA(dc, 32, 96, s_gl.fontBase)) {
        glDeleteLists(s_gl.fontBase, 96);
        s_gl.fontBase = 0;
        return 1;
    }
    return 0;
}

// The viewport and a 2D projection with x, y in pixels from the upper left.
void setup2D(void)
{
    glViewport(0, 0, s_gl.width, s_gl.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Passing the height as bottom and 0 as top turns y downwards: on a 640 x 480 surface, (0, 0)
    // is the upper left and (640, 480) the lower right corner.
    glOrtho(0.0, (double)s_gl.width, (double)s_gl.height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Integer coordinates address pixel centres.
    glTranslatef(0.375f, 0.375f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

} // namespace

// Outcome of the last gamma call, 1 for success and 0 for refusal, kept here because the ramp
// functions return nothing.
i32 gl_gammaResult;

// The flip that gl_ReleaseSurfaces installs when there is no surface left to present: it waits for
// GL and shows nothing.
void ORQ_CALL gl_FinishFlip(void) { glFinish(); }

void ORQ_CALL gl_SwapBuffers(void)
{
    if (s_gl.windowDC)
        SwapBuffers(s_gl.windowDC);
}

// Presents the memory bitmap by a GDI copy into the window.
void ORQ_CALL gl_FlipGdi(void)
{
    // GDI knows nothing of GL commands still under way, so they must end before the bitmap is
    // copied.
    glFinish();
    HDC dc = GetDC(s_gl.window);
    if (gl_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW) {
        BitBlt(dc, 0, 0, s_gl.width, s_gl.height, s_gl.memoryDC, 0, 0, SRCCOPY);
    } else {
        POINT corners[2] = {{s_gl.windowRect.x0, s_gl.windowRect.y0}, {s_gl.windowRect.x1, s_gl.windowRect.y1}};
        ClientToScreen(s_gl.window, &corners[0]);
        ClientToScreen(s_gl.window, &corners[1]);
        BitBlt(dc, corners[0].x, corners[0].y, s_gl.windowRect.x1 - s_gl.windowRect.x0,
               s_gl.windowRect.y1 - s_gl.windowRect.y0, s_gl.memoryDC, 0, 0, SRCCOPY);
    }
    // GDI may batch its calls; flushing carries the copy out before the function returns.
    GdiFlush();
    ReleaseDC(s_gl.window, dc);
}

GlTexture *gl_ActiveTarget(void) { return (GlTexture *)s_gl.activeTarget; }

void gl_SetActiveTarget(GlTexture *tex) { s_gl.activeTarget = tex; }

void *gl_MainContext(void) { return s_gl.mainContext; }

void *gl_WindowDC(void) { return s_gl.windowDC; }

const i32 *gl_ViewportOrigin(void) { return s_gl.viewportOrigin; }

// Returns 0 when the wanted context is current or no surface is ready, and -1 when there is no
// window or a switch fails. currentContext is updated only after a switch succeeds, so a failed
// one is tried again on the next call.
i32 gl_MakeCurrent(void)
{
    if (!s_gl.window)
        return -1;
    GlTexture *target = (GlTexture *)s_gl.activeTarget;
    // A pbuffer target has a context of its own. Other kinds of target are drawn with the main
    // context and take the path below.
    if (target && target->targetKind == GL_TARGET_PBUFFER && target->pbufferContext) {
        if (s_gl.currentContext == (HGLRC)target->pbufferContext)
            return 0;
        if (gl_MakePbufferCurrent(target) != 0)
            return -1;
        s_gl.currentContext = (HGLRC)target->pbufferContext;
        return 0;
    }
    // Before the surfaces exist there is nothing to bind, and the call still counts as a success.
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
    // Opening again without a close would otherwise lose the earlier lists.
    freeDisplayModes();
    listDisplayModes();
    HDC unused = nullptr;
    // The result is ignored: if the probe fails, maxSamples just stays as it was. A probe returns
    // before it writes the DC, so there is none to release.
    choosePixelFormat(s_gl.window, &unused, true);
    s_gl.fontBase = 0;
    return 0;
}

// The listed modes of one depth (-1 all) in a list from the host's heap.
DisplayMode *ORQ_CALL gl_EnumModes(i32 bitsPerPixel)
{
    // Counts first, so that the list can be allocated in one piece; the loop below applies the
    // same filter.
    u32 count = 0;
    for (i32 i = 0; i < s_gl.modeCount; i++)
        if (bitsPerPixel == -1 || (i32)s_gl.modeInfo[i].bitsPerPixel == bitsPerPixel)
            count++;
    // Room for one entry more than was counted. It stays zeroed and ends the list, so an empty
    // result is still a valid list.
    DisplayMode *list = (DisplayMode *)gl_context->heap->Alloc(count * 10 + 10);
    if (!list)
        return nullptr;
    memset(list, 0, count * 10 + 10);
    u32 n = 0;
    for (i32 i = 0; i < s_gl.modeCount; i++) {
        const GlModeInfo &m = s_gl.modeInfo[i];
        if (bitsPerPixel != -1 && (i32)m.bitsPerPixel != bitsPerPixel)
            continue;
        // This index counts from 0, while gl_SetMode takes numbers from 1: index 4 here is mode 5
        // there.
        list[n].index = (u16)i;
        list[n].width = (u16)m.width;
        list[n].height = (u16)m.height;
        list[n].bitsPerPixel = (u8)m.bitsPerPixel;
        list[n].refreshRate = (u8)m.frequency;
        n++;
    }
    return list;
}

u32 ORQ_CALL gl_FindMode(i32 width, i32 height, i32 bitsPerPixel, i32 refresh)
{
    s_gl.colourBits = desktopBits();
    // In a window no mode has to be found. The size is only remembered and the answer is always 1.
    if (windowed()) {
        if (width == 0 || height == 0) {
            width = 640;
            height = 480;
        }
        if (width != s_gl.width || height != s_gl.height) {
            s_gl.width = width;
            s_gl.height = height;
            // A new size keeps the mode number 1, so the number alone would look unchanged to
            // gl_SetMode; 0xFFFF keeps it off its early return.
            s_gl.currentMode = 0xFFFF;
        }
        return 1;
    }
    return gl_PickMode(s_gl.modeInfo, (u32)s_gl.modeCount, width, height, bitsPerPixel, refresh, s_gl.colourBits);
}

i32 ORQ_CALL gl_SetMode(u32 modeNumber)
{
    DisplayState *d = gl_display;
    bool isWindowed = windowed();
    d->modeNumber = modeNumber;
    if (!isWindowed) {
        // Number 0, the answer of gl_FindMode when nothing fits, is turned away here too.
        if (modeNumber < 1 || (i32)modeNumber > s_gl.modeCount)
            return -1;
        const GlModeInfo &m = s_gl.modeInfo[modeNumber - 1];
        s_gl.width = (i32)m.width;
        s_gl.height = (i32)m.height;
        s_gl.colourBits = (i32)m.bitsPerPixel;
        s_gl.currentDevMode = &s_gl.modeList[modeNumber - 1];
        gl_context->inputFlags &= ~(u32)INPUT_WINDOWED;
    } else {
        gl_context->inputFlags |= INPUT_WINDOWED;
    }
    // Runs before the early return further down, so viewport, primitives and bitmap are set up
    // again even when the mode does not change.
    if (gl_render)
        rdc_SetupViewport(&gl_render->viewport, d, s_gl.width, s_gl.height, s_gl.colourBits);
    gl_InstallPrimitives(d);
    // Set after gl_InstallPrimitives, so these three entries hold whatever that call puts there.
    d->primitives.SetGammaRamp = gl_SetGammaRamp;
    d->primitives.GetGammaRamp = gl_GetGammaRamp;
    d->primitives.DrawText = gl_DrawText;
    rdc_SetupBitmap(d, s_gl.width, s_gl.height, s_gl.colourBits);

    bool restoreDesktop = false;
    if (modeNumber == s_gl.currentMode) {
        if ((u8)isWindowed == s_gl.lastWindowed) {
            activateWindow();
            return 0;
        }
        // Same number, but a change between window and full screen: the mode counts as new, and
        // the desktop's own mode is restored if the result is a window.
        s_gl.currentMode = 0xFFFF;
        restoreDesktop = true;
    }
    if (!(gl_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW))
        setWindowStyle(s_gl.window, isWindowed);
    if (!isWindowed) {
        if (ChangeDisplaySettingsA(s_gl.currentDevMode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            // The system refuses the mode: stay in the window.
            d->modeFlags |= DISPLAY_MODE_WINDOWED;
            setWindowStyle(s_gl.window, true);
            isWindowed = true;
            restoreDesktop = true;
            gl_context->inputFlags |= INPUT_WINDOWED;
        } else {
            d->refreshRate = (u8)s_gl.currentDevMode->dmDisplayFrequency;
        }
    }
    if (isWindowed) {
        // A window has no refresh rate of its own, so a fixed value is reported.
        d->refreshRate = 70;
        // A null mode brings back the display settings stored in the system.
        if (restoreDesktop)
            ChangeDisplaySettingsA(nullptr, 0);
    }
    s_gl.lastWindowed = (u8)isWindowed;
    s_gl.currentMode = (u16)modeNumber;
    activateWindow();
    return 0;
}

// The order matters: the pixel format comes before the context, the context before GLEW and the
// probe, and these before any test for an extension. Failures return choosePixelFormat's code, -4
// for no context or -5 when it cannot be made current.
i32 ORQ_CALL gl_CreateSurfaces(i32)
{
    DisplayState *d = gl_display;
    d->pixels = nullptr;
    d->runtimeFlags &= ~(u32)DISPLAY_RUN_SURFACES_NEW;
    d->surfaceReady = 1;

    HDC dc = nullptr;
    const i32 chosen = choosePixelFormat(s_gl.window, &dc, false);
    if (chosen != 0) {
        // Only a failure after the window's DC was fetched leaves one here to release.
        if (dc)
            ReleaseDC(s_gl.window, dc);
        s_gl.windowDC = nullptr;
        return chosen;
    }
    s_gl.mainContext = wglCreateContext(s_gl.windowDC);
    if (!s_gl.mainContext)
        return -4;
    if (!wglMakeCurrent(s_gl.windowDC, s_gl.mainContext))
        return -5;
    s_gl.currentContext = s_gl.mainContext;

    if (!(gl_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW)) {
        rdc_PlaceWindow((OrqWindow)s_gl.window, &s_gl.windowRect, s_gl.width, s_gl.height, !windowed(),
                        (d->modeFlags & DISPLAY_MODE_RESIZABLE) != 0);
        if (windowed())
            rdc_GetClientScreenRect((OrqWindow)s_gl.window, &s_gl.windowRect);
        ShowWindow(s_gl.window, SW_SHOW);
        SetForegroundWindow(s_gl.window);
        SetFocus(s_gl.window);
    }
    // Entry points can differ from one context to another, so those loaded on the dummy's context
    // are replaced by the real one's.
    glewExperimental = (gl_renderDriver.flags & RENDER_FLAG_FRAMEBUFFER_OBJECTS) ? GL_TRUE : GL_FALSE;
    glewInit();
    gl_ProbeCapabilities();
    if (WGLEW_EXT_swap_control && wglSwapIntervalEXT)
        wglSwapIntervalEXT((d->modeFlags & DISPLAY_MODE_VSYNC) ? 1 : 0);
    if ((d->modeFlags & DISPLAY_MODE_MULTISAMPLE) && gl_HasExtension("GL_ARB_multisample")) {
        if (gl_HasExtension("GL_NV_multisample_filter_hint"))
            glHint(GL_MULTISAMPLE_FILTER_HINT_NV, (d->modeFlags & DISPLAY_MODE_BEST_SAMPLES) ? GL_NICEST : GL_FASTEST);
        glEnable(GL_MULTISAMPLE_ARB);
    }
    setup2D();
    if (s_gl.memoryDC) {
        // Drawing goes to the memory DC from here on, and gl_FlipGdi fetches a window DC for each
        // copy, so this one is not needed any longer.
        ReleaseDC(s_gl.window, dc);
        s_gl.windowDC = s_gl.memoryDC;
    } else {
        // The DC of the choice stays the drawing DC; with a class or own DC
        // a fresh GetDC gives the same handle back.
        s_gl.windowDC = dc;
    }
    return 0;
}

void ORQ_CALL gl_ReleaseSurfaces(void)
{
    if (!s_gl.mainContext)
        return;
    // Display lists can be deleted only with their context current. If that fails, they go with
    // the context below, and only the GDI font is deleted by hand.
    if (s_gl.windowDC && wglMakeCurrent(s_gl.windowDC, s_gl.mainContext)) {
        deleteFont();
        gl_ReleaseProbe();
    } else {
        s_gl.fontBase = 0;
        if (s_gl.font)
            DeleteObject(s_gl.font);
        s_gl.font = nullptr;
        s_gl.fontFace[0] = '\0';
    }
    // The context is unbound before it is deleted, and currentContext is cleared so that
    // gl_MakeCurrent does not take the old handle for a live one.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(s_gl.mainContext);
    s_gl.mainContext = nullptr;
    s_gl.currentContext = nullptr;
    gl_display->surfaceReady = 0;
    if (s_gl.dib) {
        DeleteObject(s_gl.dib);
        s_gl.dib = nullptr;
    }
    if (s_gl.memoryDC) {
        DeleteDC(s_gl.memoryDC);
        s_gl.memoryDC = nullptr;
    } else if (s_gl.windowDC && !s_gl.activeTarget) {
        // Reached only without a memory DC, since windowDC is then the window's own and has to be
        // given back.
        ReleaseDC(s_gl.window, s_gl.windowDC);
    }
    s_gl.windowDC = nullptr;
    // The previous flip would present through a DC that is gone.
    gl_displayDriver.Flip = gl_FinishFlip;
}

i32 ORQ_CALL gl_CloseDisplay(void)
{
    if (!s_gl.window)
        return 0;
    // The desktop's mode is restored only if the last mode set was full screen. A second close
    // finds no window and returns at once.
    if (!s_gl.lastWindowed && s_gl.currentMode != 0xFFFF)
        ChangeDisplaySettingsA(nullptr, 0);
    freeDisplayModes();
    s_gl.window = nullptr;
    s_gl.currentMode = 0xFFFF;
    return 0;
}

i32 ORQ_CALL gl_WindowEvent(i32 kind, i32 a, i32 b)
{
    DisplayState *d = gl_display;
    if (kind == DISPLAY_EVENT_RESIZE && d->surfaceReady) {
        const bool flips = (d->modeFlags & DISPLAY_MODE_PAGE_FLIP) != 0;
        // A DIB cannot change its size, so the old one is dropped here and a new one made below,
        // once the new width and height are known.
        if (!flips && s_gl.dib && s_gl.memoryDC) {
            DeleteObject(s_gl.dib);
            s_gl.dib = nullptr;
        }
        // In full screen the surface keeps the size of its mode, whatever size the event brings.
        if (windowed()) {
            if (gl_displayDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW) {
                s_gl.width = a;
                s_gl.height = b;
            } else {
                s_gl.width = a + GetSystemMetrics(SM_CXFRAME);
                s_gl.height = b + GetSystemMetrics(SM_CYFRAME);
            }
            if (gl_render)
                rdc_SetupViewport(&gl_render->viewport, d, s_gl.width, s_gl.height, s_gl.colourBits);
            else
                rdc_SetupBitmap(d, s_gl.width, s_gl.height, s_gl.colourBits);
        }
        if (!flips && s_gl.memoryDC && !s_gl.dib) {
            s_gl.dib = createDib(s_gl.colourBits, s_gl.memoryDC, s_gl.width, s_gl.height);
            SelectObject(s_gl.memoryDC, s_gl.dib);
        }
        d->runtimeFlags |= DISPLAY_RUN_RESIZED;
        if (s_gl.mainContext) {
            // setup2D issues GL calls, so the context has to be bound first; it then picks up the
            // new width and height.
            gl_MakeCurrent();
            setup2D();
            if (gl_HasExtension("GL_WIN_swap_hint") && glAddSwapHintRectWIN)
                glAddSwapHintRectWIN(d->clipX0, d->clipY0, d->clipX1 - d->clipX0 + 1, d->clipY1 - d->clipY0 + 1);
        }
    } else if (kind == DISPLAY_EVENT_MOVE && s_gl.window) {
        RECT r;
        GetWindowRect(s_gl.window, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ClientToScreen(s_gl.window, &corners[0]);
        ClientToScreen(s_gl.window, &corners[1]);
        s_gl.windowRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        InvalidateRect(s_gl.window, nullptr, FALSE);
    }
    return kind;
}

// Reads the back buffer as 24-bit BGR rows, top row first.
static i32 grabColour(Image *image)
{
    if (!image || !image->pixels)
        return 1;
    const u32 w = image->width, h = image->height;
    // The caller supplies the pixel memory; only the description is rewritten. The buffer has to
    // hold width x height x 3 bytes.
    image->bitsPerPixel = 24;
    image->bytesPerRow = w * 3;
    image->size = h * image->bytesPerRow;
    glFinish();
    glReadBuffer(GL_BACK);
    // The default alignment of 4 would pad the rows: three pixels take 9 bytes here and would take
    // 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGR_EXT, GL_UNSIGNED_BYTE, image->pixels);
    // GL rows run upwards; reverse them with one row of scratch.
    u8 *scratch = (u8 *)gl_context->heap->Alloc(image->bytesPerRow ? image->bytesPerRow : 1);
    if (!scratch)
        return 1;
    // Swaps pairs from the outside in. With five rows these are 0 and 4, then 1 and 3, and row 2
    // stays. A height of 0 or 1 gives no turn at all.
    for (u32 top = 0, bottom = h ? h - 1 : 0; top < bottom; top++, bottom--) {
        u8 *a = image->pixels + top * image->bytesPerRow;
        u8 *b = image->pixels + bottom * image->bytesPerRow;
        memcpy(scratch, a, image->bytesPerRow);
        memcpy(a, b, image->bytesPerRow);
        memcpy(b, scratch, image->bytesPerRow);
    }
    gl_context->heap->Free(scratch);
    return 0;
}

// The code decides what inOut points to: a place for a handle or number, a place for a pointer to
// display state, or a pointer to the caller's Image.
i32 ORQ_CALL gl_GetInfo(u32 code, void *inOut)
{
    switch (code) {
    case DISPLAY_INFO_WINDOW: *(OrqWindow *)inOut = s_gl.window; return 0;
    case DISPLAY_INFO_DC:
        // Pending GL work ends before the caller may draw with GDI. Without a memory DC this
        // fetches a window DC, which the caller hands back through DISPLAY_INFO_RELEASE_DC.
        glFinish();
        *(HDC *)inOut = s_gl.memoryDC ? s_gl.memoryDC : GetDC(s_gl.window);
        return 1;
    case DISPLAY_INFO_WINDOW_RECT: *(RdcRect **)inOut = &s_gl.windowRect; return 0;
    case DISPLAY_INFO_BITMAP: *(HBITMAP *)inOut = s_gl.dib; return 1;
    case DISPLAY_INFO_VIEWPORT_ORIGIN: *(i32 **)inOut = s_gl.viewportOrigin; return 0;
    case DISPLAY_INFO_DESKTOP_BITS: *(i32 *)inOut = desktopBits(); return 1;
    case DISPLAY_INFO_GRAB: grabColour(*(Image **)inOut); return 0;
    case DISPLAY_INFO_GRAB_DEPTH: {
        Image *image = *(Image **)inOut;
        if (image && image->pixels) {
            glReadBuffer(GL_BACK);
            // Depth comes as one 4-byte float per pixel, so the buffer needs width x height x 4
            // bytes. The rows stay in GL's order, bottom row first, unlike the colour grab.
            glReadPixels(0, 0, (GLsizei)image->width, (GLsizei)image->height, GL_DEPTH_COMPONENT, GL_FLOAT,
                         image->pixels);
        }
        return 0;
    }
    case DISPLAY_INFO_RELEASE_DC: {
        HDC *dc = (HDC *)inOut;
        // A memory DC belongs to the display state and is never released here; the caller's handle
        // is cleared in either case.
        if (*dc && !s_gl.activeTarget && !s_gl.memoryDC)
            ReleaseDC(s_gl.window, *dc);
        *dc = nullptr;
        return 1;
    }
    case DISPLAY_INFO_MAKE_CURRENT: gl_MakeCurrent(); return 1;
    default: return 1;
    }
}

// Sets the device gamma ramp from 256 interleaved {r, g, b} entries.
void ORQ_CALL gl_SetGammaRamp(const u16 ramp[256][3])
{
    gl_MakeCurrent();
    // The system wants three separate tables of 256 values, red, green and blue, so ramp[10][2]
    // goes to planar[2][10].
    WORD planar[3][256];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            planar[c][i] = ramp[i][c];
    gl_gammaResult = SetDeviceGammaRamp(s_gl.windowDC, planar) ? 1 : 0;
}

// Reads the device gamma ramp into 256 interleaved {r, g, b} entries; the
// ramp is left as it was when the system has none to give.
void ORQ_CALL gl_GetGammaRamp(u16 ramp[256][3])
{
    gl_MakeCurrent();
    WORD planar[3][256];
    gl_gammaResult = GetDeviceGammaRamp(s_gl.windowDC, planar) ? 1 : 0;
    // The local tables hold nothing usable after a refusal, so they are not copied out.
    if (!gl_gammaResult)
        return;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ramp[i][c] = planar[c][i];
}

// Returns the height after drawing, the width of the text when only measuring, or -1 when the font
// lists cannot be made.
i32 ORQ_CALL gl_DrawText(const char *text, i32 x, i32 y, i32 height, u32 colour, const char *face, u32 flags)
{
    u8 rgba[4];
    gl_DecodeColour(colour, rgba);
    gl_MakeCurrent();
    // The comparison and the copy below both need a real string.
    if (!face)
        face = "";
    // Height and style are not compared, so a change of either under the same face takes effect
    // only with DISPLAY_TEXT_RECREATE.
    if (!s_gl.fontBase || strncmp(face, s_gl.fontFace, sizeof s_gl.fontFace) != 0 || (flags & DISPLAY_TEXT_RECREATE)) {
        deleteFont();
        if (createFont(height, s_gl.windowDC, flags, face) != 0)
            return -1;
        // Leaves room for the closing zero, which strncpy does not write when the name fills the
        // space. Names of up to 31 characters are kept whole.
        strncpy(s_gl.fontFace, face, sizeof s_gl.fontFace - 1);
        s_gl.fontFace[sizeof s_gl.fontFace - 1] = '\0';
    }
    // The extent is measured with whatever font the DC holds, so the text font is selected again
    // for each call.
    SelectObject(s_gl.windowDC, s_gl.font ? (HGDIOBJ)s_gl.font : GetStockObject(SYSTEM_FONT));
    SIZE extent = {0, 0};
    const int length = text ? (int)strlen(text) : 0;
    GetTextExtentPoint32A(s_gl.windowDC, text ? text : "", length, &extent);
    if (flags & DISPLAY_TEXT_MEASURE)
        return extent.cx;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    // Colour 0 leaves GL's current colour in force. The colour has to be set before glRasterPos3i,
    // which captures it for the bitmaps.
    if (colour != 0)
        glColor3ub(rgba[0], rgba[1], rgba[2]);
    // Bitmaps are drawn upwards from the raster position, so the text height is added to make y
    // the top edge: y 10 with a height of 16 gives 26.
    glRasterPos3i(x, y + extent.cy, 1);
    glPushAttrib(GL_LIST_BIT);
    // Each byte of the text is added to this base. With 32 taken off, the space selects the first
    // list and 'A' (65) the list at fontBase + 33.
    glListBase(s_gl.fontBase - 32);
    glCallLists(length, GL_UNSIGNED_BYTE, text);
    glPopAttrib();
    return height;
}
