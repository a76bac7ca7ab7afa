// The application base classes. AppBase is the platform-neutral base with
// a command line, an active flag and a quit flag; WinApp is its Windows
// form, which owns the main window, turns window messages into calls of
// its virtual operations and into input-client state, and runs the
// per-frame message pump. The virtual operations are declared in slot
// order (slot 0 is the deleting destructor Delete); there is deliberately
// no C++ virtual destructor, which would take slots of its own.
#ifndef ORQ_APP_H
#define ORQ_APP_H

#include "orq_types.h"

class AppBase {
public:
    // Instances live in engine memory (mem_Alloc / mem_Free).
    static void *operator new(size_t size);
    static void operator delete(void *p);

    virtual void Delete(u32 flags);            // 0: bit 0 set = release the object
    virtual void SetActive(bool active);       // 1
    virtual bool CanClose();                   // 2
    virtual void OnInitDialog();               // 3
    virtual void OnCommand(u32 wParam);        // 4
    virtual void OnDropFile(const char *path); // 5

    char **argv;       // two entries: null and the whole command line
    i32 argc;          // 2 once constructed
    u32 active;        // 1 while the application runs in the foreground
    u32 quitRequested; // 1 once RequestQuit or an accepted close ran

protected:
    AppBase();
    ~AppBase() = default;
};

// The platform's window-class description (WNDCLASSA: ten words on the
// 32-bit target), filled by the application's CreateMainWindow.
struct WinAppClass {
    u32 style;
    void *windowProc;
    i32 classExtra;
    i32 windowExtra;
    void *instance;
    void *icon;
    void *cursor;
    void *background;
    const char *menuName;
    const char *className;
};

class WinApp : public AppBase {
public:
    WinApp(OrqModule instance, const char *commandLine, i32 showCommand);

    void Delete(u32 flags) override;
    void SetActive(bool active) override;
    virtual void RequestQuit();                         // 6
    virtual bool CreateMainWindow();                    // 7: true = failed
    virtual void DestroyMainWindow();                   // 8
    virtual void OnContextMenu(u32 wParam, u32 lParam); // 9
    virtual i32 OnClose();                              // 10
    virtual i32 OnDestroy();                            // 11
    virtual i32 OnSize(u32 wParam, u32 lParam);         // 12
    virtual i32 OnMove(u32 wParam, u32 lParam);         // 13

    WinAppClass windowClass;
    OrqWindow window;     // main window, null when none
    OrqModule instance;   // module instance handle
    i32 clientRect[4];    // client area in screen pixels: left, top, right, bottom
    i32 showCommand;      // show command given at start
    u32 savedScreenSaver; // screen-saver state read at construction

protected:
    ~WinApp() = default;
};

// Window-message results passed through the portable signatures.
typedef intptr_t WinAppResult;

// Clears the object, makes it the process-wide instance, identifies the
// system into SystemContext and builds the two-entry argument vector.
void winapp_Construct(WinApp *app, OrqModule instance, const char *commandLine, i32 showCommand);

// The process-wide instance (null before the first construction).
WinApp *winapp_Instance(void);

// Switches the system screen saver on (1) or off (0), profile untouched.
void winapp_SetScreenSaver(u32 enabled);

// The main window procedure, run on the process-wide instance.
WinAppResult winapp_WindowProc(OrqWindow window, u32 message, uintptr_t wParam, intptr_t lParam);

// Once per frame: copies this frame's input bytes to the previous ones,
// dispatches the main window's messages, sleeps while inactive.
// Returns -1 to quit, 0 to go on.
i32 winapp_PumpMessages(void);

// Helpers for the application's CreateMainWindow and DestroyMainWindow:
// fill the class record (class name SystemContext.appSignature, a window
// procedure forwarding to winapp_WindowProc), register it and create and
// show a window titled SystemContext.appName with the given client size.
// Returns true when it failed.
bool winapp_CreateWindow(WinApp *app, i32 clientWidth, i32 clientHeight);
void winapp_DestroyWindow(WinApp *app);

// The client rectangle of the main window in screen pixels; 0 on success.
i32 winapp_GetClientRect(WinApp *app, i32 rect[4]);

// What the program was started with: its module instance, the command line
// after the program name, and the show command.
void winapp_StartupInfo(OrqModule *instance, const char **commandLine, i32 *showCommand);

// The command line after the program's own name (quoted or not) and the
// blanks that follow it.
const char *app_SkipProgramName(const char *commandLine);

#endif
