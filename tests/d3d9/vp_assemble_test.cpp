// Generated DirectX vertex-program text assembled by D3DX (D3DX9_26): mesh
// programs for a matrix of formats, lights and options at vs.1.1 and
// vs.2.0, and skinned programs of one to four influences, all through the
// generator's own entry points with a driver record whose program slot is
// the assembler.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#include <d3dx9shader.h>

#include "mesh.h"
#include "polygon.h"
#include "render_state.h"
#include "skin.h"
#include "system_context.h"
#include "vertex_program.h"

#include <string>
#include <vector>

namespace {

// Assembles the generator's vertex-program text with D3DXAssembleShader and reports each refusal
// with the assembler's message and the offending text. The fixture installs a driver record whose
// CreateVertexProgram slot is assemble, so programs asked for through mesh_CreateVertexProgram and
// vp_SelectSkinProgram end up there. assemble collects refusals in g_failures and counts successes
// in g_assembled; SetUp clears both. Each test then compares the count with the number of programs
// it asked for.
std::vector<std::string> g_failures;
u32 g_assembled;

DriverProgram ORQ_CALL assemble(const char *text, const ProgramBinding *, u32, char **, i32)
{
    LPD3DXBUFFER code = nullptr, errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text, (UINT)strlen(text), nullptr, nullptr, 0, &code, &errors);
    if (FAILED(hr) || !code) {
        // The message is copied into a string here because the buffer it comes from is released
        // below.
        std::string message = errors ? (const char *)errors->GetBufferPointer() : "no message";
        g_failures.push_back(message + "\n" + text);
    }
    if (errors)
        errors->Release();
    if (!code)
        return nullptr;
    code->Release();
    g_assembled++;
    // The handle is only the running count, so the first program gets 1 and a success is never
    // null. The byte code is already released, as nothing draws with it.
    return (DriverProgram)(uintptr_t)g_assembled;
}

class VpAssemble : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRender = g_sys.render;
        g_sys.render = &g_renderState;
        // TearDown puts this pointer back. The record is a fixture member and dies with each test,
        // so g_renderState must not keep pointing at it.
        saved = g_renderState.driver;
        memset(&driver, 0, sizeof driver);
        driver.CreateVertexProgram = assemble;
        driver.maxVertexConstants = 96;
        driver.textureUnits = 8;
        driver.maxLights = 8;
        g_renderState.driver = &driver;
        g_failures.clear();
        g_assembled = 0;
    }
    void TearDown() override
    {
        g_renderState.driver = saved;
        g_renderState.fogMode = 0;
        g_sys.render = savedRender;
    }
    RenderDriver driver;
    RenderDriver *saved = nullptr;
    RenderState *savedRender = nullptr;
};

TEST_F(VpAssemble, MeshProgramsAssembleAtBothLevels)
{
    // The assembler refuses what is not vertex-shader text.
    EXPECT_EQ(assemble("vs.1.1\nmov oPos, q7\n", nullptr, 0, nullptr, 0), nullptr);
    ASSERT_EQ(g_failures.size(), 1u);
    // The deliberate refusal above has left one entry, which the reporting loop at the end would
    // otherwise show as a failure.
    g_failures.clear();
    const u32 formats[] = {
        FVF_XYZ | FVF_NORMAL,
        FVF_XYZ | FVF_NORMAL | FVF_TEX1,
        FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2,
        FVF_XYZ | FVF_NORMAL | FVF_TEX1 | FVF_TANGENT | FVF_BINORMAL,
    };
    struct Level {
        u8 language;
        u16 level;
    } levels[] = {{PROGRAM_DX_TEXT, 0x101}, {PROGRAM_HLSL, 0x101}, {PROGRAM_HLSL, 0x200}};
    // The loops ask for 3 levels x 4 formats x 3 light counts x 2 fog modes x 2 options = 144
    // programs.
    u32 asked = 0;
    for (const Level &l : levels)
        for (u32 format : formats)
            for (u32 lights : {0u, 1u, 4u})
                for (u32 fog : {0u, 1u})
                    for (u32 options : {0u, (u32)MESH_PROGRAM_INPUT}) {
                        driver.vertexLanguage = l.language;
                        driver.vertexShaderLevel = l.level;
                        g_renderState.fogMode = fog;
                        Mesh *m = mesh_Create(4, 2, 1, 3, options, format);
                        ASSERT_NE(m, nullptr);
                        // The reflection coordinate of a generating stage.
                        if (format & FVF_TEX2)
                            m->materials[0].flags |= 0x100;
                        EXPECT_EQ(mesh_CreateVertexProgram(m, format, lights), 0);
                        // The handle is a bare number from assemble, so it is taken out before
                        // mesh_Free sees the material.
                        m->materials[0].vertexProgram = nullptr;
                        mesh_Free(m);
                        asked++;
                    }
    for (const std::string &f : g_failures)
        ADD_FAILURE() << f;
    // This also catches a generator that returns 0 without calling the slot, or calls it twice,
    // when g_failures stays empty.
    EXPECT_EQ(g_assembled, asked);
}

TEST_F(VpAssemble, SkinnedProgramsAssemble)
{
    ProgramBinding area[VP_SKIN_BINDINGS] = {};
    float rows[8][12] = {};
    u32 asked = 0;
    for (u16 level : {(u16)0x101, (u16)0x200})
        for (u16 influences = 1; influences <= 4; influences++)
            for (u32 lights : {0u, 2u}) {
                driver.vertexLanguage = PROGRAM_HLSL;
                driver.vertexShaderLevel = level;
                // A fresh zeroed Skin each pass carries no program over from the pass before. Its
                // boneCount of 8 matches the 8 palette rows it borrows.
                Skin skin = {};
                skin.bindings = area;
                skin.paletteRows = rows;
                skin.boneCount = 8;
                skin.maxInfluences = influences;
                EXPECT_EQ(vp_SelectSkinProgram(&skin, FVF_XYZ | FVF_NORMAL | FVF_TEX1, lights), 0);
                asked++;
            }
    for (const std::string &f : g_failures)
        ADD_FAILURE() << f;
    EXPECT_EQ(g_assembled, asked);
}

} // namespace
