// Helpers that every renderer plug-in compiles from this one source: the
// bitmap part of the 2D display state and the default viewport after a mode
// change, the projection matrix, the main window's placement, which meshes
// a render pass takes, material comparison, the strongest-light table and
// the skinning palette. All names carry the prefix rdc_.
#ifndef ORQ_DRIVER_COMMON_H
#define ORQ_DRIVER_COMMON_H

#include "display.h"
#include "material.h"
#include "viewport.h"

// A rectangle in screen pixels: left, top, right, lower edge.
struct RdcRect {
    i32 x0, y0, x1, y1;
};

// The skinning fields of a driver's mesh buffer that the palette reads.
struct RdcSkin {
    u32 kind; // 2 for a skinned buffer
    u32 boneCount;
    const float *const *boneMatrices; // each bone's current matrix (16 floats)
    const float (*offsets)[16];       // each bone's offset matrix
    float (*palette)[12];             // boneCount entries of three rows of four floats
};

// Mesh buffer kind that carries a skin.
#define RDC_SKINNED_KIND 2

// Fills the bitmap part of the display state for a surface of w x h pixels
// (24 bits are kept as 32): depth, pitch, size, clip rectangle and aspect.
void rdc_SetupBitmap(DisplayState *display, i32 width, i32 height, i32 bitsPerPixel);
// rdc_SetupBitmap, then the viewport's rectangle from the clip rectangle,
// its depth range (-1, -65535) and the display's pixel size bytes; returns it.
Viewport *rdc_SetupViewport(Viewport *viewport, DisplayState *display, i32 width, i32 height, i32 bitsPerPixel);
// A symmetric perspective projection in OpenGL's column-major layout:
// flags 0 no depth terms, 0x2 depth range -1..1, other bits 0..1; returns out.
float *rdc_BuildProjection(float out[16], float tanHalfFov, float nearDistance, float farDistance, float aspect,
                           u32 flags);
// Styles and places the main window: full screen at the origin and topmost,
// or windowed and centred on the work area with its frame added; the
// placed rectangle (screen coordinates) goes to out when given.
void rdc_PlaceWindow(OrqWindow window, RdcRect *out, i32 width, i32 height, bool fullScreen, bool resizable);
// The window's client rectangle in screen coordinates.
void rdc_GetClientScreenRect(OrqWindow window, RdcRect *out);
// Whether a render pass draws a mesh-node item whose mesh has these flags.
bool rdc_PassAcceptsMesh(u32 meshFlags, i32 pass);
// Whether two materials draw alike (colours, programs, textures in use);
// specular, render mode, options and name are not compared.
bool rdc_MaterialsEqual(const Material *a, const Material *b);
// Whether two materials use the same flags, shading, textures and programs.
bool rdc_MaterialTexturesEqual(const Material *a, const Material *b);
// Keeps the strongest lights in the caller's table of count entries
// (influence and light side by side, zero-filled before a scan): the
// highest entry weaker than x takes the light.
void rdc_KeepStrongestLight(float influence[], void *lights[], i32 count, float x, void *light);
// Builds the palette of a skinned buffer: entry i is bone i's offset matrix
// followed by its current matrix, as three rows of four floats.
void rdc_BuildSkinPalette(RdcSkin *skin);

#endif
