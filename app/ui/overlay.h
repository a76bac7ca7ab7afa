// The scan-line overlay: a faint pattern of horizontal lines over the
// whole screen, a generated 4 x 16 texture of white, grey and clear rows
// drawn as one translucent screen-sized sprite that repeats every 16 rows.
#ifndef HALCYRA_OVERLAY_H
#define HALCYRA_OVERLAY_H

#include "image.h"
#include "sheet.h"

typedef SpriteRecord ScanlineOverlay;

// The overlay's opacity.
#define OVERLAY_OPACITY 25

// The 4 x 16 pattern into a zero-filled descriptor (pixels from the
// current allocator).
void overlay_MakeTexture(Image *image);
// A record over its own frame and sprite with the pattern uploaded.
ScanlineOverlay *overlay_Construct(ScanlineOverlay *record);
// Fits the quad to the 2D display's size; called after the display opens
// and after each resize. The program then queues it each frame with
// sprite_Draw(record->drawn, record->frame, 0).
void overlay_Layout(ScanlineOverlay *record);

// The names the program's pages use.
inline void overlay_Draw(ScanlineOverlay *record) { overlay_Layout(record); }
inline void overlay_Release(ScanlineOverlay *record) { sheet_ReleaseRecord(record); }

#endif
