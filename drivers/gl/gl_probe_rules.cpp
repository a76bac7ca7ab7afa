// The capability decisions of the OpenGL plug-in: from what a GL reports to
// the probe's results and the renderer record's bits, limits and languages.
// No GL call is made here; gl_probe.cpp gathers the answers.
#include "gl_probe.h"

#include <string.h>

// The cube test comes first, so the two rectangle flags matter for the rectangle target alone.
// With both flags set, the NV binding wins.
GlPbufferBinding gl_PbufferBinding(u32 glTarget, bool nvRectangle, bool atiRectangle)
{
    if (glTarget == 0x8513) // cube map
        return GL_PBUFFER_BIND_CUBE_MAP;
    // Whatever is neither cube map nor rectangle counts as 2D; unknown targets are not rejected.
    if (glTarget != 0x84F5) // not a rectangle
        return GL_PBUFFER_BIND_2D;
    if (nvRectangle)
        return GL_PBUFFER_BIND_RECTANGLE_NV;
    return atiRectangle ? GL_PBUFFER_BIND_RECTANGLE_ATI : GL_PBUFFER_BIND_NONE;
}

// strstr also finds the name inside longer names, so a hit counts only when a space or an end of
// the list stands on both sides. Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture"
// rejects the first hit, because '3' follows it, and accepts the second.
bool gl_ListHasExtension(const char *list, const char *name)
{
    // An empty name must be refused here: strstr would match it at once, and a step of zero
    // characters would never move on.
    if (!list || !name || !*name)
        return false;
    const size_t n = strlen(name);
    // Stepping over the whole rejected hit skips no candidate, because a name without spaces
    // cannot have a new word starting inside it.
    for (const char *p = list; (p = strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk)
            return true;
    }
    return false;
}

namespace {

// Callable that gates extension queries on the driver's flag, so the decisions below can write
// has("...") without repeating that test.
struct Ask {
    const GlProbeInput *in;
    bool allowed;
    bool operator()(const char *name) const
    {
        if (!allowed)
            return false;
        return in->hasExtension ? in->hasExtension(name) : gl_ListHasExtension(in->extensions, name);
    }
};

// log2 of a texture size, rounded down (2048 gives 11).
u8 log2Of(i32 size)
{
    // Sizes of 1, 0 or below skip the loop and give 0. A size that is not a power of two rounds
    // down: 3000 gives 11, as 2048 does.
    u8 n = 0;
    while (size > 1) {
        size >>= 1;
        n++;
    }
    return n;
}

} // namespace

void gl_ProbeDecide(const GlProbeInput *in, RenderDriver *driver, GlProbe *probe)
{
    // Many results below are written only when their extension is present; clearing first makes
    // the others read false or 0 instead of keeping the previous probe's answer.
    memset(probe, 0, sizeof *probe);
    const Ask has = {in, (driver->flags & RENDER_FLAG_EXTENSIONS) != 0};
    const char *renderer = in->renderer ? in->renderer : "";
    const char *vendor = in->vendor ? in->vendor : "";
    // Zero version flags rule out the native range and multi-draw entry points below. Extension
    // tests are not affected, so such a renderer can still get the EXT multi-draw.
    const u32 version = strncmp(renderer, "SiS", 3) == 0 ? 0u : in->versionFlags;

    // 1, 2: caps, vendor. The bits the probe itself may raise later
    // (0x400000, 0x800000, 0x1000000) go too, so that a display
    // re-created on a lesser GL keeps none of them.
    driver->caps &= ~(u32)(RENDER_CAP_DRIVER_0x8 | RENDER_CAP_CUBE_MAPS | RENDER_CAP_NON_POWER_OF_TWO |
                           RENDER_CAP_MULTITEXTURE | RENDER_CAP_FOG_DISTANCE | RENDER_CAP_PN_TRIANGLES |
                           RENDER_CAP_S3TC_ONLY | RENDER_CAP_RECT_TEXTURES | RENDER_CAP_SHADOW_MAPS);
    driver->caps |= RENDER_CAP_DRIVER_0x40 | RENDER_CAP_POINT_SPRITES;
    // The vendor tests are case-sensitive substring searches and are independent of each other, so
    // if several matched, the last would stand. The id is used again when the shadow technique is
    // chosen.
    if (strstr(vendor, "ATI"))
        probe->vendorId = GL_VENDOR_ATI;
    if (strstr(vendor, "3Dlabs"))
        probe->vendorId = GL_VENDOR_3DLABS;
    if (strstr(vendor, "NVIDIA"))
        probe->vendorId = GL_VENDOR_NVIDIA;

    // 3: lights and drawing.
    driver->maxLights = (u8)in->maxLights;
    if (has("GL_ATI_pn_triangles")) {
        probe->pnTriangles = true;
        driver->caps |= RENDER_CAP_PN_TRIANGLES;
    }
    probe->separateSpecular = has("GL_EXT_separate_specular_color");
    // The version flag and the loaded entry point are both required; either one alone selects the
    // substitute.
    probe->drawRange =
        (version & GL_PROBE_VERSION_1_2) && in->drawRangeEntry ? GL_DRAW_RANGE_NATIVE : GL_DRAW_RANGE_SUBSTITUTE;
    if ((version & GL_PROBE_VERSION_1_4) && in->multiDrawEntry)
        probe->multiDraw = GL_MULTI_DRAW_NATIVE;
    else if (in->multiDrawExtEntry)
        probe->multiDraw = GL_MULTI_DRAW_EXT;
    else
        probe->multiDraw = GL_MULTI_DRAW_SUBSTITUTE;

    // 4: textures.
    driver->textureUnits = 1;
    driver->maxTextureLog2 = log2Of(in->maxTextureSize);
    driver->maxAnisotropyLevel = 0;
    // The unit count is held between 1 and 6: a report of 8 gives 6, and 0 gives 1. One unit does
    // not raise the multitexture bit, even with the extension present.
    if (has("GL_ARB_multitexture")) {
        i32 units = in->maxTextureUnits < 6 ? in->maxTextureUnits : 6;
        if (units < 1)
            units = 1;
        driver->textureUnits = (u8)units;
        if (units >= 2)
            driver->caps |= RENDER_CAP_MULTITEXTURE;
    }
    // The capability bit records what the GL can do; this result also needs the driver's
    // multitexture flag, so it can be false while the bit is set.
    probe->multitextureActive = (driver->flags & RENDER_FLAG_MULTITEXTURE) && (driver->caps & RENDER_CAP_MULTITEXTURE);
    const bool s3tc = has("GL_EXT_texture_compression_s3tc");
    const bool arbCompression = has("GL_ARB_texture_compression");
    probe->compressionBits =
        (s3tc ? 0x1u : 0u) | (arbCompression ? 0x2u : 0u) | (has("GL_ATI_texture_compression_3dc") ? 0x4u : 0u);
    // S3TC is preferred because it names exact formats, whereas the ARB enumerants leave the
    // choice of compression to the GL. With neither, the plain formats make uploads uncompressed.
    if (s3tc) {
        probe->compressedRgb = GL_PROBE_COMPRESSED_RGB_S3TC_DXT1;
        probe->compressedRgba = GL_PROBE_COMPRESSED_RGBA_S3TC_DXT5;
    } else if (arbCompression) {
        probe->compressedRgb = GL_PROBE_COMPRESSED_RGB_ARB;
        probe->compressedRgba = GL_PROBE_COMPRESSED_RGBA_ARB;
    } else {
        probe->compressedRgb = GL_PROBE_RGB;
        probe->compressedRgba = GL_PROBE_RGBA;
    }
    if (s3tc && !arbCompression)
        driver->caps |= RENDER_CAP_S3TC_ONLY;
    // Rectangle textures raise the non-power-of-two bit as well, so code that must tell full
    // support from rectangles has to test the rectangle bit too.
    if (has("GL_ARB_texture_non_power_of_two"))
        driver->caps |= RENDER_CAP_NON_POWER_OF_TWO;
    else if (has("GL_ARB_texture_rectangle") || has("GL_EXT_texture_rectangle") || has("GL_NV_texture_rectangle"))
        driver->caps |= RENDER_CAP_RECT_TEXTURES | RENDER_CAP_NON_POWER_OF_TWO;
    const bool cubeArb = has("GL_ARB_texture_cube_map");
    if (cubeArb || has("GL_EXT_texture_cube_map"))
        driver->caps |= RENDER_CAP_CUBE_MAPS;
    probe->clampMode =
        has("GL_EXT_texture_edge_clamp") || has("GL_SGIS_texture_edge_clamp") ? GL_PROBE_CLAMP_TO_EDGE : GL_PROBE_CLAMP;
    // The fraction is dropped, so 16.0 gives 16. Without the extension the level stays at the 0
    // set above, and the input value is not read.
    if (has("GL_EXT_texture_filter_anisotropic"))
        driver->maxAnisotropyLevel = (u8)(i32)in->maxAnisotropy;
    probe->maxAnisotropy = driver->maxAnisotropyLevel;
    probe->combine = has("GL_ARB_texture_env_combine") || has("GL_EXT_texture_env_combine");
    // The loader's flag is read directly rather than through has(), so the permission to use
    // extensions must be tested here explicitly. The same holds for the render-texture entry point
    // below.
    probe->framebufferObjects =
        has.allowed && (driver->flags & RENDER_FLAG_FRAMEBUFFER_OBJECTS) && in->framebufferObjectFlag;
    probe->renderTexture = has.allowed && in->bindTexImageEntry;
    probe->autoMipmap = has("GL_SGIS_generate_mipmap");
    probe->dot3 = has("GL_ARB_texture_env_dot3") || has("GL_EXT_texture_env_dot3");
    probe->envAdd = has("GL_ARB_texture_env_add") || has("GL_EXT_texture_env_add");
    probe->lodBias = has("GL_EXT_texture_lod_bias");
    if (cubeArb || has("GL_NV_texgen_reflection")) {
        probe->normalMapMode = GL_PROBE_NORMAL_MAP;
        probe->reflectionMapMode = GL_PROBE_REFLECTION_MAP;
    } else {
        probe->normalMapMode = GL_PROBE_SPHERE_MAP;
        probe->reflectionMapMode = GL_PROBE_SPHERE_MAP;
    }

    // 5: stencil and fog.
    probe->stencilWrap = has("GL_EXT_stencil_wrap");
    probe->twoSidedStencil = has("GL_EXT_stencil_two_side") ? 1 : has("GL_ATI_separate_stencil") ? 2 : 0;
    if (has("GL_NV_fog_distance"))
        driver->caps |= RENDER_CAP_FOG_DISTANCE;

    // 6: programs.
    driver->vertexLanguage = PROGRAM_NONE;
    driver->pixelLanguage = PROGRAM_NONE;
    probe->glsl = has("GL_ARB_shader_objects") && has("GL_ARB_vertex_shader") && has("GL_ARB_shading_language_100");
    if (probe->glsl) {
        driver->vertexLanguage = PROGRAM_GLSL;
        driver->vertexShaderLevel = 0x100;
        if (has("GL_ARB_fragment_shader")) {
            driver->pixelLanguage = PROGRAM_GLSL;
            driver->pixelShaderLevel = 0x100;
        }
    }
    // ARB programs are recorded as available even when GLSL has already taken the vertex language.
    // The NV options then still raise the shader level, while the language stays GLSL.
    if (has("GL_ARB_vertex_program")) {
        probe->arbVertexProgram = true;
        if (driver->vertexLanguage == PROGRAM_NONE) {
            driver->vertexLanguage = PROGRAM_ARB;
            driver->vertexShaderLevel = 0x100;
        }
        if (has("GL_NV_vertex_program2_option")) {
            driver->vertexShaderLevel = 0x102;
            // The third-generation test is nested, so without GL_NV_vertex_program2_option it has
            // no effect.
            if (has("GL_NV_vertex_program3"))
                driver->vertexShaderLevel = 0x103;
        }
        driver->maxVertexConstants = (u16)in->maxProgramParameters;
    }
    if (has("GL_ARB_fragment_program")) {
        probe->arbFragmentProgram = true;
        if (driver->pixelLanguage == PROGRAM_NONE)
            driver->pixelLanguage = PROGRAM_ARB;
        driver->pixelShaderLevel = 0x100;
        // These two tests are not nested: the second overrides the first, so a GL with both ends
        // at 0x102.
        if (has("GL_NV_fragment_program_option"))
            driver->pixelShaderLevel = 0x101;
        if (has("GL_NV_fragment_program2"))
            driver->pixelShaderLevel = 0x102;
    }
    // Last resort for the pixel stage, taken only when neither GLSL nor ARB fragment programs
    // claimed it.
    if (driver->pixelLanguage == PROGRAM_NONE && has("GL_ATI_fragment_shader")) {
        driver->pixelLanguage = PROGRAM_DX_TEXT;
        driver->pixelShaderLevel = 0x140;
        probe->atiFragmentShader = true;
    }
    // Technique 2 needs GLSL in the pixel stage and floating-point textures, and takes precedence
    // over depth comparison. An NVIDIA vendor skips it and gets technique 1 if both of that
    // technique's extensions are present, otherwise none.
    if (driver->pixelLanguage == PROGRAM_GLSL && has("GL_ATI_texture_float") && probe->vendorId != GL_VENDOR_NVIDIA)
        probe->shadowTechnique = 2;
    else if (has("GL_ARB_shadow") && has("GL_ARB_depth_texture"))
        probe->shadowTechnique = 1;
    if (probe->shadowTechnique)
        driver->caps |= RENDER_CAP_SHADOW_MAPS;

    // 7: buffers.
    probe->vertexBuffers = has("GL_ARB_vertex_buffer_object");
    // Compiled arrays are looked up only as the alternative to vertex buffers, so false here can
    // also mean that buffers were found.
    if (!probe->vertexBuffers)
        probe->compiledArrays = has("GL_EXT_compiled_vertex_array");
}
