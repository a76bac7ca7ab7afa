// The bare WGL yardstick's three steps (bench_wgl_bare.cpp).
#ifndef ORQ_BENCH_WGL_BARE_H
#define ORQ_BENCH_WGL_BARE_H

#include <windows.h>

struct BareWgl {
    HWND window;
    HDC dc;
    HGLRC context;
};

// A 1024 x 768 window with a double-buffered context made current.
bool bare_Open(BareWgl *b);
void bare_MakeCurrent(BareWgl *b);
// Clears and swaps (its context current).
void bare_Frame(BareWgl *b, long frame);
void bare_Close(BareWgl *b);

#endif
