// The host side of the 2D display: the static display state, the driver
// loader with its candidate files and version handshake, the message table,
// and the open, mode-set, per-frame, window-event and shut-down sequences
// the application runs on the installed driver.
#ifndef ORQ_DISPLAY_HOST_H
#define ORQ_DISPLAY_HOST_H

#include "display.h"

// The host's one display state; SystemContext.display points at it.
extern DisplayState g_display;

// Chooses and binds a display-driver file: the given name first (when not
// null), then by SystemContext.directXVersion "ZEG_DDRAW7.DLL" (>= 0x700),
// "ZEG_DDRAW6.DLL" (>= 0x600), "ZEG_DDRAW5.DLL" (>= 0x500), "ZEG_DDRAW3.DLL"
// (>= 0x300) and "ZEG_DIB.DLL", each only when the previous one failed.
// Returns the installed record or null.
DisplayDriver *display_LoadDriver(const char *fileName);

// Binds one file from the program's own folder (a name with a root or a
// drive is taken as it is): load, look up both exports, require version
// 0x405, call zeg_GetDriver(&SystemContext) and take the record it
// installed. Any failure frees the module, leaves DisplayState.driver as it
// was and returns null; with mode flag 0x100000 it also shows the message.
DisplayDriver *display_LoadDriverFile(const char *fileName);

// Frees the record's module (when not 0) and clears the pointer.
void display_UnloadDriver(DisplayDriver **slot);

// Entry code (0 to 8) of the display message table; "" for other codes.
const char *display_ErrorText(i32 code);

// The file name the loader binds for a given name: the name itself when it
// has a root or a drive, else the program's folder joined with it. Returns
// 0, or -1 (path emptied) when it does not fit in ORQ_MAX_PATH characters.
i32 display_DriverPath(char *path, const char *fileName);

// Opening at start-up (only when SystemContext.displayFlags has 0x1):
// loads a driver unless one is installed, then OpenDisplay(window,
// displayOpenArg). 0 on success; the driver's code, or -1 when no driver
// could be loaded, with the reason in SystemContext.lastError.
i32 display_OpenDriver(OrqWindow window);

// What the application asks of a display (re-)creation.
struct DisplayModeRequest {
    i32 width, height;    // pixels
    i32 bitsPerPixel;     // 16, 24, 32, or -1 for any
    u32 windowed;         // non-zero: mode flag 0x400
    u32 samples;          // multisample count wanted, 0 = none
    u32 softwareRenderer; // non-zero: no page flipping by the rendering API (mode flag 0x8 clear)
    // The renderer's part of the sequence, each may be null: before the
    // surfaces are made (depth and stencil states), and after (first clear).
    void (*beforeSurfaces)(void *user);
    void (*afterSurfaces)(void *user);
    void *user;
};

// Sets the mode flags, then FindMode, SetMode and CreateSurfaces(1) on the
// installed driver. 0 on success; -1 no such mode, -2 the mode could not be
// set, -3 the surfaces could not be made, each after an error box; -4 when
// no driver is installed.
i32 display_SetupMode(const DisplayModeRequest *request);

// The per-frame bracket: Flip, then Lock unless the renderer draws by
// itself (hardware); after drawing, Unlock under the same condition.
void display_BeginFrame(bool hardware);
void display_EndFrame(bool hardware);

// Reports a new client size to the driver (the stored surface size with
// driver flag 0x2): a result of -1 sets runtime flag 0x10000, any other
// 0x4000. Returns the driver's answer, 0 without a driver.
i32 display_ReportResize(i32 width, i32 height);

// Reports the client origin on the screen; returns the driver's answer.
i32 display_ReportMove(i32 left, i32 top);

// ReleaseSurfaces, CloseDisplay, and when that asks for it the module is
// unloaded (and the drawing tables and combiners, which pointed into it, are
// cleared); DisplayState.driver is 0 afterwards.
void display_Shutdown(void);

#endif
