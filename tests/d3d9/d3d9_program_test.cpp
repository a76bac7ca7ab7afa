// Vertex and pixel programs of the Direct3D 9 plug-in on a real device:
// assembled programs drawing the picture the fixed-function path draws,
// constants by register, empty programs, clones outliving their parents,
// declarations by vertex format, refused texts, the generated programs of
// the programmable vertex path, the shadow-map capability, and the
// application's shader scripts assembled and drawn.
#include "d3d9_draw_fixture.h"

#define Polygon Win32GdiPolygon
#include <d3dx9shader.h>
#undef Polygon

#include "memory_interface.h"
#include "render_state.h"
#include "shader.h"

namespace {

// The plug-in's program objects start with their shader, a vertex
// program's declaration follows.
IDirect3DVertexShader9 *shaderOf(DriverProgram p) { return p ? *(IDirect3DVertexShader9 **)p : nullptr; }
IDirect3DVertexDeclaration9 *declarationOf(DriverProgram p)
{
    return p ? ((IDirect3DVertexDeclaration9 **)p)[1] : nullptr;
}

// Screen pixels to clip space through c0 (scale) and c1 (offset), as the
// plug-in's own screen programs do, colour and one texture set passed on.
const char kScreenVertex[] = "vs.1.1\n"
                             "dcl_position v0\n"
                             "dcl_color0 v1\n"
                             "dcl_texcoord0 v2\n"
                             "mul r1, v0, c0\n"
                             "add r1, r1, c1\n"
                             "rcp r2.w, v0.w\n"
                             "mul oPos.xyz, r1, r2.w\n"
                             "mov oPos.w, r2.w\n"
                             "mov oD0, v1\n"
                             "mov oT0, v2\n";
const char kModulatePixel[] = "ps.1.4\n"
                              "texld r0, t0\n"
                              "mul r0, r0, v0\n";

// Pixels of two frames that differ in a channel by more than the
// tolerance.
int differing(const std::vector<u8> &a, const std::vector<u8> &b, int tolerance)
{
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        for (int c = 0; c < 3; c++)
            if (abs((int)a[i + c] - (int)b[i + c]) > tolerance) {
                n++;
                break;
            }
    return n;
}

// Draws through the device's method table, noting the first vertex shader
// bound at a draw.
IDirect3DVertexShader9 **s_shaderSeen;
HRESULT STDMETHODCALLTYPE drawSeeingShader(IDirect3DDevice9 *d, D3DPRIMITIVETYPE t, UINT start, UINT n)
{
    if (s_shaderSeen && !*s_shaderSeen)
        d->GetVertexShader(s_shaderSeen);
    return s_realDraw(d, t, start, n);
}

class D3d9Programs : public D3d9Draw {
protected:
    void SetUp() override
    {
        D3d9Draw::SetUp();
        if (HasFatalFailure())
            return;
        // c0, c1 of the screen programs, as the viewport set them.
        screen[0] = {0, g_renderState.constants[CONST_GENERATOR_0], 1, BINDING_VECTORS, nullptr, 0};
        screen[1] = {1, g_renderState.constants[CONST_GENERATOR_1], 1, BINDING_VECTORS, nullptr, 0};
        screen[2] = {};
    }
    void TearDown() override
    {
        for (DriverProgram p : vertexPrograms)
            driver->ReleaseVertexProgram(p);
        for (DriverProgram p : pixelPrograms)
            driver->ReleasePixelProgram(p);
        D3d9Draw::TearDown();
    }
    DriverProgram vertex(const char *text, const ProgramBinding *b, u32 format, i32 kind = 0)
    {
        DriverProgram p = driver->CreateVertexProgram(text, b, format, nullptr, kind);
        if (p)
            vertexPrograms.push_back(p);
        return p;
    }
    DriverProgram pixel(const char *text, const ProgramBinding *b, i32 kind = 0)
    {
        DriverProgram p = driver->CreatePixelProgram(text, b, nullptr, kind);
        if (p)
            pixelPrograms.push_back(p);
        return p;
    }
    void forget(std::vector<DriverProgram> &list, DriverProgram p)
    {
        for (DriverProgram &q : list)
            if (q == p)
                q = nullptr;
    }

    // One frame of pending polygons on black, read back whole (R, G, B, A).
    std::vector<u8> frame(const std::vector<Polygon *> &list)
    {
        Polygon **savedList = g_renderState.pending;
        const u32 savedCount = g_renderState.pendingCount;
        g_renderState.pending = const_cast<Polygon **>(list.data());
        g_renderState.pendingCount = (u32)list.size();
        const u8 black[3] = {0, 0, 0};
        driver->BeginScene();
        driver->Clear(black, 0.0f, nullptr, 0);
        driver->FlushQueue(RENDER_FLUSH_PENDING);
        driver->EndScene();
        g_renderState.pending = savedList;
        g_renderState.pendingCount = savedCount;
        std::vector<u8> pixels(160 * 120 * 4);
        EXPECT_EQ(driver->ReadBuffer(RENDER_READ_COLOUR, 0, 0, 160, 120, pixels.data()), 0);
        return pixels;
    }

    // A 4 x 4 texture of distinct texels.
    TextureRecord *checker()
    {
        for (u32 i = 0; i < 16; i++)
            texels[i] = 0xFF000000u | (i * 16) << 16 | (255 - i * 16) << 8 | ((i & 1) ? 255 : 40);
        Image img = makeImage(4, 4, 32, 0, (u8 *)texels);
        TextureRecord *t = record();
        EXPECT_EQ(driver->CreateTexture(t, &img, 0), 0);
        return t;
    }

    Material texturedMaterial(TextureRecord *t)
    {
        Material m{};
        m.renderMode = 2;
        m.opacity = 255;
        m.diffuse[0] = 255;
        m.diffuse[1] = 200;
        m.diffuse[2] = 160;
        m.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT | MATERIAL_UV_FROM_MESH;
        m.textures[0] = *t;
        return m;
    }

    ProgramBinding screen[3];
    u32 texels[16];
    std::vector<DriverProgram> vertexPrograms, pixelPrograms;
};

TEST_F(D3d9Programs, AssembledProgramsDrawWhatTheFixedFunctionPathDraws)
{
    TextureRecord *t = checker();
    Material fixed = texturedMaterial(t);
    Material programmed = fixed;
    programmed.vertexProgram = vertex(kScreenVertex, screen, FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    programmed.pixelProgram = pixel(kModulatePixel, nullptr);
    ASSERT_NE(programmed.vertexProgram, nullptr);
    ASSERT_NE(programmed.pixelProgram, nullptr);

    TestPolygon fan(12, false, &fixed, 70, 60, 45), strip(10, true, &fixed, 120, 40, 25);
    std::vector<Polygon *> list = {&fan.p, &strip.p};
    const std::vector<u8> a = frame(list);
    fan.p.material = strip.p.material = &programmed;
    const std::vector<u8> b = frame(list);

    // Tolerance: 2 per channel (interpolation precision), and at most 0.1%
    // of the pixels beyond it (an edge pixel rounded the other way).
    EXPECT_LE(differing(a, b, 2), 160 * 120 / 1000);
    const u8 *centre = &b[(60 * 160 + 70) * 4];
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60) << "the textured fan was drawn";
    EXPECT_EQ(b[(2 * 160 + 2) * 4 + 1], 0) << "nothing outside the polygons";
}

// A material whose vertex program takes a screen format is packed in the
// dynamic buffer of that format: each program shows one part of the vertex
// as its colour, so that a part packed wrongly or left out shows.
TEST_F(D3d9Programs, ProgramFormatsChooseTheirPackers)
{
    struct Case {
        u32 format;
        const char *vertexLines; // after the position lines
        const char *pixel;
        u32 expected; // 0xRRGGBB at the quad's centre
    };
    const Case cases[] = {
        // Packer 1 on kind 0: the position alone; colour from a constant.
        {FVF_XYZRHW, "mov oD0, c2\n", "ps.1.1\nmov r0, v0\n", 0x00FF00},
        // Packer 3 on kind 1: the vertex colour.
        {FVF_XYZRHW | FVF_DIFFUSE, "dcl_color0 v1\nmov oD0, v1\n", "ps.1.1\nmov r0, v0\n", 0x4080C0},
        // Packer 6 on kind 2: set 0.
        {FVF_XYZRHW | FVF_TEX1, "dcl_texcoord0 v1\nmov oT0, v1\n", "ps.1.4\ntexcrd r0.rgb, t0\nmov r0.a, c0\n",
         0x40C000},
        // Packer 7 on kind 3: set 0, the second set's slot skipped.
        {FVF_XYZRHW | FVF_TEX2, "dcl_texcoord0 v1\nmov oT0, v1\n", "ps.1.4\ntexcrd r0.rgb, t0\nmov r0.a, c0\n",
         0x40C000},
        // Packer 8 on kind 5: the colour, then both sets (set 1 shown).
        {FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX2, "dcl_color0 v1\ndcl_texcoord0 v2\ndcl_texcoord1 v3\nmov oT0, v3\n",
         "ps.1.4\ntexcrd r0.rgb, t0\nmov r0.a, c0\n", 0x800000},
    };
    const float green[4] = {0, 1, 0, 1};
    const ProgramBinding entries[] = {screen[0], screen[1], {2, green, 1, BINDING_VECTORS, nullptr, 0}, {}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        std::string text = "vs.1.1\ndcl_position v0\nmul r1, v0, c0\nadd r1, r1, c1\nrcp r2.w, v0.w\n"
                           "mul oPos.xyz, r1, r2.w\nmov oPos.w, r2.w\n";
        text += c.vertexLines;
        Material m{};
        m.renderMode = 2;
        m.opacity = 255;
        m.vertexProgram = vertex(text.c_str(), entries, c.format);
        m.pixelProgram = pixel(c.pixel, nullptr);
        ASSERT_NE(m.vertexProgram, nullptr);
        ASSERT_NE(m.pixelProgram, nullptr);
        TestPolygon quad(4, false, &m, 80, 60, 30);
        u32 colours[4];
        for (u32 i = 0; i < 4; i++) {
            colours[i] = 0xFFC08040u; // bytes r 0x40, g 0x80, b 0xC0, a 0xFF
            quad.uvs[i * 2] = 0.25f;
            quad.uvs[i * 2 + 1] = 0.75f;
        }
        std::vector<float> second(8);
        for (u32 i = 0; i < 4; i++) {
            second[i * 2] = 0.5f;
            second[i * 2 + 1] = 0.0f;
        }
        float(*sets[3])[2] = {(float(*)[2])quad.uvs.data(), (float(*)[2])second.data(), nullptr};
        quad.p.uvSets = sets;
        quad.p.colours = colours;
        const std::vector<u8> pixels = frame({&quad.p});
        const u8 *centre = &pixels[(60 * 160 + 80) * 4];
        const u32 got = (u32)centre[0] << 16 | (u32)centre[1] << 8 | centre[2];
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR((int)(got >> shift & 0xFF), (int)(c.expected >> shift & 0xFF), 3)
                << std::hex << "got " << got << " expected " << c.expected;
    }
}

TEST_F(D3d9Programs, ConstantsGoOutByRegisterAndAnEmptyProgramKeepsTheFixedPath)
{
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8}, single = 9.5f, far[4] = {-1, -1, -1, -1};
    const i32 integer = 77;
    const ProgramBinding entries[] = {
        {10, vectors, 2, BINDING_VECTORS, nullptr, 0},
        {12, &single, 1, BINDING_FLOAT, nullptr, 0},
        {13, &integer, 1, BINDING_INT, nullptr, 0},
        {-1, far, 1, BINDING_VECTORS, nullptr, 0},
        {0, nullptr, 0, 0, nullptr, 0},
        {14, far, 1, BINDING_VECTORS, nullptr, 0},
    };
    const float clearTo[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (UINT r = 10; r <= 14; r++) {
        dev->SetVertexShaderConstantF(r, clearTo, 1);
        dev->SetPixelShaderConstantF(r % 8, clearTo, 1);
    }
    DriverProgram empty = vertex(nullptr, entries, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(shaderOf(empty), nullptr);
    EXPECT_EQ(declarationOf(empty), nullptr);
    const ProgramBinding pixelEntries[] = {{3, vectors + 4, 1, BINDING_VECTORS, nullptr, 0},
                                           {5, &single, 1, BINDING_FLOAT, nullptr, 0},
                                           {0, nullptr, 0, 0, nullptr, 0}};
    Material red{};
    red.renderMode = 2;
    red.opacity = 255;
    red.diffuse[0] = 255;
    red.vertexProgram = empty;
    red.pixelProgram = pixel("ps.1.1\nmov r0, v0\n", pixelEntries);
    ASSERT_NE(red.pixelProgram, nullptr);
    TestPolygon quad(4, false, &red, 80, 60, 30);
    const std::vector<u8> pixels = frame({&quad.p});

    float got[4 * 5];
    ASSERT_EQ(dev->GetVertexShaderConstantF(10, got, 5), D3D_OK);
    const float expected[4 * 5] = {1, 2, 3,     4,     5,     6,     7,     8,     9.5f,  0,
                                   0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(got[i], expected[i]) << "vertex constant float " << i
                                       << " (integers, negative registers and entries past the end are skipped)";
    float p3[4], p5[4];
    ASSERT_EQ(dev->GetPixelShaderConstantF(3, p3, 1), D3D_OK);
    ASSERT_EQ(dev->GetPixelShaderConstantF(5, p5, 1), D3D_OK);
    EXPECT_EQ(p3[0], 5.0f);
    EXPECT_EQ(p3[3], 8.0f);
    EXPECT_EQ(p5[0], 9.5f);
    EXPECT_EQ(p5[1], 0.0f);
    // The empty program (format 0) takes packer 1 on the bare screen format,
    // which stays in force: the quad draws, in the default white.
    const u8 *centre = &pixels[(60 * 160 + 80) * 4];
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 3 * 255);
    EXPECT_EQ(pixels[(3 * 160 + 3) * 4], 0);
}

TEST_F(D3d9Programs, ClonesOutliveTheirParentsAndCarryItsHandles)
{
    TextureRecord *t = checker();
    Material m = texturedMaterial(t);
    ProgramBinding parentEntries[4] = {screen[0], screen[1], screen[1], {}};
    parentEntries[0].driverWord = 0x1111;
    parentEntries[1].driverWord = 0x2222;
    parentEntries[2].driverWord = 0x3333;
    DriverProgram parent = vertex(kScreenVertex, parentEntries, FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
    ASSERT_NE(parent, nullptr);
    ProgramBinding cloneEntries[3] = {screen[0], screen[1], {}};
    cloneEntries[2].driverWord = 0x9999; // the ending entry takes nothing
    DriverProgram first = driver->CloneVertexProgram(parent, screen);
    DriverProgram second = driver->CloneVertexProgram(parent, cloneEntries);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shaderOf(first), shaderOf(parent));
    EXPECT_EQ(cloneEntries[0].driverWord, 0x1111u);
    EXPECT_EQ(cloneEntries[1].driverWord, 0x2222u);
    EXPECT_EQ(cloneEntries[2].driverWord, 0x9999u);
    DriverProgram pixelParent = pixel(kModulatePixel, nullptr);
    DriverProgram pixelClone = driver->ClonePixelProgram(pixelParent, nullptr);
    ASSERT_NE(pixelClone, nullptr);

    TestPolygon quad(4, false, &m, 80, 60, 30);
    m.vertexProgram = parent;
    m.pixelProgram = pixelParent;
    const std::vector<u8> byParent = frame({&quad.p});

    driver->ReleaseVertexProgram(first); // the parent stays usable
    const std::vector<u8> afterClone = frame({&quad.p});
    EXPECT_EQ(differing(byParent, afterClone, 0), 0);

    driver->ReleaseVertexProgram(parent); // the second clone outlives it
    forget(vertexPrograms, parent);
    driver->ReleasePixelProgram(pixelParent);
    forget(pixelPrograms, pixelParent);
    m.vertexProgram = second;
    m.pixelProgram = pixelClone;
    const std::vector<u8> byClone = frame({&quad.p});
    EXPECT_EQ(differing(byParent, byClone, 0), 0);
    driver->ReleaseVertexProgram(second);
    driver->ReleasePixelProgram(pixelClone);
    EXPECT_EQ(driver->CloneVertexProgram(nullptr, screen), nullptr);
}

TEST_F(D3d9Programs, DeclarationsFollowTheVertexFormat)
{
    struct Element {
        WORD offset;
        BYTE type, usage, index;
    };
    struct Case {
        u32 format;
        std::vector<Element> elements;
    };
    const Case cases[] = {
        {FVF_XYZ | FVF_NORMAL | FVF_TEX2,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0},
          {24, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
          {32, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1}}},
        {FVF_XYZRHW | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR,
         {{0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0},
          {16, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0},
          {20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
          {24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1}}},
        // Weights as floats, one u16 bone index each, padded to an even
        // count of indices.
        {FVF_XYZB2 | FVF_NORMAL,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {20, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_BLENDINDICES, 0},
          {24, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0}}},
        {FVF_XYZB3 | FVF_NORMAL,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {24, D3DDECLTYPE_SHORT4, D3DDECLUSAGE_BLENDINDICES, 0},
          {32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0}}},
        {FVF_XYZB1 | FVF_TEX1,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDWEIGHT, 0},
          {16, D3DDECLTYPE_SHORT2, D3DDECLUSAGE_BLENDINDICES, 0},
          {20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}}},
        {FVF_XYZB5 | FVF_NORMAL, // no blend data
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0}, {12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0}}},
        {FVF_XYZ | FVF_TEX1 | FVF_TANGENT | FVF_BINORMAL | FVF_VERTEX_ATTRIB_1 | FVF_VERTEX_ATTRIB_3,
         {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
          {12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
          {20, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
          {32, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_BINORMAL, 0},
          {44, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 1},
          {56, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 3}}},
    };
    for (const Case &c : cases) {
        DriverProgram p = vertex("vs.1.1\ndcl_position v0\nmov oPos, v0\n", nullptr, c.format);
        ASSERT_NE(p, nullptr) << std::hex << c.format;
        D3DVERTEXELEMENT9 got[MAXD3DDECLLENGTH];
        UINT n = MAXD3DDECLLENGTH;
        ASSERT_EQ(declarationOf(p)->GetDeclaration(got, &n), D3D_OK);
        ASSERT_EQ(n, c.elements.size() + 1) << std::hex << c.format;
        for (size_t i = 0; i < c.elements.size(); i++) {
            const Element &e = c.elements[i];
            EXPECT_EQ(got[i].Stream, 0);
            EXPECT_EQ(got[i].Offset, e.offset) << std::hex << c.format << " element " << i;
            EXPECT_EQ(got[i].Type, e.type) << std::hex << c.format << " element " << i;
            EXPECT_EQ(got[i].Usage, e.usage) << std::hex << c.format << " element " << i;
            EXPECT_EQ(got[i].UsageIndex, e.index) << std::hex << c.format << " element " << i;
        }
        EXPECT_EQ(got[n - 1].Stream, 0xFF);
    }
}

TEST_F(D3d9Programs, BadTextsAndMissingPixelShadersAreRefused)
{
    char *error = nullptr;
    EXPECT_EQ(driver->CreateVertexProgram("vs.1.1\nmov oPos, q7\n", nullptr, FVF_XYZ, &error, 0), nullptr);
    ASSERT_NE(error, nullptr) << "the assembler's message";
    EXPECT_GT(strlen(error), 0u);
    g_sys.heap->Free(error);
    error = nullptr;
    EXPECT_EQ(driver->CreatePixelProgram("ps.1.1\nbroken\n", nullptr, &error, 0), nullptr);
    ASSERT_NE(error, nullptr);
    g_sys.heap->Free(error);
    EXPECT_EQ(driver->CreateVertexProgram("not a shader", nullptr, FVF_XYZ, nullptr, 0), nullptr);
    EXPECT_EQ(driver->CreatePixelProgram(nullptr, nullptr, nullptr, 0), nullptr);

    // Byte code (any other kind) is taken as it is.
    LPD3DXBUFFER code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(kModulatePixel, (UINT)strlen(kModulatePixel), nullptr, nullptr, 0, &code, nullptr),
              D3D_OK);
    EXPECT_NE(pixel((const char *)code->GetBufferPointer(), nullptr, 1), nullptr);

    // A device without pixel shaders gets none.
    const u16 level = driver->pixelShaderLevel;
    driver->pixelShaderLevel = 0x0000;
    EXPECT_EQ(driver->CreatePixelProgram((const char *)code->GetBufferPointer(), nullptr, nullptr, 1), nullptr);
    driver->pixelShaderLevel = level;
    code->Release();
}

typedef void(ORQ_CALL *ShadowProgramsFn)(void *out[4]);

// The shadow-map capability stands only with all four programs made (the
// HLSL compiler of this Wine cannot make the apply pair).
TEST_F(D3d9Programs, TheShadowMapCapabilityFollowsItsPrograms)
{
    auto seam = (ShadowProgramsFn)sys_GetProcAddress(module, "d3d_TestShadowPrograms");
    ASSERT_NE(seam, nullptr);
    void *programs[4];
    seam(programs);
    const bool all = programs[0] && programs[1] && programs[2] && programs[3];
    EXPECT_EQ((driver->caps & RENDER_CAP_SHADOW_MAPS) != 0, all);
    printf("shadow-map programs made: %d %d %d %d\n", programs[0] != nullptr, programs[1] != nullptr,
           programs[2] != nullptr, programs[3] != nullptr);
}

// The programmable vertex path: every dynamic buffer gets a generated
// program, and the pending polygons (w = 0.5) draw the picture of the
// fixed-function path.
TEST_F(D3d9Programs, GeneratedProgramsDrawThePendingListAsTheFixedPathDoes)
{
    TextureRecord *t = checker();
    Material textured = texturedMaterial(t);
    Material plain{};
    plain.renderMode = 2;
    plain.opacity = 255;
    plain.diffuse[1] = 255;
    TestPolygon fan(16, false, &textured, 60, 60, 40), strip(12, true, &plain, 120, 60, 30);
    const std::vector<Polygon *> list = {&fan.p, &strip.p};
    const std::vector<u8> fixedFrame = frame(list);

    driver->flags |= RENDER_FLAG_VERTEX_PROGRAMS;
    g_sys.display->runtimeFlags |= DISPLAY_RUN_LOST;
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0); // the device objects again, with the programs
    IDirect3DVertexShader9 *bound = nullptr;
    s_shaderSeen = &bound;
    void **table = *(void ***)dev;
    void *copy[119];
    memcpy(copy, table, sizeof copy);
    s_realDraw = (DrawFn)table[81];
    copy[81] = (void *)drawSeeingShader;
    *(void ***)dev = copy;
    const std::vector<u8> programFrame = frame(list);
    *(void ***)dev = table;
    s_shaderSeen = nullptr;
    driver->flags &= ~RENDER_FLAG_VERTEX_PROGRAMS;

    EXPECT_NE(bound, nullptr) << "a generated program drew the list";
    if (bound)
        bound->Release();
    // Tolerance: 2 per channel, and at most 0.5% of the pixels beyond it
    // (edge pixels where the two paths round a corner differently).
    EXPECT_LE(differing(fixedFrame, programFrame, 2), 160 * 120 / 200);
    int stripPixels = 0;
    for (int y = 30; y <= 90; y++)
        for (int x = 90; x <= 150; x++)
            stripPixels += programFrame[(y * 160 + x) * 4 + 1] == 255;
    EXPECT_GT(stripPixels, 300) << "the strip";
    const u8 *centre = &programFrame[(60 * 160 + 60) * 4];
    EXPECT_GT(centre[0] + centre[1] + centre[2], 60) << "the textured fan";
    EXPECT_EQ(programFrame[(5 * 160 + 150) * 4 + 1], 0) << "nothing at the corner";
}

// Each of the application's shader scripts, loaded by the engine on this
// plug-in, takes its DX block: both programs assemble, and drawn over a
// quad the pair gives a picture.
TEST_F(D3d9Programs, TheApplicationsScriptsAssembleAndDraw)
{
    char folder[MAX_PATH];
    GetModuleFileNameA(nullptr, folder, MAX_PATH);
    strcpy(strrchr(folder, '\\') + 1, "media");
    char savedPath[sizeof g_renderState.mediaPath];
    memcpy(savedPath, g_renderState.mediaPath, sizeof savedPath);
    strcpy(g_renderState.mediaPath, folder);
    const char *const scripts[] = {"lamberttex.xml", "dot3.xml", "dot3spec.xml", "earth.xml", "sunclock.xml"};
    TextureRecord *t = checker();
    IDirect3DBaseTexture9 *texture = *(IDirect3DBaseTexture9 **)(uintptr_t)t->handle;
    for (const char *name : scripts) {
        SCOPED_TRACE(name);
        Shader *s = (Shader *)g_sys.memory->Alloc(sizeof(Shader));
        shader_Construct(s);
        EXPECT_EQ(shader_Load(s, name, true), 0);
        if (s->errorText)
            ADD_FAILURE() << s->errorText;
        DriverProgram vp = s->material.vertexProgram, pp = s->material.pixelProgram;
        ASSERT_NE(vp, nullptr);
        ASSERT_NE(pp, nullptr);

        // A quad facing the viewer, every constant register 0.5 (lights,
        // colours) and c0..c3 the identity, drawn with both programs.
        const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        for (UINT r = 0; r < 96; r++)
            dev->SetVertexShaderConstantF(r, half, 1);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        dev->SetVertexShaderConstantF(0, identity, 4);
        for (UINT r = 0; r < 8; r++)
            dev->SetPixelShaderConstantF(r, half, 1);
        struct V {
            float x, y, z, nx, ny, nz, u, v, tx, ty, tz, bx, by, bz;
        };
        const V quad[4] = {{-0.5f, -0.5f, 0.5f, 0, 0, -1, 0, 1, 1, 0, 0, 0, 1, 0},
                           {-0.5f, 0.5f, 0.5f, 0, 0, -1, 0, 0, 1, 0, 0, 0, 1, 0},
                           {0.5f, -0.5f, 0.5f, 0, 0, -1, 1, 1, 1, 0, 0, 0, 1, 0},
                           {0.5f, 0.5f, 0.5f, 0, 0, -1, 1, 0, 1, 0, 0, 0, 1, 0}};
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 32, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TANGENT, 0},
            {0, 44, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BINORMAL, 0},
            D3DDECL_END()};
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        ASSERT_EQ(dev->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        const u8 blue[3] = {0, 0, 255};
        driver->BeginScene();
        driver->Clear(blue, 0.0f, nullptr, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        for (DWORD stage = 0; stage < 4; stage++)
            dev->SetTexture(stage, texture);
        dev->SetVertexDeclaration(declaration);
        dev->SetVertexShader(shaderOf(vp));
        dev->SetPixelShader(*(IDirect3DPixelShader9 **)pp);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        dev->SetVertexShader(nullptr);
        dev->SetPixelShader(nullptr);
        for (DWORD stage = 0; stage < 4; stage++)
            dev->SetTexture(stage, nullptr);
        driver->EndScene();
        declaration->Release();
        EXPECT_NE(backPixel(80, 60), 0x0000FFu) << "the quad's centre was drawn";
        EXPECT_EQ(backPixel(3, 3), 0x0000FFu) << "outside the quad";
        s->Destroy(1);
    }
    memcpy(g_renderState.mediaPath, savedPath, sizeof savedPath);
}

} // namespace
