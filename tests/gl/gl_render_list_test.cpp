// The OpenGL plug-in's render-list walk on llvmpipe: a lit sphere drawn
// through the scene transform and the frame against the Lambert term
// computed here, the pass states read back with glGet, the choice of
// lights when there are more than GL slots, and translucent meshes drawn
// back to front with the alpha test.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "display_host.h"
#include "fileio.h"
#include "gl_texture.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "skin.h"
#include "sphere.h"
#include "system_context.h"
#include "texture.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"
#include "test_window_win32.h"

#include <algorithm>
#include <math.h>
#include <string.h>
#include <vector>

namespace {

const int kWidth = 640, kHeight = 480;
const i32 kFieldOfView = 640; // steps, 4096 a turn

class GlRenderList : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        window = tst_MakeWindow("orq_gl_render_list_test", "gl render list test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        DisplayDriver *display = g_sys.display->driver;
        ASSERT_NE(display, nullptr);
        driver->flags &= ~(u32)RENDER_FLAG_FRAMEBUFFER_OBJECTS;
        ASSERT_EQ(driver->Open(0), 0);
        ASSERT_EQ(display->OpenDisplay((OrqWindow)window, 0), 0);
        g_sys.display->modeFlags = DISPLAY_MODE_WINDOWED | DISPLAY_MODE_PAGE_FLIP;
        ASSERT_EQ(display->SetMode(display->FindMode(0, 0, 32, -1) & 0xFFFF), 0);
        driver->SetState(RENDER_STATE_DEPTH, 1);
        driver->SetState(RENDER_STATE_STENCIL, 1);
        ASSERT_EQ(display->CreateSurfaces(1), 0);
        opened = true;
        lastSelected = (u32(ORQ_CALL *)(i32 *, u32))sys_GetProcAddress(driver->module, "orqgl_LastSelectedLights");
        ASSERT_NE(lastSelected, nullptr);
        Viewport &v = g_renderState.viewport;
        viewport_SetRect(&v, 0, 0, kWidth - 1, kHeight - 1, 1.0f, 100.0f);
        v.aspect = (float)kWidth / (float)kHeight;
        viewport_SetProjection(&v, kFieldOfView, v.aspect);
    }
    void TearDown() override
    {
        if (scene)
            scene_Release(scene);
        if (opened) {
            cache_ReleaseAll(&g_renderState.cache, RESOURCE_FREE);
            g_sys.display->driver->ReleaseSurfaces();
            g_sys.display->driver->CloseDisplay();
        }
        tst_UnloadGlPlugin();
        if (window)
            DestroyWindow(window);
    }

    // A scene with the active camera at the origin looking down -z.
    void makeScene()
    {
        scene = scene_Create(32);
        tst_AddCamera(scene, kFieldOfView);
        scene->clearMode = CLEAR_BLACK;
    }
    Light *addLight(u8 kind, float x, float y, float z, u8 grey)
    {
        SceneObject *o = scene_AddObject(scene, "light", OBJECT_LIGHT, nullptr);
        Light *l = (Light *)o->data;
        l->lightKind = kind;
        l->key.scale[0] = l->key.scale[1] = l->key.scale[2] = 1.0f;
        if (kind == LIGHT_DIRECTIONAL_ALT) {
            l->key.rotation.vector[0] = x, l->key.rotation.vector[1] = y, l->key.rotation.vector[2] = z;
        } else {
            l->key.position[0] = x, l->key.position[1] = y, l->key.position[2] = z;
            l->key.rotation.vector[2] = -1.0f;
        }
        l->diffuse[0] = l->diffuse[1] = l->diffuse[2] = grey;
        scene_AddNode(scene, o, 0, 0);
        return l;
    }
    // A white, lit, untextured sphere of radius 1 at z.
    SceneNode *addSphere(float z, u32 rings, u32 segments)
    {
        SceneNode *n = tst_AddSphere(scene, 1.0f, z, rings, segments, false);
        EXPECT_NE(n, nullptr);
        return n;
    }
    void drawFrame()
    {
        renderSystem_ResetFrame();
        driver->BeginScene();
        scene_ClearBackground(scene);
        scene_Transform(scene, nullptr, 1, 1);
        renderSystem_SortFrame();
        renderSystem_RenderFrame();
    }
    std::vector<u8> readFrame()
    {
        std::vector<u8> p((size_t)kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, p.data()), 0);
        return p;
    }

    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
    Scene *scene = nullptr;
    u32(ORQ_CALL *lastSelected)(i32 *, u32) = nullptr;
};

TEST_F(GlRenderList, LitSphereMatchesTheLambertTerm)
{
    makeScene();
    // A white directional light travelling along (0.6, 0, -0.8): the light
    // comes from the left front; no ambient reaches the white material.
    addLight(LIGHT_DIRECTIONAL_ALT, 0.6f, 0.0f, -0.8f, 255);
    scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0;
    addSphere(-4.0f, 48, 96);
    drawFrame();
    const std::vector<u8> frame = readFrame();

    // Each pixel's eye ray, the sphere's normal where it meets it, and
    // 255 · max(0, n · L) with L = (-0.6, 0, 0.8) towards the light.
    const double t = tan(kFieldOfView * 3.14159265358979 / 4096.0), aspect = (double)kWidth / kHeight;
    const double L[3] = {-0.6, 0.0, 0.8};
    int compared = 0, litPixels = 0;
    double worst = 0;
    for (int py = 20; py < kHeight; py += 23)
        for (int px = 20; px < kWidth; px += 23) {
            const double d[3] = {((px + 0.5) / kWidth * 2 - 1) * t * aspect, (1 - (py + 0.5) / kHeight * 2) * t, -1};
            // |s·d - C|² = 1 with C = (0, 0, -4): s²(d·d) - 2s(d·C) + 15 = 0.
            const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], dc = -4.0 * d[2];
            const double disc = dc * dc - a * 15.0;
            const u8 *p = &frame[((size_t)py * kWidth + px) * 4];
            if (disc < 0) {
                EXPECT_LT(p[0] + p[1] + p[2], 3) << "background at " << px << "," << py;
                continue;
            }
            const double s = (dc - sqrt(disc)) / a;
            const double n[3] = {s * d[0], s * d[1], s * d[2] + 4.0};
            // Stay off the silhouette, where a pixel's centre and the
            // tessellated outline disagree.
            if (n[2] < 0.25)
                continue;
            const double lambert = fmax(0.0, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
            const double want = 255.0 * lambert;
            for (int c = 0; c < 3; c++) {
                worst = fmax(worst, fabs(p[c] - want));
                // Per-vertex (Gouraud) lighting of a 48 x 96 tessellation
                // and 8-bit colour: within 10 of 255.
                EXPECT_NEAR(p[c], want, 10.0) << px << "," << py << " channel " << c;
            }
            compared++;
            litPixels += want > 60;
        }
    EXPECT_GT(compared, 50);
    EXPECT_GT(litPixels, 30);
    RecordProperty("worst_difference", (int)worst);
}

TEST_F(GlRenderList, PassStatesReadBack)
{
    makeScene();
    addLight(LIGHT_POINT, 0, 5, 0, 255);
    SceneNode *n = addSphere(-4.0f, 8, 16);
    Mesh *m = node_Mesh(n);
    m->flags |= MESH_STENCIL_MARK | MESH_STENCIL_DRAW | MESH_RECEIVES_SHADOWS;
    renderSystem_ResetFrame();
    driver->BeginScene();
    scene_Transform(scene, nullptr, 1, 1);
    RenderItem *items = g_renderState.renderList;
    const u32 count = g_renderState.renderCount;
    ASSERT_EQ(count, 4u);
    auto enabled = [](GLenum cap) { return glIsEnabled(cap) == GL_TRUE; };
    auto integer = [](GLenum what) {
        GLint v = 0;
        glGetIntegerv(what, &v);
        return v;
    };

    driver->DrawRenderList(items, count, RENDER_PASS_STENCIL_MARK);
    EXPECT_TRUE(enabled(GL_STENCIL_TEST));
    EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_NEVER);
    EXPECT_EQ(integer(GL_STENCIL_REF), 1);
    EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_REPLACE);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);

    driver->DrawRenderList(items, count, RENDER_PASS_STENCIL_DRAW);
    EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_FALSE(enabled(GL_STENCIL_TEST)) << "pass 3 turns the stencil test off at its end";
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);

    driver->DrawRenderList(items, count, RENDER_PASS_RECEIVER_LIT);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_FALSE(depthMask);
    EXPECT_EQ(integer(GL_STENCIL_REF), 0);
    EXPECT_FALSE(enabled(GL_STENCIL_TEST));

    // Pass 4 with fog on the driver: the fog of the render state.
    driver->flags |= RENDER_FLAG_FOG;
    g_renderState.fogMode = 3;
    g_renderState.fogStart = 2.0f, g_renderState.fogEnd = 9.0f;
    glDepthMask(GL_TRUE);
    driver->DrawRenderList(items, count, RENDER_PASS_ALL);
    EXPECT_TRUE(enabled(GL_FOG));
    EXPECT_EQ(integer(GL_FOG_MODE), GL_LINEAR);
    GLfloat fogEnd = 0;
    glGetFloatv(GL_FOG_END, &fogEnd);
    EXPECT_EQ(fogEnd, 9.0f);
    g_renderState.fogMode = 0;
    driver->DrawRenderList(items, count, RENDER_PASS_ALL);
    EXPECT_FALSE(enabled(GL_FOG));
    driver->flags &= ~(u32)RENDER_FLAG_FOG;
    // A pass that takes no item touches nothing.
    m->flags &= ~(u32)(MESH_STENCIL_MARK | MESH_STENCIL_DRAW);
    glCullFace(GL_FRONT_AND_BACK);
    EXPECT_EQ(driver->DrawRenderList(items, count, RENDER_PASS_STENCIL_MARK), 0);
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
    driver->EndScene();
}

TEST_F(GlRenderList, StrongestLightsTakeTheGlSlots)
{
    makeScene();
    // Ten point lights at the sphere, of greys 20, 40, ... 200, and an
    // eleventh of grey 10. The first eight fill the eight GL lights; each
    // later one replaces the strongest chosen light weaker than itself (8
    // takes 7's place, 9 then takes 8's), and the dim last one none.
    for (int i = 0; i < 10; i++)
        addLight(LIGHT_POINT, (float)(i - 5), 3.0f, -4.0f, (u8)(20 * (i + 1)));
    addLight(LIGHT_POINT, 0.0f, 3.0f, -4.0f, 10);
    addSphere(-4.0f, 8, 16);
    drawFrame();
    i32 chosen[8] = {};
    ASSERT_EQ(lastSelected(chosen, 8), 8u);
    std::vector<int> got(chosen, chosen + 8);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9}));
}

// An unlit, translucent sphere of blend class 2 whose colour is its emission.
void makeTranslucent(SceneNode *n, u8 r, u8 g, u8 b, u8 opacity)
{
    Material &m = node_Mesh(n)->materials[0];
    m.flags = (m.flags & ~(u32)(MATERIAL_SHADE_MODE_MASK | MATERIAL_BLEND_MASK)) | (2u << MATERIAL_BLEND_SHIFT);
    m.emissive[0] = r, m.emissive[1] = g, m.emissive[2] = b;
    m.opacity = opacity;
}

TEST_F(GlRenderList, BlendedMeshesAreDrawnBackToFrontAndAlphaTested)
{
    makeScene();
    // A red sphere in front of a blue one, both half transparent, over black:
    // drawn far first, the centre is red 128 over blue 64; the other order
    // would give blue 128 over red 64. A third, nearly clear sphere (opacity
    // below the alpha reference) leaves no trace.
    SceneNode *nearRed = tst_AddSphere(scene, 0.5f, -3.0f, 16, 32, false);
    SceneNode *farBlue = tst_AddSphere(scene, 2.0f, -8.0f, 16, 32, false);
    SceneNode *clear = tst_AddSphere(scene, 0.3f, -2.0f, 16, 32, false);
    node_MatrixSource(clear)->key.position[0] = 1.2f;
    makeTranslucent(nearRed, 255, 0, 0, 128);
    makeTranslucent(farBlue, 0, 0, 255, 128);
    makeTranslucent(clear, 255, 255, 255, 4);
    drawFrame();
    const std::vector<u8> frame = readFrame();
    auto at = [&](int x, int y) { return &frame[((size_t)y * kWidth + x) * 4]; };
    const u8 *centre = at(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(centre[0], 128, 3);
    EXPECT_NEAR(centre[1], 0, 3);
    EXPECT_NEAR(centre[2], 64, 3);
    // Where only the blue sphere shows (above the red one's disc).
    const u8 *blueOnly = at(kWidth / 2, kHeight / 2 - 95);
    EXPECT_NEAR(blueOnly[0], 0, 3);
    EXPECT_NEAR(blueOnly[2], 128, 3);
    // The clear sphere's centre, 1.2 to the right at distance 2.
    const double t = tan(kFieldOfView * 3.14159265358979 / 4096.0), aspect = (double)kWidth / kHeight;
    const int cx = (int)(kWidth / 2 * (1 + 1.2 / 2.0 / (t * aspect)));
    const u8 *none = at(cx, kHeight / 2);
    EXPECT_LT(none[0] + none[1] + none[2], 3) << cx;
}

// rows · (x, y, z, w), the render state's matrices holding their rows.
void byRows(const float *rows, const float p[4], double out[4])
{
    for (int i = 0; i < 4; i++)
        out[i] = rows[4 * i] * p[0] + rows[4 * i + 1] * p[1] + rows[4 * i + 2] * p[2] + rows[4 * i + 3] * p[3];
}

TEST_F(GlRenderList, ProgramConstantsFollowTheNodeAndItsLights)
{
    makeScene();
    Light *l = addLight(LIGHT_POINT, 0.0f, 5.0f, 0.0f, 200);
    l->specular[0] = l->specular[1] = l->specular[2] = 100;
    l->ambient[0] = l->ambient[1] = l->ambient[2] = 51;
    scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0;
    // A sphere turned about x and y and moved off the axis, so that rows and
    // columns, or a transpose for an inverse, give other numbers.
    SceneNode *n = addSphere(-6.0f, 24, 48);
    n->kind = ROTATION_XYZ;
    TransformKey &key = node_MatrixSource(n)->key;
    key.rotation.angles[0] = 300, key.rotation.angles[1] = 700, key.rotation.angles[2] = 0;
    key.position[0] = 1.5f, key.position[1] = 1.0f;
    Material &mat = node_Mesh(n)->materials[0];
    mat.diffuse[0] = 255, mat.diffuse[1] = 128, mat.diffuse[2] = 0;
    mat.ambient[0] = mat.ambient[1] = mat.ambient[2] = 255;
    mat.specular[0] = mat.specular[1] = mat.specular[2] = 255;
    mat.specularLevel = 255;
    mat.shininess = 20;
    drawFrame();
    const std::vector<u8> frame = readFrame();
    const RenderState &rs = g_renderState;
    const float(*c)[4] = rs.constants;
    auto near4 = [](const float *got, double x, double y, double z, double w, const char *what) {
        const double want[4] = {x, y, z, w};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[i], want[i], 1e-4) << what << " component " << i;
    };

    // The camera is the identity at the origin.
    near4(c[CONST_EYE_POSITION], 0, 0, 0, 1, "EyePosition");
    near4(c[CONST_EYE_DIRECTION], 0, 0, 1, 0, "EyeDirection");
    // The node's centre lands where the sphere is drawn: the centroid of
    // its pixels against ModelViewProjection · (0, 0, 0, 1).
    double sx = 0, sy = 0, pixels = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            const u8 *p = &frame[((size_t)y * kWidth + x) * 4];
            if (p[0] + p[1] + p[2] > 20)
                sx += x + 0.5, sy += y + 0.5, pixels++;
        }
    ASSERT_GT(pixels, 500);
    const float origin[4] = {0, 0, 0, 1};
    double clip[4];
    byRows(rs.matrices[MATRIX_MODEL_VIEW_PROJECTION], origin, clip);
    ASSERT_GT(clip[3], 0.0);
    // ReadBuffer hands the rows over bottom first, as GL reads them.
    const double wx = (clip[0] / clip[3] + 1) * 0.5 * kWidth, wy = (clip[1] / clip[3] + 1) * 0.5 * kHeight;
    // A sphere off the axis projects to an ellipse whose centre lies about
    // 3.3 pixels outside its centre's image here; 6 allowed.
    EXPECT_NEAR(sx / pixels, wx, 6.0);
    EXPECT_NEAR(sy / pixels, wy, 6.0);
    EXPECT_GT(wx, kWidth / 2 + 40.0) << "the node's offset reaches the matrix";
    EXPECT_GT(wy, kHeight / 2 + 30.0);

    // The node's world position, and the eye and the light brought into
    // the node's own frame and back.
    double world[4], eyeBack[4], lightBack[4];
    byRows(rs.matrices[MATRIX_MODEL], origin, world);
    EXPECT_NEAR(world[0], 1.5, 1e-5);
    EXPECT_NEAR(world[1], 1.0, 1e-5);
    EXPECT_NEAR(world[2], -6.0, 1e-5);
    byRows(rs.matrices[MATRIX_MODEL], c[CONST_EYE_POSITION_LOCAL], eyeBack);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(eyeBack[i], 0.0, 1e-4) << "EyePositionLocal " << i;
    byRows(rs.matrices[MATRIX_MODEL], c[CONST_LIGHT_POSITION_LOCAL], lightBack);
    EXPECT_NEAR(lightBack[0], 0.0, 1e-4);
    EXPECT_NEAR(lightBack[1], 5.0, 1e-4);
    EXPECT_NEAR(lightBack[2], 0.0, 1e-4);
    EXPECT_GT(fabs(c[CONST_EYE_POSITION_LOCAL][0] + 1.5), 0.1) << "the rotation reaches the local eye";
    // A normal turned by NormalMatrix is the model's rotation of it (no scale).
    const float up[4] = {0, 1, 0, 0};
    double n1[4], n2[4];
    byRows(rs.matrices[MATRIX_NORMAL], up, n1);
    byRows(rs.matrices[MATRIX_MODEL_VIEW], up, n2);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(n1[i], n2[i], 1e-5);
    // The local eye direction is the world's +z turned into the node's frame.
    double back[4];
    byRows(rs.matrices[MATRIX_MODEL], c[CONST_EYE_DIRECTION_LOCAL], back);
    EXPECT_NEAR(back[2], 1.0, 1e-4);

    // The one light: world position, point light without direction or
    // range, light colour times material colour, empty slots 1 to 3.
    near4(c[CONST_LIGHT_POSITION], 0, 5, 0, 1, "LightPosition");
    near4(c[CONST_ATTENUATION], 1, 0, 0, 0, "Attenuation");
    const double d = 200.0 / 255.0;
    near4(c[CONST_DIFFUSE], d, d * 128 / 255.0, 0, 1, "diffuse");
    near4(c[CONST_SPECULAR], 100 / 255.0, 100 / 255.0, 100 / 255.0, 1, "specular");
    for (int i = 1; i < 4; i++) {
        near4(c[CONST_DIFFUSE + i], 0, 0, 0, 1, "diffuse of an empty slot");
        near4(c[CONST_LIGHT_POSITION + i], 0, 0, 0, 0, "position of an empty slot");
    }
    // Ambient: the light's ambient on the white ambient material.
    near4(c[CONST_AMBIENT], 0.2, 0.2, 0.2, 1, "ambient");
    EXPECT_EQ(c[CONST_SHININESS][0], 20.0f);
}

TEST_F(GlRenderList, LightConstantsByKind)
{
    makeScene();
    // A directional light along -z, a spot of range 10 aimed down, and a
    // white sphere that every light reaches.
    addLight(LIGHT_DIRECTIONAL_ALT, 0.0f, 0.0f, -1.0f, 255);
    Light *spot = addLight(LIGHT_SPOT, 0.0f, 3.0f, -4.0f, 255);
    spot->outerCone = 512;
    spot->lightFlags |= LIGHT_RANGE_LIMITED;
    spot->rangeEnd = 10.0f;
    addSphere(-4.0f, 8, 16);
    drawFrame();
    const float(*c)[4] = g_renderState.constants;
    i32 chosen[8] = {};
    ASSERT_EQ(lastSelected(chosen, 8), 2u);
    for (u32 i = 0; i < 2; i++) {
        const float *pos = c[CONST_LIGHT_POSITION + i], *dir = c[CONST_LIGHT_DIRECTION + i];
        const float *att = c[CONST_ATTENUATION + i];
        if (chosen[i] == 0) {
            // Directional: a far point on the side the light comes from.
            EXPECT_NEAR(dir[2], -1.0f, 1e-5);
            EXPECT_NEAR(pos[2], 1e8f, 1e3f);
            EXPECT_EQ(pos[3], 0.0f);
            EXPECT_EQ(att[0], 1.0f);
        } else {
            EXPECT_NEAR(pos[1], 3.0f, 1e-5);
            EXPECT_EQ(pos[3], 1.0f);
            // Range 2 x 10: (10, 1 / 20, 1 / 400) and 1 - 1 / 20.
            EXPECT_NEAR(att[0], 10.0f, 1e-6);
            EXPECT_NEAR(att[1], 0.05f, 1e-6);
            EXPECT_NEAR(att[2], 0.0025f, 1e-6);
            EXPECT_NEAR(att[3], 0.95f, 1e-6);
            const float len = sqrtf(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
            EXPECT_NEAR(len, 1.0f, 1e-5);
        }
    }
}

// An unlit, opaque mesh whose colour is its emission.
void makeEmissive(SceneNode *n, u8 r, u8 g, u8 b)
{
    Material &m = node_Mesh(n)->materials[0];
    m.flags &= ~(u32)(MATERIAL_SHADE_MODE_MASK | MATERIAL_BLEND_MASK);
    m.emissive[0] = r, m.emissive[1] = g, m.emissive[2] = b;
}

// A square of side 2 x half at z facing the camera (+z), its one material
// unlit, black and half transparent.
SceneNode *addMirror(Scene *scene, float half, float z)
{
    Mesh *m = mesh_Create(4, 1, 1, 4, 0, FVF_XYZ);
    if (!m)
        return nullptr;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; i++) {
        m->positions[i][0] = corners[i][0], m->positions[i][1] = corners[i][1];
        m->positions[i][2] = 0.0f, m->positions[i][3] = 1.0f;
        m->faces[0].indices[i] = (u32)i;
    }
    Material &mat = m->materials[0];
    memset(&mat, 0, sizeof mat);
    mat.flags = 2u << MATERIAL_BLEND_SHIFT;
    mat.shading = 2;
    mat.opacity = 128;
    material_Prepare(&mat);
    mesh_UpdateFlagsFromMaterials(m);
    mesh_ComputeBounds(m);
    mesh_Finalise(m, 0x500);
    m->flags |= MESH_STENCIL_MARK;
    SceneObject *o = scene_AddObject(scene, "mirror", OBJECT_MESH, m);
    SceneNode *n = scene_AddNode(scene, o, 0, 0);
    node_MatrixSource(n)->key.position[2] = z;
    return n;
}

TEST_F(GlRenderList, MirrorShowsTheReflectionAndClipsWhatLiesBehindIt)
{
    makeScene();
    // A mirror of side 6 at z = -10. A red sphere beside and in front of the
    // camera, out of its view, is seen in the mirror at its image
    // (2.5, 0, -18); a blue sphere behind the mirror's plane but above the
    // mirror itself is clipped away while the mirror is in the frame.
    SceneNode *mirror = addMirror(scene, 3.0f, -10.0f);
    ASSERT_NE(mirror, nullptr);
    SceneNode *red = tst_AddSphere(scene, 0.5f, -2.0f, 16, 32, false);
    node_MatrixSource(red)->key.position[0] = 2.5f;
    red->flags |= NODE_NEVER_CULLED;
    node_Mesh(red)->flags |= MESH_STENCIL_DRAW;
    makeEmissive(red, 255, 0, 0);
    SceneNode *blue = tst_AddSphere(scene, 0.8f, -13.0f, 16, 32, false);
    node_MatrixSource(blue)->key.position[1] = 4.5f;
    makeEmissive(blue, 0, 0, 255);
    const double f = kHeight / 2 / tan(kFieldOfView * 3.14159265358979 / 4096.0);
    // Rows come bottom first: image y grows upwards.
    const int imageX = (int)(kWidth / 2 + f * 2.5 / 18), blueY = (int)(kHeight / 2 + f * 4.5 / 13) + 4;
    auto at = [](const std::vector<u8> &p, int x, int y) { return &p[((size_t)y * kWidth + x) * 4]; };

    drawFrame();
    std::vector<u8> frame = readFrame();
    // The reflection under the half-transparent black mirror: red 255 / 2.
    const u8 *image = at(frame, imageX, kHeight / 2);
    EXPECT_NEAR(image[0], 128, 12) << "the red sphere's image";
    EXPECT_LT(image[1] + image[2], 10);
    const u8 *glass = at(frame, kWidth / 2 - 60, kHeight / 2);
    EXPECT_LT(glass[0] + glass[1] + glass[2], 10) << "the mirror away from the image";
    const u8 *clipped = at(frame, kWidth / 2, blueY);
    EXPECT_LT(clipped[2], 10) << "behind the mirror's plane";

    // Flag 0x20 leaves the plane off; a frame without the mirror clips nothing.
    g_renderState.flags |= RENDER_NO_CLIP_PLANE;
    drawFrame();
    frame = readFrame();
    EXPECT_GT(at(frame, kWidth / 2, blueY)[2], 200);
    g_renderState.flags &= ~(u32)RENDER_NO_CLIP_PLANE;
    node_Mesh(mirror)->flags &= ~(u32)MESH_STENCIL_MARK;
    drawFrame();
    frame = readFrame();
    EXPECT_GT(at(frame, kWidth / 2, blueY)[2], 200);
    EXPECT_LT(at(frame, imageX, kHeight / 2)[0], 10) << "no reflection without the mirror pass";
}

TEST_F(GlRenderList, FogBlendsTowardsItsColourWithEyeDepth)
{
    makeScene();
    // A white unlit sphere whose nearest point is 3 from the eye, linear fog
    // from 2 to 6 in green: (6 - 3) / 4 = 0.75 of the white remains.
    makeEmissive(addSphere(-4.0f, 24, 48), 255, 255, 255);
    RenderState &rs = g_renderState;
    driver->flags |= RENDER_FLAG_FOG;
    rs.fogMode = 3;
    rs.fogStart = 2.0f, rs.fogEnd = 6.0f;
    rs.fogColour[0] = 0, rs.fogColour[1] = 255, rs.fogColour[2] = 0;
    drawFrame();
    driver->flags &= ~(u32)RENDER_FLAG_FOG;
    rs.fogMode = 0;
    const std::vector<u8> frame = readFrame();
    const u8 *p = &frame[((size_t)(kHeight / 2) * kWidth + kWidth / 2) * 4];
    EXPECT_NEAR(p[0], 0.75 * 255, 6);
    EXPECT_NEAR(p[1], 255, 3);
    EXPECT_NEAR(p[2], 0.75 * 255, 6);
    // The programs' fog vector: (start, end) / (end - start), -1 / (end - start).
    EXPECT_NEAR(rs.constants[CONST_FOG][0], 0.5f, 1e-6);
    EXPECT_NEAR(rs.constants[CONST_FOG][1], 1.5f, 1e-6);
    EXPECT_NEAR(rs.constants[CONST_FOG][2], -0.25f, 1e-6);
}

TEST_F(GlRenderList, RenderTargetFlipsTheImageAndTheCulledFace)
{
    makeScene();
    // A white light from the camera onto a sphere above the axis, drawn into
    // a 128 x 128 target (its image is kept upside down) and then on the
    // screen, both with a 128 x 128 viewport.
    addLight(LIGHT_DIRECTIONAL_ALT, 0.0f, 0.0f, -1.0f, 255);
    scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0;
    SceneNode *n = addSphere(-4.0f, 24, 48);
    node_MatrixSource(n)->key.position[1] = 1.0f;
    Viewport &v = g_renderState.viewport;
    viewport_SetRect(&v, 0, 0, 127, 127, 1.0f, 100.0f);
    v.aspect = 1.0f;
    viewport_SetProjection(&v, kFieldOfView, 1.0f);
    Material target;
    memset(&target, 0, sizeof target);
    target.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
    ASSERT_EQ(texture_CreateRenderTarget(&target, 128, 128, 1 | TEX_TARGET_DEPTH), 0);

    // Centroid row and brightest value of the lit pixels in rows y0 .. y0 + 127.
    auto measure = [](const std::vector<u8> &p, int y0, double *row, int *brightest) {
        double sum = 0, count = 0;
        *brightest = 0;
        for (int y = y0; y < y0 + 128; y++)
            for (int x = 0; x < 128; x++) {
                const u8 *q = &p[((size_t)y * kWidth + x) * 4];
                if (q[0] > 20)
                    sum += y - y0 + 0.5, count++;
                *brightest = std::max(*brightest, (int)q[0]);
            }
        *row = count ? sum / count : -1;
        return count;
    };
    GLint cull = 0;
    ASSERT_EQ(driver->SetRenderTarget(&target.textures[0], 0), 0);
    renderSystem_ResetFrame();
    driver->BeginScene();
    scene_ClearBackground(scene);
    scene_Transform(scene, nullptr, 1, 1);
    renderSystem_SortFrame();
    driver->DrawRenderList(g_renderState.renderList, g_renderState.renderCount, RENDER_PASS_ALL);
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    // The copy path draws a target in the window's lower left corner.
    std::vector<u8> inTarget = readFrame();
    driver->EndScene();
    ASSERT_EQ(driver->SetRenderTarget(nullptr, 0), 0);
    EXPECT_EQ(cull, GL_FRONT);

    drawFrame();
    glGetIntegerv(GL_CULL_FACE_MODE, &cull);
    std::vector<u8> onScreen = readFrame();
    EXPECT_EQ(cull, GL_BACK);

    double targetRow, screenRow;
    int targetBright, screenBright;
    ASSERT_GT(measure(inTarget, 0, &targetRow, &targetBright), 300);
    ASSERT_GT(measure(onScreen, kHeight - 128, &screenRow, &screenBright), 300);
    // On the screen the sphere is in the upper half (rows bottom first);
    // in the target it is mirrored into the lower half.
    EXPECT_GT(screenRow, 64 + 10);
    EXPECT_NEAR(targetRow, 128 - screenRow, 2.0);
    // The lit outside faces it, not the dark inside: culling flipped too.
    EXPECT_GT(targetBright, 200);
    EXPECT_NEAR(targetBright, screenBright, 8);
    material_FreeTextures(&target);
}

TEST_F(GlRenderList, LightParametersByKindAndPass)
{
    makeScene();
    // A spot of angle 512 (of 4096 a turn) with range 10, a point light with
    // its own attenuation terms and a directional light, all of diffuse
    // grey 200, ambient 100 and specular 50, on one sphere.
    Light *spot = addLight(LIGHT_SPOT, 0.0f, 3.0f, -4.0f, 200);
    spot->outerCone = 512;
    spot->spotExponent = 7.0f;
    spot->lightFlags |= LIGHT_RANGE_LIMITED;
    spot->rangeEnd = 10.0f;
    Light *point = addLight(LIGHT_POINT, 2.0f, 0.0f, -4.0f, 200);
    point->lightFlags |= LIGHT_EXPLICIT_ATTENUATION;
    point->attenuation[0] = 0.5f, point->attenuation[1] = 0.25f, point->attenuation[2] = 0.125f;
    Light *directional = addLight(LIGHT_DIRECTIONAL_ALT, 0.0f, -1.0f, 0.0f, 200);
    for (Light *l : {spot, point, directional}) {
        memset(l->ambient, 100, 3);
        memset(l->specular, 50, 3);
    }
    SceneNode *n = addSphere(-4.0f, 8, 16);
    node_Mesh(n)->flags |= MESH_RECEIVES_SHADOWS;
    renderSystem_ResetFrame();
    driver->BeginScene();
    scene_Transform(scene, nullptr, 1, 1);
    RenderItem *items = g_renderState.renderList;
    const u32 count = g_renderState.renderCount;

    struct Pass {
        i32 pass;
        float colourScale, specularScale;
    } passes[] = {{RENDER_PASS_RECEIVER_LIT, 1.0f, 1.0f}, {RENDER_PASS_RECEIVER_BASE, 0.1f, 0.0f}};
    for (const Pass &p : passes) {
        driver->DrawRenderList(items, count, p.pass);
        i32 chosen[8] = {};
        ASSERT_EQ(lastSelected(chosen, 8), 3u) << p.pass;
        for (u32 slot = 0; slot < 3; slot++) {
            // Light numbers follow the order of the light items: spot, point, directional.
            const GLenum L = GL_LIGHT0 + slot;
            auto get = [&](GLenum what) {
                GLfloat v[4] = {};
                glGetLightfv(L, what, v);
                return std::vector<float>(v, v + 4);
            };
            const float c = 200 / 255.0f * p.colourScale, a = 100 / 255.0f * p.colourScale;
            const float sp = 50 / 255.0f * p.specularScale;
            EXPECT_NEAR(get(GL_DIFFUSE)[0], c, 1e-5) << p.pass << " light " << chosen[slot];
            EXPECT_NEAR(get(GL_AMBIENT)[1], a, 1e-5) << p.pass;
            EXPECT_NEAR(get(GL_SPECULAR)[2], sp, 1e-5) << p.pass;
            const float cutOff = get(GL_SPOT_CUTOFF)[0], exponent = get(GL_SPOT_EXPONENT)[0];
            const float k0 = get(GL_CONSTANT_ATTENUATION)[0], k1 = get(GL_LINEAR_ATTENUATION)[0],
                        k2 = get(GL_QUADRATIC_ATTENUATION)[0];
            // GL keeps positions in eye space: the camera is the identity here.
            const std::vector<float> pos = get(GL_POSITION);
            switch (chosen[slot]) {
            case 0: // spot: 45 degrees, range 2 x 10
                EXPECT_EQ(cutOff, 45.0f);
                EXPECT_EQ(exponent, 7.0f);
                EXPECT_NEAR(k0, 10.0f, 1e-6);
                EXPECT_NEAR(k1, 1 / 20.0f, 1e-6);
                EXPECT_NEAR(k2, 1 / 400.0f, 1e-6);
                EXPECT_NEAR(pos[1], 3.0f, 1e-5);
                EXPECT_EQ(pos[3], 1.0f);
                break;
            case 1: // point: its own terms
                EXPECT_EQ(cutOff, 180.0f);
                EXPECT_EQ(k0, 0.5f);
                EXPECT_EQ(k1, 0.25f);
                EXPECT_EQ(k2, 0.125f);
                EXPECT_NEAR(pos[0], 2.0f, 1e-5);
                break;
            case 2: // directional: towards the light, w 0, no attenuation
                EXPECT_EQ(cutOff, 180.0f);
                EXPECT_EQ(k0, 1.0f);
                EXPECT_EQ(k1, 0.0f);
                EXPECT_NEAR(pos[1], 1.0f, 1e-5);
                EXPECT_EQ(pos[3], 0.0f);
                break;
            default: ADD_FAILURE() << "light number " << chosen[slot];
            }
        }
    }
    driver->EndScene();
}

TEST_F(GlRenderList, ProjectorPassStateReadBack)
{
    makeScene();
    addLight(LIGHT_POINT, 0, 5, 0, 255);
    SceneNode *n = addSphere(-4.0f, 8, 16);
    node_Mesh(n)->flags |= MESH_RECEIVES_SHADOWS;
    Material projector;
    memset(&projector, 0, sizeof projector);
    projector.flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
    ASSERT_EQ(texture_CreateRenderTarget(&projector, 128, 128, 1 | TEX_TARGET_DEPTH), 0);
    const GlTexture *map = (const GlTexture *)(uintptr_t)projector.textures[0].handle;
    ASSERT_NE(map, nullptr);
    RenderState &rs = g_renderState;
    rs.projectorSource = &projector;
    auto setTechnique = (u32(ORQ_CALL *)(u32))sys_GetProcAddress(driver->module, "orqgl_SetShadowTechnique");
    ASSERT_NE(setTechnique, nullptr);
    const u32 probed = setTechnique(0);

    // No shadow maps, depth compare, and depth written as colour by programs.
    for (u32 shadows : {0u, 1u, 2u}) {
        setTechnique(shadows);
        renderSystem_ResetFrame();
        driver->BeginScene();
        scene_Transform(scene, nullptr, 1, 1);
        RenderItem *items = rs.renderList;
        const u32 count = rs.renderCount;
        // The light-depth pass leaves the projection and view it drew with.
        memset(rs.projectorMatrix, 0, sizeof rs.projectorMatrix);
        glPolygonOffset(0.0f, 0.0f);
        driver->DrawRenderList(items, count, RENDER_PASS_LIGHT_DEPTH);
        GLfloat factor = 0, units = 0;
        glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
        EXPECT_EQ(factor, shadows == 1 ? rs.projectorBias : 0.0f) << shadows;
        EXPECT_EQ(units, shadows == 1 ? rs.projectorRange : 0.0f) << shadows;
        EXPECT_NE(rs.projectorMatrix[0], 0.0f) << "the projection was read back";
        // The pass clears colour to 0; only the programs' technique keeps
        // colour writes on for the sphere at the centre.
        u8 centre[4] = {};
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        if (shadows == 2)
            EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
        else
            EXPECT_EQ(centre[0] + centre[1] + centre[2], 0) << shadows;

        driver->DrawRenderList(items, count, RENDER_PASS_PROJECTOR);
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_Q));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
        glBindTexture(map->target, map->name);
        auto param = [&](GLenum what) {
            GLint v = 0;
            glGetTexParameteriv(map->target, what, &v);
            return v;
        };
        EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(param(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(param(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        // Projector clip space of a world point: P·V from the matrices read
        // back (GL's column order).
        auto lightRow = [&](int i, int k) {
            double sum = 0;
            for (int j = 0; j < 4; j++)
                sum += (double)rs.projectorMatrix[4 * j + i] * rs.projectorView[4 * k + j];
            return sum;
        };
        if (shadows == 1) {
            EXPECT_EQ(param(GL_TEXTURE_COMPARE_MODE_ARB), GL_NONE) << "compare mode off after the pass";
            EXPECT_EQ(param(GL_TEXTURE_COMPARE_FUNC_ARB), GL_GEQUAL);
            EXPECT_EQ(param(GL_DEPTH_TEXTURE_MODE_ARB), GL_INTENSITY);
            // The eye planes map into 0..1 of the map (eye space is world
            // space under this camera).
            static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
            for (int i = 0; i < 4; i++) {
                GLfloat plane[4];
                glGetTexGenfv(coords[i], GL_EYE_PLANE, plane);
                for (int k = 0; k < 4; k++) {
                    const double want = i < 3 ? 0.5 * lightRow(i, k) + 0.5 * lightRow(3, k) : lightRow(3, k);
                    EXPECT_NEAR(plane[k], want, 1e-4) << "plane " << i << " term " << k;
                }
            }
        } else {
            // The view is the identity, so eye to projector is P·V itself.
            for (int i = 0; i < 4; i++)
                for (int k = 0; k < 4; k++)
                    EXPECT_NEAR(rs.matrices[MATRIX_VIEW_TO_LIGHT_PROJ][4 * i + k], lightRow(i, k), 1e-4);
        }
        driver->EndScene();
    }
    setTechnique(probed);
    rs.projectorSource = nullptr;
    material_FreeTextures(&projector);
}

TEST_F(GlRenderList, SkinningProgramGetsThePaletteOfItsBones)
{
    makeScene();
    addLight(LIGHT_POINT, 0, 5, 0, 255);
    Mesh *m = node_Mesh(addSphere(-4.0f, 8, 16));
    // One bone turned a quarter about z and moved to (1, 2, 3), over an
    // inverse bind pose that moves by (0, 0, -1).
    // The bone is a hidden node of the scene: the skin pass points the skin
    // at its matrix, which the transform leaves as set.
    SceneNode *boneNode = addSphere(-20.0f, 4, 4);
    boneNode->flags |= NODE_HIDDEN;
    float *bone = node_MatrixSource(boneNode)->matrix;
    alignas(16) static float inverseBind[1][16];
    alignas(16) static float rows[1][12], palette[1][16];
    static void *bones[1];
    static u16 boneNodes[1];
    bones[0] = bone;
    boneNodes[0] = (u16)(boneNode - scene->nodes);
    const float turn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    memcpy(bone, turn, sizeof turn);
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1};
    memcpy(inverseBind[0], shift, sizeof shift);
    alignas(16) Skin skin;
    memset(&skin, 0, sizeof skin);
    memcpy(skin.boundsMin, m->boxMin, sizeof skin.boundsMin);
    memcpy(skin.boundsMax, m->boxMax, sizeof skin.boundsMax);
    skin.boneCount = 1;
    skin.bones = bones;
    skin.boneNodes = boneNodes;
    skin.palette = palette; // the engine's own pass (no vertices here)
    skin.inverseBind = inverseBind;
    skin.paletteRows = rows;
    m->skin = &skin;

    // Deformed by the engine: no palette.
    memset(rows, 0, sizeof rows);
    drawFrame();
    for (float v : rows[0])
        EXPECT_EQ(v, 0.0f);
    // Deformed by its program: the bind pose, then the bone, as three rows.
    skin.mode = 2;
    drawFrame();
    m->skin = nullptr;
    const float want[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 2};
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(rows[0][i], want[i], 1e-6) << i;
}

} // namespace
