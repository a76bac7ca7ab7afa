// Scenes and their objects: the object table, names, the active camera, the
// per-frame clear by clear mode with the fog hand-over, the software
// gradient, and releases that free exactly what the scene owns.
#include <gtest/gtest.h>

#include "display.h"
#include "scene_fixture.h"
#include "system_context.h"

#include <array>
#include <string.h>

namespace {

using SceneObjects = SceneTest;

// Walks the object table through full, freed and reused. scene_AllocObject names a slot after its
// index; once five are taken a further request gives null, until freeing slot 2 lets the next
// object have it. objectCount is still 5 after the reuse.
TEST_F(SceneObjects, TableFillsReusesLowestSlotAndNamesFreshSlots)
{
    Scene *s = scene_Create(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g_renderState.currentScene, s);
    SceneObject *o[5];
    for (int i = 0; i < 5; i++) {
        o[i] = scene_AllocObject(s);
        ASSERT_NE(o[i], nullptr);
        char expected[16];
        snprintf(expected, sizeof expected, "node %d", i);
        EXPECT_TRUE(object_NameIs(o[i], expected)) << i;
        EXPECT_EQ(o[i]->type, OBJECT_DUMMY);
        // scene_AllocObject is used bare here, so the test hangs on the data block that
        // object_Free and scene_Release give back.
        o[i]->data = g_sys.memory->AllocAligned(object_DataSize(OBJECT_DUMMY), 16);
    }
    EXPECT_EQ(scene_AddObject(s, "extra", OBJECT_DUMMY, nullptr), nullptr);
    object_Free(o[2]);
    EXPECT_EQ(o[2]->type, OBJECT_FREE);
    SceneObject *again = scene_AddObject(s, "again", OBJECT_LIGHT, nullptr);
    EXPECT_EQ(again, o[2]);
    EXPECT_EQ(s->objectCount, 5);
    EXPECT_EQ(again->type, OBJECT_LIGHT);
    EXPECT_EQ((uintptr_t)again->data % 16, 0u);
    scene_Release(s);
}

// A name field holds 16 bytes, and a name that fills it has no terminator, so the comparison must
// be bounded. The stored name matches its 16 characters but neither the uncut name nor a
// 15-character prefix.
TEST_F(SceneObjects, LongNamesAreCutWithoutTerminatorAndComparedWithBounds)
{
    Scene *s = scene_Create(2);
    SceneObject *o = scene_AddObject(s, "a-name-of-twenty-chars", OBJECT_DUMMY, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(memcmp(o->name, "a-name-of-twenty", 16), 0);
    // The slot's neighbours follow straight on: no terminator was written.
    EXPECT_TRUE(object_NameIs(o, "a-name-of-twenty"));
    EXPECT_FALSE(object_NameIs(o, "a-name-of-twenty-chars"));
    EXPECT_FALSE(object_NameIs(o, "a-name-of-twent"));
    // A shorter name ends before the field does, and neither a longer nor a shorter text may match
    // it.
    SceneObject *shortName = scene_AddObject(s, "sun", OBJECT_DUMMY, nullptr);
    EXPECT_TRUE(object_NameIs(shortName, "sun"));
    EXPECT_FALSE(object_NameIs(shortName, "sunny"));
    EXPECT_FALSE(object_NameIs(shortName, "su"));
    scene_Release(s);
}

TEST_F(SceneObjects, DataSizesByType)
{
    const struct {
        i32 type;
        u32 size;
    } cases[] = {{OBJECT_CAMERA, 160},
                 {OBJECT_LIGHT, 208},
                 {OBJECT_DUMMY, 128},
                 {OBJECT_MESH, 288},
                 {OBJECT_SPRITE_CLOUD, 288},
                 {OBJECT_BOX, 160},
                 {7, 128},
                 {0, 128}};
    for (const auto &c : cases) {
        // The sizes are exact with the 4-byte pointers of i686; elsewhere the structures can grow,
        // so the table serves as a lower bound.
        if (ORQ_TARGET_I686)
            EXPECT_EQ(object_DataSize(c.type), c.size) << c.type;
        else
            EXPECT_GE(object_DataSize(c.type), c.size) << c.type;
    }
    EXPECT_GE(object_DataSize(OBJECT_CAMERA), sizeof(Camera));
    EXPECT_GE(object_DataSize(OBJECT_LIGHT), sizeof(Light));
    EXPECT_GE(object_DataSize(OBJECT_MESH), sizeof(Mesh));
}

// The fixture's addCamera makes its camera the active one, so adding the second moves
// CAMERA_ACTIVE from ca to cb and the scene's pointer with it. A null node is refused with 0 and
// changes nothing.
TEST_F(SceneObjects, SetCameraMovesTheActiveFlag)
{
    Scene *s = scene_Create(4);
    SceneNode *a = addCamera(s);
    Camera *ca = (Camera *)a->object->data;
    EXPECT_EQ(s->camera, ca);
    EXPECT_TRUE(ca->flags & CAMERA_ACTIVE);
    EXPECT_EQ(scene_SetCamera(s, nullptr), 0);
    EXPECT_EQ(s->camera, ca);
    SceneNode *b = addCamera(s);
    Camera *cb = (Camera *)b->object->data;
    EXPECT_FALSE(ca->flags & CAMERA_ACTIVE);
    EXPECT_TRUE(cb->flags & CAMERA_ACTIVE);
    EXPECT_EQ(s->camera, cb);
    scene_Release(s);
}

using SceneClear = SceneTest;

// Matches each mode to the exact Clear call it makes. Modes 2, 5 and 8 use clearColour, mode 4
// uses gradientFrom and mode 1 sends zeros; 5 and 8 also pass the background handle 77. Modes 9
// and 15 give the same call as mode 0.
TEST_F(SceneClear, ClearModesHandTheirArgumentsToTheRenderer)
{
    const struct {
        u32 mode;
        const char *line;
    } cases[] = {
        {0, "Clear(null,0,0,0x2)"}, {1, "Clear(0/0/0/0,0,0,0x3)"}, {2, "Clear(10/20/30/40,0,0,0x3)"},
        {3, "Clear(null,0,0,0x2)"}, {4, "Clear(1/2/3/4,0,0,0x2)"}, {5, "Clear(10/20/30/40,0,77,0x12)"},
        {6, "Clear(null,0,0,0x2)"}, {7, "Clear(null,0,0,0x2)"},    {8, "Clear(10/20/30/40,0,77,0x6)"},
        {9, "Clear(null,0,0,0x2)"}, {15, "Clear(null,0,0,0x2)"},
    };
    Scene *s = scene_Create(1);
    const u8 colour[4] = {10, 20, 30, 40}, from[4] = {1, 2, 3, 4};
    memcpy(s->clearColour, colour, 4);
    memcpy(s->gradientFrom, from, 4);
    s->background.handle = 77;
    for (const auto &c : cases) {
        s->clearMode = c.mode;
        rec.clearLog();
        scene_ClearBackground(s);
        EXPECT_EQ(linesWith("Clear("), std::vector<std::string>{c.line}) << c.mode;
    }
    // The scene never loaded its background: releasing must not free it.
    s->background.handle = 0;
    rec.clearLog();
    scene_Release(s);
    EXPECT_TRUE(linesWith("ReleaseTexture").empty());
}

// Follows the fog settings from the scene to g_renderState. FOG_CHANGED is the trigger: the clear
// hands the values over, makes one SetState call and removes the flag, so it has to be set again
// before each case.
TEST_F(SceneClear, AmbientEveryFrameAndFogOnlyAfterAChange)
{
    Scene *s = scene_Create(1);
    s->ambient[0] = 9, s->ambient[1] = 8, s->ambient[2] = 7;
    g_renderState.fogMode = 0x55;
    s->fogStart = 10.0f, s->fogEnd = 90.0f, s->fogDensity = 0.25f;
    s->fogColour[0] = 200;
    const struct {
        u32 flags;
        u32 mode;
    } cases[] = {{1, 3}, {2, 1}, {3, 2}, {1 | FOG_MODE_0x100, 0x103}, {3 | FOG_MODE_0x1000 | FOG_MODE_0x100, 0x1102}};
    // The low bits are translated, 1 to 3, 2 to 1 and 3 to 2, while the higher mode bits pass
    // through: 3 with 0x1000 and 0x100 becomes 0x1102.
    for (const auto &c : cases) {
        s->fogFlags = c.flags | FOG_CHANGED;
        rec.clearLog();
        scene_ClearBackground(s);
        EXPECT_EQ(g_renderState.fogMode, c.mode) << c.flags;
        EXPECT_EQ(linesWith("SetState"), std::vector<std::string>{"SetState(3,1)"});
        EXPECT_EQ(s->fogFlags & FOG_CHANGED, 0u);
    }
    EXPECT_EQ(g_renderState.fogStart, 10.0f);
    EXPECT_EQ(g_renderState.fogEnd, 90.0f);
    EXPECT_EQ(g_renderState.fogDensity, 0.25f);
    EXPECT_EQ(g_renderState.fogColour[0], 200);
    EXPECT_EQ(g_renderState.ambient[0], 9);
    EXPECT_EQ(g_renderState.ambient[2], 7);

    // No change: nothing handed over at the next clear.
    g_renderState.fogStart = -1.0f;
    rec.clearLog();
    scene_ClearBackground(s);
    EXPECT_TRUE(linesWith("SetState").empty());
    // The -1 written by the test survives, which shows that nothing was copied.
    EXPECT_EQ(g_renderState.fogStart, -1.0f);

    // Fog off keeps the mode word.
    s->fogFlags = FOG_CHANGED;
    rec.clearLog();
    scene_ClearBackground(s);
    EXPECT_EQ(linesWith("SetState"), std::vector<std::string>{"SetState(3,0)"});
    EXPECT_EQ(g_renderState.fogMode, 0x1102u);
    // The distances are handed over even with fog off: the -1 has been replaced by the scene's 10.
    EXPECT_EQ(g_renderState.fogStart, 10.0f);
    scene_Release(s);
}

// The gradient's lines as the 2D display primitives receive them.
std::vector<std::array<i32, 4>> g_hlines;
void ORQ_CALL recordHLine(i32 x, i32 y, i32 length, u32 colour) { g_hlines.push_back({x, y, length, (i32)colour}); }

// Clears the same gradient scene twice, with the hardware capability set and then cleared, and
// expects lines from the second run alone. The viewport corners are inclusive: 3 to 102 is 100
// pixels, 10 to 265 is 256 rows.
TEST_F(SceneClear, GradientRowsOnASoftwareRendererOnly)
{
    DisplayState &d = *g_sys.display;
    DisplayPrimitives savedPrims = d.primitives;
    PixelLayout savedLayout = d.layout;
    d.primitives.DrawHLine = recordHLine;
    d.layout = PixelLayout{8, 16, 8, 8, 8, 0, 0, 0};
    viewport_SetRect(&g_renderState.viewport, 3, 10, 102, 265, 0.0f, 0.0f);
    Scene *s = scene_Create(1);
    s->clearMode = CLEAR_GRADIENT;
    memset(s->gradientTo, 255, 4);

    g_hlines.clear();
    scene_ClearBackground(s);
    EXPECT_TRUE(g_hlines.empty()) << "a hardware renderer draws no gradient lines";

    // The bit is cleared for this one call and put back before the checks, so a failing ASSERT
    // does not leave it off.
    g_renderState.driver->caps &= ~(u32)RENDER_CAP_HARDWARE;
    scene_ClearBackground(s);
    g_renderState.driver->caps |= RENDER_CAP_HARDWARE;
    ASSERT_EQ(g_hlines.size(), 256u);
    // A row's value is row * 255 / 256, cut to a whole number: row 2 gives 1.99 and so 1, row 128
    // gives 127, and the last row stops at 254.
    const struct {
        int row;
        u32 value;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {128, 127}, {255, 254}};
    for (const auto &r : rows) {
        const auto &line = g_hlines[r.row];
        EXPECT_EQ(line[0], 3);
        EXPECT_EQ(line[1], 10 + r.row);
        EXPECT_EQ(line[2], 100);
        EXPECT_EQ((u32)line[3], r.value << 16 | r.value << 8 | r.value) << r.row;
    }
    scene_Release(s);
    d.primitives = savedPrims;
    d.layout = savedLayout;
}

using SceneRelease = SceneTest;

// Fills a scene with owned and borrowed things and expects the held bytes back at the starting
// level. Borrowed are the light marked OBJECT_CALLER_DATA and the track marked TRACK_FOREIGN_DATA;
// neither lives in the engine's allocator, so the release has to leave them alone.
TEST_F(SceneRelease, FreesExactlyWhatTheSceneOwns)
{
    const u32 before = heldBytes();
    Light callerLight;
    memset(&callerLight, 0, sizeof callerLight);
    callerLight.diffuse[0] = 123;
    Scene *s = scene_Create(8);
    addCamera(s);
    addLight(s, 1, 2, 3);
    SceneObject *kept = scene_AddObject(s, "caller", OBJECT_LIGHT, &callerLight);
    kept->flags |= OBJECT_CALLER_DATA;
    scene_AddNode(s, kept, 0, 0);
    Mesh *m = tst_MakeCube(1.0f);
    SceneNode *first = addMesh(s, m, 0, 0, -5);
    // Two nodes share the one mesh object; its buffer must still be released once, not once a
    // node.
    SceneNode *inst = scene_AddNode(s, first->object, 0, 0);
    ASSERT_NE(inst, nullptr);
    s->trackCount = 2;
    s->tracks[0].data = g_sys.memory->AllocAligned(64, 16);
    static u8 foreign[64];
    s->tracks[1].data = foreign;
    s->tracks[1].trackFlags = TRACK_FOREIGN_DATA;
    EXPECT_GT(heldBytes(), before);
    rec.clearLog();
    scene_Release(s);
    EXPECT_EQ(heldBytes(), before);
    EXPECT_EQ(callerLight.diffuse[0], 123);
    EXPECT_EQ(linesWith("ReleaseMeshBuffer").size(), 1u);
    EXPECT_EQ(g_renderState.currentScene, nullptr);
    // A second release, and a null one, do nothing.
    scene_Release(s);
    scene_Release(nullptr);
    EXPECT_EQ(heldBytes(), before);
}

// Builds a clone by hand that shares base's arrays except for the normals. node_Free then returns
// the Mesh record and the normals, 36 * 16 = 576 bytes for the cube, and leaves base's arrays in
// place.
TEST_F(SceneRelease, InstanceSharingPositionsFreesOnlyItsOwnArrays)
{
    Scene *s = scene_Create(4);
    Mesh *base = tst_MakeCube(1.0f);
    SceneNode *n = addMesh(s, base, 0, 0, 0);
    SceneNode *i = scene_AddNode(s, n->object, 0, 0);
    Mesh *clone = (Mesh *)g_sys.memory->AllocAligned(sizeof(Mesh), 16);
    *clone = *base;
    clone->source = base;
    clone->normals = (float(*)[4])g_sys.memory->AllocAligned(16 * base->vertexCount, 16);
    i->instanceMesh = clone;
    const u32 held = heldBytes();
    node_Free(i);
    EXPECT_EQ(held - heldBytes(), (u32)sizeof(Mesh) + 16u * base->vertexCount);
    EXPECT_EQ(base->positions[0][0], -1.0f);
    EXPECT_EQ(i->object, nullptr);
    EXPECT_EQ(n->object->refCount, 1u);
    // A node whose object was freed first gives its slot back harmlessly.
    object_Free(n->object);
    node_Free(n);
    scene_Release(s);
}

} // namespace
