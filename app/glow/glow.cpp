// The glow filter: presets and kernel, the two render targets, the two
// separable blur passes that ping-pong between them, and the additive
// composite over the frame.
#include "glow.h"

#include "display.h"
#include "material.h"
#include "memory_interface.h"
#include "render_driver.h"
#include "render_system.h"
#include "shader_constant.h"
#include "system_context.h"
#include "texture.h"
#include "viewport.h"

#include <math.h>
#include <new>
#include <string.h>

namespace {

// The index in each name is the stage number. glow_Construct binds name j to offsets[j] or
// weights[j], so the names must match the variables in the shader script.
const char *const kOffsetNames[GLOW_STAGES] = {"offset0", "offset1", "offset2", "offset3"};
const char *const kWeightNames[GLOW_STAGES] = {"weight0", "weight1", "weight2", "weight3"};

// The corners' texture coordinates in quad_Build's vertex order (upper left,
// lower left, lower right, upper right): the picture upright, and the
// picture upside down (how the OpenGL renderer leaves a scene in a target).
const f32 kUpright[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
const f32 kFlipped[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

const u32 kBlendMask = MATERIAL_BLEND_MASK;

RenderDriver *driver() { return g_sys.render ? g_sys.render->driver : nullptr; }

bool isOpenGl()
{
    const RenderDriver *d = driver();
    return d && d->rendererKind == RENDERER_OPENGL;
}

// Either program is enough. The answer decides whether glow_DrawQuad leaves a batch's offsets and
// weights to the shader constants or writes them into the quad's corners.
bool hasProgram(const GlowFilter *g) { return g->material.vertexProgram || g->material.pixelProgram; }

// Sets bits 21 and 22, clears bit 23 and leaves all other flags as they were.
void setAdditive(Material *m) { m->flags = (m->flags & ~0x800000u) | 0x600000u; }

void setQuadUv(GlowQuad *q, const f32 (*uv)[2])
{
    // glow_CreateQuad can fail, so a filter may hold a quad without a polygon.
    if (!q->polygon)
        return;
    for (u32 i = 0; i < 4; i++)
        quad_SetUv(q->polygon, i, uv[i]);
}

// The material pointer leads back into the filter itself, so a filter must not be moved or copied
// bytewise once it is built.
void glow_InitElement(GlowTarget *t)
{
    memset((void *)&t->inlineMaterial, 0, sizeof t->inlineMaterial);
    t->material = &t->inlineMaterial;
}

// A new 4-vertex polygon laid out in the format, the filter's to free.
Polygon *glow_CreateQuad(u32 format)
{
    Polygon *p = (Polygon *)g_sys.memory->Alloc(sizeof(Polygon));
    if (!p)
        return nullptr;
    memset((void *)p, 0, sizeof *p);
    // A result of 0 counts as failure. The bare structure is then freed and the caller gets null,
    // which the drawing code checks for.
    if (polygon_Layout(p, 4, format, nullptr) == 0) {
        g_sys.memory->Free(p);
        return nullptr;
    }
    return p;
}

void glow_InitBuffer(GlowQuad *q)
{
    q->polygon = glow_CreateQuad(GLOW_QUAD_FORMAT);
    q->external = false;
}

// An external polygon is only forgotten, not freed. Clearing the pointer makes a second call
// harmless.
void glow_FreeBuffer(GlowQuad *q)
{
    if (q->polygon && !q->external) {
        polygon_FreeStorage(q->polygon);
        g_sys.memory->Free(q->polygon);
    }
    q->polygon = nullptr;
}

// Clears the bound target to transparent black with the far depth.
void clearTarget()
{
    RenderDriver *d = driver();
    const u8 black[4] = {0, 0, 0, 0};
    if (d && d->Clear)
        d->Clear(black, 0.0f, nullptr, 3);
}

// Width over height, 1.333 for 1024 by 768. Without a display or with height 0 it is 1, which
// avoids a division by zero.
f32 displayAspect()
{
    const DisplayState *ds = g_sys.display;
    return ds && ds->height > 0 ? (f32)ds->width / (f32)ds->height : 1.0f;
}

// A null record stands for the window, hence the fall back to the display's proportions.
f32 targetAspect(const TextureRecord *t) { return t && t->height ? (f32)t->width / (f32)t->height : displayAspect(); }

} // namespace

void GlowFilter::Destroy(u32 flags) { glow_Delete(this, flags); }

void GlowFilter::Update() {}

// The order matters: the stage count is settled first because glow_BuildKernel pads to it and
// glow_CreateTargets fills texture slots by it, and the preset comes before the kernel that is
// computed from its parameters.
GlowFilter *glow_Construct(GlowFilter *glow, i32 preset, const char *shaderFile)
{
    // Every field zero, the Shader base built, then the filter's table.
    memset((void *)glow, 0, sizeof *glow);
    shader_Construct(glow);
    new (glow) GlowFilter;
    for (GlowTarget &t : glow->targets)
        glow_InitElement(&t);
    for (GlowQuad &q : glow->quads)
        glow_InitBuffer(&q);

    RenderDriver *d = driver();
    // Returning here leaves tapCount and passCount at 0 and the targets without textures, but the
    // quads already exist, so glow_Destruct is still needed.
    if (!d || d->textureUnits < GLOW_STAGES) {
        glow->stageCount = 1;
        return glow;
    }
    glow->stageCount = GLOW_STAGES;
    if (shaderFile) {
        // shader_Load reports success with 0.
        if (shader_Load(glow, shaderFile, false) == 0) {
            // The constants are registered once, with the addresses of the filter's own arrays.
            // The passes and the composite later rewrite those arrays and register nothing again.
            for (i32 j = 0; j < GLOW_STAGES; j++)
                shader_AddConstant(&glow->vertexConstants, kOffsetNames[j], j, glow->offsets[j], 1);
            // Blanks the entry after the last one without raising the count.
            memset(&glow->vertexConstants.entries[glow->vertexConstants.count], 0, sizeof(ProgramBinding));
            for (i32 j = 0; j < GLOW_STAGES; j++)
                shader_AddConstant(&glow->pixelConstants, kWeightNames[j], j, glow->weights[j], 1);
            memset(&glow->pixelConstants.entries[glow->pixelConstants.count], 0, sizeof(ProgramBinding));
            shader_Apply(glow);
        } else {
            glow->stageCount = 1;
        }
    }
    // A script that loaded without a program leaves the filter inert too.
    if (!hasProgram(glow))
        glow->stageCount = 1;

    glow->preset = preset;
    // A preset outside 0 to 6 gives size 0, and since kernelSize is still 0 from the memset, the
    // filter ends up with no targets and no taps.
    const i32 size = glow_SetPreset(glow);
    glow->tapCount = glow_BuildKernel(glow);
    glow_CreateTargets(glow, size, size);
    for (auto &w : glow->weights)
        w[0] = w[1] = w[2] = w[3] = 1.0f;

    // render cannot be null here, because driver() found a driver through it above.
    const Viewport &vp = g_sys.render->viewport;
    for (i32 k = 0; k < 2; k++) {
        GlowQuad &q = glow->quads[k];
        Material *m = glow->targets[k].material;
        if (glow->stageCount > 1)
            shader_SetupMaterial(glow, m);
        material_Prepare(m);
        material_LoadOwnTextures(m);
        m->flags |= 0x1;
        if (!q.polygon)
            continue;
        // Quad k shows target k, so drawing quad src in a blur pass samples the source target.
        q.polygon->material = m;
        // White in the diffuse and the specular bank.
        for (u32 v = 0; v < 8; v++)
            q.polygon->colours[v] = 0xffffffffu;
        quad_Build(q.polygon, &vp.x0, &vp.x1, 1);
        if (isOpenGl())
            setQuadUv(&q, kUpright);
        // Only a quad drawn with a program is converted. Otherwise the corners stay as quad_Build
        // placed them.
        if (hasProgram(glow))
            polygon_ToDeviceCoords(q.polygon);
    }
    return glow;
}

// Textures go first, while the material pointers are still set, and the Shader base goes last. The
// filter's own memory is not freed here.
void glow_Destruct(GlowFilter *glow)
{
    for (GlowTarget &t : glow->targets)
        if (t.material)
            material_FreeTextures(t.material);
    shader_Release(glow);
    for (GlowTarget &t : glow->targets)
        t.material = nullptr;
    for (GlowQuad &q : glow->quads)
        glow_FreeBuffer(&q);
    shader_Destruct(glow);
}

void glow_Delete(GlowFilter *glow, u32 flags)
{
    // Bit 0 may be set only for a filter that was allocated from g_sys.memory.
    glow_Destruct(glow);
    if (flags & 0x1)
        g_sys.memory->Free(glow);
}

// Fills in the kernel parameters for g->preset and returns the target's edge length for
// glow_CreateTargets. It does not rebuild the kernel, so glow_BuildKernel has to follow for a
// change to reach the taps.
i32 glow_SetPreset(GlowFilter *g)
{
    struct Preset {
        f32 sharpness0, amplitude0, sharpness1, amplitude1;
        i32 gaussians, kernelSize;
        f32 strength;
        i32 size;
        bool keepSecond; // the second gaussian is left as it was
    };
    static const Preset kPresets[7] = {
        {0.18f, 0.06f, 4.5f, 0.11f, 2, 27, 0.9f, 128, false}, {0.25f, 0.06f, 3.0f, 0.15f, 2, 17, 1.6f, 512, false},
        {0.5f, 0.55f, 0.0f, 0.0f, 1, 28, 0.379f, 256, true},  {0.18f, 0.24f, 4.5f, 0.41f, 2, 44, 0.2f, 256, false},
        {0.2f, 0.3f, 4.5f, 0.11f, 1, 28, 0.33f, 256, false},  {0.11f, 0.1f, 4.5f, 0.11f, 2, 21, 0.9f, 256, false},
        {0.09f, 0.3f, 4.5f, 0.11f, 1, 28, 0.9f, 256, false},
    };
    g->passCount = 2;
    g->angleOffset = 0.0f;
    g->pruneSmallTaps = 0;
    // The scaling applies to the strength already present: 0.36 becomes 0.144, and a further call
    // scales it again.
    if (g->preset < 0 || g->preset >= 7) {
        // Later presets keep the parameters and only scale the strength.
        g->strength *= 0.4f;
        return 0;
    }
    const Preset &p = kPresets[g->preset];
    g->sharpness0 = p.sharpness0;
    g->amplitude0 = p.amplitude0;
    if (!p.keepSecond) {
        g->sharpness1 = p.sharpness1;
        g->amplitude1 = p.amplitude1;
    }
    g->gaussianCount = p.gaussians;
    g->kernelSize = p.kernelSize;
    // The table's strengths are scaled on the way in, so preset 0 runs at 0.9 * 0.4 = 0.36.
    g->strength = p.strength * 0.4f;
    g->pruneSmallTaps = g->preset == 1 ? 1 : 0;
    return p.size;
}

// Samples one or two gaussians around the kernel's centre. For preset 0, half is 13 and x runs
// from -13.01 to 12.99; the middle tap weighs about 0.06 + 0.11 = 0.17 and the first about 0.051.
i32 glow_BuildKernel(GlowFilter *g)
{
    i32 n = 0;
    const f32 half = (f32)(g->kernelSize - 1) * 0.5f;
    // Dividing by the squared half width makes sharpness independent of kernel size. A kernel of
    // one tap has half 0, so 1 is used to avoid dividing by zero.
    const f32 half2 = half > 0.0f ? half * half : 1.0f;
    for (i32 i = 0; i < g->kernelSize && n < GLOW_MAX_TAPS; i++) {
        const f32 x = (f32)i - half - 0.01f;
        f32 weight, offset;
        if (g->preset == 2) {
            static const f32 kPhase[3] = {0.0f, 2.0f, 4.0f};
            // The phase gathers taps in threes, one texel apart, with groups starting nine texels
            // apart: for 28 taps the offsets begin -40.53, -39.53, -38.53, then -31.53.
            offset = 3.0f * x - kPhase[i % 3];
            weight = g->amplitude0 * expf(-g->sharpness0 * x * x / half2);
        } else {
            weight = 0.0f;
            if (g->gaussianCount >= 1)
                weight += g->amplitude0 * expf(-g->sharpness0 * x * x / half2);
            if (g->gaussianCount >= 2)
                weight += g->amplitude1 * expf(-g->sharpness1 * x * x / half2);
            offset = x;
        }
        // n advances only for a tap that is kept, so dropped taps leave no gaps.
        if (!g->pruneSmallTaps || (g->gaussianCount >= 1 && weight > 0.01f))
            g->taps[n++] = GlowTap{offset, 0.0f, weight};
    }
    const i32 stages = g->stageCount > 0 ? g->stageCount : 1;
    // Zero taps fill the last batch: 27 taps become 28 with four stages. The limit of 64 is itself
    // a multiple of four, so it cannot cut a batch short.
    while (n % stages != 0 && n < GLOW_MAX_TAPS)
        g->taps[n++] = GlowTap{0.0f, 0.0f, 0.0f};
    return n;
}

void glow_CreateTargets(GlowFilter *g, i32 w, i32 h)
{
    RenderDriver *d = driver();
    // Without a size the materials and texel sizes stay untouched, which also avoids dividing by
    // zero below.
    if (w <= 0 || h <= 0)
        return;
    for (i32 k = 0; k < 2; k++) {
        Material *m = g->targets[k].material;
        memset(m->ambient, 0, 3);
        memset(m->diffuse, 255, 3);
        m->opacity = 255;
        m->shading = 5;
        m->flags &= ~0xeu;
        m->flags = (m->flags & ~0x40000u) | 0x80000u;
        texture_CreateRenderTarget(m, (u32)w, (u32)h, k == 0 ? 0x4001u : 0x1u);
        // With these program kinds one texture slot serves all taps. Otherwise each stage gets its
        // own slot holding a copy of the same target's record, and the texture count is set to
        // match.
        const bool oneStage =
            d && (d->pixelLanguage == PROGRAM_ARB || d->pixelLanguage == PROGRAM_GLSL || d->pixelShaderLevel >= 0x200);
        if (oneStage) {
            m->flags = (m->flags & ~0xc0u) | 0x20u;
        } else {
            for (i32 s = 1; s < g->stageCount && s < MATERIAL_SLOTS; s++)
                m->textures[s] = m->textures[0];
            m->flags = (m->flags & ~(u32)MATERIAL_TEXTURE_COUNT_MASK) | ((u32)g->stageCount << 5);
        }
        setAdditive(m);
        m->flags |= 0x1;
        m->flags &= ~0xf000u;
    }
    // Taps are measured in texels and these factors turn them into texture coordinates, 0.0078125
    // per texel for a target 128 wide.
    g->texelU = 1.0f / (f32)w;
    g->texelV = 1.0f / (f32)h;
    // OpenGL lines up pixel and texel centres, so the composite needs no half-texel shift there.
    const bool glPrograms = d && (d->vertexLanguage == PROGRAM_ARB || d->vertexLanguage == PROGRAM_GLSL);
    g->halfTexelU = glPrograms ? 0.0f : g->texelU * 0.5f;
    g->halfTexelV = glPrograms ? 0.0f : g->texelV * 0.5f;
}

void glow_Begin(GlowFilter *g, bool flipped)
{
    // Saved before the target changes; glow_End returns to it and glow_Composite clears it.
    g->previousTarget = renderSystem_GetRenderTarget();
    if (isOpenGl())
        for (GlowQuad &q : g->quads)
            setQuadUv(&q, flipped ? kFlipped : kUpright);
    renderSystem_ResetFrame();
    // The scene uses the window's proportions although the target is square. It is squeezed here
    // and regains its shape when the composite stretches it over the viewport.
    viewport_SetRenderTarget(&g_sys.render->viewport, &g->targets[0].material->textures[0], displayAspect(), 0);
    clearTarget();
}

void glow_End(GlowFilter *g, bool composite)
{
    RenderDriver *d = driver();
    // Only the depth bit is remembered, so afterwards it is set again only if it was set before.
    const u32 depth = d ? d->flags & RENDER_FLAG_DEPTH : 0;
    if (d)
        d->flags &= ~(u32)RENDER_FLAG_DEPTH;
    // With two passes, pass 0 blurs target 0 into target 1 at angle 0 and pass 1 blurs target 1
    // back into target 0 at 90 degrees. The composite reads target 0, so the pass count must be
    // even.
    for (i32 p = 0; p < g->passCount; p++)
        glow_BlurPass(g, p % 2, (p + 1) % 2, (f32)p * 3.14159265358979f / (f32)g->passCount + g->angleOffset,
                      g->strength);
    if (d)
        d->flags |= depth;
    // Without composite the last pass's target stays bound and previousTarget stays set.
    if (composite) {
        viewport_SetRenderTarget(&g_sys.render->viewport, g->previousTarget, targetAspect(g->previousTarget), 0);
        glow_Composite(g);
    }
}

void glow_BlurPass(GlowFilter *g, i32 src, i32 dst, f32 angle, f32 strength)
{
    const f32 c = cosf(angle), s = sinf(angle);
    TextureRecord *target = &g->targets[dst].material->textures[0];
    viewport_SetRenderTarget(&g_sys.render->viewport, target, targetAspect(target), 0);
    clearTarget();
    Material *m = g->targets[src].material;
    // The first batch must replace what is in the target, so blending is off until the second one.
    m->flags &= ~kBlendMask;
    material_Prepare(m);
    material_LoadOwnTextures(m);
    m->flags |= 0x1;
    const i32 stages = g->stageCount > 0 ? g->stageCount : 1;
    // One quad covers as many taps as there are stages: 28 taps with four stages take seven
    // batches.
    for (i32 k = 0; k < g->tapCount; k += stages) {
        renderSystem_ResetFrame();
        // Later batches add to what the first one wrote.
        if (k == stages) {
            setAdditive(m);
            material_Prepare(m);
        }
        for (i32 j = 0; j < stages && j < GLOW_STAGES; j++) {
            const GlowTap &t = g->taps[k + j < GLOW_MAX_TAPS ? k + j : GLOW_MAX_TAPS - 1];
            const f32 w = strength * t.weight;
            g->weights[j][0] = g->weights[j][1] = g->weights[j][2] = g->weights[j][3] = w;
            // Rotates the point (offset, 0) by the pass's angle. At angle 0 only u moves, at 90
            // degrees practically only v.
            g->offsets[j][0] = (c * t.offset - s * 0.0f) * g->texelU;
            g->offsets[j][1] = (s * t.offset + c * 0.0f) * g->texelV;
            g->offsets[j][2] = 0.0f;
            g->offsets[j][3] = 0.0f;
        }
        glow_DrawQuad(g, src);
        // Each batch is rendered before the next begins, because all batches share the same
        // polygon and the same weight and offset arrays.
        renderSystem_RenderFrame();
    }
}

void glow_DrawQuad(GlowFilter *g, i32 which)
{
    // which is 0 or 1 for a blur source. 2 means the composite, which also uses quad 0 but keeps
    // the texture coordinates already set on it.
    GlowQuad &q = g->quads[which % 2];
    Polygon *p = q.polygon;
    if (!p)
        return;
    if (!hasProgram(g)) {
        // The fixed pipeline has no constants: each corner carries its
        // stage's offset in its coordinates and its weight in its colour.
        for (u32 k = 0; k < 4; k++) {
            if (which != 2 && p->uvSets && p->uvSets[0]) {
                p->uvSets[0][k][0] = kUpright[k][0] + g->offsets[k][0];
                p->uvSets[0][k][1] = kUpright[k][1] + g->offsets[k][1];
            }
            u8 rgba[4];
            for (u32 c = 0; c < 4; c++) {
                const f32 v = g->weights[k][c] * 255.0f;
                // Clamped before the cast, since a float outside the byte's range has no defined
                // conversion. A weight of 0.0612 gives 15.6 and is stored as 15.
                rgba[c] = (u8)(v <= 0.0f ? 0.0f : v >= 255.0f ? 255.0f : v);
            }
            memcpy(&p->colours[k], rgba, 4);
        }
    }
    frame_AddPolygon(p, 0);
}

void glow_Composite(GlowFilter *g)
{
    renderSystem_ResetFrame();
    for (auto &o : g->offsets) {
        o[0] = g->halfTexelU;
        o[1] = g->halfTexelV;
        o[2] = o[3] = 0.0f;
    }
    // Only the first stage counts, so the blurred picture is added once at full weight instead of
    // once per stage.
    for (i32 j = 0; j < GLOW_STAGES; j++)
        for (i32 c = 0; c < 4; c++)
            g->weights[j][c] = j == 0 ? 1.0f : 0.0f;
    setAdditive(g->targets[0].material);
    // Reads previousTarget to choose the orientation, which is why the field is cleared only at
    // the end.
    if (isOpenGl())
        setQuadUv(&g->quads[0], g->previousTarget ? kFlipped : kUpright);
    glow_DrawQuad(g, 2);
    g->previousTarget = nullptr;
}

// Slots count from 1, so slot 1 is textures[0], and a slot out of range is ignored. The record is
// copied by plain assignment, so both copies refer to the same underlying texture.
void material_SetTexture(Material *m, const TextureRecord *texture, i32 slot)
{
    if (!m || slot < 1 || slot > MATERIAL_SLOTS)
        return;
    if (texture)
        m->textures[slot - 1] = *texture;
    else
        memset(&m->textures[slot - 1], 0, sizeof m->textures[slot - 1]);
}
