// The render system's start-up, reset, sort and frame, watched from the
// driver's side through the recording renderer plug-in: which slots a frame
// calls, in which order, with which passes and items.
#include <gtest/gtest.h>

#include "display.h"
#include "light.h"
#include "material.h"
#include "memory_interface.h"
#include "rec_fixture.h"
#include "render_loader.h"
#include "render_system.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

namespace {

using Lines = std::vector<std::string>;

class RenderFrame : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        // The recording BeginScene and EndScene change this flag, so it is cleared to start each
        // test outside a scene.
        g_sys.display->runtimeFlags &= ~(u32)DISPLAY_RUN_SCENE_OPEN;
    }

    // Appends straight to the frame's render list, bypassing the engine's own collection of items.
    // There is no check against renderCapacity, so tests stay far below it. The returned pointer
    // refers to the list entry itself.
    RenderItem *add(i32 kind, float depth = 0.0f, void *object = nullptr)
    {
        RenderState &rs = g_renderState;
        RenderItem &item = rs.renderList[rs.renderCount++];
        // List entries are reused from frame to frame, so fields left from an earlier item are
        // wiped.
        memset(&item, 0, sizeof item);
        item.kind = kind;
        item.depth = depth;
        item.object = object;
        return &item;
    }

    // Clears the log first, so the returned lines are those of this one frame and can be compared
    // as a whole, order included.
    Lines frame()
    {
        rec.clearLog();
        renderSystem_RenderFrame();
        return rec_Lines(rec);
    }
};

TEST_F(RenderFrame, EmptyFrameSendsNoPass)
{
    // With no items no DrawRenderList appears at all, yet the scene is still opened and closed and
    // the polygon queue flushed.
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "FlushQueue(0) pending=[]", "EndScene()"}));
    EXPECT_TRUE(g_renderState.flags & RENDER_FRAME_DRAWN);
}

TEST_F(RenderFrame, PlainFrameIsOnePassFour)
{
    add(RENDER_ITEM_VIEWPORT);
    add(RENDER_ITEM_CAMERA);
    add(RENDER_ITEM_MESH, -2.0f);
    // The viewport and camera items print as kinds 0 and 1; the mesh prints in hexadecimal with
    // its depth.
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "DrawRenderList(pass=4,count=3,[0,1,0x400@-2])",
                              "FlushQueue(0) pending=[]", "EndScene()"}));
}

// A renderer that leaves its render-list slot empty (the software renderer
// so far) still gets the frame's scene and queue, and no call through null.
TEST_F(RenderFrame, EmptyRenderListSlotSkipsThePasses)
{
    add(RENDER_ITEM_VIEWPORT);
    add(RENDER_ITEM_MESH, -2.0f);
    RenderDriver *driver = g_renderState.driver;
    // The slot belongs to the plug-in's static record, so it is put back straight after the frame,
    // before the result is judged.
    auto *const slot = driver->DrawRenderList;
    driver->DrawRenderList = nullptr;
    const Lines lines = frame();
    driver->DrawRenderList = slot;
    EXPECT_EQ(lines, (Lines{"BeginScene()", "FlushQueue(0) pending=[]", "EndScene()"}));
}

TEST_F(RenderFrame, StencilMarksAndShadowItems)
{
    add(RENDER_ITEM_VIEWPORT);
    add(RENDER_ITEM_CAMERA);
    add(RENDER_ITEM_MESH, -2.0f);
    add(RENDER_ITEM_SHADOW, -3.0f);
    // The counts are set by hand because they, rather than the items, select the passes. The mark
    // adds passes 2 and 3. The shadow item replaces the single pass 4 by 5, 6 and 0, with
    // FlushQueue(1) between 5 and 6. Every pass receives the same full list.
    g_renderState.stencilMarkCount = 1;
    g_renderState.shadowItemCount = 1;
    const std::string items = "count=4,[0,1,0x400@-2,0x2000@-3])";
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "DrawRenderList(pass=2," + items, "DrawRenderList(pass=3," + items,
                              "DrawRenderList(pass=5," + items, "FlushQueue(1)", "DrawRenderList(pass=6," + items,
                              "DrawRenderList(pass=0," + items, "FlushQueue(0) pending=[]", "EndScene()"}));
}

TEST_F(RenderFrame, ShadowItemsWithAnEmptyListStillFlushBothQueues)
{
    // The counts ask for the stencil and shadow passes, but with no items those passes are
    // skipped. Both queue flushes remain, with FlushQueue(1) still first.
    g_renderState.shadowItemCount = 2;
    g_renderState.stencilMarkCount = 1;
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "FlushQueue(1)", "FlushQueue(0) pending=[]", "EndScene()"}));
}

TEST_F(RenderFrame, StatisticsAreZeroedAndTheDrawnFlagFollowsTheFrame)
{
    // Nonzero values are planted so that the zeros after the frame prove a reset and not merely an
    // untouched field.
    g_renderState.stats.drawCalls = 7;
    g_renderState.stats.instancingHits = 3;
    renderSystem_RenderFrame();
    EXPECT_EQ(g_renderState.stats.drawCalls, 0u);
    EXPECT_EQ(g_renderState.stats.instancingHits, 0u);
    EXPECT_TRUE(g_renderState.flags & RENDER_FRAME_DRAWN);
    // The flag outlives the frame itself and goes with the next reset.
    renderSystem_ResetFrame();
    EXPECT_FALSE(g_renderState.flags & RENDER_FRAME_DRAWN);
}

// A light carrying a valid projector, as the first frame light's item.
struct ProjectorLight {
    // Holds a pointer to its own projector, so a copy would still point into the original; the
    // tests use it in place.
    Light light;
    LightProjector projector;

    ProjectorLight()
    {
        // Clears the whole object first, so it must stay ahead of the assignments below.
        memset(this, 0, sizeof *this);
        light.projector = &projector;
        projector.valid = 1;
        projector.range = 9.0f;
        projector.bias = 0.25f;
        projector.material.textures[0].width = 256;
        // The two matrices get separate ranges, 0 to 15 and 100 to 115, so mixing them up would
        // fail the comparisons.
        for (int i = 0; i < 16; i++) {
            projector.projection[i] = (float)i;
            projector.view[i] = (float)(100 + i);
        }
    }
};

TEST_F(RenderFrame, ProjectorLightsRunPassEightInsideTheFrame)
{
    ProjectorLight first;
    ProjectorLight second; // a second frame light's projector is not applied
    ProjectorLight stale;
    // Shares the first light's item kind, so the valid flag is what keeps it from being applied.
    stale.projector.valid = 0;
    add(RENDER_ITEM_VIEWPORT);
    add(RENDER_ITEM_CAMERA);
    add(RENDER_ITEM_LIGHT, 0.0f, &first.light);
    add(RENDER_ITEM_LIGHT + 1, 0.0f, &second.light);
    add(RENDER_ITEM_LIGHT, 0.0f, &stale.light);
    add(RENDER_ITEM_MESH, -1.0f);
    // This request is what adds pass 8 to the frame; it runs after the ordinary pass and before
    // the queue flush.
    g_renderState.projectorPending = 1;
    const std::string items = "count=6,[0,1,2,3,2,0x400@-1])";
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "DrawRenderList(pass=4," + items, "DrawRenderList(pass=8," + items,
                              "FlushQueue(0) pending=[]", "EndScene()"}));
    RenderState &rs = g_renderState;
    EXPECT_EQ(rs.projectorRange, 9.0f);
    EXPECT_EQ(rs.projectorBias, 0.25f);
    // The texel size is the reciprocal of the projector texture's width, 256 as ProjectorLight
    // sets it.
    EXPECT_EQ(rs.projectorTexel, 1.0f / 256);
    // The three projectors carry equal numbers, so the material's address is what shows that the
    // first one was applied.
    EXPECT_EQ(rs.projectorSource, &first.projector.material);
    EXPECT_EQ(memcmp(rs.projectorMatrix, first.projector.projection, sizeof rs.projectorMatrix), 0);
    EXPECT_EQ(memcmp(rs.projectorView, first.projector.view, sizeof rs.projectorView), 0);
}

TEST_F(RenderFrame, ProjectorsWithShadowItemsFollowPassZero)
{
    ProjectorLight light;
    add(RENDER_ITEM_LIGHT, 0.0f, &light.light);
    g_renderState.projectorPending = 1;
    // A shadow item switches the frame to passes 5, 6 and 0. The projector pass must come after
    // pass 0, since that is the last of them.
    g_renderState.shadowItemCount = 1;
    const std::string items = "count=1,[2])";
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "DrawRenderList(pass=5," + items, "FlushQueue(1)",
                              "DrawRenderList(pass=6," + items, "DrawRenderList(pass=0," + items,
                              "DrawRenderList(pass=8," + items, "FlushQueue(0) pending=[]", "EndScene()"}));
}

TEST_F(RenderFrame, ProjectorsOutsideAFrameOpenTheirOwnScene)
{
    ProjectorLight light;
    add(RENDER_ITEM_LIGHT, 0.0f, &light.light);
    rec.clearLog();
    // Called with no scene open, so the function brackets its pass with BeginScene and EndScene
    // itself. Inside a frame the other tests show a single pair. projectorPending is not needed
    // for this direct call.
    renderSystem_DrawProjectors();
    EXPECT_EQ(rec_Lines(rec), (Lines{"BeginScene()", "DrawRenderList(pass=8,count=1,[2])", "EndScene()"}));
}

TEST_F(RenderFrame, LinesThenPointsInRunsOfEqualTexture)
{
    RenderState &rs = g_renderState;
    rs.lines.count = 4;
    rs.lines.flags = 0x40;
    rs.lines.width = 2.0f;
    for (u32 i = 0; i < 4; i++) {
        // Positions and colours rise with the index, so the first x and colour in a log line tell
        // where its run began.
        rs.lines.positions[i][0] = 10.0f + i;
        rs.lines.colours[i] = 0x100 + i;
    }
    // The last 7 equals the first two but is not next to them. The expected runs are therefore 2,
    // 1 and 1 points, starting at x 20, 22 and 23: runs are formed in list order, without sorting
    // by texture.
    const u32 textures[] = {7, 7, 9, 7};
    rs.points.count = 4;
    rs.points.flags = 0x20;
    rs.points.size = 3.0f;
    for (u32 i = 0; i < 4; i++) {
        rs.points.positions[i][0] = 20.0f + i;
        rs.points.colours[i] = 0x200 + i;
        rs.points.textures[i] = textures[i];
    }
    // Lines go out as kind 1 in one call with texture 0, then points as kind 0, and both follow
    // the queue flush within the scene.
    EXPECT_EQ(frame(), (Lines{"BeginScene()", "FlushQueue(0) pending=[]",
                              "DrawLinesPoints(1,first=10/256,count=4,flags=0x40,size=2,texture=0)",
                              "DrawLinesPoints(0,first=20/512,count=2,flags=0x20,size=3,texture=7)",
                              "DrawLinesPoints(0,first=22/514,count=1,flags=0x20,size=3,texture=9)",
                              "DrawLinesPoints(0,first=23/515,count=1,flags=0x20,size=3,texture=7)", "EndScene()"}));
}

TEST_F(RenderFrame, DepthSortStartsAtTheFirstMeshAfterTheOpeningItem)
{
    struct Case {
        const char *name;
        // Pairs of kind and depth in the order they are added. In "scene run" sorting starts at
        // index 3, so -5, -1, -3 become -1, -3, -5 and the shadow item is sorted along with the
        // meshes. A mesh in the first place stays there, so -9 keeps its position. Shadow items
        // alone do not start a sort.
        std::vector<std::pair<i32, float>> items;
        const char *expected;
    } cases[] = {
        {"scene run",
         {{0, 0}, {1, 0}, {2, 0}, {0x400, -5}, {0x400, -1}, {0x2000, -3}},
         "[0,1,2,0x400@-1,0x2000@-3,0x400@-5]"},
        {"first item a mesh", {{0x400, -9}, {0x400, -5}, {0x400, -1}}, "[0x400@-9,0x400@-1,0x400@-5]"},
        {"no mesh node", {{0, 0}, {1, 0}, {0x2000, -5}, {0x2000, -1}}, "[0,1,0x2000@-5,0x2000@-1]"},
        {"one item", {{0x400, -4}}, "[0x400@-4]"},
    };
    for (const Case &c : cases) {
        // Empties the render list, so the items of one case do not run into the next.
        renderSystem_ResetFrame();
        for (const auto &it : c.items)
            add(it.first, it.second);
        renderSystem_SortFrame();
        Lines lines = frame();
        // Ends the test before lines[1] is read from a log that is too short.
        ASSERT_GE(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[1], "DrawRenderList(pass=4,count=" + std::to_string(c.items.size()) + "," + c.expected + ")")
            << c.name;
    }
}

TEST(RenderSort, ItemsByDepthDescending)
{
    RenderItem items[3];
    memset(items, 0, sizeof items);
    const float depths[] = {-1, -5, -3};
    for (int i = 0; i < 3; i++) {
        items[i].depth = depths[i];
        // The starting index serves as a tag: the item of depth -3 began at index 2, so finding
        // kind 2 in the middle shows that whole items move, not just depths.
        items[i].kind = i; // travels with its item
    }
    // The second argument is the last item itself, not one past it: three items are passed as
    // items and items + 2.
    sort_ItemsByDepth(items, items + 2);
    EXPECT_EQ(items[0].depth, -1.0f);
    EXPECT_EQ(items[1].depth, -3.0f);
    EXPECT_EQ(items[2].depth, -5.0f);
    EXPECT_EQ(items[1].kind, 2);
}

// Pending polygons with materials of given first textures and blend classes.
struct PendingSet {
    // Holds at most eight polygons; fill does not check this. The render state keeps pointers into
    // these arrays, so the set must outlive the frame that uses them.
    Material materials[8];
    Polygon polygons[8];

    void fill(RenderState &rs, const std::vector<std::pair<u32, u32>> &textureBlend)
    {
        memset(materials, 0, sizeof materials);
        memset(polygons, 0, sizeof polygons);
        rs.pendingCount = 0;
        for (size_t i = 0; i < textureBlend.size(); i++) {
            materials[i].textures[0].handle = textureBlend[i].first;
            // Puts the class where the recording driver reads it back, so the pair {5, 3} appears
            // as "5/3" in the log.
            materials[i].flags = textureBlend[i].second << MATERIAL_BLEND_SHIFT;
            polygons[i].material = &materials[i];
            rs.pending[rs.pendingCount++] = &polygons[i];
        }
    }
};

TEST_F(RenderFrame, PendingPolygonsSortByTextureThenBlend)
{
    struct Case {
        const char *name;
        // Replaces the driver's whole flag word. In these cases either depth flag lets the sort
        // run, and with neither the queue order stays. Two polygons keep their order even with the
        // depth flag set.
        u32 driverFlags;
        std::vector<std::pair<u32, u32>> polygons;
        const char *expected;
    } cases[] = {
        // The blend sort decides: equal classes come out of its partition reversed.
        {"texture then blend", RENDER_FLAG_DEPTH, {{3, 0}, {1, 0}, {2, 0}}, "[3/0,2/0,1/0]"},
        {"blend classes", RENDER_FLAG_DEPTH_FROM_W, {{5, 3}, {6, 1}, {7, 2}, {8, 0}}, "[8/0,6/1,7/2,5/3]"},
        {"two stay in queue order", RENDER_FLAG_DEPTH, {{3, 2}, {1, 0}}, "[3/2,1/0]"},
        {"no depth flags", 0, {{5, 3}, {6, 1}, {7, 2}}, "[5/3,6/1,7/2]"},
    };
    // Static storage keeps the polygons alive while the state points at them; fill rewrites them
    // for each case.
    static PendingSet set;
    for (const Case &c : cases) {
        renderSystem_ResetFrame();
        g_renderState.driver->flags = c.driverFlags;
        set.fill(g_renderState, c.polygons);
        renderSystem_SortFrame();
        Lines lines = frame();
        // With an empty render list the frame logs exactly three lines, the flush being the middle
        // one.
        ASSERT_EQ(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[1], std::string("FlushQueue(0) pending=") + c.expected) << c.name;
    }
}

// ---- start-up, shutdown, reset --------------------------------------------

class RenderStartup : public ::testing::Test {
protected:
    // Unlike RenderFrame, this starts from a zeroed state with no plug-in loaded, so a test can
    // preset fields before it calls renderSystem_Init itself.
    void SetUp() override { rec_ResetRenderState(); }
    void TearDown() override { rec_ResetRenderState(); }
};

TEST_F(RenderStartup, DefaultsFillOnlyWhatTheCallerLeftZero)
{
    RenderState &rs = g_renderState;
    // These five fields stand for a caller's own choices and must come through unchanged; the
    // fields left at zero must receive the defaults checked below.
    rs.points.capacity = 4096;
    rs.lines.capacity = 2048;
    rs.lines.width = 2.5f;
    rs.pendingCapacity = 6000;
    rs.poolFormat = 0x21c2;
    ASSERT_EQ(renderSystem_Init(), 0);
    EXPECT_EQ(rs.initMarker, 0x1413u);
    EXPECT_STREQ(rs.banner, "Orq(tm) Gildane (SSE) 1.67.1413");
    EXPECT_EQ(rs.points.capacity, 4096u);
    EXPECT_EQ(rs.lines.capacity, 2048u);
    EXPECT_EQ(rs.pendingCapacity, 6000u);
    EXPECT_EQ(rs.poolFormat, 0x21c2u);
    EXPECT_EQ(rs.lines.width, 2.5f);
    EXPECT_EQ(rs.points.size, 1.0f);
    EXPECT_EQ(rs.renderCapacity, 512);
    EXPECT_EQ(rs.frameLightCapacity, 16u);
    EXPECT_EQ(rs.programLightCount, 4u);
    EXPECT_EQ(rs.materialCapacity, 512);
    EXPECT_EQ(rs.sortedCapacity, 4096u);
    EXPECT_EQ(rs.poolCapacity, 1024);
    EXPECT_EQ(rs.clipCapacity, 8192);
    EXPECT_EQ(rs.poolVertices, 9);
    EXPECT_EQ(rs.visibleCapacity, 512);
    EXPECT_EQ(rs.cache.capacity, 512u);
    EXPECT_EQ(rs.cache.count, 0u);
    // Masked, so the check covers these bits and says nothing about the others.
    EXPECT_EQ(rs.flags & 0x1e10u, 0x1e10u);
    EXPECT_EQ(rs.alphaRef, 8u);
    EXPECT_EQ(rs.textureQuality, 3u);
    EXPECT_EQ(rs.ticksPerSecond, 70u);
    EXPECT_EQ(rs.ambient[0], 51);
    EXPECT_EQ(rs.ambient[2], 51);
    EXPECT_EQ(rs.viewport.depthBits, 16);
    EXPECT_EQ(rs.viewport.stencilBits, 8);
    EXPECT_FLOAT_EQ(rs.projectorBias, 1.1f);
    EXPECT_EQ(rs.projectorRange, 4.0f);
    EXPECT_EQ(rs.projectorSoftness, 0.75f);
    EXPECT_EQ(rs.smallObjectSize, 2.0f);
    EXPECT_NE(rs.engineCallback, nullptr);
    rs.engineCallback(4, nullptr, 9, 0); // the empty hook takes a null text
    const float constants[] = {0, 1, 2, 0.5f};
    const float shininess[] = {1, 0, 1, 0.5f};
    EXPECT_EQ(memcmp(rs.constants[CONST_CONSTANTS], constants, sizeof constants), 0);
    EXPECT_EQ(memcmp(rs.constants[CONST_SHININESS], shininess, sizeof shininess), 0);
    EXPECT_EQ(CONST_FOG_COLOR, 39);
}

// Uses odd and uneven capacities, so an array that ends off a 16-byte boundary would push the next
// one out of alignment unless the layout pads between them.
TEST_F(RenderStartup, FrameBlockArraysAreAlignedAndLaidOut)
{
    RenderState &rs = g_renderState;
    rs.clipCapacity = 32767; // odd, as the application sets it
    rs.pendingCapacity = 6000;
    rs.poolCapacity = 6144;
    rs.materialCapacity = 6144;
    rs.visibleCapacity = 32;
    rs.poolFormat = 0x21c2;
    ASSERT_EQ(renderSystem_Init(), 0);
    auto aligned = [](const void *p, size_t a) { return ((uintptr_t)p % a) == 0; };
    EXPECT_TRUE(aligned(rs.renderList, 16));
    EXPECT_TRUE(aligned(rs.frameLightStates, 16));
    EXPECT_TRUE(aligned(rs.clipIn, 16));
    EXPECT_TRUE(aligned(rs.clipOut, 16));
    EXPECT_TRUE(aligned(rs.lines.positions, 16));
    EXPECT_TRUE(aligned(rs.points.positions, 16));
    EXPECT_TRUE(aligned(rs.visibleNodes, alignof(void *)));
    EXPECT_TRUE(aligned(rs.cache.entries, alignof(ResourceEntry)));
    EXPECT_TRUE(aligned(rs.lines.colours, 4));
    EXPECT_TRUE(aligned(rs.frameLights, alignof(void *)));
    // The fixed order: each array ends before the next begins.
    EXPECT_LE((const u8 *)(rs.renderList + rs.renderCapacity), (const u8 *)rs.frameLightStates);
    // Less-or-equal allows padding between arrays but no overlap.
    EXPECT_LE((const u8 *)(rs.clipIn + rs.clipCapacity), (const u8 *)rs.clipOut);
    EXPECT_LE((const u8 *)(rs.clipCodes + rs.clipCapacity), (const u8 *)rs.visibleNodes);
    EXPECT_LE((const u8 *)(rs.cache.entries + rs.cache.capacity), (const u8 *)rs.lines.colours);
    EXPECT_LT((const u8 *)rs.frameLights, (const u8 *)rs.pool[0].positions);
    // Every pool record is laid out on storage of its own, one after another.
    EXPECT_NE(rs.pool[0].positions, nullptr);
    // The pool has one record beyond its capacity: with 6144 set, index 6144 must also have
    // storage.
    EXPECT_NE(rs.pool[rs.poolCapacity].positions, nullptr);
    // Neighbouring records lie exactly one vertex block apart, so the block size has to come from
    // the same vertex count and format that the start-up used.
    EXPECT_EQ((const u8 *)rs.pool[1].positions - (const u8 *)rs.pool[0].positions,
              (ptrdiff_t)vertexFormat_Size(rs.poolVertices, 0x21c2));
    // Every array is writable end to end.
    memset(rs.clipCodes, 0xff, rs.clipCapacity);
    // One pointer more than visibleCapacity is written, 33 here, because the array has an extra
    // entry at its end.
    memset(rs.visibleNodes, 0, (rs.visibleCapacity + 1u) * sizeof(void *));
    memset(rs.cache.entries, 0, rs.cache.capacity * sizeof(ResourceEntry));
}

TEST_F(RenderStartup, TrigTablesHoldCosineAndArcCosine)
{
    ASSERT_EQ(renderSystem_Init(), 0);
    // One block holds two tables of 4096 floats. The first is the cosine over a full turn, so
    // entry 2048 is half a turn and gives -1. The second starts at 4096 and holds the arc cosine
    // of (i - 2048) / 2048 for its index i: entry 6144 is acos(0) and entry 8191 is acos(2047 /
    // 2048).
    const float *t = g_renderState.trigTables;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[2048], -1.0f);
    // Compared with a tolerance because a quarter turn is not exact in floating point, so its
    // cosine comes out near zero.
    EXPECT_NEAR(t[1024], 0.0f, 1e-7);
    EXPECT_EQ(t[512], (float)cos(512 * 2.0 * 3.14159265358979323846 / 4096));
    EXPECT_EQ(t[6144], (float)acos(0.0));
    EXPECT_EQ(t[4096], (float)acos(-1.0));
    EXPECT_EQ(t[8191], (float)acos(2047 / 2048.0));
}

TEST_F(RenderStartup, FreeIsSafeBeforeInitAndTwice)
{
    // The state is still all zeros here, so freeing must cope with null pointers and leave the
    // marker at zero.
    renderSystem_Free();
    EXPECT_EQ(g_renderState.initMarker, 0u);
    ASSERT_EQ(renderSystem_Init(), 0);
    renderSystem_Free();
    EXPECT_EQ(g_renderState.initMarker, 0u);
    // The pointers must be null after the first free, so that the second one finds nothing left to
    // release.
    EXPECT_EQ(g_renderState.trigTables, nullptr);
    EXPECT_EQ(g_renderState.renderList, nullptr);
    renderSystem_Free();
    EXPECT_EQ(g_renderState.initMarker, 0u);
}

void *ORQ_CALL failingAlloc(u32) { return nullptr; }

TEST_F(RenderStartup, AFailedFrameAllocationLeavesItStopped)
{
    // A copy with one replaced function, so the shared memory interface itself is not changed.
    MemoryInterface failing = *g_sys.memory;
    failing.Alloc = failingAlloc;
    MemoryInterface *saved = g_sys.memory;
    g_sys.memory = &failing;
    const i32 result = renderSystem_Init();
    // Restored before the checks, since the later cleanup and other tests need the working
    // allocator.
    g_sys.memory = saved;
    EXPECT_EQ(result, -1);
    // The marker stays zero after a failure, which distinguishes a stopped system from a running
    // one.
    EXPECT_EQ(g_renderState.initMarker, 0u);
    EXPECT_EQ(g_renderState.renderCapacity, 512); // the defaults were already given
    renderSystem_Free();
}

TEST_F(RenderStartup, ResetKeepsLightsAndNodesUnlessAskedToo)
{
    ASSERT_EQ(renderSystem_Init(), 0);
    RenderState &rs = g_renderState;
    // Sets nonzero counts by hand, so each zero found later comes from the reset.
    rs.pendingCount = rs.sortedCount = 3;
    rs.poolUsed = rs.materialCount = rs.renderCount = 4;
    rs.lines.count = rs.points.count = 5;
    rs.shadowItemCount = rs.stencilMarkCount = 6;
    rs.frameLightCount = 2;
    rs.visibleCount = 7;
    rs.flags |= RENDER_FRAME_DRAWN;
    renderSystem_ResetFrame();
    EXPECT_EQ(rs.pendingCount + rs.sortedCount + rs.poolUsed + rs.materialCount + rs.renderCount + rs.lines.count +
                  rs.points.count + rs.shadowItemCount + rs.stencilMarkCount,
              0u);
    EXPECT_FALSE(rs.flags & RENDER_FRAME_DRAWN);
    // The plain reset leaves the lights and visible nodes at 2 and 7; the wider one below clears
    // these as well.
    EXPECT_EQ(rs.frameLightCount, 2u);
    EXPECT_EQ(rs.visibleCount, 7);
    renderSystem_ResetFrameAndLights();
    EXPECT_EQ(rs.frameLightCount, 0u);
    EXPECT_EQ(rs.visibleCount, 0);
}

} // namespace
