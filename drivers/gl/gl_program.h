// The OpenGL renderer's program records and the operations the drawing
// code calls to bind them.
#ifndef ORQ_GL_PROGRAM_H
#define ORQ_GL_PROGRAM_H

#include "render_driver.h"

struct ProgramBinding;
struct PsAtiCalls;

enum GlProgramKind : i32 {
    GL_PROGRAM_ARB = 1,
    GL_PROGRAM_GLSL = 2,
    GL_PROGRAM_ATI = 5, // pixel programs only
};

// The handle CreateVertexProgram returns; one record per instance.
struct GlVertexProgram {
    i32 kind;          // GL_PROGRAM_ARB or GL_PROGRAM_GLSL
    u32 handle;        // ARB program name, or the GLSL shader object (deleted after the link)
    u32 programObject; // GLSL program object once linked, else 0
    u32 vertexFormat;  // its TANGENT and BINORMAL bits name attributes 6 and 7 at the link
    ProgramBinding *bindings;
    GlVertexProgram *cloneSource; // the record a clone was made from; null for created ones
};

struct GlPixelProgram {
    i32 kind;   // GlProgramKind
    u32 handle; // ARB program name, GLSL shader object or ATI fragment-shader name
    ProgramBinding *bindings;
    GlPixelProgram *cloneSource;
};

// gl_BindPrograms and gl_UnbindPrograms are declared in gl_texture.h; the
// single stages:
void gl_BindVertexProgram(GlVertexProgram *vp);
void gl_BindPixelProgram(GlPixelProgram *pp);
// Links a GLSL pair: 0, or -1 when the link failed.
i32 gl_LinkGlslProgram(GlVertexProgram *vp, GlPixelProgram *pp);
// The object's info log in the host heap, or null when empty.
char *gl_GetInfoLog(u32 object);
// Builds the shadow-map programs: [0] the depth pair (ARB), [1] the
// projector pair (GLSL, linked); returns the projector pair's link result.
i32 gl_BuildShadowPrograms(GlVertexProgram *vertexPair[2], GlPixelProgram *pixelPair[2]);
// The driver's own pairs gl_depthPrograms and gl_projectorPrograms, built
// by the probe for the floating-point shadow technique and released with it.
i32 gl_BuildShadowMapPrograms(void);
void gl_ReleaseShadowMapPrograms(void);
// The ATI fragment-shader entry points for the translator.
const PsAtiCalls *gl_AtiCalls(void);

#endif
