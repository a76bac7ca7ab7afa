// Shader scripts on the host side with a scripted driver record: which
// language block a driver takes, versions against its levels, the vertex
// format, "dcl_" stripping, constant bindings and their limit, rejected
// programs and their error text, sharing by name, and the channel textures
// a material gets.
#include <gtest/gtest.h>

#include "memory_interface.h"
#include "orq_string.h"
#include "rec_fixture.h"
#include "resource_cache.h"
#include "shader.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// One successful creation call as the driver saw it. The bindings pointer is kept as it came, so a
// test can check that it is the shader's own array.
struct Made {
    bool vertex;
    std::string text;
    i32 kind;
    u32 format;
    const ProgramBinding *bindings;
};
// The driver's functions get no user pointer, so their records have to be globals. SetUp clears
// them for each test.
std::vector<Made> g_made;
std::vector<std::string> g_calls;
// Handles count up from 1, because a null handle means that creation failed.
uintptr_t g_next;

// Common to both creation functions. Text containing "REJECT" plays a program the driver cannot
// compile: it returns null, sets an error if asked, and leaves no record in g_made or gap in the
// handles.
DriverProgram make(bool vertex, const char *text, const ProgramBinding *b, u32 format, char **error, i32 kind)
{
    if (strstr(text, "REJECT")) {
        if (error) {
            *error = (char *)g_sys.heap->Alloc(32);
            // The text takes 13 bytes with its terminator and fits the 32 allocated from the
            // engine's heap.
            strcpy(*error, "(3):rejected");
        }
        return nullptr;
    }
    g_made.push_back({vertex, text, kind, format, b});
    return (DriverProgram)(g_next++);
}
DriverProgram ORQ_CALL createVertex(const char *t, const ProgramBinding *b, u32 f, char **e, i32 k)
{
    return make(true, t, b, f, e, k);
}
DriverProgram ORQ_CALL createPixel(const char *t, const ProgramBinding *b, char **e, i32 k)
{
    // Pixel programs have no vertex format, so 0 is recorded for them.
    return make(false, t, b, 0, e, k);
}
void ORQ_CALL releaseVertex(DriverProgram p) { g_calls.push_back("releaseVertex " + std::to_string((uintptr_t)p)); }
void ORQ_CALL releasePixel(DriverProgram p) { g_calls.push_back("releasePixel " + std::to_string((uintptr_t)p)); }
// A clone is the original's handle plus 1000, so 1001 in a log is the clone of program 1. Cloning
// is not logged and adds nothing to g_made.
DriverProgram ORQ_CALL clone(DriverProgram p, const ProgramBinding *) { return (DriverProgram)((uintptr_t)p + 1000); }
i32 ORQ_CALL link(DriverProgram v, DriverProgram p)
{
    g_calls.push_back("link " + std::to_string((uintptr_t)v) + " " + std::to_string((uintptr_t)p));
    return 0;
}

// A script of two blocks, ARB first and HLSL second.
const char kArbAndHlsl[] = "<shader name=\"two\">\n"
                           "<ARB>\n<VS version=\"100\"><![CDATA[arb vertex]]></VS>\n"
                           "<PS version=\"100\"><![CDATA[arb pixel]]></PS>\n</ARB>\n"
                           "<HLSL>\n<VS version=\"101\"><![CDATA[hlsl vertex]]></VS>\n</HLSL>\n"
                           "</shader>\n";

// The driver record is a copy of the recording renderer's with its program functions replaced.
// Other calls, such as those for textures, still reach the plug-in through the copied pointers.
class ShaderTest : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        saved = g_renderState.driver;
        fake = *saved;
        fake.CreateVertexProgram = createVertex;
        fake.CreatePixelProgram = createPixel;
        fake.ReleaseVertexProgram = releaseVertex;
        fake.ReleasePixelProgram = releasePixel;
        fake.CloneVertexProgram = clone;
        fake.ClonePixelProgram = clone;
        fake.LinkPrograms = link;
        useDriver(PROGRAM_ARB, PROGRAM_ARB, 0x100, 0x100);
        g_renderState.driver = &fake;
        g_made.clear();
        g_calls.clear();
        // Numbering restarts for each test, so expected handles can be written as plain numbers.
        g_next = 1;
        // Scripts are loaded by bare name. Pointing the media path at the program's folder makes
        // the loader look where script() writes them.
        str_Copy(g_renderState.mediaPath, rec_ProgramFolder().c_str());
    }
    void TearDown() override
    {
        // Shaders are destroyed while the scripted driver is still installed. Their handles are
        // made-up numbers that the plug-in never created, so they must go back to the functions
        // above.
        for (Shader *s : shaders)
            s->Destroy(1);
        for (const std::string &f : files)
            remove(f.c_str());
        // Also before the driver is restored: entries still in the cache may hold the same made-up
        // handles. Emptying it keeps one test's programs from being shared with the next.
        cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
        g_renderState.driver = saved;
        RecRendererTest::TearDown();
    }
    // Levels are written in hexadecimal and compared with the digits of a script's version: "101"
    // fits level 0x101 but not 0x100.
    void useDriver(u8 vl, u8 pl, u16 vlevel, u16 plevel)
    {
        fake.vertexLanguage = vl;
        fake.pixelLanguage = pl;
        fake.vertexShaderLevel = vlevel;
        fake.pixelShaderLevel = plevel;
    }
    // Writes into the program's folder but returns the bare name, which is what load() expects.
    // The full path is kept so that TearDown can remove the file.
    std::string script(const char *name, const std::string &text)
    {
        const std::string path = rec_InFolder(name);
        EXPECT_TRUE(rec_WriteFile(path, text.c_str()));
        files.push_back(path);
        return name;
    }
    // The shader is listed before anything is loaded into it, so TearDown also destroys one whose
    // load failed. A test that destroys a shader itself must take it off the list.
    Shader *newShader()
    {
        Shader *s = (Shader *)g_sys.memory->Alloc(sizeof(Shader));
        shader_Construct(s);
        shaders.push_back(s);
        return s;
    }
    // The shader is handed out before the load, so a caller can examine it even when the result is
    // negative.
    i32 load(const std::string &name, Shader **out = nullptr, bool linkPair = false)
    {
        Shader *s = newShader();
        if (out)
            *out = s;
        return shader_Load(s, name.c_str(), linkPair);
    }

    RenderDriver *saved = nullptr;
    RenderDriver fake;
    std::vector<Shader *> shaders;
    std::vector<std::string> files;
};

TEST_F(ShaderTest, DriversTakeTheFirstBlockTheyRun)
{
    const std::string name = script("two.xml", kArbAndHlsl);
    // The GLSL driver also runs ARB text and so stops at the first block. The HLSL driver passes
    // it over and takes the second, which has no pixel program, hence the null. The kind is 0 for
    // the ARB text and 2 for the HLSL text.
    struct Case {
        u8 vl, pl;
        const char *vertex;
        i32 kind;
        const char *pixel;
    } cases[] = {
        {PROGRAM_ARB, PROGRAM_ARB, "arb vertex", 0, "arb pixel"},
        {PROGRAM_GLSL, PROGRAM_GLSL, "arb vertex", 0, "arb pixel"},
        {PROGRAM_HLSL, PROGRAM_HLSL, "hlsl vertex", 2, nullptr},
    };
    for (const Case &c : cases) {
        // Vertex level 0x101 is needed for the HLSL vertex program, whose version is 101.
        useDriver(c.vl, c.pl, 0x101, 0x100);
        g_made.clear();
        Shader *s = nullptr;
        // The script has the same name in each case. Left in the cache, the earlier case's
        // programs would be shared, and nothing new would appear in g_made.
        cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
        EXPECT_EQ(load(name, &s), 0) << (int)c.vl;
        ASSERT_GE(g_made.size(), 1u) << (int)c.vl;
        EXPECT_TRUE(g_made[0].vertex);
        EXPECT_EQ(g_made[0].text, c.vertex);
        EXPECT_EQ(g_made[0].kind, c.kind);
        if (c.pixel) {
            ASSERT_EQ(g_made.size(), 2u);
            EXPECT_EQ(g_made[1].text, c.pixel);
        } else {
            EXPECT_EQ(g_made.size(), 1u);
        }
        // One program is enough for 1: the HLSL case has a vertex program alone.
        EXPECT_EQ(shader_HasProgram(s, nullptr), 1);
    }
    // A script with only an ATI block on a driver of another pixel language.
    const std::string ati = script("ati.xml", "<shader><ATI><PS version=\"100\"><![CDATA[x]]></PS></ATI></shader>");
    Shader *s = nullptr;
    // The driver is still the HLSL one from the last case. A script that is read but offers
    // nothing the driver can run gives -2, while a missing or empty file gives -1 below.
    EXPECT_EQ(load(ati, &s), -2);
    EXPECT_EQ(shader_HasProgram(s, nullptr), 0);
    // Program text in a "text" attribute is made at once.
    useDriver(PROGRAM_ARB, PROGRAM_ARB, 0x100, 0x100);
    cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
    g_made.clear();
    const std::string inl = script("inline.xml", "<shader><ARB><VS version=\"100\" text=\"inline vertex\"/>"
                                                 "<PS version=\"100\" text=\"inline pixel\"/></ARB></shader>");
    EXPECT_EQ(load(inl), 0);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_EQ(g_made[0].text, "inline vertex");
    EXPECT_EQ(g_made[1].text, "inline pixel");
    // No file, an empty file.
    EXPECT_EQ(load("no such script.xml"), -1);
    EXPECT_EQ(load(script("empty.xml", "")), -1);
}

TEST_F(ShaderTest, VersionsAboveTheLevelsAreSkipped)
{
    useDriver(PROGRAM_ARB, PROGRAM_ARB, 0x101, 0x100);
    const std::string name = script("levels.xml", "<shader>"
                                                  "<ARB><VS version=\"200\"><![CDATA[too new]]></VS></ARB>"
                                                  "<ARB><VS version=\"101\" fragment=\"ARB\"><![CDATA[frag]]></VS>"
                                                  "<VS version=\"101\" PS=\"200\"><![CDATA[ps too new]]></VS>"
                                                  "<VS version=\"101\"><![CDATA[taken]]></VS>"
                                                  "<PS version=\"101\"><![CDATA[pixel too new]]></PS></ARB>"
                                                  "</shader>");
    // Version 200 exceeds vertex level 0x101, so the first block gives nothing and the search goes
    // on. In the second block "frag" is taken, which ends the search for a vertex program, and the
    // pixel program of version 101 exceeds level 0x100.
    EXPECT_EQ(load(name), 0);
    // The fragment="ARB" element is taken on an ARB pixel language.
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].text, "frag");
    // A script without a name shares under key 0: start the cache afresh.
    g_made.clear();
    cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
    // With a GLSL pixel language the fragment="ARB" element no longer fits. The next one asks for
    // pixel level 0x200 and is skipped as well, so the third vertex element is used.
    useDriver(PROGRAM_ARB, PROGRAM_GLSL, 0x101, 0x100);
    EXPECT_EQ(load(name), 0);
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].text, "taken");
}

TEST_F(ShaderTest, DirectXTextLosesItsDeclarationsForTheTranslatingDrivers)
{
    const std::string name = script("dx.xml", "<shader><FVF>XYZ|NORMAL|TEX1</FVF><DX>"
                                              "<VS version=\"101\"><![CDATA[vs.1.1\ndcl_position v0\n"
                                              "m4x4 oPos, v0, c0\n]]></VS>"
                                              "<PS version=\"104\"><![CDATA[ps.1.4\nmov r0, v0\n]]></PS>"
                                              "</DX></shader>");
    useDriver(PROGRAM_DX_TEXT, PROGRAM_DX_TEXT, 0x101, 0x104);
    EXPECT_EQ(load(name), 0);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_EQ(g_made[0].text, "vs.1.1\nm4x4 oPos, v0, c0\n");
    // The format combines the Direct3D flags XYZ 0x2, NORMAL 0x10 and TEX1 0x100.
    EXPECT_EQ(g_made[0].format, 0x112u);
    // Direct3D 9 keeps them.
    g_made.clear();
    cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
    useDriver(PROGRAM_HLSL, PROGRAM_HLSL, 0x200, 0x200);
    EXPECT_EQ(load(name), 0);
    ASSERT_GE(g_made.size(), 1u);
    EXPECT_NE(g_made[0].text.find("dcl_position"), std::string::npos);
    // The ATI path: ARB vertex text from the ARB block, DX pixel text.
    g_made.clear();
    cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
    // The two languages are matched separately, so the programs of one shader may come from
    // different blocks. The ARB pixel text is passed over here although its block supplied the
    // vertex program.
    useDriver(PROGRAM_ARB, PROGRAM_DX_TEXT, 0x100, 0x140);
    const std::string both = script("both.xml", "<shader><ARB><VS version=\"100\"><![CDATA[arb v]]></VS>"
                                                "<PS version=\"100\"><![CDATA[arb p]]></PS></ARB>"
                                                "<DX><PS version=\"104\"><![CDATA[ps.1.4 text]]></PS></DX>"
                                                "</shader>");
    EXPECT_EQ(load(both), 0);
    ASSERT_EQ(g_made.size(), 2u);
    EXPECT_EQ(g_made[0].text, "arb v");
    EXPECT_EQ(g_made[1].text, "ps.1.4 text");

    char out[64];
    const char text[] = "a\ndcl_x v0\nb\ndcl_y";
    // A declaration goes with its line break. The last one has no line break and is dropped up to
    // the end, which leaves "a", "b" and their two breaks: 4 characters.
    EXPECT_EQ(shaderXml_StripDcl(out, text, (u32)strlen(text)), 4u);
    EXPECT_STREQ(out, "a\nb\n");
    // The copy never reads past the given length.
    EXPECT_EQ(shaderXml_StripDcl(out, "abdcl_", 3), 3u);
    EXPECT_STREQ(out, "abd");
    EXPECT_EQ(shaderXml_ParseFvf("XYZ|NORMAL|TEX1"), 0x112u);
    // An unknown word adds nothing and does not spoil the rest: XYZ alone gives 0x2.
    EXPECT_EQ(shaderXml_ParseFvf("XYZ|NOTHING"), 0x2u);
    // TEX8 gives 0x800, and TANGENT and BINORMAL together give 0x3000000.
    EXPECT_EQ(shaderXml_ParseFvf("TANGENT|BINORMAL|TEX8"), 0x3000800u);
}

TEST_F(ShaderTest, ConstantsBindByNameIntoTheirLists)
{
    Shader *s = nullptr;
    const std::string name = script("consts.xml", "<shader>"
                                                  "<v index=\"2\" value=\"Fog\"/>"
                                                  "<VSENV>"
                                                  "<m index=\"0\" value=\"ModelViewProjectionMatrix\"/>"
                                                  "<v index=\"4\" value=\"LightPosition2\"/>"
                                                  "<v index=\"5\" value=\"NoSuchVector\"/>"
                                                  "<v value=\"Fog\"/>"
                                                  "</VSENV><PSENV>"
                                                  "<f index=\"1\" value=\"shininess\"/>"
                                                  "<i value=\"s3\"/>"
                                                  "</PSENV>"
                                                  "<ARB><VS version=\"100\"><![CDATA[v]]></VS></ARB>"
                                                  "</shader>");
    // The first element stands outside both environments and lands in the pixel list, ahead of the
    // entries from PSENV. In VSENV the unknown name and the vector without an index are dropped,
    // and neither makes the load fail.
    EXPECT_EQ(load(name, &s), 0);
    // The count leaves out the end entry, which is marked by a null source. Code walking the array
    // can stop there without knowing the count.
    ASSERT_EQ(s->vertexConstants.count, 2u);
    const ProgramBinding *v = s->vertexBindings;
    EXPECT_EQ(v[0].reg, 0);
    // A matrix fills four registers of four floats each, so index 0 covers registers 0 to 3 and
    // the next vector starts at 4.
    EXPECT_EQ(v[0].count, 4u);
    EXPECT_EQ(v[0].source, g_renderState.matrices[MATRIX_MODEL_VIEW_PROJECTION]);
    EXPECT_STREQ(v[0].name, "ModelViewProjectionMatrix");
    // The digit at the end of the name is an offset into the light constants: LightPosition2 is
    // row CONST_LIGHT_POSITION + 2. The source points at live render state, so later changes to
    // the light are seen without binding again.
    EXPECT_EQ(v[1].source, g_renderState.constants[CONST_LIGHT_POSITION + 2]);
    EXPECT_EQ(v[2].source, nullptr);
    ASSERT_EQ(s->pixelConstants.count, 3u);
    const ProgramBinding *p = s->pixelBindings;
    EXPECT_EQ(p[0].source, g_renderState.constants[CONST_FOG]);
    EXPECT_EQ(p[0].type, (u32)BINDING_VECTORS);
    EXPECT_EQ(p[1].type, (u32)BINDING_FLOAT);
    EXPECT_EQ(p[2].type, (u32)BINDING_INT);
    // The integer element needs no index. It is given register 31, and its source points at the
    // number taken from "s3".
    EXPECT_EQ(p[2].reg, 31);
    EXPECT_EQ(*(const i32 *)p[2].source, 3);
    EXPECT_EQ(p[3].source, nullptr);
    // The driver is handed the shader's own array and not a copy, so the array has to stay where
    // it is while the program is in use.
    EXPECT_EQ(g_made[0].bindings, s->vertexBindings);

    // A list keeps at most 63 bindings and its end entry.
    std::string many = "<shader><VSENV>";
    // 70 bindings are offered and the first 63 are kept, registers 0 to 62. Entry 63 is the end
    // mark, so the array needs room for 64.
    for (int i = 0; i < 70; i++)
        many += "<v index=\"" + std::to_string(i) + "\" value=\"Fog\"/>";
    many += "</VSENV><ARB><VS version=\"100\"><![CDATA[w]]></VS></ARB></shader>";
    Shader *m = nullptr;
    EXPECT_EQ(load(script("many.xml", many), &m), 0);
    EXPECT_EQ(m->vertexConstants.count, 63u);
    EXPECT_EQ(m->vertexBindings[62].reg, 62);
    EXPECT_EQ(m->vertexBindings[63].source, nullptr);
}

TEST_F(ShaderTest, RejectedProgramsKeepTheirErrorAndBlockLaterOnes)
{
    Shader *s = nullptr;
    const std::string name = script("reject.xml", "<shader>"
                                                  "<ARB><VS version=\"100\"><![CDATA[REJECT]]></VS></ARB>"
                                                  "<ARB><VS version=\"100\"><![CDATA[later]]></VS>"
                                                  "<PS version=\"100\"><![CDATA[pixel]]></PS></ARB>"
                                                  "</shader>");
    // A rejected program does not make the load fail. Callers have to ask shader_HasProgram to
    // learn whether anything can be used.
    EXPECT_EQ(load(name, &s), 0);
    // The rejected vertex program uses up the shader's one attempt, so "later" is never sent to
    // the driver. The pixel program is a separate attempt and is still made from the second block.
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_EQ(g_made[0].text, "pixel");
    char *error = nullptr;
    EXPECT_EQ(shader_HasProgram(s, &error), 1);
    // The pixel creation came later and cleared the text.
    EXPECT_EQ(error, nullptr);
    Shader *only = nullptr;
    EXPECT_EQ(
        load(script("reject2.xml", "<shader><ARB><VS version=\"100\"><![CDATA[REJECT]]></VS></ARB></shader>"), &only),
        0);
    // This script has no name either, so it shares key 0 with the one before, but a rejected
    // vertex program leaves nothing there to share. No later creation follows, so the error text
    // remains.
    EXPECT_EQ(shader_HasProgram(only, &error), 0);
    EXPECT_STREQ(error, "(3):rejected");
}

TEST_F(ShaderTest, ShadersOfOneNameShareProgramsAndMaterialsHoldReferences)
{
    const std::string name = script("two.xml", kArbAndHlsl);
    Shader *a = nullptr, *b = nullptr;
    // The first load makes programs 1 and 2. The second finds them under the same name and clones
    // them to 1001 and 1002, so g_made stays at two.
    EXPECT_EQ(load(name, &a, true), 0);
    EXPECT_EQ(load(name, &b, true), 0);
    EXPECT_EQ(g_made.size(), 2u);
    EXPECT_EQ(a->material.vertexProgram, (void *)1);
    EXPECT_EQ(b->material.vertexProgram, (void *)1001);
    EXPECT_EQ(b->material.pixelProgram, (void *)1002);
    // The key comes from the script's name attribute, "two", and not from the file name "two.xml".
    const u32 key = str_FormatHash("%s", "two");
    ResourceEntry *vs = cache_Find(&g_renderState.cache, key, RESOURCE_VSHADER);
    ResourceEntry *ps = cache_Find(&g_renderState.cache, key, RESOURCE_PSHADER);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(vs->refCount, 2u);
    EXPECT_EQ(ps->refCount, 2u);
    // Each shader links its own pair, the clones included, because linkPair was passed as true.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"link 1 2", "link 1001 1002"}));

    // A material takes the programs with a reference of its own.
    Material m = {};
    // The material's reference is the third, after those of the two shaders. It lets the programs
    // outlive the shader they came from.
    shader_SetupMaterial(a, &m);
    EXPECT_EQ(vs->refCount, 3u);
    g_calls.clear();
    a->Destroy(1);
    // Taken off the list so that TearDown does not destroy it a second time.
    shaders.erase(shaders.begin());
    // The count falls from 3 to 2 and nothing is released. Shader a created programs 1 and 2, but
    // the material and b still depend on them.
    EXPECT_EQ(vs->refCount, 2u);
    EXPECT_TRUE(g_calls.empty());
    // Gives back the reference and clears the pointer in the material, so that it cannot be given
    // back twice. Shader b is then the last holder.
    material_ClearShader(b, &m);
    EXPECT_EQ(m.vertexProgram, nullptr);
    EXPECT_EQ(vs->refCount, 1u);
    // The last holder takes its clones and then the programs with it.
    b->Destroy(1);
    shaders.clear();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"releaseVertex 1001", "releaseVertex 1", "releasePixel 1002",
                                                 "releasePixel 2"}));
}

TEST_F(ShaderTest, ChannelTexturesFollowTheTextureQuality)
{
    Shader *s = nullptr;
    const std::string name = script("channels.xml", "<shader><ARB><PS version=\"100\">"
                                                    "<texture channel=\"2\" type=\"EXP\"/>"
                                                    "<texture channel=\"9\" type=\"CUBE\"/>"
                                                    "<texture channel=\"0\" type=\"ROUND\"/>"
                                                    "<![CDATA[p]]></PS></ARB></shader>");
    EXPECT_EQ(load(name, &s), 0);
    // EXP is taken for channel 2. ROUND is no type the parser knows, so channel 0 stays at NONE
    // and the load still succeeds.
    EXPECT_EQ(s->channelTypes[2], (u8)SHADER_CHANNEL_EXP);
    EXPECT_EQ(s->channelTypes[0], (u8)SHADER_CHANNEL_NONE);
    // Quality sets the size of the generated texture: 64 at quality 0 and 512 at 3, which is 64
    // doubled three times.
    for (u32 quality : {0u, 3u}) {
        g_renderState.textureQuality = quality;
        Material m = {};
        m.shininess = 20;
        shader_SetupMaterial(s, &m);
        // The count is the highest used channel plus one: channel 2 gives 3. The entry for channel
        // 9 does not raise it.
        EXPECT_EQ((m.flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT, 3u);
        EXPECT_EQ(m.textures[2].width, quality == 0 ? 64u : 512u);
        // Channel 0 falls within the count but has no texture, so code going through the channels
        // must expect a handle of 0.
        EXPECT_EQ(m.textures[0].handle, 0u);
        // Each turn builds a new material, so its textures are given back before the next quality
        // is tried.
        material_FreeTextures(&m);
    }
    // The quality lives in the shared render state, so it is put back to 0 for the tests that
    // follow.
    g_renderState.textureQuality = 0;
}

} // namespace
