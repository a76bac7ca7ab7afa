// Scene control of the OpenGL plug-in: BeginScene and EndScene, SetState,
// Clear with the cropped background picture, ReadBuffer, the viewport and
// the two 2D projections.
#include "rdc_windows.h"
#include <GL/glew.h>

#include "gl_probe.h"
#include "gl_render_list.h"
#include "gl_texture.h"

// Opens and closes a scene, clears the surface, reads pixels back and sets up viewport and 2D
// projection. gl_SetState issues no GL calls: it records flags and the depth function, which
// gl_BeginScene turns into GL tests and gl_Clear consults when choosing the buffers to clear.
// Sizes come from the active render target if there is one, otherwise from the display. The shared
// gl_frame holds the depth function and the record of the last material, which is emptied at both
// ends of a scene and before the background is drawn.
GlFrame gl_frame = {GL_GEQUAL, 1, -1, nullptr, -1, 0, 0, 0};

void gl_MarkViewportDirty(void) { gl_frame.viewportDirty = 1; }

void gl_TargetSize(i32 *width, i32 *height)
{
    if (GlTexture *t = gl_ActiveTarget()) {
        *width = t->width;
        *height = t->height;
    } else {
        *width = gl_display->width;
        *height = gl_display->height;
    }
}

// Both modes give the same matrix for a non-empty surface, with y running downwards, and leave the
// modelview matrix current and set to identity. Whatever was in the modelview matrix is lost.
void gl_SetProjection2D(i32 mode)
{
    i32 w, h;
    gl_TargetSize(&w, &h);
    glMatrixMode(GL_PROJECTION);
    if (mode == 0) {
        glLoadIdentity();
        // Near 1 and far -1 make the z scale -2 / (-1 - 1) = 1, so z is unchanged here as well.
        glOrtho(0.0, (double)w, (double)h, 0.0, 1.0, -1.0);
    } else {
        // Pixels from the upper-left corner; z passes through unchanged.
        float m[16] = {0};
        // At width 640, x = 0 lands on -1 and x = 640 on 640 * 2 / 640 - 1 = 1. A zero size is
        // taken as 1 to avoid dividing by zero.
        m[0] = 2.0f / (float)(w ? w : 1);
        m[5] = -2.0f / (float)(h ? h : 1);
        m[10] = 1.0f;
        m[12] = -1.0f;
        m[13] = 1.0f;
        m[15] = 1.0f;
        glLoadMatrixf(m);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void gl_SetViewport(void)
{
    if (GlTexture *t = gl_ActiveTarget()) {
        glViewport(0, 0, t->width, t->height);
    } else {
        // Only the window has an origin offset; a render target is drawn from its own corner.
        const i32 *origin = gl_ViewportOrigin();
        glViewport(origin[0], origin[1], gl_display->width, gl_display->height);
    }
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gl_SetProjection2D(0);
    // Rows are uploaded without padding. At GL's default alignment of 4, a 5-pixel RGB row of 15
    // bytes would be read as 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glAlphaFunc(GL_GREATER, 0.5f);
}

u32 gl_DepthFunctionFor(i32 code)
{
    static const u32 kFunctions[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // Codes are one-based, so 7 gives GL_GEQUAL. A code outside 1 to 8 keeps the function already
    // in force.
    return code >= 1 && code <= 8 ? kFunctions[code - 1] : gl_frame.depthFunction;
}

void gl_ResetMaterialState(void)
{
    gl_frame.lastMaterial = nullptr;
    gl_frame.lastFlags = -1;
}

// Returns 1 when the state was taken and 0 for an unknown id or an unsupported multitexture
// request, which leaves the flags as they were.
i32 ORQ_CALL gl_SetState(i32 id, i32 value)
{
    auto setFlag = [](u32 bit, bool on) {
        if (on)
            gl_renderDriver.flags |= bit;
        else
            gl_renderDriver.flags &= ~bit;
    };
    switch (id) {
    case RENDER_STATE_FOG: setFlag(RENDER_FLAG_FOG, value != 0); return 1;
    case RENDER_STATE_DEPTH: setFlag(RENDER_FLAG_DEPTH, value != 0); return 1;
    case RENDER_STATE_DEPTH_FUNC: gl_frame.depthFunction = gl_DepthFunctionFor(value); return 1;
    case RENDER_STATE_STENCIL: setFlag(RENDER_FLAG_STENCIL, value != 0); return 1;
    case RENDER_STATE_MULTITEXTURE:
        if (!(gl_renderDriver.caps & RENDER_CAP_MULTITEXTURE))
            return 0;
        setFlag(RENDER_FLAG_MULTITEXTURE, value != 0);
        // gl_SelectUnit tests this field, so while it is off unit changes do nothing and stage
        // calls land on the unit already active.
        gl_probe.multitextureActive = value != 0;
        return 1;
    default: return 0;
    }
}

void ORQ_CALL gl_BeginScene(void)
{
    // A second call inside an open scene does nothing. If the context cannot be made current, the
    // scene stays closed.
    if ((gl_display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN) || gl_MakeCurrent() != 0)
        return;
    const u32 flags = gl_renderDriver.flags;
    gl_SetViewport();
    gl_frame.viewportDirty = 0;
    gl_UnbindPrograms();
    gl_ResetStages();
    gl_ResetMaterialState();
    gl_ForgetClipPlane();
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_CULL_FACE);
    if (gl_probe.lodBias && gl_render)
        glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, gl_render->lodBias);
    if (gl_probe.separateSpecular)
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    if (flags & RENDER_FLAG_DEPTH) {
        glEnable(GL_DEPTH_TEST);
        // gl_EndScene turns depth writes off, so they have to be turned on again for each scene.
        glDepthMask(GL_TRUE);
        glDepthFunc(gl_frame.depthFunction);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    if (flags & RENDER_FLAG_STENCIL) {
        glEnable(GL_STENCIL_TEST);
        // The test passes everywhere and keeps the stored values, so ordinary drawing leaves the
        // stencil counts alone.
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    if (flags & RENDER_FLAG_DITHER)
        glEnable(GL_DITHER);
    else
        glDisable(GL_DITHER);
    // Changes to the filter and mipmap flags reach the sampling tables here, once per scene.
    gl_UpdateFilterTables();
    gl_display->runtimeFlags |= DISPLAY_RUN_SCENE_OPEN;
}

void ORQ_CALL gl_EndScene(void)
{
    if (gl_MakeCurrent() == 0) {
        gl_ResetStages();
        gl_UnbindPrograms();
        gl_ResetMaterialState();
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DITHER);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        if (gl_probe.separateSpecular)
            glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    }
    // Cleared even when the context could not be made current; otherwise the next gl_BeginScene
    // would return at once.
    gl_display->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
}

namespace {

// The background picture over the viewport, cropped to keep its proportions.
void drawBackground(const u8 *colour, GlTexture *tex)
{
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    gl_UnbindPrograms();
    gl_ResetStages();
    gl_ResetMaterialState();
    gl_SetProjection2D(1);
    gl_BindStage(0, tex);
    glShadeModel(GL_FLAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint clamp = (GLint)(gl_probe.clampMode ? gl_probe.clampMode : (u32)GL_CLAMP);
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_S, clamp);
    glTexParameteri(tex->target, GL_TEXTURE_WRAP_T, clamp);

    const Viewport &vp = gl_render->viewport;
    // The viewport's far edges are inclusive, so 0 to 639 becomes a quad from 0 to 640.
    const float x0 = vp.x0, y0 = vp.y0, x1 = vp.x1 + 1.0f, y1 = vp.y1 + 1.0f;
    const bool rectangle = tex->target == GL_TEXTURE_RECTANGLE_ARB;
    // Rectangle textures are addressed in texels, the other kinds from 0 to 1.
    const float sExtent = rectangle ? (float)tex->width : 1.0f, tExtent = rectangle ? (float)tex->height : 1.0f;
    // A square texture holds a 4:3 picture.
    const float m = tex->width == tex->height ? 0.75f : (float)tex->height / (float)tex->width;
    const float d = (vp.x1 - vp.x0) / (vp.y1 - vp.y0);
    float s0 = 0.0f, s1 = sExtent, t0 = 0.0f, t1 = tExtent;
    if (!(gl_render->flags & RENDER_CROP_BACKGROUND_VERT)) {
        // Trims the sides equally. A 16:9 picture (m = 0.5625) in a 4:3 view (d = 1.333) gives m *
        // d = 0.75 and o = 0.125, so s runs from 0.125 to 0.875.
        const float o = (1.0f - m * d) * sExtent * 0.5f;
        s0 = o;
        s1 = sExtent - o;
    } else {
        // Trims top and bottom instead. With m = 0.75 and d = 1.778, m * d = 1.333 and u = 0.125.
        const float u = (1.0f - 1.0f / (m * d)) * tExtent * 0.5f;
        t0 = u;
        t1 = tExtent - u;
    }
    if (colour)
        glColor4ub(colour[0], colour[1], colour[2], 255);
    else
        glColor4ub(255, 255, 255, 255);
    if (gl_ActiveTarget()) {
        const float t = t0;
        t0 = t1;
        t1 = t;
    }
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, 0.5f);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, 0.5f);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, 0.5f);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, 0.5f);
    glEnd();
    glDisable(tex->target);
    gl_SetProjection2D(1);
}

} // namespace

i32 ORQ_CALL gl_Clear(const u8 *colour, float depth, TextureRecord *background, u32)
{
    if (gl_MakeCurrent() != 0)
        return 0;
    GlTexture *tex = gl_TextureOf(background);
    glEnable(GL_DEPTH_TEST);
    // glClear obeys the depth mask, which gl_EndScene leaves off; without this line the depth
    // clear would do nothing.
    glDepthMask(GL_TRUE);
    glClearDepth(depth);
    glClearStencil(0);
    GLbitfield bits = 0;
    // With a background picture the colour is not cleared to but handed to drawBackground, which
    // multiplies the picture by it.
    if (colour && !tex) {
        glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 0.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (gl_renderDriver.flags & RENDER_FLAG_DEPTH)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (gl_renderDriver.flags & RENDER_FLAG_STENCIL)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (bits)
        glClear(bits);
    // Has to follow glClear, because drawBackground switches depth writes off.
    if (tex && gl_render)
        drawBackground(colour, tex);
    return 1;
}

i32 ORQ_CALL gl_ReadBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out)
{
    if (gl_MakeCurrent() != 0)
        return -2;
    // Float depth is read only on this vendor; the integer kind has no such condition.
    if (kind == RENDER_READ_DEPTH && gl_probe.vendorId != GL_VENDOR_ATI)
        return -2;
    GLenum format, type;
    switch (kind) {
    case RENDER_READ_COLOUR: format = GL_RGBA, type = GL_UNSIGNED_BYTE; break;
    case RENDER_READ_DEPTH: format = GL_DEPTH_COMPONENT, type = GL_FLOAT; break;
    case RENDER_READ_DEPTH_INT:
        format = GL_DEPTH_COMPONENT;
        // The caller's buffer needs two bytes per pixel for a 16-bit depth buffer and four
        // otherwise.
        type = gl_render && gl_render->viewport.depthBits == 16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        break;
    case RENDER_READ_STENCIL: format = GL_STENCIL_INDEX, type = GL_UNSIGNED_BYTE; break;
    default: return -2;
    }
    // Rows are written without padding: three 16-bit values take 6 bytes, not 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glRasterPos2i(0, 0);
    // The caller counts y from the top and GL from the bottom: with a display height of 480, y =
    // 10 and height = 20 start at row 450. Rows arrive bottom row first.
    glReadPixels(x, gl_display->height - y - height, width, height, format, type, out);
    return 0;
}
