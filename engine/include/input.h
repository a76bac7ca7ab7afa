// Keyboard, mouse and joystick client records. The system context points at
// the chosen keyboard and mouse; everything above reads their state bytes
// directly: a key or button is down when its byte has 0x80, and it went down
// this frame when the current byte has 0x80 and the previous one has not.
// Two families exist: Win32 clients (kind 0), written by the main window
// procedure as messages arrive, and DirectInput 5 clients (kind 1), which
// read the devices when polled.
#ifndef ORQ_INPUT_H
#define ORQ_INPUT_H

#include "orq_types.h"

enum InputClientKind : u32 {
    INPUT_KIND_WIN32 = 0,       // fed by the main window procedure
    INPUT_KIND_DIRECTINPUT = 1, // reads its device in Poll
};

// Open codes shared by both clients.
enum InputOpenCode : i32 {
    INPUT_OK = 0,
    INPUT_NO_MOUSE = -1,        // Win32 mouse: the system reports no mouse
    INPUT_NO_DEVICE = -2,       // device creation failed
    INPUT_BAD_FORMAT = -3,      // the data format was refused
    INPUT_BAD_COOPERATION = -4, // the cooperative level was refused
    INPUT_NO_DIRECTINPUT = -9,  // the shared DirectInput object is missing
};

struct KeyboardClient {
    const char *name;                      // "Win32 Keyboard Client" / "DirectInput 5 Keyboard Client"
    u32 kind;                              // InputClientKind
    i32(ORQ_CALL *Open)(OrqWindow window); // 0 or an InputOpenCode / DirectInput error
    void(ORQ_CALL *Close)(void);
    const char *(ORQ_CALL *GetKeyName)(u32 scan); // static 32-byte buffer, overwritten per call
    i32(ORQ_CALL *Poll)(u32 ignored);             // Win32: 1; DirectInput: 0
    u8 lastKey;          // last key's scan code, +0x80 for extended keys; DirectInput: lowest key down, 255 none
    u8 lastChar;         // last character typed (low byte of the character message)
    u8 key[256];         // by scan code: 0x80 down, 0 up
    u8 previousKey[256]; // key as it was one frame earlier
};

struct MouseClient {
    const char *name;                      // "Win32 Mouse Client" / "DirectInput 5 Mouse Client"
    u32 kind;                              // InputClientKind
    i32(ORQ_CALL *Open)(OrqWindow window); // 0 or an InputOpenCode / DirectInput error
    void(ORQ_CALL *Close)(void);
    i32(ORQ_CALL *ShowCursor)(i32 show);       // the system's cursor display counter
    void(ORQ_CALL *SetPosition)(i32 x, i32 y); // pixels, client area when windowed
    i32(ORQ_CALL *Reserved)(void);             // returns 0; never called
    i32(ORQ_CALL *SetCursor)(u32 shape);       // CursorShape; returns 0
    i32(ORQ_CALL *Poll)(u32 ignored);          // Win32: 0, -1 inactive; DirectInput: buttons[0]
    u32 buttonCount;
    u32 axisCount;
    i32 x, y;              // cursor position in pixels (client area when windowed), >= 0
    i32 dx, dy;            // motion since the last poll, pixels (DirectInput: device units)
    i32 wheel;             // wheel motion of this frame; one notch of 120 is 32767
    u8 buttons[8];         // 0x80 down: 0 left, 1 right, 2 middle, 3 X button 1, 4 X button 2
    u8 previousButtons[8]; // buttons one frame earlier
};

// Cursor shapes of SetCursor; any other value is the arrow.
enum CursorShape : u32 {
    CURSOR_ARROW = 0,
    CURSOR_IBEAM = 1,
    CURSOR_WAIT = 2,
    CURSOR_CROSS = 3,
    CURSOR_UPARROW = 4,
    CURSOR_SIZE = 5,
    CURSOR_NO = 6,
    CURSOR_APPSTARTING = 7,
    CURSOR_HELP = 8,
};

// No joystick client exists; the record is what its readers (shut-down,
// the system-information command, the application) expect behind a
// non-null SystemContext.joystick.
struct JoystickClient {
    const char *name;
    u32 reserved0;
    void(ORQ_CALL *Close)(void);
    i32(ORQ_CALL *Poll)(u32 ignored);
    u32 reserved1;
    u32 buttonCount;
    u32 controllerCount;
    u32 axisCount;
    u32 reserved2[2];
    u32 x, y, z; // raw axes 0..65535, centre 0x8000
};

ORQ_CHECK_OFFSET(KeyboardClient, Poll, 20);
ORQ_CHECK_OFFSET(KeyboardClient, lastKey, 24);
ORQ_CHECK_OFFSET(KeyboardClient, key, 26);
ORQ_CHECK_OFFSET(KeyboardClient, previousKey, 282);
ORQ_CHECK_SIZE(KeyboardClient, 540);
ORQ_CHECK_OFFSET(MouseClient, Poll, 32);
ORQ_CHECK_OFFSET(MouseClient, x, 44);
ORQ_CHECK_OFFSET(MouseClient, wheel, 60);
ORQ_CHECK_OFFSET(MouseClient, buttons, 64);
ORQ_CHECK_SIZE(MouseClient, 80);
ORQ_CHECK_SIZE(JoystickClient, 52);

// Make the named client SystemContext's keyboard or mouse and return it.
KeyboardClient *inp_UseWin32Keyboard(void);
KeyboardClient *inp_UseDIKeyboard(void);
MouseClient *inp_UseWin32Mouse(void);
MouseClient *inp_UseDIMouse(void);

// Name of a key by scan code (+0x80 for extended keys): the system's text,
// else the built-in table, else the current keyboard's last character.
// Returns a static 32-byte buffer.
const char *ORQ_CALL inp_GetKeyName(u32 scan);

// The built-in key-name table; null for codes it does not name.
const char *inp_KeyTableName(u32 scan);

// The system's name of a key, at most size-1 characters into buffer;
// returns the length (0 when the system has no name for it).
u32 inp_SystemKeyName(u32 scan, char *buffer, u32 size);

// Cursor routines shared by both mouse clients.
i32 ORQ_CALL inp_ShowCursor(i32 show);
void ORQ_CALL inp_SetCursorPos(i32 x, i32 y);
i32 ORQ_CALL inp_SetCursorShape(u32 shape);

// Input start-up as the application does it: DirectInput clients when
// InputFlags has 0x04, else the Win32 clients, then Open(window) on both;
// failures are logged and start-up goes on.
void inp_Startup(OrqWindow window);

#endif
