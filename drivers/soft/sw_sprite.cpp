// Sprites: screen-aligned textured quads of sprite materials, handed to the
// display's own 2D blitter (the default primitives' DrawSprite) with a
// descriptor of the material's stage-0 stored image.
#include "sw_driver.h"

SoftSpriteDescriptor sw_sprite;

// Every one-byte-a-texel image gets its palette, the alpha kind too: the
// blitter would otherwise read the indices as display pixels.
void sw_BuildSpriteDescriptor(const Material *m)
{
    SoftSpriteDescriptor &d = sw_sprite;
    const TextureRecord &t = m->textures[0];
    const SoftStoredImage *img = sw_ImageOf(t.handle);
    d.frame.width = t.width;
    d.frame.height = t.height;
    d.frame.handle = img ? (uintptr_t)sw_Texels(img) : 0;
    d.frame.glyphData = img && sw_OneBytePerTexel(img) ? (uintptr_t)sw_StoredPalette(img) : 0;
    const u8 rgba[4] = {m->diffuse[0], m->diffuse[1], m->diffuse[2], m->opacity};
    d.drawState[0] = (m->flags >> MATERIAL_BLEND_SHIFT) & 3;
    d.drawState[1] = sw_PackColour(rgba);
    d.drawState[2] = 0;
    d.frame.sprite = d.drawState;
}

// The quad's first and third vertices are opposite corners; the blitter
// scales the image to the rectangle between them. Depth is not touched.
i32 sw_DrawSpritePolygon(const Polygon *poly)
{
    if (!poly || !poly->material || !poly->positions || poly->count < 3)
        return 0;
    DisplayState *disp = sw.display;
    if (!disp->defaultPrimitives.DrawSprite)
        return 0;
    sw_BuildSpriteDescriptor(poly->material);
    if (!sw_sprite.frame.handle)
        return 0;
    const float(*P)[4] = poly->positions;
    const i32 x = sw_Nearest(P[0][0]), y = sw_Nearest(P[0][1]);
    // Corners far apart (or saturated by the rounding) give no rectangle.
    const i64 w = (i64)sw_Nearest(P[2][0]) - x, h = (i64)sw_Nearest(P[2][1]) - y;
    if (w <= 0 || h <= 0 || w > 0x7fffffff || h > 0x7fffffff)
        return 0;
    return disp->defaultPrimitives.DrawSprite(&sw_sprite.frame, x, y, (i32)w, (i32)h);
}
