// The Win32 keyboard client, whose state the main window procedure writes,
// and key names: the system's text for a scan code, the engine's own table
// for the keys the system may leave unnamed, else the last typed character.
#include "input.h"
#include "system_context.h"

#include <string.h>

const char *inp_KeyTableName(u32 scan)
{
    switch (scan) {
    case 0: return "<NONE>";
    case 1: return "ESC";
    case 29:
    case 157: return "CTRL";
    case 56:
    case 184: return "ALT";
    case 58: return "CAPSL";
    case 199: return "HOME";
    case 200: return "UP";
    case 201: return "PAGEUP";
    case 203: return "LEFT";
    case 205: return "RIGHT";
    case 207: return "END";
    case 208: return "DOWN";
    case 209: return "PAGEDN";
    case 210: return "INS";
    case 211: return "DEL";
    default: return nullptr;
    }
}

const char *ORQ_CALL inp_GetKeyName(u32 scan)
{
    static char name[32];
    if (inp_SystemKeyName(scan, name, sizeof name) > 0)
        return name;
    const char *entry = inp_KeyTableName(scan);
    if (entry) {
        strncpy(name, entry, sizeof name - 1);
        name[sizeof name - 1] = 0;
        return name;
    }
    name[0] = g_sys.keyboard ? (char)g_sys.keyboard->lastChar : 0;
    name[1] = 0;
    return name;
}

namespace {

i32 ORQ_CALL win32KeyboardOpen(OrqWindow) { return INPUT_OK; }

void ORQ_CALL win32KeyboardClose(void) {}

i32 ORQ_CALL win32KeyboardPoll(u32) { return 1; }

KeyboardClient g_win32Keyboard = {
    "Win32 Keyboard Client",
    INPUT_KIND_WIN32,
    win32KeyboardOpen,
    win32KeyboardClose,
    inp_GetKeyName,
    win32KeyboardPoll,
    0,
    0,
    {0},
    {0},
};

} // namespace

KeyboardClient *inp_UseWin32Keyboard(void)
{
    g_sys.keyboard = &g_win32Keyboard;
    return &g_win32Keyboard;
}
