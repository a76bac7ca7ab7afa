// Software drawing on a display surface in memory: the bitmap set-up after
// a mode change, the pixel layout, the drawing callbacks that work on the
// locked back buffer (lines, boxes, pixels, clear, the scaling sprite
// blitter) and the pixel-combine callbacks. The host and every display
// driver that draws in memory compile this one source; each module keeps
// its own target state, because the callbacks take no state argument.
#ifndef ORQ_DISPLAY_DRAW_H
#define ORQ_DISPLAY_DRAW_H

#include "display.h"

// The state the callbacks of this module draw into (pixels, pitch,
// bytesPerPixel, clip rectangle and pixel layout are read at each call).
void draw_SetTarget(DisplayState *state);
DisplayState *draw_Target(void);

// Fills the bitmap part after a mode change: depth (24 stored as 32), bytes
// per pixel, pitch = width x bytes per pixel, size, width, height, the clip
// rectangle (0, 0, width - 1, height - 1) and the aspect.
void draw_SetupBitmap(DisplayState *state, i32 width, i32 height, i32 bitsPerPixel);

// width * 80 / (height * 6) in integer arithmetic; 1 when height is 0.
i32 draw_Aspect(i32 width, i32 height);

// Writes the eight layout bytes.
void draw_SetLayout(DisplayState *state, u8 redBits, u8 redShift, u8 greenBits, u8 greenShift, u8 blueBits,
                    u8 blueShift, u8 alphaBits, u8 alphaShift);

// Packs 8-bit components into the state's layout and decodes them again,
// each component through pix_Pack and pix_Unpack (pixel.h).
u32 draw_PackColour(const DisplayState *state, u8 red, u8 green, u8 blue, u8 alpha);
void draw_UnpackColour(const DisplayState *state, u32 pixel, u8 rgba[4]);

// Fills a table with this module's callbacks. Slots that need the driver
// (ClearPages flips, gamma, system-font text) get stand-ins: ClearPages
// clears once, the gamma slots do nothing, DrawText answers -1.
void draw_FillPrimitives(DisplayPrimitives *table);

// Fills the state's combine words with the callbacks for its pixel layout
// (a fast path for one-byte channels, a general one otherwise).
void draw_InstallCombiners(DisplayState *state);

// The callbacks themselves, for drivers that mix them with their own.
void ORQ_CALL draw_Line(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);
void ORQ_CALL draw_HLine(i32 x, i32 y, i32 length, u32 colour);
void ORQ_CALL draw_VLine(i32 x, i32 y, i32 length, u32 colour);
void ORQ_CALL draw_Frame(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);
void ORQ_CALL draw_ShadedBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);
void ORQ_CALL draw_FillBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 colour);
void ORQ_CALL draw_PutPixel(i32 x, i32 y, u32 colour);
u32 ORQ_CALL draw_GetPixel(i32 x, i32 y);
void ORQ_CALL draw_Clear(void);
void ORQ_CALL draw_NoOp(void);

// Draws the frame's texels scaled to width x height with the top-left
// corner at (x, y), clipped to the clip rectangle, nearest texel. The texels
// are frame.width x frame.height pixels in the display's format, rows
// packed; when frame.glyphData is set they are 8-bit indices into that
// u32[256] palette of display pixels. Texels whose colour components are all
// zero are transparent. frame.sprite may point at a draw-state block
// {blend mode, packed colour, 0}: mode 0 copies, 1 subtracts, 2 alpha-blends
// and 3 adds the texels tinted by the colour (display_draw.cpp). Returns 0.
i32 ORQ_CALL draw_Sprite(SpriteFrame *frame, i32 x, i32 y, i32 width, i32 height);

#endif
