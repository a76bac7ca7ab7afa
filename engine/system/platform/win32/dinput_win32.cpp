// The DirectInput 5 keyboard and mouse clients and the DirectInput object
// they share by count. These clients read their devices when polled; the
// window procedure only gives them the last key and character.
#include "input.h"
#include "input_win32.h"
#include "system_context.h"

#include <string.h>

namespace {

// The object exists while the user count is above 0. Keyboard and mouse each hold one count, so
// whichever closes last releases it.
IDirectInputA *g_directInput;
u32 g_directInputUsers;

IDirectInputDevice2A *g_keyboardDevice;
IDirectInputDevice2A *g_mouseDevice;
HWND g_mouseWindow;
RECT g_mouseRect; // client-area buffer of the cursor conversion

// Opens one device the way both clients do: shared object, device, data
// format, non-exclusive background cooperation, capabilities, acquire.
i32 openDevice(REFGUID guid, const DIDATAFORMAT *format, HWND window, IDirectInputDevice2A **device, DIDEVCAPS *caps)
{
    // The shared object comes first because the device is created from it. A failure in a later
    // step returns with this count still held, and perhaps with the device stored; closeDevice
    // gives both back.
    const i32 shared = inp_AddRefDirectInput();
    if (shared != 0)
        return shared;
    if (inp_CreateDevice(guid, device) != 0 || !*device)
        return INPUT_NO_DEVICE;
    // DirectInput refuses to acquire a device that has no data format, so this must come before
    // Acquire. The format also fixes the layout that the poll functions read.
    if (FAILED((*device)->SetDataFormat(format)))
        return INPUT_BAD_FORMAT;
    // Background access lets the device be read while another window has the focus, so the polls
    // check INPUT_ACTIVE themselves.
    if (FAILED((*device)->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND)))
        return INPUT_BAD_COOPERATION;
    memset(caps, 0, sizeof *caps);
    // DirectInput requires the caller to state the structure size before GetCapabilities.
    caps->dwSize = sizeof *caps;
    (*device)->GetCapabilities(caps);
    (*device)->Acquire();
    return INPUT_OK;
}

// Lets go of the device before the shared object that created it. Clearing the pointer makes the
// keyboard poll return early and the mouse poll skip its device read.
void closeDevice(IDirectInputDevice2A **device)
{
    if (*device) {
        (*device)->Unacquire();
        (*device)->Release();
        *device = nullptr;
    }
    inp_ReleaseDirectInput();
}

i32 ORQ_CALL diKeyboardOpen(OrqWindow window);
void ORQ_CALL diKeyboardClose(void);
i32 ORQ_CALL diKeyboardPoll(u32);
i32 ORQ_CALL diMouseOpen(OrqWindow window);
void ORQ_CALL diMouseClose(void);
i32 ORQ_CALL diMousePoll(u32);

const char *ORQ_CALL diKeyName(u32 scan) { return inp_GetKeyName(scan); }

KeyboardClient g_diKeyboard = {
    "DirectInput 5 Keyboard Client",
    INPUT_KIND_DIRECTINPUT,
    diKeyboardOpen,
    diKeyboardClose,
    diKeyName,
    diKeyboardPoll,
    0,
    0,
    {0},
    {0},
};

MouseClient g_diMouse = {
    "DirectInput 5 Mouse Client",
    INPUT_KIND_DIRECTINPUT,
    diMouseOpen,
    diMouseClose,
    inp_ShowCursor,
    inp_SetCursorPos,
    inp_ReservedSlot,
    inp_SetCursorShape,
    diMousePoll,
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

i32 ORQ_CALL diKeyboardOpen(OrqWindow window)
{
    DIDEVCAPS caps;
    // The capabilities are only needed to satisfy openDevice here; the mouse client is the one
    // that keeps them.
    return openDevice(GUID_SysKeyboard, &c_dfDIKeyboard, static_cast<HWND>(window), &g_keyboardDevice, &caps);
}

void ORQ_CALL diKeyboardClose(void) { closeDevice(&g_keyboardDevice); }

i32 ORQ_CALL diKeyboardPoll(u32)
{
    // While input is inactive both key arrays keep their last contents instead of being cleared.
    if (!(g_sys.inputFlags & INPUT_ACTIVE) || !g_keyboardDevice)
        return 0;
    // Saved before the read overwrites it, so a key that differs between the arrays changed since
    // the last poll.
    memcpy(g_diKeyboard.previousKey, g_diKeyboard.key, sizeof g_diKeyboard.key);
    if (SUCCEEDED(g_keyboardDevice->GetDeviceState(sizeof g_diKeyboard.key, g_diKeyboard.key))) {
        // With several keys down the lowest scan code wins: 29 and 200 together give 29. With none
        // down lastKey becomes 255.
        u32 lowest = 255;
        for (u32 i = 0; i < 256; i++) {
            if (g_diKeyboard.key[i]) {
                lowest = i;
                break;
            }
        }
        g_diKeyboard.lastKey = (u8)lowest;
    } else {
        // Focus or device lost: the next poll reads again.
        g_keyboardDevice->Acquire();
    }
    return 0;
}

i32 ORQ_CALL diMouseOpen(OrqWindow window)
{
    // Kept for diMousePoll, which needs the window to convert the cursor to client coordinates.
    g_mouseWindow = static_cast<HWND>(window);
    DIDEVCAPS caps;
    const i32 code = openDevice(GUID_SysMouse, &c_dfDIMouse, g_mouseWindow, &g_mouseDevice, &caps);
    if (code == INPUT_OK) {
        g_diMouse.buttonCount = caps.dwButtons;
        g_diMouse.axisCount = caps.dwAxes;
    }
    return code;
}

void ORQ_CALL diMouseClose(void) { closeDevice(&g_mouseDevice); }

i32 ORQ_CALL diMousePoll(u32)
{
    MouseClient *mouse = &g_diMouse;
    // Cleared before the activity test, so an inactive program sees no motion, while position and
    // buttons keep their last values.
    mouse->dx = 0;
    mouse->dy = 0;
    mouse->wheel = 0;
    if (!(g_sys.inputFlags & INPUT_ACTIVE))
        return 0;
    POINT cursor;
    const BOOL haveCursor = GetCursorPos(&cursor);
    DIMOUSESTATE state;
    memset(&state, 0, sizeof state);
    if (g_mouseDevice) {
        HRESULT hr = g_mouseDevice->GetDeviceState(sizeof state, &state);
        // After a failed read the state is zero, which reports no motion and all buttons released.
        if (FAILED(hr))
            memset(&state, 0, sizeof state);
        // Tries to take the device back and stops as soon as Acquire returns any other code. The
        // state is not read again here, so this poll still reports zeros and fresh data arrives
        // with the next one.
        while (hr == DIERR_INPUTLOST) {
            g_mouseDevice->Unacquire();
            hr = g_mouseDevice->Acquire();
        }
    }
    mouse->dx = state.lX;
    mouse->dy = state.lY;
    mouse->wheel = state.lZ;
    memcpy(mouse->previousButtons, mouse->buttons, sizeof mouse->buttons);
    // Four bytes are the whole button array of DIMOUSESTATE.
    memcpy(mouse->buttons, state.rgbButtons, 4);
    if (haveCursor) {
        // In a window the screen position is made relative to the client area; otherwise it stays
        // in screen coordinates. With the client origin at (300, 200), a cursor at (350, 180)
        // becomes (50, -20) and is stored as (50, 0). There is no upper limit, so a cursor right
        // of or below the window gives values beyond its size.
        if ((g_sys.inputFlags & INPUT_WINDOWED) && g_mouseWindow && GetClientRect(g_mouseWindow, &g_mouseRect)) {
            POINT origin = {g_mouseRect.left, g_mouseRect.top};
            ClientToScreen(g_mouseWindow, &origin);
            cursor.x -= origin.x;
            cursor.y -= origin.y;
        }
        mouse->x = cursor.x < 0 ? 0 : cursor.x;
        mouse->y = cursor.y < 0 ? 0 : cursor.y;
    }
    // The result is the raw byte of the first button: 0x80 while it is down, else 0.
    return mouse->buttons[0];
}

} // namespace

// Only selects the client; no device exists until its open function runs.
KeyboardClient *inp_UseDIKeyboard(void)
{
    g_sys.keyboard = &g_diKeyboard;
    return &g_diKeyboard;
}

MouseClient *inp_UseDIMouse(void)
{
    g_sys.mouse = &g_diMouse;
    return &g_diMouse;
}

i32 inp_AddRefDirectInput(void)
{
    // The first user creates the object and later ones just raise the count. The count goes up
    // only on success, so a caller that got a non-zero code holds nothing to release. Keyboard and
    // then mouse give 2; closing one leaves 1 and the object alive.
    if (g_directInputUsers == 0) {
        IDirectInputA *object = nullptr;
        const HRESULT hr = DirectInputCreateA(GetModuleHandleA(nullptr), 0x0500, &object, nullptr);
        if (FAILED(hr))
            return (i32)hr;
        g_directInput = object;
    } else if (!g_directInput) {
        return INPUT_NO_DIRECTINPUT;
    }
    g_directInputUsers++;
    return 0;
}

void inp_ReleaseDirectInput(void)
{
    // The test keeps the unsigned count from wrapping below 0 when there is nothing to release.
    if (g_directInputUsers > 0)
        g_directInputUsers--;
    if (g_directInputUsers == 0 && g_directInput) {
        g_directInput->Release();
        g_directInput = nullptr;
    }
}

i32 inp_CreateDevice(REFGUID guid, IDirectInputDevice2A **out)
{
    *out = nullptr;
    if (!g_directInput)
        return INPUT_NO_DIRECTINPUT;
    IDirectInputDeviceA *device = nullptr;
    HRESULT hr = g_directInput->CreateDevice(guid, &device, nullptr);
    if (FAILED(hr))
        return (i32)hr;
    // DirectInput hands out the older interface, so the newer one is queried from it. The query
    // adds its own reference, which is why the first can be released at once; the caller then owns
    // the single reference in *out.
    hr = device->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void **>(out));
    device->Release();
    return (i32)hr;
}

// Lends the pointer without raising the count, so it stays valid only while some user holds the
// object; it is null when there is none.
IDirectInputA *inp_DirectInput(void) { return g_directInput; }

u32 inp_DirectInputUsers(void) { return g_directInputUsers; }
