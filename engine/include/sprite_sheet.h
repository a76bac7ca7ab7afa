// The program's sprite sheets and sprite records as the engine's star field,
// widgets and overlay read them in place. A sheet sits over an engine
// sprite set with one record per frame; a record names the frame, the sprite
// whose material is recoloured and the sprite that is placed and drawn, with
// its quad flags. A single-image record uses its own frame and sprite.
#ifndef ORQ_SPRITE_SHEET_H
#define ORQ_SPRITE_SHEET_H

#include "sprite.h"

struct SpriteRecord {
    SpriteFrame *frame;   // passed as the size argument of sprite_BuildQuad
    SpriteFrame ownFrame; // the frame of a single-image record
    Sprite *recoloured;   // whose polygon material is recoloured
    Sprite *second;       // null: the record owns the first sprite's storage
    Sprite ownSprite;     // the sprite of a single-image record
    Sprite *drawn;        // placed and drawn
    u32 quadFlags;        // SpriteQuadFlags for sprite_BuildQuad
};

struct SpriteSheet {
    SpriteSet *set;         // word 0: the Font for text and the frame count
    char name[32];          // words 1 to 8: the sheet's image name (for the log)
    SpriteSet *shared;      // word 9: the same set, whose shared material is recoloured
    SpriteRecord **records; // word 10: one record a frame (sheet_BuildSprites)
    SpriteRecord *recordBlock;
};

#if ORQ_TARGET_I686
ORQ_CHECK_OFFSET(SpriteRecord, ownFrame, 4);
ORQ_CHECK_OFFSET(SpriteRecord, recoloured, 24);
ORQ_CHECK_OFFSET(SpriteRecord, ownSprite, 32);
ORQ_CHECK_OFFSET(SpriteRecord, drawn, 256);
ORQ_CHECK_OFFSET(SpriteSheet, shared, 36);
ORQ_CHECK_OFFSET(SpriteSheet, records, 40);
#endif

#endif
