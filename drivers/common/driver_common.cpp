// The driver-side helpers that every renderer plug-in compiles; the window
// placement lives beside this file in win32/.
#include "driver_common.h"

#include "display_draw.h"
#include "render_state.h"

// Sets up display and viewport records after a mode change, builds projection and skinning
// matrices, and answers questions about passes, materials and lights for the renderer plug-ins.
// The viewport is derived from the display state, so the display is filled first. Both material
// comparisons end in one shared helper that relies on the flags having been compared already.
// Nothing is remembered between calls: results go into the caller's records.
void rdc_SetupBitmap(DisplayState *display, i32 width, i32 height, i32 bitsPerPixel)
{
    draw_SetupBitmap(display, width, height, bitsPerPixel);
}

Viewport *rdc_SetupViewport(Viewport *viewport, DisplayState *display, i32 width, i32 height, i32 bitsPerPixel)
{
    // The lines below read the display back, so this call has to come first. Taking the depth from
    // the display instead of the argument keeps the two records in step.
    rdc_SetupBitmap(display, width, height, bitsPerPixel);
    viewport->pixelBytes = display->bytesPerPixel;
    viewport->pixelBits = display->bitsPerPixel;
    viewport->x0 = (float)display->clipX0;
    viewport->y0 = (float)display->clipY0;
    viewport->x1 = (float)display->clipX1;
    viewport->y1 = (float)display->clipY1;
    viewport->nearZ = -1.0f;
    viewport->farZ = -65535.0f;
    return viewport;
}

// n cancels out of the two scale terms, leaving 1 / (t * a) and 1 / t: t 0.5 and a 2 give m[0] = 1
// and m[5] = 2. Even so n, t and a must not be zero, and with non-zero flags f must differ from n.
float *rdc_BuildProjection(float m[16], float t, float n, float f, float a, u32 flags)
{
    const float h = t * n;
    const float w = h * a;
    m[0] = 2.0f * n / (2.0f * w);
    m[5] = 2.0f * n / (2.0f * h);
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[1] = m[2] = m[3] = m[4] = m[6] = m[7] = m[12] = m[13] = 0.0f;
    m[11] = -1.0f;
    if (flags == 0) {
        m[10] = 0.0f;
        m[14] = 1.0f;
        m[15] = 1.0f;
    } else {
        // Depth runs backwards. With n 1 and f 3, a point at z -1 lands on 1 in both branches; one
        // at z -3 lands on -1 here and on 0 in the other branch.
        if (flags & 0x2) {
            m[10] = (n + f) / (f - n);
            m[14] = 2.0f * n * f / (f - n);
        } else {
            m[10] = n / (f - n);
            m[14] = n * f / (f - n);
        }
        m[15] = 0.0f;
    }
    return m;
}

bool rdc_PassAcceptsMesh(u32 flags, i32 pass)
{
    switch (pass) {
    case RENDER_PASS_UNSHADOWED: return !(flags & MESH_RECEIVES_SHADOWS);
    case RENDER_PASS_RECEIVERS:
    case RENDER_PASS_RECEIVER_BASE:
    case RENDER_PASS_RECEIVER_LIT: return (flags & MESH_RECEIVES_SHADOWS) != 0;
    case RENDER_PASS_STENCIL_MARK: return (flags & MESH_STENCIL_MARK) != 0;
    case RENDER_PASS_STENCIL_DRAW: return (flags & MESH_STENCIL_DRAW) != 0;
    default: return true;
    }
}

namespace {

// The number of texture slots a material's flags put in use.
u32 slotsInUse(const Material *m)
{
    // The three-bit field can hold up to 7, so the count is capped before it bounds a loop over
    // the texture slots.
    u32 n = (m->flags >> MATERIAL_TEXTURE_COUNT_SHIFT) & 7;
    return n < MATERIAL_SLOTS ? n : MATERIAL_SLOTS;
}

bool texturesAndProgramsEqual(const Material *a, const Material *b)
{
    if (a->vertexProgram != b->vertexProgram || a->pixelProgram != b->pixelProgram)
        return false;
    // Counting a's slots is enough because both callers have found the flags equal, and the count
    // is part of the flags.
    const u32 n = slotsInUse(a);
    for (u32 i = 0; i < n; i++)
        if (a->textures[i].handle != b->textures[i].handle)
            return false;
    return true;
}

bool bytesEqual(const u8 *a, const u8 *b, u32 n)
{
    for (u32 i = 0; i < n; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

bool rdc_MaterialsEqual(const Material *a, const Material *b)
{
    // The null test precedes the identity test, so two null materials do not count as equal.
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    return a->flags == b->flags && a->shading == b->shading && bytesEqual(a->ambient, b->ambient, 3) &&
           bytesEqual(a->emissive, b->emissive, 3) && bytesEqual(a->diffuse, b->diffuse, 3) &&
           a->opacity == b->opacity && a->shininess == b->shininess && a->specularLevel == b->specularLevel &&
           texturesAndProgramsEqual(a, b);
}

bool rdc_MaterialTexturesEqual(const Material *a, const Material *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    return a->flags == b->flags && a->shading == b->shading && texturesAndProgramsEqual(a, b);
}

void rdc_KeepStrongestLight(float influence[], void *lights[], i32 count, float x, void *light)
{
    // The comparison is strict: an equal influence displaces nothing, and a light of influence 0
    // finds no place in a zero-filled table.
    for (i32 i = count - 1; i >= 0; i--) {
        if (influence[i] < x) {
            influence[i] = x;
            lights[i] = light;
            return;
        }
    }
}

void rdc_BuildSkinPalette(RdcSkin *skin)
{
    if (!skin || skin->kind != RDC_SKINNED_KIND)
        return;
    for (u32 i = 0; i < skin->boneCount; i++) {
        // Both inputs keep their 3x3 part in rows at 0, 4 and 8 and their translation at 12 to 14,
        // while the palette puts the translation in the fourth column of its rows.
        const float *B = skin->boneMatrices[i];
        const float *O = skin->offsets[i];
        float *out = skin->palette[i];
        for (u32 j = 0; j < 3; j++) {
            for (u32 c = 0; c < 3; c++)
                out[4 * j + c] = B[4 * j] * O[c] + B[4 * j + 1] * O[4 + c] + B[4 * j + 2] * O[8 + c];
            out[4 * j + 3] = B[12 + j] + B[4 * j] * O[12] + B[4 * j + 1] * O[13] + B[4 * j + 2] * O[14];
        }
    }
}
