// The star field: a cloud of points drawn on the sky. Fixed points (filled
// by the application) are turned by rotation only, so they lie at
// infinity; flying points sit in front of the camera, move with it, are
// placed again when they leave the view and can be drawn as streaks from
// their previous to their current screen position. Extra fixed points can
// be scattered at random over the sky, kept off by six face masks. Each
// frame the points are transformed, culled against the viewport and queued
// as the render system's points, or as one sprite a point when the driver
// cannot draw point sprites.
#ifndef ORQ_STARS_H
#define ORQ_STARS_H

#include "image.h"
#include "orq_types.h"

struct SpriteRecord;

// The most points a field holds: the visible list indexes them with 16 bits
// (in streak mode both halves of the projected block).
#define STARS_MAX_POINTS 65535
#define STARS_MAX_STREAK_POINTS 32767
// Tries of stars_RandomPoint before it settles for an unmasked point.
#define STARS_RANDOM_TRIES 1000

struct StarField {
    alignas(16) float matrix[16]; // the object's matrix; rotation identity, zero last row
    alignas(16) float viewMatrix[16];
    float lastCamera[4];
    float (*positions)[4]; // world positions
    float (*projected)[4]; // screen x, y, depth term (two halves in streak mode)
    float (*eye)[4];       // eye-space positions (two halves in streak mode)
    float (*current)[4];   // the half of projected written this frame
    float (*previous)[4];  // the other half (the same address without streaks)
    u8 (*colours)[4];      // RGBA a point
    float *sizes;
    u16 *visible; // indices of the points listed this frame (pairs in streak mode)
    i32 capacity;
    i32 total;
    i32 visibleCount;
    i32 flyingCount; // flying points come first
    i32 visibleFlying;
    u32 parity;
    float streakLength, streakLengthFixed;
    Image masks[6];
    float fadeRadius;
    float scatterRadius; // half-size of the cube of random points
    u32 streaks;
    u32 flatDepth; // draw at one small constant depth
    float sizeScale;
    // The depth each listed point is drawn with (-1/z, or 0 with flatDepth).
    // The projected third component stays the term the application reads:
    // 1/z (negative) for a listed point, exactly 0 for one not on screen.
    float *drawDepth;
};

void stars_Construct(StarField *f);
// Allocates and places the points: 0; -1 without points, -2 with more than
// the visible list can index, -3 when memory runs out.
i32 stars_Create(StarField *f, i32 extra, i32 flyingCount, const char *maskName);
void stars_LoadMasks(StarField *f, const char *name, const char *ext);
// A random point in the cube of half-size r, pushed onto a face where the
// mask is black; 0.
i32 stars_RandomPoint(StarField *f, float out[4], float r);
void stars_Respawn(StarField *f, float position[4], float projected[4], float depth);
// The number of listed points.
i32 stars_Transform(StarField *f, const float cameraPosition[4]);
// 1 when something was queued.
i32 stars_Draw(StarField *f, SpriteRecord *sprite);
i32 stars_DrawStreaks(StarField *f);
void stars_Release(StarField *f);

#endif
