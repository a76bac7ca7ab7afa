// The software renderer's render list on scripted lists over small meshes:
// the lighting of single vertices against hand computation, the strongest
// lights, the walks and the pass filter, culling and the clip paths, the
// texture-coordinate generation, bad input, and the three span-kernel
// variants drawing the same lit mesh.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include "light.h"
#include "mesh.h"
#include "shadow.h"

#include <math.h>

#include <memory>
#include <utility>

using namespace swt;

namespace {

// 16-byte aligned float vectors for the transformer's buffers and the mesh.
template <typename T>
struct Aligned {
    T *p = nullptr;
    explicit Aligned(size_t n)
    {
        p = (T *)fxAllocAligned((u32)(n * sizeof(T)), 16);
        memset(p, 0, n * sizeof(T));
    }
    ~Aligned() { fxFreeAligned(p); }
    Aligned(const Aligned &) = delete;
};

// A mesh of positions, normals and faces of the given vertex indices, each
// face with material faceMaterial[i].
struct TestMesh {
    Mesh mesh{};
    std::unique_ptr<Aligned<float[4]>> positions, normals;
    std::vector<Material> materials;
    std::vector<std::vector<u32>> indices;
    std::vector<Polygon> faces;
    SoftMeshHandle handle{};
    TestMesh(const std::vector<float> &xyz, const std::vector<float> &nxyz, std::vector<std::vector<u32>> faceIndices,
             std::vector<Material> mats, std::vector<u32> faceMaterial, u32 flags = MESH_LIT)
        : materials(std::move(mats)), indices(std::move(faceIndices))
    {
        const size_t n = xyz.size() / 3;
        positions.reset(new Aligned<float[4]>(n));
        normals.reset(new Aligned<float[4]>(n));
        for (size_t i = 0; i < n; i++) {
            for (int k = 0; k < 3; k++) {
                positions->p[i][k] = xyz[i * 3 + k];
                normals->p[i][k] = nxyz.empty() ? 0.0f : nxyz[i * 3 + k];
            }
            positions->p[i][3] = 1.0f;
        }
        faces.resize(indices.size());
        for (size_t f = 0; f < indices.size(); f++) {
            faces[f].count = (u16)indices[f].size();
            faces[f].indices = indices[f].data();
            faces[f].material = &materials[faceMaterial[f]];
        }
        mesh.flags = flags;
        mesh.vertexCount = (u16)n;
        mesh.materialCount = (u16)materials.size();
        mesh.faceCount = (u16)faces.size();
        mesh.materials = materials.data();
        mesh.positions = positions->p;
        mesh.normals = normals->p;
        mesh.faces = faces.data();
        mesh.radius = 2.0f;
        handle.kind = 0;
        handle.mesh = &mesh;
    }
};

// A 2 x 2 quad in the xy plane facing +z, wound so that it faces the eye
// (the culled winding is the reverse one).
TestMesh quad(const Material &m, bool reversed = false, float size = 1.0f)
{
    const float s = size;
    std::vector<u32> order = reversed ? std::vector<u32>{3, 2, 1, 0} : std::vector<u32>{0, 1, 2, 3};
    return TestMesh({-s, -s, 0, s, -s, 0, s, s, 0, -s, s, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {order}, {m}, {0});
}

void identity(float m[16])
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

RenderItem projectionItem()
{
    RenderItem it{};
    it.kind = RENDER_ITEM_VIEWPORT;
    return it;
}
RenderItem viewItem()
{
    RenderItem it{};
    it.kind = RENDER_ITEM_CAMERA;
    identity(it.matrix);
    return it;
}
RenderItem meshItem(TestMesh &t, float x, float y, float z)
{
    RenderItem it{};
    it.kind = RENDER_ITEM_MESH;
    identity(it.matrix);
    it.matrix[12] = x, it.matrix[13] = y, it.matrix[14] = z;
    t.handle.mesh = &t.mesh;
    it.object = &t.handle;
    it.aux = &t.mesh;
    return it;
}

struct TestLight {
    Light light{};
    RenderItem item{};
    // kind 1 spot, 2 point, 3 directional; position and the direction it shines in.
    TestLight(u8 kind, i32 slot, const float pos[3], const float dir[3], u8 diffuse = 255)
    {
        light.lightKind = kind;
        for (int c = 0; c < 3; c++) {
            light.diffuse[c] = diffuse;
            light.specular[c] = 255;
        }
        item.kind = RENDER_ITEM_LIGHT + slot;
        item.object = &light;
        identity(item.matrix);
        for (int c = 0; c < 3; c++) {
            item.matrix[12 + c] = pos[c];
            item.matrix[8 + c] = dir[c];
        }
    }
};

Material litMaterial(u8 r, u8 g, u8 b, bool twoSided = true)
{
    Material m = flatMaterial(r, g, b, twoSided);
    m.flags |= 2u << 1; // Gouraud
    m.specularLevel = 255;
    for (int c = 0; c < 3; c++)
        m.specular[c] = 255;
    return m;
}

std::vector<std::pair<const void *, i32>> s_drawn;
void recordDrawn(const RenderItem *item, i32 walk) { s_drawn.push_back({item->aux, walk}); }

class SoftRenderList : public ::testing::Test {
protected:
    void start(i32 bpp)
    {
        setUp(f, kW, kH, bpp);
        d = sw_GetDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, true));
        RenderState *rs = f.render;
        rs->flags = RENDER_STARTUP_FLAGS;
        rs->clipCapacity = kClip;
        rs->clipIn = clipIn.p;
        rs->clipOut = clipOut.p;
        rs->clipCodes = codes;
        rs->programLightCount = 4;
        pool.reset(new PoolOf(rs));
        setViewport(-40.0f, 40.0f);
        sw_meshDrawnHook = recordDrawn;
        s_drawn.clear();
    }
    void setViewport(float xScale, float yScale)
    {
        Viewport &v = f.render->viewport;
        v.xScale = xScale;
        v.yScale = yScale;
        v.xCentre = kW / 2.0f;
        v.yCentre = kH / 2.0f;
        v.nearZ = -1.0f;
        v.farZ = -100.0f;
        v.depthScale = -1.0f;
        v.depthOffset = 0.0f;
    }
    void TearDown() override
    {
        sw_meshDrawnHook = nullptr;
        if (d) {
            f.display.driver->ReleaseSurfaces();
            d->Close();
        }
        sw = SoftDriverState();
        tearDown(f);
    }
    // One frame: clear to black, draw the list for a pass, end.
    i32 frame(std::vector<RenderItem> &items, i32 pass = RENDER_PASS_UNSHADOWED)
    {
        d->Control(RENDER_CONTROL_FRAME, 0);
        static const u8 black[4] = {0, 0, 0, 0};
        d->Clear(black, 0.0f, nullptr, 0);
        d->BeginScene();
        const i32 r = d->DrawRenderList(items.data(), (u32)items.size(), pass);
        d->EndScene();
        return r;
    }
    u32 pixel(i32 x, i32 y)
    {
        if (f.surface.bpp == 2)
            return ((u16 *)f.surface.pixels())[y * kW + x];
        return ((u32 *)f.surface.pixels())[y * kW + x] & 0xffffff;
    }
    i32 litPixels()
    {
        i32 n = 0;
        for (i32 y = 0; y < kH; y++)
            for (i32 x = 0; x < kW; x++)
                n += pixel(x, y) != 0;
        return n;
    }

    // The render state's polygon pool: 16 records of 12 vertices, two sets.
    struct PoolOf {
        static constexpr int kPolys = 17, kVerts = 12;
        Polygon polys[kPolys];
        float positions[kPolys][kVerts][4];
        float uv[kPolys][2][kVerts][2];
        float (*sets[kPolys][3])[2];
        u32 colours[kPolys][2 * kVerts];
        explicit PoolOf(RenderState *rs)
        {
            memset(this, 0, sizeof *this);
            for (int i = 0; i < kPolys; i++) {
                polys[i].positions = positions[i];
                sets[i][0] = uv[i][0];
                sets[i][1] = uv[i][1];
                polys[i].uvSets = sets[i];
                polys[i].colours = colours[i];
            }
            rs->pool = polys;
            rs->poolCapacity = kPolys - 1;
            rs->poolVertices = kVerts;
        }
    };

    static constexpr i32 kW = 64, kH = 48, kClip = 64;
    Fixture f;
    RenderDriver *d = nullptr;
    Aligned<float[4]> clipIn{kClip}, clipOut{kClip};
    u8 codes[kClip] = {};
    std::unique_ptr<PoolOf> pool;
};

// The list [projection, view, lights..., mesh] drawn once so that the
// light records and the per-light constants are set for the mesh at the
// origin, whose object space is world space.
struct LitScene {
    Material m = litMaterial(255, 255, 255);
    TestMesh mesh = quad(m);
    std::vector<RenderItem> items;
};

TEST_F(SoftRenderList, VertexLightingMatchesHandComputationForEachLightKind)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, above[3] = {0, 0, 5}, none[3] = {0, 0, 0};
    struct Case {
        const char *what;
        u8 kind;
        const float *pos, *dir;
        float att[3];
        u16 inner, outer;
        float P[3], N[3];
        float diffuse, specular; // expected intensities before the x 255
    };
    const float spotEdge = 5.0f * sqrtf(3.0f); // 60 degrees off the axis
    const Case cases[] = {
        {"point facing, no attenuation", LIGHT_POINT, above, none, {1, 0, 0}, 0, 0, {0, 0, 0}, {0, 0, 1}, 1, 1},
        {"point, a = 1 / (1 + 0.2 d) at d 5",
         LIGHT_POINT,
         above,
         none,
         {1, 0.2f, 0},
         0,
         0,
         {0, 0, 0},
         {0, 0, 1},
         0.5f,
         1},
        {"point, quadratic 0.04 d^2", LIGHT_POINT, above, none, {1, 0, 0.04f}, 0, 0, {0, 0, 0}, {0, 0, 1}, 0.5f, 1},
        {"point grazing: no diffuse, no specular",
         LIGHT_POINT,
         above,
         none,
         {1, 0, 0},
         0,
         0,
         {0, 0, 0},
         {1, 0, 0},
         0,
         0},
        {"directional shining down on an upward face",
         LIGHT_DIRECTIONAL_ALT,
         none,
         down,
         {0, 0, 0},
         0,
         0,
         {0, 0, 0},
         {0, 0, 1},
         1,
         1},
        {"directional from below", LIGHT_DIRECTIONAL_ALT, none, up, {0, 0, 0}, 0, 0, {0, 0, 0}, {0, 0, 1}, 0, 0},
        {"spot on its axis", LIGHT_SPOT, above, down, {1, 0, 0}, 1024, 2048, {0, 0, 0}, {0, 0, 1}, 1, 1},
        // cone = cos 60 = 0.5 between cut-off cos 90 = 0 and full cos 45:
        // factor 0.5 / 0.7071; N . L = 0.5.
        {"spot between its cones",
         LIGHT_SPOT,
         above,
         down,
         {1, 0, 0},
         1024,
         2048,
         {spotEdge, 0, 0},
         {0, 0, 1},
         0.5f * 0.5f / 0.70710678f,
         1},
        {"spot behind its cut-off", LIGHT_SPOT, above, up, {1, 0, 0}, 1024, 2048, {0, 0, 0}, {0, 0, 1}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestLight light(c.kind, 0, c.pos, c.dir);
        light.light.lightFlags = LIGHT_EXPLICIT_ATTENUATION;
        memcpy(light.light.attenuation, c.att, sizeof c.att);
        light.light.innerCone = c.inner;
        light.light.outerCone = c.outer;
        LitScene s;
        s.m.shininess = 0; // specular power 0: the specular term is 1
        s.items = {projectionItem(), viewItem(), light.item, meshItem(s.mesh, 0, 0, -5)};
        // The mesh sits at the origin of its own space: put it there.
        identity(s.items[3].matrix);
        frame(s.items);
        ASSERT_EQ(sw_lights.selectedSlot[0], 0);
        sw_SetupMaterialLighting(&s.m);
        u8 diffuse[4] = {}, specular[4] = {};
        sw_LightVertex(c.N, diffuse, specular, &s.m, c.P);
        for (int ch = 0; ch < 3; ch++) {
            EXPECT_NEAR(diffuse[ch], c.diffuse * 255.0f, 1.0f) << ch;
            EXPECT_NEAR(specular[ch], c.specular * 255.0f, 1.0f) << ch;
        }
        EXPECT_EQ(diffuse[3], 255);
        EXPECT_EQ(specular[3], 255);
    }
}

TEST_F(SoftRenderList, SixteenBitLightingWritesIntensitiesAndLeavesTheThirdByte)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    const float above[3] = {0, 0, 5}, none[3] = {0, 0, 0};
    TestLight light(LIGHT_POINT, 0, above, none);
    LitScene s;
    s.m.shininess = 0;
    s.m.opacity = 200;
    s.items = {projectionItem(), viewItem(), light.item, meshItem(s.mesh, 0, 0, 0)};
    f.render->ambient[0] = 51; // ambient term 0.2 x material ambient 255
    s.m.ambient[0] = 255;
    frame(s.items);
    sw_SetupMaterialLighting(&s.m);
    u8 diffuse[4] = {1, 2, 0x5a, 4}, specular[4] = {9, 9, 9, 9};
    const float P[3] = {0, 0, 0}, grazing[3] = {1, 0, 0}, facing[3] = {0, 0, 1};
    sw_LightVertex(facing, diffuse, specular, &s.m, P);
    EXPECT_EQ(diffuse[0], 255); // 0.2 + 1, clamped
    EXPECT_EQ(diffuse[1], 255); // the specular intensity starts at the ambient's second component (0)
    EXPECT_EQ(diffuse[2], 0x5a);
    EXPECT_EQ(diffuse[3], 200);
    EXPECT_EQ(specular[0], 9); // 16-bit mode writes no specular bytes
    sw_LightVertex(grazing, diffuse, specular, &s.m, P);
    EXPECT_NEAR(diffuse[0], 51, 1); // the ambient term alone
    EXPECT_EQ(diffuse[1], 0);
    EXPECT_EQ(diffuse[2], 0x5a);
}

TEST_F(SoftRenderList, TheStrongestFourOfFiveLightsAreKeptInTableOrder)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const float above[3] = {0, 0, 5}, none[3] = {0, 0, 0};
    struct Case {
        u8 diffuse[5];
        i32 expected[4];
    };
    const Case cases[] = {
        {{100, 100, 100, 100, 100}, {0, 1, 2, 3}}, // equal: the first four encountered
        {{100, 100, 100, 100, 200}, {0, 1, 2, 4}}, // a stronger fifth replaces the last weaker one
        {{200, 50, 200, 200, 100}, {0, 4, 2, 3}},  // it takes the weaker entry's place
        {{0, 100, 100, 0, 100}, {1, 2, 4, -1}},    // dark lights have no influence
    };
    for (const Case &c : cases) {
        std::vector<std::unique_ptr<TestLight>> lights;
        LitScene s;
        s.items = {projectionItem(), viewItem()};
        for (int i = 0; i < 5; i++) {
            lights.emplace_back(new TestLight(LIGHT_POINT, i, above, none, c.diffuse[i]));
            s.items.push_back(lights.back()->item);
        }
        s.items.push_back(meshItem(s.mesh, 0, 0, -5));
        frame(s.items);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(sw_lights.selectedSlot[i], c.expected[i]) << i;
    }
    // Light items past kind 257 are not in the table.
    TestLight far(LIGHT_POINT, 256, above, none);
    LitScene s;
    s.items = {projectionItem(), viewItem(), far.item, meshItem(s.mesh, 0, 0, -5)};
    frame(s.items);
    EXPECT_EQ(sw_lights.slotsInUse, 0u);
    EXPECT_EQ(sw_lights.selectedSlot[0], -1);
}

TEST_F(SoftRenderList, WalksAndThePassFilterDrawEachMeshInItsClasses)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material opaque = litMaterial(200, 0, 0), alpha = litMaterial(0, 200, 0), add = litMaterial(0, 0, 200);
    alpha.flags |= 2u << MATERIAL_BLEND_SHIFT;
    add.flags |= 3u << MATERIAL_BLEND_SHIFT;
    TestMesh a = quad(opaque), b = quad(alpha);
    TestMesh c({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0}, {}, {{3, 2, 1}, {3, 1, 0}}, {opaque, add}, {0, 1}, 0);
    TestMesh r = quad(opaque);
    r.mesh.flags |= MESH_RECEIVES_SHADOWS;
    std::vector<RenderItem> items = {projectionItem(),       viewItem(),
                                     meshItem(a, -2, 0, -8), meshItem(b, 0, 0, -8),
                                     meshItem(c, 2, 0, -8),  meshItem(r, 0, 2, -8)};
    using Drawn = std::vector<std::pair<const void *, i32>>;
    EXPECT_EQ(frame(items), 0);
    EXPECT_EQ(s_drawn, (Drawn{{&a.mesh, 0}, {&c.mesh, 0}, {&c.mesh, 2}, {&b.mesh, 1}}));

    // Pass 5 takes pass 6's filter: only the receiver, on the forward walk.
    s_drawn.clear();
    EXPECT_EQ(frame(items, RENDER_PASS_RECEIVER_BASE), 0);
    EXPECT_EQ(s_drawn, (Drawn{{&r.mesh, RENDER_PASS_RECEIVER_LIT * 256}}));
    s_drawn.clear();
    EXPECT_EQ(frame(items, RENDER_PASS_RECEIVER_LIT), 0);
    EXPECT_TRUE(s_drawn.empty());

    // Without the forward flag only the backward walks run.
    f.render->flags &= ~(u32)RENDER_LIST_ORDER;
    s_drawn.clear();
    frame(items);
    EXPECT_EQ(s_drawn, (Drawn{{&c.mesh, 2}, {&b.mesh, 1}}));
    // Single-pass mode draws every mesh on pass 0's forward walk, blended
    // or receiving; on another pass the class and pass tests still apply.
    f.render->flags |= RENDER_LIST_ORDER | RENDER_SINGLE_PASS_RECEIVERS;
    f.render->flags &= ~(u32)RENDER_BLEND_BACK_TO_FRONT;
    s_drawn.clear();
    frame(items);
    EXPECT_EQ(s_drawn, (Drawn{{&a.mesh, 0}, {&b.mesh, 0}, {&c.mesh, 0}, {&r.mesh, 0}}));
    s_drawn.clear();
    frame(items, RENDER_PASS_ALL);
    EXPECT_EQ(s_drawn, (Drawn{{&a.mesh, 1024}, {&c.mesh, 1024}, {&r.mesh, 1024}}));

    // A list with no mesh the pass takes draws nothing and returns 0.
    f.render->flags = RENDER_STARTUP_FLAGS;
    std::vector<RenderItem> receiverOnly = {projectionItem(), viewItem(), meshItem(r, 0, 0, -5)};
    s_drawn.clear();
    EXPECT_EQ(frame(receiverOnly), 0);
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(litPixels(), 0);
    EXPECT_EQ(d->DrawRenderList(nullptr, 0, 0), 0);
}

TEST_F(SoftRenderList, OneSidedFacesTurnedAwayAreCulled)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material red = litMaterial(255, 0, 0, false);
    red.flags &= ~MATERIAL_SHADE_MODE_MASK; // unlit: the diffuse colour
    TestMesh front = quad(red), back = quad(red, true);
    std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(front, 0, 0, -5)};
    frame(items);
    EXPECT_EQ(pixel(kW / 2, kH / 2), 0xff0000u);
    // 2 x 2 at depth 5 with scale 40: 16 x 16 pixels.
    EXPECT_NEAR(litPixels(), 256, 40);
    items[2] = meshItem(back, 0, 0, -5);
    frame(items);
    EXPECT_EQ(litPixels(), 0);
    // Two-sided, the reversed quad draws.
    back.materials[0].flags |= 1;
    frame(items);
    EXPECT_EQ(pixel(kW / 2, kH / 2), 0xff0000u);
}

TEST_F(SoftRenderList, FacesCrossingTheNearAndFarPlanesAreClippedOnTheirOwnSide)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material white = flatMaterial(255, 255, 255);
    // A floor triangle below the eye reaching behind it: the near clip
    // keeps the part in front, which runs off the lower edge of the screen.
    TestMesh floor({-1, -1, -3, 1, -1, -3, 0, -1, 1}, {}, {{0, 1, 2}}, {white}, {0}, 0);
    std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(floor, 0, 0, 0)};
    frame(items);
    EXPECT_EQ(pixel(kW / 2, 45), 0xffffffu);
    EXPECT_EQ(pixel(kW / 2, 47), 0xffffffu);
    EXPECT_EQ(pixel(kW / 2, 30), 0u);
    EXPECT_EQ(pixel(2, 45), 0u);
    EXPECT_TRUE(f.surface.guardsIntact());
    // Wholly behind the near plane: nothing.
    TestMesh behind({-1, -1, -0.5f, 1, -1, -0.5f, 0, 1, -0.5f}, {}, {{0, 1, 2}}, {white}, {0}, 0);
    items[2] = meshItem(behind, 0, 0, 0);
    frame(items);
    EXPECT_EQ(litPixels(), 0);

    // A quad tilted away from z -50 to z -150 with the far plane at -100:
    // the rows from the near edge (y 32) up to the far plane (y 24) draw.
    setViewport(-400.0f, 400.0f);
    TestMesh wall({-1, -1, -50, 1, -1, -50, 1, 1, -150, -1, 1, -150}, {}, {{0, 1, 2, 3}}, {white}, {0}, 0);
    items[2] = meshItem(wall, 0, 0, 0);
    frame(items);
    EXPECT_EQ(pixel(kW / 2, 28), 0xffffffu);
    EXPECT_EQ(pixel(kW / 2, 22), 0u);
    EXPECT_EQ(pixel(kW / 2 + 6, 30), 0xffffffu);
    EXPECT_EQ(pixel(kW / 2 + 10, 30), 0u);
    EXPECT_TRUE(f.surface.guardsIntact());
}

TEST_F(SoftRenderList, TextureCoordinateGenerationModes)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    // A mesh turned a quarter about z: object x is view y.
    LitScene s;
    s.items = {projectionItem(), viewItem(), meshItem(s.mesh, 0, 0, -5)};
    RenderItem &item = s.items[2];
    item.matrix[0] = 0, item.matrix[1] = -1, item.matrix[4] = 1, item.matrix[5] = 0;
    frame(s.items);
    struct Case {
        u32 mode;
        float N[3];
        float u, v;
    };
    // The eye direction in object space is (0, 0, 1): modes 1 and 3 reflect
    // N = (0.6, 0, 0.8) about it to R = (-0.6, 0, 0.8), (0, -0.6, 0.8) in
    // view space.
    const float s3 = 0.5f / sqrtf(1.64f * 1.64f + 0.36f);
    const Case cases[] = {
        {2, {1, 0, 0}, 0.5f, 0.0f},       // object x is view y
        {4, {0, 1, 0}, 0.0f, 0.5f},       // object y is view -x
        {1, {0.6f, 0, 0.8f}, 0.5f, 0.8f}, // R = (-0.6, 0, 0.8), view (0, -0.6, 0.8)
        {3, {0.6f, 0, 0.8f}, 0.5f, 0.5f - 0.6f * s3},
    };
    for (const Case &c : cases) {
        Material m = s.m;
        m.flags |= c.mode << 8;
        float uv[2] = {-7, -7};
        sw_TexGen(c.N, &m, uv);
        EXPECT_NEAR(uv[0], c.u, 2e-4f) << c.mode;
        EXPECT_NEAR(uv[1], c.v, 2e-4f) << c.mode;
    }
    for (u32 mode : {0u, 5u}) {
        Material m = s.m;
        m.flags |= mode << 8;
        float uv[2] = {-7, -7};
        const float N[3] = {1, 0, 0};
        sw_TexGen(N, &m, uv);
        EXPECT_EQ(uv[0], -7.0f);
    }
    EXPECT_NEAR(sw_InverseSqrt(4.0f), 0.5f, 1e-5f);
}

TEST_F(SoftRenderList, BadMeshesDrawNothingOutOfBounds)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material white = flatMaterial(255, 255, 255);
    // More vertices than the transformer's capacity: not drawn.
    std::vector<float> many;
    for (int i = 0; i < kClip + 1; i++)
        many.insert(many.end(), {(float)(i % 3), (float)(i % 5), 0});
    TestMesh big(many, {}, {{0, 1, 2}}, {white}, {0}, 0);
    std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(big, 0, 0, -5)};
    frame(items);
    EXPECT_TRUE(s_drawn.empty());
    EXPECT_EQ(litPixels(), 0);
    // NaN positions, indices past the vertex count, faces of one and two
    // vertices, and a triangle far past every edge.
    const float nan = __builtin_nanf("");
    TestMesh bad({nan, 0, 0, 1, 1, 0, 0, 1, 0, 1e9f, -1e9f, 0, -1e9f, -1e9f, 0, 0, 1e9f, 0}, {},
                 {{0, 1, 2}, {1, 2, 99}, {1}, {1, 2}, {3, 4, 5}}, {white}, {0, 0, 0, 0, 0}, 0);
    items[2] = meshItem(bad, 0, 0, -5);
    frame(items);
    EXPECT_TRUE(f.surface.guardsIntact());
    EXPECT_EQ(f.render->poolUsed, 0);
}

TEST_F(SoftRenderList, ALitMeshDrawsTheSameWithEveryKernel)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const float pos[3] = {1, 2, 3}, none[3] = {0, 0, 0};
    TestLight light(LIGHT_POINT, 0, pos, none);
    Material m = litMaterial(180, 120, 60);
    m.shininess = 12;
    f.render->ambient[0] = f.render->ambient[1] = f.render->ambient[2] = 40;
    // A bent strip of four triangles with normals leaning apart.
    TestMesh mesh({-1, -1, 0, -1, 1, 0, 0, -1, -0.5f, 0, 1, -0.5f, 1, -1, 0, 1, 1, 0},
                  {-0.5f, 0, 0.8f, -0.5f, 0, 0.8f, 0, 0, 1, 0, 0, 1, 0.5f, 0, 0.8f, 0.5f, 0, 0.8f},
                  {{0, 1, 2, 3, 4, 5}}, {m}, {0});
    mesh.faces[0].flags = POLYGON_STRIP;
    std::vector<RenderItem> items = {projectionItem(), viewItem(), light.item, meshItem(mesh, 0, 0, -4)};
    std::vector<u8> first;
    for (const SoftSpanKernels *k : {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2}) {
        sw.kernels = k;
        frame(items);
        std::vector<u8> bytes(f.surface.pixels(), f.surface.pixels() + f.surface.size());
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first) << k->name;
    }
    // Lit: the centre is neither black nor the flat colour, and varies.
    EXPECT_NE(pixel(kW / 2, kH / 2), 0u);
    EXPECT_NE(pixel(kW / 2 - 8, kH / 2), pixel(kW / 2 + 8, kH / 2));
}

} // namespace

namespace {

// A shadow volume of one face: a caster whose positions the face indexes.
struct TestVolume {
    ShadowCaster caster{};
    Aligned<float[4]> positions{8};
    u32 indices[3] = {0, 1, 2};
    Polygon face{};
    SoftMeshHandle handle{};
    RenderItem item{};
    // A triangle around the screen centre at view depth z, turned away
    // from the eye (cross > 0) or facing it.
    TestVolume(float z, bool turned)
    {
        const float tri[3][2] = {{-2, -2}, {2, -2}, {0, 2}};
        for (int i = 0; i < 3; i++) {
            const int k = turned ? 2 - i : i;
            positions.p[k][0] = tri[i][0];
            positions.p[k][1] = tri[i][1];
            positions.p[k][2] = z;
            positions.p[k][3] = 1;
        }
        caster.vertexCount = 4;
        caster.triangleCount = 1;
        caster.positions = positions.p;
        caster.quads = &face;
        face.count = 3;
        face.indices = indices;
        handle.kind = 1;
        handle.mesh = (Mesh *)&caster;
        item.kind = RENDER_ITEM_SHADOW;
        identity(item.matrix);
        item.object = &handle;
        item.aux = (void *)(uintptr_t)1;
    }
};

TEST_F(SoftRenderList, ShadowVolumesCountInBothOrdersAndDarkenNegativeCounts)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    Material grey = flatMaterial(200, 200, 200);
    TestMesh floor = quad(grey, false, 3.0f);
    struct Case {
        float z;
        bool turned, depthFail;
        u8 count;
    };
    const Case cases[] = {
        {-3, true, false, 255},                      // nearer than the scene, turned away: -1
        {-3, false, false, 1},                       // nearer, facing: +1
        {-8, true, false, 0},                        // behind the scene: depth pass counts nothing
        {-8, false, false, 0},  {-8, true, true, 1}, // behind, depth fail: turned +1
        {-8, false, true, 255},                      // facing -1
        {-3, true, true, 0},                         // nearer: depth fail counts nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.z << (c.turned ? " turned" : " facing") << (c.depthFail ? " fail" : ""));
        TestVolume volume(c.z, c.turned);
        std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(floor, 0, 0, -5), volume.item};
        f.render->renderList = items.data();
        f.render->renderCount = (u16)items.size();
        f.render->flags = RENDER_STARTUP_FLAGS | (c.depthFail ? RENDER_REVERSE_SHADOW_FACES : 0u);
        d->Control(RENDER_CONTROL_FRAME, 0);
        static const u8 black[4] = {0, 0, 0, 0};
        d->Clear(black, 0.0f, nullptr, 0);
        d->BeginScene();
        d->DrawRenderList(items.data(), (u32)items.size(), RENDER_PASS_UNSHADOWED);
        const SoftClipRect before = sw.clip.current;
        d->FlushQueue(RENDER_FLUSH_SHADOW_GEOMETRY);
        d->EndScene();
        u8 centre = 0xee, corner = 0xee;
        ASSERT_EQ(d->ReadBuffer(RENDER_READ_STENCIL, kW / 2, kH / 2, 1, 1, &centre), 0);
        ASSERT_EQ(d->ReadBuffer(RENDER_READ_STENCIL, 0, 0, 1, 1, &corner), 0);
        EXPECT_EQ(centre, c.count);
        EXPECT_EQ(corner, 0);
        EXPECT_EQ(pixel(kW / 2, kH / 2), c.count & 0x80 ? 0u : 0xc8c8c8u);
        EXPECT_EQ(pixel(kW / 2 + 20, kH / 2), 0xc8c8c8u) << "the floor outside the volume";
        // Drawing resumes with the region from before the pass.
        EXPECT_EQ(sw.clip.current.x0, before.x0);
        EXPECT_EQ(sw.clip.current.y1, before.y1);
        EXPECT_TRUE(f.surface.guardsIntact());
    }
    // Without a stencil buffer the pass does nothing.
    TestVolume volume(-3, true);
    std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(floor, 0, 0, -5), volume.item};
    f.render->renderList = items.data();
    f.render->renderCount = (u16)items.size();
    f.render->flags = RENDER_STARTUP_FLAGS;
    d->SetState(RENDER_STATE_STENCIL, 0);
    frame(items);
    d->BeginScene();
    d->FlushQueue(RENDER_FLUSH_SHADOW_GEOMETRY);
    d->EndScene();
    EXPECT_EQ(pixel(kW / 2, kH / 2), 0xc8c8c8u);
}

TEST_F(SoftRenderList, SixteenBitShadowsDarkenByTheShadowColour)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    Material white = flatMaterial(255, 255, 255);
    TestMesh floor = quad(white, false, 3.0f);
    TestVolume volume(-3, true);
    std::vector<RenderItem> items = {projectionItem(), viewItem(), meshItem(floor, 0, 0, -5), volume.item};
    f.render->renderList = items.data();
    f.render->renderCount = (u16)items.size();
    d->Control(RENDER_CONTROL_FRAME, 0);
    static const u8 black[4] = {0, 0, 0, 0};
    d->Clear(black, 0.0f, nullptr, 0);
    d->BeginScene();
    d->DrawRenderList(items.data(), (u32)items.size(), RENDER_PASS_UNSHADOWED);
    d->FlushQueue(RENDER_FLUSH_SHADOW_GEOMETRY);
    d->EndScene();
    const u32 shadowed = pixel(kW / 2, kH / 2), lit = pixel(kW / 2 + 20, kH / 2);
    EXPECT_EQ(lit, 0xffffu);
    // Half way to black: red 31 -> about 15 in its five bits.
    EXPECT_NEAR((int)(shadowed >> 11), 15, 1);
    EXPECT_NEAR((int)((shadowed >> 5) & 0x3f), 31, 1);
}

} // namespace
