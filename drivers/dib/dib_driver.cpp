// ZEG_DIB.DLL: a 2D display driver on a GDI DIB section in the main window.
// The back buffer is a top-down DIB section of the mode's size (32-bit
// X8R8G8B8 with the top byte as alpha, or 16-bit 5-6-5), always addressable;
// Flip copies it into the window's client area with one blit (stretched when
// the user has resized the window). Modes are windowed sizes up to the
// desktop plus the desktop mode itself, which is also the only size shown
// full screen: a GDI driver changes no display mode.
#include "display.h"
#include "display_draw.h"
#include "image.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>
#include <windows.h>
// The drawing table's slot, not the Win32 function.
#undef DrawText

// The driver's record, defined after its slots.
extern DisplayDriver g_dibDriver;

namespace {

SystemContext *s_context; // given to zeg_GetDriver
HWND s_window;
HDC s_windowDC; // the client area's DC, held from OpenDisplay to CloseDisplay
HDC s_memoryDC; // holds the DIB section while surfaces exist
HBITMAP s_dib;
HGDIOBJ s_previousBitmap;
u8 *s_bits; // the DIB section's pixels, top row first
i32 s_dibWidth, s_dibHeight, s_dibPitch;
i32 s_clientWidth, s_clientHeight; // the last client size reported or set
i32 s_windowRect[4];               // client rectangle on the screen, for GetInfo 3
i32 s_viewportOrigin[2];           // the drawing area's corner in the window, for GetInfo 11

enum { MAX_MODES = 64 };
DisplayMode s_modes[MAX_MODES];
u32 s_modeCount;
DisplayMode s_customMode; // a windowed size outside the list: mode number s_modeCount + 1
bool s_haveCustomMode;
i32 s_desktopWidth, s_desktopHeight;

DisplayPrimitives s_table; // the drawing table SetMode installs

HFONT s_font; // the DrawText font and what it was made for
char s_fontFace[64];
i32 s_fontHeight;
u32 s_fontStyle;

const u32 k_textStyleFlags = DISPLAY_TEXT_BOLD | DISPLAY_TEXT_ITALIC | DISPLAY_TEXT_UNDERLINE | DISPLAY_TEXT_STRIKEOUT;

DisplayState *state(void) { return s_context ? s_context->display : nullptr; }

// Windowed sizes offered besides the desktop's own.
const u16 k_sizes[][2] = {
    {320, 240},  {512, 384},   {640, 480},   {800, 600},   {1024, 768},  {1152, 864},
    {1280, 960}, {1280, 1024}, {1600, 1200}, {1920, 1080}, {1920, 1200},
};

void addMode(u16 width, u16 height, u8 bits, u8 refresh)
{
    if (s_modeCount >= MAX_MODES)
        return;
    DisplayMode &m = s_modes[s_modeCount];
    m.index = (u16)s_modeCount;
    m.width = width;
    m.height = height;
    m.bitsPerPixel = bits;
    m.refreshRate = refresh;
    s_modeCount++;
}

u8 desktopRefresh(void)
{
    const int hz = s_windowDC ? GetDeviceCaps(s_windowDC, VREFRESH) : 0;
    return (u8)(hz > 1 && hz < 256 ? hz : 60);
}

// The list: for 32 and then 16 bits, every standard size that fits the
// desktop, then the desktop size (at the desktop's refresh rate).
void buildModes(void)
{
    s_modeCount = 0;
    s_desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    s_desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    static const u8 k_depths[2] = {32, 16};
    for (u8 bits : k_depths) {
        bool desktopListed = false;
        for (const auto &size : k_sizes) {
            if (size[0] > s_desktopWidth || size[1] > s_desktopHeight)
                continue;
            const bool isDesktop = size[0] == s_desktopWidth && size[1] == s_desktopHeight;
            desktopListed |= isDesktop;
            addMode(size[0], size[1], bits, isDesktop ? desktopRefresh() : 70);
        }
        if (!desktopListed && s_desktopWidth > 0 && s_desktopHeight > 0 && s_desktopWidth < 65536 &&
            s_desktopHeight < 65536)
            addMode((u16)s_desktopWidth, (u16)s_desktopHeight, bits, desktopRefresh());
    }
}

// The mode a SetMode number names, or null.
const DisplayMode *modeOf(u32 number)
{
    if (number >= 1 && number <= s_modeCount)
        return &s_modes[number - 1];
    if (number == s_modeCount + 1 && s_haveCustomMode)
        return &s_customMode;
    return nullptr;
}

// 16 for 15 and 16, 32 for 24 and 32 and for "any"; 0 otherwise.
u8 depthFor(i32 bitsPerPixel)
{
    if (bitsPerPixel == -1 || bitsPerPixel == 24 || bitsPerPixel == 32)
        return 32;
    if (bitsPerPixel == 15 || bitsPerPixel == 16)
        return 16;
    return 0;
}

void updateWindowRect(void)
{
    RECT r;
    if (!s_window || !GetClientRect(s_window, &r))
        return;
    POINT a = {r.left, r.top}, b = {r.right, r.bottom};
    ClientToScreen(s_window, &a);
    ClientToScreen(s_window, &b);
    s_windowRect[0] = a.x;
    s_windowRect[1] = a.y;
    s_windowRect[2] = b.x;
    s_windowRect[3] = b.y;
    s_clientWidth = r.right - r.left;
    s_clientHeight = r.bottom - r.top;
}

// Gives the window the style and size of the mode: a popup over the whole
// screen, or a framed window centred in the work area with the given client
// size (resizable with mode flag 0x40).
void placeWindow(i32 width, i32 height, bool fullScreen, bool resizable)
{
    LONG style = GetWindowLongA(s_window, GWL_STYLE);
    LONG exStyle = GetWindowLongA(s_window, GWL_EXSTYLE);
    const LONG frameBits = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    RECT r = {0, 0, width, height};
    if (fullScreen) {
        style = (style & ~frameBits) | WS_POPUP;
        exStyle |= WS_EX_TOPMOST;
        SetWindowLongA(s_window, GWL_STYLE, style);
        SetWindowLongA(s_window, GWL_EXSTYLE, exStyle);
        SetWindowPos(s_window, HWND_TOPMOST, 0, 0, width, height, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        style &= ~(frameBits | WS_POPUP);
        style |= resizable ? (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
                           : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
        exStyle &= ~WS_EX_TOPMOST;
        exStyle |= WS_EX_APPWINDOW | (resizable ? WS_EX_WINDOWEDGE : 0);
        SetWindowLongA(s_window, GWL_STYLE, style);
        SetWindowLongA(s_window, GWL_EXSTYLE, exStyle);
        RECT work = {0, 0, s_desktopWidth, s_desktopHeight};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const i32 dx = (work.right - work.left - width) >> 1;
        const i32 dy = (work.bottom - work.top - height) >> 1;
        OffsetRect(&r, work.left + dx, work.top + dy);
        if (r.left < work.left)
            r.left = work.left;
        if (r.top < work.top)
            r.top = work.top;
        AdjustWindowRectEx(&r, (DWORD)style, GetMenu(s_window) != nullptr, (DWORD)exStyle);
        SetWindowPos(s_window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    updateWindowRect();
}

// Presents the page: one blit when the client area has the page's size,
// otherwise the page is stretched over the client area.
void present(void)
{
    if (!s_windowDC || !s_memoryDC)
        return;
    if (s_clientWidth == s_dibWidth && s_clientHeight == s_dibHeight) {
        BitBlt(s_windowDC, 0, 0, s_dibWidth, s_dibHeight, s_memoryDC, 0, 0, SRCCOPY);
    } else if (s_clientWidth > 0 && s_clientHeight > 0) {
        SetStretchBltMode(s_windowDC, COLORONCOLOR);
        StretchBlt(s_windowDC, 0, 0, s_clientWidth, s_clientHeight, s_memoryDC, 0, 0, s_dibWidth, s_dibHeight, SRCCOPY);
    }
}

void clearPage(void)
{
    if (!s_bits)
        return;
    GdiFlush();
    memset(s_bits, 0, (size_t)s_dibPitch * s_dibHeight);
}

void releaseFont(void)
{
    if (s_font)
        DeleteObject(s_font);
    s_font = nullptr;
    s_fontFace[0] = '\0';
}

// --- drawing-table entries that need GDI ---------------------------------

void ORQ_CALL dib_Clear(void) { clearPage(); }

void ORQ_CALL dib_ClearPages(void)
{
    clearPage();
    present();
    clearPage();
    present();
}

void ORQ_CALL dib_SetGammaRamp(const u16 ramp[256][3])
{
    if (!s_windowDC || !ramp)
        return;
    WORD planar[3][256];
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            planar[c][i] = ramp[i][c];
    SetDeviceGammaRamp(s_windowDC, planar);
}

void ORQ_CALL dib_GetGammaRamp(u16 ramp[256][3])
{
    if (!s_windowDC || !ramp)
        return;
    WORD planar[3][256];
    if (!GetDeviceGammaRamp(s_windowDC, planar))
        return;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ramp[i][c] = planar[c][i];
}

// System-font text drawn by GDI into the page; the font is made again only
// when face, height or style change, or when asked to.
i32 ORQ_CALL dib_DrawText(const char *text, i32 x, i32 y, i32 height, u32 colour, const char *faceName, u32 flags)
{
    if (!s_memoryDC || !text)
        return -1;
    const char *face = faceName ? faceName : "";
    const u32 style = flags & k_textStyleFlags;
    if (!s_font || (flags & DISPLAY_TEXT_RECREATE) || s_fontHeight != height || s_fontStyle != style ||
        strncmp(s_fontFace, face, sizeof s_fontFace - 1) != 0) {
        releaseFont();
        s_font =
            CreateFontA(height, 0, 0, 0, (style & DISPLAY_TEXT_BOLD) ? FW_BOLD : FW_NORMAL,
                        (style & DISPLAY_TEXT_ITALIC) ? TRUE : FALSE, (style & DISPLAY_TEXT_UNDERLINE) ? TRUE : FALSE,
                        (style & DISPLAY_TEXT_STRIKEOUT) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
        if (!s_font)
            return -1;
        strncpy(s_fontFace, face, sizeof s_fontFace - 1);
        s_fontFace[sizeof s_fontFace - 1] = '\0';
        s_fontHeight = height;
        s_fontStyle = style;
    }
    HGDIOBJ previous = SelectObject(s_memoryDC, s_font);
    const int length = (int)strlen(text);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(s_memoryDC, text, length, &extent);
    i32 result = extent.cx;
    if (!(flags & DISPLAY_TEXT_MEASURE)) {
        u8 rgba[4];
        draw_UnpackColour(state(), colour, rgba);
        SetTextColor(s_memoryDC, RGB(rgba[0], rgba[1], rgba[2]));
        SetBkMode(s_memoryDC, TRANSPARENT);
        SetTextAlign(s_memoryDC, TA_LEFT | TA_TOP | TA_NOUPDATECP);
        TextOutA(s_memoryDC, x, y, text, length);
        result = extent.cy;
    }
    SelectObject(s_memoryDC, previous);
    GdiFlush();
    return result;
}

void buildTable(void)
{
    draw_FillPrimitives(&s_table);
    s_table.Clear = dib_Clear;
    s_table.ClearPages = dib_ClearPages;
    s_table.SetGammaRamp = dib_SetGammaRamp;
    s_table.GetGammaRamp = dib_GetGammaRamp;
    s_table.DrawText = dib_DrawText;
}

// Copies the window's visible client area into the image: 32-bit displays
// as 24-bit pixels in the engine's byte order (red, green, blue, as the
// image writers expect), 16-bit displays as 5-6-5 words; top row first.
// -1 when the image is too small.
i32 grabVisible(Image *image)
{
    DisplayState *s = state();
    if (!image || !image->pixels || !s || !s_windowDC)
        return -1;
    const i32 w = s->width, h = s->height;
    if (w <= 0 || h <= 0)
        return -1;
    const bool sixteen = s->bitsPerPixel == 16;
    const u32 rowBytes = (u32)w * (sixteen ? 2 : 3);
    if ((u64)rowBytes * (u32)h > image->size)
        return -1;

    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(s_windowDC);
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bitmap || !bits) {
        if (dc)
            DeleteDC(dc);
        return -1;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, s_windowDC, 0, 0, SRCCOPY);
    GdiFlush();
    const u32 *src = static_cast<const u32 *>(bits);
    for (i32 y = 0; y < h; y++) {
        u8 *row = image->pixels + (size_t)y * rowBytes;
        for (i32 x = 0; x < w; x++) {
            const u32 p = src[(size_t)y * w + x];
            if (sixteen) {
                const u16 v = (u16)(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
                memcpy(row + x * 2, &v, 2);
            } else {
                row[x * 3 + 0] = (u8)(p >> 16);
                row[x * 3 + 1] = (u8)(p >> 8);
                row[x * 3 + 2] = (u8)p;
            }
        }
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    image->width = (u32)w;
    image->height = (u32)h;
    image->bitsPerPixel = sixteen ? 16 : 24;
    image->bytesPerRow = rowBytes;
    image->size = rowBytes * (u32)h;
    return 0;
}

// --- the 13 slots ----------------------------------------------------------

intptr_t ORQ_CALL dib_Lock(void)
{
    DisplayState *s = state();
    if (!s || !s_bits)
        return 0;
    // GDI may still be drawing into the section (text, a blit in flight).
    GdiFlush();
    s->pixels = s_bits;
    s->pitch = s_dibPitch;
    s->runtimeFlags |= DISPLAY_RUN_LOCKED;
    return (intptr_t)s_bits;
}

void ORQ_CALL dib_Unlock(void)
{
    if (DisplayState *s = state())
        s->runtimeFlags &= ~(u32)DISPLAY_RUN_LOCKED;
}

void ORQ_CALL dib_Flip(void) { present(); }

// GDI offers no retrace to wait for.
void ORQ_CALL dib_WaitRetrace(void) {}

DisplayMode *ORQ_CALL dib_EnumModes(i32 bitsPerPixel)
{
    if (!s_context || !s_context->memory || !s_context->memory->Alloc)
        return nullptr;
    const u8 depth = bitsPerPixel == -1 ? 0 : depthFor(bitsPerPixel);
    u32 count = 0;
    for (u32 i = 0; i < s_modeCount; i++)
        if (bitsPerPixel == -1 || s_modes[i].bitsPerPixel == depth)
            count++;
    DisplayMode *list = static_cast<DisplayMode *>(s_context->memory->Alloc((count + 1) * sizeof(DisplayMode)));
    if (!list)
        return nullptr;
    u32 n = 0;
    for (u32 i = 0; i < s_modeCount; i++)
        if (bitsPerPixel == -1 || s_modes[i].bitsPerPixel == depth)
            list[n++] = s_modes[i];
    memset(&list[n], 0, sizeof list[n]);
    return list;
}

u32 ORQ_CALL dib_FindMode(i32 width, i32 height, i32 bitsPerPixel, i32 refresh)
{
    const u8 depth = depthFor(bitsPerPixel);
    if (!depth || width <= 0 || height <= 0)
        return 0;
    u32 found = 0;
    for (u32 i = 0; i < s_modeCount; i++) {
        const DisplayMode &m = s_modes[i];
        if (m.width != width || m.height != height || m.bitsPerPixel != depth)
            continue;
        if (!found || (refresh != -1 && m.refreshRate == refresh))
            found = i + 1;
    }
    if (found)
        return found;
    // A window may take any size; it becomes the mode after the list.
    const DisplayState *s = state();
    if (s && (s->modeFlags & DISPLAY_MODE_WINDOWED) && width <= 8192 && height <= 8192) {
        s_customMode.index = (u16)s_modeCount;
        s_customMode.width = (u16)width;
        s_customMode.height = (u16)height;
        s_customMode.bitsPerPixel = depth;
        s_customMode.refreshRate = 70;
        s_haveCustomMode = true;
        return s_modeCount + 1;
    }
    return 0;
}

i32 ORQ_CALL dib_SetMode(u32 modeNumber)
{
    DisplayState *s = state();
    const DisplayMode *mode = modeOf(modeNumber);
    if (!s || !s_window || !mode)
        return -1;
    bool windowed = (s->modeFlags & DISPLAY_MODE_WINDOWED) != 0;
    // Full screen exists only at the desktop's size: anything else is shown
    // in a window, and the mode flags say so.
    if (!windowed && (mode->width != s_desktopWidth || mode->height != s_desktopHeight)) {
        s->modeFlags |= DISPLAY_MODE_WINDOWED;
        windowed = true;
    }
    if (!(g_dibDriver.driverFlags & DISPLAY_DRIVER_KEEP_WINDOW))
        placeWindow(mode->width, mode->height, !windowed, (s->modeFlags & DISPLAY_MODE_RESIZABLE) != 0);
    if (windowed)
        s_context->inputFlags |= INPUT_WINDOWED;
    else
        s_context->inputFlags &= ~(u32)INPUT_WINDOWED;
    draw_SetupBitmap(s, mode->width, mode->height, mode->bitsPerPixel);
    s->refreshRate = windowed ? 70 : mode->refreshRate;
    s->modeNumber = modeNumber;
    buildTable();
    s->primitives = s_table;
    s->defaultPrimitives = s_table;
    return 0;
}

void ORQ_CALL dib_ReleaseSurfaces(void)
{
    DisplayState *s = state();
    GdiFlush();
    if (s_memoryDC) {
        if (s_previousBitmap)
            SelectObject(s_memoryDC, s_previousBitmap);
        DeleteDC(s_memoryDC);
    }
    if (s_dib)
        DeleteObject(s_dib);
    s_memoryDC = nullptr;
    s_dib = nullptr;
    s_previousBitmap = nullptr;
    s_bits = nullptr;
    s_dibWidth = s_dibHeight = s_dibPitch = 0;
    if (s) {
        if (s->pixels)
            s->pixels = nullptr;
        s->runtimeFlags &= ~(u32)DISPLAY_RUN_LOCKED;
        s->surfaceReady = 0;
        s->pageCount = 0;
    }
}

i32 ORQ_CALL dib_CreateSurfaces(i32)
{
    DisplayState *s = state();
    if (!s || !s_windowDC)
        return -1;
    const i32 w = s->width, h = s->height, bits = s->bitsPerPixel;
    if (w <= 0 || h <= 0 || (bits != 16 && bits != 32))
        return -1;
    dib_ReleaseSurfaces();

    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info;
    memset(&info, 0, sizeof info);
    info.header.biSize = sizeof info.header;
    info.header.biWidth = w;
    info.header.biHeight = -h; // top-down: row 0 is the top of the window
    info.header.biPlanes = 1;
    info.header.biBitCount = (WORD)bits;
    if (bits == 16) {
        info.header.biCompression = BI_BITFIELDS;
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    } else {
        info.header.biCompression = BI_RGB;
    }
    s_memoryDC = CreateCompatibleDC(s_windowDC);
    if (!s_memoryDC)
        return -2;
    void *pixels = nullptr;
    s_dib = CreateDIBSection(s_memoryDC, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!s_dib || !pixels) {
        dib_ReleaseSurfaces();
        return -3;
    }
    s_previousBitmap = SelectObject(s_memoryDC, s_dib);
    s_bits = static_cast<u8 *>(pixels);
    s_dibWidth = w;
    s_dibHeight = h;
    s_dibPitch = ((w * bits + 31) / 32) * 4;
    s->pitch = s_dibPitch;
    s->size = s_dibPitch * h;
    if (bits == 16)
        draw_SetLayout(s, 5, 11, 6, 5, 5, 0, 0, 0);
    else
        draw_SetLayout(s, 8, 16, 8, 8, 8, 0, 8, 24);
    draw_InstallCombiners(s);
    s->runtimeFlags &= ~(u32)(DISPLAY_RUN_SURFACES_NEW | DISPLAY_RUN_LOST);
    s->surfaceReady = 1;
    s->pageCount = 1;
    s->pageIndex = 0;
    updateWindowRect();
    return 0;
}

i32 ORQ_CALL dib_CloseDisplay(void)
{
    dib_ReleaseSurfaces();
    releaseFont();
    if (s_window && s_windowDC)
        ReleaseDC(s_window, s_windowDC);
    if (s_window && IsWindow(s_window)) {
        const LONG exStyle = GetWindowLongA(s_window, GWL_EXSTYLE);
        if (exStyle & WS_EX_TOPMOST)
            SetWindowPos(s_window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    s_windowDC = nullptr;
    s_window = nullptr;
    s_modeCount = 0;
    s_haveCustomMode = false;
    // The module is this driver's alone: the host may unload it.
    return 1;
}

i32 ORQ_CALL dib_OpenDisplay(OrqWindow window, i32)
{
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd || !IsWindow(hwnd) || !state())
        return -1;
    if (s_window)
        dib_CloseDisplay();
    s_window = hwnd;
    s_windowDC = GetDC(hwnd);
    if (!s_windowDC) {
        s_window = nullptr;
        return -2;
    }
    draw_SetTarget(state());
    buildModes();
    updateWindowRect();
    return 0;
}

i32 ORQ_CALL dib_WindowEvent(i32 kind, i32 a, i32 b)
{
    if (kind == DISPLAY_EVENT_RESIZE) {
        // The page keeps its size; Flip stretches it over the new client area.
        updateWindowRect();
        if (a > 0 && b > 0) {
            s_clientWidth = a;
            s_clientHeight = b;
        }
    } else if (kind == DISPLAY_EVENT_MOVE) {
        updateWindowRect();
    }
    return 0;
}

i32 ORQ_CALL dib_GetInfo(u32 code, void *inOut)
{
    if (!inOut)
        return 1;
    switch (code) {
    case DISPLAY_INFO_WINDOW: *static_cast<HWND *>(inOut) = s_window; return 0;
    case DISPLAY_INFO_DC:
        GdiFlush();
        *static_cast<HDC *>(inOut) = s_memoryDC;
        return 0;
    case DISPLAY_INFO_WINDOW_RECT:
        updateWindowRect();
        *static_cast<i32 **>(inOut) = s_windowRect;
        return 0;
    case DISPLAY_INFO_BITMAP: *static_cast<HBITMAP *>(inOut) = s_dib; return 0;
    case DISPLAY_INFO_VIEWPORT_ORIGIN: *static_cast<i32 **>(inOut) = s_viewportOrigin; return 0;
    case DISPLAY_INFO_DESKTOP_BITS: {
        HDC dc = GetDC(nullptr);
        *static_cast<i32 *>(inOut) = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
        if (dc)
            ReleaseDC(nullptr, dc);
        return 1;
    }
    case DISPLAY_INFO_GRAB: return grabVisible(*static_cast<Image **>(inOut));
    case DISPLAY_INFO_RELEASE_DC:
        // The DC of code 2 is the page's own: GDI work on it is flushed, the
        // DC itself stays.
        GdiFlush();
        *static_cast<HDC *>(inOut) = nullptr;
        return 1;
    default: return 1;
    }
}

} // namespace

DisplayDriver g_dibDriver = {
    nullptr,
    dib_Lock,
    dib_Unlock,
    dib_Flip,
    dib_WaitRetrace,
    dib_EnumModes,
    dib_SetMode,
    dib_FindMode,
    dib_CreateSurfaces,
    dib_ReleaseSurfaces,
    dib_CloseDisplay,
    dib_OpenDisplay,
    dib_WindowEvent,
    dib_GetInfo,
    "GDI DIB section",
    0,
    DISPLAY_OPTION_RESOLUTION | DISPLAY_OPTION_FULLSCREEN,
    0,
};

ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return DISPLAY_INTERFACE_VERSION; }

// Keeps the context and installs the driver into its display state.
ORQ_EXPORT void *ORQ_CALL zeg_GetDriver(SystemContext *context)
{
    s_context = context;
    if (!context || !context->display)
        return nullptr;
    draw_SetTarget(context->display);
    context->display->driver = &g_dibDriver;
    return &g_dibDriver;
}
