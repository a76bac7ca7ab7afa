// Scene nodes: instances, the world-matrix update with parents first,
// translation-only inheritance and looping parent chains; frame lights
// with capacity, blinking and callbacks; culling by frustum and by
// projected size; the spline against the Catmull-Rom formula.
#include <gtest/gtest.h>

#include "scene_fixture.h"
#include "system_context.h"

#include <cmath>
#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

using SceneNodes = SceneTest;

// Checks where a node keeps its transform. The first node of an object works on the object's own
// data; the second gets NODE_OWN_MATRIX and starts from identity, so the 7 set on the object shows
// in a's matrix and not in b's.
TEST_F(SceneNodes, SecondNodeOfAnObjectHoldsItsOwnIdentityTransform)
{
    Scene *s = scene_Create(4);
    SceneObject *o = scene_AddObject(s, "dummy", OBJECT_DUMMY, nullptr);
    ObjectHead *head = (ObjectHead *)o->data;
    head->key.position[0] = 7.0f;
    head->key.scale[0] = head->key.scale[1] = head->key.scale[2] = 1.0f;
    head->key.rotation.vector[3] = 1.0f;
    SceneNode *a = scene_AddNode(s, o, 0, 11);
    SceneNode *b = scene_AddNode(s, o, 0, 12);
    EXPECT_EQ(a->flags, NODE_FRESH | NODE_DIRTY);
    EXPECT_EQ(b->flags, NODE_FRESH | NODE_DIRTY | NODE_OWN_MATRIX);
    EXPECT_EQ(o->refCount, 2u);
    EXPECT_EQ(b->userValue, 12u);
    EXPECT_EQ((void *)node_MatrixSource(a), o->data);
    EXPECT_EQ((void *)node_MatrixSource(b), (void *)b);
    node_UpdateMatrix(a);
    node_UpdateMatrix(b);
    EXPECT_EQ(head->matrix[12], 7.0f);
    EXPECT_EQ(b->matrix[12], 0.0f);
    EXPECT_EQ(b->matrix[0], 1.0f);
    EXPECT_EQ(b->matrix[5], 1.0f);

    const struct {
        i32 type;
        u16 kind;
    } kinds[] = {{OBJECT_CAMERA, ROTATION_TARGET_FROM}, {OBJECT_LIGHT, ROTATION_DIRECTION}};
    // The camera and the light nodes take the last two of the four slots, which is why the next
    // dummy node finds the table full.
    for (const auto &k : kinds)
        EXPECT_EQ(scene_AddNode(s, scene_AddObject(s, "x", k.type, nullptr), 0, 0)->kind, k.kind);
    EXPECT_EQ(b->kind, ROTATION_QUATERNION);
    EXPECT_EQ(scene_AddNode(s, o, 0, 0), nullptr) << "table full";
    EXPECT_EQ(scene_AddNode(s, nullptr, 0, 0), nullptr);
    scene_Release(s);
}

// Runs three cases on one pair of nodes: a turned parent, translation-only inheritance and a loop.
// node_UpdateMatrix clears NODE_DIRTY on both, so each later case has to set the flag again.
TEST_F(SceneNodes, DirtyParentIsUpdatedFirstWhateverTheSlotOrder)
{
    Scene *s = scene_Create(4);
    SceneObject *oc = scene_AddObject(s, "child", OBJECT_DUMMY, nullptr);
    SceneObject *op = scene_AddObject(s, "parent", OBJECT_DUMMY, nullptr);
    SceneNode *child = scene_AddNode(s, oc, 0, 0);  // slot 0
    SceneNode *parent = scene_AddNode(s, op, 0, 0); // slot 1
    // Each is the first node of its object and would otherwise use the object's data; with the
    // flag, the key values written on the nodes below count.
    child->flags |= NODE_OWN_MATRIX;
    parent->flags |= NODE_OWN_MATRIX;
    child->parent = parent;
    child->key.position[0] = 1.0f;
    // The parent turns a quarter about z: its x axis becomes y.
    parent->key.position[0] = 5.0f;
    // sqrt(0.5) is both the sine and the cosine of 45 degrees, the half angle of a quarter turn,
    // so (0, 0, h, h) is that turn about z.
    const float h = sqrtf(0.5f);
    parent->key.rotation.vector[2] = h;
    parent->key.rotation.vector[3] = h;
    node_UpdateMatrix(child);
    EXPECT_FALSE(parent->flags & NODE_DIRTY);
    EXPECT_FALSE(child->flags & NODE_DIRTY);
    // The child's offset (1, 0, 0) turns into a step along y, so x stays at the parent's 5. The
    // sign of y is left open by fabsf.
    EXPECT_NEAR(child->matrix[12], 5.0f, 1e-5f);
    EXPECT_NEAR(fabsf(child->matrix[13]), 1.0f, 1e-5f);

    // Translation only: the parent's rotation is not inherited.
    child->flags |= NODE_TRANSLATE_ONLY | NODE_DIRTY;
    parent->flags |= NODE_DIRTY;
    node_UpdateMatrix(child);
    EXPECT_NEAR(child->matrix[12], 6.0f, 1e-5f);
    EXPECT_NEAR(child->matrix[13], 0.0f, 1e-5f);
    EXPECT_NEAR(child->matrix[0], 1.0f, 1e-5f);
    EXPECT_NEAR(child->matrix[1], 0.0f, 1e-5f);

    // A parent chain that loops ends instead of recursing for ever.
    parent->parent = child;
    child->flags |= NODE_DIRTY;
    parent->flags |= NODE_DIRTY;
    node_UpdateMatrix(child);
    EXPECT_FALSE(parent->flags & NODE_DIRTY);
    EXPECT_FALSE(child->flags & NODE_DIRTY);
    // The values a loop yields are left open; the test asks that the call return with finite
    // numbers and cleared flags.
    EXPECT_TRUE(std::isfinite(child->matrix[12]));
    parent->parent = nullptr;
    scene_Release(s);
}

using FrameLights = SceneTest;

// Fills the frame list twice, first by calling light_AddToFrame directly, then through
// node_Render. A result of 1 means the light was taken, 0 that the list was full, 2 that the light
// is dark and uses no slot.
TEST_F(FrameLights, CapacityDropsTheLastVisitedAndDarkLightsStayVisible)
{
    Scene *s = scene_Create(20);
    SceneNode *n[17];
    for (int i = 0; i < 17; i++)
        n[i] = addLight(s, (float)i, 0, 0);
    ASSERT_EQ(g_renderState.frameLightCapacity, 16u);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(light_AddToFrame(n[i]), 1) << i;
    EXPECT_EQ(light_AddToFrame(n[16]), 0);
    EXPECT_EQ(g_renderState.frameLightCount, 16u);
    EXPECT_EQ(g_renderState.frameLights[3], (Light *)n[3]->object->data);
    EXPECT_EQ(g_renderState.frameLightStates[3].matrixSource, n[3]->object->data);

    // Through the node rendering: the full list keeps the 17th out of the
    // visible list, a dark light gets 2 and is visible but not lit.
    renderSystem_ResetFrameAndLights();
    Light *dark = (Light *)n[0]->object->data;
    dark->state = LIGHT_STATE_BLINKING | LIGHT_STATE_OFF;
    dark->nextToggle = 1000;
    g_renderState.time = 10;
    for (int i = 0; i < 17; i++)
        node_Render(n[i]);
    // The dark light takes no slot, so n[1] to n[16] fill the 16 places exactly and all 17 nodes
    // are visible.
    EXPECT_EQ(g_renderState.frameLightCount, 16u);
    EXPECT_EQ(g_renderState.visibleCount, 17u);
    for (u32 i = 0; i < g_renderState.frameLightCount; i++)
        EXPECT_NE(g_renderState.frameLights[i], dark);
    EXPECT_EQ(g_renderState.visibleNodes[0], n[0]);
    EXPECT_EQ(g_renderState.visibleNodes[16], n[16]);
    scene_Release(s);
}

// A toggle sets the next deadline from the time of the frame that noticed it, not from the old
// deadline. The light goes dark at 60, since 60 > 50, and the next deadline is 60 + 300 = 360; 360
// itself still waits and 361 turns it on until 461. The frame at 470 then sets 770.
TEST_F(FrameLights, BlinkTogglesAtTheFirstFrameAfterEachDeadline)
{
    Scene *s = scene_Create(2);
    SceneNode *n = addLight(s, 0, 0, 0);
    Light *l = (Light *)n->object->data;
    l->state = LIGHT_STATE_BLINKING;
    l->onTime = 100;
    l->offTime = 300;
    l->nextToggle = 50;
    // Frame times and the result at each: on until after 50, dark for 300
    // ms, on for 100 ms, and so on; a frame exactly at a deadline waits.
    const struct {
        u32 time;
        i32 result;
    } frames[] = {{0, 1}, {50, 1}, {60, 2}, {200, 2}, {360, 2}, {361, 1}, {461, 1}, {470, 2}, {770, 2}, {771, 1}};
    for (const auto &f : frames) {
        g_renderState.time = f.time;
        renderSystem_ResetFrameAndLights();
        EXPECT_EQ(light_AddToFrame(n), f.result) << f.time;
    }
    scene_Release(s);
}

// Events in the order they came. The callbacks get no pointer to the test, so they write to the
// global g_events, which the test resets first.
struct CallbackLog {
    std::vector<std::pair<int, void *>> lightEvents;
    std::vector<std::pair<int, SceneNode *>> objectEvents;
};
CallbackLog g_events;
void ORQ_CALL lightCallback(i32 event, Light *, void *source) { g_events.lightEvents.push_back({event, source}); }
void ORQ_CALL objectCallback(i32 event, SceneNode *node) { g_events.objectEvents.push_back({event, node}); }

// Counts events through a light's life. One render without callbackData gives an object event and
// no light event; three frames with it give light events 0, 1, 1 and bring the object events to 4.
// The release adds event 2 to both lists.
TEST_F(FrameLights, CallbacksAnnounceOnceThenRejoinAndFree)
{
    g_events = CallbackLog();
    Scene *s = scene_Create(4);
    SceneNode *n = addLight(s, 0, 0, 0);
    Light *l = (Light *)n->object->data;
    l->callback = lightCallback;
    n->object->callback = objectCallback;
    // Without callbackData the frame callback does not run.
    node_Render(n);
    EXPECT_TRUE(g_events.lightEvents.empty());
    static int flare;
    l->callbackData = &flare;
    for (int frame = 0; frame < 3; frame++) {
        renderSystem_ResetFrameAndLights();
        node_Render(n);
    }
    ASSERT_EQ(g_events.lightEvents.size(), 3u);
    EXPECT_EQ(g_events.lightEvents[0].first, 0);
    EXPECT_EQ(g_events.lightEvents[1].first, 1);
    EXPECT_EQ(g_events.lightEvents[2].first, 1);
    EXPECT_EQ(g_events.lightEvents[0].second, (void *)l);
    ASSERT_EQ(g_events.objectEvents.size(), 4u);
    EXPECT_EQ(g_events.objectEvents[3], std::make_pair(1, n));
    // Hidden nodes and nodes kept out of the items get no frame event.
    n->flags |= NODE_NO_ITEMS;
    node_Render(n);
    EXPECT_EQ(g_events.objectEvents.size(), 4u);
    scene_Release(s);
    ASSERT_EQ(g_events.objectEvents.size(), 5u);
    EXPECT_EQ(g_events.objectEvents[4].first, 2);
    EXPECT_EQ(g_events.lightEvents.back(), std::make_pair(2, (void *)nullptr));
}

using Culling = SceneTest;

TEST_F(Culling, FrustumAndProjectedSize)
{
    Scene *s = scene_Create(4);
    addCamera(s);
    scene_Transform(s, nullptr, 1, 0);
    const float box[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    float m[16];
    matrix_Identity(m);
    // The camera looks down -z, so -10 is in front of it. The first three calls pass no centre and
    // a zero radius, to ask about the frustum alone.
    m[14] = -10.0f;
    EXPECT_EQ(node_IsCulled(box, m, nullptr, 0.0f), 0);
    m[14] = 10.0f; // behind the eye
    EXPECT_EQ(node_IsCulled(box, m, nullptr, 0.0f), 1);
    m[12] = 1000.0f, m[14] = -10.0f; // far off to the side
    EXPECT_EQ(node_IsCulled(box, m, nullptr, 0.0f), 1);
    m[12] = 0.0f;

    // Projected radius xScale / 10 * r against smallObjectSize; the
    // largest row length scales the radius.
    const float centre[4] = {0, 0, 0, 0};
    const float xScale = fabsf(g_renderState.viewport.xScale);
    const float r = 1.0f;
    // The limit is set to exactly what a radius of 1 projects to at distance 10; a node is culled
    // when strictly smaller, so 0.999 falls out and 1 stays.
    g_renderState.smallObjectSize = xScale / 10.0f * r;
    EXPECT_EQ(node_IsCulled(box, m, centre, r), 0) << "equal size is visible";
    EXPECT_EQ(node_IsCulled(box, m, centre, r * 0.999f), 1);
    // A y row of length 2 makes the radius 0.6 count as 1.2, above the limit; unscaled it would be
    // culled.
    m[5] = 2.0f;
    EXPECT_EQ(node_IsCulled(box, m, centre, r * 0.6f), 0) << "scaled by the longest row";
    scene_Release(s);
}

// Four cubes: one in front, one behind the eye, one behind but marked never culled, and one in
// front with the stencil mark. Just the second is culled and counted; the other three are visible.
TEST_F(Culling, CulledMeshesAreFlaggedCountedAndLeftOutOfTheVisibleList)
{
    Scene *s = scene_Create(8);
    addCamera(s);
    SceneNode *in = addMesh(s, tst_MakeCube(1.0f), 0, 0, -10);
    SceneNode *out = addMesh(s, tst_MakeCube(1.0f), 0, 0, 10);
    SceneNode *keep = addMesh(s, tst_MakeCube(1.0f), 0, 0, 20);
    keep->flags |= NODE_NEVER_CULLED;
    Mesh *stencil = tst_MakeCube(1.0f);
    stencil->flags |= MESH_STENCIL_MARK;
    addMesh(s, stencil, 0, 0, -10);
    scene_Transform(s, nullptr, 1, 0);
    EXPECT_FALSE(in->flags & NODE_CULLED);
    EXPECT_TRUE(out->flags & NODE_CULLED);
    EXPECT_FALSE(keep->flags & NODE_CULLED);
    EXPECT_EQ(g_renderState.stats.objectsCulled, 1u);
    EXPECT_EQ(g_renderState.stencilMarkCount, 1u);
    ASSERT_EQ(g_renderState.visibleCount, 3u);
    EXPECT_EQ(g_renderState.visibleNodes[0], in);
    EXPECT_EQ(g_renderState.visibleNodes[1], keep);
    scene_Release(s);
}

// The Catmull-Rom segment from p1 to p2.
float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    // Written out as a polynomial, an independent check on tcb_Hermite: t = 0 gives p1, and at t =
    // 1 the terms add up to p2.
    return 0.5f * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                   (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

TEST(Spline, HermiteWithoutTensionAndBiasIsCatmullRom)
{
    EXPECT_FLOAT_EQ(tcb_Hermite(0, 1, 2, 3, 0.5f, 0, 0), 1.5f);
    srand(19);
    for (int i = 0; i < 200; i++) {
        float p[4], t = (float)rand() / RAND_MAX;
        for (float &v : p)
            v = (float)(rand() % 2001 - 1000) / 10.0f;
        EXPECT_NEAR(tcb_Hermite(p[0], p[1], p[2], p[3], t, 0, 0), catmullRom(p[0], p[1], p[2], p[3], t), 1e-3f);
    }
    // Tension 1 flattens the tangents: a plain cubic ease between p1 and p2.
    EXPECT_FLOAT_EQ(tcb_Hermite(100, 1, 2, -50, 0.5f, 1, 0), 1.5f);
    // At both ends the curve passes through p1 and p2, whatever tension and bias are.
    EXPECT_FLOAT_EQ(tcb_Hermite(5, 1, 2, 9, 0.0f, 0.3f, 0.7f), 1.0f);
    EXPECT_FLOAT_EQ(tcb_Hermite(5, 1, 2, 9, 1.0f, 0.3f, 0.7f), 2.0f);
}

// The number of points selects the method: none gives zero, one is copied whole, two are blended
// linearly, and longer lists use a window of four neighbours. Point i holds 10 * i + c + 1.
TEST(Spline, EvaluateWindowsAndBounds)
{
    float P[6][4];
    for (int i = 0; i < 6; i++)
        for (int c = 0; c < 4; c++)
            P[i][c] = (float)(i * 10 + c + 1);
    float out[4];
    tcb_Evaluate(out, P, 1, 0.7f, 0, 0);
    EXPECT_EQ(memcmp(out, P[0], sizeof out), 0);
    tcb_Evaluate(out, P, 2, 0.5f, 0, 0);
    for (int c = 0; c < 3; c++)
        EXPECT_FLOAT_EQ(out[c], (P[0][c] + P[1][c]) * 0.5f);
    EXPECT_EQ(out[3], 0.0f);
    // Six points at s = 0.5: the window P2..P5 at 0.5.
    tcb_Evaluate(out, P, 6, 0.5f, 0, 0);
    // The curve is halfway from P3 to P4: x lies between 31 and 41, at 36.
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(out[c], catmullRom(P[2][c], P[3][c], P[4][c], P[5][c], 0.5f), 1e-4f);
    // No points, and s outside 0..1, read nothing outside the list.
    float unused[1][4] = {{9, 9, 9, 9}};
    tcb_Evaluate(out, unused, 0, 0.5f, 0, 0);
    EXPECT_EQ(out[0], 0.0f);
    const float *heap = nullptr;
    // The block holds exactly five points, so a memory checker can notice a read outside it.
    float(*few)[4] = (float(*)[4])malloc(5 * sizeof(float[4]));
    memcpy(few, P, 5 * sizeof(float[4]));
    for (float s : {-3.0f, -0.01f, 1.0f, 1.5f, 40.0f, NAN}) {
        tcb_Evaluate(out, few, 5, s, 0, 0);
        for (int c = 0; c < 3; c++)
            EXPECT_TRUE(std::isfinite(out[c])) << s;
    }
    tcb_Evaluate(out, few, 5, 7.0f, 0, 0);
    // An s beyond 1 stops at the last point, here x = 41.
    EXPECT_FLOAT_EQ(out[0], few[4][0]);
    free(few);
    (void)heap;
}

} // namespace

namespace {

TEST(LightIntensity, LuminanceRangeAndAttenuation)
{
    Light l;
    memset(&l, 0, sizeof l);
    l.diffuse[0] = l.diffuse[1] = l.diffuse[2] = 255;
    l.lightKind = LIGHT_POINT;
    const float at[4] = {0, 0, 0, 0};
    // Each channel is weighed and cut to a whole number by itself: 255 * 77 / 256 gives 76, blue
    // gives 28 and green 149, which adds up to 253 and not 255.
    const float full = 253.0f / 255.0f;
    auto at_d = [&](float d) {
        const float p[4] = {d, 0, 0, 0};
        return light_Intensity(&l, at, p, 0.0f);
    };
    EXPECT_FLOAT_EQ(at_d(1000.0f), full);
    // Red weighs 77, blue 29 (of 256).
    l.diffuse[1] = 0, l.diffuse[2] = 0;
    EXPECT_FLOAT_EQ(at_d(0.0f), 76.0f / 255.0f);
    l.diffuse[0] = 0, l.diffuse[2] = 255;
    EXPECT_FLOAT_EQ(at_d(0.0f), 28.0f / 255.0f);
    l.diffuse[0] = l.diffuse[1] = 255;

    l.lightFlags = LIGHT_RANGE_LIMITED;
    l.rangeStart = 10.0f, l.rangeEnd = 20.0f;
    // The light falls in a straight line from rangeStart to rangeEnd: at 15 it is (20 - 15) / 10 =
    // 0.5, and from 20 on it is 0.
    const struct {
        float d, expected;
    } range[] = {{5, full}, {15, full * 0.5f}, {20, 0}, {25, 0}};
    for (const auto &c : range)
        EXPECT_FLOAT_EQ(at_d(c.d), c.expected) << c.d;
    // The sphere's radius is taken off the distance.
    const float p[4] = {17, 0, 0, 0};
    EXPECT_FLOAT_EQ(light_Intensity(&l, at, p, 2.0f), full * 0.5f);

    l.lightFlags = LIGHT_EXPLICIT_ATTENUATION;
    l.attenuation[0] = 1.0f;
    EXPECT_FLOAT_EQ(at_d(50.0f), full);
    l.attenuation[2] = 0.01f;
    // The divisor is 1 + 0.01 * 10 * 10 = 2.
    EXPECT_FLOAT_EQ(at_d(10.0f), full / 2.0f);
    // Directional lights are not attenuated; a black light gives 0.
    l.lightKind = LIGHT_DIRECTIONAL_ALT;
    // The attenuation factors are still set and would halve this if they counted.
    EXPECT_FLOAT_EQ(at_d(10.0f), full);
    l.lightKind = LIGHT_POINT;
    memset(l.diffuse, 0, 3);
    EXPECT_EQ(at_d(10.0f), 0.0f);
}

} // namespace
