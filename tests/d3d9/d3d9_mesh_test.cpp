// Mesh buffers of the Direct3D 9 plug-in on a real device: the vertex
// format and stride each kind of mesh gets, indexed buffers' indices and
// ranges, corner buffers, skin weights in the blend area, the query and
// parameter slots, bad meshes, the shadow record, and a dynamic buffer
// rebuilt after a device reset.
#include "d3d9_draw_fixture.h"
#include "mesh.h"
#include "skin.h"

namespace {

// Creation flags: indexed, static (managed pool).
const u32 D3D_MESH_INDEXED_FLAG = 0x100, D3D_MESH_STATIC_FLAG = 0x400;

// look passes room for 64 ranges of five words each and reads the result as the number of ranges,
// which it does not assume fits in that room.
typedef u32(ORQ_CALL *MeshSeamFn)(DriverMeshBuffer, IDirect3DVertexBuffer9 **, IDirect3DIndexBuffer9 **, u32 *, u32);

// A hand-made mesh: vertices on a grid, faces of the given sizes over
// consecutive vertices (wrapping), each face's material by a list.
struct TestMesh {
    // This record holds raw pointers into the vectors and the sets array below, so a TestMesh must
    // stay where it was built: a copy would still point into the original, and resizing a vector
    // would leave the pointers stale.
    Mesh mesh{};
    std::vector<float> positions, normals;
    std::vector<u32> colours, indices;
    std::vector<Polygon> faces;
    std::vector<Material> materials;
    std::vector<float> uv;
    // Only the first entry is ever filled. A material that asks for two stages therefore finds
    // null where its second set would be.
    float (*sets[2])[2] = {nullptr, nullptr};
    TestMesh(u32 vertices, const std::vector<u32> &faceSizes, const std::vector<u32> &faceMaterials, u32 materialCount)
    {
        // Positions and normals take four floats a vertex, because the mesh reads them as arrays
        // of float[4]; the fourth stays 0.
        positions.resize(vertices * 4);
        normals.resize(vertices * 4);
        colours.resize(vertices);
        uv.resize(vertices * 2);
        for (u32 v = 0; v < vertices; v++) {
            positions[v * 4] = (float)v;
            positions[v * 4 + 1] = (float)(v * 2);
            positions[v * 4 + 2] = (float)(v * 3);
            normals[v * 4 + 2] = 1.0f;
            // The top byte is the vertex number, so vertex 0 has alpha 0. That lets the corner
            // test tell a forced opaque alpha from a copied one.
            colours[v] = 0x00302010u | v << 24; // bytes r 0x10, g 0x20, b 0x30
            uv[v * 2] = 0.5f * (float)v;
            uv[v * 2 + 1] = 0.25f;
        }
        sets[0] = (float(*)[2])uv.data();
        // At least one material is made even for a count of 0, so that materials[0] can be used
        // whatever the mesh record says.
        materials.resize(materialCount ? materialCount : 1);
        for (u32 i = 0; i < materials.size(); i++)
            materials[i].diffuse[0] = (u8)(i * 40); // materials differ
        u32 total = 0;
        for (u32 n : faceSizes)
            total += n;
        // The full size is set before any face takes an address into the array; growing it face by
        // face could move the storage under the earlier faces.
        indices.resize(total);
        faces.resize(faceSizes.size());
        u32 at = 0;
        for (size_t f = 0; f < faceSizes.size(); f++) {
            // Indices run on from face to face and wrap at the vertex count. With 16 vertices, a
            // quad starting at position 14 gets 14, 15, 0, 1.
            for (u32 c = 0; c < faceSizes[f]; c++)
                indices[at + c] = (at + c) % vertices;
            faces[f].count = (u16)faceSizes[f];
            faces[f].indices = &indices[at];
            // faceMaterials needs an entry for each face, and each entry must be below the size of
            // materials; neither is checked here.
            faces[f].material = &materials[faceMaterials[f]];
            faces[f].uvSets = sets;
            at += faceSizes[f];
        }
        // Counts are narrowed to 16 bits, so a test mesh may have at most 65,535 vertices. Normals
        // and colours are not attached here: a test that wants them sets the pointers itself.
        mesh.vertexCount = (u16)vertices;
        mesh.faceCount = (u16)faces.size();
        mesh.materialCount = (u16)materialCount;
        mesh.materials = materials.data();
        mesh.positions = (float(*)[4])positions.data();
        mesh.faces = faces.data();
        mesh.uvSets = sets;
    }
};

// Fixture that keeps every buffer made through create, and the programs the tests add, until
// TearDown. By then the test body has returned, so the buffers outlive the TestMesh objects they
// were made from.
class D3d9Mesh : public D3d9Draw {
protected:
    void SetUp() override
    {
        D3d9Draw::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this check is what
        // stops the lookup below from running with a module that was not loaded.
        if (HasFatalFailure())
            return;
        seam = (MeshSeamFn)sys_GetProcAddress(module, "d3d_TestMeshBuffer");
        ASSERT_NE(seam, nullptr);
    }
    void TearDown() override
    {
        // Buffers go before the programs their materials named, and both go before the base
        // TearDown, while the driver can still be called.
        for (DriverMeshBuffer b : buffers)
            driver->ReleaseMeshBuffer(b);
        for (DriverProgram p : programs)
            driver->ReleaseVertexProgram(p);
        D3d9Draw::TearDown();
    }
    // A null result is handed back unrecorded, so the caller has to check it and TearDown never
    // releases a null buffer.
    DriverMeshBuffer create(Mesh *m, i32 kind, u32 flags)
    {
        DriverMeshBuffer b = driver->CreateMeshBuffer(m, kind, flags);
        if (b)
            buffers.push_back(b);
        return b;
    }
    // The vertex buffer's format and size, its bytes, indices and ranges.
    struct Look {
        D3DVERTEXBUFFER_DESC vertex{};
        std::vector<u8> bytes;
        std::vector<u32> indices;
        std::vector<u32> ranges; // five words each
        bool index32 = false;
        bool hasIndices = false;
    };
    // Copies everything out under read-only locks, so a Look stays valid after the buffer is
    // rebuilt or released. A missing buffer or a failed lock leaves its fields empty, which the
    // reset test relies on. The two interfaces are not released here.
    Look look(DriverMeshBuffer b)
    {
        Look l;
        IDirect3DVertexBuffer9 *vb = nullptr;
        IDirect3DIndexBuffer9 *ib = nullptr;
        u32 words[5 * 64];
        const u32 n = seam(b, &vb, &ib, words, 64);
        // The count is clamped to the 64 ranges that words can hold, so a larger result cannot
        // make the copy run past the array.
        l.ranges.assign(words, words + 5 * (n < 64 ? n : 64));
        if (vb && SUCCEEDED(vb->GetDesc(&l.vertex))) {
            void *p = nullptr;
            // Offset 0 and size 0 lock the whole buffer.
            if (SUCCEEDED(vb->Lock(0, 0, &p, D3DLOCK_READONLY)) && p) {
                l.bytes.assign((u8 *)p, (u8 *)p + l.vertex.Size);
                vb->Unlock();
            }
        }
        if (ib) {
            l.hasIndices = true;
            D3DINDEXBUFFER_DESC d;
            ib->GetDesc(&d);
            l.index32 = d.Format == D3DFMT_INDEX32;
            void *p = nullptr;
            if (SUCCEEDED(ib->Lock(0, 0, &p, D3DLOCK_READONLY)) && p) {
                // The description gives the size in bytes, so the index count depends on the
                // format: 48 bytes are 24 indices of 16 bits or 12 of 32.
                const u32 count = d.Size / (l.index32 ? 4 : 2);
                for (u32 i = 0; i < count; i++)
                    l.indices.push_back(l.index32 ? ((u32 *)p)[i] : ((u16 *)p)[i]);
                ib->Unlock();
            }
        }
        return l;
    }
    MeshSeamFn seam = nullptr;
    std::vector<DriverMeshBuffer> buffers;
    std::vector<DriverProgram> programs;
};

TEST_F(D3d9Mesh, EachKindOfMeshGetsItsFormatAndStride)
{
    struct Case {
        const char *what;
        u32 meshFlags;
        bool normals, colours;
        u32 stages;     // of material 0
        u32 renderMode; // of material 0
        u32 texGen;     // flags bits 8..11 of material 0
        u32 programFvf; // a program on material 0, 0 for none
        DWORD fvf;
        u32 stride;
    };
    // Strides add up from 12 bytes of position, 12 of normal, 4 of colour and 8 for each texture
    // set: two stages with normals give 12 + 12 + 2 * 8 = 40. The wider program row adds 12 bytes
    // of weights and 8 of bone indices. The last row shows that a program format adds to what the
    // mesh needs and takes nothing away.
    const Case cases[] = {
        {"bare", 0, false, false, 0, 2, 0, 0, D3DFVF_XYZ, 12},
        {"normals without the flag", 0, true, false, 0, 2, 0, 0, D3DFVF_XYZ, 12},
        {"normals", MESH_NORMALS, true, false, 0, 2, 0, 0, D3DFVF_XYZ | D3DFVF_NORMAL, 24},
        {"colours", MESH_COLOURS, false, true, 0, 2, 0, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, 16},
        {"two stages", MESH_NORMALS, true, false, 2, 2, 0, 0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, 40},
        {"render mode 16 takes one set", 0, false, false, 3, 16, 0, 0, D3DFVF_XYZ | D3DFVF_TEX1, 20},
        {"generated coordinates need normals", 0, false, false, 1, 2, 0x100, 0,
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
        {"a wider program format", 0, false, false, 0, 2, 0, FVF_XYZB3 | FVF_NORMAL, D3DFVF_XYZB3 | D3DFVF_NORMAL,
         12 + 12 + 8 + 12},
        {"a narrower program format", MESH_NORMALS, true, false, 1, 2, 0, FVF_XYZ,
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Two triangles over six vertices give six corners, so the expected buffer size is the
        // same whether vertices or corners are counted.
        TestMesh t(6, {3, 3}, {0, 0}, 1);
        t.mesh.flags = c.meshFlags;
        // In the generated coordinates row this pointer stays null although the expected format
        // has a normal, so creation must cope with normals the mesh does not supply.
        if (c.normals)
            t.mesh.normals = (float(*)[4])t.normals.data();
        if (c.colours)
            t.mesh.colours = t.colours.data();
        t.materials[0].flags = c.stages << MATERIAL_TEXTURE_COUNT_SHIFT | c.texGen;
        t.materials[0].renderMode = c.renderMode;
        if (c.programFvf) {
            // The program text reads only a position; the format passed beside it is what the case
            // is about.
            DriverProgram p = driver->CreateVertexProgram("vs.1.1\ndcl_position v0\nmov oPos, v0\n", nullptr,
                                                          c.programFvf, nullptr, 0);
            ASSERT_NE(p, nullptr);
            programs.push_back(p);
            t.materials[0].vertexProgram = p;
        }
        DriverMeshBuffer b = create(&t.mesh, 0, 0);
        ASSERT_NE(b, nullptr);
        const Look l = look(b);
        EXPECT_EQ(l.vertex.FVF, c.fvf);
        EXPECT_EQ(l.vertex.Size, 6 * c.stride) << "six corners by the stride";
        EXPECT_EQ(l.vertex.Pool, D3DPOOL_DEFAULT);
        EXPECT_EQ(l.vertex.Usage, (DWORD)(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
        EXPECT_FALSE(l.hasIndices);
    }
}

TEST_F(D3d9Mesh, IndexedBuffersHoldFanTrianglesAndOneRangePerRunOfMaterials)
{
    // Quads: 6 indices a face; materials 0, 0, 1, 0 make three runs; a face
    // of two corners and one naming a vertex past the mesh are left out.
    TestMesh t(16, {4, 4, 4, 2, 4, 4}, {0, 0, 1, 0, 0, 0}, 2);
    // The first five faces use 4 + 4 + 4 + 2 + 4 = 18 indices, so entry 20 is the last face's
    // third corner, and 99 is past the 16 vertices.
    t.indices[20] = 99; // the last face
    DriverMeshBuffer b = create(&t.mesh, 0, D3D_MESH_INDEXED_FLAG | D3D_MESH_STATIC_FLAG);
    ASSERT_NE(b, nullptr);
    const Look l = look(b);
    ASSERT_TRUE(l.hasIndices);
    EXPECT_FALSE(l.index32);
    // A quad a, b, c, d becomes a, b, c and a, c, d. The fifth face holds 14, 15, 0, 1 and so ends
    // the list with 14, 15, 0, 14, 0, 1; the two faces left out leave no gap.
    const std::vector<u32> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11, 14, 15, 0, 14, 0, 1};
    EXPECT_EQ(l.indices, expected);
    // {triangles, first index, material, lowest vertex, vertices reached}
    const std::vector<u32> ranges = {4, 0, 0, 0, 8, 2, 12, 1, 8, 4, 2, 18, 0, 0, 16};
    // The last range starts at index 18, after 12 + 6 indices. Its quad wraps from 15 to 0, so its
    // lowest vertex is 0 and it spans all 16, though it uses only four.
    EXPECT_EQ(l.ranges, ranges);
    EXPECT_EQ(l.vertex.Size, 16u * 12u) << "one vertex a mesh vertex";
    EXPECT_EQ(l.vertex.Pool, D3DPOOL_MANAGED);
    float first[3];
    memcpy(first, &l.bytes[12 * 5], 12);
    EXPECT_EQ(first[0], 5.0f);
    EXPECT_EQ(first[2], 15.0f);

    // A strip mesh: each face in order, one range each.
    TestMesh s(8, {5, 3}, {0, 1}, 2);
    // With this flag the indices go out as they stand, not split into fans: five corners make
    // three triangles and three make one.
    s.mesh.flags = MESH_FROM_ARRAYS;
    DriverMeshBuffer sb = create(&s.mesh, 0, D3D_MESH_INDEXED_FLAG);
    const Look sl = look(sb);
    EXPECT_EQ(sl.indices, (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sl.ranges, (std::vector<u32>{3, 0, 0, 0, 5, 1, 5, 1, 5, 3}));

    // No faces at all: no indices, no ranges, nothing drawn.
    TestMesh e(4, {}, {}, 1);
    DriverMeshBuffer eb = create(&e.mesh, 0, D3D_MESH_INDEXED_FLAG);
    ASSERT_NE(eb, nullptr);
    const Look el = look(eb);
    EXPECT_FALSE(el.hasIndices);
    EXPECT_TRUE(el.ranges.empty());
}

TEST_F(D3d9Mesh, CornerBuffersWriteEachFaceCornerWithItsColourAndSet)
{
    // Seven corners over four vertices make corner numbers and vertex numbers differ, so a mix-up
    // between the two shows in the values below.
    TestMesh t(4, {3, 4}, {0, 0}, 1);
    t.mesh.flags = MESH_COLOURS;
    t.mesh.colours = t.colours.data();
    t.materials[0].flags = 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
    DriverMeshBuffer b = create(&t.mesh, 0, 0);
    const Look l = look(b);
    ASSERT_EQ(l.vertex.FVF, (DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    ASSERT_EQ(l.bytes.size(), 7u * 24u);
    // Corner 4 is the second face's second corner: vertex (3 + 1) % 4 = 0.
    const u8 *v = &l.bytes[4 * 24];
    float pos[3], set[2];
    u32 colour;
    memcpy(pos, v, 12);
    memcpy(&colour, v + 12, 4);
    memcpy(set, v + 16, 8);
    EXPECT_EQ(pos[1], 0.0f);
    // Direct3D packs a colour as alpha, red, green, blue from the top byte down, so red and blue
    // change places from the mesh's word, and vertex 0's alpha of 0 becomes 0xFF.
    EXPECT_EQ(colour, 0xFF102030u) << "opaque, r g b from the mesh's bytes";
    // Set entries go by the corner's place in its face: entry 1 is 0.5 * 1. Looking it up by
    // vertex 0 would give 0.
    EXPECT_EQ(set[0], 0.5f) << "the face's own set, at its corner 1";
    // Query and parameter slots.
    i32 out = -5;
    // The -5 put in beforehand shows whether a query writes: query 2 stores 0, while query 3 also
    // returns 1 but leaves the value alone.
    EXPECT_EQ(driver->QueryMeshBuffer(b, 2, &out), 1);
    EXPECT_EQ(out, 0);
    out = -5;
    EXPECT_EQ(driver->QueryMeshBuffer(b, 3, &out), 1);
    EXPECT_EQ(out, -5);
    EXPECT_EQ(driver->SetMeshBufferParam(b, 1, 3), 1);
    EXPECT_EQ(driver->SetMeshBufferParam(b, 2, 3), 0);
    EXPECT_EQ(driver->CreateMeshBuffer(&t.mesh, 2, 0), nullptr);
    EXPECT_EQ(driver->CreateMeshBuffer(nullptr, 0, 0), nullptr);
    // Flag 0x4 takes the flags of the mesh's buffer; 0x20 shares it.
    DriverMeshBuffer again = create(&t.mesh, 0, 0x4 | 0x1000);
    EXPECT_EQ(driver->QueryMeshBuffer(again, 2, &out), 1);
    EXPECT_EQ(out, 0);
}

TEST_F(D3d9Mesh, SkinWeightsKeepTheStrongestScaledToOne)
{
    // Four vertices: five influences; two; none; five of weight 0.
    u16 bones[4][5] = {{1, 2, 3, 4, 5}, {7, 8}, {}, {9, 10, 11, 12, 13}};
    // The strongest influences are out of order in the first row, so keeping just the first three
    // would fail.
    float weights[4][5] = {{0.1f, 0.4f, 0.05f, 0.3f, 0.15f}, {0.75f, 0.25f}, {}, {0, 0, 0, 0, 0}};
    SkinVertex vertices[4] = {
        {5, bones[0], weights[0]}, {2, bones[1], weights[1]}, {0, bones[2], weights[2]}, {5, bones[3], weights[3]}};
    Skin skin{};
    skin.vertexCount = 4;
    skin.maxInfluences = 5;
    skin.vertices = vertices;
    TestMesh t(4, {4}, {0}, 1);
    t.mesh.skin = &skin;
    // The program's format is what puts a blend area in the vertex; this material and mesh ask for
    // nothing beyond a position.
    DriverProgram p =
        driver->CreateVertexProgram("vs.1.1\ndcl_position v0\nmov oPos, v0\n", nullptr, FVF_XYZB3, nullptr, 0);
    ASSERT_NE(p, nullptr);
    programs.push_back(p);
    t.materials[0].vertexProgram = p;
    // An indexed buffer has one vertex for each mesh vertex, so entry v below can be compared with
    // skin vertex v directly.
    DriverMeshBuffer b = create(&t.mesh, 0, D3D_MESH_INDEXED_FLAG);
    const Look l = look(b);
    ASSERT_EQ(l.vertex.FVF, (DWORD)D3DFVF_XYZB3);
    const u32 stride = 12 + 12 + 8;
    ASSERT_EQ(l.bytes.size(), 4 * stride);
    struct Expect {
        float w[3];
        u16 bone[4];
    };
    // The three kept weights sum to 0.85, so the first vertex should hold about 0.471, 0.353 and
    // 0.176, strongest first.
    const float s0 = 0.4f + 0.3f + 0.15f;
    const Expect expected[4] = {
        {{0.4f / s0, 0.3f / s0, 0.15f / s0}, {6, 12, 15, 15}}, // bones 2, 4, 5 (x 3), the last repeated
        {{0.75f, 0.25f, 0.0f}, {21, 24, 24, 24}},              // fewer than kept: as they are
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},                    // no influences
        {{1.0f, 0.0f, 0.0f}, {27, 30, 33, 33}},                // weights summing to 0: the first bone
    };
    for (u32 v = 0; v < 4; v++) {
        SCOPED_TRACE(v);
        float w[3];
        u16 idx[4];
        // Weights start after the 12-byte position, and the four 16-bit bone indices follow the
        // three weights at byte 24.
        memcpy(w, &l.bytes[v * stride + 12], 12);
        memcpy(idx, &l.bytes[v * stride + 24], 8);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(w[i], expected[v].w[i], 1e-6f) << i;
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(idx[i], expected[v].bone[i]) << i;
    }
}

TEST_F(D3d9Mesh, ShadowRecordsAndDynamicBuffersComeBackAfterAReset)
{
    TestMesh t(10, {4, 4, 3}, {0, 0, 0}, 1);
    DriverMeshBuffer shadow = create(&t.mesh, 1, 0);
    ASSERT_NE(shadow, nullptr);
    Look sl = look(shadow);
    EXPECT_EQ(sl.vertex.Size, 10u * 24u) << "two positions a vertex";
    EXPECT_EQ(sl.vertex.Pool, D3DPOOL_DEFAULT);
    // Each of the three faces gets 36 indices, the triangle as well as the quads, so the room does
    // not follow each face's own corner count.
    EXPECT_EQ(sl.indices.size(), 3u * 36u);
    EXPECT_FALSE(sl.index32);
    // A volume of a 40,000-vertex caster has 80,000 vertices: 16-bit
    // indices would wrap.
    TestMesh big(40000, {3}, {0}, 1);
    DriverMeshBuffer bigShadow = create(&big.mesh, 1, 0);
    ASSERT_NE(bigShadow, nullptr);
    EXPECT_TRUE(look(bigShadow).index32);

    DriverMeshBuffer b = create(&t.mesh, 0, 0);
    ASSERT_FALSE(look(b).bytes.empty());
    // A reset drops the default-pool buffers; an update rebuilds them.
    g_sys.display->runtimeFlags |= DISPLAY_RUN_LOST;
    ASSERT_EQ(display->SetMode(1), 0);
    ASSERT_EQ(display->CreateSurfaces(1), 0);
    EXPECT_TRUE(look(b).bytes.empty()) << "released before the reset";
    // The height of vertex 5 was 10. Changing it after the reset shows that the update reads the
    // mesh as it is now and does not restore the old contents.
    t.positions[4 * 5 + 1] = 42.0f;
    driver->UpdateMeshBuffer(b, &t.mesh, 0);
    const Look after = look(b);
    ASSERT_EQ(after.bytes.size(), 11u * 12u);
    float y;
    // Corner 5 is the second quad's second corner, which is vertex 5, as ten vertices do not wrap
    // that early. The extra 4 bytes skip x to reach y.
    memcpy(&y, &after.bytes[12 * 5 + 4], 4);
    EXPECT_EQ(y, 42.0f);
    EXPECT_EQ(look(shadow).indices.size(), 0u) << "the shadow buffers too, made again when next drawn";
}

} // namespace
