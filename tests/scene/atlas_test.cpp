// Face-image atlases: layout sizes (also on a square-only driver, for
// images wider than the root of their area and for empty images), and the
// build of a tlhwrite fixture through the scene's resource load: the
// uploaded texels, the coordinates moved onto each image's rectangle with
// the one-texel pull-in, and the atlas released with its material.
#include <gtest/gtest.h>

#include "atlas.h"
#include "render_driver.h"
#include "scene_fixture.h"
#include "system_context.h"
#include "tlh.h"

#include <string.h>

namespace {

using Atlas = SceneTest;

// Faces of the given image sizes on one material; the images have no
// pixels (the layout reads only the sizes).
struct ImageMesh {
    Mesh *mesh;
    std::vector<FaceImage> images;

    explicit ImageMesh(const std::vector<std::pair<u16, u16>> &sizes)
    {
        std::vector<float> xyz(9 * sizes.size(), 0.0f);
        mesh = tst_MakeMesh(xyz, false);
        images.resize(sizes.size());
        for (size_t i = 0; i < sizes.size(); i++) {
            images[i] = {sizes[i].first, sizes[i].second, nullptr};
            mesh->faces[i].flags |= POLYGON_FACE_IMAGE;
            mesh->faces[i].meshPositions = (float(*)[4]) & images[i];
        }
    }
    ~ImageMesh()
    {
        for (u32 f = 0; f < mesh->faceCount; f++)
            mesh->faces[f].meshPositions = mesh->positions;
        mesh_Free(mesh);
    }
};

TEST_F(Atlas, LayoutSizes)
{
    struct Case {
        const char *what;
        std::vector<std::pair<u16, u16>> sizes;
        bool square;
        u32 W, H;
    } cases[] = {
        {"four 16x16", {{16, 16}, {16, 16}, {16, 16}, {16, 16}}, false, 32, 32},
        {"three 16x16", {{16, 16}, {16, 16}, {16, 16}}, false, 32, 32},
        {"one 100x50", {{100, 50}}, false, 128, 64},
        {"one 100x50, square only", {{100, 50}}, true, 128, 128},
        {"an image wider than the root", {{64, 1}}, false, 64, 2},
        {"empty images take no room", {{16, 16}, {0, 40}, {40, 0}}, false, 16, 16},
        {"tiny", {{1, 1}}, false, 2, 2},
    };
    RenderDriver *d = g_renderState.driver;
    const u32 caps = d->caps;
    for (const Case &c : cases) {
        ImageMesh im(c.sizes);
        u32 area = 0;
        for (const auto &s : c.sizes)
            area += (u32)s.first * s.second;
        d->caps = c.square ? (caps | RENDER_CAP_SQUARE_TEXTURES) : (caps & ~(u32)RENDER_CAP_SQUARE_TEXTURES);
        Image atlas;
        memset(&atlas, 0, sizeof atlas);
        atlas_Layout(&atlas, im.mesh->materials, area, im.mesh);
        EXPECT_EQ(atlas.width, c.W) << c.what;
        EXPECT_EQ(atlas.height, c.H) << c.what;
        EXPECT_EQ(atlas.size, c.W * c.H * 3) << c.what;
        EXPECT_EQ(atlas.bitsPerPixel, 24) << c.what;
        ASSERT_NE(atlas.pixels, nullptr) << c.what;
        g_sys.memory->Free(atlas.pixels);
    }
    d->caps = caps;
}

TEST_F(Atlas, BlitStaysInsideTheAtlas)
{
    u8 pixels[4 * 3 * 3];
    for (u32 i = 0; i < sizeof pixels; i++)
        pixels[i] = (u8)(i + 1);
    FaceImage im = {4, 3, pixels};
    Image atlas;
    memset(&atlas, 0, sizeof atlas);
    atlas.width = 4, atlas.height = 4;
    std::vector<u8> block(4 * 4 * 3 + 16, 0xee);
    atlas.pixels = block.data();
    atlas_Blit(&atlas, &im, 2, 2); // two columns and two rows fit
    EXPECT_EQ(block[(2 * 4 + 2) * 3], 1);
    EXPECT_EQ(block[(3 * 4 + 3) * 3 + 2], pixels[(1 * 4 + 1) * 3 + 2]);
    EXPECT_EQ(block[(2 * 4 + 1) * 3], 0xee);
    for (u32 i = 4 * 4 * 3; i < block.size(); i++)
        EXPECT_EQ(block[i], 0xee) << i;
}

// The driver's CreateTexture, wrapped to keep a copy of each atlas.
struct Upload {
    u32 width, height, flags;
    std::vector<u8> texels;
};
std::vector<Upload> g_uploads;
i32(ORQ_CALL *g_create)(TextureRecord *, const Image *, u32);
i32 ORQ_CALL keepUpload(TextureRecord *record, const Image *image, u32 flags)
{
    g_uploads.push_back(
        {image->width, image->height, flags, std::vector<u8>(image->pixels, image->pixels + image->size)});
    return g_create(record, image, flags);
}

TEST_F(Atlas, BuildUploadsEachMaterialsAtlasAndMovesTheCoordinates)
{
    Mesh *m = mesh_LoadTlhFile((std::string(TLH_FIXTURE_DIR) + "/images.tlh").c_str());
    ASSERT_NE(m, nullptr);
    Scene *s = scene_Create(4);
    SceneObject *o = scene_AddObject(s, "images", OBJECT_MESH, m);
    scene_AddNode(s, o, 0, 0);
    scene_AddNode(s, o, 0, 0); // a second node: the atlas is still built once
    RenderDriver *d = g_renderState.driver;
    g_create = d->CreateTexture;
    d->CreateTexture = keepUpload;
    g_uploads.clear();
    scene_LoadResources(s);
    d->CreateTexture = g_create;
    ASSERT_EQ(g_uploads.size(), 2u);
    // Material A: three 16 x 16 images in a 32 x 32 atlas, two a row.
    const Upload &a = g_uploads[0];
    EXPECT_EQ(a.width, 32u);
    EXPECT_EQ(a.height, 32u);
    EXPECT_EQ(a.flags, 2u);
    ASSERT_EQ(a.texels.size(), 32u * 32 * 3);
    const u32 places[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    for (u32 q = 0; q < 3; q++)
        for (u32 r : {0u, 7u, 15u})
            for (u32 c : {0u, 9u, 15u}) {
                const u8 *t = &a.texels[((places[q][1] + r) * 32 + places[q][0] + c) * 3];
                EXPECT_EQ(t[0], 40 * q + 10) << q;
                EXPECT_EQ(t[1], r * 16 + c) << q;
                EXPECT_EQ(t[2], q * 60) << q;
            }
    EXPECT_EQ(a.texels[(20 * 32 + 20) * 3], 0); // the free quarter
    // Material B had no stage: it gets one, holding a 16 x 16 atlas.
    EXPECT_EQ(g_uploads[1].width, 16u);
    EXPECT_EQ(g_uploads[1].texels[0], 130);
    EXPECT_EQ((m->materials[1].flags >> 5) & 7, 1u);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_NE(m->materials[i].textures[0].handle, 0u) << i;
        EXPECT_EQ(m->materials[i].flags & 0xc0000, 0u) << i;
    }
    // Face 1 sits at x = 16: u = 0 is pulled in to 1/16 of the image, then
    // mapped; u = 1 likewise from the other edge.
    float(**uv)[2] = m->faces[1].uvSets;
    EXPECT_FLOAT_EQ(uv[0][0][0], 17.0f / 32.0f);
    EXPECT_FLOAT_EQ(uv[0][1][0], 31.0f / 32.0f);
    EXPECT_FLOAT_EQ(uv[0][0][1], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(m->faces[2].uvSets[0][2][1], 31.0f / 32.0f);
    // Face 3 has no corner coordinates: the vertices' channel 0 moves.
    EXPECT_FLOAT_EQ(m->uvSets[0][12][0], 1.0f / 16.0f);
    // The atlases go back to the driver with their materials.
    rec.clearLog();
    scene_Release(s);
    EXPECT_EQ(linesWith("ReleaseTexture").size(), 2u);
}

} // namespace
