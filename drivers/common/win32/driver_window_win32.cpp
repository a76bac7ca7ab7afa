// Placement of the main window for the renderer plug-ins: the full-screen
// and windowed styles, centring on the desktop work area, and the client
// rectangle in screen coordinates.
#include "rdc_windows.h"

#include "driver_common.h"

// Styles, sizes and positions the main window, and reports window rectangles in screen
// coordinates. Placement settles the style words first, because the frame added around a windowed
// client area is computed from them, and then moves the window. The rectangle handed out by
// placement includes that frame, whereas the client query leaves it out.
void rdc_PlaceWindow(OrqWindow window, RdcRect *out, i32 width, i32 height, bool fullScreen, bool resizable)
{
    HWND hwnd = (HWND)window;
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    LONG exStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
    if (fullScreen) {
        style |= (LONG)0x80000000;
    } else {
        exStyle |= resizable ? 0x40100 : 0x40000;
        style |= resizable ? 0x00CF0000 : 0x00CA0000;
    }
    SetWindowLongA(hwnd, GWL_STYLE, style);
    SetWindowLongA(hwnd, GWL_EXSTYLE, exStyle);

    RECT r = {0, 0, width, height};
    if (!fullScreen) {
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // Half the spare room goes on either side: 800 pixels in a work area 1920 wide give 560. A
        // window larger than the area gives a negative offset, which the edge tests below catch.
        const i32 d = (i32)((work.right - work.left) - width) >> 1;
        const i32 e = (i32)((work.bottom - work.top) - height) >> 1;
        OffsetRect(&r, d, e);
        if (r.left < work.left)
            r.left = work.left;
        if (r.top < work.top)
            r.top = work.top;
        // Up to here r is the client area; this grows it to the outer rectangle that SetWindowPos
        // expects.
        AdjustWindowRectEx(&r, (DWORD)style, GetMenu(hwnd) != nullptr, (DWORD)exStyle);
    }
    if (fullScreen)
        SetWindowPos(hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    else
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (out) {
        out->x0 = r.left;
        out->y0 = r.top;
        out->x1 = r.right;
        out->y1 = r.bottom;
    }
}

void rdc_GetClientScreenRect(OrqWindow window, RdcRect *out)
{
    RECT r;
    // Client coordinates start at 0, 0, so both corners need converting to the screen.
    GetClientRect((HWND)window, &r);
    POINT a = {r.left, r.top};
    POINT b = {r.right, r.bottom};
    ClientToScreen((HWND)window, &a);
    ClientToScreen((HWND)window, &b);
    out->x0 = a.x;
    out->y0 = a.y;
    out->x1 = b.x;
    out->y1 = b.y;
}
