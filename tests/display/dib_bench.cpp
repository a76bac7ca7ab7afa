// Flip cost of ZEG_DIB against the bare blit it is made of: a 1024 x 768
// 32-bit page (full screen when the desktop has that size, else a window)
// flipped many times, beside BitBlt of the same DIB section into the same
// window DC, and a whole software frame (lock, clear, box, unlock, flip).
// Prints the figures; run on the test display: bin/dib_bench [frames]
#include "display_draw.h"
#include "display_host.h"
#include "shell.h"
#include "system_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

namespace {

double now()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    AppShell *shell = new AppShell(GetModuleHandleA(nullptr), "", SW_SHOWNORMAL);
    shell_Configure(shell);
    g_sys.appName = "ZEG_DIB flip benchmark";
    if (shell->CreateMainWindow()) {
        fprintf(stderr, "no window\n");
        return 1;
    }
    g_sys.window = shell->window;
    g_sys.app = shell;
    g_sys.directXVersion = 0x200;
    if (display_OpenDriver(g_sys.window) != 0) {
        fprintf(stderr, "%s", g_sys.lastError);
        return 1;
    }
    const bool desktop = GetSystemMetrics(SM_CXSCREEN) == 1024 && GetSystemMetrics(SM_CYSCREEN) == 768;
    DisplayModeRequest request = {1024, 768, 32, desktop ? 0u : 1u, 0, 1, nullptr, nullptr, nullptr};
    if (display_SetupMode(&request) != 0) {
        fprintf(stderr, "mode not set\n");
        return 1;
    }
    DisplayDriver *driver = g_display.driver;
    pump();

    HWND window = static_cast<HWND>(g_sys.window);
    HDC windowDC = GetDC(window);
    HDC pageDC = nullptr;
    driver->GetInfo(DISPLAY_INFO_DC, &pageDC);
    driver->Lock();
    for (i32 y = 0; y < 768; y++)
        g_display.primitives.DrawHLine(0, y, 1024, draw_PackColour(&g_display, (u8)y, (u8)(y * 3), 128, 255));
    driver->Unlock();

    // Each figure is the best of five runs: the display is shared.
    double flip = 1e9, blit = 1e9, frame = 1e9;
    for (int run = 0; run < 5; run++) {
        for (int i = 0; i < 10; i++)
            driver->Flip();
        GdiFlush();
        double t = now();
        for (int i = 0; i < frames; i++)
            driver->Flip();
        GdiFlush();
        const double f = (now() - t) / frames;

        t = now();
        for (int i = 0; i < frames; i++)
            BitBlt(windowDC, 0, 0, 1024, 768, pageDC, 0, 0, SRCCOPY);
        GdiFlush();
        const double b = (now() - t) / frames;

        t = now();
        for (int i = 0; i < frames; i++) {
            driver->Lock();
            g_display.primitives.Clear();
            g_display.primitives.FillBox(i % 900, 100, i % 900 + 100, 200, draw_PackColour(&g_display, 255, 0, 0, 255));
            driver->Unlock();
            driver->Flip();
        }
        GdiFlush();
        const double w = (now() - t) / frames;
        pump();
        if (f < flip)
            flip = f;
        if (b < blit)
            blit = b;
        if (w < frame)
            frame = w;
    }
    printf("ZEG_DIB 1024x768x32 (%s), best of 5 x %d frames:\n", desktop ? "full screen" : "window", frames);
    printf("  Flip                          %8.3f ms\n", flip * 1000);
    printf("  bare BitBlt of the page       %8.3f ms\n", blit * 1000);
    printf("  Flip / bare blit              %8.3f\n", flip / blit);
    printf("  frame: Lock Clear Box Unlock Flip %8.3f ms\n", frame * 1000);

    driver->GetInfo(DISPLAY_INFO_RELEASE_DC, &pageDC);
    ReleaseDC(window, windowDC);
    display_Shutdown();
    shell->DestroyMainWindow();
    return 0;
}
