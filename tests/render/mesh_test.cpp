// Meshes on the host side, with the recording renderer plug-in taking the
// driver calls: creation by counts and by face sizes, clones, resizing,
// flags from materials, face grouping, coordinate conflicts and vertex
// splits, tangents, the vertex format and the finishing step; then sphere
// meshes and bounding spheres.
#include <gtest/gtest.h>

#include "memory_interface.h"
#include "mesh.h"
#include "rec_fixture.h"
#include "render_system.h"
#include "sphere.h"
#include "system_context.h"

#include <algorithm>
#include <math.h>
#include <set>
#include <string.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

class MeshTest : public RecRendererTest {
protected:
    // Meshes are freed before the base class tears down, because freeing a finished mesh calls
    // ReleaseMeshBuffer on the recording driver.
    void TearDown() override
    {
        for (Mesh *m : made)
            mesh_Free(m);
        RecRendererTest::TearDown();
    }
    // Registers a mesh for TearDown and passes it through, null included, so a test can wrap the
    // creation call and assert afterwards. A mesh the test frees itself must not stay in the list.
    Mesh *keep(Mesh *m)
    {
        if (m)
            made.push_back(m);
        return m;
    }
    // Two triangles (0, 1, 2) and (0, 2, 3) of one textured material with
    // one coordinate set, their corners' coordinates given per face.
    Mesh *twoTriangles(const float uvA[3][2], const float uvB[3][2], u32 vertices = 4)
    {
        Mesh *m = keep(mesh_Create((u16)vertices, 2, 1, 3, MESH_LIT | MESH_COLOURS, FVF_TEX1 | FVF_DIFFUSE));
        EXPECT_NE(m, nullptr);
        // The number of textures is stored as a shifted field in the material's flags. One texture
        // makes the single coordinate set count.
        m->materials[0].flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
        const u32 idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (u32 f = 0; f < 2; ++f)
            for (u32 i = 0; i < 3; ++i) {
                // The coordinates go into the faces' own corners, not into the mesh's per-vertex
                // arrays. That is what lets two faces disagree about a shared vertex until
                // mesh_GatherUvs or a split deals with it.
                m->faces[f].indices[i] = idx[f][i];
                const float(*uv)[2] = f == 0 ? uvA : uvB;
                m->faces[f].uvSets[0][i][0] = uv[i][0];
                m->faces[f].uvSets[0][i][1] = uv[i][1];
            }
        // Position and colour differ from vertex to vertex, so a later comparison can tell which
        // vertex a copy was taken from.
        for (u32 v = 0; v < vertices; ++v) {
            const float p[4] = {(float)v, (float)(v * 2), (float)(v * 3), 1};
            memcpy(m->positions[v], p, 16);
            const float n[4] = {0, 0, 1, 0};
            memcpy(m->normals[v], n, 16);
            m->colours[v] = 0xff000000u + v;
        }
        return m;
    }
    std::vector<Mesh *> made;
};

u32 channels(float (**sets)[2])
{
    // The list of sets ends with a null pointer, and a missing list counts as zero.
    u32 n = 0;
    while (sets && sets[n])
        ++n;
    return n;
}

u32 attributeArrays(const Mesh *m)
{
    u32 n = 0;
    while (m->attributes && m->attributes[n])
        ++n;
    return n;
}

TEST_F(MeshTest, CreationByCountsMakesTheArraysTheFormatAndFlagsAskFor)
{
    Mesh *m = keep(mesh_Create(8, 6, 1, 4, MESH_LIT, 0x102));
    ASSERT_NE(m, nullptr);
    // MESH_LIT alone brings the normals: MESH_NORMALS was not passed, yet the flags checked next
    // contain it.
    EXPECT_NE(m->normals, nullptr);
    EXPECT_EQ(m->flags, (u32)(MESH_LIT | MESH_NORMALS));
    EXPECT_EQ(channels(m->uvSets), 1u);
    // A polygon of n corners counts as n - 2 triangles, so six quads make 12.
    EXPECT_EQ(m->triangleCount, 12);
    EXPECT_EQ(m->colours, nullptr);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(m->faces[i].material, &m->materials[0]);
        EXPECT_EQ(m->faces[i].meshPositions, m->positions);
        EXPECT_EQ(m->faces[i].count, 4);
        EXPECT_NE(m->faces[i].indices, nullptr);
    }
    float identity[16];
    matrix_Identity(identity);
    EXPECT_EQ(memcmp(m->matrix, identity, sizeof identity), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m->key.scale[i], 1.0f);
    // A vertex takes four floats, or 16 bytes, so an aligned start keeps every vertex on a 16-byte
    // boundary.
    EXPECT_EQ((uintptr_t)m->positions % 16, 0u);
    EXPECT_EQ((uintptr_t)m->normals % 16, 0u);

    // Colours only with flag 0x800, whatever the format asks.
    Mesh *plain = keep(mesh_Create(4, 1, 1, 4, 0, FVF_DIFFUSE | FVF_SPECULAR));
    EXPECT_EQ(plain->colours, nullptr);
    EXPECT_EQ(plain->speculars, nullptr);
    Mesh *coloured = keep(mesh_Create(4, 1, 1, 4, MESH_COLOURS, FVF_DIFFUSE | FVF_SPECULAR));
    ASSERT_NE(coloured->colours, nullptr);
    ASSERT_NE(coloured->speculars, nullptr);
    // Fresh colours are opaque white and fresh speculars zero. Looking at the last vertex shows
    // that the fill reaches the end of the array.
    EXPECT_EQ(coloured->colours[3], 0xffffffffu);
    EXPECT_EQ(coloured->speculars[3], 0u);

    // Asking for a higher attribute brings the lower ones too: attribute 3 alone gives three
    // arrays. The list ends at its first null, so it can have no gaps.
    struct {
        u32 format, arrays;
    } attributeCases[] = {
        {FVF_TANGENT, 1}, {FVF_BINORMAL, 2}, {FVF_VERTEX_ATTRIB_3, 3}, {FVF_VERTEX_ATTRIB_4, 4}, {0, 0}};
    for (auto &c : attributeCases) {
        Mesh *a = keep(mesh_Create(4, 1, 0, 3, 0, c.format));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(attributeArrays(a), c.arrays) << std::hex << c.format;
        for (u32 i = 0; i < c.arrays; ++i)
            EXPECT_EQ((uintptr_t)a->attributes[i] % 16, 0u);
    }
    // Empty meshes are refused.
    EXPECT_EQ(mesh_Create(0, 1, 1, 3, 0, 0), nullptr);
}

TEST_F(MeshTest, EightChannelsAreCutToTheSixTheListHolds)
{
    Mesh *m = keep(mesh_Create(4, 2, 1, 3, 0, FVF_TEX8));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(channels(m->uvSets), 6u);
    EXPECT_EQ(channels(m->faces[1].uvSets), 6u);
    // Every channel is a real array of the mesh's vertices.
    for (u32 c = 0; c < 6; ++c)
        m->uvSets[c][3][1] = (float)c;
    mesh_ScatterUvs(m);
    Mesh *fromArrays = nullptr;
    // The list of face sizes ends with a zero. Here it describes one face of three corners.
    const u32 sizes[] = {3, 0};
    fromArrays = keep(mesh_CreateFromArrays(4, sizes, 1, 0, FVF_TEX8));
    ASSERT_NE(fromArrays, nullptr);
    EXPECT_EQ(channels(fromArrays->faces[0].uvSets), 6u);
}

TEST_F(MeshTest, CreationByFaceSizesMakesStripFaces)
{
    const u32 sizes[] = {3, 4, 0};
    Mesh *m = keep(mesh_CreateFromArrays(6, sizes, 1, 0, FVF_TEX1));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->flags & MESH_FROM_ARRAYS);
    ASSERT_EQ(m->faceCount, 2);
    EXPECT_EQ(m->faces[0].count, 3);
    EXPECT_EQ(m->faces[1].count, 4);
    for (u32 f = 0; f < 2; ++f) {
        EXPECT_TRUE(m->faces[f].flags & POLYGON_STRIP);
        EXPECT_EQ(m->faces[f].material, &m->materials[0]);
        EXPECT_EQ(m->faces[f].meshPositions, m->positions);
        ASSERT_NE(m->faces[f].indices, nullptr);
        ASSERT_EQ(channels(m->faces[f].uvSets), 1u);
    }
    // The faces' storage lies one after the other without overlap.
    m->faces[0].indices[2] = 5;
    m->faces[1].indices[0] = 1;
    m->faces[1].uvSets[0][0][0] = 0.5f;
    EXPECT_EQ(m->faces[0].indices[2], 5u);
}

TEST_F(MeshTest, ClonesShareWhatTheyDoNotCopyAndResizeKeepsContents)
{
    Mesh *m = keep(mesh_Create(4, 1, 1, 4, MESH_LIT | MESH_COLOURS, FVF_TEX1 | FVF_DIFFUSE));
    ASSERT_NE(m, nullptr);
    for (u32 v = 0; v < 4; ++v) {
        m->positions[v][0] = (float)v;
        m->normals[v][2] = 1;
        m->uvSets[0][v][0] = (float)v / 4;
        m->colours[v] = 0x11223300u + v;
    }
    // The mask chooses what is copied: 0x1 copies the positions and leaves the rest pointing into
    // m. The clone is not given to keep, since m owns the shared arrays. Just the copy and the
    // record are freed by hand.
    Mesh *c = mesh_Clone(m, 0x1);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->positions, m->positions);
    EXPECT_EQ(c->positions[3][0], 3.0f);
    EXPECT_EQ(c->normals, m->normals);
    EXPECT_EQ(c->materials, m->materials);
    EXPECT_EQ(c->faces, m->faces);
    EXPECT_EQ(c->source, m);
    g_sys.memory->FreeAligned(c->positions);
    g_sys.memory->FreeAligned(c);

    // Mask 0x6 copies normals and materials. The two come from different allocators, so the
    // normals go back through FreeAligned and the materials through Free.
    Mesh *c2 = mesh_Clone(m, 0x6);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->positions, m->positions);
    EXPECT_NE(c2->normals, m->normals);
    EXPECT_NE(c2->materials, m->materials);
    EXPECT_EQ(c2->normals[2][2], 1.0f);
    g_sys.memory->FreeAligned(c2->normals);
    g_sys.memory->Free(c2->materials);
    g_sys.memory->FreeAligned(c2);

    // Growing may move the arrays, so the faces' meshPositions must be pointed at the new block.
    // The first four vertices have to survive the move.
    ASSERT_EQ(mesh_ResizeVertices(m, 40), 0);
    EXPECT_EQ(m->vertexCount, 40);
    EXPECT_EQ(m->faces[0].meshPositions, m->positions);
    for (u32 v = 0; v < 4; ++v) {
        EXPECT_EQ(m->positions[v][0], (float)v);
        EXPECT_EQ(m->normals[v][2], 1.0f);
        EXPECT_EQ(m->uvSets[0][v][0], (float)v / 4);
        EXPECT_EQ(m->colours[v], 0x11223300u + v);
    }
    // The grown part is addressable.
    m->positions[39][0] = m->normals[39][0] = m->uvSets[0][39][0] = 1;
    m->colours[39] = 1;
}

TEST_F(MeshTest, CloneOfAFinishedMeshSharesItsDriverBuffer)
{
    Mesh *m = keep(mesh_Create(4, 1, 1, 4, 0, 0));
    // Sets the handle the recording driver gives out next, so the mesh gets 7 and the clone 8.
    rec.setHandle(7);
    mesh_Finalise(m, 0x500);
    rec.clearLog();
    rec.setHandle(8);
    Mesh *c = mesh_Clone(m, 0);
    ASSERT_NE(c, nullptr);
    // The clone does not take over handle 7. It makes a single driver call with option 0x20 and
    // keeps the handle that call returns.
    EXPECT_EQ(rec_Lines(rec), (Lines{"CreateMeshBuffer(0,0x20) -> 8"}));
    EXPECT_EQ((uintptr_t)c->driverBuffer, 8u);
    g_sys.memory->FreeAligned(c);
}

TEST_F(MeshTest, FlagsFromMaterialsAndTheShadowReceiverBit)
{
    Mesh *m = keep(mesh_Create(4, 2, 3, 3, MESH_TEXGEN | MESH_TEXTURED | MESH_OPTION_MODES | 0x1000, FVF_TEX1));
    m->materials[0].flags = 2u << MATERIAL_TEXTURE_COUNT_SHIFT;
    m->materials[1].flags = (1u << MATERIAL_TEXTURE_COUNT_SHIFT) | 0x300;
    m->materials[2].options = 0x8;
    m->materials[2].shininess = 200;
    // The three derived flags were already set at creation, so this call shows that they are kept
    // while the materials call for them. 0x1000 stands for a bit the update must not touch.
    mesh_UpdateFlagsFromMaterials(m);
    EXPECT_EQ(m->flags, (u32)(0x1000 | MESH_TEXGEN | MESH_TEXTURED | MESH_OPTION_MODES | MESH_VERTEX_UVS));
    // Shininess is cut to 127, so the 200 set above is changed in the material itself.
    EXPECT_EQ(m->materials[2].shininess, 127);
    // With the materials cleared, the next update must drop the derived flags again, which shows
    // that they are recomputed and not merely added. MESH_VERTEX_UVS stays.
    m->materials[0].flags = m->materials[1].flags = 0;
    m->materials[2].options = 0;
    // mesh_SetFlags passes the receiver bit on to the faces in both directions: set here, and
    // taken off again by the call with 0 below.
    mesh_SetFlags(m, 0x1000 | MESH_SHADOW_RECEIVER);
    EXPECT_TRUE(m->faces[1].flags & POLYGON_SHADOW_RECEIVER);
    mesh_UpdateFlagsFromMaterials(m);
    EXPECT_EQ(m->flags, (u32)(0x1000 | MESH_SHADOW_RECEIVER | MESH_VERTEX_UVS));
    mesh_SetFlags(m, 0);
    EXPECT_FALSE(m->faces[0].flags & POLYGON_SHADOW_RECEIVER);
}

TEST_F(MeshTest, SortingGroupsFacesByMaterialLargestFlagsFirst)
{
    Mesh *m = keep(mesh_Create(4, 6, 3, 3, 0, 0));
    m->materials[0].flags = 0x20;
    m->materials[1].flags = 0x40;
    m->materials[2].flags = 0x20;
    // Materials 0 and 2 tie on flags 0x20, so the texture handle decides between them: 9 comes
    // before 0.
    m->materials[2].textures[0].handle = 9;
    const int order[6] = {0, 1, 2, 0, 1, 2};
    for (u32 f = 0; f < 6; ++f) {
        m->faces[f].material = &m->materials[order[f]];
        // Used as a tag to follow the face through the sort, not as a vertex number.
        m->faces[f].indices[0] = f;
    }
    mesh_SortFaces(m);
    // Flags 0x40 first, then 0x20 with texture 9, then 0x20 without.
    const int expected[6] = {1, 1, 2, 2, 0, 0};
    for (u32 f = 0; f < 6; ++f)
        EXPECT_EQ(m->faces[f].material, &m->materials[expected[f]]) << f;
    // Records move whole: each face keeps its own indices.
    std::set<u32> seen;
    for (u32 f = 0; f < 6; ++f)
        seen.insert(m->faces[f].indices[0]);
    EXPECT_EQ(seen.size(), 6u);

    // With one material there is nothing to group, so the order must stay. The descending tags 2,
    // 1, 0 would reveal a sort by index.
    Mesh *one = keep(mesh_Create(4, 3, 1, 3, 0, 0));
    for (u32 f = 0; f < 3; ++f)
        one->faces[f].indices[0] = 2 - f;
    mesh_SortFaces(one);
    for (u32 f = 0; f < 3; ++f)
        EXPECT_EQ(one->faces[f].indices[0], 2 - f);
}

TEST_F(MeshTest, ConflictingCornersGetVerticesOfTheirOwnWithCopiedData)
{
    // Both faces use vertices 0 and 2. Vertex 0 gets (0, 0) from the first face and (0.5, 0) from
    // the second, a conflict. Vertex 2 gets (1, 1) from both, so one conflict is expected.
    const float a[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    const float b[3][2] = {{0.5f, 0}, {1, 1}, {0, 1}};
    Mesh *m = twoTriangles(a, b);
    mesh_GatherUvs(m, 0);
    EXPECT_TRUE(m->flags & MESH_VERTEX_UVS);
    EXPECT_EQ(mesh_CountUvConflicts(m, 0), 1);
    // Option 0x1 only counts: it reports the one split needed and leaves four vertices. The call
    // with 0x2 then carries the split out.
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0x1), 1);
    EXPECT_EQ(m->vertexCount, 4);
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0x2), 1);
    ASSERT_EQ(m->vertexCount, 5);
    // The first face keeps vertex 0, and the second is redirected to the new vertex at the end,
    // number 4.
    EXPECT_EQ(m->faces[0].indices[0], 0u);
    EXPECT_EQ(m->faces[1].indices[0], 4u);
    EXPECT_EQ(memcmp(m->positions[4], m->positions[0], 16), 0);
    EXPECT_EQ(memcmp(m->normals[4], m->normals[0], 16), 0);
    EXPECT_EQ(m->colours[4], m->colours[0]);
    EXPECT_EQ(m->uvSets[0][4][0], 0.5f);
    EXPECT_EQ(m->uvSets[0][0][0], 0.0f);
    // Maps a vertex back to the one it was split from: 4 gives 0, and an original vertex such as 2
    // gives itself.
    ASSERT_NE(m->vertexOrigin, nullptr);
    EXPECT_EQ(m->vertexOrigin[4], 0);
    EXPECT_EQ(m->vertexOrigin[2], 2);
    EXPECT_EQ(mesh_CountUvConflicts(m, 0), 0);
}

TEST_F(MeshTest, ATinyDifferenceIsAConflictButNoSplitAndFinishingDropsVertexUvs)
{
    const float a[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    // The difference of 0.000005 is seen by the conflict count but lies within the tolerance of
    // the split, so the two functions disagree about this corner.
    const float b[3][2] = {{0.5e-5f, 0}, {1, 1}, {0, 1}};
    Mesh *m = twoTriangles(a, b);
    mesh_UpdateFlagsFromMaterials(m);
    m->flags &= ~(u32)MESH_VERTEX_UVS;
    // 0x508 comes back as 0x408: bit 0x100 is given up because a conflict remains that splitting
    // does not resolve. The second mesh below keeps the bit, since its conflict is split away.
    EXPECT_EQ(mesh_Finalise(m, 0x508), 0x408u);
    EXPECT_EQ(mesh_CountUvConflicts(m, 0), 1);
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0), 0);
    EXPECT_EQ(m->vertexCount, 4);

    // A real conflict is split and the option stays.
    const float c[3][2] = {{0.5f, 0}, {1, 1}, {0, 1}};
    Mesh *s = twoTriangles(a, c);
    mesh_UpdateFlagsFromMaterials(s);
    s->flags &= ~(u32)MESH_VERTEX_UVS;
    EXPECT_EQ(mesh_Finalise(s, 0x508), 0x508u);
    EXPECT_EQ(s->vertexCount, 5);
}

TEST_F(MeshTest, ConflictsAndSplitsOfMeshesLargerThanTheClipperScratch)
{
    // Vertices past the clipper's capacity, in a mesh of a single textured
    // material: the scratch must be the mesh's own.
    const u32 n = (u32)g_renderState.clipCapacity + 600;
    const float a[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    const float b[3][2] = {{0.5f, 0}, {1, 1}, {0, 1}};
    Mesh *m = twoTriangles(a, b, n);
    // Moves both triangles onto the last four vertices. The conflict then sits at vertex n - 4,
    // and the vertex split from it gets number n.
    const u32 far = n - 4;
    for (u32 f = 0; f < 2; ++f)
        for (u32 i = 0; i < 3; ++i)
            m->faces[f].indices[i] += far;
    mesh_GatherUvs(m, 0);
    EXPECT_EQ(mesh_CountUvConflicts(m, 0), 1);
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0), 1);
    EXPECT_EQ(m->vertexCount, n + 1);
    EXPECT_EQ(m->faces[1].indices[0], n);
    EXPECT_EQ(memcmp(m->positions[n], m->positions[far], 16), 0);
}

TEST_F(MeshTest, OptionsOfTheSplitByCornerKeyAndForced)
{
    const float a[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    // Both faces carry the same coordinates, so a comparison by coordinates finds nothing to
    // split. The two calls below include option 0x1 and so only count, which keeps the mesh at
    // four vertices between them.
    Mesh *m = twoTriangles(a, a);
    // Option 0x4 splits every corner of a vertex seen before (0 and 2).
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0x5), 2);
    // Option 0x8 compares the corners' keys: only a differing key splits.
    u16 key = 3;
    // The key is the two bytes at offset 8 of the face's own corner position. Corner 1 of face 1
    // is vertex 2, whose key now differs from the one in face 0. Vertex 0 still agrees, so the
    // result is 1.
    memcpy(reinterpret_cast<u8 *>(m->faces[1].positions[1]) + 8, &key, 2);
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0x9), 1);
}

TEST_F(MeshTest, BadFacesAreSkippedNotReadPast)
{
    const float a[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    const float b[3][2] = {{0.5f, 0}, {1, 1}, {0, 1}};
    Mesh *m = twoTriangles(a, b);
    m->faces[1].indices[2] = 60000; // past vertexCount
    m->faces[0].count = 2;          // too few corners for a triangle
    mesh_GatherUvs(m, 0);
    // Vertex 0 is still used by the two remaining corners of face 0 and by face 1, with (0, 0)
    // against (0.5, 0). The damaged faces therefore do not hide the conflict.
    EXPECT_EQ(mesh_CountUvConflicts(m, 0), 1);
    alignas(16) float t[4][4], bn[4][4];
    // No value is checked here: the call just has to get past the short face and the index 60000.
    mesh_ComputeTangents(m, &t[0][0], &bn[0][0]);
    EXPECT_EQ(mesh_SplitVertices(m, 0, 0), 1);
    // A bad index is left as it is, neither repaired nor cut to the vertex count.
    EXPECT_EQ(m->faces[1].indices[2], 60000u);
    mesh_ScatterUvs(m);
    // After the split, corner 0 of this face refers to the new vertex, whose stored u is 0.5.
    // Scattering must bring that value back, not the 0 of the original vertex.
    EXPECT_EQ(m->faces[1].uvSets[0][0][0], 0.5f);
}

TEST_F(MeshTest, TangentsOfAQuadMatchTheHandComputedFrame)
{
    // A unit quad in the xy plane facing +z, mapped with u along y and v
    // along x: tangent +y; N x T = -x points against the v direction, so the
    // binormal is flipped to +x.
    Mesh *m = keep(mesh_Create(4, 1, 1, 4, MESH_LIT, FVF_TEX1));
    const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (u32 v = 0; v < 4; ++v) {
        const float p[4] = {xy[v][0], xy[v][1], 0, 1}, n[4] = {0, 0, 1, 0};
        memcpy(m->positions[v], p, 16);
        memcpy(m->normals[v], n, 16);
        m->faces[0].indices[v] = v;
        // The axes are swapped on purpose: u takes y and v takes x, which mirrors the mapping and
        // forces the binormal to be flipped.
        m->faces[0].uvSets[0][v][0] = xy[v][1];
        m->faces[0].uvSets[0][v][1] = xy[v][0];
    }
    alignas(16) float t[4][4], b[4][4];
    mesh_ComputeTangents(m, &t[0][0], &b[0][0]);
    for (u32 v = 0; v < 4; ++v) {
        EXPECT_NEAR(t[v][0], 0, 1e-3);
        EXPECT_NEAR(t[v][1], 1, 1e-3);
        EXPECT_NEAR(t[v][2], 0, 1e-3);
        EXPECT_NEAR(b[v][0], 1, 1e-3);
        EXPECT_NEAR(b[v][1], 0, 1e-3);
    }
    // Collinear coordinates contribute (0, 0, 1): with a normal along x the
    // tangent stays +z.
    for (u32 v = 0; v < 4; ++v) {
        // With u equal to v at every corner the triangles have no area in texture space, so no
        // direction can be solved from them.
        m->faces[0].uvSets[0][v][0] = m->faces[0].uvSets[0][v][1] = (float)v;
        m->normals[v][0] = 1;
        m->normals[v][2] = 0;
    }
    // The binormal output may be null when the tangents alone are wanted.
    mesh_ComputeTangents(m, &t[0][0], nullptr);
    for (u32 v = 0; v < 4; ++v)
        EXPECT_NEAR(t[v][2], 1, 1e-3) << v;
}

TEST_F(MeshTest, VertexFormatByMaterials)
{
    Mesh *m = keep(mesh_Create(4, 1, 2, 3, MESH_LIT | MESH_COLOURS, FVF_DIFFUSE | FVF_SPECULAR));
    EXPECT_EQ(mesh_GetVertexFormat(m), (u32)(FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_SPECULAR));
    // The count follows the materials as they are at the call: three textures give 0x300, although
    // the mesh was created without coordinate sets.
    m->materials[0].flags = 3u << MATERIAL_TEXTURE_COUNT_SHIFT;
    EXPECT_EQ(mesh_GetVertexFormat(m) & FVF_TEXCOUNT_MASK, 0x300u);
    // Shading 16 on the second material brings the count down to one set, even though the first
    // material still has three textures.
    m->materials[1].shading = 16;
    EXPECT_EQ(mesh_GetVertexFormat(m) & FVF_TEXCOUNT_MASK, 0x100u);
    Mesh *g = keep(mesh_Create(4, 1, 1, 3, 0, 0));
    EXPECT_EQ(mesh_GetVertexFormat(g), (u32)FVF_XYZ);
    // The mesh is not lit, so the normals in the format come from this material flag alone.
    g->materials[0].flags = 0x100;
    EXPECT_EQ(mesh_GetVertexFormat(g), (u32)(FVF_XYZ | FVF_NORMAL));
}

TEST_F(MeshTest, FinishingOptionsReachTheDriver)
{
    Mesh *m = keep(mesh_Create(4, 2, 2, 3, 0, 0));
    rec.setHandle(5);
    EXPECT_EQ(mesh_Finalise(m, 0x500), 0x500u);
    EXPECT_EQ((uintptr_t)m->driverBuffer, 5u);
    // A mesh is finished once. The second try returns 0xffffffff and makes no driver call, as the
    // three-line log below confirms.
    EXPECT_EQ(mesh_Finalise(m, 0x500), 0xffffffffu);

    Mesh *fixed = keep(mesh_Create(4, 2, 2, 3, MESH_FIXED_ORDER, 0));
    // Option 0x8 is withdrawn for a mesh of fixed order, so 0 is returned and 0 reaches the
    // driver.
    EXPECT_EQ(mesh_Finalise(fixed, 0x8), 0u);
    // A programmable driver adds the program option; the recording driver
    // states no vertex language, so no program is made and the buffer is.
    g_renderState.driver->flags |= RENDER_FLAG_VERTEX_PROGRAMS;
    Mesh *p = keep(mesh_Create(4, 2, 2, 3, 0, 0));
    // 0x100 becomes 0x140: bit 0x40 is added because of the driver flag, not by the caller.
    EXPECT_EQ(mesh_Finalise(p, 0x100), 0x140u);
    // The driver record outlives this mesh, so the flag is taken off again before the remaining
    // checks.
    g_renderState.driver->flags &= ~(u32)RENDER_FLAG_VERTEX_PROGRAMS;
    EXPECT_EQ(rec_Lines(rec), (Lines{"CreateMeshBuffer(0,0x500) -> 5", "CreateMeshBuffer(0,0x0) -> 6",
                                     "CreateMeshBuffer(0,0x140) -> 7"}));
    rec.clearLog();
    // m was the first mesh kept, so the front entry is removed after freeing it. Otherwise
    // TearDown would free it a second time.
    mesh_Free(m);
    made.erase(made.begin());
    EXPECT_EQ(rec_Lines(rec), (Lines{"ReleaseMeshBuffer(5)"}));

    // Without a driver nothing can be finished.
    RenderDriver *d = g_renderState.driver;
    // The driver is taken away just for this check and put back before TearDown frees the meshes.
    g_renderState.driver = nullptr;
    Mesh *none = keep(mesh_Create(4, 1, 1, 3, 0, 0));
    EXPECT_EQ(mesh_Finalise(none, 0x500), 0xffffffffu);
    g_renderState.driver = d;
}

// ---- Sphere meshes ----

struct SphereCase {
    const char *name;
    i32 mode;
    u32 R, C;
    u32 vertices, faces;
};

TEST_F(MeshTest, SphereCountsSeamsAndPoles)
{
    SphereMesh s;
    Mesh *m = keep(sphere_Build(&s, 2, 2, 3, 16, 32, 1, MESH_LIT, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(s.mesh, m);
    EXPECT_EQ(s.built, m);
    EXPECT_EQ(s.reserved, 0u);
    // 16 and 32 become 18 rows of 31 vertices, 18 x 31 = 558, with 17 rows of 31 quads between
    // them. The last column repeats the first to form the seam.
    EXPECT_EQ(m->vertexCount, 558);
    EXPECT_EQ(m->faceCount, 17 * 31);
    for (u32 r = 0; r < 18; ++r) {
        const float *first = m->positions[r * 31], *seam = m->positions[r * 31 + 30];
        // Compared byte for byte, because even a rounding difference between the two columns would
        // open a crack or a shading edge along the seam.
        EXPECT_EQ(memcmp(first, seam, 16), 0) << r;
        EXPECT_EQ(memcmp(m->normals[r * 31], m->normals[r * 31 + 30], 16), 0) << r;
    }
    // The first and last rows collapse into the poles at z = 3 and z = -3, the third radius, yet
    // still hold 31 vertices each.
    for (u32 c = 0; c < 31; ++c) {
        EXPECT_NEAR(m->positions[c][2], 3, 1e-4);
        EXPECT_NEAR(m->positions[17 * 31 + c][2], -3, 1e-4);
        EXPECT_NEAR(m->positions[c][0], 0, 1e-4);
    }
    // The last quad of a row joins the seam to the row's first vertex.
    const Polygon &last = m->faces[30];
    // Quad 30 starts at the row's last column, 30, and wraps round to column 0 in both rows, which
    // is vertex 0 here and vertex 31 in the next row.
    EXPECT_EQ(last.indices[0], 30u);
    EXPECT_EQ(last.indices[2], 31u);
    EXPECT_EQ(last.indices[3], 0u);

    // With 4 and 8, the capped form has 4 x 8 + 2 = 34 vertices and 8 + 24 + 8 = 40 faces. The
    // other two have 5 x 8 = 40 vertices and 4 x 8 = 32 quads.
    const SphereCase cases[] = {
        {"capped", SPHERE_CAPPED, 4, 8, 34, 40},
        {"open", SPHERE_OPEN, 4, 8, 40, 32},
        {"closed", SPHERE_CLOSED, 4, 8, 40, 32},
    };
    for (const SphereCase &c : cases) {
        SphereMesh t;
        sphere_Construct(&t);
        float radii[3] = {1, 1, 1};
        Mesh *e = keep(sphere_Tessellate(&t, sphere_EllipsoidVertex, radii, c.mode, c.R, c.C, 1, MESH_LIT, 0));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->vertexCount, c.vertices) << c.name;
        EXPECT_EQ(e->faceCount, c.faces) << c.name;
        // The poles are the first and last vertices, 0 and 33. Faces 0 to 7 are the first cap's
        // triangles, so face 8 is the first quad and face 39 ends the second cap.
        if (c.mode == SPHERE_CAPPED) {
            EXPECT_EQ(e->positions[0][0], 0.0f);
            EXPECT_EQ(e->normals[0][2], 1.0f);
            EXPECT_EQ(e->normals[33][2], -1.0f);
            EXPECT_EQ(e->faces[0].count, 3);
            EXPECT_EQ(e->faces[0].indices[0], 0u);
            EXPECT_EQ(e->faces[39].indices[2], 33u);
            EXPECT_EQ(e->faces[8].count, 4);
        }
        if (c.mode == SPHERE_CLOSED) {
            // The closed form repeats its first row as its last: eight vertices of 16 bytes,
            // starting at 4 x 8 = 32.
            EXPECT_EQ(memcmp(e->positions[32], e->positions[0], 16 * 8), 0);
        }
    }
}

// Quads of the quad layout as sorted corner sets.
std::multiset<std::vector<u32>> quadsOf(const Mesh *m)
{
    // Sorting the corners makes the comparison independent of winding and starting corner. The
    // multiset still notices a face that appears twice.
    std::multiset<std::vector<u32>> out;
    for (u32 f = 0; f < m->faceCount; ++f) {
        std::vector<u32> q(m->faces[f].indices, m->faces[f].indices + m->faces[f].count);
        std::sort(q.begin(), q.end());
        out.insert(q);
    }
    return out;
}

TEST_F(MeshTest, TheStripWalksTheQuadLayout)
{
    for (i32 mode : {SPHERE_OPEN, SPHERE_CAPPED}) {
        const u32 R = 4, C = 6;
        float radii[3] = {1, 1, 1};
        SphereMesh a, b;
        sphere_Construct(&a);
        sphere_Construct(&b);
        Mesh *quads = keep(sphere_Tessellate(&a, sphere_EllipsoidVertex, radii, mode, R, C, 1, 0, 0));
        Mesh *strip = keep(sphere_Tessellate(&b, sphere_EllipsoidVertex, radii, mode, R, C, 1, MESH_FROM_ARRAYS, 0));
        ASSERT_TRUE(quads && strip);
        ASSERT_EQ(strip->faceCount, 1);
        const bool caps = mode == SPHERE_CAPPED;
        const u32 Q = caps ? R - 1 : R;
        const Polygon &s = strip->faces[0];
        // For C = 6 the open strip has 2 x 7 x 4 = 56 indices. The capped one has three rows of
        // quads and two fans of six pairs: 42 + 24 = 66.
        ASSERT_EQ(s.count, 2 * (C + 1) * Q + (caps ? 4 * C : 0));
        EXPECT_TRUE(s.flags & POLYGON_STRIP);
        std::multiset<std::vector<u32>> expected = quadsOf(quads), walked;
        const u32 *p = s.indices;
        // Marks the current place in the strip. Each part moves it on by its own length, so the
        // parts must be walked in the order they are stored.
        u32 at = 0;
        // Cap pairs: consecutive pairs (pole, c + 1) give the fan triangles.
        auto capFan = [&](u32 pairs) {
            for (u32 i = 0; i + 1 < pairs; ++i) {
                // Takes the pole and rim vertex of one pair and the rim vertex of the next. The
                // set sorts them as quadsOf does, and a repeated vertex would leave fewer than
                // three and fail the comparison.
                std::set<u32> t = {p[at + 2 * i], p[at + 2 * i + 1], p[at + 2 * i + 3]};
                std::vector<u32> v(t.begin(), t.end());
                walked.insert(v);
            }
            // The fan's last triangle closes over the seam to column 0.
            std::set<u32> t = {p[at], p[at + 2 * pairs - 1], p[at + 1]};
            walked.insert(std::vector<u32>(t.begin(), t.end()));
            at += 2 * pairs;
        };
        if (caps)
            capFan(C);
        for (u32 q = 0; q < Q; ++q) {
            for (u32 i = 0; i < C; ++i) {
                // C + 1 pairs make C quads, each formed by two neighbouring pairs. The extra pair
                // returns to the start of the row.
                std::vector<u32> v = {p[at + 2 * i], p[at + 2 * i + 1], p[at + 2 * i + 2], p[at + 2 * i + 3]};
                std::sort(v.begin(), v.end());
                walked.insert(v);
            }
            at += 2 * (C + 1);
        }
        if (caps)
            capFan(C);
        // The walk must end exactly at the last index. A leftover would mean the strip holds
        // something the comparison below never looked at.
        EXPECT_EQ(at, (u32)s.count);
        EXPECT_EQ(walked, expected) << mode;
    }
}

TEST_F(MeshTest, SphereCoordinatesReachTheFacesAndBoundsCoverThePoints)
{
    SphereMesh s;
    // 6 and 9 give eight rows of eight vertices, so the last column is at offset 7 and v runs from
    // 0 to 1 in steps of 1/7.
    Mesh *m = keep(sphere_BuildRound(&s, 5, 6, 9, 1, MESH_LIT | MESH_TEXTURED, FVF_TEX1));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->flags & MESH_VERTEX_UVS);
    for (u32 r = 0; r < 8; ++r) {
        EXPECT_EQ(m->uvSets[0][r * 8 + 7][0], 1.0f); // the seam keeps u = 1
        EXPECT_FLOAT_EQ(m->uvSets[0][r * 8][1], (float)r / 7);
    }
    // The coordinates are stored twice, per vertex and per face corner, and the two must agree
    // exactly.
    for (u32 f = 0; f < m->faceCount; ++f)
        for (u32 i = 0; i < 4; ++i) {
            const u32 v = m->faces[f].indices[i];
            EXPECT_EQ(m->faces[f].uvSets[0][i][0], m->uvSets[0][v][0]);
            EXPECT_EQ(m->faces[f].uvSets[0][i][1], m->uvSets[0][v][1]);
        }
    EXPECT_EQ(sphere_GetMaterial0(&s), &m->materials[0]);
    // The sphere was built with one material, so asking for the second gives null.
    EXPECT_EQ(sphere_GetMaterial1(&s), nullptr);
    EXPECT_NEAR(m->radius, 5, 0.05);
    for (u32 v = 0; v < m->vertexCount; ++v) {
        const float *p = m->positions[v];
        const float d =
            sqrtf((p[0] - m->centre[0]) * (p[0] - m->centre[0]) + (p[1] - m->centre[1]) * (p[1] - m->centre[1]) +
                  (p[2] - m->centre[2]) * (p[2] - m->centre[2]));
        // The factor 1.0001 leaves room for rounding in the distance. The box checks below need
        // none, as its limits are compared with the coordinates directly.
        EXPECT_LE(d, m->radius * 1.0001f) << v;
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(p[k], m->boxMin[k]);
            EXPECT_LE(p[k], m->boxMax[k]);
        }
    }
}

TEST_F(MeshTest, SphereCountsPastSixteenBitsAreRefused)
{
    float radii[3] = {1, 1, 1};
    SphereMesh s;
    sphere_Construct(&s);
    // 256 x 256 vertices pass 65535; so do strip indices of 2 x 129 x 255.
    EXPECT_EQ(sphere_Tessellate(&s, sphere_EllipsoidVertex, radii, SPHERE_OPEN, 255, 256, 1, 0, 0), nullptr);
    EXPECT_EQ(sphere_Tessellate(&s, sphere_EllipsoidVertex, radii, SPHERE_OPEN, 255, 128, 1, MESH_FROM_ARRAYS, 0),
              nullptr);
    // A single column cannot enclose anything and is refused as well, though its counts are small.
    EXPECT_EQ(sphere_Tessellate(&s, sphere_EllipsoidVertex, radii, SPHERE_OPEN, 4, 1, 1, 0, 0), nullptr);
    EXPECT_EQ(s.mesh, nullptr);
    // One row fewer fits: 255 x 256 = 65280 vertices. It also shows that the record can still be
    // used after the refusals.
    Mesh *fits = keep(sphere_Tessellate(&s, sphere_EllipsoidVertex, radii, SPHERE_OPEN, 254, 256, 1, 0, 0));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->vertexCount, 255 * 256);
}

// ---- Bounding spheres ----

TEST(BoundingSphere, OnePointCubeCornersAndPointsInside)
{
    alignas(16) float one[4] = {1, 2, 3, 1};
    // Starts at -1 so that a radius of 0 can only come from the call.
    float c[4], r = -1;
    bsphere_FromPoints(c, &r, 1, one);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(memcmp(c, one, 16), 0);

    alignas(16) float cube[9][4];
    // The three low bits of i give x, y and z, which yields the eight corners of the unit cube.
    // The ninth entry is filled later.
    for (u32 i = 0; i < 8; ++i) {
        cube[i][0] = (float)(i & 1);
        cube[i][1] = (float)((i >> 1) & 1);
        cube[i][2] = (float)((i >> 2) & 1);
        cube[i][3] = 0;
    }
    bsphere_FromPoints(c, &r, 8, &cube[0][0]);
    for (u32 i = 0; i < 8; ++i) {
        float d = sqrtf((cube[i][0] - c[0]) * (cube[i][0] - c[0]) + (cube[i][1] - c[1]) * (cube[i][1] - c[1]) +
                        (cube[i][2] - c[2]) * (cube[i][2] - c[2]));
        EXPECT_LE(d, r * 1.0001f) << i;
    }
    // The growth pass from the x pair's sphere (radius 0.5) ends above the
    // half diagonal, within the usual slack of the method.
    EXPECT_GE(r, 0.866f);
    // No sphere around the unit cube can be smaller than sqrt(3) / 2, about 0.866, so the two
    // limits leave the method some excess but not much.
    EXPECT_LT(r, 1.2f);
    // A point well inside changes nothing.
    float c2[4], r2;
    cube[8][0] = cube[8][1] = cube[8][2] = 0.5f;
    cube[8][3] = 0;
    bsphere_FromPoints(c2, &r2, 9, &cube[0][0]);
    // Exact equality is intended: an inner point that comes last must not touch centre or radius
    // at all.
    EXPECT_EQ(r2, r);
    EXPECT_EQ(memcmp(c2, c, 16), 0);
}

TEST_F(MeshTest, BoundsKeepTheFourthComponent)
{
    Mesh *m = keep(mesh_Create(3, 1, 1, 3, 0, 0));
    // The x pair -1 and 3 gives centre 1 and radius 2. The third point lies sqrt(2), about 1.41,
    // from that centre, so the sphere does not grow and the values can be compared exactly.
    const float p[3][4] = {{-1, 0, 0, 1}, {3, 0, 0, 1}, {0, 1, 0, 1}};
    memcpy(m->positions, p, sizeof p);
    mesh_ComputeBounds(m);
    EXPECT_EQ(m->centre[3], 1.0f);
    EXPECT_EQ(m->centre[0], 1.0f);
    EXPECT_EQ(m->radius, 2.0f);
    EXPECT_EQ(m->boxMin[3], 1.0f);
    EXPECT_EQ(m->boxMax[3], 1.0f);
    EXPECT_EQ(m->boxMax[0], 3.0f);
}

} // namespace
