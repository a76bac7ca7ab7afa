// Light and shadow computed on the processor and uploaded as textures: the
// Moon's phase drawn into the alpha of the Moon's sprite picture, and the
// day/night shading over the sun clock's world map.
#ifndef HALCYRA_MOON_PHASE_H
#define HALCYRA_MOON_PHASE_H

#include "astro_orbit.h"
#include "image.h"
#include "orq_types.h"
#include "sprite.h"

#define MOON_PHASE_FILE "moon2.png"
#define NIGHT_MAP_WIDTH 256
#define NIGHT_MAP_HEIGHT 128

// The sprite an image is bound to: its own frame and sprite, and the
// frame and sprite in use (the own ones unless shared).
struct SkySprite {
    SpriteFrame *frame;
    SpriteFrame ownFrame;
    Sprite *sprite;
    Sprite ownSprite;
};

struct MoonPhaseTexture {
    SkySprite holder;
    Image image;  // moon2.png: square, 32-bit red, green, blue, alpha
    u8 *pristine; // the loaded pixels, width x height x 4 bytes
};

struct NightMap {
    SkySprite holder;
    Image image; // 256 x 128, 8 bits, grey palette
};

// Loads moon2.png found along pathList (null: the current folder) and binds
// it to the holder's sprite. False (reported) when it is missing or not a
// square picture of 32-bit pixels: the Moon then has no phase texture.
bool moonPhase_Load(MoonPhaseTexture *m, const char *pathList);
void moonPhase_Release(MoonPhaseTexture *m);
// Rewrites the alpha of the picture for an illuminated fraction k (0..1):
// a lit band from the disc's edge to a straight terminator with a 32-pixel
// soft edge, on the right when litRight; tints the sprite near opposition.
void moonPhase_Render(MoonPhaseTexture *m, f32 k, f32 sunMoonSeparation, bool litRight, bool unused);
// The sprite material's colour for a Sun-Moon separation (rad).
void moonPhase_Tint(f32 sunMoonSeparation, u8 rgb[3]);
// Pushes the picture to the sprite's driver texture; nothing without one.
void moonTex_Upload(SkySprite *holder, const Image *image);

// The sky state's Moon renderer (context: the MoonPhaseTexture): renders
// the phase and uploads it.
void moonPhase_RenderAndUpload(void *moonPhase, f64 illumination, f64 separation, bool waxing, bool normal);

bool nightMap_Construct(NightMap *n);
void nightMap_Destroy(NightMap *n);
// Shades the map by the light of lightBody for an observer on observerBody
// at day count d: 0 where it is up, nightValue where it is more than 18
// degrees down, a ramp between. Returns the light body's right ascension.
f64 nightMap_Compute(NightMap *n, const OrbitElements *lightBody, const OrbitElements *observerBody, f64 d,
                     u8 nightValue);

#endif
