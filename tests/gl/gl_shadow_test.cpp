// Stencil and planar shadows through the OpenGL plug-in on llvmpipe: a cube
// over a floor lit by a point light, drawn through the scene transform and
// the frame, read back and compared pixel by pixel with the same scene drawn
// without shadows. Which floor points lie in the shadow is worked out here
// by casting each pixel's eye ray onto the floor and testing the segment
// from there to the light against the cube; pixels within a pixel of the
// outline are left out. Both stencil paths (two-sided, and the two culled
// passes forced by the plug-in's test switch), depth-pass and depth-fail
// counting, the planar items, and depth-fail with the eye inside a volume;
// and shadow maps: the light's view drawn into its projector's render target
// (a pbuffer, or a frame-buffer object), then projected onto the receivers.
#include <gtest/gtest.h>

#include "rdc_windows.h"
#define GLEW_STATIC
#include <GL/glew.h>

#include "display.h"
#include "display_host.h"
#include "fileio.h"
#include "gl_texture.h"
#include "light.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_loader.h"
#include "render_system.h"
#include "resource_cache.h"
#include "scene.h"
#include "shadow.h"
#include "system_context.h"
#include "test_gl_plugin_win32.h"
#include "test_scene.h"
#include "test_window_win32.h"
#include "texture.h"

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int kWidth = 640, kHeight = 480;
const i32 kFieldOfView = 640; // steps, 4096 a turn

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The receiver: a rectangle in a plane through `origin` spanned by u and v
// (half extents), facing along `normal`.
struct Receiver {
    Vec origin, u, v, normal;
};

struct Box {
    Vec min, max;
};

// Parameter range of o + t·d inside the box (slab test); false when missed.
bool hitBox(const Box &b, Vec o, Vec d, double *t0, double *t1)
{
    double lo = -1e30, hi = 1e30;
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
    const double mins[3] = {b.min.x, b.min.y, b.min.z}, maxs[3] = {b.max.x, b.max.y, b.max.z};
    for (int i = 0; i < 3; i++) {
        if (fabs(ds[i]) < 1e-12) {
            if (os[i] < mins[i] || os[i] > maxs[i])
                return false;
            continue;
        }
        double a = (mins[i] - os[i]) / ds[i], c = (maxs[i] - os[i]) / ds[i];
        if (a > c)
            std::swap(a, c);
        lo = fmax(lo, a), hi = fmin(hi, c);
    }
    *t0 = lo, *t1 = hi;
    return lo <= hi;
}

// What a sample of the screen shows: 0 the lit receiver, 1 its shadowed
// part, 2 the cube in front, 3 anything else.
int classify(double sx, double sy, const Receiver &r, const Box &cube, Vec light, Vec eye, bool cubeVisible)
{
    const double t = tan(kFieldOfView * 3.14159265358979 / 4096.0), aspect = (double)kWidth / kHeight;
    const Vec d = {(sx / kWidth * 2 - 1) * t * aspect, (1 - sy / kHeight * 2) * t, -1};
    const double den = dot(d, r.normal);
    if (fabs(den) < 1e-9)
        return 3;
    const double s = dot(r.origin - eye, r.normal) / den;
    if (s <= 0)
        return 3;
    const Vec f = eye + d * s;
    const Vec off = f - r.origin;
    if (fabs(dot(off, r.u)) / dot(r.u, r.u) > 0.98 || fabs(dot(off, r.v)) / dot(r.v, r.v) > 0.98)
        return 3;
    double t0, t1;
    if (cubeVisible && hitBox(cube, eye, d, &t0, &t1) && t1 > 0 && t0 < s)
        return 2;
    if (hitBox(cube, f, light - f, &t0, &t1) && t1 > 0 && t0 < 1)
        return 1;
    return 0;
}

class GlShadows : public ::testing::Test {
protected:
    void SetUp() override
    {
        driver = tst_LoadGlPlugin();
        ASSERT_NE(driver, nullptr);
        window = tst_MakeWindow("orq_gl_shadow_test", "gl shadow test", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        driver->flags &= ~(u32)RENDER_FLAG_FRAMEBUFFER_OBJECTS;
        ASSERT_TRUE(tst_OpenGlDisplay(driver, (OrqWindow)window, openOptions, true));
        opened = true;
        ASSERT_GE(g_renderState.viewport.stencilBits, 8u);
        forceTwoPass = (void(ORQ_CALL *)(i32))sys_GetProcAddress(driver->module, "orqgl_ForceTwoPassStencil");
        ASSERT_NE(forceTwoPass, nullptr);
        Viewport &v = g_renderState.viewport;
        viewport_SetRect(&v, 0, 0, kWidth - 1, kHeight - 1, 1.0f, 100.0f);
        v.aspect = (float)kWidth / (float)kHeight;
        viewport_SetProjection(&v, kFieldOfView, v.aspect);
        scene = scene_Create(32);
        tst_AddCamera(scene, kFieldOfView);
        scene->clearMode = CLEAR_BLACK;
        scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0;
    }
    void TearDown() override
    {
        if (forceTwoPass)
            forceTwoPass(0);
        g_renderState.flags &= ~(u32)RENDER_REVERSE_SHADOW_FACES;
        if (scene)
            scene_Release(scene);
        tst_EndGlTest(opened, (OrqWindow)window);
    }

    static void whiteMaterial(Mesh *m)
    {
        Material &mat = m->materials[0];
        memset(&mat, 0, sizeof mat);
        mat.flags = 2u << 1;
        mat.shading = 2;
        mat.opacity = 255;
        memset(mat.diffuse, 255, 3);
        material_Prepare(&mat);
        for (u32 f = 0; f < m->faceCount; f++)
            m->faces[f].material = &m->materials[0];
    }
    SceneNode *place(Mesh *m, Vec at)
    {
        mesh_ComputeBounds(m);
        mesh_UpdateFlagsFromMaterials(m);
        mesh_Finalise(m, 0x500);
        SceneObject *o = scene_AddObject(scene, "mesh", OBJECT_MESH, m);
        SceneNode *n = scene_AddNode(scene, o, 0, 0);
        ObjectHead *h = node_MatrixSource(n);
        h->key.position[0] = (float)at.x, h->key.position[1] = (float)at.y, h->key.position[2] = (float)at.z;
        return n;
    }
    // A receiving rectangle of 16 x 16 quads, lit, as triangles.
    void addReceiver(const Receiver &r)
    {
        const u32 k = 16, verts = (k + 1) * (k + 1);
        Mesh *m =
            mesh_Create((u16)verts, (u16)(2 * k * k), 1, 3, MESH_LIT | MESH_SHADOW_RECEIVER, FVF_XYZ | FVF_NORMAL);
        ASSERT_NE(m, nullptr);
        for (u32 j = 0; j <= k; j++)
            for (u32 i = 0; i <= k; i++) {
                const double a = 2.0 * i / k - 1, b = 2.0 * j / k - 1;
                const Vec p = r.u * a + r.v * b;
                float *q = m->positions[j * (k + 1) + i];
                q[0] = (float)p.x, q[1] = (float)p.y, q[2] = (float)p.z, q[3] = 1;
                float *n = m->normals[j * (k + 1) + i];
                n[0] = (float)r.normal.x, n[1] = (float)r.normal.y, n[2] = (float)r.normal.z, n[3] = 0;
            }
        // Wound so that the normal side is the front.
        const bool flip =
            dot(Vec{r.u.y * r.v.z - r.u.z * r.v.y, r.u.z * r.v.x - r.u.x * r.v.z, r.u.x * r.v.y - r.u.y * r.v.x},
                r.normal) < 0;
        u32 f = 0;
        for (u32 j = 0; j < k; j++)
            for (u32 i = 0; i < k; i++) {
                const u32 a = j * (k + 1) + i, b = a + 1, c = a + k + 1, d = c + 1;
                const u32 tris[2][3] = {{a, b, d}, {a, d, c}};
                for (auto &t : tris) {
                    m->faces[f].indices[0] = t[0];
                    m->faces[f].indices[1] = flip ? t[2] : t[1];
                    m->faces[f].indices[2] = flip ? t[1] : t[2];
                    f++;
                }
            }
        whiteMaterial(m);
        place(m, r.origin);
    }
    // An axis-aligned cube of half size h at its centre, flat-shaded faces,
    // with its shadow caster (both caps).
    Mesh *addCube(const Box &b, u32 flags, bool caster = true)
    {
        const Vec c = (b.min + b.max) * 0.5;
        const double h = (b.max.x - b.min.x) / 2;
        Mesh *m = mesh_Create(24, 12, 1, 3, MESH_LIT | flags, FVF_XYZ | FVF_NORMAL);
        EXPECT_NE(m, nullptr);
        const int axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
        for (int face = 0; face < 6; face++) {
            const double sign = (face & 1) ? -1 : 1;
            for (int corner = 0; corner < 4; corner++) {
                double p[3], n[3] = {0, 0, 0};
                const double s = (corner == 1 || corner == 2) ? 1 : -1, t = (corner >= 2) ? 1 : -1;
                p[axes[face][2]] = sign * h;
                p[axes[face][0]] = s * h * sign;
                p[axes[face][1]] = t * h;
                n[axes[face][2]] = sign;
                float *q = m->positions[face * 4 + corner];
                q[0] = (float)p[0], q[1] = (float)p[1], q[2] = (float)p[2], q[3] = 1;
                float *nn = m->normals[face * 4 + corner];
                nn[0] = (float)n[0], nn[1] = (float)n[1], nn[2] = (float)n[2], nn[3] = 0;
            }
            const u32 base = face * 4;
            const u32 tris[2][3] = {{base, base + 1, base + 2}, {base, base + 2, base + 3}};
            for (int k = 0; k < 2; k++) {
                // Outward winding: (p1 - p0) x (p2 - p0) along the normal.
                const float *p0 = m->positions[tris[k][0]], *p1 = m->positions[tris[k][1]],
                            *p2 = m->positions[tris[k][2]];
                const Vec e1 = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]},
                          e2 = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                const Vec cr = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
                const float *nn = m->normals[tris[k][0]];
                const bool out = cr.x * nn[0] + cr.y * nn[1] + cr.z * nn[2] > 0;
                Polygon &pf = m->faces[face * 2 + k];
                pf.indices[0] = tris[k][0];
                pf.indices[1] = out ? tris[k][1] : tris[k][2];
                pf.indices[2] = out ? tris[k][2] : tris[k][1];
            }
        }
        whiteMaterial(m);
        place(m, c);
        if (!caster)
            return m;
        mesh_BuildShadowCaster(m, 0.00001f, nullptr);
        ShadowCaster *sc = (ShadowCaster *)m->shadowCaster;
        EXPECT_NE(sc, nullptr);
        if (sc) {
            sc->flags |= SHADOW_FRONT_CAPS | SHADOW_BACK_CAPS;
            EXPECT_EQ(sc->triangleCount, 12); // welded closed
        }
        return m;
    }
    Light *addLight(Vec at, bool shadows)
    {
        SceneObject *o = scene_AddObject(scene, "light", OBJECT_LIGHT, nullptr);
        Light *l = (Light *)o->data;
        l->lightKind = LIGHT_POINT;
        l->lightFlags = shadows ? LIGHT_CASTS_SHADOWS : 0;
        l->key.scale[0] = l->key.scale[1] = l->key.scale[2] = 1.0f;
        l->key.position[0] = (float)at.x, l->key.position[1] = (float)at.y, l->key.position[2] = (float)at.z;
        l->key.rotation.vector[2] = -1.0f;
        l->diffuse[0] = l->diffuse[1] = l->diffuse[2] = 255;
        scene_AddNode(scene, o, 0, 0);
        return l;
    }
    std::vector<u8> drawFrame()
    {
        tst_DrawFrame(scene);
        shadowItems = g_renderState.shadowItemCount;
        std::vector<u8> p((size_t)kWidth * kHeight * 4);
        EXPECT_EQ(driver->ReadBuffer(0, 0, 0, kWidth, kHeight, p.data()), 0);
        return p;
    }

    struct Counts {
        int shadowed = 0, lit = 0, cube = 0, bright = 0; // bright: lit receiver pixels of 60 or more
    };
    // Every pixel whose five samples (centre and `margin` pixels off on each
    // side) agree: shadowed pixels at most a tenth of the lit frame's plus
    // a little, lit and cube pixels as in the frame without shadows.
    Counts compare(const std::vector<u8> &lit, const std::vector<u8> &shadowed, const Receiver &r, const Box &cube,
                   Vec light, Vec eye, bool cubeVisible, double margin = 1)
    {
        Counts n;
        int failures = 0;
        for (int py = 0; py < kHeight; py++)
            for (int px = 0; px < kWidth; px++) {
                const double cx = px + 0.5, cy = py + 0.5;
                const int c = classify(cx, cy, r, cube, light, eye, cubeVisible);
                const double offs[4][2] = {{-margin, 0}, {margin, 0}, {0, -margin}, {0, margin}};
                bool agree = c != 3;
                for (auto &o : offs)
                    agree = agree && classify(cx + o[0], cy + o[1], r, cube, light, eye, cubeVisible) == c;
                if (!agree)
                    continue;
                // Read-back rows run from the bottom of the window up.
                const size_t at = ((size_t)(kHeight - 1 - py) * kWidth + px) * 4;
                const u8 *a = &lit[at], *b = &shadowed[at];
                bool ok = true;
                if (c == 1) {
                    ok = a[0] >= 40;
                    for (int k = 0; k < 3; k++)
                        ok = ok && b[k] <= a[k] / 10 + 3;
                    n.shadowed++;
                } else {
                    for (int k = 0; k < 3; k++)
                        ok = ok && abs(a[k] - b[k]) <= 2;
                    (c == 0 ? n.lit : n.cube)++;
                    n.bright += c == 0 && a[0] >= 60;
                }
                if (!ok && failures++ < 8)
                    ADD_FAILURE() << "pixel " << px << "," << py << " class " << c << ": lit " << (int)a[0] << " "
                                  << (int)a[1] << " " << (int)a[2] << ", with shadows " << (int)b[0] << " " << (int)b[1]
                                  << " " << (int)b[2];
            }
        EXPECT_EQ(failures, 0);
        return n;
    }

    u32 openOptions = 0; // the renderer's Open options
    RenderDriver *driver = nullptr;
    HWND window = nullptr;
    bool opened = false;
    Scene *scene = nullptr;
    void(ORQ_CALL *forceTwoPass)(i32) = nullptr;
    u32 shadowItems = 0;
};

TEST_F(GlShadows, CubeOverAFloorIsShadowedInsideItsOutline)
{
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    ASSERT_NE(extensions, nullptr);
    EXPECT_NE(strstr(extensions, "GL_EXT_stencil_two_side"), nullptr) << "llvmpipe serves two-sided stencil";

    const Receiver floor = {{0, -2, -9}, {6, 0, 0}, {0, 0, 7}, {0, 1, 0}};
    const Box cube = {{-0.5, -1.2, -7.5}, {0.5, -0.2, -6.5}};
    const Vec light = {1.5, 3.0, -5.0}, eye = {0, 0, 0};
    addReceiver(floor);
    Mesh *caster = addCube(cube, MESH_SHADOW_VOLUMES);
    Light *l = addLight(light, false);
    // The same scene without shadows gives the lit colours.
    const std::vector<u8> reference = drawFrame();
    EXPECT_EQ(shadowItems, 0u);
    l->lightFlags |= LIGHT_CASTS_SHADOWS;

    struct Case {
        const char *name;
        bool twoPass, depthFail, planar;
    } cases[] = {
        {"two-sided, depth-pass", false, false, false}, {"two-sided, depth-fail", false, true, false},
        {"two passes, depth-pass", true, false, false}, {"two passes, depth-fail", true, true, false},
        {"planar, two-sided", false, false, true},      {"planar, two passes", true, false, true},
        {"planar, depth-fail", false, true, true},
    };
    g_renderState.shadowPlane[0] = 0, g_renderState.shadowPlane[1] = 1, g_renderState.shadowPlane[2] = 0;
    g_renderState.shadowPlane[3] = 2; // y = -2, the floor
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        forceTwoPass(k.twoPass ? 1 : 0);
        g_renderState.flags = (g_renderState.flags & ~(u32)RENDER_REVERSE_SHADOW_FACES) |
                              (k.depthFail ? (u32)RENDER_REVERSE_SHADOW_FACES : 0u);
        // Planar items come from casters that draw no volume.
        caster->flags = (caster->flags & ~(u32)(MESH_SHADOW_VOLUMES | MESH_NEVER_CULLED)) |
                        (k.planar ? (u32)MESH_NEVER_CULLED : (u32)MESH_SHADOW_VOLUMES);
        const std::vector<u8> frame = drawFrame();
        EXPECT_EQ(shadowItems, 1u);
        const Counts n = compare(reference, frame, floor, cube, light, eye, true);
        EXPECT_GT(n.shadowed, 300);
        EXPECT_GT(n.bright, 3000);
        EXPECT_GT(n.cube, 100);
    }
}

TEST_F(GlShadows, DepthFailStaysRightWithTheEyeInsideTheVolume)
{
    // The light behind the eye, the cube between them (out of view behind
    // the eye), so the eye sits inside the cube's volume; the receiver is a
    // wall ahead.
    const Receiver wall = {{0, 0, -10}, {7, 0, 0}, {0, 5.5, 0}, {0, 0, 1}};
    const Box cube = {{-0.8, -0.6, 3.2}, {0.8, 1.0, 4.8}};
    const Vec light = {0.3, 0.2, 8.0}, eye = {0, 0, 0};
    addReceiver(wall);
    addCube(cube, MESH_SHADOW_VOLUMES);
    Light *l = addLight(light, false);
    const std::vector<u8> reference = drawFrame();
    l->lightFlags |= LIGHT_CASTS_SHADOWS;
    g_renderState.flags |= RENDER_REVERSE_SHADOW_FACES;
    for (int twoPass = 0; twoPass < 2; twoPass++) {
        SCOPED_TRACE(twoPass ? "two passes" : "two-sided");
        forceTwoPass(twoPass);
        const std::vector<u8> frame = drawFrame();
        EXPECT_EQ(shadowItems, 1u);
        const Counts n = compare(reference, frame, wall, cube, light, eye, false);
        EXPECT_GT(n.shadowed, 2000);
        EXPECT_GT(n.bright, 2000);
    }
}

// Shadow maps on llvmpipe (the floating-point technique with its shadow-map
// programs), with the light's view drawn into a pbuffer and into a
// frame-buffer object: the floor behind the cube as the light sees it is
// darkened to a tenth, the rest of the floor and the cube keep their colours.
class GlShadowMaps : public GlShadows, public ::testing::WithParamInterface<u32> {
protected:
    GlShadowMaps() { openOptions = GetParam(); }
    void TearDown() override
    {
        if (projector) {
            if (light)
                light->projector = nullptr;
            material_FreeTextures(&projector->material);
            g_sys.memory->FreeAligned(projector);
        }
        GlShadows::TearDown();
    }
    LightProjector *projector = nullptr;
    Light *light = nullptr;
};

TEST_P(GlShadowMaps, TheProjectorDarkensWhatTheCubeHidesFromTheLight)
{
    ASSERT_NE(driver->caps & RENDER_CAP_SHADOW_MAPS, 0u);
    const Receiver floor = {{0, -2, -9}, {4, 0, 0}, {0, 0, 4}, {0, 1, 0}};
    const Box cube = {{-0.5, -1.2, -7.5}, {0.5, -0.2, -6.5}};
    const Vec at = {1.5, 3.0, -5.0}, eye = {0, 0, 0};
    addReceiver(floor);
    addCube(cube, 0, false);
    light = addLight(at, false);
    const std::vector<u8> reference = drawFrame();

    // The projector looks from the light at the floor's centre, wide enough
    // to take in the whole floor.
    projector = (LightProjector *)g_sys.memory->AllocAligned(sizeof(LightProjector), 16);
    ASSERT_NE(projector, nullptr);
    memset(projector, 0, sizeof *projector);
    ASSERT_EQ(texture_CreateRenderTarget(&projector->material, 1024, 1024, 1 | TEX_TARGET_DEPTH), 0);
    const GlTexture *map = reinterpret_cast<const GlTexture *>((uintptr_t)projector->material.textures[0].handle);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->targetKind,
              (openOptions & RENDER_FLAG_FRAMEBUFFER_OBJECTS) ? (u32)GL_TARGET_FRAMEBUFFER : (u32)GL_TARGET_PBUFFER);
    projector->near = 1.0f, projector->far = 30.0f, projector->fieldOfView = 1400;
    projector->bias = 1.1f, projector->range = 4.0f;
    const Vec towards = floor.origin - at;
    const Vec target = at + towards * (1.0 / sqrt(dot(towards, towards)));
    light->key.rotation.vector[0] = (float)target.x, light->key.rotation.vector[1] = (float)target.y;
    light->key.rotation.vector[2] = (float)target.z;
    light->projector = projector;
    light->lightFlags |= LIGHT_CASTS_SHADOWS;

    const std::vector<u8> frame = drawFrame();
    EXPECT_EQ(shadowItems, 0u); // no volumes: the cube has no caster
    EXPECT_EQ(projector->valid, 1u);
    EXPECT_NE(g_renderState.projectorPending, 0u);
    // The map's texels and its four-sample filter soften the outline over a
    // few pixels of the screen: pixels within four of it are left out.
    const Counts n = compare(reference, frame, floor, cube, at, eye, true, 4);
    EXPECT_GT(n.shadowed, 300);
    EXPECT_GT(n.bright, 3000);
    EXPECT_GT(n.cube, 100);
}

INSTANTIATE_TEST_SUITE_P(Targets, GlShadowMaps,
                         ::testing::Values((u32)RENDER_FLAG_EXTENSIONS,
                                           (u32)(RENDER_FLAG_EXTENSIONS | RENDER_FLAG_FRAMEBUFFER_OBJECTS)),
                         [](const ::testing::TestParamInfo<u32> &info) {
                             return (info.param & RENDER_FLAG_FRAMEBUFFER_OBJECTS) ? "FrameBufferObject" : "Pbuffer";
                         });

} // namespace
