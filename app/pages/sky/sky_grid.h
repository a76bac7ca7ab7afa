// The coordinate grid over the sky (meridians and parallels in the
// observer's horizontal frame or in the equatorial frame), the day and
// night colour schemes of the widgets, and the element operations that
// build the Sun's lens flare.
#ifndef HALCYRA_SKY_GRID_H
#define HALCYRA_SKY_GRID_H

#include "flare.h"
#include "orq_types.h"

class Gui;

#define GRID_RING_POINTS 51 // 48 segments; the last three points repeat the start
#define GRID_SEGMENTS 48
#define GRID_PARALLELS 18 // -90 .. +80 degrees every 10
#define GRID_RADIUS 10000.0f

extern float g_gridRing[GRID_RING_POINTS][4];
extern float g_gridParallelHeights[GRID_PARALLELS];
extern float g_gridParallels[GRID_PARALLELS][GRID_RING_POINTS][4];

void grid_Build(void);
// Queues the grid's lines in the frame for an observer at latitude (rad).
void grid_Draw(f64 latitude, const u32 *colour, bool equatorial);

// Writes the day scheme (nightColours false) or the red night scheme into
// the widget colour slots 0..7 and the blend classes.
void gui_ApplyColourScheme(Gui *gui, bool nightColours);

// The Sun's flare and the scales its element sizes and positions take.
struct FlareSet {
    LensFlare *lensFlare;
    f32 flareScale;
    f32 flarePositionScale;
};

// Makes the flare with count elements; the last one, or null.
FlareElement *flare_CreateElements(FlareSet *set, i32 count);
// Element i; past the end of the list one new element is linked on and
// returned. Null without a flare or memory.
FlareElement *flare_GetElement(FlareSet *set, i32 i);
void flare_SetElement(FlareSet *set, i32 i, f32 position, f32 size, const u8 colour[4]);
void flare_SetElementImage(FlareSet *set, i32 i, f32 position, f32 size, const u8 colour[4], const char *imageFile);

#endif
