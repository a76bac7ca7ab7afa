// Vertex-format sizes, polygon layout and arrays, face formats, the frame
// pool, device coordinates and frame_AddPolygon.
#include "maths_fixture.h"
#include "material.h"
#include "memory_interface.h"
#include "polygon.h"

#include <vector>

namespace {

using PolygonTest = RenderFixture;

constexpr u32 P = sizeof(void *);

// Works for a `to` that is not a power of two, but `to` must not be 0. An exact multiple stays put
// (216 to 8 gives 216), while 340 to 8 gives 344.
u32 roundUp(u32 v, u32 to) { return (v + to - 1) / to * to; }

TEST_F(PolygonTest, VertexFormatSizes)
{
    // Row {9, 0x21c2} adds up as 144 bytes of positions, 72 of colours, 8 for the set list, 72 of
    // coordinates and 36 of indices, 332 in all. The list has one pointer more than there are
    // sets, for its closing null.
    struct Case {
        u32 n, format, i686; // the 32-bit size
        u32 sets;            // texture sets, for the pointer-size term
    } cases[] = {
        {4, 0x2, 64, 0},     {4, 0x42, 80, 0},    {4, 0xc2, 96, 0},
        {4, 0x182, 104, 1},  {4, 0x2000, 16, 0},  {4, 0x80, 0, 0},
        {9, 0x66c2, 712, 6}, {9, 0x21c2, 332, 1}, {3, 0x142, 48 + 12 + 24 + 8, 1},
    };
    // With 8-byte pointers the 332-byte row becomes 332 - 8 + 16 = 340, then 344 after rounding.
    // Rows without sets have no pointers to swap and are only rounded.
    for (const Case &c : cases) {
        // The 32-bit size with 4-byte pointers replaced by this build's.
        const u32 want = c.sets ? roundUp(c.i686 - 4 * (c.sets + 1) + P * (c.sets + 1), P) : roundUp(c.i686, P);
        EXPECT_EQ(vertexFormat_Size(c.n, c.format), want) << std::hex << c.format;
        if (P == 4) {
            EXPECT_EQ(vertexFormat_Size(c.n, c.format), c.i686) << std::hex << c.format;
        }
    }
}

TEST_F(PolygonTest, LayoutOnGivenStoragePlacesTheArraysInOrder)
{
    alignas(16) u8 block[1024];
    Material material = {};
    Polygon p = {};
    p.material = &material;
    // Flag 0x200 and the material must survive the layout, while the two stale pointers set next
    // must come back null.
    p.flags = 0x200;
    p.meshPositions = reinterpret_cast<float(*)[4]>(block);
    p.extra = block;
    const u32 size = polygon_Layout(&p, 9, 0x21c2, block);
    EXPECT_EQ(size, vertexFormat_Size(9, 0x21c2));
    EXPECT_EQ(p.count, 9);
    // POLYGON_OWN_STORAGE is set when the block was passed in and clear when the layout allocated
    // it. polygon_FreeStorage relies on that difference.
    EXPECT_EQ(p.flags, 0x200 | POLYGON_LAID_OUT | POLYGON_OWN_STORAGE | POLYGON_SPECULAR_BANK);
    EXPECT_EQ(p.material, &material);
    EXPECT_EQ(p.meshPositions, nullptr);
    EXPECT_EQ(p.extra, nullptr);
    EXPECT_EQ((u8 *)p.positions, block);
    // 144 is 9 positions of 16 bytes. Two colour banks of 9 * 4 bytes follow, so the set list
    // starts at 216, already a multiple of either pointer size.
    EXPECT_EQ((u8 *)p.colours, block + 144);
    const u32 setList = roundUp(144 + 72, P);
    EXPECT_EQ((u8 *)p.uvSets, block + setList);
    // The list takes two pointers, one for the set and one for the null that ends it. With 8-byte
    // pointers the coordinates start at 232 and the indices at 304.
    EXPECT_EQ((u8 *)p.uvSets[0], block + setList + 2 * P);
    EXPECT_EQ(p.uvSets[1], nullptr);
    EXPECT_EQ((u8 *)p.indices, block + setList + 2 * P + 72);

    // Without the optional arrays: only positions, nothing else.
    Polygon q = {};
    // The specular bit without the diffuse bit reserves no colour array at all, so the bank flag
    // must stay clear too.
    polygon_Layout(&q, 4, FVF_XYZ | FVF_SPECULAR, block);
    EXPECT_EQ(q.colours, nullptr);
    EXPECT_EQ(q.uvSets, nullptr);
    EXPECT_EQ(q.indices, nullptr);
    EXPECT_EQ(q.flags & POLYGON_SPECULAR_BANK, 0);
}

// A memory interface that forwards to the current one and records the
// blocks it hands out and takes back.
struct CountingMemory {
    // Static because the interface's Alloc and Free take no context argument through which an
    // object could be reached.
    static MemoryInterface *inner;
    static std::vector<void *> allocated, freed;
    static void *ORQ_CALL alloc(u32 size)
    {
        void *p = inner->Alloc(size);
        allocated.push_back(p);
        return p;
    }
    static void ORQ_CALL release(void *p)
    {
        freed.push_back(p);
        inner->Free(p);
    }
};
MemoryInterface *CountingMemory::inner;
std::vector<void *> CountingMemory::allocated, CountingMemory::freed;

TEST_F(PolygonTest, AllocatedStorageIsFreedGivenStorageIsNot)
{
    // A copy, so that the other entries keep working and only these two functions are replaced.
    MemoryInterface counting = *g_sys.memory;
    counting.Alloc = CountingMemory::alloc;
    counting.Free = CountingMemory::release;
    // Must be saved before g_sys.memory is redirected; otherwise the forwarding functions would
    // call themselves without end.
    CountingMemory::inner = g_sys.memory;
    CountingMemory::allocated.clear();
    CountingMemory::freed.clear();
    g_sys.memory = &counting;

    Polygon p = {};
    // If the layout left this flag standing, polygon_FreeStorage would take the block for given
    // storage and never release it.
    p.flags = POLYGON_OWN_STORAGE; // left over from an earlier layout
    const u32 size = polygon_Layout(&p, 4, 0x142, nullptr);
    EXPECT_EQ(size, vertexFormat_Size(4, 0x142));
    ASSERT_EQ(CountingMemory::allocated.size(), 1u);
    // All arrays share one allocation that starts with the positions, so that pointer is also the
    // one to free.
    EXPECT_EQ((void *)p.positions, CountingMemory::allocated[0]);
    EXPECT_EQ(p.flags & (POLYGON_LAID_OUT | POLYGON_OWN_STORAGE), POLYGON_LAID_OUT);
    EXPECT_EQ(polygon_FreeStorage(&p), 1);
    EXPECT_EQ(p.positions, nullptr);
    ASSERT_EQ(CountingMemory::freed.size(), 1u);
    EXPECT_EQ(CountingMemory::freed[0], CountingMemory::allocated[0]);

    // A pool record (given storage) keeps its block.
    Polygon *pooled = &rs.pool[0];
    float(*positions)[4] = pooled->positions;
    // The result is 1 here as well, so it does not tell whether anything was released.
    EXPECT_EQ(polygon_FreeStorage(pooled), 1);
    EXPECT_EQ(pooled->positions, positions);
    EXPECT_EQ(CountingMemory::freed.size(), 1u);
    g_sys.memory = CountingMemory::inner;
}

TEST_F(PolygonTest, CreateArrayLaysEachRecordOnItsOwnSlice)
{
    // One allocation holds the three records and then three slices of vertex storage. A slice is
    // 120 bytes with 4-byte pointers and 128 with 8-byte ones.
    Polygon *array = polygon_CreateArray(3, 4, 0x142);
    ASSERT_NE(array, nullptr);
    const u32 slice = vertexFormat_Size(4, 0x142);
    u8 *storage = reinterpret_cast<u8 *>(array + 3);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ((u8 *)array[i].positions, storage + i * slice) << i;
        EXPECT_EQ(array[i].count, 4);
        EXPECT_EQ(array[i].flags, POLYGON_LAID_OUT | POLYGON_OWN_STORAGE);
        EXPECT_NE(array[i].uvSets, nullptr);
    }
    // One call releases records and slices together; the slices must not be freed one by one,
    // which is why each record is flagged as having given storage.
    g_sys.memory->Free(array);
}

TEST_F(PolygonTest, FaceFormatsAndTheirStorage)
{
    Material lit = {}, plain = {};
    lit.flags = 0x4 | 0x40; // shade mode 2, two texture stages
    plain.flags = 0x20;     // one stage, unlit
    EXPECT_EQ(material_UvFormat(&lit), 0x200u);
    EXPECT_EQ(material_UvFormat(&plain), 0x100u);
    u32 indices[4];
    float pos[4][4];
    Polygon faces[2] = {};
    faces[0].count = 4, faces[0].material = &lit, faces[0].indices = indices, faces[0].positions = pos;
    faces[1].count = 3, faces[1].material = &plain, faces[1].indices = indices;
    // The position and index bits follow from the pointers being set, the colour bits from the lit
    // material, although `colours` itself is null.
    EXPECT_EQ(polygon_FaceFormat(&faces[0]), 0x200u | FVF_XYZ | FVF_INDEX | FVF_DIFFUSE | FVF_SPECULAR);
    EXPECT_EQ(polygon_FaceFormat(&faces[1]), 0x100u | FVF_INDEX);

    // With a renderer: indices only, plus the sets for meshes with 0x100 and not 0x80.
    EXPECT_EQ(polygon_FaceStorageSize(faces, 2, 0, 1), vertexFormat_Size(4, 0x2000) + vertexFormat_Size(3, 0x2000));
    // Each face is rounded on its own before adding. With 8-byte pointers that is 104 + 56 = 160
    // bytes.
    EXPECT_EQ(polygon_FaceStorageSize(faces, 2, 0x100, 1), vertexFormat_Size(4, 0x2200) + vertexFormat_Size(3, 0x2100));
    EXPECT_EQ(polygon_FaceStorageSize(faces, 2, 0x180, 1), vertexFormat_Size(4, 0x2000) + vertexFormat_Size(3, 0x2000));
    // Without one: positions, indices, sets and (lit) colours.
    EXPECT_EQ(polygon_FaceStorageSize(faces, 2, 0, 0), vertexFormat_Size(4, 0x22c2) + vertexFormat_Size(3, 0x2102));
}

TEST_F(PolygonTest, DeviceCoordinatesOfTheViewportRectangle)
{
    alignas(16) u8 block[256];
    Polygon p = {};
    polygon_Layout(&p, 4, FVF_XYZ, block);
    // The rectangle is inclusive, so pixel 639 maps to 1 and the centre is 319.5, not 320. The
    // third and fourth components pass through unchanged.
    const float pts[4][4] = {{0, 0, -3, 0.5f}, {639, 479, -3, 0.5f}, {319.5f, 239.5f, 0, 0}, {0, 479, 0, 0}};
    memcpy(p.positions, pts, sizeof pts);
    polygon_ToDeviceCoords(&p);
    expectVec(p.positions[0], {-1, 1, -3, 0.5f}, 1e-6f, "top left");
    expectVec(p.positions[1], {1, -1}, 1e-6f, "bottom right");
    expectVec(p.positions[2], {0, 0}, 1e-6f, "centre");

    // OpenGL's device y runs upwards.
    RenderDriver gl = {};
    gl.rendererKind = RENDERER_OPENGL;
    rs.driver = &gl;
    // The conversion works in place, so the pixel coordinates have to be loaded again.
    memcpy(p.positions, pts, sizeof pts);
    polygon_ToDeviceCoords(&p);
    rs.driver = nullptr;
    expectVec(p.positions[0], {-1, -1}, 1e-6f, "GL top left");
    expectVec(p.positions[3], {-1, 1}, 1e-6f, "GL bottom left");
}

TEST_F(PolygonTest, AddPolygonQueuesTheCallersRecordOrAPooledCopy)
{
    alignas(16) u8 block[512];
    Material m = {};
    m.flags = 0x20;
    memcpy(m.name, "plain", 6);
    Polygon p = {};
    polygon_Layout(&p, 4, FVF_XYZ | FVF_TEX1, block);
    p.material = &m;
    for (int i = 0; i < 4; ++i) {
        p.positions[i][0] = (float)(10 * i);
        p.uvSets[0][i][0] = (float)i;
    }
    // With 0 the queue holds the caller's own pointer, so the record must stay alive as long as it
    // is queued.
    EXPECT_EQ(frame_AddPolygon(&p, 0), &p);
    ASSERT_EQ(rs.pendingCount, 1u);
    EXPECT_EQ(rs.pending[0], &p);

    // The 4 selects copying and is not a vertex count; the oversized record below passes the same
    // value.
    Polygon *copy = frame_AddPolygon(&p, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, &rs.pool[0]);
    EXPECT_EQ(rs.pending[1], copy);
    EXPECT_EQ(copy->count, 4);
    EXPECT_EQ(copy->material, &rs.materialScratch[0]);
    EXPECT_EQ(memcmp(copy->material, &m, sizeof m), 0);
    EXPECT_EQ(copy->positions[3][0], 30.0f);
    EXPECT_EQ(copy->uvSets[0][2][0], 2.0f);
    // The same material again shares the scratch record; a changed one does not.
    Polygon *again = frame_AddPolygon(&p, 4);
    EXPECT_EQ(again->material, &rs.materialScratch[0]);
    EXPECT_EQ(rs.materialCount, 1);
    // The address of `m` stays the same and only its content changes, so sharing has to be decided
    // by content.
    m.opacity = 7;
    Polygon *changed = frame_AddPolygon(&p, 4);
    EXPECT_EQ(changed->material, &rs.materialScratch[1]);
    EXPECT_EQ(rs.materialCount, 2);

    // More vertices than a pool record holds: not copied, not queued.
    alignas(16) u8 bigBlock[1024];
    // The block has room for 64 bare positions, so this needs rs.poolVertices to be at most 63.
    Polygon big = {};
    polygon_Layout(&big, rs.poolVertices + 1, FVF_XYZ, bigBlock);
    const u32 pending = rs.pendingCount;
    const u16 used = rs.poolUsed;
    EXPECT_EQ(frame_AddPolygon(&big, 4), nullptr);
    EXPECT_EQ(rs.pendingCount, pending);
    // A refused polygon must not use up a pool record either.
    EXPECT_EQ(rs.poolUsed, used);
}

// SetUp copies these values into the render state before renderSystem_Init; the fields left at 0
// get their defaults.
class SmallPoolTest : public RenderFixture {
    RenderCapacities capacities() const override
    {
        RenderCapacities c;
        c.poolCapacity = 4;
        c.pendingCapacity = 2;
        return c;
    }
};

TEST_F(SmallPoolTest, PoolHandsOutAllButTheLastRecordThenReusesRejectedOnes)
{
    EXPECT_EQ(polygonPool_Get(), &rs.pool[0]);
    EXPECT_EQ(polygonPool_Get(), &rs.pool[1]);
    EXPECT_EQ(polygonPool_Get(), &rs.pool[2]);
    EXPECT_EQ(polygonPool_Get(), nullptr);
    EXPECT_EQ(rs.poolUsed, 3);
    // A rejected record becomes available once the fresh ones have run out. Handing it out clears
    // the flag, so the next request finds nothing, and poolUsed stays at 3.
    rs.pool[1].flags |= POLYGON_REJECTED;
    Polygon *again = polygonPool_Get();
    EXPECT_EQ(again, &rs.pool[1]);
    EXPECT_EQ(again->flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(polygonPool_Get(), nullptr);
    EXPECT_EQ(rs.poolUsed, 3);
}

TEST_F(SmallPoolTest, AFullPendingListDropsSilently)
{
    Polygon a = {}, b = {}, c = {};
    EXPECT_EQ(frame_AddPolygon(&a, 0), &a);
    EXPECT_EQ(frame_AddPolygon(&b, 0), &b);
    // The third record is returned as if it had been queued; only pendingCount shows that it was
    // dropped.
    EXPECT_EQ(frame_AddPolygon(&c, 0), &c);
    EXPECT_EQ(rs.pendingCount, 2u);
    EXPECT_EQ(rs.pending[1], &b);
    // A pooled copy with the pool exhausted queues nothing.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(polygonPool_Get(), nullptr);
    alignas(16) u8 block[128];
    polygon_Layout(&a, 3, FVF_XYZ, block);
    // The loop took all three records that a pool of 4 gives out and none is marked rejected, so
    // there is nothing to copy into.
    EXPECT_EQ(frame_AddPolygon(&a, 4), nullptr);
}

} // namespace
