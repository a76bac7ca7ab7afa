// The near-plane and screen clippers: results, interpolation of every
// attribute, pool handling, the vertex capacity, and randomised checks
// that results stay inside and keep the area inside.
#include "maths_fixture.h"
#include "material.h"
#include "polygon.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using ClipTest = RenderFixture;

// Both colour flags are set, so the colour array holds a diffuse bank followed by a specular bank.
// TestPolygon::specular depends on that order.
constexpr u32 kFormat = FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1 | FVF_INDEX;

// A caller's polygon of up to 8 vertices with its own storage.
struct TestPolygon {
    // The layout points p's arrays into this block, and p.material points at the member below. A
    // copied TestPolygon would therefore still refer to the original object's storage, so the
    // tests build each one in place and pass it by reference.
    alignas(16) u8 block[1024];
    Polygon p = {};
    Material material = {};
    TestPolygon(u32 n, u32 materialFlags)
    {
        polygon_Layout(&p, n, kFormat, block);
        material.flags = materialFlags;
        p.material = &material;
    }
    u32 &diffuse(u32 i) { return p.colours[i]; }
    // The second bank starts straight after count colours, so its offset depends on the polygon: a
    // triangle's specular(0) is colours[3], while a clipped quad's is colours[4]. That is why the
    // tests read results at colours[4 + i].
    u32 &specular(u32 i) { return p.colours[p.count + i]; }
};

// Near-clip input: view-space points go through the batch transformer
// (identity camera) into clipIn/clipOut slots 0.., and the polygon holds
// screen x, y, view z and the depth term, with indices naming the slots.
void setNearInput(RenderState &rs, TestPolygon &t, const float (*view)[3], u32 n)
{
    // Room for eight points at most, and n is not checked. The array is local, so the batch has to
    // run before this function returns.
    alignas(16) float src[8][4] = {};
    for (u32 i = 0; i < n; ++i)
        src[i][0] = view[i][0], src[i][1] = view[i][1], src[i][2] = view[i][2];
    clip_SetAuxBuffer(src, 1);
    clip_SetBuffer(rs.clipIn, 1);
    clip_SetBuffer(rs.clipOut, 2);
    clip_TransformBatch(0, (i32)n, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    const Viewport &vp = rs.viewport;
    for (u32 i = 0; i < n; ++i) {
        float *p = t.p.positions[i];
        p[0] = rs.clipOut[i][0], p[1] = rs.clipOut[i][1], p[2] = view[i][2];
        // Needs a z other than zero. The clipper is expected to produce this same term for the
        // points it creates, which comes to 1.0 where z equals nearZ.
        p[3] = (1.0f / view[i][2]) * vp.depthScale + vp.depthOffset;
        t.p.indices[i] = i;
    }
}

// Fills the positions directly, without the transformer or the indices. The fourth value is a
// fixed 0.5 rather than a term derived from z, so a vertex that was copied can be told from one
// that was cut and had its depth term recomputed.
void setScreenInput(TestPolygon &t, const float (*pts)[3], u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        float *p = t.p.positions[i];
        p[0] = pts[i][0], p[1] = pts[i][1], p[2] = pts[i][2], p[3] = 0.5f;
    }
}

// Twice the signed area of a polygon in two chosen coordinates.
double signedArea2(const std::vector<std::array<double, 2>> &v)
{
    // Shoelace sum with j trailing i by one, starting at the last vertex to close the loop. The
    // square (0,0), (1,0), (1,1), (0,1) adds 0 + 0 + 1 + 1 = 2, twice its area; the reverse order
    // gives -2. With no vertices the loop does not run and the result is 0.
    double a = 0;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++)
        a += v[j][0] * v[i][1] - v[i][0] * v[j][1];
    return a;
}

// Inside a convex polygon (either winding) with a margin: +1 inside by more
// than the margin, -1 outside by more, 0 too close to call.
int convexSide(const std::vector<std::array<double, 2>> &v, double x, double y, double margin)
{
    // The cross product of an edge with the vector to the point is positive on one side only, and
    // which side is inside depends on the winding. Multiplying by orient makes d a distance that
    // is positive inside for both windings.
    const double orient = signedArea2(v) >= 0 ? 1.0 : -1.0;
    double worst = 1e30;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        const double ex = v[i][0] - v[j][0], ey = v[i][1] - v[j][1];
        const double len = sqrt(ex * ex + ey * ey);
        // Two equal neighbours give an edge without direction and a division by zero below. The
        // remaining edges decide, so the polygon needs at least one edge of non-zero length.
        if (len == 0)
            continue;
        const double d = orient * (ex * (y - v[j][1]) - ey * (x - v[j][0])) / len;
        worst = std::min(worst, d);
    }
    // The smallest distance decides, because a point has to be inside all edges. For a square from
    // 0 to 10 and a margin of 0.01, the point (5, 10.005) has worst = -0.005 and gives 0, so the
    // caller can skip it.
    return worst > margin ? 1 : worst < -margin ? -1 : 0;
}

std::vector<std::array<double, 2>> screenPoints(const Polygon *p)
{
    std::vector<std::array<double, 2>> v;
    for (u32 i = 0; i < p->count; ++i)
        v.push_back({p->positions[i][0], p->positions[i][1]});
    return v;
}

// View z is negative ahead of the eye, so a point is in front when its z is below nearZ. Here even
// the nearest vertex, at -1.5, qualifies, and the caller's own polygon must come back without a
// pool record being used.
TEST_F(ClipTest, NearClipLeavesPolygonsInFrontAlone)
{
    TestPolygon t(3, 0x4 | 0x20);
    const float view[3][3] = {{0, 0, -5}, {2, 0, -5}, {0, 2, -1.5f}};
    setNearInput(rs, t, view, 3);
    EXPECT_EQ(polygon_ClipNear(&t.p), &t.p);
    EXPECT_EQ(t.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(rs.poolUsed, 0);
}

TEST_F(ClipTest, NearClipOfOneVertexBehindGivesAQuadWithEveryAttribute)
{
    TestPolygon t(3, 0x4 | 0x20); // shade bits 4: colours copied and interpolated; one set
    // Set on the input so that the flag check on the result proves the clipper clears it: the
    // clipped vertices come out in fan order, not strip order.
    t.p.flags |= POLYGON_STRIP;
    const float view[3][3] = {{0, 0, -5}, {2, 0, -5}, {0, 2, 0.5f}};
    setNearInput(rs, t, view, 3);
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    memcpy(t.p.uvSets[0], uv, sizeof uv);
    // Vertices 0 and 2 have four equal bytes, so an interpolated colour reads the same in each
    // channel. Vertex 1 has different bytes, which shows that a copied colour keeps its byte
    // order.
    t.diffuse(0) = 0x00000000, t.diffuse(1) = 0x10203040, t.diffuse(2) = 0xc8c8c8c8;
    t.specular(0) = 0x64646464, t.specular(1) = 0x01020304, t.specular(2) = 0x00000000;

    Polygon *r = polygon_ClipNear(&t.p);
    ASSERT_EQ(r, &rs.pool[0]);
    EXPECT_EQ(r->flags & (POLYGON_REJECTED | POLYGON_STRIP), 0);
    ASSERT_EQ(r->count, 4);
    const Viewport &vp = rs.viewport;
    // Edge 0 -> 2 runs from z = -5 to z = 0.5, a span of 5.5, and meets the near plane at -1 after
    // 4 of it: t = 0.727. Edge 1 -> 2 has the same depths, so the same t serves both cuts.
    const float nearZ = vp.nearZ, t02 = 4.0f / 5.5f;
    // Entering edge 2 -> 0: the point from vertex 0 towards 2, then vertex 0;
    // vertex 1; leaving edge 1 -> 2.
    expectVec(r->positions[0], {vp.xCentre, 2 * t02 * vp.yScale / nearZ + vp.yCentre, nearZ, 1.0f}, 1e-3f, "I02");
    // Surviving vertices are copied, not recomputed, so the tolerance is zero for all four values
    // including the depth term.
    expectVec(r->positions[1], {t.p.positions[0][0], t.p.positions[0][1], -5.0f, t.p.positions[0][3]}, 0.0f, "V0");
    expectVec(r->positions[2], {t.p.positions[1][0], t.p.positions[1][1], -5.0f, t.p.positions[1][3]}, 0.0f, "V1");
    expectVec(r->positions[3],
              {(2 - 2 * t02) * vp.xScale / nearZ + vp.xCentre, 2 * t02 * vp.yScale / nearZ + vp.yCentre, nearZ, 1.0f},
              1e-3f, "I12");
    expectVec(r->uvSets[0][0], {t02, t02}, 1e-6f, "uv I02");
    expectVec(r->uvSets[0][2], {1, 0}, 0.0f, "uv V1");
    expectVec(r->uvSets[0][3], {1, t02}, 1e-6f, "uv I12");
    // Bytes interpolated and truncated: 200·t = 145.45 -> 0x91, 100 - 100·t -> 27.
    EXPECT_EQ(r->colours[0], 0x91919191u);
    EXPECT_EQ(r->colours[1], 0x00000000u);
    EXPECT_EQ(r->colours[2], 0x10203040u);
    // The specular bank now starts at index 4.
    EXPECT_EQ(r->colours[4 + 0], 0x1b1b1b1bu);
    EXPECT_EQ(r->colours[4 + 1], 0x64646464u);
    EXPECT_EQ(r->colours[4 + 2], 0x01020304u);
}

TEST_F(ClipTest, NearClipOfTwoBehindGivesATriangleAndOfAllBehindRejects)
{
    TestPolygon t(3, 0x20);
    const float two[3][3] = {{0, 0, -5}, {2, 0, 0.5f}, {0, 2, 0.5f}};
    setNearInput(rs, t, two, 3);
    Polygon *r = polygon_ClipNear(&t.p);
    ASSERT_NE(r, &t.p);
    EXPECT_EQ(r->count, 3);
    // No tolerance is allowed here: a cut point whose z was rounded to slightly above nearZ would
    // fail.
    for (u32 i = 0; i < 3; ++i)
        EXPECT_LE(r->positions[i][2], rs.viewport.nearZ);

    TestPolygon behind(3, 0x20);
    const float all[3][3] = {{0, 0, 1}, {2, 0, 0.5f}, {0, 2, 0.5f}};
    setNearInput(rs, behind, all, 3);
    // Already above zero, because the clip of t keeps its record. Comparing with this value shows
    // that the rejected polygon took nothing in the end.
    const u16 used = rs.poolUsed;
    EXPECT_EQ(polygon_ClipNear(&behind.p), &behind.p);
    EXPECT_NE(behind.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(rs.poolUsed, used); // the record went back to the pool

    // A polygon that could outgrow a pool record after clipping is rejected whole.
    TestPolygon big(8, 0x20);
    // The eight points form a convex ring with one vertex behind the plane. Seven survive and the
    // two cut edges add two points, giving the nine checked below.
    float many[9][3];
    for (int i = 0; i < 8; ++i)
        many[i][0] = cosf(i * 0.785f), many[i][1] = sinf(i * 0.785f), many[i][2] = i == 0 ? 1.0f : -3.0f;
    setNearInput(rs, big, many, 8);
    Polygon *nine = polygon_ClipNear(&big.p); // 8 + 1 vertices fit records of 9...
    ASSERT_NE(nine, &big.p);
    EXPECT_EQ(nine->count, 9);
    rs.poolVertices = 8;
    // Starts the second clip with nothing but the laid-out bit, so a rejected bit found afterwards
    // must come from that clip.
    big.p.flags = POLYGON_LAID_OUT;
    EXPECT_EQ(polygon_ClipNear(&big.p), &big.p); // ...not records of 8
    EXPECT_NE(big.p.flags & POLYGON_REJECTED, 0);
    rs.poolVertices = 9;
}

TEST_F(ClipTest, NearClipRejectsAResultThatWouldOutgrowThePoolRecord)
{
    // Eight vertices alternating in front of and behind the near plane: each
    // one behind becomes two on the plane, twelve in all for records of nine.
    TestPolygon t(8, 0x20);
    float star[8][3];
    for (int i = 0; i < 8; ++i)
        star[i][0] = cosf(i * 0.785f), star[i][1] = sinf(i * 0.785f), star[i][2] = (i & 1) ? 0.5f : -3.0f;
    setNearInput(rs, t, star, 8);
    // This is the record the clip would use. Filling its colours with a marker shows any position
    // written past the ninth, since such a write would land in the banks.
    Polygon *rec = &rs.pool[0];
    const u32 colours = 2 * rs.poolVertices; // the banks that follow the positions
    for (u32 i = 0; i < colours; ++i)
        rec->colours[i] = 0xdeadbeef;
    EXPECT_EQ(polygon_ClipNear(&t.p), &t.p);
    EXPECT_NE(t.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(rs.poolUsed, 0);
    for (u32 i = 0; i < colours; ++i)
        EXPECT_EQ(rec->colours[i], 0xdeadbeefu) << i;
}

TEST_F(ClipTest, ScreenClipLeavesInsidePolygonsAloneUpToOnePixelPastTheEdge)
{
    TestPolygon t(3, 0x20);
    const float inside[3][3] = {{0, 0, -1}, {640, 100, -1}, {300, 480, -1}}; // x1 + 1, y1 + 1
    setScreenInput(t, inside, 3);
    EXPECT_EQ(polygon_ClipScreen(&t.p), &t.p);
    EXPECT_EQ(t.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(rs.poolUsed, 0);

    // The rectangle ends at 639 and the clipper allows one pixel more, so 640 above was still
    // inside while 640.5 is out. One vertex outside becomes two on the edge, making four.
    const float over[3][3] = {{100, 100, -1}, {640.5f, 200, -1}, {100, 300, -1}};
    setScreenInput(t, over, 3);
    Polygon *r = polygon_ClipScreen(&t.p);
    ASSERT_NE(r, &t.p);
    EXPECT_EQ(t.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(r->count, 4);
    for (u32 i = 0; i < r->count; ++i)
        EXPECT_LE(r->positions[i][0], 640.0f);
}

TEST_F(ClipTest, ScreenClipOfACornerGivesAPentagon)
{
    TestPolygon t(4, 0x20);
    // Cutting at x = 640 gives (640, 447.7) and (640, 516) in place of the third vertex. Cutting
    // that at y = 480 removes (640, 516) and (600, 500) and adds (640, 480) and (595, 480). Two
    // original vertices and three new ones remain.
    const float quad[4][3] = {{580, 420, -1}, {635, 440, -1}, {700, 540, -1}, {600, 500, -1}};
    setScreenInput(t, quad, 4);
    Polygon *r = polygon_ClipScreen(&t.p);
    ASSERT_EQ(r, &rs.pool[0]);
    ASSERT_EQ(r->count, 5);
    bool corner = false;
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_LE(r->positions[i][0], 640.0f);
        EXPECT_LE(r->positions[i][1], 480.0f);
        // The corner of the rectangle lies on no input edge. It can only appear if the second cut
        // works on the output of the first.
        corner |= fabsf(r->positions[i][0] - 640.0f) < 1e-3f && fabsf(r->positions[i][1] - 480.0f) < 1e-3f;
    }
    EXPECT_TRUE(corner);
}

TEST_F(ClipTest, ScreenClipInterpolatesDepthTexturesPerspectiveCorrectlyAndBothColourBanks)
{
    TestPolygon t(3, 0x10 | 0x4 | 0x20);
    // Depths of -2 and -8 make the perspective visible: half way along the cut edges u is 0.2,
    // where plain screen-space interpolation would give 0.5.
    const float tri[3][3] = {{-100, 100, -2}, {100, 100, -8}, {100, 200, -8}};
    setScreenInput(t, tri, 3);
    const float uv[3][2] = {{0, 0}, {1, 1}, {1, 1}};
    memcpy(t.p.uvSets[0], uv, sizeof uv);
    t.diffuse(0) = 0x00000000, t.diffuse(1) = 0x11111111, t.diffuse(2) = 0xfefefefe;
    t.specular(0) = 0x80808080, t.specular(1) = 0x22222222, t.specular(2) = 0x00000000;

    Polygon *r = polygon_ClipScreen(&t.p);
    ASSERT_NE(r, &t.p);
    ASSERT_EQ(r->count, 4);
    // Left edge cuts 2 -> 0 and 0 -> 1 half way in x; 1/z is interpolated:
    // 1/z = -1/8 + (-1/2 + 1/8)·0.5, z = -3.2; u = z·(1/-8 + (0 + 1/8)·0.5) = 0.2.
    const Viewport &vp = rs.viewport;
    // The depth term of a cut vertex is recomputed from its new z. Interpolating the inputs
    // instead would give 0.5, the value that vertex 1 keeps.
    const float w = (1.0f / -3.2f) * vp.depthScale + vp.depthOffset;
    expectVec(r->positions[0], {0, 150, -3.2f, w}, 1e-4f, "from 2 to 0");
    expectVec(r->positions[1], {0, 100, -3.2f, w}, 1e-4f, "from 1 to 0");
    expectVec(r->positions[2], {100, 100, -8, 0.5f}, 0.0f, "vertex 1");
    expectVec(r->uvSets[0][0], {0.2f, 0.2f}, 1e-6f, "perspective uv");
    expectVec(r->uvSets[0][1], {0.2f, 0.2f}, 1e-6f, "perspective uv");
    // Colours: linear in t = 0.5, truncated: 254/2 = 127, 128/2 = 64, 0x11/2 = 8, 0x22 + (0x80 - 0x22)/2 = 81.
    EXPECT_EQ(r->colours[0], 0x7f7f7f7fu);
    EXPECT_EQ(r->colours[1], 0x08080808u);
    EXPECT_EQ(r->colours[2], 0x11111111u);
    EXPECT_EQ(r->colours[4 + 0], 0x40404040u);
    EXPECT_EQ(r->colours[4 + 1], 0x51515151u);
    EXPECT_EQ(r->colours[4 + 2], 0x22222222u);
}

// Limits small enough to reach in a test: five vertices per record, which two successive cuts of a
// quad exceed, and a capacity that runs out after three requests.
class SmallPoolClipTest : public RenderFixture {
    RenderCapacities capacities() const override
    {
        RenderCapacities c;
        c.poolCapacity = 4;
        c.poolVertices = 5;
        return c;
    }
};

TEST_F(SmallPoolClipTest, ScreenClipChecksTheVertexCapacityBeforeWriting)
{
    // A diamond larger than the screen becomes an octagon: the second pass
    // would need a sixth vertex in records of five.
    TestPolygon t(4, 0);
    const float diamond[4][3] = {{320, -200, -1}, {900, 240, -1}, {320, 700, -1}, {-300, 240, -1}};
    setScreenInput(t, diamond, 4);
    // The record just past the numbered ones serves as working space, so both are marked:
    // whichever one a pass writes to, a sixth position would overwrite the colours.
    Polygon *rec = &rs.pool[0], *spare = &rs.pool[rs.poolCapacity];
    // The colour banks follow the five positions in each record.
    for (u32 i = 0; i < 10; ++i)
        rec->colours[i] = spare->colours[i] = 0xdeadbeef;
    Polygon *r = polygon_ClipScreen(&t.p);
    // The rejected record itself is returned although its slot has been released, so its contents
    // hold only until the next request to the pool. The caller's polygon is marked as well.
    EXPECT_EQ(r, rec);
    EXPECT_NE(r->flags & POLYGON_REJECTED, 0);
    EXPECT_NE(t.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(rs.poolUsed, 0);
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_EQ(rec->colours[i], 0xdeadbeefu) << "record " << i;
        EXPECT_EQ(spare->colours[i], 0xdeadbeefu) << "spare " << i;
    }
    // The rejected record is handed out again next.
    EXPECT_EQ(polygonPool_Get(), rec);
}

TEST_F(SmallPoolClipTest, ExhaustedPoolRejects)
{
    // A capacity of four yields three records; the clip below makes the fourth request and is
    // refused.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(polygonPool_Get(), nullptr);
    TestPolygon t(3, 0x20);
    const float view[3][3] = {{0, 0, -5}, {2, 0, -5}, {0, 2, 0.5f}};
    setNearInput(rs, t, view, 3);
    // The two clippers report an empty pool differently: the near clip returns null, while the
    // screen clip further down returns the input marked as rejected. Callers must test the near
    // clip's result for null before reading its flags.
    EXPECT_EQ(polygon_ClipNear(&t.p), nullptr);
    EXPECT_NE(t.p.flags & POLYGON_REJECTED, 0);
    // Adding a rejected polygon is refused, which is why nothing is pending at the end.
    EXPECT_EQ(frame_AddPolygon(&t.p, 2), nullptr);

    TestPolygon s(3, 0x20);
    const float over[3][3] = {{-10, 0, -1}, {100, 0, -1}, {0, 100, -1}};
    setScreenInput(s, over, 3);
    EXPECT_EQ(polygon_ClipScreen(&s.p), &s.p);
    EXPECT_NE(s.p.flags & POLYGON_REJECTED, 0);
    EXPECT_EQ(frame_AddPolygon(&s.p, 1), nullptr);
    EXPECT_EQ(rs.pendingCount, 0u);
}

// The application's kind of pool: one texture set; and here no specular bank.
class NarrowPoolClipTest : public RenderFixture {
    RenderCapacities capacities() const override
    {
        RenderCapacities c;
        c.poolFormat = FVF_XYZ | FVF_DIFFUSE | FVF_TEX1 | FVF_INDEX;
        return c;
    }
};

TEST_F(NarrowPoolClipTest, MaterialsWithMoreStagesOrBanksThanTheStorageAreClippedSafely)
{
    TestPolygon t(3, 0x4 | 0x60); // three stages, colours copied and interpolated
    const float view[3][3] = {{0, 0, -5}, {2, 0, -5}, {0, 2, 0.5f}};
    setNearInput(rs, t, view, 3);
    const float uv[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    memcpy(t.p.uvSets[0], uv, sizeof uv);
    t.diffuse(0) = 0x00000000, t.diffuse(1) = 0x10203040, t.diffuse(2) = 0xc8c8c8c8;
    // A marker: these records have no bank for specular colours, so this value must not turn up in
    // the result.
    t.specular(0) = t.specular(1) = t.specular(2) = 0xffffffff;
    // Taken before the clip. The list of set pointers lies behind the single colour bank, so a
    // second bank written there would change these values.
    float(**sets)[2] = rs.pool[0].uvSets;
    float(*set0)[2] = sets[0];
    Polygon *r = polygon_ClipNear(&t.p);
    ASSERT_EQ(r, &rs.pool[0]);
    ASSERT_EQ(r->count, 4);
    EXPECT_EQ(r->uvSets, sets);
    EXPECT_EQ(r->uvSets[0], set0); // the pointer list after the colours is intact
    // The material asks for more sets than the record stores. The missing ones are null pointers,
    // which the clipper must not write through.
    EXPECT_EQ(r->uvSets[1], nullptr);
    expectVec(r->uvSets[0][0], {4.0f / 5.5f, 4.0f / 5.5f}, 1e-6f, "first set interpolated");
    EXPECT_EQ(r->colours[0], 0x91919191u);
    EXPECT_EQ(r->colours[2], 0x10203040u);

    // Six vertices with two colour banks would not fit the record's one bank of nine.
    rs.poolUsed = 0;
    // With the pool reset, record 0 is used again and the saved pointers still apply. One vertex
    // behind turns six into seven, and two banks of seven would need 14 colours where the record
    // has nine.
    TestPolygon hex(6, 0x4 | 0x20);
    float ring[6][3];
    for (int i = 0; i < 6; ++i)
        ring[i][0] = cosf(i * 1.047f), ring[i][1] = sinf(i * 1.047f), ring[i][2] = i == 0 ? 0.5f : -3.0f;
    setNearInput(rs, hex, ring, 6);
    for (u32 i = 0; i < 6; ++i)
        hex.diffuse(i) = 0x01010101u * i, hex.specular(i) = 0xffffffff;
    r = polygon_ClipNear(&hex.p);
    ASSERT_EQ(r, &rs.pool[0]);
    EXPECT_EQ(r->count, 7);
    EXPECT_EQ(r->uvSets, sets);
    EXPECT_EQ(r->uvSets[0], set0);
    for (u32 i = 0; i < 9; ++i)
        EXPECT_NE(r->colours[i], 0xffffffffu) << i;
}

TEST_F(ClipTest, RandomConvexPolygonsStayInsideTheRectangleAndKeepTheAreaInside)
{
    Lcg rng(99);
    const double left = 0, right = 640, top = 0, bottom = 480;
    int clipped = 0, rejected = 0;
    for (int trial = 0; trial < 400; ++trial) {
        // Starts each trial with an empty pool; otherwise the results of 400 trials would pile up
        // in it.
        rs.poolUsed = 0;
        const u32 n = 3 + rng.next() % 3;
        const float cx = rng.uniform(-200, 840), cy = rng.uniform(-200, 680);
        const float rx = rng.uniform(20, 500), ry = rng.uniform(20, 500);
        float angles[5];
        for (u32 i = 0; i < n; ++i)
            angles[i] = rng.uniform(0, 6.2831853f);
        // Points on an ellipse taken in order of angle always form a convex polygon, which
        // convexSide requires.
        std::sort(angles, angles + n);
        float pts[5][3];
        for (u32 i = 0; i < n; ++i)
            pts[i][0] = cx + rx * cosf(angles[i]), pts[i][1] = cy + ry * sinf(angles[i]), pts[i][2] = -1;
        TestPolygon t(n, 0x20);
        setScreenInput(t, pts, n);
        // Copied before the clip, so the comparison does not depend on what the clipper does to
        // its input.
        const auto input = screenPoints(&t.p);
        if (fabs(signedArea2(input)) < 1.0)
            continue;
        Polygon *r = polygon_ClipScreen(&t.p);
        const bool isRejected = (r->flags & POLYGON_REJECTED) != 0;
        std::vector<std::array<double, 2>> result;
        if (!isRejected) {
            result = screenPoints(r);
            for (auto &v : result) {
                ASSERT_GE(v[0], left - 1e-3) << trial;
                ASSERT_LE(v[0], right + 1e-3) << trial;
                ASSERT_GE(v[1], top - 1e-3) << trial;
                ASSERT_LE(v[1], bottom + 1e-3) << trial;
            }
            clipped += r != &t.p;
        } else {
            rejected++;
        }
        // Samples cover the rectangle only. There the clipped polygon must contain the same points
        // as the input, and a rejected one must have contained none.
        for (int s = 0; s < 200; ++s) {
            const double x = rng.uniform(0, 640), y = rng.uniform(0, 480);
            const int in = convexSide(input, x, y, 0.05);
            if (in == 0)
                continue;
            if (isRejected)
                ASSERT_EQ(in, -1) << "trial " << trial << " lost a point inside at " << x << "," << y;
            else
                ASSERT_EQ(convexSide(result, x, y, 0.01) == 1, in == 1) << "trial " << trial << " " << x << "," << y;
        }
    }
    // Guards against a run that proves nothing because hardly any polygon was cut or rejected.
    EXPECT_GT(clipped, 50);
    EXPECT_GT(rejected, 5);
}

TEST_F(ClipTest, RandomNearClipsStayInFrontAndKeepTheAreaInFront)
{
    Lcg rng(7);
    const Viewport &vp = rs.viewport;
    const float nearZ = vp.nearZ;
    int clipped = 0;
    for (int trial = 0; trial < 300; ++trial) {
        rs.poolUsed = 0;
        float view[3][3];
        for (auto &v : view)
            v[0] = rng.uniform(-5, 5), v[1] = rng.uniform(-5, 5), v[2] = rng.uniform(-10, 2);
        TestPolygon t(3, 0x20);
        setNearInput(rs, t, view, 3);
        Polygon *r = polygon_ClipNear(&t.p);
        // Unclipped and rejected triangles have no new vertices to check, so only pool results are
        // compared.
        if (!r || (r->flags & POLYGON_REJECTED) || r == &t.p)
            continue;
        clipped++;
        // Back to view space: x = (sx - xCentre)·z / xScale.
        std::vector<std::array<double, 3>> out;
        for (u32 i = 0; i < r->count; ++i) {
            const float *p = r->positions[i];
            ASSERT_LE(p[2], nearZ + 1e-5f) << trial;
            out.push_back({(p[0] - vp.xCentre) * p[2] / vp.xScale, (p[1] - vp.yCentre) * p[2] / vp.yScale, p[2]});
        }
        // Compare in the plane of the triangle, dropping its dominant axis.
        const double e1[3] = {view[1][0] - view[0][0], view[1][1] - view[0][1], view[1][2] - view[0][2]};
        const double e2[3] = {view[2][0] - view[0][0], view[2][1] - view[0][1], view[2][2] - view[0][2]};
        const double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                               e1[0] * e2[1] - e1[1] * e2[0]};
        // The axis with the largest normal component is dropped, as this projection shrinks the
        // triangle least. A normal of (1, -7, 2) gives drop = 1, so x and z are compared (u = 0, w
        // = 2).
        int drop = 0;
        for (int k = 1; k < 3; ++k)
            if (fabs(nrm[k]) > fabs(nrm[drop]))
                drop = k;
        if (fabs(nrm[drop]) < 1.0)
            continue; // nearly edge-on: the 2D comparison would be ill-conditioned
        const int u = drop == 0 ? 1 : 0, w = drop == 2 ? 1 : 2;
        std::vector<std::array<double, 2>> result, tri;
        for (auto &p : out)
            result.push_back({p[u], p[w]});
        for (auto &p : view)
            tri.push_back({p[u], p[w]});
        for (int s = 0; s < 100; ++s) {
            // A random point of the parallelogram spanned by e1 and e2, folded back into the
            // triangle when it falls in the far half: a = 0.7, b = 0.6 becomes 0.3, 0.4.
            double a = rng.uniform(0, 1), b = rng.uniform(0, 1);
            if (a + b > 1)
                a = 1 - a, b = 1 - b;
            double q[3];
            for (int k = 0; k < 3; ++k)
                q[k] = view[0][k] + a * e1[k] + b * e2[k];
            // Points close to an edge or to the near plane are left out, because rounding could
            // put them on either side.
            if (convexSide(tri, q[u], q[w], 0.02) != 1 || fabs(q[2] - nearZ) < 0.02)
                continue;
            const bool inFront = q[2] < nearZ;
            ASSERT_EQ(convexSide(result, q[u], q[w], 0.005) == 1, inFront) << "trial " << trial;
        }
    }
    EXPECT_GT(clipped, 50);
}

} // namespace
