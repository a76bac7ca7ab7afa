// Bodies for the sprite blitter and texture-stream routines that the render
// system calls before those modules exist: each does nothing, so a frame
// reset keeps the driver's own DrawSprite entry and the cache leaves stream
// handles alone.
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
