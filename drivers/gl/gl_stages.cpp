// Texture stages of the OpenGL plug-in: which texture each unit binds, its
// wrap and filter modes and anisotropy, coordinate generation on the
// material's last stage, the texture environment of each stage, and the
// reset of every unit.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "gl_probe.h"
#include "gl_texture.h"

// Before the first BeginScene the default row filters linearly and every
// wrap row repeats.
GlStages gl_stages = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0, 0, 0, 0, 0, 0},
    0,
    {GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_LINEAR},
    {GL_LINEAR, GL_NEAREST, GL_LINEAR, GL_LINEAR},
    {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR},
    {GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT},
};

namespace {

// Coordinate generation by the flags' bits 8 to 11 (taken & 7); 0 none.
u32 texgenMode(u32 index)
{
    // Only three bits count, so 8 wraps to case 0. The result 0 for 5 to 7 makes gl_SetupTexgen
    // treat the stage as having no generation.
    switch (index & 7) {
    case 0: return GL_EYE_LINEAR;
    case 1: return gl_probe.reflectionMapMode;
    case 2: return gl_probe.normalMapMode;
    case 3: return GL_SPHERE_MAP;
    case 4: return GL_EYE_LINEAR;
    default: return 0;
    }
}

u32 stageCount(const u32 *flags) { return (*flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT; }

// The colour function of a combiner stage over one or two colour sources
// (source1 0: none).
void combineRgb(GLint function, GLint source0, GLint source1)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    // With no second source the old setting stays in GL. That does no harm because the callers
    // pass 0 only with GL_REPLACE, which reads source 0 alone.
    if (source1) {
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, source1);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    }
}

// The alpha function over source0 (with its operand) and source1's alpha
// (source1 0: none).
void combineAlpha(GLint function, GLint source0, GLint operand0, GLint source1)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, source0);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, operand0);
    if (source1) {
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, source1);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA);
    }
}

void combineAlphaModulate(void) { combineAlpha(GL_MODULATE, GL_TEXTURE, GL_SRC_ALPHA, GL_PREVIOUS_ARB); }

void callEnvList(i32 unit, u32 mode)
{
    // Unit 1 has its own block of 16 lists after the first, which the other units share: unit 1
    // with mode 3 calls base + 19. Nothing is called while there are no lists.
    if (gl_envLists)
        glCallList(gl_envLists + (unit == 1 ? 16u : 0u) + (mode & 15));
}

} // namespace

void gl_SelectUnit(i32 unit)
{
    if (gl_probe.multitextureActive && glActiveTextureARB)
        glActiveTextureARB(GL_TEXTURE0_ARB + (GLenum)unit);
}

// Passing null empties the unit. An index out of range is ignored.
void gl_BindStage(i32 unit, GlTexture *tex)
{
    if (unit < 0 || unit >= GL_MAX_STAGES)
        return;
    gl_SelectUnit(unit);
    if (GlTexture *old = gl_stages.texture[unit]) {
        // The old target is disabled by its own kind, since a 2D texture and its rectangle
        // successor have separate enables that could otherwise both stay on.
        glDisable(old->target);
        gl_ReleasePbufferTexture(old);
    }
    gl_stages.texture[unit] = tex;
    if (!tex)
        return;
    // A high-water mark: emptying a unit does not lower it, so gl_ResetStages still visits that
    // unit.
    if (gl_stages.inUse < (u32)unit + 1)
        gl_stages.inUse = (u32)unit + 1;
    glEnable(tex->target);
    glBindTexture(tex->target, tex->name);
    // A pbuffer's image attaches to the texture object bound at that moment, so this must come
    // after glBindTexture.
    gl_BindPbufferTexture(tex);
}

void gl_SetupTexgen(i32 unit, const u32 *flags)
{
    const u32 generation = (*flags & MATERIAL_TEXGEN_MASK) >> 8;
    const u32 mode = generation ? texgenMode(generation) : 0;
    // Generation applies to the last stage alone: with two textures only unit 1 gets it.
    if (generation && mode && stageCount(flags) == (u32)unit + 1) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, (GLint)mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, (GLint)mode);
        static const float kPlaneS[4] = {1, 0, 0, 0}, kPlaneT[4] = {0, 1, 0, 0};
        glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
        glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glMatrixMode(GL_TEXTURE);
        // Sphere mapping already yields coordinates in 0 to 1 and needs no scaling.
        if (mode == GL_SPHERE_MAP) {
            glLoadIdentity();
        } else {
            // Generated directions in -1..1 address the texture in 0..1.
            static const float kHalf[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
            // Gives s = 0.5x + 0.5 and t = 0.5 - 0.5y, so x = -1 maps to 0 and y = 1 maps to 0,
            // flipping the picture vertically.
            glLoadMatrixf(kHalf);
        }
        glMatrixMode(GL_MODELVIEW);
        gl_stages.texgen[unit] = generation;
    } else if (gl_stages.texgen[unit]) {
        // Runs only if the unit was recorded as generating, which spares the matrix switches for
        // ordinary stages.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        gl_stages.texgen[unit] = 0;
    }
}

// These settings live in the texture object, so tex must already be bound on the selected unit.
void gl_SetStageSampling(GlTexture *tex, const u32 *flags)
{
    // A texture with the driver option ignores the material's wrap bits and takes row 2, the clamp
    // row that gl_UpdateFilterTables fills.
    const u32 wrap = (tex->flags & TEX_DRIVER_OPTION) ? 2u : (*flags & MATERIAL_WRAP_MASK) >> MATERIAL_WRAP_SHIFT;
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_S, (GLint)gl_stages.wrap[wrap]);
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_T, (GLint)gl_stages.wrap[wrap]);
    if (tex->imageFormat == IMG_FORMAT_FLOAT)
        return;
    const u32 q = (*flags & MATERIAL_FILTER_MASK) >> 16;
    glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, (GLint)gl_stages.magnify[q]);
    // A mipmap filter on a texture without further levels would make it incomplete, so such
    // textures take the plain row.
    glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER,
                    (GLint)(tex->mipLevels ? gl_stages.minifyMip[q] : gl_stages.minify[q]));
    if (gl_renderDriver.maxAnisotropyLevel) {
        // Filter row 3 asks for anisotropy outright; row 0 follows the global flag.
        const bool anisotropic = q == 3 || (q == 0 && (gl_renderDriver.flags & RENDER_FLAG_ANISOTROPIC));
        const float level = anisotropic && gl_render ? (float)gl_render->maxAnisotropy : 1.0f;
        // GL rejects values below 1, so a level of 0 becomes 1, which means no anisotropy.
        glTexParameterf(tex->target, GL_TEXTURE_MAX_ANISOTROPY_EXT, level > 0.0f ? level : 1.0f);
    }
}

void gl_SetStageEnv(u32, i32 unit, u32 mode, bool alphaOption)
{
    // The first stage has no earlier texture stage to combine with and uses mode 0 whatever the
    // material asks.
    if (unit == 0)
        mode = 0;
    callEnvList(unit, mode);
    if (!gl_probe.combine)
        return;
    if (unit == 0 && alphaOption) {
        // Alpha comes from the vertex colour alone and the texture's alpha is ignored.
        combineAlpha(GL_REPLACE, GL_PRIMARY_COLOR_ARB, GL_SRC_ALPHA, 0);
    } else {
        combineAlphaModulate();
    }
}

void gl_SetStageCombiner(i32 combiner, i32 unit, const u32 *flags)
{
    // The value -1 leaves the stage's environment untouched.
    if (combiner == -1)
        return;
    if (combiner == 15) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        if (unit == 0) {
            combineRgb(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
            combineAlpha(GL_REPLACE, GL_TEXTURE, GL_SRC_ALPHA, 0);
        } else {
            combineRgb(GL_REPLACE, GL_PREVIOUS_ARB, 0);
            // Computes previous + (1 - texture) - 0.5. Unit 0 has passed its texture alpha on, so
            // 0.6 there and 0.3 here give 0.8, and equal alphas give 0.5.
            combineAlpha(GL_ADD_SIGNED_ARB, GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA, GL_PREVIOUS_ARB);
        }
        return;
    }
    if (combiner == 16) {
        if (!gl_probe.dot3)
            return;
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
        if (unit == 0) {
            // The dot product expands each component from 0..1 to -1..1 first, so a component of
            // 0.5 contributes nothing.
            combineRgb(GL_DOT3_RGB_ARB, GL_PRIMARY_COLOR_ARB, GL_TEXTURE);
            combineAlphaModulate();
        } else {
            combineRgb(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
        }
        return;
    }
    gl_SetStageEnv(stageCount(flags), unit, (*flags & MATERIAL_COMBINE_MASK) >> MATERIAL_COMBINE_SHIFT,
                   (*flags & MATERIAL_STAGE_OPTION) != 0);
}

void gl_SetupStage(i32 unit, GlTexture *tex, const u32 *flags, i32 combiner)
{
    if (unit < 0 || unit >= GL_MAX_STAGES)
        return;
    // The same texture skips binding, sampling and environment; only coordinate generation is set
    // again, as it depends on the material's flags. After gl_ResetStages the record is empty and a
    // texture takes the full path.
    if (tex == gl_stages.texture[unit]) {
        gl_SelectUnit(unit);
        gl_SetupTexgen(unit, flags);
        return;
    }
    gl_BindStage(unit, tex);
    if (!tex)
        return;
    gl_SetupTexgen(unit, flags);
    gl_SetStageSampling(tex, flags);
    gl_SetStageCombiner(combiner, unit, flags);
}

void gl_ResetStages(void)
{
    // Counts down so that unit 0 is the one left selected.
    for (i32 unit = (i32)gl_stages.inUse - 1; unit >= 0; unit--) {
        gl_SelectUnit(unit);
        if (GlTexture *tex = gl_stages.texture[unit]) {
            glDisable(tex->target);
            gl_ReleasePbufferTexture(tex);
        }
        gl_stages.texture[unit] = nullptr;
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        gl_stages.texgen[unit] = 0;
        callEnvList(unit, 0);
        if (gl_probe.combine)
            combineAlphaModulate();
    }
    gl_stages.inUse = 0;
    // The blend state and stage setup just changed, so the recorded flags and blend mode no longer
    // describe GL.
    gl_frame.lastFlags = -1;
    gl_frame.blendMode = -1;
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}

void gl_UpdateFilterTables(void)
{
    const u32 flags = gl_renderDriver.flags;
    gl_stages.magnify[0] = gl_stages.minify[0] = (flags & RENDER_FLAG_LINEAR_FILTER) ? GL_LINEAR : GL_NEAREST;
    gl_stages.minifyMip[1] = (flags & RENDER_FLAG_MIPMAPS) ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    // The probed clamp mode is preferred; plain GL_CLAMP stands in when there is none.
    gl_stages.wrap[2] = gl_probe.clampMode ? gl_probe.clampMode : (u32)GL_CLAMP;
    gl_stages.wrap[1] = GL_CLAMP;
}
