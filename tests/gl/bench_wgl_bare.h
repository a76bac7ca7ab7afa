// The bare WGL yardstick's three steps (bench_wgl_bare.cpp).
#ifndef ORQ_BENCH_WGL_BARE_H
#define ORQ_BENCH_WGL_BARE_H

#include <windows.h>

struct BareWgl {
    HWND window;
    HDC dc;
    HGLRC context;
    bool ownsWindow; // made by bare_Open (else attached to a caller's window)
};

// A 1024 x 768 window with a double-buffered context made current.
bool bare_Open(BareWgl *b);
// A context of its own on a window whose pixel format is already set (by
// another program part), made current; the window stays the caller's.
bool bare_Attach(BareWgl *b, HWND window, int width, int height);
void bare_MakeCurrent(BareWgl *b);
// Clears and swaps (its context current).
void bare_Frame(BareWgl *b, long frame);
void bare_Close(BareWgl *b);

#endif
