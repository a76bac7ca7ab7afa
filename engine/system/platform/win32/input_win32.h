// Shared pieces of the Win32 and DirectInput clients (platform files only).
#ifndef ORQ_INPUT_WIN32_H
#define ORQ_INPUT_WIN32_H

#include "input.h"

#include <windows.h>

#define DIRECTINPUT_VERSION 0x0500
#include <dinput.h>

MouseClient *inp_Win32Mouse(void);
i32 ORQ_CALL inp_ReservedSlot(void);

// Reads the cursor into the record: client-relative to window when the
// display is windowed, negative coordinates clamped to 0, motion since the
// previous reading in dx, dy.
void inp_ReadCursor(MouseClient *mouse, HWND window);

// The shared DirectInput 5 object, counted by its users.
i32 inp_AddRefDirectInput(void); // 0, -9, or the creation error
void inp_ReleaseDirectInput(void);
i32 inp_CreateDevice(REFGUID guid, IDirectInputDevice2A **out); // 0 or the error
IDirectInputA *inp_DirectInput(void);                           // null when none
u32 inp_DirectInputUsers(void);

#endif
