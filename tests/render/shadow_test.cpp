// Shadow casters and shadow items on the host side, with the recording
// renderer taking the mesh buffers: triangulation, welding and removal,
// adjacency of closed and non-manifold meshes, sharing and release; the
// volumes of closed meshes checked against a silhouette found here by brute
// force from the faces' facing, in both silhouette modes and both facing
// senses; the light in a scaled node's space; planar items on their plane;
// and the items as the render list receives them.
#include <gtest/gtest.h>

#include "light.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_math.h"
#include "rec_fixture.h"
#include "render_system.h"
#include "shadow.h"
#include "sphere.h"
#include "system_context.h"

#include <algorithm>
#include <array>
#include <map>
#include <math.h>
#include <set>
#include <string.h>
#include <vector>

namespace {

using Face = std::vector<u32>;
using Tuple = std::array<u32, 4>;

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 at(const float p[4]) { return {p[0], p[1], p[2]}; }

// The triangles of a caster as index triples.
std::vector<std::array<u32, 3>> triangles(const ShadowCaster *c)
{
    std::vector<std::array<u32, 3>> out;
    for (u32 t = 0; t < c->triangleCount; t++)
        out.push_back({c->triangles[t].v[0], c->triangles[t].v[1], c->triangles[t].v[2]});
    return out;
}

// A world matrix: rotation about z by a radians, then about x by b, then the translation.
void turnedMatrix(float m[16], double a, double b, float tx, float ty, float tz, float scale = 1.0f)
{
    const double ca = cos(a), sa = sin(a), cb = cos(b), sb = sin(b);
    // R = X(b)·Z(a), rows.
    const double r[3][3] = {{ca, -sa, 0}, {cb * sa, cb * ca, -sb}, {sb * sa, sb * ca, cb}};
    memset(m, 0, 16 * sizeof(float));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m[4 * i + j] = (float)(r[i][j] * scale);
    m[12] = tx, m[13] = ty, m[14] = tz, m[15] = 1.0f;
}

V3 transform(const float m[16], V3 p)
{
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[12], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[13],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[14]};
}

class ShadowTest : public RecRendererTest {
protected:
    void SetUp() override
    {
        RecRendererTest::SetUp();
        g_recReports.clear();
        g_renderState.engineCallback = rec_RecordReport;
        memset(&light, 0, sizeof light);
        light.lightKind = LIGHT_POINT;
        light.lightFlags = LIGHT_CASTS_SHADOWS;
        light.diffuse[0] = light.diffuse[1] = light.diffuse[2] = 255;
        matrix_Identity(light.matrix);
        matrix_Identity(identity);
    }
    void TearDown() override
    {
        for (Mesh *m : made)
            mesh_Free(m);
        for (SphereMesh &s : spheres)
            sphere_Clear(&s);
        RecRendererTest::TearDown();
    }
    // A mesh of the given positions and faces (strips where asked).
    Mesh *mesh(const std::vector<V3> &positions, const std::vector<Face> &faces, const std::vector<bool> &strip = {})
    {
        u16 most = 3;
        for (const Face &f : faces)
            most = std::max<u16>(most, (u16)f.size());
        Mesh *m = mesh_Create((u16)positions.size(), (u16)faces.size(), 1, most, 0, 0);
        EXPECT_NE(m, nullptr);
        made.push_back(m);
        for (size_t v = 0; v < positions.size(); v++) {
            const float p[4] = {(float)positions[v].x, (float)positions[v].y, (float)positions[v].z, 1.0f};
            memcpy(m->positions[v], p, sizeof p);
        }
        for (size_t f = 0; f < faces.size(); f++) {
            m->faces[f].count = (u16)faces[f].size();
            for (size_t i = 0; i < faces[f].size(); i++)
                m->faces[f].indices[i] = faces[f][i];
            if (f < strip.size() && strip[f])
                m->faces[f].flags |= POLYGON_STRIP;
        }
        mesh_ComputeBounds(m);
        return m;
    }
    // The unit cube about the origin, faces wound outwards, as quads.
    Mesh *cube(float h = 1.0f)
    {
        std::vector<V3> p;
        for (int i = 0; i < 8; i++)
            p.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
        return mesh(p, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    }
    // A closed sphere (its seam and pole vertices are welded by the caster).
    Mesh *sphere(float r, u32 rings, u32 segments)
    {
        spheres.emplace_back();
        SphereMesh &s = spheres.back();
        sphere_Construct(&s);
        Mesh *m = sphere_BuildRound(&s, r, rings, segments, 1, 0, FVF_XYZ);
        EXPECT_NE(m, nullptr);
        made.push_back(m);
        return m;
    }
    ShadowCaster *build(Mesh *m, u32 flags = SHADOW_FRONT_CAPS | SHADOW_BACK_CAPS)
    {
        mesh_BuildShadowCaster(m, 0.00001f, nullptr);
        ShadowCaster *c = (ShadowCaster *)m->shadowCaster;
        EXPECT_NE(c, nullptr);
        if (c)
            c->flags |= flags;
        return c;
    }

    Light light;
    float identity[16];
    std::vector<Mesh *> made;
    std::vector<SphereMesh> spheres;
};

TEST_F(ShadowTest, FansAndStripsAreTriangulatedAndCollapsedTrianglesDropped)
{
    // One square facing +z, its corners in fan order and in strip order.
    struct Case {
        const char *name;
        bool strip;
        std::vector<V3> square;
        std::vector<std::array<u32, 3>> expected;
    } cases[] = {
        {"fan", false, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}},
        {"strip", true, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}},
    };
    for (const Case &c : cases) {
        Mesh *m = mesh(c.square, {{0, 1, 2, 3}}, {c.strip});
        ShadowCaster *sc = build(m);
        ASSERT_NE(sc, nullptr) << c.name;
        auto got = triangles(sc);
        std::sort(got.begin(), got.end());
        auto want = c.expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.name;
        EXPECT_EQ(sc->owner, m);
        EXPECT_NE(sc->buffer, nullptr);
        EXPECT_EQ(sc->vertexCount, 4);
        for (u32 t = 0; t < sc->triangleCount; t++)
            EXPECT_NEAR(sc->normals[t][2], 1.0f, 1e-5f) << c.name;
    }

    // Two vertices at one place merge with weld 0, and the triangle that
    // loses a corner goes; a sliver (three points on a line) goes too; a
    // corner repeating an index or past the vertices drops its triangle.
    Mesh *w = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 0, 5}},
                   {{0, 1, 2}, {0, 1, 3}, {1, 4, 5}, {2, 2, 6}, {0, 9, 1}});
    mesh_BuildShadowCaster(w, 0.0f, nullptr);
    ShadowCaster *wc = (ShadowCaster *)w->shadowCaster;
    ASSERT_NE(wc, nullptr);
    EXPECT_EQ(triangles(wc), (std::vector<std::array<u32, 3>>{{0, 1, 2}}));
}

TEST_F(ShadowTest, AdjacencyOfClosedAndNonManifoldMeshes)
{
    // The closed cube: three mutual neighbours for each of its 12 triangles.
    Mesh *m = cube();
    const u32 size = mesh_BuildShadowCaster(m, 0.00001f, nullptr);
    ShadowCaster *c = (ShadowCaster *)m->shadowCaster;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->triangleCount, 12);
    EXPECT_EQ(size, 12u * 4u * sizeof(ShadowNeighbour));
    const ShadowNeighbour *block = c->triangles[0].neighbours;
    for (u32 t = 0; t < 12; t++) {
        const ShadowTriangle &tri = c->triangles[t];
        ASSERT_NE(tri.neighbours, nullptr);
        // Every list lies in the one block.
        EXPECT_GE(tri.neighbours, block);
        EXPECT_LT(tri.neighbours, block + size / sizeof(ShadowNeighbour));
        std::set<u32> edges;
        u32 n = 0;
        for (const ShadowNeighbour *e = tri.neighbours; e->neighbour; e++, n++) {
            edges.insert(e->edge);
            const ShadowTriangle &o = *e->neighbour;
            // The same two vertices on both sides, and the neighbour lists
            // this triangle back across its edge.
            std::set<u32> mine = {tri.v[e->edge], tri.v[(e->edge + 1) % 3]};
            std::set<u32> theirs = {o.v[e->otherEdge], o.v[(e->otherEdge + 1) % 3]};
            EXPECT_EQ(mine, theirs);
            bool back = false;
            for (const ShadowNeighbour *f = o.neighbours; f->neighbour; f++)
                back |= f->neighbour == &tri && f->edge == e->otherEdge && f->otherEdge == e->edge;
            EXPECT_TRUE(back) << t;
        }
        EXPECT_EQ(n, 3u) << t;
        EXPECT_EQ(edges.size(), 3u) << t;
    }

    // A sphere's seam and pole vertices weld: closed, every triangle has
    // three neighbours.
    Mesh *ball = sphere(0.2f, 16, 32);
    mesh_BuildShadowCaster(ball, 0.00001f, nullptr);
    ShadowCaster *bc = (ShadowCaster *)ball->shadowCaster;
    ASSERT_NE(bc, nullptr);
    u32 open = 0;
    for (u32 t = 0; t < bc->triangleCount; t++) {
        u32 k = 0;
        for (const ShadowNeighbour *e = bc->triangles[t].neighbours; e && e->neighbour; e++)
            k++;
        open += k != 3;
    }
    EXPECT_EQ(open, 0u);

    // Storage of the returned size can be handed to the next build.
    Mesh *again = cube();
    void *storage = g_sys.memory->Alloc(size);
    EXPECT_EQ(mesh_BuildShadowCaster(again, 0.00001f, storage), size);
    ASSERT_NE(again->shadowCaster, nullptr);
    EXPECT_EQ(((ShadowCaster *)again->shadowCaster)->triangles[0].neighbours, storage);

    // Three triangles on one edge (0, 1): each gets at most one neighbour
    // there, and the pairing is mutual.
    Mesh *fin = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
    mesh_BuildShadowCaster(fin, 0.00001f, nullptr);
    ShadowCaster *fc = (ShadowCaster *)fin->shadowCaster;
    ASSERT_NE(fc, nullptr);
    ASSERT_EQ(fc->triangleCount, 3);
    u32 paired = 0;
    for (u32 t = 0; t < 3; t++) {
        u32 onEdge = 0;
        for (const ShadowNeighbour *e = fc->triangles[t].neighbours; e && e->neighbour; e++) {
            onEdge++;
            const ShadowTriangle *o = e->neighbour;
            ASSERT_NE(o->neighbours, nullptr);
            EXPECT_EQ(o->neighbours[0].neighbour, &fc->triangles[t]);
            EXPECT_EQ(o->neighbours[1].neighbour, nullptr);
        }
        EXPECT_LE(onEdge, 1u);
        paired += onEdge;
    }
    EXPECT_EQ(paired, 2u);
}

TEST_F(ShadowTest, EmptyAndOversizedMeshes)
{
    // No faces: a caster with no triangles and no adjacency, but a buffer.
    Mesh *none = mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    rec.clearLog();
    EXPECT_EQ(mesh_BuildShadowCaster(none, 0.00001f, nullptr), 0u);
    ShadowCaster *c = (ShadowCaster *)none->shadowCaster;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->triangleCount, 0);
    EXPECT_NE(c->buffer, nullptr);
    const auto log = rec_Lines(rec);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("CreateMeshBuffer(1,0x0)", 0), 0u) << log[0];
    // All its faces collapsed: the same.
    Mesh *flat = mesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 0, 1}});
    mesh_BuildShadowCaster(flat, 0.00001f, nullptr);
    ASSERT_NE(flat->shadowCaster, nullptr);
    EXPECT_EQ(((ShadowCaster *)flat->shadowCaster)->triangleCount, 0);

    // More vertices, or more triangles, than the volume scratch holds: no
    // caster, and a report.
    const u16 saved = g_renderState.clipCapacity;
    g_renderState.clipCapacity = 6;
    Mesh *big = cube();
    EXPECT_EQ(mesh_BuildShadowCaster(big, 0.00001f, nullptr), 0u);
    EXPECT_EQ(big->shadowCaster, nullptr);
    g_renderState.clipCapacity = 10; // 8 vertices fit, 12 triangles do not
    EXPECT_EQ(mesh_BuildShadowCaster(big, 0.00001f, nullptr), 0u);
    EXPECT_EQ(big->shadowCaster, nullptr);
    g_renderState.clipCapacity = saved;
    EXPECT_EQ(g_recReports.size(), 2u);
}

TEST_F(ShadowTest, SharedCastersKeepTheSourceGeometryAndAreReleasedFirst)
{
    Mesh *m = cube();
    ShadowCaster *c = build(m);
    ASSERT_NE(c, nullptr);
    Mesh *clone = mesh_Clone(m, 0x1);
    ASSERT_NE(clone, nullptr);
    ShadowCaster *s = (ShadowCaster *)clone->shadowCaster;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s, c);
    EXPECT_TRUE(s->flags & SHADOW_SHARED);
    EXPECT_EQ(s->triangles, c->triangles);
    EXPECT_EQ(s->normals, c->normals);
    EXPECT_NE(s->positions, c->positions);
    EXPECT_NE(s->quads, c->quads);
    EXPECT_NE(s->buffer, c->buffer);
    EXPECT_EQ(s->owner, clone);
    EXPECT_EQ(memcmp(s->positions, m->positions, 16u * m->vertexCount), 0);
    // The shared caster goes first and leaves the source's arrays whole
    // (the address sanitizer catches a read of a freed block below).
    rec.clearLog();
    const u32 handle = (u32)(uintptr_t)s->buffer;
    mesh_FreeShadowCaster(clone);
    EXPECT_EQ(clone->shadowCaster, nullptr);
    EXPECT_EQ(rec_Lines(rec), (std::vector<std::string>{"ReleaseMeshBuffer(" + std::to_string(handle) + ")"}));
    g_sys.memory->FreeAligned(clone->positions);
    g_sys.memory->FreeAligned(clone);
    Light l = light;
    l.matrix[12] = 5, l.matrix[13] = 1, l.matrix[14] = 0.5f;
    Mesh volume;
    LightState state;
    shadow_BuildVolume(&volume, identity, c, &l, &state);
    EXPECT_GT(volume.faceCount, 0);
    mesh_FreeShadowCaster(m);
    EXPECT_EQ(m->shadowCaster, nullptr);
}

// ---- volumes against the brute-force silhouette ----

struct Reference {
    std::set<std::pair<u32, u32>> silhouette; // (p, k): the lit triangle's edge p -> k
    u32 lit = 0, unlit = 0;
};

// Facing from the light in the mesh's space (lightLocal w 1: a point; w 0:
// the direction towards the light), and the silhouette from every pair of
// triangles sharing an edge; an edge with no partner counts as open.
Reference reference(const ShadowCaster *c, const double lightLocal[4], bool reversed)
{
    Reference r;
    std::vector<bool> lit(c->triangleCount);
    for (u32 t = 0; t < c->triangleCount; t++) {
        const ShadowTriangle &tri = c->triangles[t];
        V3 p0 = at(c->positions[tri.v[0]]), p1 = at(c->positions[tri.v[1]]), p2 = at(c->positions[tri.v[2]]);
        V3 n = cross(sub(p1, p0), sub(p2, p0));
        V3 toLight = lightLocal[3] != 0.0 ? sub({lightLocal[0], lightLocal[1], lightLocal[2]}, p0)
                                          : V3{lightLocal[0], lightLocal[1], lightLocal[2]};
        lit[t] = (dot(n, toLight) > 0) != reversed;
        (lit[t] ? r.lit : r.unlit)++;
    }
    std::map<std::pair<u32, u32>, std::vector<u32>> byEdge;
    for (u32 t = 0; t < c->triangleCount; t++)
        for (int k = 0; k < 3; k++) {
            u32 a = c->triangles[t].v[k], b = c->triangles[t].v[(k + 1) % 3];
            byEdge[{std::min(a, b), std::max(a, b)}].push_back(t);
        }
    for (u32 t = 0; t < c->triangleCount; t++) {
        if (!lit[t])
            continue;
        for (int k = 0; k < 3; k++) {
            u32 a = c->triangles[t].v[k], b = c->triangles[t].v[(k + 1) % 3];
            const auto &sharing = byEdge[{std::min(a, b), std::max(a, b)}];
            bool litNeighbour = false;
            for (u32 o : sharing)
                litNeighbour |= o != t && lit[o];
            if (!litNeighbour)
                r.silhouette.insert({a, b});
        }
    }
    return r;
}

struct Volume {
    std::set<std::pair<u32, u32>> sides; // (p, k) of each side quad (k, n+k, n+p, p)
    u32 frontCaps = 0, backCaps = 0;
    std::vector<Tuple> faces;
    bool wellFormed = true;
};

Volume readVolume(const ShadowCaster *c, u32 faceCount)
{
    Volume v;
    const u32 n = c->vertexCount;
    for (u32 f = 0; f < faceCount; f++) {
        const Polygon &q = c->quads[f];
        Tuple t = {q.indices[0], q.indices[1], q.indices[2], q.count == 4 ? q.indices[3] : q.indices[2]};
        v.faces.push_back(t);
        for (u32 i = 0; i < q.count; i++)
            v.wellFormed &= q.indices[i] < 2 * n;
        if (q.count == 4) {
            v.wellFormed &= t[1] == t[0] + n && t[2] == t[3] + n;
            v.sides.insert({t[3], t[0]});
        } else if (q.count == 3) {
            if (t[0] < n && t[1] < n && t[2] < n)
                v.frontCaps++;
            else if (t[0] >= n && t[1] >= n && t[2] >= n)
                v.backCaps++;
            else
                v.wellFormed = false;
        } else {
            v.wellFormed = false;
        }
    }
    return v;
}

TEST_F(ShadowTest, VolumesMatchTheBruteForceSilhouette)
{
    g_renderState.viewport.farZ = -100.0f;
    Mesh *meshes[] = {cube(), sphere(1.5f, 7, 9)};
    struct LightCase {
        const char *name;
        u8 kind;
        float x, y, z;   // position (point, spot) or direction of travel (directional)
        bool scaledNode; // node matrix scaled by 2, with lightingFlags 0x8
    } lights[] = {
        {"point beside", LIGHT_POINT, 6, 0.5f, 0.25f, false},
        {"point above corner", LIGHT_POINT, 4, 5, 3, false},
        {"spot", LIGHT_SPOT, -3, 4, -5, false},
        {"directional", LIGHT_DIRECTIONAL_ALT, -0.3f, -1, 0.2f, false},
        {"kind 0", LIGHT_DIRECTIONAL, 0.5f, 0.4f, -1, false},
        {"point, scaled node", LIGHT_POINT, 7, -2, 4, true},
    };
    for (Mesh *m : meshes) {
        ShadowCaster *c = build(m);
        ASSERT_NE(c, nullptr);
        const u32 n = c->vertexCount;
        for (const LightCase &lc : lights) {
            for (int reversed = 0; reversed < 2; reversed++) {
                SCOPED_TRACE(std::string(lc.name) + (reversed ? " reversed" : ""));
                g_renderState.flags = (g_renderState.flags & ~(u32)RENDER_REVERSE_SHADOW_FACES) |
                                      (reversed ? (u32)RENDER_REVERSE_SHADOW_FACES : 0u);
                g_renderState.lightingFlags = lc.scaledNode ? 0x8 : 0;
                float node[16];
                turnedMatrix(node, 0.7, -0.4, 1.5f, -2.0f, 0.5f, lc.scaledNode ? 2.0f : 1.0f);
                Light l = light;
                l.lightKind = lc.kind;
                const bool directional = lc.kind == LIGHT_DIRECTIONAL || lc.kind == LIGHT_DIRECTIONAL_ALT;
                if (directional) {
                    const float len = sqrtf(lc.x * lc.x + lc.y * lc.y + lc.z * lc.z);
                    l.matrix[8] = lc.x / len, l.matrix[9] = lc.y / len, l.matrix[10] = lc.z / len;
                } else
                    l.matrix[12] = lc.x, l.matrix[13] = lc.y, l.matrix[14] = lc.z;
                // The light in the mesh's space by the test's own inverse of the node.
                double invR[3][3];
                {
                    const float *M = node;
                    const double a = M[0], b = M[1], cc = M[2], d = M[4], e = M[5], f = M[6], g = M[8], h = M[9],
                                 i = M[10];
                    const double det = a * (e * i - f * h) - b * (d * i - f * g) + cc * (d * h - e * g);
                    const double inv[3][3] = {{(e * i - f * h) / det, (cc * h - b * i) / det, (b * f - cc * e) / det},
                                              {(f * g - d * i) / det, (a * i - cc * g) / det, (cc * d - a * f) / det},
                                              {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
                    memcpy(invR, inv, sizeof inv);
                }
                double local[4];
                const double w[3] = {directional ? -l.matrix[8] : lc.x - node[12],
                                     directional ? -l.matrix[9] : lc.y - node[13],
                                     directional ? -l.matrix[10] : lc.z - node[14]};
                for (int i = 0; i < 3; i++)
                    local[i] = invR[i][0] * w[0] + invR[i][1] * w[1] + invR[i][2] * w[2];
                local[3] = directional ? 0.0 : 1.0;
                const Reference ref = reference(c, local, reversed != 0);

                // Stale extruded positions must not survive.
                for (u32 v = 0; v < n; v++)
                    c->positions[n + v][0] = c->positions[n + v][1] = c->positions[n + v][2] = 1e30f;
                LightState state;
                Mesh volume;
                c->flags &= ~(u32)SHADOW_EDGE_LIST;
                shadow_BuildVolume(&volume, node, c, &l, &state);
                const Volume got = readVolume(c, volume.faceCount);
                EXPECT_TRUE(got.wellFormed);
                EXPECT_EQ(got.sides, ref.silhouette);
                EXPECT_EQ(got.frontCaps, ref.lit);
                EXPECT_EQ(got.backCaps, ref.unlit);
                EXPECT_EQ(volume.vertexCount, 2 * n);
                EXPECT_FALSE(ref.silhouette.empty());
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(directional ? -state.localDirection[i] : state.localPosition[i], local[i], 1e-3);

                // Every vertex the volume uses has its extruded copy 50
                // units (half the far distance) further from the light,
                // on the light's ray.
                std::set<u32> used;
                for (const Tuple &t : got.faces)
                    for (u32 x : t)
                        if (x >= n)
                            used.insert(x - n);
                EXPECT_FALSE(used.empty());
                for (u32 v : used) {
                    V3 p = at(c->positions[v]), e = at(c->positions[n + v]);
                    V3 away =
                        directional ? V3{-local[0], -local[1], -local[2]} : sub(p, V3{local[0], local[1], local[2]});
                    const double len = sqrt(dot(away, away));
                    V3 d = sub(e, p);
                    EXPECT_NEAR(sqrt(dot(d, d)), 50.0, 0.1) << v;
                    EXPECT_NEAR(dot(d, away) / len, 50.0, 0.1) << v;
                }

                // The edge list gives the same faces.
                c->flags |= SHADOW_EDGE_LIST;
                Mesh edgeVolume;
                shadow_BuildVolume(&edgeVolume, node, c, &l, &state);
                std::vector<Tuple> a = got.faces, b = readVolume(c, edgeVolume.faceCount).faces;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b);
                c->flags &= ~(u32)SHADOW_EDGE_LIST;
            }
        }
    }
    g_renderState.flags &= ~(u32)RENDER_REVERSE_SHADOW_FACES;
    g_renderState.lightingFlags = 0;
}

TEST_F(ShadowTest, VolumesOfAwkwardMeshesAndLightsStayWellFormed)
{
    g_renderState.viewport.farZ = -100.0f;
    struct Case {
        const char *name;
        Mesh *mesh;
        float x, y, z;
        u32 sides, front, back; // expected counts (~0u: not checked)
    } cases[] = {
        // Light inside the cube: every face turns away, only back caps.
        {"inside", cube(), 0.1f, 0.2f, -0.3f, 0, 0, 12},
        // Light on the plane of the top face (y = 1), off to the side.
        {"on a face plane", cube(), 5, 1, 0, ~0u, ~0u, ~0u},
        // One open square lit from above: its four rim edges are sides.
        {"open", mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}), 0.5f, 0.5f, 3, 4, 2, 0},
        // A light at a vertex.
        {"at a vertex", cube(), 1, 1, 1, ~0u, ~0u, ~0u},
        // Three triangles on one edge.
        {"fin", mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}), 0.2f,
         0.3f, 4, ~0u, ~0u, ~0u},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ShadowCaster *c = build(k.mesh);
        ASSERT_NE(c, nullptr);
        Light l = light;
        l.matrix[12] = k.x, l.matrix[13] = k.y, l.matrix[14] = k.z;
        Mesh volume;
        LightState state;
        shadow_BuildVolume(&volume, identity, c, &l, &state);
        const Volume v = readVolume(c, volume.faceCount);
        EXPECT_TRUE(v.wellFormed);
        EXPECT_LE(volume.faceCount, 6u * c->triangleCount);
        if (k.sides != ~0u) {
            EXPECT_EQ(v.sides.size(), k.sides);
        }
        if (k.front != ~0u) {
            EXPECT_EQ(v.frontCaps, k.front);
        }
        if (k.back != ~0u) {
            EXPECT_EQ(v.backCaps, k.back);
        }
        for (const Tuple &t : v.faces)
            for (u32 x : t)
                for (int i = 0; i < 3; i++)
                    EXPECT_TRUE(std::isfinite(c->positions[x][i])) << x;
    }
}

TEST_F(ShadowTest, ScaledNodesTakeTheLightThroughTheInverseRotation)
{
    Mesh *m = cube();
    float node[16];
    turnedMatrix(node, 0.3, 1.1, 4, -1, 2, 3.0f);
    light.matrix[12] = 9, light.matrix[13] = 7, light.matrix[14] = -5;
    light.matrix[8] = 0, light.matrix[9] = -1, light.matrix[10] = 0;
    LightState state;
    struct Case {
        u32 flags;
        bool exact;
    } cases[] = {{0x8, true}, {0, false}};
    for (const Case &k : cases) {
        g_renderState.lightingFlags = k.flags;
        light_PrepareLocal(m, &state, &light, node);
        // Taken back to the world, the local position is the light's.
        V3 back = transform(node, at(state.localPosition));
        const double err = fabs(back.x - 9) + fabs(back.y - 7) + fabs(back.z + 5);
        if (k.exact)
            EXPECT_LT(err, 1e-3);
        else
            EXPECT_GT(err, 1.0); // R^T is not the inverse of a scaled rotation
    }
    g_renderState.lightingFlags = 0;
    // Cones, range scale and the corners of the light's cube.
    light.innerCone = 1024, light.outerCone = 2048, light.radius = 2;
    light.lightFlags |= LIGHT_RANGE_LIMITED;
    light.rangeStart = 10, light.rangeEnd = 14;
    light_PrepareLocal(m, &state, &light, node);
    EXPECT_NEAR(state.cosInner, 0.70710678f, 1e-3);
    EXPECT_NEAR(state.cosOuter, 0.0f, 1e-3);
    EXPECT_NEAR(state.coneScale, 1.0f / state.cosInner, 1e-2);
    EXPECT_FLOAT_EQ(state.rangeScale, 0.25f);
    const float corners[8][3] = {{2, 2, 2},  {2, 2, -2},  {2, -2, 2},  {2, -2, -2},
                                 {-2, 2, 2}, {-2, 2, -2}, {-2, -2, 2}, {-2, -2, -2}};
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(state.corners[i][j], corners[i][j]);
}

TEST_F(ShadowTest, PlanarItemsMapEveryVertexOntoThePlane)
{
    g_renderState.viewport.farZ = -100.0f;
    Mesh *m = cube(0.5f);
    ShadowCaster *c = build(m);
    ASSERT_NE(c, nullptr);
    // Plane y = -2 (inside above it), a caster moved and turned.
    const float plane[4] = {0, 1, 0, 2};
    float node[16];
    turnedMatrix(node, 0.6, 0.9, 1.5f, 1.0f, -0.5f);
    struct Case {
        const char *name;
        u8 kind;
        float x, y, z;
    } cases[] = {{"point", LIGHT_POINT, 0.5f, 6, 1}, {"directional", LIGHT_DIRECTIONAL_ALT, 0.3f, -1, 0.2f}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Light l = light;
        l.lightKind = k.kind;
        if (k.kind == LIGHT_POINT)
            l.matrix[12] = k.x, l.matrix[13] = k.y, l.matrix[14] = k.z;
        else
            l.matrix[8] = k.x, l.matrix[9] = k.y, l.matrix[10] = k.z;
        const u32 before = g_renderState.renderCount, shadows = g_renderState.shadowItemCount;
        shadow_QueuePlanar(m, node, &l, plane);
        ASSERT_EQ(g_renderState.renderCount, before + 1);
        EXPECT_EQ(g_renderState.shadowItemCount, shadows + 1);
        const RenderItem &it = g_renderState.renderList[before];
        EXPECT_EQ(it.kind, RENDER_ITEM_SHADOW);
        EXPECT_EQ(it.object, c->buffer);
        EXPECT_EQ(it.aux, nullptr);
        for (u32 v = 0; v < m->vertexCount; v++) {
            const float *p = m->positions[v];
            double h[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; j++)
                h[j] = p[0] * it.matrix[j] + p[1] * it.matrix[4 + j] + p[2] * it.matrix[8 + j] + it.matrix[12 + j];
            ASSERT_GT(fabs(h[3]), 1e-6);
            V3 s = {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
            EXPECT_NEAR(s.y, -2.0, 1e-4) << v;
            // On the light's ray through the vertex's world place.
            V3 wv = transform(node, at(p));
            V3 ray = k.kind == LIGHT_POINT ? sub(wv, V3{k.x, k.y, k.z}) : V3{k.x, k.y, k.z};
            V3 off = sub(s, wv);
            V3 x = cross(ray, off);
            EXPECT_NEAR(sqrt(dot(x, x)) / sqrt(dot(ray, ray)), 0.0, 1e-3) << v;
        }
    }
}

TEST_F(ShadowTest, ItemsForTheFrameLightsAndAFullList)
{
    g_renderState.viewport.farZ = -100.0f;
    Mesh *volumeMesh = cube();
    volumeMesh->flags |= MESH_SHADOW_VOLUMES;
    ShadowCaster *c = build(volumeMesh);
    Mesh *planarMesh = cube();
    build(planarMesh);
    ASSERT_NE(c, nullptr);
    Light caster = light, plain = light;
    caster.matrix[12] = 5, caster.matrix[13] = 3;
    plain.lightFlags = 0;
    RenderState &rs = g_renderState;
    rs.frameLights[0] = &plain;
    rs.frameLights[1] = &caster;
    rs.frameLightCount = 2;
    volumeMesh->matrix[12] = 2;
    rs.renderCount = 0;
    rs.shadowItemCount = 0;
    shadow_QueueForLights(volumeMesh, nullptr);
    shadow_QueueForLights(planarMesh, nullptr);
    ASSERT_EQ(rs.renderCount, 2u);
    EXPECT_EQ(rs.shadowItemCount, 2u);
    EXPECT_EQ(rs.renderList[0].object, c->buffer);
    EXPECT_GT((u32)(uintptr_t)rs.renderList[0].aux, 0u);
    EXPECT_EQ(rs.renderList[0].matrix[12], 2.0f);
    EXPECT_EQ(rs.renderList[1].aux, nullptr);

    // A full list drops the items and keeps the count.
    rs.renderCount = rs.renderCapacity;
    shadow_QueueForLights(volumeMesh, nullptr);
    shadow_QueueForLights(planarMesh, nullptr);
    EXPECT_EQ(rs.renderCount, rs.renderCapacity);
    EXPECT_EQ(rs.shadowItemCount, 2u);

    // A caster with no renderer buffer queues nothing but its volume is built.
    rs.renderCount = 0;
    for (u32 f = 0; f < 6u * c->triangleCount; f++)
        c->quads[f].count = 0;
    DriverMeshBuffer buffer = c->buffer;
    c->buffer = nullptr;
    shadow_QueueVolume(volumeMesh, nullptr, &caster);
    EXPECT_EQ(rs.renderCount, 0u);
    EXPECT_EQ(rs.shadowItemCount, 2u);
    EXPECT_GT(c->quads[0].count, 0);
    c->buffer = buffer;
    rs.frameLightCount = 0;
}

} // namespace
