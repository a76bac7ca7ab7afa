// The program's small services over the engine: sprite sheets (an engine
// sprite set with one sprite record a frame) and single-image sprite
// records.
#ifndef HALCYRA_SHEET_H
#define HALCYRA_SHEET_H

#include "sprite_sheet.h"

// A sheet from an image and its SPC file (spriteSet_LoadSpc flags), with
// its records built; null when the set does not load.
SpriteSheet *sheet_Load(const char *imageFile, const char *spcFile, u32 flags);
// One record a frame of the sheet's set, each naming that frame's sprite;
// 0, or -1 when memory runs out.
i32 sheet_BuildSprites(SpriteSheet *sheet);
// Frees the records, the set and the sheet; null does nothing.
void sheet_Free(SpriteSheet *sheet);
// R, G, B into the colour and A into the alpha of the set's shared material.
void sheet_SetColour(SpriteSheet *sheet, const u8 rgba[4]);
// The record of frame i and 1, or null and 0 outside the sheet's frames.
i32 sheet_GetSprite(SpriteSheet *sheet, SpriteRecord **out, i32 i);
// A single-image record: frame pointer at its own frame, every sprite
// pointer at its own zero-filled sprite.
void record_InitSingle(SpriteRecord *record);
// Gives back what the record holds (its own sprite's texture and storage).
void sheet_ReleaseRecord(SpriteRecord *record);

#endif
