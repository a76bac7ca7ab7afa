// Viewport projection and its flags, render targets, camera push and
// frustum, the view matrix, lens-flare visibility and screen quads.
#include "maths_fixture.h"
#include "polygon.h"

#include <array>
#include <vector>

namespace {

// A renderer whose depth read-back is scripted and recorded.
struct FakeDriver {
    static RenderDriver driver;
    static i32 readResult, targetResult;
    static float depth;                           // every sample read back
    static std::vector<std::array<i32, 5>> reads; // kind, x, y, width, height
    static TextureRecord *boundTarget;
    static u32 boundFlags;

    static i32 ORQ_CALL readBuffer(i32 kind, i32 x, i32 y, i32 width, i32 height, void *out)
    {
        reads.push_back({kind, x, y, width, height});
        if (readResult == 0) {
            float *f = static_cast<float *>(out);
            for (i32 i = 0; i < width * height; ++i)
                f[i] = depth;
        }
        return readResult;
    }
    static i32 ORQ_CALL setRenderTarget(TextureRecord *target, u32 flags)
    {
        boundTarget = target;
        boundFlags = flags;
        return targetResult;
    }
    static void install(u8 kind, u32 flags)
    {
        driver = {};
        driver.ReadBuffer = readBuffer;
        driver.SetRenderTarget = setRenderTarget;
        driver.rendererKind = kind;
        driver.flags = flags;
        readResult = 0, targetResult = 0, depth = 1.0f;
        reads.clear();
        g_renderState.driver = &driver;
    }
};
RenderDriver FakeDriver::driver;
i32 FakeDriver::readResult, FakeDriver::targetResult;
float FakeDriver::depth;
std::vector<std::array<i32, 5>> FakeDriver::reads;
TextureRecord *FakeDriver::boundTarget;
u32 FakeDriver::boundFlags;

using ViewportTest = RenderFixture;

TEST_F(ViewportTest, ProjectionOfA640By480ViewportAtNinetyDegrees)
{
    viewport_SetRect(nullptr, 0, 0, 639, 479, 0.0f, 0.0f); // near, far 0: kept
    viewport_SetProjection(nullptr, 1024, 1.0f);
    const Viewport &vp = rs.viewport;
    EXPECT_FLOAT_EQ(vp.xScale, -319.5f);
    EXPECT_FLOAT_EQ(vp.yScale, 239.5f);
    EXPECT_FLOAT_EQ(vp.xCentre, 320.0f);
    EXPECT_FLOAT_EQ(vp.yCentre, 240.0f);
    EXPECT_EQ(vp.nearZ, -1.0f);
    EXPECT_EQ(vp.farZ, -1000.0f);
    EXPECT_EQ(vp.block14, -1.0f);
    EXPECT_EQ(vp.block15, 0.0f);
    EXPECT_EQ(vp.aspect, 1.0f);
    // Depth 1 at the near plane and 0 at the far plane (start-up flag 0x10).
    EXPECT_FLOAT_EQ((1.0f / vp.nearZ) * vp.depthScale + vp.depthOffset, 1.0f);
    EXPECT_NEAR((1.0f / vp.farZ) * vp.depthScale + vp.depthOffset, 0.0f, 1e-6f);
    // Without it: 1 / distance.
    rs.flags &= ~(u32)RENDER_DEPTH_NEAR_ONE;
    viewport_SetProjection(nullptr, 1024, 2.0f);
    EXPECT_EQ(vp.depthScale, -1.0f);
    EXPECT_EQ(vp.depthOffset, 0.0f);
    EXPECT_FLOAT_EQ(vp.xScale, -159.75f);
    // The projection terms reach the batch transformer.
    alignas(16) float src[1][4] = {{2.0f, 1.0f, -4.0f, 0}};
    clip_SetAuxBuffer(src, 1);
    clip_TransformBatch(0, 1, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    EXPECT_FLOAT_EQ(rs.clipOut[0][0], 320.0f + 159.75f * 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(rs.clipOut[0][1], 240.0f - 239.5f / 4.0f);
    // A display that flips y negates yScale.
    g_sys.display->runtimeFlags |= 0x40000;
    viewport_SetProjection(nullptr, 1024, 2.0f);
    EXPECT_FLOAT_EQ(vp.yScale, -239.5f);
}

TEST_F(ViewportTest, VisibilityAndFullScreenFlags)
{
    EXPECT_EQ(rs.flags & RENDER_PARTIAL_VIEWPORT, 0u); // equal to the clip rectangle
    EXPECT_EQ(rs.flags & RENDER_VIEWPORT_OUTSIDE, 0u);
    viewport_SetRect(nullptr, 10, 10, 300, 200, 0, 0);
    viewport_SetProjection(nullptr, 1024, 1.0f);
    EXPECT_NE(rs.flags & RENDER_PARTIAL_VIEWPORT, 0u);
    viewport_SetRect(nullptr, -300, 0, -10, 479, 0, 0); // wholly left of the screen
    viewport_SetProjection(nullptr, 1024, 1.0f);
    EXPECT_NE(rs.flags & RENDER_VIEWPORT_OUTSIDE, 0u);
    EXPECT_EQ(rs.viewport.x0, 0.0f); // clamped
    viewport_SetRect(nullptr, 0, 0, 639, 479, 0, 0);
    viewport_SetProjection(nullptr, 1024, 1.0f);
    EXPECT_EQ(rs.flags & (RENDER_VIEWPORT_OUTSIDE | RENDER_PARTIAL_VIEWPORT), 0u);
    // Clamping a rectangle that reaches past the right edge moves the centre with it.
    viewport_SetRect(nullptr, 0, 0, 700, 479, 0, 0);
    viewport_SetProjection(nullptr, 1024, 1.0f);
    EXPECT_EQ(rs.viewport.x1, 640.0f);
    EXPECT_FLOAT_EQ(rs.viewport.xCentre, 350.5f + 60.0f);
}

TEST_F(ViewportTest, RenderTargetsTakeTheirSizeAndTheCameraFieldOfView)
{
    FakeDriver::install(RENDERER_OPENGL, 0);
    FakeDriver::targetResult = 7;
    TextureRecord target = {256, 128, 99};
    rs.camera.fieldOfView = 0; // 0 means 512
    EXPECT_EQ(viewport_SetRenderTarget(nullptr, &target, 2.0f, 0x10), 7);
    EXPECT_EQ(FakeDriver::boundTarget, &target);
    EXPECT_EQ(FakeDriver::boundFlags, 0x10u);
    EXPECT_EQ(renderSystem_GetRenderTarget(), &target);
    const Viewport &vp = rs.viewport;
    EXPECT_EQ(vp.x1, 255.0f);
    EXPECT_EQ(vp.y1, 127.0f);
    const float scale512 = vp.xScale;
    viewport_SetProjection(nullptr, 512, 2.0f);
    EXPECT_EQ(vp.xScale, scale512);

    // A target taller than the 640 x 480 display is not cut to it.
    TextureRecord square = {512, 512, 98};
    viewport_SetRenderTarget(nullptr, &square, 1.0f, 0);
    EXPECT_EQ(vp.y1, 511.0f);
    EXPECT_EQ(vp.yCentre, 256.0f);

    EXPECT_EQ(viewport_SetRenderTarget(nullptr, nullptr, 1.0f, 0), 7);
    EXPECT_EQ(renderSystem_GetRenderTarget(), nullptr);
    EXPECT_EQ(vp.x1, 639.0f);
    EXPECT_EQ(vp.y1, 479.0f);
    rs.driver = nullptr;
}

// A camera at P looking down -Z with the given axes.
Camera makeCamera(const float pos[3], i32 fov)
{
    Camera c = {};
    matrix_Identity(c.matrix);
    c.matrix[12] = pos[0], c.matrix[13] = pos[1], c.matrix[14] = pos[2];
    c.fieldOfView = fov;
    return c;
}

TEST_F(ViewportTest, CameraPushQueuesViewportAndCameraItemsAndBuildsTheFrustum)
{
    const float pos[3] = {0, 0, 10};
    Camera cam = makeCamera(pos, 1024);
    RenderItem *item = camera_Push(&cam);
    ASSERT_EQ(item, &rs.renderList[0]);
    ASSERT_EQ(rs.renderCount, 2);
    EXPECT_EQ(item->kind, RENDER_ITEM_VIEWPORT);
    EXPECT_EQ(item->object, nullptr);
    EXPECT_EQ(memcmp(item->matrix, &rs.viewport.x0, 8 * sizeof(float)), 0);
    EXPECT_NEAR(item->matrix[8], 1.0f, 1e-6f); // tan 45°
    EXPECT_EQ(item->matrix[9], rs.viewport.aspect);
    const RenderItem &camItem = rs.renderList[1];
    EXPECT_EQ(camItem.kind, RENDER_ITEM_CAMERA);
    EXPECT_EQ(camItem.object, &cam);
    // The copy became a view matrix: the eye maps to the origin.
    EXPECT_EQ(memcmp(camItem.matrix, rs.camera.matrix, sizeof camItem.matrix), 0);
    EXPECT_EQ(rs.camera.matrix[14], -10.0f);
    EXPECT_EQ(rs.camera.near, rs.viewport.nearZ);
    EXPECT_EQ(rs.camera.far, rs.viewport.farZ);
    // The caller's camera is left as it was.
    EXPECT_EQ(cam.matrix[14], 10.0f);

    // Frustum of the eye at z = 10 looking down -z, near 1, far 1000, 90°.
    struct {
        float p[3];
        i32 in;
    } points[] = {
        {{0, 0, 5}, 1},    {{4, 0, 5}, 1},    {{6, 0, 5}, 0},    {{0, -6, 5}, 0},
        {{0, 0, 9.5f}, 0}, {{0, 0, -985}, 1}, {{0, 0, -995}, 0}, {{0, 0, 12}, 0},
    };
    for (auto &pt : points)
        EXPECT_EQ(frustum_TestSphere(pt.p, 0.0f), pt.in) << pt.p[0] << "," << pt.p[1] << "," << pt.p[2];
    const float touching[3] = {6, 0, 5};
    EXPECT_EQ(frustum_TestSphere(touching, 1.0f), 1); // the sphere's box reaches in

    // A camera whose matrix already is a view matrix is used unchanged.
    Camera view = makeCamera(pos, 1024);
    view.flags = CAMERA_VIEW_MATRIX;
    camera_Push(&view);
    EXPECT_EQ(rs.camera.matrix[14], 10.0f);
    EXPECT_EQ(rs.renderCount, 4);
}

class TinyRenderListTest : public RenderFixture {
    RenderCapacities capacities() const override
    {
        RenderCapacities c;
        c.renderCapacity = 1;
        return c;
    }
};

TEST_F(TinyRenderListTest, CameraPushDropsWhatDoesNotFit)
{
    const float pos[3] = {0, 0, 0};
    Camera cam = makeCamera(pos, 1024);
    EXPECT_NE(camera_Push(&cam), nullptr); // the viewport item fits, the camera item not
    EXPECT_EQ(rs.renderCount, 1);
    EXPECT_EQ(camera_Push(&cam), nullptr);
    EXPECT_EQ(rs.renderCount, 1);
}

TEST_F(ViewportTest, ViewMatrixIsTheCameraCopyAndGoesToTheTransformer)
{
    const i32 angles[3] = {10, 20, 30};
    matrix_FromEuler(rs.camera.matrix, angles);
    rs.camera.matrix[12] = 4.0f;
    float *view = camera_GetViewMatrix();
    EXPECT_EQ(memcmp(view, rs.camera.matrix, 16 * sizeof(float)), 0);
    float stored[16];
    clip_GetViewMatrix(stored);
    EXPECT_EQ(memcmp(stored, view, sizeof stored), 0);
}

TEST_F(ViewportTest, FlareVisibilityFromDepthReadBack)
{
    // Identity camera: world = view. A point at view z = -4 projects to
    // (320 - 319.5·x/-4, 240 + 239.5·y/-4).
    const float ahead[4] = {0, 0, -4, 1}, behind[4] = {0, 0, 4, 1};
    FakeDriver::install(RENDERER_DIRECT3D, RENDER_FLAG_DEPTH);

    EXPECT_EQ(flare_TestVisible(behind, 1), 0.0f);
    EXPECT_TRUE(FakeDriver::reads.empty());

    // Reference depth -1/z = 0.25: samples of 0.5 lie behind it, 0.1 in front.
    FakeDriver::depth = 0.1f;
    EXPECT_EQ(flare_TestVisible(ahead, 0), 1.0f);
    ASSERT_EQ(FakeDriver::reads.size(), 1u);
    EXPECT_EQ(FakeDriver::reads[0], (std::array<i32, 5>{1, 320, 240, 1, 1}));
    FakeDriver::depth = 0.5f;
    EXPECT_EQ(flare_TestVisible(ahead, 0), 0.0f);

    // Fine: 25 samples around the pixel, 0.04 for each one behind.
    FakeDriver::reads.clear();
    FakeDriver::depth = 0.1f;
    EXPECT_NEAR(flare_TestVisible(ahead, 1), 1.0f, 1e-5f);
    ASSERT_EQ(FakeDriver::reads.size(), 1u);
    EXPECT_EQ(FakeDriver::reads[0], (std::array<i32, 5>{1, 318, 238, 5, 5}));

    // One pixel from the screen edge the fine test takes a single sample.
    FakeDriver::reads.clear();
    const float nearEdge[4] = {(1.5f - 320.0f) * -4.0f / -319.5f, 0, -4, 1}; // screen x = 1.5
    EXPECT_EQ(flare_TestVisible(nearEdge, 1), 1.0f);
    ASSERT_EQ(FakeDriver::reads.size(), 1u);
    EXPECT_EQ(FakeDriver::reads[0][3], 1);
    EXPECT_EQ(FakeDriver::reads[0][1], 1);

    // Off the viewport: 0 without a read.
    FakeDriver::reads.clear();
    const float off[4] = {10, 0, -4, 1};
    EXPECT_EQ(flare_TestVisible(off, 1), 0.0f);
    EXPECT_TRUE(FakeDriver::reads.empty());

    // OpenGL's depth range: reference (1 / (1 - z) + 1) / 2 = 0.6 at z = -4.
    FakeDriver::install(RENDERER_OPENGL, RENDER_FLAG_DEPTH);
    FakeDriver::depth = 0.59f;
    EXPECT_EQ(flare_TestVisible(ahead, 0), 1.0f);
    FakeDriver::depth = 0.61f;
    EXPECT_EQ(flare_TestVisible(ahead, 0), 0.0f);
    rs.driver = nullptr;
}

TEST_F(ViewportTest, FlareVisibilityFallsBackOnTheRayCast)
{
    const float ahead[4] = {0, 0, -4, 1};
    // No depth buffer: the segment test, whose placeholder always reports a
    // clear line of sight until scenes can be ray cast.
    FakeDriver::install(RENDERER_DIRECT3D, 0);
    EXPECT_EQ(flare_TestVisible(ahead, 1), 1.0f);
    EXPECT_TRUE(FakeDriver::reads.empty());
    // A read the renderer cannot serve: also the segment test.
    FakeDriver::install(RENDERER_DIRECT3D, RENDER_FLAG_DEPTH);
    FakeDriver::readResult = 1;
    FakeDriver::depth = 0.5f; // would mean hidden, but is never delivered
    EXPECT_EQ(flare_TestVisible(ahead, 1), 1.0f);
    EXPECT_EQ(FakeDriver::reads.size(), 1u);
    rs.driver = nullptr;
}

TEST_F(ViewportTest, ScreenQuadsAndTheirTextureCoordinates)
{
    alignas(16) u8 block[512];
    Polygon quad = {};
    polygon_Layout(&quad, 4, FVF_XYZ | FVF_TEX2, block);
    const float c0[3] = {10, 20, 0}, c1[2] = {49, 29};
    quad_Build(&quad, c0, c1, 1);
    const float want[4][2] = {{10, 20}, {10, 30}, {50, 30}, {50, 20}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        expectVec(quad.positions[i], {want[i][0], want[i][1], -1.0f, 0.99999f}, 0.0f, "corner");
        expectVec(quad.uvSets[0][i], {uv[i][0], uv[i][1]}, 0.0f, "set 0");
        expectVec(quad.uvSets[1][i], {uv[i][0], uv[i][1]}, 0.0f, "set 1");
    }
    const float deep[3] = {10, 20, -5};
    quad_Build(&quad, deep, c1, 0);
    const Viewport &vp = rs.viewport;
    EXPECT_EQ(quad.positions[2][2], -5.0f);
    EXPECT_FLOAT_EQ(quad.positions[2][3], -5.0f * vp.depthScale + vp.depthOffset);
    EXPECT_EQ(quad.uvSets[0][2][0], 1.0f); // left as they were
    const float pair[2] = {0.25f, 0.75f};
    quad_SetUv(&quad, 3, pair);
    expectVec(quad.uvSets[1][3], {0.25f, 0.75f}, 0.0f, "set uv");
}

} // namespace
