// The OpenGL plug-in's programs on llvmpipe: generated vertex programs for
// a matrix of formats and options compiled by Mesa, the error texts of
// rejected programs, GLSL links with their uniform locations carried to
// clones, and the ATI fragment-shader path (GLSL and ARB fragment programs
// hidden from the probe) with the translator's messages as error text.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "fileio.h"
#include "memory_interface.h"
#include "mesh.h"
#include "polygon.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "skin.h"
#include "system_context.h"
#include "scene.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"
#include "test_window_win32.h"
#include "vertex_program.h"
#include "viewport.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 640, kHeight = 480;

typedef void(ORQ_CALL *HideFn)(const char *);
typedef void(ORQ_CALL *BindFn)(void *, void *);

class GlProgram : public ::testing::Test {
protected:
    void open(const char *hidden, bool depth = false)
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        hide = (HideFn)sys_GetProcAddress(driver->module, "orqgl_HideExtensions");
        bind = (BindFn)sys_GetProcAddress(driver->module, "orqgl_BindPrograms");
        ASSERT_NE(hide, nullptr);
        ASSERT_NE(bind, nullptr);
        hide(hidden);
        window = tst_MakeWindow("orq_gl_program_test", "gl program test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, RENDER_FLAG_EXTENSIONS, depth));
        opened = true;
        viewport_SetRect(&g_renderState.viewport, 0, 0, kWidth - 1, kHeight - 1, 1.0f, 100.0f);
    }
    void TearDown() override
    {
        if (hide)
            hide(nullptr);
        tst_EndGlTest(opened, (OrqWindow)window);
    }
    std::string takeError(char *e)
    {
        std::string s = e ? e : "";
        if (e)
            g_sys.heap->Free(e);
        return s;
    }
    // Draws a quad over the whole window in the vertex colour (0.5, 0.25,
    // 1) with the pair bound; returns the centre pixel.
    void drawQuad(void *vp, void *pp, u8 out[4])
    {
        driver->BeginScene();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_CULL_FACE);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_FOG);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        bind(vp, pp);
        glColor4f(0.5f, 0.25f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(-1, 1, 0);
        glEnd();
        bind(nullptr, nullptr);
        glFinish();
        std::vector<u8> pixels(kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, pixels.data()), 0);
        memcpy(out, &pixels[((kHeight / 2) * kWidth + kWidth / 2) * 4], 4);
        driver->EndScene();
    }

    RenderDriver *driver = nullptr;
    BindFn bind = nullptr;
    HWND window = nullptr;
    bool opened = false;
    HideFn hide = nullptr;
};

TEST_F(GlProgram, GeneratedArbTextCompilesForEveryFormatAndOption)
{
    open(nullptr);
    ASSERT_EQ(driver->vertexLanguage, PROGRAM_GLSL);
    ASSERT_EQ(vp_TargetFor(driver), (u32)VP_TARGET_ARB);
    const u32 formats[] = {
        FVF_XYZ | FVF_NORMAL,
        FVF_XYZ | FVF_NORMAL | FVF_TEX1,
        FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX2,
        FVF_XYZ | FVF_NORMAL | FVF_TEX1 | FVF_TANGENT | FVF_BINORMAL,
        FVF_XYZ | FVF_NORMAL | FVF_TEX1 | FVF_TANGENT,
        FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR,
    };
    const u32 extras[] = {0, VP_FOG, VP_REFLECTION, VP_TANGENT_SPACE, VP_TANGENT_SPACE | VP_FOG};
    char buffer[VP_BUFFER_SIZE];
    VpLayout mesh;
    vp_MeshLayout(driver, &mesh);
    u32 compiled = 0;
    for (u32 format : formats)
        for (u32 lights : {0u, 1u, 4u})
            for (u32 extra : extras) {
                // Tangent-space programs are asked for only with tangents.
                if ((extra & VP_TANGENT_SPACE) && !(format & FVF_TANGENT))
                    continue;
                const u32 flags = (lights ? (u32)VP_LIT : 0u) | extra;
                VpWriter w = {};
                w.buffer = buffer;
                w.target = VP_TARGET_ARB;
                w.vertexLevel = driver->vertexShaderLevel;
                w.textureUnits = driver->textureUnits;
                vp_BuildMeshProgram(&w, &mesh, lights, flags, format);
                char *error = nullptr;
                DriverProgram p = driver->CreateVertexProgram(buffer, nullptr, format, &error, 0);
                EXPECT_NE(p, nullptr) << std::hex << "format 0x" << format << " flags 0x" << flags << std::dec
                                      << " lights " << lights << ": " << (error ? error : "") << "\n"
                                      << buffer;
                takeError(error);
                if (p) {
                    driver->ReleaseVertexProgram(p);
                    compiled++;
                }
            }
    // Skinned programs, one to four influences.
    ProgramBinding area[VP_SKIN_BINDINGS] = {};
    float rows[8][12] = {};
    for (u16 influences = 1; influences <= 4; influences++)
        for (u32 lights : {0u, 2u}) {
            Skin skin = {};
            skin.bindings = area;
            skin.paletteRows = rows;
            skin.boneCount = 8;
            skin.maxInfluences = influences;
            const u32 before = g_renderState.cache.count;
            EXPECT_EQ(vp_SelectSkinProgram(&skin, FVF_XYZ | FVF_NORMAL | FVF_TEX1, lights), 0)
                << influences << " influences, " << lights << " lights";
            if (skin.program) {
                EXPECT_EQ(g_renderState.cache.count, before + 1);
                program_Release(RESOURCE_VSHADER, skin.program);
                compiled++;
            }
        }
    EXPECT_EQ(compiled, 2u * 3u * 5u + 4u * 3u * 3u + 8u);
}

// A skin deformed by a generated program shares that program with the
// materials it is set on and with the skin's copies in instances: each
// holds a reference of its own, so no release frees it under another.
TEST_F(GlProgram, MaterialsAndSkinCopiesHoldTheirOwnReferenceToTheSkinProgram)
{
    open(nullptr);
    Scene *s = scene_Create(8);
    SceneNode *n = tst_AddSphere(s, 1.0f, -4.0f, 4, 6, false);
    Mesh *m = (Mesh *)n->object->data;
    Skin *k = skin_Create(m->vertexCount, 1, 1);
    ASSERT_NE(k, nullptr);
    matrix_Identity(k->bindMatrices[0]);
    for (u32 v = 0; v < m->vertexCount; v++) {
        k->vertices[v].influenceCount = 1;
        k->vertices[v].weights[0] = 1.0f;
    }
    skin_Bind(k, m);
    node_PrepareMeshes(n, 0, 0);
    ASSERT_EQ(k->mode, 2) << "the skin got its program";
    DriverProgram p = (DriverProgram)k->program;
    ASSERT_NE(p, nullptr);
    ASSERT_GE(m->materialCount, 1u);
    for (u32 i = 0; i < m->materialCount; i++)
        EXPECT_EQ(m->materials[i].vertexProgram, p);
    auto refs = [&]() -> u32 {
        ResourceEntry *e = program_Entry(RESOURCE_VSHADER, p);
        return e ? e->refCount : 0u;
    };
    EXPECT_EQ(refs(), 1u + m->materialCount);
    SceneNode *copy = node_Instance(s, n, 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->instanceMesh, nullptr);
    EXPECT_EQ(refs(), 2u + m->materialCount);
    node_Free(copy);
    EXPECT_EQ(refs(), 1u + m->materialCount);
    // The materials give theirs back and the skin still has the program.
    for (u32 i = 0; i < m->materialCount; i++)
        material_FreeTextures(&m->materials[i]);
    EXPECT_EQ(refs(), 1u);
    scene_Release(s);
    EXPECT_EQ(program_Entry(RESOURCE_VSHADER, p), nullptr);
}

// A lit sphere, moved off the axis and turned a quarter about y, under one
// point light at the upper left, drawn through the scene and the frame: once
// finished on the fixed pipeline and once with its generated vertex program
// (which lights in the mesh's own space from the render list's constants).
// Both pictures agree pixel by pixel within a few levels.
TEST_F(GlProgram, GeneratedLitProgramDrawsAsTheFixedPipeline)
{
    open(nullptr, true);
    const i32 fieldOfView = 640;
    Viewport &v = g_renderState.viewport;
    v.aspect = (float)kWidth / (float)kHeight;
    viewport_SetProjection(&v, fieldOfView, v.aspect);
    Scene *scenes[2];
    for (int side = 0; side < 2; side++) {
        if (side == 1)
            driver->flags |= RENDER_FLAG_VERTEX_PROGRAMS;
        Scene *s = scenes[side] = scene_Create(8);
        s->clearMode = CLEAR_BLACK;
        s->ambient[0] = s->ambient[1] = s->ambient[2] = 40;
        tst_AddCamera(s, fieldOfView);
        SceneObject *o = scene_AddObject(s, "light", OBJECT_LIGHT, nullptr);
        Light *l = (Light *)o->data;
        l->lightKind = LIGHT_POINT;
        l->key.scale[0] = l->key.scale[1] = l->key.scale[2] = 1.0f;
        l->key.position[0] = -6.0f, l->key.position[1] = 4.0f, l->key.position[2] = -3.0f;
        l->key.rotation.vector[2] = -1.0f;
        l->diffuse[0] = 255, l->diffuse[1] = 200, l->diffuse[2] = 150;
        scene_AddNode(s, o, 0, 0);
        SceneNode *n = tst_AddSphere(s, 1.6f, -7.0f, 16, 32, false);
        ASSERT_NE(n, nullptr);
        ObjectHead *h = node_MatrixSource(n);
        h->key.position[0] = 1.2f;
        h->key.rotation.vector[0] = 0.0f, h->key.rotation.vector[1] = 0.70710678f;
        h->key.rotation.vector[2] = 0.0f, h->key.rotation.vector[3] = 0.70710678f;
        const Mesh *m = (const Mesh *)n->object->data;
        if (side == 0)
            EXPECT_EQ(m->materials[0].vertexProgram, nullptr);
        else
            ASSERT_NE(m->materials[0].vertexProgram, nullptr) << "no generated program";
    }
    driver->flags &= ~(u32)RENDER_FLAG_VERTEX_PROGRAMS;
    std::vector<u8> pictures[2];
    for (int side = 0; side < 2; side++) {
        tst_DrawFrame(scenes[side]);
        pictures[side].resize((size_t)kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, pictures[side].data()), 0);
        driver->EndScene();
    }
    scene_Release(scenes[0]);
    scene_Release(scenes[1]);

    int sphere = 0, far = 0, worst = 0, brightest = 0, darkest = 255;
    for (size_t i = 0; i < pictures[0].size(); i += 4) {
        const u8 *a = &pictures[0][i], *b = &pictures[1][i];
        if (a[0] + a[1] + a[2] == 0 && b[0] + b[1] + b[2] == 0)
            continue;
        sphere++;
        int d = 0;
        for (int c = 0; c < 3; c++)
            d = std::max(d, abs(a[c] - b[c]));
        worst = std::max(worst, d);
        far += d > 6;
        brightest = std::max(brightest, (int)a[0]);
        darkest = std::min(darkest, (int)a[0]);
    }
    // The sphere covers a good part of the window and shades from its lit
    // side to the ambient level.
    EXPECT_GT(sphere, 20000);
    EXPECT_GT(brightest, 200);
    EXPECT_LT(darkest, 60);
    // Outline pixels may differ where the two paths rasterise an edge
    // differently; the shading may not.
    EXPECT_LT(far, sphere / 200) << "worst difference " << worst;
}

TEST_F(GlProgram, RejectedProgramsReportTheirErrors)
{
    open(nullptr);
    char *error = nullptr;
    EXPECT_EQ(driver->CreateVertexProgram("!!ARBvp1.0\nMOV result.position, nothing;\nEND\n", nullptr, 0, &error, 0),
              nullptr);
    std::string text = takeError(error);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], '(');
    EXPECT_NE(text.find("):"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');

    error = nullptr;
    EXPECT_EQ(driver->CreateVertexProgram("void main() { gl_Position = undefinedThing; }", nullptr, 0, &error, 2),
              nullptr);
    EXPECT_NE(takeError(error).find("undefinedThing"), std::string::npos);

    error = nullptr;
    EXPECT_EQ(driver->CreatePixelProgram("!!ARBfp1.0\nMOV result.color, nowhere;\nEND\n", nullptr, &error, 0), nullptr);
    EXPECT_FALSE(takeError(error).empty());
    // Kinds the driver cannot serve give null and no text.
    error = nullptr;
    EXPECT_EQ(driver->CreatePixelProgram("x", nullptr, &error, 1), nullptr);
    EXPECT_EQ(error, nullptr);
}

TEST_F(GlProgram, ArbParametersAreUploadedAtEveryBind)
{
    open(nullptr);
    static float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    ProgramBinding table[2] = {};
    table[0] = {3, colour, 1, BINDING_VECTORS, nullptr, 0};
    DriverProgram vp = driver->CreateVertexProgram(
        "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, program.env[3];\nEND\n", table, 0, nullptr, 0);
    ASSERT_NE(vp, nullptr);
    u8 c[4];
    // Without a program the fixed pipeline's colour shows.
    drawQuad(nullptr, nullptr, c);
    EXPECT_NEAR(c[0], 128, 2);
    EXPECT_NEAR(c[2], 255, 2);
    drawQuad(vp, nullptr, c);
    EXPECT_GT(c[0], 250);
    EXPECT_LT(c[1], 5);
    // A changed value reaches the program at the next bind.
    colour[0] = 0.0f;
    colour[1] = 1.0f;
    drawQuad(vp, nullptr, c);
    EXPECT_LT(c[0], 5);
    EXPECT_GT(c[1], 250);
    driver->ReleaseVertexProgram(vp);
}

TEST_F(GlProgram, GlslLinksLocateUniformsAndClonesCarryThem)
{
    open(nullptr);
    static float tint[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    static float unused[4] = {};
    ProgramBinding vtable[2] = {}, ptable[3] = {}, clone[3] = {};
    ptable[0] = {0, unused, 1, BINDING_VECTORS, "missing", 0};
    ptable[1] = {1, tint, 1, BINDING_VECTORS, "tint", 0};
    DriverProgram vp = driver->CreateVertexProgram("void main() { gl_Position = ftransform(); }", vtable,
                                                   FVF_XYZ | FVF_TANGENT, nullptr, 2);
    DriverProgram pp =
        driver->CreatePixelProgram("uniform vec4 tint; void main() { gl_FragColor = tint; }", ptable, nullptr, 2);
    ASSERT_NE(vp, nullptr);
    ASSERT_NE(pp, nullptr);
    EXPECT_EQ(driver->LinkPrograms(vp, pp), 0);
    EXPECT_EQ(driver->LinkPrograms(vp, pp), -1); // already linked
    EXPECT_EQ((i32)ptable[0].driverWord, -1);
    EXPECT_GE((i32)ptable[1].driverWord, 0);
    clone[0] = ptable[0];
    clone[1] = ptable[1];
    clone[0].driverWord = clone[1].driverWord = 12345;
    DriverProgram pc = driver->ClonePixelProgram(pp, clone);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(clone[1].driverWord, ptable[1].driverWord);
    EXPECT_EQ(clone[0].driverWord, ptable[0].driverWord);
    u8 c[4];
    drawQuad(vp, pc, c);
    EXPECT_LT(c[0], 5);
    EXPECT_GT(c[2], 250);
    // An ARB program is not linked.
    DriverProgram arb =
        driver->CreateVertexProgram("!!ARBvp1.0\nOPTION ARB_position_invariant;\nEND\n", nullptr, 0, nullptr, 0);
    ASSERT_NE(arb, nullptr);
    EXPECT_EQ(driver->LinkPrograms(arb, nullptr), -1);
    driver->ReleasePixelProgram(pc); // a clone: its record only
    driver->ReleasePixelProgram(pp);
    driver->ReleaseVertexProgram(vp);
    driver->ReleaseVertexProgram(arb);
}

TEST_F(GlProgram, TheProbeBuildsTheShadowMapPrograms)
{
    open(nullptr);
    auto shadows = (void(ORQ_CALL *)(void **))sys_GetProcAddress(driver->module, "orqgl_ShadowPrograms");
    ASSERT_NE(shadows, nullptr);
    void *p[4] = {};
    shadows(p);
    for (void *q : p)
        ASSERT_NE(q, nullptr);
    // The depth pair is ARB, the projector pair linked GLSL (kind, handle,
    // program object).
    EXPECT_EQ(((const i32 *)p[0])[0], 1);
    EXPECT_EQ(((const i32 *)p[1])[0], 1);
    EXPECT_EQ(((const i32 *)p[2])[0], 2);
    EXPECT_NE(((const u32 *)p[2])[2], 0u);
    // The depth pair writes the window depth as colour: 0.5 in the middle
    // of the depth range.
    u8 c[4];
    drawQuad(p[0], p[1], c);
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(c[i], 128, 2) << i;
}

TEST_F(GlProgram, AtiPathDrawsTheTranslatedShader)
{
    open("GL_ARB_shader_objects GL_ARB_fragment_program");
    ASSERT_EQ(driver->pixelLanguage, PROGRAM_DX_TEXT);
    ASSERT_EQ(driver->vertexLanguage, PROGRAM_ARB);
    static float half[4] = {0.0f, 0.5f, 0.0f, 1.0f};
    ProgramBinding table[2] = {};
    table[0] = {1, half, 1, BINDING_VECTORS, nullptr, 0};
    char *error = nullptr;
    // Red from a definition, green from the bound constant c1, blue from
    // the vertex colour.
    DriverProgram pp = driver->CreatePixelProgram("ps.1.4\n"
                                                  "def c0, 1.0, 0.0, 0.0, 1.0\n"
                                                  "mul r0, v0, c2\n"
                                                  "add r0, r0, c0\n"
                                                  "add r0, r0, c1\n",
                                                  table, &error, 0);
    ASSERT_NE(pp, nullptr) << takeError(error);
    static float blueOnly[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    ProgramBinding both[3] = {};
    both[0] = table[0];
    both[1] = {2, blueOnly, 1, BINDING_VECTORS, nullptr, 0};
    DriverProgram pc = driver->ClonePixelProgram(pp, both);
    ASSERT_NE(pc, nullptr);
    u8 c[4];
    drawQuad(nullptr, pc, c);
    EXPECT_GT(c[0], 250);
    EXPECT_NEAR(c[1], 128, 3);
    EXPECT_GT(c[2], 250);
    driver->ReleasePixelProgram(pc);

    // Translator messages become the error text, one a line.
    error = nullptr;
    EXPECT_EQ(driver->CreatePixelProgram("ps.1.4\nmov t0, v0\nmov r1, c0\nmul r0, v0\n", nullptr, &error, 0), nullptr);
    EXPECT_EQ(takeError(error), "error on line 2: destination must be a temporary register\n"
                                "error on line 4: incorrect instruction\n");
    error = nullptr;
    EXPECT_EQ(driver->CreatePixelProgram("ps.1.4\nmov r0, v9\n", nullptr, &error, 0), nullptr);
    EXPECT_EQ(takeError(error), "parser error on line 1\n");
    driver->ReleasePixelProgram(pp);
}

} // namespace
