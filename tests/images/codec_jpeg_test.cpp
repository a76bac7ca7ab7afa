// The JPEG codec: ImageMagick's colour, grey and progressive files against
// its own decoding, the quantised 8-bit path and its palette, sizes whose
// 32-bit product wraps, damaged files and their log lines, and the writer's
// quality, Huffman and coding settings read back with the library.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

static i32 jpg_LoadFixture(OwnedImage &img, const char *name, u32 flags)
{
    return img_Load(&img, img_FixturePath(name).c_str(), flags);
}

// Largest difference of two equally long byte runs.
static int jpg_MaxDiff(const Bytes &a, const Bytes &b)
{
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}

TEST(JpegRead, ColourGreyAndProgressive)
{
    // The same library family decodes both: at most a rounding step apart.
    for (const char *name : {"jpg_rgb", "jpg_prog"}) {
        OwnedImage img;
        ASSERT_EQ(jpg_LoadFixture(img, (std::string(name) + ".jpg").c_str(), 0x1), 0) << name;
        EXPECT_EQ(img.width, 37u);
        EXPECT_EQ(img.height, 23u);
        EXPECT_EQ(img.bitsPerPixel, 24);
        EXPECT_EQ(img.bytesPerRow, 111u);
        EXPECT_EQ(img.size, 111u * 23);
        EXPECT_EQ(img.palette, nullptr);
        EXPECT_LE(jpg_MaxDiff(img_Pixels(img, img.size), img_Fixture(std::string(name) + ".rgb")), 2) << name;
    }
    OwnedImage grey;
    ASSERT_EQ(jpg_LoadFixture(grey, "jpg_grey.jpg", 0x1), 0);
    EXPECT_EQ(grey.bitsPerPixel, 8);
    EXPECT_LE(jpg_MaxDiff(img_Pixels(grey, grey.size), img_Fixture("jpg_grey.gray")), 1);
    ASSERT_NE(grey.palette, nullptr);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(grey.palette[i * 3 + 1], i);
}

TEST(JpegRead, QuantisedToEightBits)
{
    // A colour file with 0x5: at most 256 colours, and a palette to hold them.
    Bytes raw = img_Fixture("jpg_rgb.rgb");
    OwnedImage img;
    ASSERT_EQ(jpg_LoadFixture(img, "jpg_rgb.jpg", 0x5), 0);
    EXPECT_EQ(img.bitsPerPixel, 8);
    EXPECT_EQ(img.bytesPerRow, 37u);
    ASSERT_NE(img.palette, nullptr);
    double error = 0;
    for (u32 i = 0; i < 37 * 23; i++)
        for (int c = 0; c < 3; c++)
            error += std::abs((int)img.palette[img.pixels[i] * 3 + c] - (int)raw[i * 3 + c]);
    EXPECT_LT(error / (37 * 23 * 3), 12.0);

    // A grey file with 0x5: the map's single row gives grey entries.
    OwnedImage grey;
    ASSERT_EQ(jpg_LoadFixture(grey, "jpg_grey.jpg", 0x5), 0);
    EXPECT_EQ(grey.bitsPerPixel, 8);
    Bytes levels = img_Fixture("jpg_grey.gray");
    for (u32 i = 0; i < 37 * 23; i++) {
        const u8 *e = grey.palette + grey.pixels[i] * 3;
        ASSERT_EQ(e[0], e[1]);
        ASSERT_EQ(e[0], e[2]);
    }
}

// The offset of the frame header (SOF0 or SOF2) of a JPEG file.
static size_t jpg_FindFrame(const Bytes &file)
{
    for (size_t i = 2; i + 9 < file.size(); i++)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2))
            return i;
    return 0;
}

TEST(JpegRead, SizesThatWrapInThirtyTwoBits)
{
    // 3 x 65500 x 21859 = 2^32 + 326204: a 32-bit product would allocate a
    // small block and decode rows far past it.
    Bytes file = img_Fixture("jpg_rgb.jpg");
    size_t sof = jpg_FindFrame(file);
    ASSERT_NE(sof, 0u);
    const u32 h = 21859, w = 65500;
    file[sof + 5] = (u8)(h >> 8);
    file[sof + 6] = (u8)h;
    file[sof + 7] = (u8)(w >> 8);
    file[sof + 8] = (u8)w;
    std::string dir = tst_Scratch("jpg_wrap");
    tst_WriteFile(dir + "/wrap.jpg", file);
    OwnedImage img;
    EXPECT_EQ(img_Load(&img, (dir + "/wrap.jpg").c_str(), 0x1), -3);
    EXPECT_EQ(img.pixels, nullptr);
}

TEST(JpegRead, DamagedFilesFailAndLog)
{
    Bytes good = img_Fixture("jpg_rgb.jpg");
    std::string dir = tst_Scratch("jpg_damaged");
    std::vector<std::pair<std::string, Bytes>> files;
    for (size_t cut : {(size_t)0, (size_t)2, (size_t)30, (size_t)200, good.size() / 2, good.size() - 2})
        files.push_back({"cut " + std::to_string(cut), Bytes(good.begin(), good.begin() + (long)cut)});
    files.push_back({"not a JPEG", Bytes(500, 0x33)});
    Bytes frame = good;
    frame[jpg_FindFrame(good) + 9] = 9; // nine components
    files.push_back({"bad component count", frame});
    for (const auto &f : files) {
        img_Logs().clear();
        std::string path = dir + "/bad.jpg";
        tst_WriteFile(path, f.second);
        OwnedImage img;
        EXPECT_EQ(img_Load(&img, path.c_str(), 0x1), -3) << f.first;
        EXPECT_EQ(img.pixels, nullptr) << f.first;
        if (f.second.size() > 2) {
            bool logged = false;
            for (const std::string &line : img_Logs())
                logged = logged || line.rfind("JPEG: ", 0) == 0;
            EXPECT_TRUE(logged) << f.first;
        }
    }
}

// A JPEG fixture with the frame header's height and width replaced.
static Bytes jpg_Resized(const char *name, u32 w, u32 h)
{
    Bytes file = img_Fixture(name);
    size_t sof = jpg_FindFrame(file);
    EXPECT_NE(sof, 0u);
    file[sof + 5] = (u8)(h >> 8);
    file[sof + 6] = (u8)h;
    file[sof + 7] = (u8)(w >> 8);
    file[sof + 8] = (u8)w;
    return file;
}

// Headers of images larger than the limit are refused before any block is
// asked for; a progressive file within the limit whose coefficient buffers
// would not be (9000 x 9000: 243 MB of pixels, 486 MB of coefficients) is
// refused by the library's own budget, also before the pixel block.
TEST(JpegRead, HeadersBeyondTheImageLimitAllocateNothing)
{
    struct Case {
        const char *what, *fixture;
        u32 w, h;
        const char *reason;
    } cases[] = {
        {"baseline 26700 x 26700 (2 GB)", "jpg_rgb.jpg", 26700, 26700, "larger than an image may be"},
        {"progressive 26700 x 26700", "jpg_prog.jpg", 26700, 26700, "larger than an image may be"},
        {"baseline 16384 x 6000 (295 MB)", "jpg_rgb.jpg", 16384, 6000, "larger than an image may be"},
        {"progressive 9000 x 9000", "jpg_prog.jpg", 9000, 9000, "ackin"}, // backing store
    };
    std::string path = tst_Scratch("jpg_limit") + "/big.jpg";
    for (const Case &c : cases) {
        tst_WriteFile(path, jpg_Resized(c.fixture, c.w, c.h));
        img_ExpectRefused("JPEG", path, c.reason, c.what);
    }
}

// Entropy data that ends before the image does (a marker where data should
// be) is refused with one line, not completed with made-up rows.
TEST(JpegRead, DataEndingEarlyIsRefused)
{
    struct Case {
        const char *fixture;
        int scan; // the scan whose data is cut in half
    } cases[] = {{"jpg_rgb.jpg", 0}, {"jpg_prog.jpg", 0}, {"jpg_prog.jpg", 4}};
    std::string path = tst_Scratch("jpg_early") + "/short.jpg";
    for (const Case &c : cases) {
        Bytes file = img_Fixture(c.fixture);
        std::vector<size_t> markers; // start of scan headers, then the end of image
        for (size_t i = 2; i + 1 < file.size(); i++)
            if (file[i] == 0xFF && (file[i + 1] == 0xDA || file[i + 1] == 0xD9))
                markers.push_back(i);
        ASSERT_GT(markers.size(), (size_t)c.scan + 1) << c.fixture;
        size_t cut = (markers[c.scan] + markers[c.scan + 1]) / 2;
        Bytes shortFile(file.begin(), file.begin() + (long)cut);
        shortFile.push_back(0xFF);
        shortFile.push_back(0xD9);
        tst_WriteFile(path, shortFile);
        img_ExpectRefused("JPEG", path, "the data ends before",
                          std::string(c.fixture) + " scan " + std::to_string(c.scan));
    }
}

// Reads a JPEG file's header with the library.
struct JpegHeader {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    Bytes file;
    explicit JpegHeader(const std::string &path) : file(tst_ReadFile(path))
    {
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
        jpeg_read_header(&cinfo, TRUE);
    }
    ~JpegHeader() { jpeg_destroy_decompress(&cinfo); }
};

// The baseline tables of the JPEG standard, natural order.
static const u8 k_stdLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
static const u8 k_stdChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                        24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                        99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
static const u8 k_stdAcLuminanceBits[17] = {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
static const u8 k_stdDcLuminanceBits[17] = {0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

TEST(JpegWrite, QualityHuffmanAndRoundTrip)
{
    std::string dir = tst_Scratch("jpg_write");
    OwnedImage src;
    ASSERT_EQ(img_Load(&src, img_FixturePath("png_rgb.png").c_str(), 0x1), 0);
    std::string path = dir + "/w.jpg";
    ASSERT_EQ(imgjpg_Save(path.c_str(), &src), 0);
    {
        JpegHeader h(path);
        EXPECT_EQ(h.cinfo.image_width, 37u);
        EXPECT_EQ(h.cinfo.num_components, 3);
        EXPECT_EQ(h.cinfo.jpeg_color_space, JCS_YCbCr);
        EXPECT_FALSE(h.cinfo.arith_code);
        EXPECT_FALSE(h.cinfo.progressive_mode);
        EXPECT_EQ(h.cinfo.data_precision, 8);
        EXPECT_EQ(h.cinfo.comp_info[0].h_samp_factor, 2);
        // Quality 90: the standard tables at 20 %, baseline.
        ASSERT_NE(h.cinfo.quant_tbl_ptrs[0], nullptr);
        ASSERT_NE(h.cinfo.quant_tbl_ptrs[1], nullptr);
        for (int i = 0; i < 64; i++) {
            u32 luma = (k_stdLuminance[i] * 20u + 50) / 100, chroma = (k_stdChrominance[i] * 20u + 50) / 100;
            ASSERT_EQ(h.cinfo.quant_tbl_ptrs[0]->quantval[i], luma ? luma : 1) << i;
            ASSERT_EQ(h.cinfo.quant_tbl_ptrs[1]->quantval[i], chroma ? chroma : 1) << i;
        }
        // Optimised Huffman tables: not the standard ones.
        ASSERT_NE(h.cinfo.ac_huff_tbl_ptrs[0], nullptr);
        EXPECT_NE(memcmp(h.cinfo.ac_huff_tbl_ptrs[0]->bits, k_stdAcLuminanceBits, 17), 0);
        EXPECT_NE(memcmp(h.cinfo.dc_huff_tbl_ptrs[0]->bits, k_stdDcLuminanceBits, 17), 0);
    }
    OwnedImage back;
    ASSERT_EQ(img_Load(&back, path.c_str(), 0x1), 0);
    EXPECT_EQ(back.bitsPerPixel, 24);
    double error = 0;
    for (u32 i = 0; i < src.size; i++)
        error += std::abs((int)back.pixels[i] - (int)src.pixels[i]);
    EXPECT_LT(error / src.size, 12.0); // a noisy fractal at quality 90

    // Larger than the writer's buffer: several buffer flushes.
    OwnedImage big;
    big.width = 600;
    big.height = 400;
    big.bitsPerPixel = 24;
    big.size = 600 * 400 * 3;
    big.pixels = (u8 *)g_sys.memory->Alloc(big.size);
    u32 x = 1;
    for (u32 i = 0; i < big.size; i++) {
        x = x * 1664525u + 1013904223u;
        big.pixels[i] = (u8)(x >> 24);
    }
    ASSERT_EQ(imgjpg_Save((dir + "/big.jpg").c_str(), &big), 0);
    EXPECT_GT(tst_ReadFile(dir + "/big.jpg").size(), 65536u * 2);
    OwnedImage bigBack;
    ASSERT_EQ(img_Load(&bigBack, (dir + "/big.jpg").c_str(), 0x1), 0);
    EXPECT_EQ(bigBack.width, 600u);
}

TEST(JpegWrite, ReportsFailure)
{
    OwnedImage img;
    ASSERT_EQ(img_Load(&img, img_FixturePath("png_rgb.png").c_str(), 0x1), 0);
    EXPECT_NE(imgjpg_Save("scratch/no-such-folder/x.jpg", &img), 0);
    // Only 3 bytes per pixel are taken: other depths are refused, no file made.
    std::string dir = tst_Scratch("jpg_fail");
    OwnedImage rgba;
    ASSERT_EQ(img_Load(&rgba, img_FixturePath("png_rgba.png").c_str(), 0x1), 0);
    EXPECT_NE(imgjpg_Save((dir + "/a.jpg").c_str(), &rgba), 0);
    EXPECT_FALSE(tst_FileExists(dir + "/a.jpg"));
}
