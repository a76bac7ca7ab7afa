// Lens flares: alpha by the light's distance from the screen centre and by
// the program's intensity, mirrored offsets, the turning first element,
// the fade of both light callbacks, occlusion through the scene's ray cast,
// and destruction with the light.
#include <gtest/gtest.h>

#include "flare.h"
#include "memory_interface.h"
#include "orq_trig.h"
#include "render_system.h"
#include "scene_fixture.h"
#include "system_context.h"

#include <math.h>
#include <string.h>
#include <vector>

namespace {

std::vector<i32> g_alphas;
void ORQ_CALL recordAlpha(LensFlare *, i32 alpha) { g_alphas.push_back(alpha); }

class FlareTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        matrix_Identity(g_renderState.camera.matrix);
        renderSystem_ResetFrame();
        g_alphas.clear();
        flare = flare_Create();
        ASSERT_NE(flare, nullptr);
        flare->onAlpha = recordAlpha;
    }
    // An element of the given offset, size (also its quad size) and alpha,
    // appended to the flare.
    FlareElement *addElement(float offset, float size, u32 alpha)
    {
        FlareElement *e = (FlareElement *)g_sys.memory->Alloc(sizeof(FlareElement));
        memset(e, 0, sizeof *e);
        material_InitSprite(&e->sprite.material, nullptr);
        sprite_Init(&e->sprite, &e->frame, &e->sprite.material, 0, nullptr);
        e->sprite.material.specular[0] = 200;
        e->sprite.width = e->sprite.height = size;
        e->offset = offset;
        e->size = size;
        e->alpha = alpha;
        FlareElement **link = &flare->elements;
        while (*link)
            link = &(*link)->next;
        *link = e;
        return e;
    }
    // The centre of queued quad i.
    static std::pair<float, float> centre(u32 i)
    {
        const Polygon *p = g_renderState.pending[i];
        return {(p->positions[0][0] + p->positions[2][0]) / 2, (p->positions[0][1] + p->positions[2][1]) / 2};
    }

    LensFlare *flare = nullptr;
};

TEST_F(FlareTest, AlphaFallsWithTheDistanceFromTheCentre)
{
    EXPECT_EQ(flare->fadeStep, 16);
    EXPECT_EQ(flare->maxAlpha, 255);
    EXPECT_FLOAT_EQ(flare->angleScale, 4096.0f / 640);
    addElement(0.0f, 8.0f, 255);
    const Viewport &vp = g_renderState.viewport;
    // At the screen centre: q = 0, the full 255 times the alpha given.
    const float atCentre[3] = {0, 0, -10};
    flare_Draw(flare, atCentre, 200, 0);
    ASSERT_EQ(g_alphas.size(), 1u);
    EXPECT_EQ(g_alphas[0], (255 * 200) >> 8);
    EXPECT_EQ(g_renderState.pendingCount, 1u);
    // The element's colour is its specular colour times its faded alpha.
    EXPECT_EQ(flare->elements->sprite.material.diffuse[0], (200 * ((255u * 199) >> 8)) >> 8);
    // A whole viewport width to the right of the centre would be q = 1:
    // half of it is q = 0.25.
    const float w = vp.x1 - vp.x0;
    const float right[3] = {(w / 2) / vp.xScale * -10.0f, 0, -10};
    flare_Draw(flare, right, 255, 0);
    EXPECT_NEAR(g_alphas.back(), (((i32)(0.75f * 255) * 255) >> 8) & 255, 1);
    // The program's intensity scales the flare.
    flare->intensity = 128;
    flare_Draw(flare, atCentre, 255, 0);
    EXPECT_EQ(g_alphas.back(), ((255 * 255) >> 8) * 128 / 255);
    flare->intensity = 255;
    // Beyond q = 1 (a viewport width from the centre; here one and a half)
    // and behind the camera nothing is drawn.
    renderSystem_ResetFrame();
    const size_t calls = g_alphas.size();
    const float far[3] = {1.5f * w / vp.xScale * -10.0f, 0, -10};
    EXPECT_EQ(flare_Draw(flare, far, 255, 0), 0);
    const float behind[3] = {0, 0, 10};
    EXPECT_EQ(flare_Draw(flare, behind, 255, 0), 0);
    EXPECT_EQ(g_alphas.size(), calls);
    EXPECT_EQ(g_renderState.pendingCount, 0u);
    flare_Destroy(flare);
}

TEST_F(FlareTest, ElementsLieOnTheLineThroughTheCentre)
{
    const Viewport &vp = g_renderState.viewport;
    addElement(0.0f, 10.0f, 255);
    addElement(0.0f, 0.0f, 255); // skipped
    addElement(2.0f, 6.0f, 255);
    addElement(1.0f, 4.0f, 0); // transparent: not drawn
    const float p[3] = {-1.0f, 0.5f, -10.0f};
    float e[4];
    vec_TransformByNode(nullptr, p, e);
    const float sx = vp.xScale * e[0] / e[2] + vp.xCentre, sy = vp.yScale * e[1] / e[2] + vp.yCentre;
    flare->flags = FLARE_FIRST_TURNS | FLARE_FIRST_AT_LIGHT;
    flare_Draw(flare, p, 255, 0);
    ASSERT_EQ(g_renderState.pendingCount, 2u);
    // The second drawn one has offset 2: the light mirrored through the centre.
    EXPECT_NEAR(centre(1).first, 2 * vp.xCentre - sx, 1e-3f);
    EXPECT_NEAR(centre(1).second, 2 * vp.yCentre - sy, 1e-3f);
    // The first turns with the light's x, sits at the light's depth and
    // keeps its own alpha.
    const Sprite &first = flare->elements->sprite;
    const i32 angle = (i32)(flare->angleScale * sx);
    EXPECT_FLOAT_EQ(first.rotCos, trig_Cos(angle & 0xFFF));
    EXPECT_FLOAT_EQ(first.rotSin, trig_Cos((angle - 1024) & 0xFFF));
    EXPECT_FLOAT_EQ(first.z, e[2]);
    EXPECT_FLOAT_EQ(first.perspective, -1.0f / e[2]);
    EXPECT_EQ(flare->elements->sprite.material.diffuse[0], (200 * 255) >> 8);
    EXPECT_FLOAT_EQ(centre(0).first, sx);
    flare_Destroy(flare);
}

TEST_F(FlareTest, TheFadeCallbackRisesByItsStepToFull)
{
    addElement(0.0f, 8.0f, 255);
    Light light;
    memset(&light, 0, sizeof light);
    matrix_Identity(light.matrix);
    light.matrix[14] = -10.0f;
    light.callbackData = flare;
    flare_OnLightFade(1, &light, light.matrix);
    EXPECT_EQ(light.flareAlpha, 16);
    flare_OnLightFade(1, &light, light.matrix);
    EXPECT_EQ(light.flareAlpha, 32);
    light.flareAlpha = 250;
    flare_OnLightFade(1, &light, light.matrix);
    EXPECT_EQ(light.flareAlpha, 255);
    light.flareAlpha = 3;
    flare_OnLightFade(0, &light, light.matrix);
    EXPECT_EQ(light.flareAlpha, 255) << "event 0 starts at full";
    flare_OnLightFade(2, &light, light.matrix);
    EXPECT_EQ(g_alphas.size(), 4u) << "event 2 draws nothing";
    flare_Destroy(flare);
}

TEST_F(FlareTest, OccludedLightsFadeOutThroughTheRayCastAndBackIn)
{
    Scene *s = scene_Create(8);
    addCamera(s);
    SceneNode *lightNode = addLight(s, 0, 0, -20);
    SceneNode *wall = addMesh(s, tst_MakeCube(2.0f), 0, 0, -10);
    Light *light = (Light *)lightNode->object->data;
    addElement(0.0f, 8.0f, 255);
    light->callbackData = flare;
    light->callback = flare_OnLightVisible;
    light->flareAlpha = 40;
    std::vector<int> seen;
    for (int frame = 0; frame < 5; frame++) {
        scene_Transform(s, nullptr, 1, 1);
        seen.push_back(light->flareAlpha);
    }
    // Frame 0 announces the light (no fade); then 16 a frame down to 0.
    EXPECT_EQ(seen, (std::vector<int>{40, 24, 8, 0, 0}));
    wall->flags |= NODE_HIDDEN;
    seen.clear();
    for (int frame = 0; frame < 18; frame++) {
        scene_Transform(s, nullptr, 1, 1);
        seen.push_back(light->flareAlpha);
    }
    EXPECT_EQ(seen[0], 16);
    EXPECT_EQ(seen[1], 32);
    EXPECT_EQ(seen.back(), 255);
    // Destroyed with the light when asked: the leak check of the fixture
    // finds the flare's blocks freed.
    flare->flags |= FLARE_DESTROY_WITH_LIGHT;
    scene_Release(s);
}

TEST_F(FlareTest, KeptWhenTheLightGoesWithoutTheDestroyFlag)
{
    Light light;
    memset(&light, 0, sizeof light);
    light.callbackData = flare;
    flare_OnLightVisible(2, &light, nullptr);
    EXPECT_EQ(light.callbackData, flare);
    flare_Destroy(flare);
}

} // namespace
