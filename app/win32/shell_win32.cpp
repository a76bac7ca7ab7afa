// The shell's Win32 side: the main window's class and window, the window
// procedure, the fatal-error box.
#include "shell.h"
#include "shell_os.h"

#include "orq_log.h"
#include "system_context.h"

#include <string.h>
#include <windows.h>

namespace {

LRESULT CALLBACK shell_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return (LRESULT)winapp_WindowProc(window, message, wParam, lParam);
}

} // namespace

void shell_ErrorBox(const char *text) { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR); }

bool shell_CreateMainWindow(AppShell *shell)
{
    shell->menu = nullptr;
    WinAppClass &c = shell->windowClass;
    memset(&c, 0, sizeof c);
    c.instance = shell->instance;
    c.icon = LoadIconA((HINSTANCE)shell->instance, MAKEINTRESOURCEA(SHELL_ICON_RESOURCE));
    if (!c.icon) {
        char *reason = sys_LastErrorText();
        sys_Fatal("%s", reason ? reason : "the program's icon could not be loaded");
        sys_FreeErrorText(reason);
    }
    c.className = g_sys.appSignature;
    c.background = GetStockObject(BLACK_BRUSH);
    c.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
    c.windowProc = (void *)shell_WindowProc;
    c.cursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
    static_assert(sizeof(WinAppClass) == sizeof(WNDCLASSA), "the class record is WNDCLASSA");
    if (!RegisterClassA(reinterpret_cast<const WNDCLASSA *>(&c)))
        return true;
    // A popup with a caption and a minimise box, 1 x 1 until the display
    // driver sizes it for its mode.
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, g_sys.appSignature, g_sys.appName,
                                  WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0, 1, 1, nullptr,
                                  (HMENU)shell->menu, (HINSTANCE)shell->instance, nullptr);
    shell->window = window;
    return window == nullptr;
}

void shell_DestroyMainWindow(AppShell *shell)
{
    if (shell->menu) {
        DestroyMenu((HMENU)shell->menu);
        shell->menu = nullptr;
    }
    // Destroys the window, then unregisters the class by its name and instance.
    winapp_DestroyWindow(shell);
}
