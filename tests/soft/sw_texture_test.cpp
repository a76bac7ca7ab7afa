// Textures of the software renderer: the stored image's kind, texel size,
// planes and size by display depth, image and flags; its layout (texels,
// alpha plane, converted palette); both mip builders; update, share and
// release; refused and failing input. Then sprites: the descriptor handed
// to the display's blitter and what the blitter makes of its draw state.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

using namespace swt;

namespace {

int s_failAfter = -1; // allocations left before the heap refuses; -1 never

void *ORQ_CALL failingAlloc(u32 size)
{
    if (s_failAfter == 0)
        return nullptr;
    if (s_failAfter > 0)
        s_failAfter--;
    return fxAlloc(size);
}

class SoftTexture : public ::testing::Test {
protected:
    void start(i32 bpp, u32 quality = 3)
    {
        setUp(f, 16, 16, bpp);
        f.render->textureQuality = quality;
        d = sw_GetDriver(&f.context);
        ASSERT_TRUE(openDriver(f, d, true));
    }
    void TearDown() override
    {
        s_failAfter = -1;
        for (TextureRecord &t : made)
            d->ReleaseTexture(&t);
        if (d) {
            f.display.driver->ReleaseSurfaces();
            d->Close();
        }
        sw = SoftDriverState();
        tearDown(f);
    }
    const SoftStoredImage *create(const TestImage &img, u32 flags, i32 want = 0)
    {
        TextureRecord t{};
        EXPECT_EQ(d->CreateTexture(&t, &img.image, flags), want);
        if (want != 0) {
            EXPECT_EQ(t.handle, 0u);
            return nullptr;
        }
        made.push_back(t);
        EXPECT_EQ(t.width, img.image.width);
        EXPECT_EQ(t.height, img.image.height);
        return sw_ImageOf(t.handle);
    }
    Fixture f;
    RenderDriver *d = nullptr;
    std::vector<TextureRecord> made;
};

u32 rgbaAt(u32 x, u32 y) { return (x * 50) | (y * 60) << 8 | (90 + x + y) << 16 | (x * 40 + 10) << 24; }
u32 greyRgb(int i) { return (u32)i * 0x010101u; }

TestImage image24(u32 w, u32 h)
{
    TestImage t = image32(w, h, rgbaAt);
    std::vector<u8> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < (size_t)w * h; i++)
        memcpy(&rgb[i * 3], &t.pixels[i * 4], 3);
    t.pixels = rgb;
    t.image.pixels = t.pixels.data();
    t.image.bitsPerPixel = 24;
    t.image.bytesPerRow = w * 3;
    t.image.size = (u32)rgb.size();
    return t;
}

// Kind, texel bytes and planes by display depth, image depth, quality and flags.
TEST_F(SoftTexture, TheStoredImageFollowsTheDisplayAndTheFlags)
{
    const struct {
        i32 display;
        u32 quality;
        int imageBits; // 8, 24 or 32
        u32 flags;
        u8 kind;
        u32 size; // of a 4 x 4 image
        bool palette;
    } cases[] = {
        {4, 3, 32, 0, SW_IMAGE_PIXELS, 64, false},
        {4, 3, 32, TEX_ALPHA_MAP, SW_IMAGE_ALPHA, 64, false},
        {4, 3, 24, 0, SW_IMAGE_PIXELS, 64, false},
        {4, 1, 32, 0, SW_IMAGE_PALETTED, 32, true}, // indices and an alpha plane
        {4, 1, 24, TEX_TARGET, SW_IMAGE_PIXELS, 64, false},
        {4, 3, 8, 0, SW_IMAGE_PALETTED, 16, true},
        {4, 3, 8, TEX_RENDER_TARGET, SW_IMAGE_PIXELS, 64, false},
        {2, 3, 32, 0, SW_IMAGE_ALPHA, 32, true},
        {2, 3, 32, TEX_MIPMAP, SW_IMAGE_ALPHA, 32, true}, // two planes: no mip levels
        {2, 3, 24, 0, SW_IMAGE_PALETTED, 16, true},
        {2, 3, 24, TEX_ALPHA_MAP, SW_IMAGE_ALPHA, 32, true},
        {2, 3, 24, TEX_TARGET, SW_IMAGE_PIXELS, 32, false},
        {2, 3, 24, TEX_TARGET | TEX_MIPMAP, SW_IMAGE_PIXELS, 32, false}, // 2-byte texels: no mip levels
        {2, 3, 8, 0, SW_IMAGE_PALETTED, 16, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.display << " bytes, quality " << c.quality << ", " << c.imageBits
                                        << " bits, flags 0x" << std::hex << c.flags);
        ASSERT_NO_FATAL_FAILURE(start(c.display, c.quality));
        const TestImage img = c.imageBits == 32   ? image32(4, 4, rgbaAt)
                              : c.imageBits == 24 ? image24(4, 4)
                                                  : image8(
                                                        4, 4, [](u32 x, u32 y) { return x * 4 + y; }, greyRgb);
        const SoftStoredImage *s = create(img, c.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, c.kind);
        EXPECT_EQ(s->size, c.size);
        EXPECT_EQ(s->hasMips, 0);
        EXPECT_EQ(s->log2Width, 2);
        EXPECT_EQ(s->log2Height, 2);
        EXPECT_EQ(sw_OneBytePerTexel(s), c.palette);
        if (c.palette) {
            for (int i = 0; i < 256; i++)
                ASSERT_EQ(sw_StoredPalette(s)[i] >> 24, 0xffu) << i;
        }
        TearDown();
        made.clear();
        d = nullptr;
    }
}

// The texels as the fillers read them: display pixels at 4 bytes, indices
// kept for 8-bit images, the alpha plane after the indices.
TEST_F(SoftTexture, TexelsPalettesAndTheAlphaPlaneAreInTheDisplaysForm)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const TestImage img = image32(4, 4, rgbaAt);
    const SoftStoredImage *s = create(img, 0);
    const u32 *texels = (const u32 *)sw_Texels(s);
    for (u32 i = 0; i < 16; i++) {
        const u32 c = rgbaAt(i % 4, i / 4);
        const u8 rgba[4] = {(u8)c, (u8)(c >> 8), (u8)(c >> 16), (u8)(c >> 24)};
        EXPECT_EQ(texels[i], sw_PackColour(rgba)) << i;
    }
    const TestImage pal = image8(
        4, 4, [](u32 x, u32 y) { return 17 * (x + 4 * y); }, [](int i) { return (u32)i * 0x030201u; });
    const SoftStoredImage *p = create(pal, 0);
    EXPECT_EQ(memcmp(sw_Texels(p), pal.pixels.data(), 16), 0);
    const u8 entry[4] = {7, 14, 21, 0};
    EXPECT_EQ(sw_StoredPalette(p)[7], sw_PackColour(entry) | 0xff000000u);

    // A 16-bit display stores a 32-bit image as indices and an alpha plane.
    TearDown();
    made.clear();
    d = nullptr;
    ASSERT_NO_FATAL_FAILURE(start(2));
    const SoftStoredImage *a = create(img, 0);
    ASSERT_EQ(a->kind, SW_IMAGE_ALPHA);
    for (u32 i = 0; i < 16; i++)
        EXPECT_EQ(sw_Texels(a)[16 + i], (u8)(rgbaAt(i % 4, i / 4) >> 24)) << i;
    // The indices name palette entries near the texel's colour (the
    // quantiser's cells and the display's 5-6-5 precision).
    for (u32 i = 0; i < 16; i++) {
        const u32 c = rgbaAt(i % 4, i / 4);
        u8 got[4];
        draw_UnpackColour(&f.display, sw_StoredPalette(a)[sw_Texels(a)[i]] & 0xffff, got);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(got[k], (double)((c >> (8 * k)) & 0xff), 12.0) << i << " channel " << k;
    }
}

// Both mip chains: levels down to the smaller side's 1 (the bits of 64 are
// 7), 2 x 2 averages for true colour, nearest palette entries (lowest index
// on a tie) for paletted images.
TEST_F(SoftTexture, MipChainsAverageAndMatchThePalette)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const TestImage big = image32(256, 64, [](u32 x, u32 y) { return (x * 7 + y) & 0xff; });
    const SoftStoredImage *s = create(big, TEX_MIPMAP);
    EXPECT_EQ(s->hasMips, 1);
    EXPECT_EQ(s->kind, SW_IMAGE_PIXELS);
    EXPECT_EQ(s->size, 4u * (256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 * 1));
    const u8 *level1 = sw_Texels(s) + 256 * 64 * 4;
    // Texel (3, 2) of level 1 from texels (6, 4), (7, 4), (6, 5), (7, 5) of level 0, per byte.
    const u8 *l0 = sw_Texels(s);
    for (int c = 0; c < 4; c++) {
        const u32 sum = l0[(4 * 256 + 6) * 4 + c] + l0[(4 * 256 + 7) * 4 + c] + l0[(5 * 256 + 6) * 4 + c] +
                        l0[(5 * 256 + 7) * 4 + c];
        EXPECT_EQ(level1[(2 * 128 + 3) * 4 + c], sum >> 2) << c;
    }

    // Paletted: entries 10 and 11 are the same grey, the mean of a block of
    // 0 and 255 greys falls on it: the lower index wins.
    auto rgb = [](int i) { return i == 10 || i == 11 ? 0x7f7f7fu : i == 1 ? 0xffffffu : 0u; };
    const TestImage pal = image8(
        4, 4, [](u32 x, u32) { return x % 2 ? 1 : 0; }, rgb);
    const SoftStoredImage *p = create(pal, TEX_MIPMAP);
    EXPECT_EQ(p->hasMips, 1);
    EXPECT_EQ(p->size, 16u + 4 + 1);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(sw_Texels(p)[16 + i], 10) << i;
    EXPECT_EQ(sw_StoredPalette(p)[10] >> 24, 0xffu);
}

// Refused input leaves the record empty; nothing is read or written out
// of bounds (the sanitizer run watches the copies).
TEST_F(SoftTexture, BadImagesGetAClearResult)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    TestImage ok = image32(4, 4, rgbaAt);
    struct Case {
        const char *what;
        u32 width, height;
        i32 bits;
        u32 format;
        i32 want;
    } cases[] = {
        {"format field", 4, 4, 32, (u32)-2, -2}, {"zero width", 0, 4, 32, 0, -1}, {"zero height", 4, 0, 32, 0, -1},
        {"beyond 2048", 4096, 1, 32, 0, -1},     {"4 bits", 4, 4, 4, 0, -1},      {"64 bits", 4, 4, 64, 0, -1},
    };
    for (const Case &c : cases) {
        TestImage img = ok;
        img.image.pixels = img.pixels.data();
        img.image.width = c.width;
        img.image.height = c.height;
        img.image.bitsPerPixel = c.bits;
        img.image.format = c.format;
        TextureRecord t{3, 3, 0};
        EXPECT_EQ(d->CreateTexture(&t, &img.image, 0), c.want) << c.what;
        EXPECT_EQ(t.handle, 0u) << c.what;
    }
    TextureRecord t{};
    EXPECT_EQ(d->CreateTexture(&t, nullptr, 0), -2);
    // A pixel block smaller than the picture is not read: the stored image
    // is made and left unfilled, as for an image without pixels.
    TestImage shortBlock = ok;
    shortBlock.image.pixels = shortBlock.pixels.data();
    shortBlock.image.size = 20;
    EXPECT_NE(create(shortBlock, 0), nullptr);
    // Non-power-of-two sides keep the floor of their log2 and stay readable.
    const SoftStoredImage *npot = create(image32(5, 3, rgbaAt), TEX_MIPMAP);
    ASSERT_NE(npot, nullptr);
    EXPECT_EQ(npot->log2Width, 2);
    EXPECT_EQ(npot->log2Height, 1);
    // An 8-bit image without a palette reads as grey levels.
    TestImage noPalette = image8(
        4, 4, [](u32 x, u32) { return x * 80; }, greyRgb);
    noPalette.image.palette = nullptr;
    const SoftStoredImage *g = create(noPalette, 0);
    const u8 grey[4] = {160, 160, 160, 0};
    EXPECT_EQ(sw_StoredPalette(g)[160], sw_PackColour(grey) | 0xff000000u);
}

// A failing allocation, of the first block or of the mip block, returns
// non-zero and leaves the record empty.
TEST_F(SoftTexture, FailedAllocationsAreReported)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    f.heap.Alloc = failingAlloc;
    const TestImage img = image32(8, 8, rgbaAt);
    for (int after : {0, 1}) {
        s_failAfter = after;
        TextureRecord t{1, 1, 0};
        EXPECT_NE(d->CreateTexture(&t, &img.image, TEX_MIPMAP), 0) << after;
        EXPECT_EQ(t.handle, 0u) << after;
    }
    s_failAfter = -1;
    EXPECT_NE(create(img, TEX_MIPMAP), nullptr);
}

TEST_F(SoftTexture, UpdateShareAndRelease)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    const TestImage pal = image8(
        4, 4, [](u32 x, u32 y) { return x + 4 * y; }, greyRgb);
    TextureRecord t{};
    ASSERT_EQ(d->CreateTexture(&t, &pal.image, 0), 0);
    SoftStoredImage *s = sw_ImageOf(t.handle);
    // An image in the stored form replaces the texels and, when it has one, the palette.
    TestImage next = image8(
        4, 4, [](u32 x, u32 y) { return 200 - x - y; }, [](int i) { return (u32)i << 8; });
    d->UpdateTexture(&t, &next.image);
    EXPECT_EQ(memcmp(sw_Texels(s), next.pixels.data(), 16), 0);
    const u8 green[4] = {0, 9, 0, 0};
    EXPECT_EQ(sw_StoredPalette(s)[9], sw_PackColour(green) | 0xff000000u);
    // A smaller pixel block is refused: nothing is read past its end.
    TestImage small = image8(
        2, 2, [](u32, u32) { return 99; }, greyRgb);
    d->UpdateTexture(&t, &small.image);
    EXPECT_EQ(sw_Texels(s)[0], 200);

    // Sharing: the size from the stored image, 1 only for the alpha kind.
    const TestImage big = image32(128, 128, rgbaAt);
    TextureRecord b{}, a{};
    ASSERT_EQ(d->CreateTexture(&b, &big.image, 0), 0);
    ASSERT_EQ(d->CreateTexture(&a, &big.image, TEX_ALPHA_MAP), 0);
    TextureRecord shared{};
    EXPECT_EQ(d->ShareTexture(&shared, b.handle), 0);
    EXPECT_EQ(shared.width, 128);
    EXPECT_EQ(shared.height, 128);
    EXPECT_EQ(shared.handle, b.handle);
    EXPECT_EQ(d->ShareTexture(&shared, a.handle), 1);
    EXPECT_EQ(d->ShareTexture(&shared, 0), 0);
    EXPECT_EQ(shared.handle, 0u);

    for (TextureRecord *r : {&t, &b, &a}) {
        d->ReleaseTexture(r);
        EXPECT_EQ(r->handle, 0u);
    }
    d->ReleaseTexture(&t); // twice: nothing left to free
}

// ---- sprites ----

struct SpriteCall {
    SpriteFrame frame;
    u32 state[3];
    i32 x, y, w, h;
    int calls = 0;
};
SpriteCall s_sprite;

i32 ORQ_CALL recordSprite(SpriteFrame *frame, i32 x, i32 y, i32 w, i32 h)
{
    s_sprite.frame = *frame;
    memcpy(s_sprite.state, frame->sprite, sizeof s_sprite.state);
    s_sprite.x = x;
    s_sprite.y = y;
    s_sprite.w = w;
    s_sprite.h = h;
    s_sprite.calls++;
    return 0;
}

Material spriteMaterial(TextureRecord t, u32 blend)
{
    Material m = flatMaterial(255, 128, 64);
    m.flags = 1u | 1u << 5 | blend << 21;
    m.options = 0x8;
    m.opacity = 200;
    m.textures[0] = t;
    return m;
}

// A quad from (10.4, 20.6) to (42.5, 52.5) draws at (10, 21), 32 x 31
// (halves to even), with blend code 6 as blitter mode 2 and the colour
// packed; depth is untouched.
TEST_F(SoftTexture, SpriteQuadsGoToTheBlitterWithTheirDescriptor)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    f.display.defaultPrimitives.DrawSprite = recordSprite;
    TextureRecord t{};
    const TestImage img = image32(8, 4, rgbaAt);
    ASSERT_EQ(d->CreateTexture(&t, &img.image, 0), 0);
    made.push_back(t);
    Material m = spriteMaterial(t, 6);
    Shape quad(&m, {10.4f, 20.6f, 0.5f, 42.5f, 20.6f, 0.5f, 42.5f, 52.5f, 0.5f, 10.4f, 52.5f, 0.5f});
    s_sprite = SpriteCall();
    drawFrame(f, d, {&quad});
    ASSERT_EQ(s_sprite.calls, 1);
    EXPECT_EQ(s_sprite.x, 10);
    EXPECT_EQ(s_sprite.y, 21);
    EXPECT_EQ(s_sprite.w, 32);
    EXPECT_EQ(s_sprite.h, 31);
    EXPECT_EQ(s_sprite.frame.width, 8u);
    EXPECT_EQ(s_sprite.frame.height, 4u);
    EXPECT_EQ(s_sprite.frame.handle, (uintptr_t)sw_Texels(sw_ImageOf(t.handle)));
    EXPECT_EQ(s_sprite.frame.glyphData, 0u);
    EXPECT_EQ(s_sprite.state[0], 2u);
    const u8 rgba[4] = {255, 128, 64, 200};
    EXPECT_EQ(s_sprite.state[1], sw_PackColour(rgba));
    EXPECT_EQ(s_sprite.state[2], 0u);
    for (int i = 0; i < 16 * 16; i++)
        ASSERT_EQ(((i32 *)f.depth)[i], 0) << "depth untouched";
}

// One-byte-a-texel images carry their converted palette, the alpha kind
// too: without it the blitter would read indices as display pixels.
TEST_F(SoftTexture, SpriteDescriptorsOfPalettedImagesCarryThePalette)
{
    ASSERT_NO_FATAL_FAILURE(start(2));
    for (u32 flags : {0u, (u32)TEX_ALPHA_MAP}) {
        TextureRecord t{};
        const TestImage img = image24(4, 4);
        ASSERT_EQ(d->CreateTexture(&t, &img.image, flags), 0);
        made.push_back(t);
        Material m = spriteMaterial(t, 0);
        sw_BuildSpriteDescriptor(&m);
        const SoftStoredImage *s = sw_ImageOf(t.handle);
        EXPECT_EQ(s->kind, flags ? SW_IMAGE_ALPHA : SW_IMAGE_PALETTED);
        EXPECT_EQ(sw_sprite.frame.glyphData, (uintptr_t)sw_StoredPalette(s)) << flags;
        EXPECT_EQ(sw_sprite.drawState[0], 0u);
    }
}

// The blitter's draw-state modes on a 32-bit surface: 0 copies, 1
// subtracts, 2 alpha-blends and 3 adds the texel tinted by the colour;
// texels of colour zero stay transparent in every mode.
TEST_F(SoftTexture, TheBlitterHonoursTheDrawState)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    DisplayState &disp = f.display;
    fxLock();
    u32 *surface = (u32 *)f.surface.pixels();
    u32 texels[2] = {0x80604020u | 0x80000000u, 0x00000000u};
    const u32 colour = draw_PackColour(&disp, 255, 128, 255, 255);
    for (u32 mode = 0; mode <= 4; mode++) {
        for (int i = 0; i < 256; i++)
            surface[i] = 0x00303030u;
        u32 state[3] = {mode, colour, 0};
        SpriteFrame frame{2, 1, (uintptr_t)texels, 0, state};
        draw_Sprite(&frame, 1, 1, 4, 1);
        const u32 tinted = disp.combine.modulate(texels[0], colour);
        const u32 dst = 0x00303030u;
        u32 want = texels[0];
        if (mode == 1)
            want = disp.combine.subtract(dst, tinted);
        else if (mode == 2)
            want = disp.combine.blendByFactor(dst, tinted, 0x80 * 255 / 255);
        else if (mode == 3)
            want = disp.combine.add(dst, tinted);
        EXPECT_EQ(surface[16 + 1], want) << mode;
        EXPECT_EQ(surface[16 + 2], want) << mode;
        EXPECT_EQ(surface[16 + 3], dst) << "transparent texel, mode " << mode;
        EXPECT_EQ(surface[16 + 5], dst);
    }
    fxUnlock();
}

} // namespace
