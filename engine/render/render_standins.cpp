// Placeholder bodies for the sprite blitter and texture-stream routines that
// the render system calls before those modules exist (see
// render_standins.h): each does nothing, so a frame reset keeps the driver's
// own DrawSprite entry, streams never advance and releasing a stream entry
// frees nothing. texStream_Tick answers 0; no caller reads it.
#include "render_standins.h"

void sprite_SetBlitHook(i32)
{
}

i32 texStream_Tick(TextureStream *, u32)
{
    return 0;
}

void texStream_Free(TextureStream *)
{
}
