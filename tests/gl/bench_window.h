// Helpers the GL benchmarks share: the performance-counter clock, a message
// pump, and a plain 1024 x 768 client-area window of its own class.
#ifndef ORQ_BENCH_WINDOW_H
#define ORQ_BENCH_WINDOW_H

#include <windows.h>

#include <string.h>

inline double bench_Now(void)
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
}

inline void bench_Pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

inline LRESULT CALLBACK bench_WindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A visible overlapped window whose client area is 1024 x 768 (own DC).
inline HWND bench_MakeWindow(const char *className)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = bench_WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    RECT r = {0, 0, 1024, 768};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowA(className, "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left, r.bottom - r.top,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

#endif
