// Routines of the sprite blitter that the render system calls. Until that
// module exists, render_standins.cpp gives each one a body that does
// nothing; delete a declaration and its body here when the real module
// defines it.
#ifndef ORQ_RENDER_STANDINS_H
#define ORQ_RENDER_STANDINS_H

#include "orq_types.h"

// Installs the 2D sprite routine for the driver's path into the active
// DrawSprite slot (software paths non-zero: the direct blit).
void sprite_SetBlitHook(i32 softwarePaths);

#endif
