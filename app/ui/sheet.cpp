// Sprite sheets, sprite records and the arcball's small maths.
#include "sheet.h"

#include "memory_interface.h"
#include "orq_math.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

// Wraps an engine sprite set in a sheet with one record per frame, and manages single records that
// carry their own sprite. sheet_Load builds the set, then the records; sheet_GetSprite hands out
// pointers into the sheet's block, which stay valid until sheet_Free. A failure at any step frees
// what was made before it and returns null.
SpriteSheet *sheet_Load(const char *imageFile, const char *spcFile, u32 flags)
{
    SpriteSet *set = spriteSet_LoadSpc(imageFile, spcFile, flags);
    if (!set)
        return nullptr;
    SpriteSheet *sheet = static_cast<SpriteSheet *>(g_sys.memory->Alloc(sizeof(SpriteSheet)));
    if (!sheet) {
        spriteSet_Free(set);
        return nullptr;
    }
    memset(sheet, 0, sizeof *sheet);
    sheet->set = sheet->shared = set;
    const char *part = imageFile;
    // Keeps what follows the last slash of either kind: "art/ui\skin.tga" gives "skin.tga".
    for (const char *c = imageFile; *c; ++c)
        if (*c == '/' || *c == '\\')
            part = c + 1;
    strncpy(sheet->name, part, sizeof sheet->name - 1);
    if (sheet_BuildSprites(sheet) != 0) {
        sheet_Free(sheet);
        return nullptr;
    }
    return sheet;
}

// An empty set succeeds without records. On -1 one array may already exist; it stays in the sheet
// for sheet_Free to release.
i32 sheet_BuildSprites(SpriteSheet *sheet)
{
    const u32 count = sheet->set ? sheet->set->font.count : 0;
    if (!count)
        return 0;
    MemoryInterface *memory = g_sys.memory;
    sheet->records = static_cast<SpriteRecord **>(memory->Alloc(count * (u32)sizeof(SpriteRecord *)));
    sheet->recordBlock = static_cast<SpriteRecord *>(memory->Alloc(count * (u32)sizeof(SpriteRecord)));
    if (!sheet->records || !sheet->recordBlock)
        return -1;
    for (u32 i = 0; i < count; ++i) {
        SpriteRecord *r = &sheet->recordBlock[i];
        memset(r, 0, sizeof *r);
        SpriteFrame *frame = &sheet->set->font.glyphs[i];
        r->frame = frame;
        // All three pointers name the one sprite that the set's frame holds, so recolouring or
        // resizing through one shows through the others.
        r->recoloured = r->second = r->drawn = static_cast<Sprite *>(frame->sprite);
        sheet->records[i] = r;
    }
    return 0;
}

// Copes with a partly built sheet. The records' sprites are not released one by one, because they
// come from the set.
void sheet_Free(SpriteSheet *sheet)
{
    if (!sheet)
        return;
    MemoryInterface *memory = g_sys.memory;
    if (sheet->records)
        memory->Free(sheet->records);
    if (sheet->recordBlock)
        memory->Free(sheet->recordBlock);
    spriteSet_Free(sheet->set);
    memory->Free(sheet);
}

// The material is shared, so the colour applies to the whole sheet, not to one sprite.
void sheet_SetColour(SpriteSheet *sheet, const u8 rgba[4])
{
    if (!sheet || !sheet->shared)
        return;
    Material &m = sheet->shared->material;
    memcpy(m.diffuse, rgba, 3);
    m.opacity = rgba[3];
}

i32 sheet_GetSprite(SpriteSheet *sheet, SpriteRecord **out, i32 i)
{
    if (sheet && sheet->set && sheet->records && i >= 0 && i < (i32)sheet->set->font.count) {
        *out = sheet->records[i];
        return 1;
    }
    *out = nullptr;
    return 0;
}

// The record points into itself, so it must not be copied or moved as plain bytes afterwards.
void record_InitSingle(SpriteRecord *record)
{
    memset(record, 0, sizeof *record);
    record->frame = &record->ownFrame;
    record->recoloured = record->second = record->drawn = &record->ownSprite;
}

void sheet_ReleaseRecord(SpriteRecord *record)
{
    if (record->frame) {
        // Only the record's own sprite is released; a sprite that belongs elsewhere is merely let
        // go.
        if (record->drawn == &record->ownSprite)
            sprite_Release(&record->ownSprite, record->frame);
        else
            record->drawn = nullptr;
        record->frame = &record->ownFrame;
    }
    // A null second marks recoloured as storage to free here. After record_InitSingle second is
    // set, so this is skipped.
    if (!record->second && record->recoloured) {
        polygon_FreeStorage(&record->recoloured->polygon);
        if (record->recoloured != &record->ownSprite)
            g_sys.memory->FreeAligned(record->recoloured);
        record->recoloured = nullptr;
    }
    record->frame = nullptr;
}
