// The OpenGL plug-in's decisions on scripted answers: the capability probe
// for GPUs other than this machine's, full-screen mode choice, the
// pixel-format wishes, the ARB attribute list and the fallback score.
#include <gtest/gtest.h>

#include <string.h>

#include "gl_choose.h"
#include "gl_probe.h"

namespace {

// Feeds hand-filled records to the plug-in's choosing functions and compares the answers with
// values worked out beforehand, without creating a window or context here. For the probe,
// freshDriver supplies the driver record and input the answers of a capable GPU. A test adjusts
// both, then gl_ProbeDecide reads them and writes its decisions partly back into the driver and
// partly into a GlProbe. The mode and format tests use literal tables instead, and their two
// picking functions return a position counted from 1, with 0 for no choice. Tests share only
// constants, so they can run in any order.
RenderDriver freshDriver(u32 flags)
{
    RenderDriver d;
    // The zeros matter: tests that expect a language or shader level of 0 start from 0, not from
    // leftover stack contents.
    memset(&d, 0, sizeof d);
    d.flags = flags;
    // This start value has none of the bits 0x86308 or 0x1C00000, so when one of them shows up
    // after a probe, either the probe set it or the test planted it beforehand.
    d.caps = 0x50895;
    // The size and light limits differ on purpose from what input() leads to: 8 must become 11
    // (2048 is 2 to the 11th) and 16 lights must become 8, which shows that the probe overwrites
    // them.
    d.maxTextureLog2 = 8;
    d.textureUnits = 1;
    d.maxLights = 16;
    return d;
}

// Only the pointers are stored, so the strings must outlive the record; the callers pass literals
// or kRich. Fields not set here, such as framebufferObjectFlag and bindTexImageEntry, stay false
// until a test turns them on.
GlProbeInput input(const char *vendor, const char *renderer, const char *extensions)
{
    GlProbeInput in;
    memset(&in, 0, sizeof in);
    in.vendor = vendor;
    in.renderer = renderer;
    in.extensions = extensions;
    in.versionFlags = 0x1F;
    in.drawRangeEntry = in.multiDrawEntry = in.multiDrawExtEntry = true;
    in.maxLights = 8;
    in.maxTextureSize = 2048;
    in.maxTextureUnits = 4;
    in.maxAnisotropy = 16.0f;
    in.maxProgramParameters = 256;
    return in;
}

// Each literal but the last must end in a space. The pieces are joined into one string, and
// without the space two names would fuse into a word that the whole-word search cannot find. The
// list deliberately holds rivals, such as both stencil extensions, so that the order of preference
// is tested too.
const char kRich[] = "GL_ARB_multitexture GL_EXT_texture_compression_s3tc GL_ARB_texture_compression "
                     "GL_ARB_texture_non_power_of_two GL_ARB_texture_cube_map GL_EXT_texture_edge_clamp "
                     "GL_EXT_texture_filter_anisotropic GL_ARB_texture_env_combine GL_SGIS_generate_mipmap "
                     "GL_ARB_texture_env_dot3 GL_ARB_texture_env_add GL_EXT_texture_lod_bias GL_EXT_stencil_wrap "
                     "GL_EXT_stencil_two_side GL_ATI_separate_stencil GL_NV_fog_distance GL_ARB_shader_objects "
                     "GL_ARB_vertex_shader GL_ARB_shading_language_100 GL_ARB_fragment_shader GL_ARB_vertex_program "
                     "GL_ARB_fragment_program GL_ATI_texture_float GL_ARB_shadow GL_ARB_depth_texture "
                     "GL_ARB_vertex_buffer_object GL_EXT_compiled_vertex_array GL_EXT_separate_specular_color";

TEST(GlProbeRules, ExtensionNamesMatchWholeWordsOnly)
{
    // The first place where GL_B occurs is inside GL_B_x, so the search has to go on after a
    // partial match instead of giving up. The XGL_B case below guards the left edge of the word in
    // the same way.
    EXPECT_TRUE(gl_ListHasExtension("GL_A GL_B_x GL_B", "GL_B"));
    EXPECT_FALSE(gl_ListHasExtension("GL_A GL_B_x", "GL_B"));
    EXPECT_FALSE(gl_ListHasExtension("XGL_B", "GL_B"));
    EXPECT_TRUE(gl_ListHasExtension("GL_B", "GL_B"));
    EXPECT_FALSE(gl_ListHasExtension("", "GL_B"));
    // glGetString returns null when it fails, so a null list has to count as an empty one.
    EXPECT_FALSE(gl_ListHasExtension(nullptr, "GL_B"));
}

TEST(GlProbeRules, WithoutExtensionsAllowedEverythingFallsBack)
{
    // RENDER_FLAG_EXTENSIONS is left out, and that alone must overrule the other two flags, the
    // full extension list and the entry points that are present.
    RenderDriver d = freshDriver(RENDER_FLAG_FRAMEBUFFER_OBJECTS | RENDER_FLAG_MULTITEXTURE);
    d.caps |= 0x1C00000u | 0x2000u; // left by a probe of a richer GL
    GlProbeInput in = input("ATI Technologies Inc.", "Radeon", kRich);
    in.framebufferObjectFlag = in.bindTexImageEntry = true;
    GlProbe p;
    gl_ProbeDecide(&in, &d, &p);
    // Worked out, this is 0x508D5: 0x50895 has none of the bits in 0x86308, and 0x40040 adds only
    // 0x40. The exact comparison also proves that the planted 0x1C00000 and 0x2000 are gone.
    EXPECT_EQ(d.caps, (0x50895u & ~0x86308u) | 0x40040u);
    EXPECT_EQ(d.textureUnits, 1);
    EXPECT_EQ(d.maxTextureLog2, 11);
    EXPECT_EQ(d.maxLights, 8);
    EXPECT_EQ(p.compressionBits, 0u);
    EXPECT_EQ(p.compressedRgb, 0x1907u);
    EXPECT_EQ(p.compressedRgba, 0x1908u);
    EXPECT_EQ(p.clampMode, 0x2900u);
    EXPECT_EQ(p.normalMapMode, 0x2402u);
    EXPECT_EQ(p.reflectionMapMode, 0x2402u);
    EXPECT_EQ(d.vertexLanguage, 0);
    EXPECT_EQ(d.pixelLanguage, 0);
    EXPECT_EQ(p.shadowTechnique, 0);
    EXPECT_FALSE(p.framebufferObjects || p.renderTexture || p.combine || p.vertexBuffers || p.glsl);
    EXPECT_FALSE(p.multitextureActive);
    EXPECT_FALSE(p.compiledArrays);
    // The vendor is still recognised, because it comes from the vendor string and not from the
    // extension list.
    EXPECT_EQ(p.vendorId, 0x1000u);
}

TEST(GlProbeRules, ARichGpuGetsItsBitsUnitsAndLanguages)
{
    RenderDriver d = freshDriver(RENDER_FLAG_EXTENSIONS | RENDER_FLAG_MULTITEXTURE | RENDER_FLAG_FRAMEBUFFER_OBJECTS);
    // Both bits lie in the 0x86308 mask and nothing in this GPU's answers sets them again, so they
    // must be missing from the result, which comes to 0x1056BD5.
    d.caps |= 0x80000 | 0x8; // stale bits from an earlier adapter
    GlProbeInput in = input("NVIDIA Corporation", "GeForce", kRich);
    in.maxTextureUnits = 8;
    in.framebufferObjectFlag = true;
    GlProbe p;
    gl_ProbeDecide(&in, &d, &p);
    // 0x40040 always; 0x2000 units; 0x200 npot; 0x100 cube; 0x4000 fog
    // distance; 0x1000000 shadow maps. No 0x400000: ARB compression exists.
    EXPECT_EQ(d.caps, ((0x50895u & ~0x86308u) | 0x40040u | 0x2000u | 0x200u | 0x100u | 0x4000u | 0x1000000u));
    // The GPU reports 8 units but the driver is expected to use 6, so the reported number is not
    // simply copied.
    EXPECT_EQ(d.textureUnits, 6);
    EXPECT_TRUE(p.multitextureActive);
    EXPECT_EQ(p.vendorId, 0x10DEu);
    EXPECT_EQ(p.compressionBits, 0x3u);
    EXPECT_EQ(p.compressedRgb, 0x83F0u);
    EXPECT_EQ(p.compressedRgba, 0x83F3u);
    EXPECT_EQ(p.clampMode, 0x812Fu);
    EXPECT_EQ(d.maxAnisotropyLevel, 16);
    EXPECT_EQ(p.maxAnisotropy, 16u);
    EXPECT_EQ(p.normalMapMode, 0x8511u);
    EXPECT_EQ(p.reflectionMapMode, 0x8512u);
    // kRich lists both stencil extensions and the answer is 1; the table below gets 2 when only
    // GL_ATI_separate_stencil is there. The EXT form therefore has priority.
    EXPECT_EQ(p.twoSidedStencil, 1);
    EXPECT_EQ(d.vertexLanguage, PROGRAM_GLSL);
    EXPECT_EQ(d.pixelLanguage, PROGRAM_GLSL);
    EXPECT_EQ(d.vertexShaderLevel, 0x100);
    EXPECT_EQ(d.pixelShaderLevel, 0x100);
    EXPECT_EQ(d.maxVertexConstants, 256);
    // ATI float textures do not count on an NVIDIA card: depth compare.
    EXPECT_EQ(p.shadowTechnique, 1);
    EXPECT_TRUE(p.framebufferObjects);
    EXPECT_TRUE(p.vertexBuffers);
    // kRich does list GL_EXT_compiled_vertex_array, yet the arrays stay off here where vertex
    // buffers are on. MissingEntryPointsTakeTheSubstitutes gets them with a list that has no
    // buffer extension.
    EXPECT_FALSE(p.compiledArrays);
    EXPECT_TRUE(p.combine && p.dot3 && p.envAdd && p.lodBias && p.autoMipmap && p.stencilWrap);
    EXPECT_EQ(p.drawRange, GL_DRAW_RANGE_NATIVE);
    EXPECT_EQ(p.multiDraw, GL_MULTI_DRAW_NATIVE);
}

TEST(GlProbeRules, DecisionTable)
{
    // Rows are filled by position, and the order changes midway: languages go vertex first, levels
    // pixel first. The NV row's 5, 5, 0x102, 0x103 thus means pixel level 0x102 and vertex level
    // 0x103. A zero in capsSet or capsClear checks nothing, whereas a zero in a later column is
    // compared as a real expected value.
    struct Case {
        const char *name;
        const char *vendor, *renderer, *extensions;
        i32 units;
        u32 capsSet, capsClear; // bits that must be set / clear
        u8 vertexLanguage, pixelLanguage;
        u16 pixelLevel, vertexLevel;
        u8 shadow, twoSided;
        u8 drawRange, multiDraw;
    } cases[] = {
        {"single unit", "X", "R", "GL_ARB_multitexture", 1, 0, 0x2000, 0, 0, 0, 0, 0, 0, 0, 0},
        {"S3TC only", "X", "R", "GL_EXT_texture_compression_s3tc", 4, 0x400000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"rectangles", "X", "R", "GL_NV_texture_rectangle", 4, 0x800200, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"npot beats rectangles", "X", "R", "GL_ARB_texture_non_power_of_two GL_EXT_texture_rectangle", 4, 0x200,
         0x800000, 0, 0, 0, 0, 0, 0, 0, 0},
        {"pn triangles", "X", "R", "GL_ATI_pn_triangles", 4, 0x80000, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"ATI GLSL float shadows", "ATI Technologies Inc.", "Radeon X800",
         "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_shading_language_100 GL_ARB_fragment_shader "
         "GL_ATI_texture_float GL_ARB_shadow GL_ARB_depth_texture",
         4, 0x1000000, 0, 7, 7, 0x100, 0x100, 2, 0, 0, 0},
        {"NV program options", "NVIDIA Corporation", "GeForce 6800",
         "GL_ARB_vertex_program GL_NV_vertex_program2_option GL_NV_vertex_program3 GL_ARB_fragment_program "
         "GL_NV_fragment_program_option GL_NV_fragment_program2",
         4, 0, 0x1000000, 5, 5, 0x102, 0x103, 0, 0, 0, 0},
        {"GLSL vertex, ARB fragment", "X", "R",
         "GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_shading_language_100 GL_ARB_vertex_program "
         "GL_ARB_fragment_program GL_NV_fragment_program_option",
         4, 0, 0, 7, 5, 0x101, 0x100, 0, 0, 0, 0},
        {"ATI fragment shader", "ATI", "Radeon 8500", "GL_ATI_fragment_shader GL_ATI_separate_stencil", 4, 0, 0, 0, 1,
         0x140, 0, 0, 2, 0, 0},
        {"fragment program hides ATI shader", "ATI", "R", "GL_ARB_fragment_program GL_ATI_fragment_shader", 4, 0, 0, 0,
         5, 0x100, 0, 0, 0, 0, 0},
        {"SiS is GL 1.1", "SiS", "SiS 661 FX", "", 4, 0, 0, 0, 0, 0, 0, 0, 0, GL_DRAW_RANGE_SUBSTITUTE,
         GL_MULTI_DRAW_EXT},
        {"SiS prefix only", "X", "SiSxyz", "", 4, 0, 0, 0, 0, 0, 0, 0, 0, GL_DRAW_RANGE_SUBSTITUTE, GL_MULTI_DRAW_EXT},
        {"not SiS at the start", "X", "A SiS", "", 4, 0, 0, 0, 0, 0, 0, 0, 0, GL_DRAW_RANGE_NATIVE,
         GL_MULTI_DRAW_NATIVE},
    };
    for (const Case &c : cases) {
        // A new driver for each row keeps capability bits from one case out of the next.
        RenderDriver d = freshDriver(RENDER_FLAG_EXTENSIONS);
        GlProbeInput in = input(c.vendor, c.renderer, c.extensions);
        in.maxTextureUnits = c.units;
        GlProbe p;
        gl_ProbeDecide(&in, &d, &p);
        // Comparing with the whole mask demands every bit: the rectangles row needs both 0x800000
        // and 0x200, and a plain non-zero test would pass with one of them.
        EXPECT_EQ(d.caps & c.capsSet, c.capsSet) << c.name;
        EXPECT_EQ(d.caps & c.capsClear, 0u) << c.name;
        EXPECT_EQ(d.vertexLanguage, c.vertexLanguage) << c.name;
        EXPECT_EQ(d.pixelLanguage, c.pixelLanguage) << c.name;
        EXPECT_EQ(d.pixelShaderLevel, c.pixelLevel) << c.name;
        EXPECT_EQ(d.vertexShaderLevel, c.vertexLevel) << c.name;
        EXPECT_EQ(p.shadowTechnique, c.shadow) << c.name;
        EXPECT_EQ(p.twoSidedStencil, c.twoSided) << c.name;
        EXPECT_EQ(p.drawRange, c.drawRange) << c.name;
        EXPECT_EQ(p.multiDraw, c.multiDraw) << c.name;
    }
}

// With both rectangle bindings present the NV one wins. The first two targets need neither, so
// their rows leave both flags false.
TEST(GlProbeRules, PbufferBindingByTextureTarget)
{
    struct Case {
        u32 target;
        bool nv, ati;
        GlPbufferBinding want;
    } cases[] = {
        {0x0DE1, false, false, GL_PBUFFER_BIND_2D},
        {0x8513, false, false, GL_PBUFFER_BIND_CUBE_MAP},
        {0x84F5, true, true, GL_PBUFFER_BIND_RECTANGLE_NV},
        {0x84F5, false, true, GL_PBUFFER_BIND_RECTANGLE_ATI},
        // A rectangle without either binding: no pbuffer (the copy serves).
        {0x84F5, false, false, GL_PBUFFER_BIND_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_PbufferBinding(c.target, c.nv, c.ati), c.want) << std::hex << c.target << c.nv << c.ati;
}

TEST(GlProbeRules, MissingEntryPointsTakeTheSubstitutes)
{
    RenderDriver d = freshDriver(RENDER_FLAG_EXTENSIONS);
    GlProbeInput in = input("X", "R", "GL_EXT_compiled_vertex_array");
    in.drawRangeEntry = false;
    in.multiDrawEntry = false;
    in.multiDrawExtEntry = false;
    GlProbe p;
    gl_ProbeDecide(&in, &d, &p);
    EXPECT_EQ(p.drawRange, GL_DRAW_RANGE_SUBSTITUTE);
    EXPECT_EQ(p.multiDraw, GL_MULTI_DRAW_SUBSTITUTE);
    EXPECT_TRUE(p.compiledArrays);
    // Without flag 0x1 the loader's framebuffer-object flag is not used.
    in.framebufferObjectFlag = true;
    // The same driver and result records are used again, so the probe must cope with its own
    // earlier output.
    gl_ProbeDecide(&in, &d, &p);
    EXPECT_FALSE(p.framebufferObjects);
}

TEST(GlChoose, FullScreenModePick)
{
    // Expected results count from 1, so 5 means modes[4]. The 85 Hz mode appears twice to show
    // that the earlier of two equals is kept, and it stands before the 75 Hz one so that taking
    // the last match would fail.
    const GlModeInfo modes[] = {
        {640, 480, 8, 60},   {640, 480, 16, 60},  {1024, 768, 16, 60}, {1024, 768, 32, 60},
        {1024, 768, 32, 85}, {1024, 768, 32, 75}, {1024, 768, 32, 85}, {800, 600, 32, 60},
    };
    EXPECT_EQ(gl_PickMode(modes, 8, 1024, 768, 32, -1, 32), 5u);  // the first 85 Hz mode
    EXPECT_EQ(gl_PickMode(modes, 8, 1024, 768, -1, -1, 32), 5u);  // -1: the desktop's depth
    EXPECT_EQ(gl_PickMode(modes, 8, 1024, 768, 32, 75, 32), 6u);  // that frequency only
    EXPECT_EQ(gl_PickMode(modes, 8, 1024, 768, 24, -1, 32), 3u);  // no such depth: first of the size
    EXPECT_EQ(gl_PickMode(modes, 8, 1280, 1024, 32, -1, 32), 2u); // no such size: 640 x 480 deeper than 8
    const GlModeInfo onlyLow[] = {{640, 480, 8, 60}, {800, 600, 8, 60}};
    // The 640 x 480 fallback accepts only modes deeper than 8 bits, so nothing qualifies and the
    // result is 0. The 8-bit limit does not apply to an exact match, as the next line shows.
    EXPECT_EQ(gl_PickMode(onlyLow, 2, 1024, 768, 32, -1, 32), 0u);
    EXPECT_EQ(gl_PickMode(onlyLow, 2, 800, 600, 8, -1, 8), 2u); // exact match even at 8 bits
}

TEST(GlChoose, WishesAndAttributeList)
{
    // Depth follows the colour depth; a 16-bit depth drops the stencil.
    GlFormatWishes w = gl_FormatWishes(16, 0, 8, true, 0, false, true);
    EXPECT_EQ(w.depth, 16);
    EXPECT_EQ(w.stencil, 0);
    // Both wishes are raised: a depth of 24 becomes 32 to follow the colour, and a stencil of 0
    // becomes 8.
    w = gl_FormatWishes(32, 24, 0, true, 4, false, true);
    EXPECT_EQ(w.depth, 32);
    EXPECT_EQ(w.stencil, 8);
    i32 a[32];
    const i32 n = gl_BuildFormatAttributes(&w, a);
    // The list is made of name and value pairs, closed by a pair of zeros that the returned length
    // includes, giving 22 here. Both 32-bit wishes are written as 24.
    const i32 want[] = {0x2010, 1,      0x2003, 0x2027, 0x2014, 24,     0x2022, 24,     0x201B, 8, 0x2023,
                        8,      0x2011, 1,      0x2001, 1,      0x2041, 1,      0x2042, 4,      0, 0};
    // A wrong length must stop the test here, since the loop below uses n to index want.
    ASSERT_EQ(n, (i32)(sizeof want / sizeof want[0]));
    for (i32 i = 0; i < n; i++)
        EXPECT_EQ(a[i], want[i]) << i;
    // Software, 16-bit colour, full screen, no samples.
    w = gl_FormatWishes(16, 0, 0, false, 0, false, false);
    const i32 m = gl_BuildFormatAttributes(&w, a);
    // Six pairs of the longer list, among them 0x2010 and 0x2023, are left out altogether instead
    // of being written as zero, while 0x201B stays with the value 0. The array still holds the
    // previous list beyond these 10 entries, so only the first m count.
    const i32 want2[] = {0x2014, 16, 0x2022, 16, 0x201B, 0, 0x2011, 1, 0, 0};
    ASSERT_EQ(m, (i32)(sizeof want2 / sizeof want2[0]));
    for (i32 i = 0; i < m; i++)
        EXPECT_EQ(a[i], want2[i]) << i;
}

TEST(GlChoose, FallbackScorePrefersAHardwareDoubleBufferedWindowFormat)
{
    // These are the flag bits of a Win32 PIXELFORMATDESCRIPTOR.
    const u32 gl = 0x20, window = 0x4, dbl = 0x1, generic = 0x40, bitmap = 0x8;
    const GlFormatInfo formats[] = {
        {gl | window | generic, 32, 16, 0, true},       // generic, single-buffered
        {gl | window | dbl | generic, 32, 24, 8, true}, // generic double-buffered
        {gl | window | dbl, 32, 24, 8, true},           // hardware
        {gl | window | dbl, 32, 24, 8, true},           // equal: the first wins
        {gl | bitmap | generic, 32, 24, 8, true},
    };
    GlScoreWishes w = {32, 24, 8, 1, 1, 0};
    EXPECT_EQ(gl_BestFormat(formats, 5, &w), 3);
    // The score is a sum and not a set of bits: 0x10000 occurs twice in it, so the total is
    // 0x2FCF2, where combining with OR would give 0x1FCF2.
    const u32 hw = gl_ScoreFormat(&formats[2], &w);
    EXPECT_EQ(hw,
              0x10000u + 0x8000 + 0x4000 + 0x2000 + 0x1000 + 0x40 + 2 + 0x800 + 0x10000 + 0x20 + 0x400 + 0x10 + 0x80);
    // Asking for the generic implementation picks it.
    w.accelerated = 0;
    // Position 2 is the double-buffered generic format; the single-buffered one before it still
    // loses.
    EXPECT_EQ(gl_BestFormat(formats, 5, &w), 2);
    EXPECT_EQ(gl_BestFormat(formats, 0, &w), 0);
}

} // namespace
