// The 2D display driver contract: the records that the host and every
// display driver (a ZEG_*.DLL file, or the display half of a renderer
// plug-in) read in place, the 13 driver slots, the 22 drawing callbacks, the
// mode list and the version handshake. The host keeps one static
// DisplayState; SystemContext.display points at it. No C++ types cross this
// boundary: plain records, fixed-width integers and pointers, cdecl slots.
#ifndef ORQ_DISPLAY_H
#define ORQ_DISPLAY_H

#include "orq_types.h"
#include "pixel.h"

struct SystemContext;

// The display interface version: zeg_GetVersion must return exactly this.
#define DISPLAY_INTERFACE_VERSION 0x405

// Exports of a display-driver file, looked up by these undecorated names.
#define DISPLAY_EXPORT_GET_DRIVER "zeg_GetDriver"
#define DISPLAY_EXPORT_GET_VERSION "zeg_GetVersion"

// zeg_GetVersion() -> the interface version (0x405).
typedef i32(ORQ_CALL *DisplayGetVersionFn)(void);
// zeg_GetDriver(context): keeps the context and writes the driver's record
// into context->display->driver; the host ignores the result.
typedef void *(ORQ_CALL *DisplayGetDriverFn)(SystemContext *context);

// One glyph or sprite frame as the blitter sees it (the font's glyph record).
// On the 32-bit target every field is one word (20 bytes).
struct SpriteFrame {
    u32 width;           // pixels
    u32 height;          // pixels
    uintptr_t handle;    // software path: address of the texels; texture path: 0
    uintptr_t glyphData; // 2D blitter: u32[256] palette in display layout for 8-bit texels, else 0
    void *sprite;        // the font loader's palette32, later the sprite drawn for this frame
};

// One entry of the mode list (8 bytes); a list ends with bitsPerPixel 0.
struct DisplayMode {
    u16 index;       // the driver's own number of the mode, from 0 (not the SetMode argument)
    u16 width;       // pixels
    u16 height;      // pixels
    u8 bitsPerPixel; // 16 or 32; 0 ends the list
    u8 refreshRate;  // Hz
};

// A colour argument is a pixel packed in the display's layout; coordinates
// are surface pixels, x right, y down, both ends inclusive. The table is the
// same on every driver; a slot a driver does not provide is a no-operation
// (Reserved14/15/18/19 may be null).
struct DisplayPrimitives {
    void(ORQ_CALL *DrawLine)(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);      // 0: between the two points
    void(ORQ_CALL *DrawLineAlt)(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);   // 1: may be DrawLine
    void(ORQ_CALL *DrawHLine)(i32 x, i32 y, i32 length, u32 colour);           // 2: length pixels to the right
    void(ORQ_CALL *DrawVLine)(i32 x, i32 y, i32 length, u32 colour);           // 3: length pixels down
    void(ORQ_CALL *DrawFrame)(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);     // 4: outline
    void(ORQ_CALL *DrawShadedBox)(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour); // 5: filled, alpha 128
    void(ORQ_CALL *DrawBoxPixel)(i32 x1, i32 y1, i32 x2, i32 y2,
                                 u32 pixel);                             // 6: filled with the whole pixel, alpha too
    void(ORQ_CALL *FillBox)(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour); // 7: filled
    void(ORQ_CALL *Reserved8)(void);                                     // 8: no operation
    void(ORQ_CALL *PutPixel)(i32 x, i32 y, u32 colour);                  // 9: one pixel
    void(ORQ_CALL *PutPixelAlt)(i32 x, i32 y, u32 colour);               // 10: may be PutPixel
    u32(ORQ_CALL *GetPixel)(i32 x, i32 y);                               // 11: 0 outside the clip
    void(ORQ_CALL *Clear)(void);                                         // 12: colour buffer to 0
    void(ORQ_CALL *ClearPages)(void);                                    // 13: clear, flip, clear, flip
    void(ORQ_CALL *Reserved14)(void);                                    // 14: null or no operation
    void(ORQ_CALL *Reserved15)(void);                                    // 15: null or no operation
    void(ORQ_CALL *SetGammaRamp)(const u16 ramp[256][3]);                // 16: {r, g, b} per entry
    void(ORQ_CALL *GetGammaRamp)(u16 ramp[256][3]);                      // 17: same layout
    void(ORQ_CALL *Reserved18)(void);                                    // 18: null
    void(ORQ_CALL *Reserved19)(void);                                    // 19: null
    // 20: text in a system font of the face and cell height, top-left at
    // (x, y); DISPLAY_TEXT_* flags; the width when measuring, else the
    // height; -1 when the font cannot be made.
    i32(ORQ_CALL *DrawText)(const char *text, i32 x, i32 y, i32 height, u32 colour, const char *faceName, u32 flags);
    // 21: the frame's texels scaled to width x height at (x, y); the host's
    // sprite routine replaces the driver's entry in the active table.
    i32(ORQ_CALL *DrawSprite)(SpriteFrame *frame, i32 x, i32 y, i32 width, i32 height);
};

// Flags of DisplayPrimitives::DrawText.
enum DisplayTextFlags : u32 {
    DISPLAY_TEXT_BOLD = 0x1,
    DISPLAY_TEXT_ITALIC = 0x2,
    DISPLAY_TEXT_UNDERLINE = 0x4,
    DISPLAY_TEXT_STRIKEOUT = 0x8,
    DISPLAY_TEXT_RECREATE = 0x40, // make the font again
    DISPLAY_TEXT_MEASURE = 0x80,  // draw nothing, return the width
};

// Pixel-combine callbacks of a display driver for the software renderer.
// Every routine takes pixels in the frame-buffer format and returns one.
typedef u32(ORQ_CALL *DisplayCombineFn)(u32 destination, u32 source);
typedef u32(ORQ_CALL *DisplayCombineFactorFn)(u32 destination, u32 source, u32 factor);

// Six words at offsets 0x100 to 0x114 of DisplayState.
struct DisplayCombiners {
    DisplayCombineFn add;                 // 0x100: saturating sum per colour channel
    DisplayCombineFn subtract;            // 0x104: destination - source, floored at 0
    DisplayCombineFn alphaBlend;          // 0x108: source over destination by the source's alpha
    DisplayCombineFn modulate;            // 0x10c: product per channel
    DisplayCombineFn reserved;            // 0x110: nothing calls it
    DisplayCombineFactorFn blendByFactor; // 0x114: destination + (source - destination) * factor / 255
};

// DisplayState.modeFlags: written by the host before SetMode.
enum DisplayModeFlags : u32 {
    DISPLAY_MODE_STEREO = 0x2,         // never set by the host
    DISPLAY_MODE_PAGE_FLIP = 0x8,      // the rendering API flips; clear: present from a memory bitmap
    DISPLAY_MODE_VSYNC = 0x10,         // present in step with the retrace
    DISPLAY_MODE_RESIZABLE = 0x40,     // the user may resize the window
    DISPLAY_MODE_WINDOWED = 0x400,     // no mode change; drivers set it when a mode change fails
    DISPLAY_MODE_MULTISAMPLE = 0x4000, // with DisplayState.samples samples
    DISPLAY_MODE_BEST_SAMPLES = 0x8000,
    DISPLAY_MODE_MESSAGES = 0x100000, // the loader shows its messages
};

// DisplayState.runtimeFlags.
enum DisplayRuntimeFlags : u32 {
    DISPLAY_RUN_SURFACES_NEW = 0x100, // cleared by the driver when it creates its surfaces
    DISPLAY_RUN_LOCKED = 0x800,       // between Lock and Unlock
    DISPLAY_RUN_SCENE_OPEN = 0x1000,  // the renderer's BeginScene .. EndScene
    DISPLAY_RUN_RESIZED = 0x4000,     // a resize was handled: rebuild the viewport
    DISPLAY_RUN_LOST = 0x10000,       // a resize failed: re-create the display
    DISPLAY_RUN_FLIP_Y = 0x40000,     // the projection's y runs the other way
};

// DisplayDriver.driverFlags and optionBits.
enum DisplayDriverFlags : u32 {
    DISPLAY_DRIVER_KEEP_WINDOW = 0x2, // leave the window's style, position and size alone
};
enum DisplayOptionBits : u32 {
    DISPLAY_OPTION_RESOLUTION = 0x1, // the host offers the choice of resolution
    DISPLAY_OPTION_FULLSCREEN = 0x2, // the host offers full screen or window
};

// DisplayDriver::WindowEvent kinds.
enum DisplayWindowEventKind : i32 {
    DISPLAY_EVENT_RESIZE = 1, // a, b = new client width, height
    DISPLAY_EVENT_MOVE = 2,   // a, b = client origin on the screen
};

// DisplayDriver::GetInfo codes.
enum DisplayInfoCode : u32 {
    DISPLAY_INFO_WINDOW = 1,           // window handle stored at inOut
    DISPLAY_INFO_DC = 2,               // a device context for GDI drawing on the surface
    DISPLAY_INFO_WINDOW_RECT = 3,      // address of {x0, y0, x1, y1}, screen coordinates
    DISPLAY_INFO_BITMAP = 7,           // the driver's memory bitmap
    DISPLAY_INFO_VIEWPORT_ORIGIN = 11, // address of {i32 x, i32 y}
    DISPLAY_INFO_DESKTOP_BITS = 12,    // i32 desktop bits per pixel, queried afresh
    DISPLAY_INFO_GRAB = 17,            // inOut -> Image*: copy the visible surface into it
    DISPLAY_INFO_GRAB_DEPTH = 18,      // as 17 with depth values as floats
    DISPLAY_INFO_RELEASE_DC = 257,     // inOut -> the DC of code 2: release it, clear the word
    DISPLAY_INFO_MAKE_CURRENT = 259,   // make the rendering context current
};

// One record per driver, installed by writing its address into
// DisplayState.driver. Slot promises:
struct DisplayDriver {
    OrqModule module; // written by the loader after binding a file; 0 when it came with a renderer plug-in
    // Makes the back buffer addressable: sets DisplayState.pixels, pitch and
    // runtime flag 0x800; the pixel address, or 0 (a driver whose drawing the
    // renderer does returns 0 and does nothing). One word on the target.
    intptr_t(ORQ_CALL *Lock)(void);
    // Ends Lock: clears runtime flag 0x800.
    void(ORQ_CALL *Unlock)(void);
    // Presents the finished frame; called once per frame.
    void(ORQ_CALL *Flip)(void);
    // Waits for or queries the vertical retrace; the host never calls it.
    void(ORQ_CALL *WaitRetrace)(void);
    // The modes of that depth (-1 all) in a list from the host's memory
    // interface with count + 1 entries, the last with bitsPerPixel 0; the
    // caller frees it there.
    DisplayMode *(ORQ_CALL *EnumModes)(i32 bitsPerPixel);
    // Switches to the mode FindMode numbered (or to the window when the mode
    // flags say windowed), fills the bitmap part of DisplayState, installs
    // the drawing table, stores modeNumber; 0 on success.
    i32(ORQ_CALL *SetMode)(u32 modeNumber);
    // Low 16 bits: the mode number from 1, 0 = no such mode; refresh -1 and
    // bitsPerPixel -1 mean any. Only the low 16 bits are meaningful.
    u32(ORQ_CALL *FindMode)(i32 width, i32 height, i32 bitsPerPixel, i32 refresh);
    // Creates the surfaces of the current mode (the host passes 1); 0 on
    // success, a negative driver code otherwise.
    i32(ORQ_CALL *CreateSurfaces)(i32 flags);
    // Releases what CreateSurfaces made.
    void(ORQ_CALL *ReleaseSurfaces)(void);
    // Restores the desktop mode, frees the mode list, forgets the window;
    // non-zero asks the host to unload the driver's module.
    i32(ORQ_CALL *CloseDisplay)(void);
    // Attaches to the main window and gathers the mode list; arg is
    // SystemContext.displayOpenArg; 0 on success, negative without a window.
    i32(ORQ_CALL *OpenDisplay)(OrqWindow window, i32 arg);
    // DISPLAY_EVENT_* kind; -1: the surfaces must be re-created; anything
    // else: handled.
    i32(ORQ_CALL *WindowEvent)(i32 kind, i32 a, i32 b);
    // DISPLAY_INFO_* queries; an unknown code returns without effect.
    i32(ORQ_CALL *GetInfo)(u32 code, void *inOut);
    char name[64];   // the driver's name; host messages print it
    u32 driverFlags; // DisplayDriverFlags
    u32 optionBits;  // DisplayOptionBits; other bits are the driver's own
    u8 maxSamples;   // highest multisample count found (0 or 1 = none)
};

// The host's static 2D state. The fields up to combine are laid out for
// the drivers that read them in place; "driver" below means the display
// driver, "host" the engine and the application.
struct DisplayState {
    u8 *pixels;         // back buffer while locked (driver Lock); 0 when the renderer draws
    i32 pitch;          // bytes per row (driver)
    i32 size;           // pitch x height, bytes
    i32 width;          // surface width, pixels
    i32 height;         // surface height, pixels
    i32 aspect;         // width * 80 / (height * 6), 1 when height is 0
    i32 clipX0, clipY0; // clip rectangle, inclusive; 0, 0 after each mode set
    i32 clipX1, clipY1; // width - 1, height - 1 after each mode set
    u32 modeFlags;      // DisplayModeFlags (host, before SetMode)
    u32 runtimeFlags;   // DisplayRuntimeFlags (host and driver)
    u32 modeNumber;     // argument of the last SetMode
    u8 bytesPerPixel;   // (bitsPerPixel + 1) >> 3
    u8 bitsPerPixel;    // the mode's depth; 24 is stored as 32
    // The pixel layout (red, green, blue, alpha bits and shifts), written by
    // the driver when it creates its surfaces; component c of a pixel p is
    // ((p >> cShift) & ((1 << cBits) - 1)) << (8 - cBits), as pix_Unpack
    // reads it (which gives a component wider than 8 bits its top 8 bits).
    PixelLayout layout;
    u8 refreshRate;                      // Hz; 70 in a window
    u8 samples;                          // multisample count wanted (host, with mode flag 0x4000)
    u8 surfaceReady;                     // 1 between CreateSurfaces and ReleaseSurfaces
    DisplayDriver *driver;               // the installed driver; 0 when none
    DisplayPrimitives primitives;        // the active drawing table
    DisplayPrimitives defaultPrimitives; // the driver's table, for callers that bypass a replaced entry
    u32 reserved[2];                     // keeps combine at its fixed offset 0x100
    DisplayCombiners combine;            // 0 on drivers that do not serve the software renderer
    // Read by the software renderer's page selection.
    u8 pageCount;  // pages the driver keeps (1 = a single back buffer); 0 before CreateSurfaces
    u32 pageIndex; // the current page, below pageCount
};

ORQ_CHECK_SIZE(SpriteFrame, 20);
ORQ_CHECK_SIZE(DisplayMode, 8);
ORQ_CHECK_SIZE(DisplayPrimitives, 88);
ORQ_CHECK_OFFSET(DisplayPrimitives, FillBox, 28);
ORQ_CHECK_OFFSET(DisplayPrimitives, SetGammaRamp, 64);
ORQ_CHECK_OFFSET(DisplayPrimitives, DrawSprite, 84);
ORQ_CHECK_OFFSET(DisplayDriver, Lock, 4);
ORQ_CHECK_OFFSET(DisplayDriver, GetInfo, 52);
ORQ_CHECK_OFFSET(DisplayDriver, name, 56);
ORQ_CHECK_OFFSET(DisplayDriver, driverFlags, 120);
ORQ_CHECK_OFFSET(DisplayDriver, optionBits, 124);
ORQ_CHECK_OFFSET(DisplayDriver, maxSamples, 128);
ORQ_CHECK_OFFSET(DisplayState, clipX0, 24);
ORQ_CHECK_OFFSET(DisplayState, modeFlags, 40);
ORQ_CHECK_OFFSET(DisplayState, runtimeFlags, 44);
ORQ_CHECK_OFFSET(DisplayState, modeNumber, 48);
ORQ_CHECK_OFFSET(DisplayState, bytesPerPixel, 52);
ORQ_CHECK_OFFSET(DisplayState, layout, 54);
ORQ_CHECK_OFFSET(DisplayState, layout.alphaShift, 61);
ORQ_CHECK_OFFSET(DisplayState, refreshRate, 62);
ORQ_CHECK_OFFSET(DisplayState, surfaceReady, 64);
ORQ_CHECK_OFFSET(DisplayState, driver, 68);
ORQ_CHECK_OFFSET(DisplayState, primitives, 72);
ORQ_CHECK_OFFSET(DisplayState, defaultPrimitives, 160);
ORQ_CHECK_OFFSET(DisplayState, combine, 0x100);
ORQ_CHECK_OFFSET(DisplayState, combine.blendByFactor, 0x114);
ORQ_CHECK_OFFSET(DisplayState, pageCount, 0x118);
ORQ_CHECK_OFFSET(DisplayState, pageIndex, 0x11c);
ORQ_CHECK_SIZE(DisplayState, 0x120);

#endif
