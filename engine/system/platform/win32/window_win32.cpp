// WinApp on Windows: construction, the default virtual operations, the
// main window procedure that feeds the Win32 input clients, and the
// per-frame message pump.
#include "app.h"
#include "input.h"
#include "osversion.h"
#include "system_context.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>
#include <shellapi.h>

// Creates the application's window, routes its messages to the WinApp virtuals and turns mouse and
// key messages into the shared input records. winapp_Construct publishes the object in g_winApp,
// through which the window procedure, the pump and RequestQuit reach it, and Delete withdraws it.
// On each call winapp_PumpMessages saves the current button and key state as the previous state,
// then dispatches waiting messages, whose handling writes the new state. The active and
// quitRequested members decide whether the pump returns or goes on waiting.
static_assert(sizeof(WinAppClass) == sizeof(WNDCLASSA), "WinAppClass must mirror WNDCLASSA");
#if ORQ_TARGET_I686
// Field layout on the target: AppBase is 5 words, WinApp adds 18.
static_assert(sizeof(AppBase) == 20, "AppBase changed size");
static_assert(sizeof(WinApp) == 92, "WinApp changed size");
#endif

namespace {

WinApp *g_winApp; // the process-wide instance

HWND hwndOf(const WinApp *app) { return static_cast<HWND>(app->window); }

// Button-down state from the key-state flags of a wheel message.
void setButtonsFromKeyState(MouseClient *mouse, u32 keys)
{
    static const u32 kFlags[5] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, 0x20 /*MK_XBUTTON1*/, 0x40 /*MK_XBUTTON2*/};
    // The flags only mark buttons as pressed; clearing is left to the button-up messages.
    for (u32 i = 0; i < 5; i++) {
        if (keys & kFlags[i])
            mouse->buttons[i] = 0x80;
    }
}

// Writes the mouse record from a button or wheel message.
void feedMouse(MouseClient *mouse, UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_LBUTTONDOWN: mouse->buttons[0] = 0x80; break;
    case WM_LBUTTONUP: mouse->buttons[0] = 0; break;
    case WM_RBUTTONDOWN: mouse->buttons[1] = 0x80; break;
    case WM_RBUTTONUP: mouse->buttons[1] = 0; break;
    case WM_MBUTTONDOWN: mouse->buttons[2] = 0x80; break;
    case WM_MBUTTONUP: mouse->buttons[2] = 0; break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: {
        // Both side buttons share one pair of messages, and the high word of wParam tells them
        // apart.
        const u32 which = HIWORD(wParam);
        const u8 state = message == WM_XBUTTONDOWN ? 0x80 : 0;
        if (which == XBUTTON1)
            mouse->buttons[3] = state;
        else if (which == XBUTTON2)
            mouse->buttons[4] = state;
        break;
    }
    // The i16 cast keeps the sign of the wheel delta: 120 gives 32767, -120 arrives as 0xFF88 and
    // gives -32767, and 60 gives 16383. The product of two 16-bit values fits in 32 bits.
    case WM_MOUSEWHEEL:
        // One notch (120) is a full 16-bit step; integer division truncates toward zero.
        mouse->wheel = (i32)(i16)HIWORD(wParam) * 32767 / 120;
        setButtonsFromKeyState(mouse, LOWORD(wParam));
        break;
    default: break;
    }
}

// Writes the keyboard record from a key or character message.
void feedKeyboard(KeyboardClient *keyboard, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
        // Bits 16 to 23 of lParam hold the scan code, and bit 24 marks an extended key, which is
        // moved to the upper half of the table. Right Ctrl, scan 0x1D with bit 24 set, becomes
        // 0x9D; the result never exceeds 0xFF.
        u32 code = ((u32)lParam >> 16) & 0xFF;
        if ((u32)lParam & (1u << 24))
            code |= 0x80;
        keyboard->lastKey = (u8)code;
        // A DirectInput keyboard does not get its key table from messages, but lastKey and
        // lastChar are still taken from them.
        if (keyboard->kind != INPUT_KIND_DIRECTINPUT)
            keyboard->key[code] = message == WM_KEYDOWN ? 0x80 : 0;
        if (message == WM_KEYUP) {
            keyboard->lastKey = 0;
            keyboard->lastChar = 0;
        }
        break;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_IME_CHAR: keyboard->lastChar = (u8)(wParam & 0xFF); break;
    default: break;
    }
}

LRESULT handleSysCommand(WinApp *app, HWND window, WPARAM wParam, LPARAM lParam)
{
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // the comparison.
    const u32 code = (u32)wParam & 0xFFF0;
    if (code == SC_SCREENSAVE || code == SC_MONITORPOWER) {
        // Returning without DefWindowProcA keeps the screen saver or monitor power-down from
        // starting. Otherwise the command goes ahead and the cleared active member makes the pump
        // wait.
        if (g_sys.flags & SYS_NO_SCREENSAVER)
            return 0;
        app->active = 0;
    }
    switch (wParam) {
    case SC_MINIMIZE: app->active = 0; return DefWindowProcA(window, WM_SYSCOMMAND, wParam, lParam);
    case SC_MAXIMIZE:
        app->active = 1;
        // Maximising is a window-frame change like the ones below.
        [[fallthrough]];
    case SC_SIZE:
    case SC_MOVE:
    case SC_KEYMENU:
        // With no window frame to work on, these commands are swallowed; for SC_KEYMENU this also
        // keeps the Alt key from opening a menu.
        if (g_sys.inputFlags & INPUT_WINDOWED)
            return DefWindowProcA(window, WM_SYSCOMMAND, wParam, lParam);
        return 0;
    default: return DefWindowProcA(window, WM_SYSCOMMAND, wParam, lParam);
    }
}

LRESULT handlePowerBroadcast(WinApp *app, HWND window, WPARAM wParam, LPARAM lParam)
{
    if (wParam == PBT_APMQUERYSUSPEND) {
        // This value refuses the suspend request, whereas the 1 returned below grants it.
        if (g_sys.flags & SYS_NO_SCREENSAVER)
            return BROADCAST_QUERY_DENY;
        app->active = 0;
        return 1;
    }
    if (wParam == PBT_APMRESUMESUSPEND) {
        app->active = 1;
        return 1;
    }
    return DefWindowProcA(window, WM_POWERBROADCAST, wParam, lParam);
}

void handleDropFiles(WinApp *app, WPARAM wParam)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    char name[MAX_PATH + 1];
    name[0] = 0;
    // Only the first dropped file, index 0, is used. The buffer was emptied beforehand, so a
    // failed query yields an empty name.
    DragQueryFileA(drop, 0, name, MAX_PATH);
    name[MAX_PATH] = 0;
    POINT point = {0, 0};
    DragQueryPoint(drop, &point);
    if (g_sys.mouse) {
        g_sys.mouse->x = point.x - app->clientRect[0];
        g_sys.mouse->y = point.y - app->clientRect[1];
    }
    // name lives in this stack frame, so a handler that needs it later must copy it. DragFinish
    // then frees the drop data.
    app->OnDropFile(name);
    DragFinish(drop);
}

// Gives Windows a callback with its own types and calling convention, while winapp_WindowProc
// keeps a signature free of them.
LRESULT CALLBACK forwardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return winapp_WindowProc(window, message, wParam, lParam);
}

} // namespace

WinApp *winapp_Instance(void) { return g_winApp; }

void winapp_Construct(WinApp *app, OrqModule instance, const char *commandLine, i32 showCommand)
{
    app->argv = nullptr;
    app->argc = 0;
    app->active = 0;
    app->quitRequested = 0;
    memset(&app->windowClass, 0, sizeof app->windowClass);
    app->window = nullptr;
    app->instance = nullptr;
    memset(app->clientRect, 0, sizeof app->clientRect);
    app->showCommand = 0;
    app->savedScreenSaver = 0;

    g_winApp = app;
    app->instance = instance;
    app->showCommand = showCommand;
    sys_GetOsVersion(g_sys.osName, &g_sys.directXVersion, &g_sys.osPlatform);
    // Only this two-pointer array is owned and later freed by Delete. The command line is borrowed
    // and stays one unsplit string in argv[1].
    app->argv = static_cast<char **>(malloc(2 * sizeof(char *)));
    if (app->argv) {
        app->argv[0] = nullptr;
        app->argv[1] = const_cast<char *>(commandLine);
    }
    app->argc = 2;
    app->active = 1;
    BOOL saver = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
    app->savedScreenSaver = saver ? 1 : 0;
}

WinApp::WinApp(OrqModule moduleInstance, const char *commandLine, i32 show)
{
    winapp_Construct(this, moduleInstance, commandLine, show);
}

void WinApp::Delete(u32 flags)
{
    // Puts back the setting read in winapp_Construct; it is system-wide and would otherwise
    // outlast the program.
    winapp_SetScreenSaver(savedScreenSaver);
    free(argv);
    argv = nullptr;
    // A message arriving after the object is gone must not reach it.
    if (g_winApp == this)
        g_winApp = nullptr;
    AppBase::Delete(flags);
}

void WinApp::SetActive(bool isActive)
{
    if (isActive) {
        active = 1;
        g_sys.inputFlags |= INPUT_ACTIVE;
    } else {
        // The active member is left alone, so losing activation stops input but does not make the
        // pump wait. The other branch sets both, which also ends a wait begun by minimising or
        // suspending.
        g_sys.inputFlags &= ~INPUT_ACTIVE;
    }
}

void WinApp::RequestQuit()
{
    // The posted WM_CLOSE reaches OnClose with quitRequested already 1, so OnClose does not call
    // back here and no loop arises.
    if (g_winApp)
        PostMessageA(hwndOf(g_winApp), WM_CLOSE, 0, 0);
    quitRequested = 1;
}

bool WinApp::CreateMainWindow()
{
    window = nullptr;
    return false;
}

void WinApp::DestroyMainWindow() { window = nullptr; }

void WinApp::OnContextMenu(u32, u32) {}

i32 WinApp::OnClose()
{
    // A refusal returns 1 and changes nothing. Either way WM_CLOSE never reaches DefWindowProcA,
    // so the window is not destroyed here; the program ends through the -1 from the pump.
    if (!CanClose())
        return 1;
    if (!quitRequested)
        RequestQuit();
    return 0;
}

i32 WinApp::OnDestroy()
{
    PostQuitMessage(0);
    return 1;
}

i32 WinApp::OnSize(u32, u32) { return 0; }

i32 WinApp::OnMove(u32, u32) { return 0; }

void winapp_SetScreenSaver(u32 enabled)
{
    // The final 0 means the change is neither written to the user profile nor broadcast.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, enabled ? TRUE : FALSE, nullptr, 0);
}

WinAppResult winapp_WindowProc(OrqWindow windowHandle, u32 message, uintptr_t wParam, intptr_t lParam)
{
    HWND window = static_cast<HWND>(windowHandle);
    WinApp *app = g_winApp;
    if (!app)
        return DefWindowProcA(window, message, wParam, lParam);

    if (g_sys.inputFlags & INPUT_ACTIVE) {
        // A DirectInput mouse is skipped entirely, while the keyboard is fed for either kind
        // because feedKeyboard makes that distinction itself.
        if (g_sys.mouse && g_sys.mouse->kind != INPUT_KIND_DIRECTINPUT)
            feedMouse(g_sys.mouse, message, wParam);
        if (g_sys.keyboard)
            feedKeyboard(g_sys.keyboard, message, wParam, lParam);
    }

    // Cases that break continue to DefWindowProcA, and the results of OnDestroy, OnMove and OnSize
    // are dropped; cases that return replace the default handling.
    switch (message) {
    case WM_DESTROY: app->OnDestroy(); break;
    case WM_MOVE: app->OnMove((u32)wParam, (u32)lParam); break;
    case WM_SIZE: app->OnSize((u32)wParam, (u32)lParam); break;
    case WM_CLOSE: return app->OnClose();
    case WM_ACTIVATEAPP: app->SetActive(wParam != 0); break;
    // Returning 1 stops Windows from restoring the class arrow on mouse movement, so a shape set
    // with SetCursor stays.
    case WM_SETCURSOR: return 1;
    case WM_CONTEXTMENU: app->OnContextMenu((u32)wParam, (u32)lParam); break;
    case WM_INITDIALOG: app->OnInitDialog(); break;
    case WM_COMMAND: app->OnCommand((u32)wParam); break;
    case WM_SYSCOMMAND: return handleSysCommand(app, window, wParam, lParam);
    case WM_POWERBROADCAST: return handlePowerBroadcast(app, window, wParam, lParam);
    case WM_DROPFILES: handleDropFiles(app, wParam); break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

i32 winapp_PumpMessages(void)
{
    WinApp *app = g_winApp;
    if (!app)
        return -1;
    MouseClient *mouse = g_sys.mouse;
    // The copy must precede the dispatch loop: a button pressed in this call then shows 0 in
    // previousButtons and 0x80 in buttons. Copied afterwards, both would be 0x80 and the press
    // would be missed. The wheel restarts at 0 because it has no release message.
    if (mouse && mouse->kind != INPUT_KIND_DIRECTINPUT) {
        mouse->wheel = 0;
        memcpy(mouse->previousButtons, mouse->buttons, sizeof mouse->buttons);
    }
    KeyboardClient *keyboard = g_sys.keyboard;
    if (keyboard && keyboard->kind != INPUT_KIND_DIRECTINPUT)
        memcpy(keyboard->previousKey, keyboard->key, sizeof keyboard->key);

    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, hwndOf(app), 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Tested before active so that an inactive application can still quit, and after the queue
        // is drained so that messages already waiting are handled first.
        if (app->quitRequested)
            return -1;
        if (app->active)
            return 0;
        // Inactive: give the processor away and keep answering messages
        // until something makes the application active again.
        Sleep(250);
    }
}

// Returns true on failure and false on success.
bool winapp_CreateWindow(WinApp *app, i32 clientWidth, i32 clientHeight)
{
    // The cast relies on WinAppClass having the layout of WNDCLASSA; the assertion at the top
    // checks only the size.
    WNDCLASSA *wc = reinterpret_cast<WNDCLASSA *>(&app->windowClass);
    memset(wc, 0, sizeof *wc);
    wc->style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc->lpfnWndProc = forwardWindowProc;
    wc->hInstance = static_cast<HINSTANCE>(app->instance);
    wc->hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc->hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc->hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc->lpszClassName = g_sys.appSignature;
    // A class left registered by an earlier window is accepted, so the window can be created
    // again.
    if (!RegisterClassA(wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return true;

    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame = {0, 0, clientWidth, clientHeight};
    // Grows the rectangle so that the client area, not the outer window, gets the requested size.
    // With 8-pixel borders and a 31-pixel top, 640 x 480 becomes (-8, -31, 648, 488), an outer
    // size of 656 x 519.
    AdjustWindowRect(&frame, style, FALSE);
    HWND window =
        CreateWindowExA(0, g_sys.appSignature, g_sys.appName, style, CW_USEDEFAULT, CW_USEDEFAULT,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, wc->hInstance, nullptr);
    if (!window)
        return true;
    // Messages sent during CreateWindowExA arrive before this assignment, so handlers called then
    // still find app->window null.
    app->window = window;
    ShowWindow(window, app->showCommand);
    UpdateWindow(window);
    return false;
}

void winapp_DestroyWindow(WinApp *app)
{
    // The window goes first because a class cannot be unregistered while a window uses it.
    // DestroyWindow delivers WM_DESTROY before it returns, so OnDestroy runs while app->window is
    // still set.
    if (app->window)
        DestroyWindow(hwndOf(app));
    app->window = nullptr;
    if (app->windowClass.className)
        UnregisterClassA(app->windowClass.className, static_cast<HINSTANCE>(app->instance));
}

i32 winapp_GetClientRect(WinApp *app, i32 rect[4])
{
    RECT r;
    if (!app->window || !GetClientRect(hwndOf(app), &r))
        return -1;
    // Both corners are converted to screen coordinates: a 640 x 480 client area at (100, 120)
    // gives 100, 120, 740, 600. On failure rect is left unwritten.
    POINT topLeft = {r.left, r.top}, bottomRight = {r.right, r.bottom};
    ClientToScreen(hwndOf(app), &topLeft);
    ClientToScreen(hwndOf(app), &bottomRight);
    rect[0] = topLeft.x;
    rect[1] = topLeft.y;
    rect[2] = bottomRight.x;
    rect[3] = bottomRight.y;
    return 0;
}

// Obtains the values WinMain would receive. wShowWindow has meaning only when STARTF_USESHOWWINDOW
// is set, hence the fallback to SW_SHOWDEFAULT.
void winapp_StartupInfo(OrqModule *instance, const char **commandLine, i32 *showCommand)
{
    *instance = GetModuleHandleA(nullptr);
    *commandLine = app_SkipProgramName(GetCommandLineA());
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    *showCommand = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
}
