/*
 * Registers a window class with default message handling and creates a visible window sized by its
 * client area.
 */
#include "test_window_win32.h"

#include <string.h>

static LRESULT CALLBACK tst_PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcA(w, m, wp, lp);
}

HWND tst_MakeWindow(const char *className, const char *title, int width, int height)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = tst_PlainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    RECT r = {0, 0, width, height};
    // Grows the rectangle outwards, so left and top can turn negative: with 8-pixel side borders,
    // width 160 becomes -8 to 168, 176 across.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA(className, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left, r.bottom - r.top,
                         nullptr, nullptr, wc.hInstance, nullptr);
}
