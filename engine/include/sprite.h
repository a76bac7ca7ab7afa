// Sprites and sprite sets. A sprite is a screen-aligned textured quad: a
// four-vertex polygon with its own material, a screen position, an
// eye-space depth, a rotation and a size. A sprite set is a texture cut into
// rectangles by an SPC sheet, one sprite per rectangle; it begins with a
// Font header, so the text routines draw through it glyph by glyph with the
// DrawSprite routine installed here. Sprites are queued for the frame as
// pooled copies, so one record can be placed and drawn many times a frame.
//
// Two paths: with driver capability 0x100000 (software rasteriser) a set is
// a bitmap font whose glyph pixels are drawn directly; otherwise it is a
// texture with texture coordinates per sprite.
#ifndef ORQ_SPRITE_H
#define ORQ_SPRITE_H

#include "display.h"
#include "font.h"
#include "image.h"
#include "material.h"
#include "polygon.h"

// Flags of sprite_BuildQuad.
enum SpriteQuadFlags : u32 {
    SPRITE_QUAD_CENTRED = 0x1,      // centred on x, y
    SPRITE_QUAD_ROTATED = 0x2,      // rotated about the centre by rotCos, rotSin
    SPRITE_QUAD_CORNER = 0x4,       // first corner at x, y
    SPRITE_QUAD_RECT = 0x8,         // width and height hold the opposite corner
    SPRITE_QUAD_OWN_SIZE = 0x10,    // size from the sprite, not from the size argument
    SPRITE_QUAD_PERSPECTIVE = 0x40, // size scaled by perspective and the projection
    SPRITE_QUAD_DEPTH = 0x100,      // third and fourth components from z and perspective
    SPRITE_QUAD_DEVICE = 0x200,     // turn the corners into device coordinates
};

// Flags of the loaders (sprite_Load, sprite_CreateFromImage, spriteSet_LoadSpc).
enum SpriteLoadFlags : u32 {
    SPRITE_LOAD_ALPHA_MAP = 0x2, // decode as an alpha map
    SPRITE_LOAD_MIPMAP = 0x4,
    SPRITE_LOAD_TEXTURE = 0x10, // sprite_Load: load the texture (and leave the material unnamed)
    SPRITE_LOAD_COLOURS = 0x20, // vertex colours
    SPRITE_LOAD_KEEP_SIZE = 0x40,
};

// The default perspective of a sprite at the near depth.
#define SPRITE_NEAR_PERSPECTIVE 0.99999f
// Returned by sprite_LoadTexture for a texture that loaded empty.
#define SPRITE_EMPTY_TEXTURE (-1000)

// One sprite (224 bytes on the target, allocated 16-byte aligned in arrays).
struct Sprite {
    Polygon polygon;        // 4 vertices; material points at `material` or at a shared one
    Material material;      // own material; textures[0] the sprite's texture
    float x, y;             // screen position (anchor, centre or first corner)
    float z;                // eye-space depth, negative in front
    float perspective;      // -1/z after sprite_Project; -1 behind
    float rotCos, rotSin;   // rotation (quad flag 0x2)
    float width, height;    // size in pixels, or the opposite corner (quad flag 0x8)
    Material *colourSource; // when set, its colour, opacity and blend class go into each queued copy
};

// A texture (or bitmap font) cut into sprites (196 bytes on the target).
struct SpriteSet {
    Font font;         // glyphs = the frames; colour = material.diffuse
    Material material; // the set's shared material, the sheet's texture in slot 1
    Sprite *sprites;   // font.count sprites
    void *vertexBlock; // every sprite's vertex arrays (texture path)
};

#if ORQ_TARGET_I686
ORQ_CHECK_SIZE(Sprite, 224);
ORQ_CHECK_OFFSET(Sprite, material, 32);
ORQ_CHECK_OFFSET(Sprite, x, 188);
ORQ_CHECK_OFFSET(Sprite, perspective, 200);
ORQ_CHECK_OFFSET(Sprite, width, 212);
ORQ_CHECK_OFFSET(Sprite, colourSource, 220);
ORQ_CHECK_SIZE(SpriteSet, 196);
ORQ_CHECK_OFFSET(SpriteSet, material, 32);
ORQ_CHECK_OFFSET(SpriteSet, sprites, 188);
#endif

// 1 when v is a power of two (0 is not).
i32 math_IsPowerOfTwo(u32 v);

// The plain sprite material, named after the file (null: unnamed).
void material_InitSprite(Material *m, const char *file);

// Lays the sprite out for 4 vertices in storage (null: allocated) and binds
// it to the frame; with m, copies m in and sets UVs and sizes from m's
// first texture. The next free address after the vertex arrays (null when
// the storage was allocated).
void *sprite_Init(Sprite *s, SpriteFrame *frame, Material *m, i32 withColours, void *storage);
// Frees the sprite's textures and vertex storage and unbinds the frame.
void sprite_Release(Sprite *s, SpriteFrame *frame);
// Loads a texture file into m's first slot; 0, the loader's error, or -1000
// for a texture that came back empty (reported through the engine callback).
i32 sprite_LoadTexture(u32 flags, Material *m, const char *file);
// Depth into every sprite of the set and every corner.
void spriteSet_SetDepth(SpriteSet *set, float z, float perspective);
// One inclusive sheet rectangle {x0, y0, x1, y1}: size and UVs.
void *sprite_SetFrameRect(Sprite *s, SpriteFrame *frame, const i16 rect[4], void *storage, float uScale, float vScale);
// The software-path sprites of a set loaded as a packed font.
void spriteSet_Build2D(SpriteSet *set, i32 withColourSource);
// Sets the corner positions (SpriteQuadFlags); size is {w, h} unless 0x10.
void sprite_BuildQuad(Sprite *s, const u32 size[2], u32 flags);
// Queues a copy of the sprite; flag 0x1 clips against the viewport. 0, or
// -3 when clipped away.
i32 sprite_Draw(Sprite *s, SpriteFrame *frame, u32 flags);
// Projects a world point into the sprite's position and depth: 1 in front,
// 0 behind.
i32 sprite_Project(Sprite *s, SpriteFrame *frame, const float point[3]);
// Frees the sprites, frames, vertex block, textures and the set.
void spriteSet_Free(SpriteSet *set);
// The two DrawSprite routines: queued as a pooled quad (texture path), or
// drawn through the frame's polygon list (software path).
i32 ORQ_CALL sprite_DrawRectPooled(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h);
i32 ORQ_CALL sprite_DrawRect(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h);
// Installs the routine for the driver's path into the active DrawSprite slot.
void sprite_SetBlitHook(i32 softwarePaths);
// A sprite from a texture file (flag 0x10 loads it).
i32 sprite_Load(Sprite *s, SpriteFrame *frame, const char *file, u32 flags);
// A sprite from an image in memory.
i32 sprite_CreateFromImage(Sprite *s, SpriteFrame *frame, const Image *image, u32 flags);
// A sprite set from an image and its SPC sheet, or null. Non-zero flags make
// every sprite draw with the set's material and take its colour.
SpriteSet *spriteSet_LoadSpc(const char *imageFile, const char *spcFile, u32 flags);
// Draws the sprites of a sprite-cloud object record (laid out as a Mesh).
void sprite_DrawCloud(void *cloud);

#endif
