// The scene file reader: the fixtures that tlhwrite makes at build time read
// back field by field (every block kind, the first-mesh rule, material
// number 0, the per-face coordinate-count byte, both face layouts), and
// files whose sizes do not add up rejected with their reports and nothing
// left allocated.
#include <gtest/gtest.h>

#include "archive.h"
#include "atlas.h"
#include "files_fixture.h"
#include "scene_fixture.h"
#include "skin.h"
#include "system_context.h"
#include "test_files.h"
#include "tlh.h"
#include "tlh_writer.h"

#include <string.h>

namespace {

std::string fixture(const char *name) { return std::string(TLH_FIXTURE_DIR) + "/" + name; }

class TlhReader : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        g_renderState.engineCallback = rec_RecordReport;
        g_renderState.loadWarnings = 0;
        g_recReports.clear();
        scratch = tst_Scratch("tlh");
    }
    // Hands the mesh to a scene object and releases the scene: the release
    // path a program uses, which must free everything the reader made.
    void release(Mesh *m)
    {
        Scene *s = scene_Create(2);
        scene_AddObject(s, "m", OBJECT_MESH, m);
        scene_Release(s);
    }
    Mesh *loadBytes(const std::vector<uint8_t> &bytes, const char *name = "case.tlh")
    {
        path = scratch + "/" + name;
        tst_WriteFile(path, Bytes(bytes.begin(), bytes.end()));
        return mesh_LoadTlhFile(path.c_str());
    }
    Mesh *load(const tlhw::File &f) { return loadBytes(tlhw::encode(f)); }
    std::vector<int> codes()
    {
        std::vector<int> out;
        for (const RecReport &r : g_recReports) {
            EXPECT_EQ(r.level, 5);
            EXPECT_EQ(r.text, path);
            out.push_back(r.code);
        }
        return out;
    }

    std::string scratch, path;
};

// A small valid mesh: two triangles on one textured material with
// per-face coordinates, and the blocks the cases below spoil.
tlhw::Mesh quad()
{
    tlhw::Mesh m;
    m.flags = 0x100;
    m.vertexCount = 4;
    m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    tlhw::Material mat = tlhw::plainMaterial("quad", 1, 2, 3);
    mat.flags |= 1u << 5;
    mat.textures = {"quad.png"};
    m.materials = {mat};
    tlhw::Face a, b;
    a.indices = {0, 1, 2};
    a.uvs = {{0, 0, 1, 0, 1, 1}};
    b.indices = {0, 2, 3};
    b.uvs = {{0, 0, 1, 1, 0, 1}};
    m.faces = {a, b};
    m.triangleCount = 2;
    tlhw::computeBounds(m);
    return m;
}

tlhw::Mesh skinnedQuad()
{
    tlhw::Mesh m = quad();
    m.hasSkin = true;
    tlhw::Skin &k = m.skin;
    k.vertexCount = 4, k.boneCount = 2, k.maxInfluences = 2;
    k.influenceCounts = {1, 2, 2, 1};
    k.bind = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}};
    k.weights = {1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0};
    k.boneNumbers = {0, 0, 0, 1, 0, 1, 1, 0};
    k.boneNodes = {0, 1};
    return m;
}

TEST_F(TlhReader, EveryBlockKindReadsBackFromTheWrittenFile)
{
    Mesh *m = mesh_LoadTlhFile(fixture("everything.tlh").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(g_recReports.empty());
    // The camera before it and the skinned mesh, light, box and dummy after
    // it were read and freed (the leak check of the fixture holds them to it).
    EXPECT_EQ(m->matrix[12], 1.0f);
    EXPECT_EQ(m->matrix[14], 3.0f);
    EXPECT_EQ(m->matrix[0], 1.0f);
    EXPECT_EQ(m->matrix[15], 0.0f);
    EXPECT_EQ(m->key.position[1], 2.0f);
    EXPECT_EQ(m->key.rotation.vector[0], 0.5f);
    EXPECT_EQ(m->key.roll, 0);
    EXPECT_EQ(m->radius, sqrtf(0.5f));
    EXPECT_EQ(m->boxMax[1], 1.0f);
    EXPECT_EQ(m->vertexCount, 4);
    EXPECT_EQ(m->materialCount, 2);
    EXPECT_EQ(m->faceCount, 3);
    EXPECT_EQ(m->triangleCount, 4);
    EXPECT_NE(m->shadowCaster, nullptr); // flag 0x40 asks for one
    // Vectors become 4-vectors with w = 0.
    EXPECT_EQ(m->positions[2][0], 1.0f);
    EXPECT_EQ(m->positions[2][1], 1.0f);
    EXPECT_EQ(m->positions[2][3], 0.0f);
    ASSERT_NE(m->normals, nullptr);
    EXPECT_EQ(m->normals[3][2], 1.0f);
    ASSERT_NE(m->attributes, nullptr);
    EXPECT_EQ(m->attributes[0][1][0], 1.0f);
    EXPECT_EQ(m->attributes[1][1][1], 1.0f);
    EXPECT_EQ(m->attributes[2], nullptr);
    ASSERT_NE(m->vertexOrigin, nullptr);
    EXPECT_EQ(m->vertexOrigin[3], 3);
    ASSERT_NE(m->colours, nullptr);
    EXPECT_EQ(m->colours[1], 0xff00ff00u);
    ASSERT_NE(m->speculars, nullptr);
    EXPECT_EQ(m->speculars[3], 4u);
    // Materials with their texture names; a zero length leaves the slot null.
    const Material &a = m->materials[0], &b = m->materials[1];
    EXPECT_STREQ(a.name, "twoNames");
    EXPECT_EQ(a.opacity, 200);
    EXPECT_EQ(a.shading, 5);
    EXPECT_EQ(a.shininess, 40);
    EXPECT_EQ(a.specularLevel, 50);
    EXPECT_EQ(a.diffuse[2], 30);
    EXPECT_EQ(a.specular[0], 7);
    ASSERT_NE(a.textureNames[1], nullptr);
    EXPECT_STREQ(a.textureNames[0], "base.png");
    EXPECT_STREQ(a.textureNames[1], "detail.png");
    EXPECT_EQ(a.textureNames[0], a.nameBlock);
    EXPECT_EQ(b.textureNames[0], nullptr);
    EXPECT_STREQ(b.textureNames[1], "second.jpg");
    // Material numbers 0 and 1 are both the first material; the count byte
    // came before the first two faces only, so the third kept two sets.
    EXPECT_EQ(m->faces[0].material, &m->materials[1]);
    EXPECT_EQ(m->faces[1].material, &m->materials[0]);
    EXPECT_EQ(m->faces[2].material, &m->materials[0]);
    EXPECT_EQ(m->faces[0].count, 4);
    EXPECT_EQ(m->faces[0].indices[0], 3u);
    EXPECT_EQ(m->faces[2].indices[2], 3u);
    EXPECT_NE(m->faces[0].flags & 0x200, 0);
    ASSERT_NE(m->faces[2].uvSets, nullptr);
    EXPECT_EQ(m->faces[2].uvSets[1][2][1], 0.6f);
    EXPECT_EQ(m->faces[0].uvSets[0][3][0], 0.6f);
    // With a renderer a textured face keeps only indices and its sets.
    EXPECT_EQ(m->faces[1].positions, (float(*)[4])m->faces[1].uvSets);
    EXPECT_EQ(m->faces[1].colours, nullptr);
    // Both channels were gathered from the faces into the vertices.
    ASSERT_NE(m->uvSets, nullptr);
    ASSERT_NE(m->uvSets[1], nullptr);
    EXPECT_EQ(m->uvSets[2], nullptr);
    EXPECT_NE(m->flags & MESH_VERTEX_UVS, 0u);
    EXPECT_EQ(m->uvSets[0][0][0], 0.0f); // vertex 0 was last written by the third face
    EXPECT_EQ(m->uvSets[1][3][0], 0.5f);
    // Keys.
    ASSERT_NE(m->keys, nullptr);
    EXPECT_EQ(m->keys->frameCount, 2u);
    EXPECT_EQ(m->keys->targetCount, 2u);
    EXPECT_EQ(m->keys->frames[1].stamp, 20u);
    EXPECT_EQ(m->keys->frames[0].weights[1], 0.75f);
    EXPECT_EQ(m->keys->targets[1][3][2], -1.0f);
    EXPECT_EQ(m->keys->targets[1][3][3], 0.0f);
    // Face images: each face has its record; an empty one has no pixels.
    ASSERT_NE(m->faceImages, nullptr);
    for (u32 f = 0; f < 3; f++)
        EXPECT_NE(m->faces[f].flags & POLYGON_FACE_IMAGE, 0) << f;
    const FaceImage *i0 = (const FaceImage *)m->faces[0].meshPositions;
    const FaceImage *i1 = (const FaceImage *)m->faces[1].meshPositions;
    const FaceImage *i2 = (const FaceImage *)m->faces[2].meshPositions;
    EXPECT_EQ(i0->width, 2);
    EXPECT_EQ(i0->height, 1);
    ASSERT_NE(i0->pixels, nullptr);
    EXPECT_EQ(i0->pixels[5], 6);
    EXPECT_EQ(i1->width, 0);
    EXPECT_EQ(i1->pixels, nullptr);
    EXPECT_EQ(i2->pixels[0], 1);
    EXPECT_EQ(m->skin, nullptr);
    release(m);
}

TEST_F(TlhReader, WithoutARendererFacesKeepPositionsAndColours)
{
    RenderDriver *driver = g_renderState.driver;
    g_renderState.driver = nullptr;
    Mesh *m = mesh_LoadTlhFile(fixture("everything.tlh").c_str());
    g_renderState.driver = driver;
    ASSERT_NE(m, nullptr);
    const Polygon &f = m->faces[0];
    EXPECT_EQ(polygon_FaceFormat(&f), (u32)(FVF_XYZ | FVF_INDEX | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX2));
    EXPECT_EQ(f.count, 4);
    EXPECT_NE(f.colours, nullptr);
    EXPECT_EQ(m->faces[1].uvSets[0][1][0], 1.0f);
    EXPECT_EQ(f.uvSets[0][0][1], 0.9f);
    release(m);
}

TEST_F(TlhReader, SkinBlockLandsInTheSkinStorageAndIsBound)
{
    Mesh *m = mesh_LoadTlhFile(fixture("tube.tlh").c_str());
    ASSERT_NE(m, nullptr);
    Skin *k = (Skin *)m->skin;
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->vertexCount, m->vertexCount);
    EXPECT_EQ(k->vertexCount, 56);
    EXPECT_EQ(k->boneCount, 3);
    EXPECT_EQ(k->maxInfluences, 2);
    EXPECT_EQ(k->mode, 0);
    // Bind matrices expanded: bone 2 sits at y = 3 with a unit fourth column.
    EXPECT_EQ(k->bindMatrices[2][13], 3.0f);
    EXPECT_EQ(k->bindMatrices[2][15], 1.0f);
    EXPECT_EQ(k->bindMatrices[2][3], 0.0f);
    EXPECT_EQ(k->bindMatrices[2][5], 1.0f);
    EXPECT_EQ(k->inverseBind[2][13], -3.0f);
    EXPECT_EQ(k->boneNodes[0], 1);
    EXPECT_EQ(k->boneNodes[2], 3);
    // Vertex 8 (second ring, y = 0.5) follows bones 0 and 1 as 2/3 and 1/3.
    EXPECT_EQ(k->vertices[8].influenceCount, 2u);
    EXPECT_NEAR(k->vertices[8].weights[0], 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(k->vertices[8].boneNumbers[1], 1);
    EXPECT_EQ(k->vertices[55].boneNumbers[0], 1);
    EXPECT_EQ(memcmp(k->restPositions, m->positions, 16u * m->vertexCount), 0);
    EXPECT_EQ(memcmp(k->restNormals, m->normals, 16u * m->vertexCount), 0);
    EXPECT_EQ(memcmp(k->boundsMin, m->boxMin, 16), 0);
    release(m);
}

TEST_F(TlhReader, ObjModelKeepsItsMaterialsTextureNamesAndCoordinates)
{
    Mesh *m = mesh_LoadTlhFile(fixture("quad_obj.tlh").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, 6);
    EXPECT_EQ(m->faceCount, 2);
    EXPECT_EQ(m->triangleCount, 3);
    ASSERT_EQ(m->materialCount, 2);
    EXPECT_STREQ(m->materials[0].name, "wood");
    EXPECT_STREQ(m->materials[0].textureNames[0], "wood.png");
    EXPECT_EQ(m->materials[0].diffuse[0], 255);
    EXPECT_EQ(m->materials[1].shininess, 32);
    EXPECT_EQ(m->materials[1].opacity, 128);
    EXPECT_EQ(m->faces[0].count, 4);
    EXPECT_EQ(m->faces[1].material, &m->materials[1]);
    EXPECT_EQ(m->flags & (MESH_NORMALS | MESH_TEXTURED | MESH_VERTEX_UVS), 0x380u);
    EXPECT_EQ(m->uvSets[0][2][0], 1.0f);
    EXPECT_EQ(m->uvSets[0][2][1], 0.0f); // OBJ's v runs upwards
    EXPECT_EQ(m->normals[0][2], 1.0f);
    release(m);
}

TEST_F(TlhReader, FirstMeshRuleAndFilesWithoutMeshesOrVertices)
{
    // Two meshes: the first is returned, the second freed with its skin.
    tlhw::File two;
    two.records.resize(2);
    two.records[0].object = tlhw::meshObject("one", quad());
    two.records[1].object = tlhw::meshObject("two", skinnedQuad());
    Mesh *m = load(two);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->skin, nullptr);
    EXPECT_STREQ(m->materials[0].textureNames[0], "quad.png");
    release(m);

    EXPECT_EQ(mesh_LoadTlhFile(fixture("nomesh.tlh").c_str()), nullptr);
    EXPECT_TRUE(g_recReports.empty());

    m = mesh_LoadTlhFile(fixture("novertices.tlh").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, 0);
    EXPECT_EQ(m->faceCount, 0);
    EXPECT_EQ(m->materialCount, 0);
    EXPECT_EQ(m->positions, nullptr);
    EXPECT_EQ(m->faces, nullptr);
    EXPECT_EQ(m->materials, nullptr);
    release(m);
}

TEST_F(TlhReader, ReadsFromTheCurrentArchive)
{
    Bytes cube = tst_ReadFile(fixture("cube.tlh"));
    ASSERT_FALSE(cube.empty());
    path = scratch + "/models.zpk";
    tst_WriteFile(path, files_Archive({{"other.bin", files_Text("x")}, {"cube.tlh", cube}}));
    WadArchive *a = wad_Open(path.c_str(), WAD_IN_MEMORY);
    ASSERT_NE(a, nullptr);
    FileSystemDriver *saved = g_sys.fileSystem;
    wad_SetCurrent(a);
    g_sys.fileSystem = &g_archiveFileSystem;
    Mesh *m = mesh_LoadTlhFile("cube.tlh");
    g_sys.fileSystem = saved;
    wad_SetCurrent(nullptr);
    wad_Close(a);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, 24);
    EXPECT_EQ(m->faceCount, 12);
    EXPECT_STREQ(m->materials[0].name, "cube");
    release(m);
}

TEST_F(TlhReader, MissingFileAndWrongMagicReportCodeFour)
{
    path = scratch + "/absent.tlh";
    EXPECT_EQ(mesh_LoadTlhFile(path.c_str()), nullptr);
    EXPECT_EQ(codes(), (std::vector<int>{4, 4}));
    g_recReports.clear();
    std::vector<uint8_t> bytes = tlhw::encode(tlhw::single(tlhw::meshObject("q", quad())));
    bytes[2] = 'x';
    EXPECT_EQ(loadBytes(bytes), nullptr);
    EXPECT_EQ(codes(), (std::vector<int>{4}));
}

TEST_F(TlhReader, OldVersionWarnsAndIsRejected)
{
    path = fixture("old.tlh");
    EXPECT_EQ(mesh_LoadTlhFile(path.c_str()), nullptr);
    EXPECT_EQ(codes(), (std::vector<int>{10, 7}));
    EXPECT_EQ(g_renderState.loadWarnings, 0x5u);
}

// Each case spoils one size of a valid file; all are rejected with code 7.
TEST_F(TlhReader, MalformedFilesAreRejectedWholeAndFreed)
{
    struct Case {
        const char *what;
        void (*spoil)(tlhw::File &);
    };
    static const Case cases[] = {
        {"no records", [](tlhw::File &f) { f.records.clear(); }},
        {"more records than the stream holds", [](tlhw::File &f) { f.recordCount = 3; }},
        {"texture names longer than the name block",
         [](tlhw::File &f) { f.records[0].object.mesh.materials[0].nameBlockSize = 4; }},
        {"seven textures for six slots",
         [](tlhw::File &f) {
             tlhw::Material &m = f.records[0].object.mesh.materials[0];
             m.flags |= 7u << 5;
             m.textures = {"a", "b", "c", "d", "e", "f", "g"};
         }},
        {"more coordinate sets than the face holds",
         [](tlhw::File &f) {
             for (tlhw::Face &face : f.records[0].object.mesh.faces)
                 face.uvs.push_back(face.uvs[0]);
         }},
        {"an index at the vertex count", [](tlhw::File &f) { f.records[0].object.mesh.faces[1].indices[2] = 4; }},
        {"a material number past the materials", [](tlhw::File &f) { f.records[0].object.mesh.faces[0].material = 2; }},
        {"faces without materials", [](tlhw::File &f) { f.records[0].object.mesh.materialCount = 0; }},
        {"a vertex count the stream does not hold",
         [](tlhw::File &f) { f.records[0].object.mesh.vertexCount = 60000; }},
        {"a skin for another vertex count",
         [](tlhw::File &f) {
             f.records[0].object.mesh = skinnedQuad();
             f.records[0].object.mesh.skin.vertexCount = 3;
         }},
        {"more influences than the skin allows",
         [](tlhw::File &f) {
             f.records[0].object.mesh = skinnedQuad();
             f.records[0].object.mesh.skin.influenceCounts[2] = 3;
         }},
        {"a bone number at the bone count",
         [](tlhw::File &f) {
             f.records[0].object.mesh = skinnedQuad();
             f.records[0].object.mesh.skin.boneNumbers[3] = 2;
         }},
        {"a key block of a billion frames",
         [](tlhw::File &f) {
             tlhw::Mesh &m = f.records[0].object.mesh;
             m.hasKeys = true;
             m.keys.frameCount = 1000000000;
         }},
        {"a billion targets without vertices",
         [](tlhw::File &f) {
             tlhw::Mesh &m = f.records[0].object.mesh;
             m.hasKeys = true;
             m.keys.targetCount = 1000000000;
         }},
        {"face images past their byte count",
         [](tlhw::File &f) {
             tlhw::Mesh &m = f.records[0].object.mesh;
             m.hasFaceImages = true;
             tlhw::FaceImage im;
             im.width = 2, im.height = 2, im.pixels.assign(12, 7);
             m.faceImages = {im, im};
             m.faceImageBytes = 20 + 8;
         }},
        {"a face-image byte count the stream does not hold",
         [](tlhw::File &f) {
             tlhw::Mesh &m = f.records[0].object.mesh;
             m.hasFaceImages = true;
             m.faceImageBytes = 0x7fff0000;
         }},
        {"mesh blocks on a camera",
         [](tlhw::File &f) {
             tlhw::Object cam;
             cam.type = tlhw::CAMERA;
             cam.content = 0x1 | 0x2;
             f.records[0].object = cam;
         }},
        {"a second mesh that is malformed",
         [](tlhw::File &f) {
             tlhw::Record r;
             r.object = tlhw::meshObject("bad", skinnedQuad());
             r.object.mesh.skin.boneNumbers[0] = 9;
             f.records.push_back(r);
         }},
    };
    const u32 held = heldBytes();
    for (const Case &c : cases) {
        g_recReports.clear();
        tlhw::File f = tlhw::single(tlhw::meshObject("q", quad()));
        c.spoil(f);
        EXPECT_EQ(load(f), nullptr) << c.what;
        EXPECT_EQ(codes(), (std::vector<int>{7})) << c.what;
        EXPECT_EQ(heldBytes(), held) << c.what;
    }
}

// The body bytes that zlib itself inflates from a gzip stream cut short.
size_t inflatedLength(const std::vector<uint8_t> &file)
{
    z_stream z;
    memset(&z, 0, sizeof z);
    inflateInit2(&z, 15 + 16);
    std::vector<uint8_t> out(1 << 20);
    z.next_in = (Bytef *)file.data() + 4;
    z.avail_in = (uInt)(file.size() - 4);
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    inflate(&z, Z_SYNC_FLUSH);
    size_t n = z.total_out;
    inflateEnd(&z);
    return n;
}

TEST_F(TlhReader, TruncatedStreamsAreRejectedAtEveryLength)
{
    tlhw::File f = tlhw::single(tlhw::meshObject("q", skinnedQuad()));
    const size_t body = tlhw::body(f).size();
    std::vector<uint8_t> whole = tlhw::encode(f);
    // From past the gzip header, which gz_Open itself reads.
    for (size_t cut = 14; cut < whole.size(); cut += 3) {
        g_recReports.clear();
        std::vector<uint8_t> part(whole.begin(), whole.begin() + (long)cut);
        Mesh *m = loadBytes(part);
        // The trailer is not needed to read the body: a stream cut after
        // the last body byte may still give the whole mesh.
        if (inflatedLength(part) == body) {
            ASSERT_NE(m, nullptr) << cut;
            release(m);
            continue;
        }
        EXPECT_EQ(m, nullptr) << cut;
        if (m)
            release(m);
        EXPECT_EQ(codes(), (std::vector<int>{7})) << cut;
    }
}

TEST_F(TlhReader, MaterialNumberZeroStartsTheCurrentMaterial)
{
    // Faces of numbers 1 and 0 with one of them 0: the current material
    // starts as the first, so no count byte is written or read at all.
    tlhw::Mesh m = quad();
    m.faces[0].material = 1;
    m.faces[1].material = 0;
    m.faces[0].uvs.clear();
    m.faces[1].uvs.clear();
    tlhw::File f = tlhw::single(tlhw::meshObject("q", m));
    const size_t withByte = tlhw::body(tlhw::single(tlhw::meshObject("q", quad()))).size();
    EXPECT_EQ(tlhw::body(f).size(), withByte - 1 - 2 * 3 * 8);
    Mesh *r = load(f);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->faces[1].material, &r->materials[0]);
    EXPECT_EQ(r->faces[1].indices[2], 3u);
    EXPECT_EQ(r->uvSets[0], nullptr); // no sets: nothing to gather
    release(r);
}

TEST(TlhMatrix, Expand4x3InPlace)
{
    float m[2][16];
    for (int i = 0; i < 16; i++)
        m[0][i] = (float)i + 1, m[1][i] = -(float)i - 1;
    matrix_Expand4x3(m, m, 2);
    const float first[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[0][i], first[i]) << i;
    EXPECT_EQ(m[1][13], -11.0f);
    EXPECT_EQ(m[1][15], 1.0f);
}

} // namespace
