// Placeholder body for the sprite blitter routine that the render system
// calls before that module exists (see render_standins.h): it does nothing,
// so a frame reset keeps the driver's own DrawSprite entry.
#include "render_standins.h"

void sprite_SetBlitHook(i32)
{
}
