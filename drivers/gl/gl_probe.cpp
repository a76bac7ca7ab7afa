// The capability probe on the real context: asks the GL through GLEW,
// hands the answers to gl_ProbeDecide, installs the draw entry points it
// chose, names the display after the GL renderer and records the
// texture-environment display lists.
#include "rdc_windows.h"
#include <GL/glew.h>
#include <GL/wglew.h>

#include <stdio.h>
#include <string.h>

#include "gl_driver.h"
#include "gl_probe.h"
#include "gl_program.h"
#include "gl_texture.h"

GlProbe gl_probe;
// First of 32 consecutive list names, or 0 when there are none.
u32 gl_envLists;

// The draw entry points the drawing code calls.
PFNGLDRAWRANGEELEMENTSPROC gl_drawRange;
// Both pointers are null until gl_ProbeCapabilities has run, so nothing may draw through them
// earlier.
PFNGLMULTIDRAWELEMENTSPROC gl_multiDraw;

namespace {

// The index range is only a hint to GL, so dropping it does not change what is drawn. The
// signature and calling convention must match the pointer type, as callers cannot tell which
// function is installed.
void APIENTRY drawRangeSubstitute(GLenum mode, GLuint, GLuint, GLsizei count, GLenum type, const void *indices)
{
    glDrawElements(mode, count, type, indices);
}

void APIENTRY multiDrawSubstitute(GLenum mode, const GLsizei *counts, GLenum type, const void *const *indices,
                                  GLsizei runs)
{
    // Runs with no indices are skipped instead of costing a draw call.
    for (GLsizei i = 0; i < runs; i++)
        if (counts[i] > 0)
            glDrawElements(mode, counts[i], type, indices[i]);
}

bool loaderHas(const char *name) { return glewGetExtension(name) == GL_TRUE; }

// glGetString returns null when it fails; the empty string lets the probe and the name copy below
// work without a test.
const char *glText(GLenum which)
{
    const char *s = (const char *)glGetString(which);
    return s ? s : "";
}

// Records list i as the texture environment of combiner mode i mod 16.
void buildEnvLists(void)
{
    static const GLenum kFunction[10] = {GL_MODULATE,     GL_ADD,     GL_SUBTRACT_ARB,   GL_ADD_SIGNED_ARB,
                                         GL_DOT3_RGB_ARB, GL_REPLACE, GL_ADD_SIGNED_ARB, GL_MODULATE,
                                         GL_MODULATE,     GL_MODULATE};
    // Read together with the function table: modes 0, 7 and 9 all modulate, with the result
    // multiplied by 1, 2 and 4.
    static const float kScale[10] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 4};
    gl_envLists = glGenLists(32);
    // glGenLists returns 0 on failure, which ends the loop at once. Lists 16 to 31 repeat the
    // first half, so list 23 holds mode 7.
    for (u32 i = 0; i < 32 && gl_envLists; i++) {
        const u32 mode = i % 16;
        // GL_COMPILE records without executing, so the current texture environment is not
        // disturbed.
        glNewList(gl_envLists + i, GL_COMPILE);
        if (gl_probe.combine) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, mode < 10 ? (GLint)kFunction[mode] : 0);
            glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, mode < 10 ? kScale[mode] : 0.0f);
            // The texture is argument 0 and the previous stage argument 1. The order matters for
            // mode 2, which subtracts the previous colour from the texture.
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        } else {
            // Without combiners just the classic modes remain: 1 adds if the GL can, 5 becomes
            // decal, and the rest modulate.
            GLenum env = GL_MODULATE;
            if (mode == 1 && gl_probe.envAdd)
                env = GL_ADD;
            else if (mode == 5)
                env = GL_DECAL;
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, (GLint)env);
        }
        glEndList();
    }
}

} // namespace

namespace {
// An empty string hides nothing.
char s_hidden[512]; // extensions the next probes treat as absent (tests)
}

// Test export: the space-delimited extensions the probe is to ignore, so
// that tests reach the paths of GLs that lack them; null shows them again.
ORQ_EXPORT void ORQ_CALL orqgl_HideExtensions(const char *names)
{
    s_hidden[0] = 0;
    // Names beyond 511 characters are cut off.
    if (names)
        snprintf(s_hidden, sizeof s_hidden, "%s", names);
}

// With RENDER_FLAG_EXTENSIONS off, every extension counts as absent, before the hidden list or
// GLEW is asked.
bool gl_HasExtension(const char *name)
{
    if (!(gl_renderDriver.flags & RENDER_FLAG_EXTENSIONS))
        return false;
    if (s_hidden[0] && gl_ListHasExtension(s_hidden, name))
        return false;
    return loaderHas(name);
}

void gl_ProbeCapabilities(void)
{
    GlProbeInput in;
    // Limits whose extension is missing are not queried below and reach gl_ProbeDecide as 0.
    memset(&in, 0, sizeof in);
    in.vendor = glText(GL_VENDOR);
    in.renderer = glText(GL_RENDERER);
    in.hasExtension = [](const char *name) {
        return !(s_hidden[0] && gl_ListHasExtension(s_hidden, name)) && loaderHas(name);
    };
    in.versionFlags = (GLEW_VERSION_1_2 ? GL_PROBE_VERSION_1_2 : 0u) | (GLEW_VERSION_1_3 ? GL_PROBE_VERSION_1_3 : 0u) |
                      (GLEW_VERSION_1_4 ? GL_PROBE_VERSION_1_4 : 0u) | (GLEW_VERSION_1_5 ? GL_PROBE_VERSION_1_5 : 0u) |
                      (GLEW_VERSION_2_0 ? GL_PROBE_VERSION_2_0 : 0u);
    in.drawRangeEntry = glDrawRangeElements != nullptr;
    in.multiDrawEntry = glMultiDrawElements != nullptr;
    in.multiDrawExtEntry = glMultiDrawElementsEXT != nullptr;
    in.framebufferObjectFlag = GLEW_EXT_framebuffer_object == GL_TRUE;
    in.bindTexImageEntry = wglBindTexImageARB != nullptr;
    // The value is preset before each query because a failing glGetIntegerv leaves it unchanged.
    GLint value = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &value);
    in.maxLights = value;
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    in.maxTextureSize = value;
    if (gl_HasExtension("GL_ARB_multitexture")) {
        value = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
        in.maxTextureUnits = value;
    }
    if (gl_HasExtension("GL_EXT_texture_filter_anisotropic")) {
        GLfloat level = 0.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        in.maxAnisotropy = level;
    }
    if (gl_HasExtension("GL_ARB_vertex_program") && glGetProgramivARB) {
        value = 0;
        glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_PARAMETERS_ARB, &value);
        in.maxProgramParameters = value;
    }

    // Everything below reads gl_probe, so the decision has to come first.
    gl_ProbeDecide(&in, &gl_renderDriver, &gl_probe);
    if (gl_probe.shadowTechnique == 2)
        gl_BuildShadowMapPrograms();

    // strncpy adds no terminator when the renderer name fills the field, so the last byte is set
    // by hand.
    strncpy(gl_displayDriver.name, in.renderer, sizeof gl_displayDriver.name - 1);
    gl_displayDriver.name[sizeof gl_displayDriver.name - 1] = '\0';
    if (gl_render)
        gl_render->maxAnisotropy = gl_probe.maxAnisotropy;
    gl_drawRange = gl_probe.drawRange == GL_DRAW_RANGE_NATIVE ? glDrawRangeElements : drawRangeSubstitute;
    // The cast bridges two pointer types that GLEW declares separately for the core and EXT forms
    // of the call.
    gl_multiDraw = gl_probe.multiDraw == GL_MULTI_DRAW_NATIVE ? glMultiDrawElements
                   : gl_probe.multiDraw == GL_MULTI_DRAW_EXT  ? (PFNGLMULTIDRAWELEMENTSPROC)glMultiDrawElementsEXT
                                                              : multiDrawSubstitute;
    // Needs the probe's combine and envAdd answers to choose what to record.
    buildEnvLists();
}

// The GL context must still be current for the deletions. Clearing gl_envLists keeps a second call
// from deleting list names that may have been reused.
void gl_ReleaseProbe(void)
{
    gl_ReleaseShadowMapPrograms();
    gl_DeleteAllTextures();
    if (gl_envLists) {
        glDeleteLists(gl_envLists, 32);
        gl_envLists = 0;
    }
}
