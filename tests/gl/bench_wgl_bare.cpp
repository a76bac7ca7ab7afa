// A bare WGL program: a 1024 x 768 window, a double-buffered context, and
// clear + SwapBuffers. Run alone it clears and flips for the given seconds
// and writes the frames per second to the file named by its first
// argument; bench_gl also compiles its steps (without main) to alternate
// bare contexts with the plug-in on the plug-in's own window.
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>
#include <stdlib.h>

#include "bench_wgl_bare.h"

static LRESULT CALLBACK bareProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A context on the window's device context (its pixel format set), made
// current, without waiting for the vertical retrace.
static bool bare_Context(BareWgl *b, int width, int height)
{
    b->context = wglCreateContext(b->dc);
    if (!b->context || !wglMakeCurrent(b->dc, b->context))
        return false;
    typedef BOOL(WINAPI * SwapInterval)(int);
    SwapInterval interval = (SwapInterval)(void *)wglGetProcAddress("wglSwapIntervalEXT");
    if (interval)
        interval(0);
    glViewport(0, 0, width, height);
    return true;
}

bool bare_Open(BareWgl *b)
{
    WNDCLASSA wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = bareProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "bench_wgl_bare";
    RegisterClassA(&wc);
    RECT r = {0, 0, 1024, 768};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    b->window = CreateWindowA("bench_wgl_bare", "bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!b->window)
        return false;
    b->dc = GetDC(b->window);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 24;
    pfd.cStencilBits = 8;
    SetPixelFormat(b->dc, ChoosePixelFormat(b->dc, &pfd), &pfd);
    b->ownsWindow = true;
    return bare_Context(b, 1024, 768);
}

bool bare_Attach(BareWgl *b, HWND window, int width, int height)
{
    b->window = window;
    b->ownsWindow = false;
    b->dc = GetDC(window);
    return b->dc && bare_Context(b, width, height);
}

void bare_MakeCurrent(BareWgl *b) { wglMakeCurrent(b->dc, b->context); }

void bare_Frame(BareWgl *b, long frame)
{
    glClearColor(0.0f, 0.0f, (frame & 1) ? 0.5f : 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(b->dc);
}

void bare_Close(BareWgl *b)
{
    wglMakeCurrent(nullptr, nullptr);
    if (b->context)
        wglDeleteContext(b->context);
    if (b->dc)
        ReleaseDC(b->window, b->dc);
    if (b->window && b->ownsWindow)
        DestroyWindow(b->window);
}

#ifndef BENCH_WGL_BARE_NO_MAIN
int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const double seconds = atof(argv[2]);
    BareWgl b = {};
    if (!bare_Open(&b))
        return 1;
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    long frames = 0;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        bare_Frame(&b, frames++);
        QueryPerformanceCounter(&now);
    } while ((double)(now.QuadPart - start.QuadPart) / (double)frequency.QuadPart < seconds);
    const double fps = frames / ((double)(now.QuadPart - start.QuadPart) / (double)frequency.QuadPart);
    bare_Close(&b);
    FILE *f = fopen(argv[1], "w");
    if (!f)
        return 1;
    fprintf(f, "%f\n", fps);
    fclose(f);
    return 0;
}
#endif
