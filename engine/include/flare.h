// Lens flares: a chain of sprite elements on the screen line from a light's
// projected position through the screen centre, each with its own offset
// along the line, size, colour and alpha; the flare fades with the light's
// distance from the centre, with its visibility and with the intensity the
// program sets. A flare hangs on a light (its callbackData) and is drawn
// from one of the two light callbacks here.
//
// The program's element fields map as: the three sizes to size (the skip
// and frustum-radius value), sprite.width and sprite.height (the drawn
// quad); the position to offset; the depth and w to sprite.z and
// sprite.perspective; the alpha byte to alpha.
#ifndef ORQ_FLARE_H
#define ORQ_FLARE_H

#include "light.h"
#include "sprite.h"

// LensFlare.flags.
enum LensFlareFlags : u32 {
    FLARE_NO_DEPTH = 0x1,       // no depth written into the quads
    FLARE_FIRST_AT_LIGHT = 0x4, // the first element at the light's depth, unfaded
    FLARE_FIRST_TURNS = 0x8,    // the first element turns with the light's screen x
    FLARE_FINE_TEST = 0x10,     // the visibility test's fine mode
    FLARE_DESTROY_WITH_LIGHT = 0x1000,
};

struct LensFlare;
typedef void(ORQ_CALL *FlareAlphaCallback)(LensFlare *flare, i32 alpha);

// One element, allocated zero-filled by the program.
struct FlareElement {
    SpriteFrame frame;
    Sprite sprite; // material.specular the base colour, diffuse the drawn one
    float offset;  // along the line: 0 at the light, 1 at the screen centre
    float size;    // 0.0 skips the element; the first one's is the frustum radius
    u32 alpha;     // 0..255
    FlareElement *next;
};

struct alignas(16) LensFlare {
    i32 fadeStep;     // alpha change per frame (16)
    u32 flags;        // LensFlareFlags
    i32 maxAlpha;     // 255
    float angleScale; // first element's turn per pixel (4096 a turn)
    FlareElement *elements;
    FlareAlphaCallback onAlpha; // called with the flare's alpha before drawing
    i32 intensity;              // 0..255, written by the program each frame; 255 at creation
};

// A flare with the defaults, from the aligned allocator; null when memory
// runs out.
LensFlare *flare_Create(void);
// Frees every element's sprite storage, textures and record, then the flare.
void flare_Destroy(LensFlare *flare);
// Draws the flare for a world point; the last draw's result (0 when
// nothing was drawn).
i32 flare_Draw(LensFlare *flare, const float worldPoint[3], i32 alpha, u32 drawFlags);
// Light callbacks: fade in while the light is in the frame, or fade by its
// visibility (and destroy on event 2 with flag 0x1000).
void ORQ_CALL flare_OnLightFade(i32 event, Light *light, void *matrixSource);
void ORQ_CALL flare_OnLightVisible(i32 event, Light *light, void *matrixSource);

#endif
