// The vertex-program generator on the host side, with a scripted driver
// record that keeps every text it is given: the text rules per target, the
// constant layouts, sharing through the cache with one reference per
// holder, and the skinned program's fitting of lights and influences.
#include <gtest/gtest.h>

#include "material.h"
#include "memory_interface.h"
#include "orq_string.h"
#include "mesh.h"
#include "polygon.h"
#include "rec_fixture.h"
#include "resource_cache.h"
#include "skin.h"
#include "system_context.h"
#include "vertex_program.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// One record per successful fakeCreate. The text is copied, but the binding table is kept as the
// pointer the generator passed, so a test that reads it later sees what the table holds at that
// moment.
struct Made {
    std::string text;
    const ProgramBinding *bindings;
    u32 format;
};
std::vector<Made> g_made;
std::vector<uintptr_t> g_released, g_cloned;
// Handle of the next created program. SetUp sets it back to 0x100, so a test can name its programs
// by literal handles in the order they are made.
uintptr_t g_nextHandle;
// Makes fakeCreate fail: it returns null, records nothing and uses up no handle.
bool g_refuse;

// Programs are handles 0x100, 0x101, ...; clones 0x1000 + the source.
DriverProgram ORQ_CALL fakeCreate(const char *text, const ProgramBinding *b, u32 format, char **error, i32)
{
    if (g_refuse) {
        // A caller may pass no error slot. The message comes from g_sys.heap, not from a literal,
        // and its 8 bytes hold "no" with its terminator.
        if (error) {
            *error = (char *)g_sys.heap->Alloc(8);
            strcpy(*error, "no");
        }
        return nullptr;
    }
    g_made.push_back({text, b, format});
    return (DriverProgram)(g_nextHandle++);
}
void ORQ_CALL fakeRelease(DriverProgram p) { g_released.push_back((uintptr_t)p); }
DriverProgram ORQ_CALL fakeClone(DriverProgram p, const ProgramBinding *)
{
    // Clones are logged here and not in g_made, so g_made.size() counts generated texts alone. The
    // handle offset tells a clone from its source in the release log: 0x100 gives 0x1100.
    g_cloned.push_back((uintptr_t)p);
    return (DriverProgram)((uintptr_t)p + 0x1000);
}

// Splits at newlines and drops them. "a\nb\n" gives {"a", "b"}: after the last newline the
// position equals the size, so lines.back() is the last statement and not an empty string.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Matches a whole line, so the same words inside a longer statement do not count. Tests of absence
// or of order search the text with find instead.
bool hasLine(const std::string &text, const std::string &line)
{
    for (const std::string &l : linesOf(text))
        if (l == line)
            return true;
    return false;
}

class VertexProgramTest : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        saved = g_renderState.driver;
        // A copy of the whole record: slots not replaced below keep the saved driver's functions,
        // and that record itself is never written to, so putting the pointer back undoes
        // everything.
        fake = *saved;
        fake.CreateVertexProgram = fakeCreate;
        fake.ReleaseVertexProgram = fakeRelease;
        fake.CloneVertexProgram = fakeClone;
        fake.vertexLanguage = PROGRAM_ARB;
        fake.vertexShaderLevel = 0x100;
        // The register budget that the skinned cases are worked out against.
        fake.maxVertexConstants = 96;
        fake.textureUnits = 4;
        fake.maxLights = 8;
        g_renderState.driver = &fake;
        g_made.clear();
        g_released.clear();
        g_cloned.clear();
        g_nextHandle = 0x100;
        g_refuse = false;
        // Fog alters the generated text, so each test starts without it, whatever an earlier test
        // left here.
        g_renderState.fogMode = 0;
    }
    void TearDown() override
    {
        // Meshes go first, then the cache, and the saved driver returns last. Anything these two
        // steps release thus reaches fakeRelease; the handles are made up and would mean nothing
        // to another driver.
        for (Mesh *m : meshes)
            mesh_Free(m);
        cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
        g_renderState.driver = saved;
        RecRendererTest::TearDown();
    }
    // The fixture keeps the mesh and frees it in TearDown, so a test must not free it itself.
    Mesh *mesh(u16 materials, u32 format, u32 flags = 0)
    {
        Mesh *m = mesh_Create(4, 2, materials, 3, flags, format);
        meshes.push_back(m);
        return m;
    }
    ResourceEntry *entryOf(DriverProgram p) { return program_Entry(RESOURCE_VSHADER, p); }

    RenderDriver *saved = nullptr;
    RenderDriver fake;
    std::vector<Mesh *> meshes;
};

TEST_F(VertexProgramTest, ArbMeshTextFollowsTheArbRules)
{
    const u32 format = FVF_XYZ | FVF_NORMAL | FVF_TEX1;
    Mesh *m = mesh(1, format, MESH_LIT);
    ASSERT_EQ(mesh_CreateVertexProgram(m, format, 1), 0);
    ASSERT_EQ(g_made.size(), 1u);
    const std::vector<std::string> lines = linesOf(g_made[0].text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "!!ARBvp1.0");
    // Under this option an ARB program may not write the result position, so a stray oPos would
    // make the text invalid.
    EXPECT_EQ(lines[1], "OPTION ARB_position_invariant;");
    EXPECT_EQ(lines.back(), "END");
    EXPECT_TRUE(hasLine(g_made[0].text, "MOV oT0, v2;"));
    // The full table is declared although one light was asked for: the light blocks keep room for
    // four lights.
    EXPECT_TRUE(hasLine(g_made[0].text, "PARAM c[28] = { program.env[0..27] };"));
    EXPECT_TRUE(hasLine(g_made[0].text, "LIT r3, r0;"));
    // The position is left to the fixed pipeline.
    EXPECT_EQ(g_made[0].text.find("oPos"), std::string::npos);
    EXPECT_EQ(m->materials[0].vertexProgram, (void *)0x100);
    // The driver gets the static mesh table: ten entries, then the end.
    const ProgramBinding *b = g_made[0].bindings;
    // The entries follow each other without a gap: each register plus its count is the next
    // register, and the last, 24 + 4, gives the 28 parameters declared in the text.
    const i32 regs[10] = {0, 4, 8, 9, 10, 11, 12, 16, 20, 24};
    const u32 counts[10] = {4, 4, 1, 1, 1, 1, 4, 4, 4, 4};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(b[i].reg, regs[i]) << i;
        EXPECT_EQ(b[i].count, counts[i]) << i;
        EXPECT_NE(b[i].source, nullptr) << i;
    }
    // Sources are compared as addresses: the table points into g_renderState and holds no values
    // of its own.
    EXPECT_EQ(b[0].source, g_renderState.matrices[MATRIX_MODEL_VIEW_PROJECTION]);
    EXPECT_EQ(b[3].source, g_renderState.constants[CONST_SHININESS]);
    // It lights the mesh's own positions: the eye and the lights in the
    // node's space.
    EXPECT_EQ(b[2].source, g_renderState.constants[CONST_EYE_POSITION_LOCAL]);
    EXPECT_EQ(b[8].source, g_renderState.constants[CONST_LIGHT_POSITION_LOCAL]);
    // A null source ends the table, hence the check above that none of the ten entries has one.
    EXPECT_EQ(b[10].source, nullptr);
}

TEST_F(VertexProgramTest, ProgramsOfDifferentOptionsKeepTheirOwnTables)
{
    // A plain lit mesh, then a tangent-space one: the first program's table
    // still reads shininess where the second reads Constants.
    const u32 plain = FVF_XYZ | FVF_NORMAL | FVF_TEX1, tangent = plain | FVF_TANGENT;
    ASSERT_EQ(mesh_CreateVertexProgram(mesh(1, plain, MESH_LIT), plain, 1), 0);
    ASSERT_EQ(mesh_CreateVertexProgram(mesh(1, tangent, MESH_LIT | MESH_PROGRAM_INPUT), tangent, 1), 0);
    ASSERT_EQ(g_made.size(), 2u);
    // Read after both programs exist: a table shared and rewritten between them would show
    // Constants in both places.
    EXPECT_EQ(g_made[0].bindings[3].source, g_renderState.constants[CONST_SHININESS]);
    EXPECT_EQ(g_made[1].bindings[3].source, g_renderState.constants[CONST_CONSTANTS]);
}

TEST_F(VertexProgramTest, DirectXTextDeclaresItsInputs)
{
    fake.vertexLanguage = PROGRAM_HLSL;
    fake.vertexShaderLevel = 0x101;
    const u32 format = FVF_XYZ | FVF_NORMAL | FVF_TEX1;
    Mesh *m = mesh(1, format, MESH_LIT);
    ASSERT_EQ(mesh_CreateVertexProgram(m, format, 2), 0);
    const std::vector<std::string> lines = linesOf(g_made[0].text);
    ASSERT_GE(lines.size(), 4u);
    // The level's high byte is the major version and its low byte the minor: 0x101 gives 1.1 and
    // 0x200 gives 2.0.
    EXPECT_EQ(lines[0], "vs.1.1");
    EXPECT_EQ(lines[1], "dcl_position v0");
    EXPECT_EQ(lines[2], "dcl_normal v1");
    EXPECT_EQ(lines[3], "dcl_texcoord0 v2");
    EXPECT_TRUE(hasLine(g_made[0].text, "m4x4 oPos, v0, c[0]"));
    // Two lights: the first accumulates, the second writes the outputs.
    EXPECT_TRUE(hasLine(g_made[0].text, "mad r5, c[12], r3.y, r5"));
    EXPECT_TRUE(hasLine(g_made[0].text, "mad oD0, c[13], r3.y, r5"));
    EXPECT_TRUE(hasLine(g_made[0].text, "mad oD1, c[17], r3.z, r7"));
    // vs.2.0 normalises with nrm.
    fake.vertexShaderLevel = 0x200;
    // The added diffuse colour gives a key not used before. A repeated key would be served from
    // the cache, and no second text would appear in g_made.
    Mesh *m2 = mesh(1, format | FVF_DIFFUSE, MESH_LIT);
    ASSERT_EQ(mesh_CreateVertexProgram(m2, format | FVF_DIFFUSE, 1), 0);
    EXPECT_EQ(linesOf(g_made[1].text)[0], "vs.2.0");
    EXPECT_TRUE(hasLine(g_made[1].text, "nrm r3, r0"));
}

TEST_F(VertexProgramTest, NvAndUnknownLanguagesGetNoProgram)
{
    Mesh *m = mesh(1, FVF_XYZ | FVF_NORMAL);
    // One mesh serves all three languages: a refused call leaves its material without a program,
    // so the next call does not end in the -2 of a mesh that needs none.
    for (u8 language : {PROGRAM_NV_VERTEX, PROGRAM_CG, PROGRAM_NONE}) {
        fake.vertexLanguage = language;
        EXPECT_EQ(mesh_CreateVertexProgram(m, FVF_XYZ | FVF_NORMAL, 1), -1) << (int)language;
    }
    EXPECT_TRUE(g_made.empty());
    EXPECT_EQ(m->materials[0].vertexProgram, nullptr);
}

TEST_F(VertexProgramTest, MeshesOfOneKeyShareOneProgramWithAReferenceEach)
{
    const u32 format = FVF_XYZ | FVF_NORMAL;
    // Two materials here and one in b make three holders of one program.
    Mesh *a = mesh(2, format, MESH_LIT);
    Mesh *b = mesh(1, format, MESH_LIT);
    ASSERT_EQ(mesh_CreateVertexProgram(a, format, 4), 0);
    ASSERT_EQ(mesh_CreateVertexProgram(b, format, 4), 0);
    EXPECT_EQ(g_made.size(), 1u);
    // Materials within one mesh share the handle itself; the second mesh gets a clone of it.
    EXPECT_EQ(g_cloned, (std::vector<uintptr_t>{0x100}));
    EXPECT_EQ(a->materials[0].vertexProgram, (void *)0x100);
    EXPECT_EQ(a->materials[1].vertexProgram, (void *)0x100);
    EXPECT_EQ(b->materials[0].vertexProgram, (void *)0x1100);
    ResourceEntry *e = entryOf((DriverProgram)0x100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->refCount, 3u);
    // The key is made of the format, the option bits and the light count. Neither the mesh nor its
    // number of materials enters, which is what lets a and b meet.
    EXPECT_EQ(e->key, str_FormatHash("?shader?%x?%x?%x", format, 0x700u, 4u));

    // Releasing one holder at a time: the clone goes with its holder, the
    // program with the last reference.
    material_FreeTextures(&b->materials[0]);
    // The clone is released at once, and its holder's reference to the source goes too, from 3 to
    // 2.
    EXPECT_EQ(g_released, (std::vector<uintptr_t>{0x1100}));
    EXPECT_EQ(e->refCount, 2u);
    material_FreeTextures(&a->materials[0]);
    // From 2 to 1 the driver is not called; the count reaching 0 below releases 0x100.
    EXPECT_EQ(g_released.size(), 1u);
    material_FreeTextures(&a->materials[1]);
    EXPECT_EQ(g_released, (std::vector<uintptr_t>{0x1100, 0x100}));
    EXPECT_EQ(cache_Find(&g_renderState.cache, e->key, RESOURCE_VSHADER), nullptr);

    // Other options give other keys.
    Mesh *c = mesh(1, format);
    g_renderState.fogMode = 1;
    ASSERT_EQ(mesh_CreateVertexProgram(c, format, 0), 0);
    EXPECT_EQ(g_made.size(), 2u);
    // A linear fog factor, with scale c[10].y and offset c[10].x.
    EXPECT_TRUE(hasLine(g_made[1].text, "MAD oFog, r0.z, c[10].y, c[10].x;"));
}

TEST_F(VertexProgramTest, MaterialsThatHaveProgramsAreLeftAlone)
{
    Mesh *m = mesh(2, FVF_XYZ);
    m->materials[0].vertexProgram = (void *)0x55;
    m->materials[1].vertexProgram = (void *)0x56;
    // -2 means no material lacked a program; -1, below, means that making one failed.
    EXPECT_EQ(mesh_CreateVertexProgram(m, FVF_XYZ, 0), -2);
    EXPECT_TRUE(g_made.empty());
    // These pointers are made up, so they must be gone before TearDown frees the mesh; the refusal
    // below also needs materials without programs.
    m->materials[0].vertexProgram = m->materials[1].vertexProgram = nullptr;

    g_refuse = true;
    EXPECT_EQ(mesh_CreateVertexProgram(m, FVF_XYZ, 0), -1);
    // A failed creation leaves no entry behind that a later lookup could find.
    EXPECT_EQ(g_renderState.cache.count, 0u);
    EXPECT_EQ(m->materials[0].vertexProgram, nullptr);
}

TEST_F(VertexProgramTest, TangentSpaceMeshesWriteLightAndViewVectors)
{
    const u32 format = FVF_XYZ | FVF_NORMAL | FVF_TEX1 | FVF_TANGENT;
    Mesh *m = mesh(2, format, MESH_LIT | MESH_PROGRAM_INPUT);
    // The second material has a pixel program: it takes the dot3 specular
    // script's vertex program when that is cached.
    m->materials[1].pixelProgram = (void *)0x77;
    ResourceEntry *dot3 =
        cache_Insert(&g_renderState.cache, str_FormatHash("%s", VP_DOT3_SPECULAR_SHADER), 0x900, RESOURCE_VSHADER);
    ASSERT_EQ(mesh_CreateVertexProgram(m, format, 4), 0);
    const std::string &t = g_made[0].text;
    // c[20] is the first light's position and c[8] the eye, as in the plain mesh table. Dot
    // products with v3 and v4 then turn each vector into tangent space.
    EXPECT_TRUE(hasLine(t, "SUB r1, c[20], v0;"));
    EXPECT_TRUE(hasLine(t, "DP3 r0.x, v3, r1;"));
    EXPECT_TRUE(hasLine(t, "DP3 r0.y, v4, r1;"));
    EXPECT_TRUE(hasLine(t, "MOV oT2.xyz, r0;"));
    // The view vector is computed before it is read.
    EXPECT_TRUE(hasLine(t, "SUB r3, c[8], v0;"));
    EXPECT_LT(t.find("SUB r3, c[8], v0;"), t.find("DP3 r0.x, v3, r3;"));
    EXPECT_TRUE(hasLine(t, "MOV oT3.xyz, r0;"));
    // The outputs and the binormal it reads are declared.
    EXPECT_TRUE(hasLine(t, "OUTPUT oT2 = result.texcoord[2];"));
    EXPECT_TRUE(hasLine(t, "ATTRIB v4 = vertex.attrib[7];"));
    EXPECT_EQ(g_made[0].bindings[3].source, g_renderState.constants[CONST_CONSTANTS]);
    EXPECT_EQ(m->materials[0].vertexProgram, (void *)0x100);
    // The cached program is handed out itself; a clone would be 0x1900. Its count of 2 is the
    // inserted entry's own reference and this material's.
    EXPECT_EQ(m->materials[1].vertexProgram, (void *)0x900);
    EXPECT_EQ(dot3->refCount, 2u);
}

TEST_F(VertexProgramTest, SkinnedProgramsFitLightsAndInfluences)
{
    ProgramBinding area[VP_SKIN_BINDINGS] = {};
    // Twelve floats a bone fill three registers of four; 30 is the largest bone count among the
    // cases.
    float rows[30][12] = {};
    Skin skin = {};
    skin.bindings = area;
    skin.paletteRows = rows;
    skin.maxInfluences = 4;

    // A program needs 12 + 4 * lights + 3 * bones registers, and lights are dropped until that
    // fits in 96. With 24 bones, 4 lights need 12 + 16 + 72 = 100 and 3 need exactly 96, which
    // still fits. With 10 bones, 4 lights need 58.
    struct Case {
        u16 bones;
        u32 lights;
        i32 result;
        u32 programLights;
    } cases[] = {
        {30, 4, -2, 0}, // 118 registers; one light still needs 106
        {24, 4, 0, 3},  // 100 registers; three lights need 96
        {10, 4, 0, 4},
    };
    for (const Case &c : cases) {
        skin.boneCount = c.bones;
        skin.program = nullptr;
        EXPECT_EQ(vp_GetSkinProgram(&skin, c.lights, 0x701, FVF_XYZ | FVF_NORMAL), c.result) << c.bones;
        if (c.result == 0) {
            EXPECT_EQ(skin.programLights, c.programLights) << c.bones;
            EXPECT_EQ(skin.mode, 2u);
            // The bone rows come first, after 12 + 4L registers.
            EXPECT_EQ(area[0].reg, (i32)(12 + 4 * c.programLights));
            EXPECT_EQ(area[0].count, 3u * c.bones);
            EXPECT_EQ(area[0].source, (const void *)rows);
            EXPECT_EQ(area[7].source, g_renderState.matrices[MATRIX_PROJECTION_VIEW]);
        }
    }
    // vp_SelectSkinProgram reports the failure and the lights drawn without it.
    skin.boneCount = 30;
    EXPECT_EQ(vp_SelectSkinProgram(&skin, FVF_XYZ | FVF_NORMAL, 4), -1);
    // Not the 4 lights asked for: the value equals fake.maxLights.
    EXPECT_EQ(skin.programLights, 8u);

    // Three influences: ARB keeps three, DirectX raises to four.
    skin.boneCount = 4;
    skin.maxInfluences = 3;
    g_made.clear();
    ASSERT_EQ(vp_GetSkinProgram(&skin, 1, 0x701, FVF_XYZ | FVF_NORMAL | FVF_TEX1), 0);
    // The caller asked for plain FVF_XYZ; the format handed to the driver has its position field
    // replaced by one with blend weights.
    EXPECT_EQ(g_made.back().format & 0xe, (u32)FVF_XYZB3);
    // The components of v2 are bone indices: z is the third influence, and w would be a fourth.
    EXPECT_TRUE(hasLine(g_made.back().text, "ARL a0.x, v2.z;"));
    EXPECT_FALSE(hasLine(g_made.back().text, "ARL a0.x, v2.w;"));
    EXPECT_TRUE(hasLine(g_made.back().text, "ADDRESS a0;"));
    fake.vertexLanguage = PROGRAM_DX_TEXT;
    ASSERT_EQ(vp_GetSkinProgram(&skin, 1, 0x701, FVF_XYZ | FVF_NORMAL | FVF_TEX1), 0);
    EXPECT_EQ(g_made.back().format & 0xe, (u32)FVF_XYZB4);
    EXPECT_TRUE(hasLine(g_made.back().text, "mov a0.x, v2.w"));
    // One light puts the bone rows at 12 + 4 = 16, so c[a0.x+18] is the third row of the bone that
    // a0.x selects, weighted by the fourth weight, v1.w.
    EXPECT_TRUE(hasLine(g_made.back().text, "mad r5, v1.w, c[a0.x+18], r5"));
    EXPECT_TRUE(hasLine(g_made.back().text, "m4x4 r1, r2, c[0]"));
    EXPECT_TRUE(hasLine(g_made.back().text, "mov oT2.xy, r1.zw"));
    program_Release(RESOURCE_VSHADER, skin.program);
}

TEST_F(VertexProgramTest, LongLinesAreCutAndAFullBufferIsReported)
{
    char buffer[VP_BUFFER_SIZE];
    VpWriter w = {};
    w.buffer = buffer;
    ASSERT_TRUE(vp_Begin(&w, VP_TARGET_DX, 0));
    std::string longText(300, 'x');
    ASSERT_TRUE(vp_Emit(&w, "mov %s", longText.c_str()));
    EXPECT_EQ(linesOf(buffer)[1].size(), (size_t)VP_LINE_SIZE - 1);
    // Runs until the writer refuses a line, so it ends only because vp_Emit returns false on a
    // full buffer.
    while (vp_Emit(&w, "mov %s", longText.c_str())) {
    }
    EXPECT_TRUE(w.overflow);
    EXPECT_LT(w.length, (u32)VP_BUFFER_SIZE);
    // The refused line leaves the text terminated exactly at the recorded length.
    EXPECT_EQ(strlen(buffer), w.length);
    EXPECT_FALSE(vp_Begin(&w, VP_TARGET_NV, 0));
}

} // namespace
