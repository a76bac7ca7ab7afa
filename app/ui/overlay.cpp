// The scan-line overlay's pattern, upload and screen layout.
#include "overlay.h"

#include "memory_interface.h"
#include "render_state.h"
#include "system_context.h"

#include <string.h>

// Generates a small striped image, uploads it as a sprite's texture and stretches that sprite over
// the display. overlay_Construct makes the pixels, hands them to the sprite and frees them, so it
// has to run before overlay_Layout, which only sets position, size, opacity and texture
// coordinates and can be repeated whenever the display's size changes.
void overlay_MakeTexture(Image *image)
{
    memset(image, 0, sizeof *image);
    image->width = 4;
    image->height = 16;
    image->bitsPerPixel = 32;
    image->bytesPerRow = 16;
    image->size = 256;
    image->pixels = static_cast<u8 *>(g_sys.memory->Alloc(256));
    if (!image->pixels)
        return;
    memset(image->pixels, 0, 256);
    // Of each four rows the first is 255 in all channels, the second 128, and the other two stay
    // zero, alpha included.
    for (u32 r = 0; r < 16; ++r) {
        if (r % 4 == 0)
            memset(image->pixels + r * 16, 255, 16);
        else if (r % 4 == 1)
            memset(image->pixels + r * 16, 128, 16);
    }
}

ScanlineOverlay *overlay_Construct(ScanlineOverlay *record)
{
    record_InitSingle(record);
    Image image;
    overlay_MakeTexture(&image);
    sprite_CreateFromImage(&record->ownSprite, &record->ownFrame, &image, SPRITE_LOAD_TEXTURE);
    record->ownSprite.material.flags &= ~(u32)MATERIAL_WRAP_MASK;
    if (image.pixels)
        g_sys.memory->Free(image.pixels);
    if (image.palette)
        g_sys.memory->Free(image.palette);
    return record;
}

// Leaves early when the sprite has no positions, as there is no quad to fit.
void overlay_Layout(ScanlineOverlay *record)
{
    const DisplayState *d = g_sys.display;
    const float W = (float)d->width, H = (float)d->height;
    record->quadFlags = 0;
    if (record->recoloured && record->recoloured->polygon.material) {
        Material *m = record->recoloured->polygon.material;
        m->flags = (m->flags & ~(u32)MATERIAL_BLEND_MASK) | 0x400000u;
        m->opacity = OVERLAY_OPACITY;
    }
    Sprite *s = record->drawn;
    if (!s || !s->polygon.positions)
        return;
    s->x = s->y = 0.0f;
    s->z = g_sys.render->viewport.nearZ;
    s->perspective = SPRITE_NEAR_PERSPECTIVE;
    s->width = W - 1;
    s->height = H - 1;
    record->quadFlags |= SPRITE_QUAD_DEPTH;
    record->quadFlags = (record->quadFlags & ~3u) | SPRITE_QUAD_CORNER;
    // A record without a frame passes a size of 0 x 0.
    u32 size[2] = {record->frame ? record->frame->width : 0, record->frame ? record->frame->height : 0};
    sprite_BuildQuad(s, size, record->quadFlags | 0x108);
    const RenderDriver *drv = g_sys.render->driver;
    if (!(drv && (drv->caps & RENDER_CAP_SOFTWARE_PATHS)) && s->polygon.uvSets && s->polygon.uvSets[0]) {
        const float frameHeight = record->frame && record->frame->height ? (float)record->frame->height : 16.0f;
        // A display 480 high gives v = 30, so the 16-row pattern repeats 30 times with one texture
        // row to each screen row. Renderers with the software capability keep the coordinates from
        // the build.
        const float v = H / frameHeight;
        const float uv[4][2] = {{0, 0}, {0, v}, {1, v}, {1, 0}};
        memcpy(s->polygon.uvSets[0], uv, sizeof uv);
    }
}
