// The software renderer's part of the program's screen until the pages
// exist: the safe-mode start on the software renderer, and a 2D layer of
// the Earth map drawn as a textured screen quad (the span fillers) and as a
// sprite (the display's blitter).
#ifndef HALCYRA_DEMO_SOFT_H
#define HALCYRA_DEMO_SOFT_H

#include "orq_types.h"

// The command line "-software" starts the program on the software renderer
// (a developer's switch until the safe-mode start exists).
void softDemo_Configure(const char *commandLine);
// Loads the layer's textures when the software renderer is installed.
void softDemo_Load(void);
// Queues the layer's polygons for the frame.
void softDemo_Frame(u32 frame);
void softDemo_Release(void);

// Where the layer draws, in window pixels (for the program's tests).
#define SOFT_DEMO_QUAD_X0 40
#define SOFT_DEMO_QUAD_X1 360
#define SOFT_DEMO_SPRITE_X0 440
#define SOFT_DEMO_SPRITE_X1 760
#define SOFT_DEMO_Y0 40
#define SOFT_DEMO_Y1 200

#endif
