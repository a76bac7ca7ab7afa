// img_Load and the load-time conversion: result codes, the zeroed record,
// codec lookup by extension, each conversion flag on real files, the display
// path, pairs that keep their pixels, allocation failures; img_Free and the
// pointer list.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

// Loads a fixture; the test fails unless the result is 0.
static void im_Load(OwnedImage &img, const char *name, u32 flags)
{
    ASSERT_EQ(img_Load(&img, img_FixturePath(name).c_str(), flags), 0) << name << " flags " << std::hex << flags;
}

static u8 im_Code332(const u8 *c) { return (u8)((c[0] >> 5) | ((c[1] >> 2) & 0x38) | (c[2] & 0xC0)); }

TEST(ImageRegistry, StartUpOrderAndLookups)
{
    ASSERT_NE(codec_Get(0), nullptr);
    EXPECT_EQ(std::string(codec_Get(0)->name), "JPEG");
    EXPECT_EQ(std::string(codec_Get(1)->name), "PNG");
    EXPECT_EQ(std::string(codec_Get(2)->name), "BMP");
    EXPECT_EQ(codec_Get(3), nullptr);
    EXPECT_EQ(codec_Get(-1), nullptr);
    EXPECT_EQ(codec_Get(32), nullptr);
    EXPECT_EQ(codec_Find("maps/sky.PNG"), codec_Get(1));
    EXPECT_EQ(codec_Find("a.b.Jpg"), codec_Get(0));
    EXPECT_EQ(codec_Find("readme"), nullptr);
    EXPECT_EQ(codec_Find("x.jpeg"), nullptr);
    EXPECT_EQ(codec_Find("bmp.txt"), nullptr);
    EXPECT_EQ(imgfmt_Find("clip.avi"), nullptr);
    EXPECT_EQ(imgfmt_Get(0), nullptr);
    EXPECT_EQ(imgfmt_Get(-1), nullptr);
}

TEST(ImageLoad, ResultCodesAndTheZeroedRecord)
{
    OwnedImage img;
    u8 *sentinel = (u8 *)&img;
    // A null name leaves the record alone.
    memset(static_cast<Image *>(&img), 0x5A, sizeof(Image));
    EXPECT_EQ(img_Load(&img, nullptr, 1), -1);
    EXPECT_EQ(sentinel[0], 0x5A);
    // No codec: -2 (nothing opened); a missing file: -1; both with the record zeroed.
    EXPECT_EQ(img_Load(&img, "readme", 1), -2);
    EXPECT_EQ(img.width, 0u);
    memset(static_cast<Image *>(&img), 0x5A, sizeof(Image));
    EXPECT_EQ(img_Load(&img, "fixtures/no-such-file.png", 1), -1);
    Image zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&img, &zero, sizeof zero), 0);
    // A file the codec cannot decode: -3.
    std::string dir = tst_Scratch("load_codes");
    tst_WriteFile(dir + "/bad.png", Bytes(100, 0x42));
    EXPECT_EQ(img_Load(&img, (dir + "/bad.png").c_str(), 1), -3);
    EXPECT_EQ(img.pixels, nullptr);
    // Without flag 0x1 no codec returns pixels.
    EXPECT_EQ(img_Load(&img, img_FixturePath("png_rgb.png").c_str(), 0), -3);
    img_Free(&img, -1);
    EXPECT_EQ(img_Load(&img, img_FixturePath("bmp_24.bmp").c_str(), 0), -3);
    EXPECT_EQ(img.width, 30u);
}

TEST(ImageLoad, LowFlagsNeverConvert)
{
    Bytes raw = img_Fixture("png_rgb.rgb");
    for (u32 flags : {1u, 2u, 3u}) {
        OwnedImage img;
        if (flags & 1) {
            im_Load(img, "png_rgb.png", flags);
            EXPECT_EQ(img.bitsPerPixel, 24);
            EXPECT_EQ(img_Pixels(img, raw.size()), raw);
        } else {
            EXPECT_EQ(img_Load(&img, img_FixturePath("png_rgb.png").c_str(), flags), -3);
        }
    }
}

TEST(ImageLoad, ToEightBits)
{
    // A 24-bit PNG: indices into the grey ramp the reader gave it (nearest grey).
    Bytes raw = img_Fixture("png_rgb.rgb");
    OwnedImage png;
    im_Load(png, "png_rgb.png", 0x5);
    EXPECT_EQ(png.bitsPerPixel, 8);
    ASSERT_NE(png.palette, nullptr);
    for (u32 i = 0; i < png.width * png.height; i++) {
        u32 sum = raw[i * 3] + raw[i * 3 + 1] + raw[i * 3 + 2];
        ASSERT_EQ(png.pixels[i], (sum + 1) / 3) << "pixel " << i;
    }
    EXPECT_EQ(png.palette[200 * 3 + 1], 200);
    // The header words stay as the codec set them.
    EXPECT_EQ(png.bytesPerRow, 37u * 3);

    // A 24-bit BMP has no palette: 3-3-2 codes.
    Bytes bmpRaw = img_Fixture("bmp_24.rgb");
    OwnedImage bmp;
    im_Load(bmp, "bmp_24.bmp", 0x5);
    EXPECT_EQ(bmp.bitsPerPixel, 8);
    EXPECT_EQ(bmp.palette, nullptr);
    for (u32 i = 0; i < 30 * 23; i++)
        ASSERT_EQ(bmp.pixels[i], im_Code332(&bmpRaw[i * 3])) << "pixel " << i;
}

TEST(ImageLoad, AlphaAndGreyMaps)
{
    OwnedImage indices;
    im_Load(indices, "png_pal.png", 0x1);
    ASSERT_EQ(indices.bitsPerPixel, 8);
    const u32 n = indices.width * indices.height;

    // 0x101: 32-bit white whose alpha is the old byte.
    OwnedImage alpha;
    im_Load(alpha, "png_pal.png", 0x101);
    ASSERT_EQ(alpha.bitsPerPixel, 32);
    for (u32 i = 0; i < n; i++) {
        ASSERT_EQ(alpha.pixels[i * 4], 0xFF);
        ASSERT_EQ(alpha.pixels[i * 4 + 2], 0xFF);
        ASSERT_EQ(alpha.pixels[i * 4 + 3], indices.pixels[i]) << i;
    }

    // 0x901: 8-bit grey levels of the palette colours, with the grey ramp.
    OwnedImage grey;
    im_Load(grey, "png_pal.png", 0x901);
    ASSERT_EQ(grey.bitsPerPixel, 8);
    ASSERT_NE(grey.palette, nullptr);
    for (u32 i = 0; i < n; i++) {
        const u8 *c = indices.palette + indices.pixels[i] * 3;
        u8 y = (u8)((77 * c[2] >> 8) + (150 * c[1] >> 8) + (29 * c[0] >> 8));
        ASSERT_EQ(grey.pixels[i], y) << i;
    }
    EXPECT_EQ(grey.palette[77 * 3], 77);

    // A 24-bit image with 0x101 becomes 8-bit grey too.
    OwnedImage rgbGrey;
    im_Load(rgbGrey, "png_rgb.png", 0x101);
    EXPECT_EQ(rgbGrey.bitsPerPixel, 8);
    // A 32-bit image is left alone by the map bits.
    OwnedImage rgba;
    im_Load(rgba, "png_rgba.png", 0x901);
    EXPECT_EQ(rgba.bitsPerPixel, 32);
    EXPECT_EQ(img_Pixels(rgba, n * 4), img_Fixture("png_rgba.rgba"));
}

TEST(ImageLoad, GreyPremultiplyAndThirtyTwoBits)
{
    Bytes raw = img_Fixture("png_rgba.rgba");
    OwnedImage pm;
    im_Load(pm, "png_rgba.png", 0x21);
    for (size_t i = 0; i < raw.size(); i += 4) {
        ASSERT_EQ(pm.pixels[i], raw[i] * raw[i + 3] >> 8);
        ASSERT_EQ(pm.pixels[i + 3], 0);
    }
    // 0x41 on 24 bits keeps the depth: Y, Y, Y.
    Bytes rgb = img_Fixture("png_rgb.rgb");
    OwnedImage grey;
    im_Load(grey, "png_rgb.png", 0x41);
    EXPECT_EQ(grey.bitsPerPixel, 24);
    u8 y = (u8)((77 * rgb[2] >> 8) + (150 * rgb[1] >> 8) + (29 * rgb[0] >> 8));
    EXPECT_EQ(Bytes(grey.pixels, grey.pixels + 3), (Bytes{y, y, y}));
    // 0x81 on palette indices: R, G, B and alpha 0 only for index 0.
    OwnedImage idx, wide;
    im_Load(idx, "png_pal.png", 0x1);
    im_Load(wide, "png_pal.png", 0x81);
    EXPECT_EQ(wide.bitsPerPixel, 32);
    Bytes palRgb = img_Fixture("png_pal.rgb");
    for (u32 i = 0; i < idx.width * idx.height; i++) {
        ASSERT_EQ(wide.pixels[i * 4 + 1], palRgb[i * 3 + 1]);
        ASSERT_EQ(wide.pixels[i * 4 + 3], idx.pixels[i] == 0 ? 0 : 255);
    }
}

TEST(ImageLoad, DisplayDepthAndLayout)
{
    Bytes raw = img_Fixture("png_rgba.rgba");
    {
        // Same depth, blue lowest: bytes 0 and 2 trade places in place.
        DisplayScope d(32, k_layoutBGRA);
        OwnedImage img;
        im_Load(img, "png_rgba.png", 0x11);
        EXPECT_EQ(img.bitsPerPixel, 32);
        EXPECT_EQ(img.pixels[0], raw[2]);
        EXPECT_EQ(img.pixels[2], raw[0]);
        EXPECT_EQ(img.pixels[3], raw[3]);
    }
    {
        DisplayScope d(32, g_fixedPixelLayout);
        OwnedImage img;
        im_Load(img, "png_rgba.png", 0x11);
        EXPECT_EQ(img_Pixels(img, raw.size()), raw);
    }
    {
        // 24 bits to a 16-bit display: words in the display's layout.
        DisplayScope d(16, k_layout565);
        Bytes rgb = img_Fixture("png_rgb.rgb");
        OwnedImage img;
        im_Load(img, "png_rgb.png", 0x15); // the display wins over 0x4
        EXPECT_EQ(img.bitsPerPixel, 16);
        u16 w;
        memcpy(&w, img.pixels, 2);
        EXPECT_EQ(w, (u16)((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | (rgb[2] >> 3)));
    }
    {
        // A 16-bit image on a 32-bit display: that pair is not converted.
        DisplayScope d(32, k_layoutBGRA);
        OwnedImage img;
        img.width = 2;
        img.height = 1;
        img.bitsPerPixel = 16;
        img.pixels = (u8 *)g_sys.memory->Alloc(4);
        const u8 words[4] = {1, 2, 3, 4};
        memcpy(img.pixels, words, 4);
        u8 *block = img.pixels;
        img_ConvertLoaded(&img, "", 0x11);
        EXPECT_EQ(img.bitsPerPixel, 16);
        EXPECT_EQ(img.pixels, block);
        EXPECT_EQ(img_Pixels(img, 4), (Bytes{1, 2, 3, 4}));
        // 16-bit on a 16-bit display: 5-5-5 words into the display layout.
        DisplayScope d16(16, k_layout565);
        const u16 red = 31;
        memcpy(img.pixels, &red, 2);
        img_ConvertLoaded(&img, "", 0x11);
        u16 w;
        memcpy(&w, img.pixels, 2);
        EXPECT_EQ(w, (u16)(31 << 11));
    }
}

TEST(ImageLoad, UnsupportedPairsKeepTheirPixels)
{
    // 16-bit RGBA (64 bits per pixel) has no converter to 8 or 32 bits.
    OwnedImage plain;
    im_Load(plain, "png_rgba16.png", 0x1);
    ASSERT_EQ(plain.bitsPerPixel, 64);
    Bytes pixels = img_Pixels(plain, plain.size);
    for (u32 flags : {0x5u, 0x81u, 0x41u, 0x901u}) {
        OwnedImage img;
        im_Load(img, "png_rgba16.png", flags);
        EXPECT_EQ(img.bitsPerPixel, 64) << std::hex << flags;
        EXPECT_EQ(img_Pixels(img, img.size), pixels) << std::hex << flags;
    }
}

TEST(ImageLoad, AllocationFailureLeavesTheImageAsItWas)
{
    OwnedImage img;
    im_Load(img, "png_rgb.png", 0x1);
    Bytes before = img_Pixels(img, img.size);
    u8 *block = img.pixels;
    {
        FailingMemory fail(64);
        img_ConvertLoaded(&img, "", 0x81);
        img_ConvertLoaded(&img, "", 0x41);
    }
    EXPECT_EQ(img.pixels, block);
    EXPECT_EQ(img.bitsPerPixel, 24);
    EXPECT_EQ(img_Pixels(img, img.size), before);
}

TEST(ImageFree, PartsAndNullPointers)
{
    OwnedImage img;
    img.pixels = (u8 *)g_sys.memory->Alloc(16);
    img.palette = (u8 *)g_sys.memory->Alloc(768);
    img.width = 4;
    img_Free(&img, 2);
    EXPECT_EQ(img.palette, nullptr);
    EXPECT_NE(img.pixels, nullptr);
    img_Free(&img, 2);
    img_Free(&img, 1);
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 4u);
    img.palette = (u8 *)g_sys.memory->Alloc(768);
    img_Free(&img, -1);
    EXPECT_EQ(img.palette, nullptr);
}

TEST(PointerList, AppendAndFree)
{
    PointerList list = {nullptr, nullptr, 0};
    int a, b, c;
    PointerNode *first = list_Append(&list, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list.first, first);
    EXPECT_EQ(list.last, first);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(first->previous, nullptr);
    PointerNode *second = list_Append(&list, &b);
    PointerNode *third = list_Append(&list, &c);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(third->previous, second);
    EXPECT_EQ(third->next, nullptr);
    EXPECT_EQ(third->data, &c);
    {
        FailingMemory fail(1, true);
        EXPECT_EQ(list_Append(&list, &a), nullptr);
    }
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.last, third);
    list_Free(&list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0u);
}
