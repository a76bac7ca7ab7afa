// The driver-common helpers, compiled from the plug-ins' own source.
#include <gtest/gtest.h>

#include "driver_common.h"
#include "render_state.h"

#include <string.h>

namespace {

// Checks the driver helpers against results worked out by hand. Each test builds its own inputs on
// the stack, so none depends on what another left behind. Several fill the output with a known
// pattern or leave it uninitialised before the call, so a field the helper fails to write shows up
// as a wrong value. The table-driven tests print the row's key values on failure to identify the
// case.
TEST(DriverCommon, SetupBitmapFillsTheSurfaceFields)
{
    // A depth of 24 is stored as 32 bits, so 640 pixels give a pitch of 640 * 4 = 2560 and a size
    // of 2560 * 480 = 1228800. The last row has no height: size 0, aspect 1 and a clipY1 of -1.
    struct Case {
        i32 w, h, bpp;
        u8 bits, bytes;
        i32 pitch, size, aspect;
    } cases[] = {
        {640, 480, 24, 32, 4, 2560, 1228800, 17},
        {800, 600, 16, 16, 2, 1600, 960000, 17},
        {1280, 1024, 32, 32, 4, 5120, 5242880, 16},
        {320, 0, 32, 32, 4, 1280, 0, 1},
    };
    for (const Case &c : cases) {
        DisplayState d;
        // Non-zero filler, so that even the clip origin, expected to be 0, has to be written by
        // the helper.
        memset(&d, 0x55, sizeof d);
        rdc_SetupBitmap(&d, c.w, c.h, c.bpp);
        EXPECT_EQ(d.bitsPerPixel, c.bits) << c.w;
        EXPECT_EQ(d.bytesPerPixel, c.bytes) << c.w;
        EXPECT_EQ(d.pitch, c.pitch) << c.w;
        EXPECT_EQ(d.size, c.size) << c.w;
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_EQ(d.aspect, c.aspect) << c.w;
        EXPECT_EQ(d.clipX0, 0);
        EXPECT_EQ(d.clipY0, 0);
        // The clip rectangle includes its last column and row, hence the minus one.
        EXPECT_EQ(d.clipX1, c.w - 1);
        EXPECT_EQ(d.clipY1, c.h - 1);
    }
}

TEST(DriverCommon, SetupViewportTakesTheClipRectangle)
{
    DisplayState d;
    memset(&d, 0, sizeof d);
    Viewport v;
    memset(&v, 0, sizeof v);
    // Set before the call and expected unchanged after it: the helper must fill the viewport
    // without clearing it as a whole.
    v.stencilBits = 8;
    EXPECT_EQ(rdc_SetupViewport(&v, &d, 1024, 768, 24), &v);
    EXPECT_EQ(v.x0, 0.0f);
    EXPECT_EQ(v.y0, 0.0f);
    EXPECT_EQ(v.x1, 1023.0f);
    EXPECT_EQ(v.y1, 767.0f);
    EXPECT_EQ(v.nearZ, -1.0f);
    EXPECT_EQ(v.farZ, -65535.0f);
    EXPECT_EQ(v.stencilBits, 8);
    EXPECT_EQ(v.pixelBytes, 4);
    EXPECT_EQ(v.pixelBits, 32);
    // The display state is filled by the same call: 1024 pixels * 4 bytes.
    EXPECT_EQ(d.pitch, 4096);
}

TEST(DriverCommon, ProjectionDepthTermsByFlags)
{
    // Left uninitialised, so the zero entries checked below must come from the helper. The later
    // calls reuse the array, which makes m[15] go from 1 back to 0.
    float m[16];
    const float t = 0.5f, n = 1.0f, f = 101.0f, a = 2.0f;
    EXPECT_EQ(rdc_BuildProjection(m, t, n, f, a, 0), m);
    EXPECT_FLOAT_EQ(m[0], 1.0f); // n / w with h = 0.5, w = 1
    EXPECT_FLOAT_EQ(m[5], 2.0f);
    EXPECT_EQ(m[10], 0.0f);
    EXPECT_EQ(m[14], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m[11], -1.0f);
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(m[k], 0.0f) << k;
    // With z' = m[10] * z + m[14] and w' = -z, the near plane z = -1 gives -1.02 + 2.02 = 1 and
    // the far plane z = -101 gives (-103.02 + 2.02) / 101 = -1. Near is therefore the larger
    // depth.
    rdc_BuildProjection(m, t, n, f, a, 0x2);
    EXPECT_FLOAT_EQ(m[10], 102.0f / 100.0f);
    EXPECT_FLOAT_EQ(m[14], 202.0f / 100.0f);
    EXPECT_EQ(m[15], 0.0f);
    // Same direction, but the range ends at 0: near gives -0.01 + 1.01 = 1, far gives -1.01 + 1.01
    // = 0.
    rdc_BuildProjection(m, t, n, f, a, 0x1);
    EXPECT_FLOAT_EQ(m[10], 1.0f / 100.0f);
    EXPECT_FLOAT_EQ(m[14], 101.0f / 100.0f);
    EXPECT_EQ(m[15], 0.0f);
}

TEST(DriverCommon, PassesAcceptMeshesByFlags)
{
    // In these rows 0x200000 shuts a mesh out of pass 0 and is needed for passes 1, 5 and 6.
    // Passes 2 and 3 split on 0x8000000 and 0x10000000, each taking the one the other refuses.
    struct Case {
        u32 flags;
        i32 pass;
        bool accepted;
    } cases[] = {
        {0, 0, true},           {0x200000, 0, false},  {0, 4, true},          {0, 7, true},
        {0, 8, true},           {0x200000, 1, true},   {0, 1, false},         {0x200000, 5, true},
        {0, 5, false},          {0x200000, 6, true},   {0, 6, false},         {0x8000000, 2, true},
        {0x10000000, 2, false}, {0x10000000, 3, true}, {0x8000000, 3, false}, {0x200000, 9, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rdc_PassAcceptsMesh(c.flags, c.pass), c.accepted) << std::hex << c.flags << " pass " << c.pass;
}

Material baseMaterial()
{
    Material m;
    memset(&m, 0, sizeof m);
    // The count says two textures although three handles are set below, so the third can be
    // changed without affecting either comparison.
    m.flags = 2u << MATERIAL_TEXTURE_COUNT_SHIFT;
    m.shading = 3;
    m.diffuse[0] = 200;
    m.opacity = 255;
    m.textures[0].handle = 11;
    m.textures[1].handle = 12;
    m.textures[2].handle = 13;
    return m;
}

TEST(DriverCommon, MaterialComparisons)
{
    Material a = baseMaterial();
    EXPECT_FALSE(rdc_MaterialsEqual(&a, nullptr));
    EXPECT_FALSE(rdc_MaterialsEqual(nullptr, &a));
    EXPECT_TRUE(rdc_MaterialsEqual(&a, &a));
    EXPECT_FALSE(rdc_MaterialTexturesEqual(nullptr, &a));

    // Each row makes one kind of change and gives the answer expected from both comparisons. The
    // specular colour is ignored while the specular level counts; flags, shading and programs also
    // make the texture comparison fail.
    struct Case {
        const char *what;
        void (*change)(Material &);
        bool equal;
        bool texturesEqual;
    } cases[] = {
        {"specular", [](Material &m) { m.specular[1] = 9; }, true, true},
        {"options, render mode, name",
         [](Material &m) {
             m.options = 2;
             m.renderMode = 1;
             m.name[0] = 'x';
         },
         true, true},
        {"third texture beyond the count", [](Material &m) { m.textures[2].handle = 99; }, true, true},
        {"second texture", [](Material &m) { m.textures[1].handle = 99; }, false, false},
        {"diffuse", [](Material &m) { m.diffuse[2] = 1; }, false, true},
        {"emissive", [](Material &m) { m.emissive[0] = 1; }, false, true},
        {"ambient", [](Material &m) { m.ambient[1] = 1; }, false, true},
        {"opacity", [](Material &m) { m.opacity = 3; }, false, true},
        {"shininess", [](Material &m) { m.shininess = 3; }, false, true},
        {"specular level", [](Material &m) { m.specularLevel = 3; }, false, true},
        {"flags", [](Material &m) { m.flags |= 0x10; }, false, false},
        {"shading", [](Material &m) { m.shading = 4; }, false, false},
        {"vertex program", [](Material &m) { m.vertexProgram = &m; }, false, false},
        {"pixel program", [](Material &m) { m.pixelProgram = &m; }, false, false},
    };
    for (const Case &c : cases) {
        // A fresh copy for every row, so that changes do not add up.
        Material b = baseMaterial();
        c.change(b);
        EXPECT_EQ(rdc_MaterialsEqual(&a, &b), c.equal) << c.what;
        EXPECT_EQ(rdc_MaterialTexturesEqual(&a, &b), c.texturesEqual) << c.what;
    }
}

TEST(DriverCommon, StrongestLightsReplaceTheHighestWeakerEntry)
{
    float influence[4] = {0, 0, 0, 0};
    void *lights[4] = {};
    // Only their addresses matter, as identities for the lights; the values are never set.
    int l1, l2, l3, l4;
    rdc_KeepStrongestLight(influence, lights, 4, 0.5f, &l1);
    // Slot 3 already holds 0.5, which is not weaker than 0.2, so the search from the top settles
    // on slot 2.
    rdc_KeepStrongestLight(influence, lights, 4, 0.2f, &l2);
    EXPECT_EQ(influence[3], 0.5f);
    EXPECT_EQ(influence[2], 0.2f);
    rdc_KeepStrongestLight(influence, lights, 4, 0.9f, &l3);
    EXPECT_EQ(influence[3], 0.9f); // 0.5 is lost; the table is not kept sorted
    EXPECT_EQ(lights[3], &l3);
    EXPECT_EQ(lights[2], &l2);
    // The comparison is strict: 0.0 does not replace an empty slot's 0, so slots 0 and 1 keep
    // their null lights.
    rdc_KeepStrongestLight(influence, lights, 4, 0.0f, &l4); // beats nothing
    EXPECT_EQ(lights[1], nullptr);
    EXPECT_EQ(lights[0], nullptr);
}

TEST(DriverCommon, SkinPaletteIsOffsetThenBone)
{
    // Bone: a turn of 90 degrees about z (x -> y) and a shift (1, 2, 3).
    const float bone[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    // Offset: scale 2 and a shift (10, 0, 0).
    const float offset[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
    const float *bones[2] = {bone, bone};
    float offsets[2][16];
    memcpy(offsets[0], offset, sizeof offset);
    memcpy(offsets[1], bone, sizeof bone);
    float palette[3][12];
    // The skin has two bones but the palette has room for three, so this pattern must survive in
    // the third entry.
    memset(palette, 0x7f, sizeof palette);
    RdcSkin skin = {RDC_SKINNED_KIND, 2, bones, offsets, palette};
    rdc_BuildSkinPalette(&skin);
    // A point p goes to B(O(p)): rows give x' = (B rows) . (O p) + B translation.
    const float p[3] = {1, 1, 1};
    // Each palette entry is three rows of four floats with the translation last. Here they are (0,
    // -2, 0, 1), (2, 0, 0, 12) and (0, 0, 2, 3); the 12 is the offset's 10 turned into y plus the
    // bone's 2.
    float q[3];
    for (int j = 0; j < 3; j++)
        q[j] = palette[0][4 * j] * p[0] + palette[0][4 * j + 1] * p[1] + palette[0][4 * j + 2] * p[2] +
               palette[0][4 * j + 3];
    // O p = (12, 2, 2); B rotates rows: x' = -y, y' = x -> (-2, 12, 2) + (1, 2, 3).
    EXPECT_FLOAT_EQ(q[0], -1.0f);
    EXPECT_FLOAT_EQ(q[1], 14.0f);
    EXPECT_FLOAT_EQ(q[2], 5.0f);
    // Nothing beyond the last entry is written.
    u32 untouched;
    // Copies the raw bits, so the pattern is compared exactly and not as a float.
    memcpy(&untouched, &palette[2][0], 4);
    EXPECT_EQ(untouched, 0x7f7f7f7fu);
    // A buffer that is not skinned is left alone.
    memset(palette, 0, sizeof palette);
    skin.kind = 0;
    rdc_BuildSkinPalette(&skin);
    EXPECT_EQ(palette[0][0], 0.0f);
}

} // namespace
