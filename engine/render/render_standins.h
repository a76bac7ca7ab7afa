// Routines of the sprite blitter and of the texture streams that the render
// system and the resource cache call. Until those modules exist,
// render_standins.cpp gives each one a body that does nothing; delete a
// declaration and its body here when the real module defines it.
#ifndef ORQ_RENDER_STANDINS_H
#define ORQ_RENDER_STANDINS_H

#include "orq_types.h"

struct TextureStream;

// Installs the 2D sprite routine for the driver's path into the active
// DrawSprite slot (software paths non-zero: the direct blit).
void sprite_SetBlitHook(i32 softwarePaths);
// Advances a texture stream to the frame time (ms).
i32 texStream_Tick(TextureStream *stream, u32 time);
// Releases a texture stream with its driver textures.
void texStream_Free(TextureStream *stream);

#endif
