// The Win32 mouse client, the cursor routines both mouse clients share,
// the system's key names and input start-up.
#include "input.h"
#include "input_win32.h"
#include "orq_log.h"
#include "system_context.h"

#include <windows.h>

namespace {

// Keeps one static mouse record for the Win32 client and supplies the cursor routines that act
// through g_sys. inp_Startup picks the DirectInput or the Win32 pair from g_sys.inputFlags, then
// opens keyboard and mouse; each poll afterwards reads the cursor into the record, while button
// state is not touched here. Positions in the record are client-relative when INPUT_WINDOWED is
// set and a window is known, and screen coordinates otherwise.
HWND g_win32MouseWindow;

i32 ORQ_CALL win32MouseOpen(OrqWindow window)
{
    g_win32MouseWindow = static_cast<HWND>(window);
    // The window is stored before this test, so a poll still converts to client coordinates after
    // INPUT_NO_MOUSE; the two counts then keep their earlier values.
    if (!GetSystemMetrics(SM_MOUSEPRESENT))
        return INPUT_NO_MOUSE;
    MouseClient *mouse = inp_Win32Mouse();
    mouse->buttonCount = (u32)GetSystemMetrics(SM_CMOUSEBUTTONS);
    mouse->axisCount = 2;
    return INPUT_OK;
}

void ORQ_CALL win32MouseClose(void) {}

i32 ORQ_CALL win32MousePoll(u32)
{
    // Position and motion stay as last read while input is inactive, so the first poll after
    // reactivation reports the whole distance moved meanwhile.
    if (!(g_sys.inputFlags & INPUT_ACTIVE))
        return -1;
    inp_ReadCursor(inp_Win32Mouse(), g_win32MouseWindow);
    return 0;
}

i32 ORQ_CALL reservedSlot(void) { return 0; }

MouseClient g_win32Mouse = {
    "Win32 Mouse Client",
    INPUT_KIND_WIN32,
    win32MouseOpen,
    win32MouseClose,
    inp_ShowCursor,
    inp_SetCursorPos,
    reservedSlot,
    inp_SetCursorShape,
    win32MousePoll,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    {0},
    {0},
};

} // namespace

MouseClient *inp_Win32Mouse(void) { return &g_win32Mouse; }

i32 ORQ_CALL inp_ReservedSlot(void) { return reservedSlot(); }

MouseClient *inp_UseWin32Mouse(void)
{
    g_sys.mouse = &g_win32Mouse;
    return &g_win32Mouse;
}

void inp_ReadCursor(MouseClient *mouse, HWND window)
{
    POINT p;
    if (!GetCursorPos(&p))
        return;
    if ((g_sys.inputFlags & INPUT_WINDOWED) && window)
        ScreenToClient(window, &p);
    // Clamping comes before the subtraction so that dx and dy match the stored positions: from x =
    // 4, a cursor at client x = -10 is stored as 0 with dx = -4. There is no upper limit.
    if (p.x < 0)
        p.x = 0;
    if (p.y < 0)
        p.y = 0;
    mouse->dx = p.x - mouse->x;
    mouse->dy = p.y - mouse->y;
    mouse->x = p.x;
    mouse->y = p.y;
}

u32 inp_SystemKeyName(u32 scan, char *buffer, u32 size)
{
    if (!size)
        return 0;
    // GetKeyNameTextA expects the scan code in bits 16 to 23 and the extended-key flag in bit 24,
    // so 0x1C is passed as 0x1C0000 and a scan value with 0x100 set selects the extended key.
    const i32 n = GetKeyNameTextA((LONG)(scan << 16), buffer, (int)size);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    return (u32)n;
}

// ShowCursor keeps a counter and returns its new value; the cursor shows while it is 0 or more, so
// two hides need two shows.
i32 ORQ_CALL inp_ShowCursor(i32 show) { return ShowCursor(show != 0); }

void ORQ_CALL inp_SetCursorPos(i32 x, i32 y)
{
    MouseClient *mouse = g_sys.mouse;
    // Recording the target before the move keeps a programmed jump out of dx and dy at the next
    // reading. The record takes the caller's coordinates, before conversion to the screen.
    if (mouse) {
        mouse->x = x;
        mouse->y = y;
    }
    POINT p = {x, y};
    HWND window = static_cast<HWND>(g_sys.window);
    if ((g_sys.inputFlags & INPUT_WINDOWED) && window)
        ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
}

i32 ORQ_CALL inp_SetCursorShape(u32 shape)
{
    LPCSTR id;
    switch (shape) {
    case CURSOR_IBEAM: id = reinterpret_cast<LPCSTR>(IDC_IBEAM); break;
    case CURSOR_WAIT: id = reinterpret_cast<LPCSTR>(IDC_WAIT); break;
    case CURSOR_CROSS: id = reinterpret_cast<LPCSTR>(IDC_CROSS); break;
    case CURSOR_UPARROW: id = reinterpret_cast<LPCSTR>(IDC_UPARROW); break;
    case CURSOR_SIZE: id = reinterpret_cast<LPCSTR>(IDC_SIZEALL); break;
    case CURSOR_NO: id = reinterpret_cast<LPCSTR>(IDC_NO); break;
    case CURSOR_APPSTARTING: id = reinterpret_cast<LPCSTR>(IDC_APPSTARTING); break;
    case CURSOR_HELP: id = reinterpret_cast<LPCSTR>(IDC_HELP); break;
    default: id = reinterpret_cast<LPCSTR>(IDC_ARROW); break;
    }
    // System cursors are shared by Windows and must not be destroyed, so the handle needs no
    // cleanup.
    HCURSOR cursor = LoadCursorA(nullptr, id);
    if (cursor)
        SetCursor(cursor);
    return 0;
}

void inp_Startup(OrqWindow window)
{
    KeyboardClient *keyboard;
    MouseClient *mouse;
    if (g_sys.inputFlags & INPUT_DIRECTINPUT) {
        keyboard = inp_UseDIKeyboard();
        mouse = inp_UseDIMouse();
    } else {
        keyboard = inp_UseWin32Keyboard();
        mouse = inp_UseWin32Mouse();
    }
    i32 code = keyboard->Open(window);
    if (code != 0)
        sys_Log("keyboard: %s initialization failed (%d)\n", keyboard->name, code);
    // The mouse is opened even if the keyboard failed; a failure is logged and start-up goes on
    // with that client still selected.
    code = mouse->Open(window);
    if (code != 0)
        sys_Log("mouse: %s initialization failed (%d)\n", mouse->name, code);
}
