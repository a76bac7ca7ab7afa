// The OpenGL plug-in's capability probe: the driver-internal results that
// the drawing code tests, and the decisions that turn what a GL reports
// (extension names, version flags, entry points, limits) into those results
// and into the renderer record's capability bits, limits and languages. The
// decisions use no GL call, so they can be run on scripted answers.
#ifndef ORQ_GL_PROBE_H
#define ORQ_GL_PROBE_H

#include "render_driver.h"

// GLEW's version flags as the probe reads them.
enum GlVersionFlags : u32 {
    GL_PROBE_VERSION_1_2 = 0x1,
    GL_PROBE_VERSION_1_3 = 0x2,
    GL_PROBE_VERSION_1_4 = 0x4,
    GL_PROBE_VERSION_1_5 = 0x8,
    GL_PROBE_VERSION_2_0 = 0x10,
};

// What the GL reported on the current context.
struct GlProbeInput {
    const char *vendor;   // GL_VENDOR
    const char *renderer; // GL_RENDERER
    // Extension test; when null, `extensions` (space-delimited) is searched.
    bool (*hasExtension)(const char *name);
    const char *extensions;
    u32 versionFlags;           // GlVersionFlags from the extension loader
    bool drawRangeEntry;        // glDrawRangeElements loaded
    bool multiDrawEntry;        // glMultiDrawElements loaded
    bool multiDrawExtEntry;     // glMultiDrawElementsEXT loaded
    bool framebufferObjectFlag; // the loader's GL_EXT_framebuffer_object flag
    bool bindTexImageEntry;     // wglBindTexImageARB loaded
    i32 maxLights;              // GL_MAX_LIGHTS
    i32 maxTextureSize;         // GL_MAX_TEXTURE_SIZE, pixels
    i32 maxTextureUnits;        // GL_MAX_TEXTURE_UNITS (with multitexture)
    float maxAnisotropy;        // GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT (with the extension)
    i32 maxProgramParameters;   // GL_MAX_PROGRAM_PARAMETERS_ARB of vertex programs
};

// Which draw entry points the drawing code calls.
enum GlDrawRangeKind : u8 { GL_DRAW_RANGE_NATIVE = 0, GL_DRAW_RANGE_SUBSTITUTE = 1 };
enum GlMultiDrawKind : u8 { GL_MULTI_DRAW_NATIVE = 0, GL_MULTI_DRAW_EXT = 1, GL_MULTI_DRAW_SUBSTITUTE = 2 };

// The vendors whose strings the probe recognises (their PCI vendor ids).
enum GlVendorId : u32 { GL_VENDOR_ATI = 0x1000, GL_VENDOR_3DLABS = 0x3D3D, GL_VENDOR_NVIDIA = 0x10DE };

// Driver-internal probe results (rewritten by every probe).

struct GlProbe {
    u32 vendorId; // GlVendorId, else 0
    bool multitextureActive;
    u32 compressionBits;               // 0x1 S3TC, 0x2 ARB compression, 0x4 3Dc
    u32 compressedRgb, compressedRgba; // GL internal formats for compressed uploads
    u32 clampMode;                     // GL_CLAMP_TO_EDGE or GL_CLAMP
    bool combine, framebufferObjects, renderTexture, autoMipmap, dot3, envAdd, lodBias;
    u32 normalMapMode, reflectionMapMode; // texture-coordinate generation modes
    bool stencilWrap;
    u8 twoSidedStencil; // 1 EXT two-side, 2 ATI separate, 0 none
    bool pnTriangles, separateSpecular, vertexBuffers, compiledArrays, glsl;
    bool arbVertexProgram, arbFragmentProgram, atiFragmentShader;
    u8 shadowTechnique; // 0 none, 1 depth compare, 2 floating-point depth by programs
    u8 drawRange;       // GlDrawRangeKind
    u8 multiDraw;       // GlMultiDrawKind
    u32 maxAnisotropy;  // for the render state's maxAnisotropy
};

// The GL enumerants the decisions hand out.
enum GlProbeEnums : u32 {
    GL_PROBE_CLAMP = 0x2900,
    GL_PROBE_CLAMP_TO_EDGE = 0x812F,
    GL_PROBE_RGB = 0x1907,
    GL_PROBE_RGBA = 0x1908,
    GL_PROBE_COMPRESSED_RGB_S3TC_DXT1 = 0x83F0,
    GL_PROBE_COMPRESSED_RGBA_S3TC_DXT5 = 0x83F3,
    GL_PROBE_COMPRESSED_RGB_ARB = 0x84ED,
    GL_PROBE_COMPRESSED_RGBA_ARB = 0x84EE,
    GL_PROBE_SPHERE_MAP = 0x2402,
    GL_PROBE_NORMAL_MAP = 0x8511,
    GL_PROBE_REFLECTION_MAP = 0x8512,
};

// Whether the name is one of the space-delimited words of the list.
bool gl_ListHasExtension(const char *list, const char *name);

// How a pbuffer render target binds to its texture.
enum GlPbufferBinding : u8 {
    GL_PBUFFER_BIND_NONE = 0, // it cannot: the target takes the back-buffer copy
    GL_PBUFFER_BIND_2D,
    GL_PBUFFER_BIND_CUBE_MAP,
    GL_PBUFFER_BIND_RECTANGLE_NV,
    GL_PBUFFER_BIND_RECTANGLE_ATI,
};
// The binding for a texture of the GL target (GL_TEXTURE_2D, the cube map
// or the rectangle) given the rectangle render-texture extensions present.
GlPbufferBinding gl_PbufferBinding(u32 glTarget, bool nvRectangle, bool atiRectangle);

// Clears *probe and decides every result from the input: the probe's
// results, and the driver record's caps, limits, shader levels and program
// languages. Extensions count only while driver->flags has 0x200000; a
// renderer whose name begins with "SiS" is treated as OpenGL 1.1.
void gl_ProbeDecide(const GlProbeInput *input, RenderDriver *driver, GlProbe *probe);

// The results of the last probe on the real context.
extern GlProbe gl_probe;
// The 32 texture-environment display lists (0 before the first probe).
extern u32 gl_envLists;

// Extension test of the plug-in: false unless extensions are allowed.
bool gl_HasExtension(const char *name);
// Probes the current context (called by CreateSurfaces after glewInit).
void gl_ProbeCapabilities(void);
// Deletes what the probe made, with the context still current.
void gl_ReleaseProbe(void);

#endif
