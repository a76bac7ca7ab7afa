// Render targets of the OpenGL plug-in: a framebuffer object with the
// texture attached (and a 24-bit depth renderbuffer when asked), a WGL
// pbuffer bound as the texture's image, or drawing in the back buffer and
// copying it into the texture; and the SetRenderTarget slot that switches
// between them and the frame buffer.
#include "rdc_windows.h"
#include <GL/glew.h>
#include <GL/wglew.h>

#include "gl_probe.h"
#include "gl_texture.h"

namespace {

// Gives textures something to be drawn into and switches drawing between them and the window. A
// target is a framebuffer object, a pbuffer with its own context, or the back buffer, whose pixels
// are copied into the texture afterwards; targetKind says which, and gl_SetRenderTarget acts on
// it. The create functions return 0 on success and a negative value otherwise, releasing whatever
// they had made. A pbuffer serves as a texture image only between gl_BindPbufferTexture and
// gl_ReleasePbufferTexture, tracked by its bound field, and must be released before it is drawn
// into again.
bool isDepth(const GlTexture *tex) { return tex->format == GL_DEPTH_COMPONENT; }

void deleteFramebufferObjects(GlTexture *tex)
{
    if (tex->framebuffer)
        glDeleteFramebuffersEXT(1, &tex->framebuffer);
    if (tex->depthRenderbuffer)
        glDeleteRenderbuffersEXT(1, &tex->depthRenderbuffer);
    // Zeroing the names makes a second call harmless.
    tex->framebuffer = 0;
    tex->depthRenderbuffer = 0;
}

} // namespace

// Judges whichever framebuffer is bound at the time, returning 0 when it is complete and -1
// otherwise.
i32 gl_CheckFramebuffer(void)
{
    return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT ? 0 : -1;
}

i32 gl_CreateFramebuffer(GlTexture *tex)
{
    if (!gl_probe.framebufferObjects)
        return -1;
    glGenFramebuffersEXT(1, &tex->framebuffer);
    if (tex->flags & TEX_TARGET_DEPTH)
        glGenRenderbuffersEXT(1, &tex->depthRenderbuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, tex->framebuffer);
    // For a cube map, storage is given to and attached from the positive X face only.
    const u32 level0 = tex->target == GL_TEXTURE_CUBE_MAP ? (u32)GL_TEXTURE_CUBE_MAP_POSITIVE_X : tex->target;
    glBindTexture(tex->target, tex->name);
    // Null data only reserves storage. It must exist before the attachment, since an image without
    // a size cannot make the framebuffer complete.
    glTexImage2D(level0, 0, (GLint)tex->internalFormat, tex->width, tex->height, 0, tex->format, tex->type, nullptr);
    // GL's default minification filter expects mipmaps, and only level 0 exists here.
    glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, level0, tex->name, 0);
    i32 result = gl_CheckFramebuffer();
    // Depth is added only once the colour attachment alone has proved complete.
    if (result == 0 && (tex->flags & TEX_TARGET_DEPTH)) {
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, tex->depthRenderbuffer);
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, tex->width, tex->height);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     tex->depthRenderbuffer);
        result = gl_CheckFramebuffer();
    }
    // The window's framebuffer is bound again on success and failure alike, and before the objects
    // are deleted.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindTexture(tex->target, 0);
    if (result != 0) {
        deleteFramebufferObjects(tex);
        return -1;
    }
    tex->targetKind = GL_TARGET_FRAMEBUFFER;
    return 0;
}

void gl_DeleteFramebuffer(GlTexture *tex)
{
    if (tex->targetKind == GL_TARGET_FRAMEBUFFER)
        deleteFramebufferObjects(tex);
}

// Returns -1 when the feature or a pixel format is lacking, -2 when the pbuffer, its device
// context or its GL context cannot be made, and -3 when the size differs from the texture's.
i32 gl_CreatePbuffer(GlTexture *tex)
{
    if (!gl_probe.renderTexture || !wglChoosePixelFormatARB || !wglCreatePbufferARB)
        return -1;
    const bool rectangle = tex->target == GL_TEXTURE_RECTANGLE_ARB;
    const GlPbufferBinding binding = gl_PbufferBinding(tex->target, WGLEW_NV_render_texture_rectangle == GL_TRUE,
                                                       WGLEW_ATI_render_texture_rectangle == GL_TRUE);
    // Without a rectangle binding the pbuffer could not be bound to a
    // rectangle texture: the back-buffer copy serves instead.
    if (binding == GL_PBUFFER_BIND_NONE)
        return -1;
    const bool nvRect = binding == GL_PBUFFER_BIND_RECTANGLE_NV;
    // At most 15 entries are used: four fixed pairs, up to three optional ones and the closing
    // zero.
    int attributes[24];
    int n = 0;
    attributes[n++] = WGL_SUPPORT_OPENGL_ARB, attributes[n++] = 1;
    attributes[n++] = WGL_DRAW_TO_PBUFFER_ARB, attributes[n++] = 1;
    // Single-buffered, so drawing goes to the front buffer; gl_MakePbufferCurrent selects it and
    // bindBuffer names it for colour targets.
    attributes[n++] = WGL_DOUBLE_BUFFER_ARB, attributes[n++] = 0;
    attributes[n++] = WGL_ACCELERATION_ARB, attributes[n++] = WGL_FULL_ACCELERATION_ARB;
    if (tex->internalFormat == GL_LUMINANCE_FLOAT32_ATI)
        attributes[n++] = WGL_PIXEL_TYPE_ARB, attributes[n++] = WGL_TYPE_RGBA_FLOAT_ATI;
    if (isDepth(tex)) {
        if (!WGLEW_NV_render_depth_texture)
            return -1;
        attributes[n++] = rectangle ? WGL_BIND_TO_TEXTURE_RECTANGLE_DEPTH_NV : WGL_BIND_TO_TEXTURE_DEPTH_NV;
        attributes[n++] = 1;
    } else if (rectangle && nvRect) {
        attributes[n++] = WGL_BIND_TO_TEXTURE_RECTANGLE_RGBA_NV, attributes[n++] = 1;
    } else {
        attributes[n++] = WGL_BIND_TO_TEXTURE_RGBA_ARB, attributes[n++] = 1;
    }
    // A depth buffer is requested only for colour targets.
    if (!isDepth(tex) && (tex->flags & TEX_TARGET_DEPTH) && gl_render)
        attributes[n++] = WGL_DEPTH_BITS_ARB, attributes[n++] = gl_render->viewport.depthBits;
    attributes[n++] = 0;

    HDC windowDC = (HDC)gl_WindowDC();
    int format = 0;
    UINT found = 0;
    // The call can succeed and still find no format, so the count is tested too.
    if (!windowDC || !wglChoosePixelFormatARB(windowDC, attributes, nullptr, 1, &format, &found) || found == 0)
        return -1;

    int pb[12];
    n = 0;
    if (isDepth(tex)) {
        pb[n++] = WGL_DEPTH_TEXTURE_FORMAT_NV, pb[n++] = WGL_TEXTURE_DEPTH_COMPONENT_NV;
        pb[n++] = WGL_TEXTURE_FORMAT_ARB, pb[n++] = WGL_TEXTURE_RGBA_ARB;
    } else {
        pb[n++] = WGL_TEXTURE_FORMAT_ARB, pb[n++] = WGL_TEXTURE_RGBA_ARB;
    }
    pb[n++] = WGL_TEXTURE_TARGET_ARB;
    switch (binding) {
    case GL_PBUFFER_BIND_CUBE_MAP: pb[n++] = WGL_TEXTURE_CUBE_MAP_ARB; break;
    case GL_PBUFFER_BIND_RECTANGLE_NV: pb[n++] = WGL_TEXTURE_RECTANGLE_NV; break;
    case GL_PBUFFER_BIND_RECTANGLE_ATI: pb[n++] = WGL_TEXTURE_RECTANGLE_ATI; break;
    default: pb[n++] = WGL_TEXTURE_2D_ARB; break;
    }
    pb[n++] = 0;
    tex->bindBuffer = isDepth(tex) ? WGL_DEPTH_COMPONENT_NV : WGL_FRONT_LEFT_ARB;

    HPBUFFERARB pbuffer = wglCreatePbufferARB(windowDC, format, tex->width, tex->height, pb);
    HDC dc = pbuffer ? wglGetPbufferDCARB(pbuffer) : nullptr;
    HGLRC context = dc ? wglCreateContext(dc) : nullptr;
    // Stored before the check so that gl_DestroyPbuffer can free whatever part was made.
    tex->pbuffer = pbuffer;
    tex->pbufferDC = dc;
    tex->pbufferContext = context;
    if (!context) {
        // gl_DestroyPbuffer returns early for other kinds, so the kind is set first even on
        // failure.
        tex->targetKind = GL_TARGET_PBUFFER;
        gl_DestroyPbuffer(tex);
        return -2;
    }
    int width = 0, height = 0;
    wglQueryPbufferARB(pbuffer, WGL_PBUFFER_WIDTH_ARB, &width);
    wglQueryPbufferARB(pbuffer, WGL_PBUFFER_HEIGHT_ARB, &height);
    // The viewport and projection are sized from the texture's own width and height, so a pbuffer
    // of another size is given up.
    if (width != tex->width || height != tex->height) {
        tex->targetKind = GL_TARGET_PBUFFER;
        gl_DestroyPbuffer(tex);
        return -3;
    }
    // Sharing lets the pbuffer's context use the main context's textures and display lists under
    // the same names.
    wglShareLists((HGLRC)gl_MainContext(), context);
    tex->targetKind = GL_TARGET_PBUFFER;
    return 0;
}

void gl_DestroyPbuffer(GlTexture *tex)
{
    if (tex->targetKind != GL_TARGET_PBUFFER)
        return;
    // The order matters: the texture image is released first, then the context, then the device
    // context, and the pbuffer last, since each depends on what follows it.
    gl_ReleasePbufferTexture(tex);
    if (tex->pbufferContext) {
        // A context is detached before deletion, which leaves the thread with no current context.
        if (wglGetCurrentContext() == (HGLRC)tex->pbufferContext)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext((HGLRC)tex->pbufferContext);
    }
    if (tex->pbufferDC && tex->pbuffer)
        wglReleasePbufferDCARB((HPBUFFERARB)tex->pbuffer, (HDC)tex->pbufferDC);
    if (tex->pbuffer)
        wglDestroyPbufferARB((HPBUFFERARB)tex->pbuffer);
    tex->pbuffer = nullptr;
    tex->pbufferDC = nullptr;
    tex->pbufferContext = nullptr;
}

void gl_BindPbufferTexture(GlTexture *tex)
{
    // The bound field makes repeated calls harmless, and textures of other kinds pass through
    // untouched.
    if (tex->targetKind != GL_TARGET_PBUFFER || !tex->pbuffer || tex->bound)
        return;
    int lost = 0;
    wglQueryPbufferARB((HPBUFFERARB)tex->pbuffer, WGL_PBUFFER_LOST_ARB, &lost);
    wglBindTexImageARB((HPBUFFERARB)tex->pbuffer, (int)tex->bindBuffer);
    tex->bound = 1;
}

void gl_ReleasePbufferTexture(GlTexture *tex)
{
    // Does nothing unless the image is bound, so callers need not check first.
    if (tex->targetKind != GL_TARGET_PBUFFER || !tex->pbuffer || !tex->bound)
        return;
    int lost = 0;
    wglQueryPbufferARB((HPBUFFERARB)tex->pbuffer, WGL_PBUFFER_LOST_ARB, &lost);
    wglReleaseTexImageARB((HPBUFFERARB)tex->pbuffer, (int)tex->bindBuffer);
    tex->bound = 0;
}

i32 gl_MakePbufferCurrent(GlTexture *tex)
{
    if (!wglMakeCurrent((HDC)tex->pbufferDC, (HGLRC)tex->pbufferContext))
        return -1;
    int lost = 0;
    wglQueryPbufferARB((HPBUFFERARB)tex->pbuffer, WGL_PBUFFER_LOST_ARB, &lost);
    // The pbuffer has no back buffer, so colour goes to the front one. A depth target skips this.
    if (!isDepth(tex))
        glDrawBuffer(GL_FRONT);
    return 0;
}

void gl_CopyBackBuffer(GlTexture *tex)
{
    glEnable(tex->target);
    glBindTexture(tex->target, tex->name);
    // With automatic generation on, each copy into level 0 would rebuild the whole mipmap chain.
    if (gl_probe.autoMipmap && tex->target != GL_TEXTURE_RECTANGLE_ARB)
        glTexParameteri(tex->target, GL_GENERATE_MIPMAP_SGIS, GL_FALSE);
    // Copies from the lower-left corner of the read buffer and redefines level 0 at the texture's
    // size. The caller selects the buffer to read.
    glCopyTexImage2D(tex->target, 0, tex->internalFormat, 0, 0, tex->width, tex->height, 0);
    glDisable(tex->target);
    glBindTexture(tex->target, 0);
}

// Returns 0 in every case. A null target goes back to the window, and only that call copies the
// back buffer into a copy target, so its texture is filled on leaving it.
i32 ORQ_CALL gl_SetRenderTarget(TextureRecord *target, u32)
{
    // Every switch can change the surface size, so the viewport is marked even when the same
    // target is set again.
    gl_MarkViewportDirty();
    GlTexture *tex = gl_TextureOf(target);
    if (tex) {
        // A pbuffer cannot be drawn into while it is bound as a texture.
        if (tex->bound && gl_MakeCurrent() == 0) {
            for (u32 i = 0; i < GL_MAX_STAGES; i++)
                if (gl_stages.texture[i] == tex)
                    gl_BindStage((i32)i, nullptr);
            // Covers an image bound outside the stages; if a stage held it, it is already released
            // and this does nothing.
            gl_ReleasePbufferTexture(tex);
        }
        // Set before gl_MakeCurrent, so that the pbuffer's own context is the one chosen below.
        gl_SetActiveTarget(tex);
        // Inside an open scene no BeginScene follows to switch contexts: a
        // pbuffer's own context is made current here.
        if (tex->targetKind == GL_TARGET_PBUFFER)
            gl_MakeCurrent();
        if (tex->targetKind == GL_TARGET_FRAMEBUFFER && gl_MakeCurrent() == 0) {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, tex->framebuffer);
            gl_CheckFramebuffer();
        }
        return 0;
    }
    GlTexture *active = gl_ActiveTarget();
    if (active && active->targetKind == GL_TARGET_FRAMEBUFFER && gl_MakeCurrent() == 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        gl_CheckFramebuffer();
    } else if (active && active->targetKind == GL_TARGET_COPY) {
        // Cleared before gl_SetViewport, which would otherwise still size the viewport for the
        // texture.
        gl_SetActiveTarget(nullptr);
        if (gl_MakeCurrent() == 0) {
            gl_SetViewport();
            glReadBuffer(GL_BACK);
            gl_CopyBackBuffer(active);
        }
    } else if (active && active->targetKind == GL_TARGET_PBUFFER) {
        // Finish the pbuffer's drawing before it is bound as a texture.
        if (gl_MakeCurrent() == 0)
            glFinish();
    }
    gl_SetActiveTarget(nullptr);
    // Back to the window's context after a pbuffer's.
    if (active && active->targetKind == GL_TARGET_PBUFFER)
        gl_MakeCurrent();
    return 0;
}
