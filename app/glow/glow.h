// The glow filter ("Bloom"): the page's scene is drawn into a small square
// render target, blurred there by a horizontal and a vertical pass that
// ping-pong between two targets with a kernel of up to 64 taps, and laid
// additively over the real frame. The filter is a shader object made from
// the script media/glow.xml, whose vertex program reads per-tap texture
// offsets "offset0".."offset3" and whose pixel program reads per-tap
// weights "weight0".."weight3".
#ifndef HALCYRA_GLOW_H
#define HALCYRA_GLOW_H

#include "polygon.h"
#include "shader.h"

#define GLOW_MAX_TAPS 64
#define GLOW_STAGES 4
#define GLOW_QUAD_FORMAT 0x24d2 // XYZ | NORMAL | DIFFUSE | SPECULAR | TEX4 | INDEX
#define GLOW_SCRIPT "glow.xml"

// One of the two screen quads that cover the viewport.
struct GlowQuad {
    Polygon *polygon;
    bool external; // the polygon is not the filter's to free
};

// One of the two render targets: the material in use and the filter's own.
struct GlowTarget {
    Material *material;
    Material inlineMaterial;
};

struct GlowTap {
    f32 offset; // texels along the pass's direction
    f32 zero;
    f32 weight;
};

class GlowFilter : public Shader {
public:
    // Destroys the filter; with bit 0 of flags also frees its memory.
    void Destroy(u32 flags) override;
    void Update() override;

    GlowQuad quads[2];
    GlowTarget targets[2];
    alignas(16) f32 weights[GLOW_STAGES][4]; // pixel constants, one per stage
    alignas(16) f32 offsets[GLOW_STAGES][4]; // vertex constants, one per stage
    GlowTap taps[GLOW_MAX_TAPS];
    i32 tapCount;
    f32 sharpness0, amplitude0, sharpness1, amplitude1;
    i32 gaussianCount;  // 1 or 2
    i32 kernelSize;     // taps before pruning
    f32 strength;       // weight scale of the blur passes (the main loop sets it per page)
    i32 pruneSmallTaps; // drop taps of weight 0.01 and less
    i32 preset;
    i32 passCount;                 // 2: along x, then along y
    f32 angleOffset;               // radians added to every pass's direction
    TextureRecord *previousTarget; // current before glow_Begin; null: the window
    f32 texelU, texelV;            // 1 / target width, 1 / target height
    f32 halfTexelU, halfTexelV;    // half texels for the composite, or 0
    i32 stageCount;                // 4, or 1 when the filter is inert
};

// Builds the filter in place for the preset, with its programs from the
// shader script (null: none). Without 4 texture units it stays inert
// (stageCount 1, no program, no targets).
GlowFilter *glow_Construct(GlowFilter *glow, i32 preset, const char *shaderFile);
void glow_Destruct(GlowFilter *glow);
// glow_Destruct, and with bit 0 of flags frees the filter's memory.
void glow_Delete(GlowFilter *glow, u32 flags);
// Redirects drawing into target 0. flipped: the scene drawn there comes out
// upside down on the OpenGL renderer.
void glow_Begin(GlowFilter *glow, bool flipped);
// Blurs target 0, restores the previous target and, with composite, queues
// the blurred picture over the frame.
void glow_End(GlowFilter *glow, bool composite);

// The preset's parameters; the render-target size in pixels (0 for 7 and up).
i32 glow_SetPreset(GlowFilter *glow);
// The taps of the preset's kernel, padded with zero taps to a multiple of
// stageCount; returns the padded count.
i32 glow_BuildKernel(GlowFilter *glow);
void glow_CreateTargets(GlowFilter *glow, i32 width, i32 height);
// One blur pass from target source into target destination along the angle.
void glow_BlurPass(GlowFilter *glow, i32 source, i32 destination, f32 angle, f32 strength);
void glow_DrawQuad(GlowFilter *glow, i32 which);
void glow_Composite(GlowFilter *glow);

// Copies the texture record into the material's texture slot (1 to 6), or
// clears the slot for null.
void material_SetTexture(Material *m, const TextureRecord *texture, i32 slot);

#endif
