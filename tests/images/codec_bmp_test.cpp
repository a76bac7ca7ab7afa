// The BMP codec against ImageMagick's files (40- and 124-byte headers, 8, 24
// and 32 bits), hand-made files for the row order, the colour table and the
// data offset, hostile headers and truncation, and the writer's layout,
// round trips and failures.
#include "images_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

// Loads a file written by the test; returns img_Load's result.
static i32 bmp_LoadBytes(OwnedImage &img, const std::string &name, const Bytes &file, u32 flags = 1)
{
    std::string dir = tst_Scratch("bmp_" + name);
    std::string path = dir + "/" + name + ".bmp";
    tst_WriteFile(path, file);
    return img_Load(&img, path.c_str(), flags);
}

static void bmp_Put32(Bytes &b, size_t at, u32 v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (u8)(v >> (8 * i));
}

// A file header and 40-byte info header (data offset, width, height, bits).
static Bytes bmp_Header(u32 dataOffset, i32 width, i32 height, u16 bits)
{
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    bmp_Put32(b, 10, dataOffset);
    bmp_Put32(b, 14, 40);
    bmp_Put32(b, 18, (u32)width);
    bmp_Put32(b, 22, (u32)height);
    b[26] = 1;
    b[28] = (u8)bits;
    return b;
}

TEST(BmpRead, ImageMagickFiles)
{
    struct Case {
        const char *file, *raw;
        i32 bits;
    } cases[] = {
        {"bmp_24.bmp", "bmp_24.rgb", 24},
        {"bmp_24v5.bmp", "bmp_24.rgb", 24}, // 124-byte header: rows at the data offset
        {"bmp_32.bmp", "bmp_32.rgba", 32},
    };
    for (const Case &c : cases) {
        OwnedImage img;
        ASSERT_EQ(img_Load(&img, img_FixturePath(c.file).c_str(), 1), 0) << c.file;
        EXPECT_EQ(img.width, 30u);
        EXPECT_EQ(img.height, 23u);
        EXPECT_EQ(img.bitsPerPixel, c.bits);
        EXPECT_EQ(img.bytesPerRow, 30u * (u32)c.bits / 8);
        EXPECT_EQ(img.size, 30u * 23 * (u32)c.bits / 8);
        EXPECT_EQ(img.palette, nullptr);
        EXPECT_EQ(img_Pixels(img, img.size), img_Fixture(c.raw)) << c.file;
    }
    for (const char *file : {"bmp_8.bmp", "bmp_8v5.bmp"}) {
        OwnedImage img;
        ASSERT_EQ(img_Load(&img, img_FixturePath(file).c_str(), 1), 0) << file;
        EXPECT_EQ(img.bitsPerPixel, 8);
        ASSERT_NE(img.palette, nullptr);
        Bytes raw = img_Fixture("bmp_8.rgb"), colours;
        for (u32 i = 0; i < 30 * 23; i++)
            colours.insert(colours.end(), img.palette + img.pixels[i] * 3, img.palette + img.pixels[i] * 3 + 3);
        EXPECT_EQ(colours, raw) << file;
    }
}

TEST(BmpRead, RowOrderAndTableSize)
{
    // Bottom-up, 2 x 2, 24 bits: the file's first row is the picture's last.
    Bytes up = bmp_Header(54, 2, 2, 24);
    const u8 rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    up.insert(up.end(), rows, rows + 16);
    OwnedImage a;
    ASSERT_EQ(bmp_LoadBytes(a, "up", up), 0);
    EXPECT_EQ(img_Pixels(a, 12), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
    // A negative height is taken by its size only: the same rows, the same result.
    Bytes down = up;
    bmp_Put32(down, 22, (u32)-2);
    OwnedImage b;
    ASSERT_EQ(bmp_LoadBytes(b, "down", down), 0);
    EXPECT_EQ(b.height, 2u);
    EXPECT_EQ(img_Pixels(b, 12), img_Pixels(a, 12));

    // 8 bits with a 16-entry table: the rows start at the data offset.
    Bytes small = bmp_Header(54 + 64, 3, 1, 8);
    for (int i = 0; i < 16; i++) {
        const u8 entry[4] = {(u8)(i * 3), (u8)(i * 2), (u8)i, 0}; // blue, green, red
        small.insert(small.end(), entry, entry + 4);
    }
    const u8 row[4] = {15, 1, 0, 0};
    small.insert(small.end(), row, row + 4);
    OwnedImage c;
    ASSERT_EQ(bmp_LoadBytes(c, "small_table", small), 0);
    EXPECT_EQ(img_Pixels(c, 3), (Bytes{15, 1, 0}));
    EXPECT_EQ(Bytes(c.palette + 45, c.palette + 48), (Bytes{15, 30, 45}));
    EXPECT_EQ(c.palette[16 * 3], 0); // entries the file lacks are black
}

TEST(BmpRead, RefusedAndHostileFiles)
{
    Bytes good = img_Fixture("bmp_24.bmp");
    struct Case {
        const char *what;
        size_t at;
        u32 value;
        bool word16;
    } patches[] = {
        {"1 bit", 28, 1, true},
        {"4 bits", 28, 4, true},
        {"16 bits", 28, 16, true},
        {"not BM", 0, 0x4141, true},
        {"width 0", 18, 0, false},
        {"negative width", 18, (u32)-30, false},
        {"huge width", 18, 0x40000000u, false},
        {"height 0", 22, 0, false},
        {"most negative height", 22, 0x80000000u, false},
        {"huge height", 22, 0x7FFFFFFFu, false},
        {"rows past the end", 22, 24, false},
        {"32768 x 32768 in a small file", 18, 32768, false},
    };
    for (const Case &p : patches) {
        Bytes file = good;
        if (p.word16) {
            file[p.at] = (u8)p.value;
            file[p.at + 1] = (u8)(p.value >> 8);
        } else {
            bmp_Put32(file, p.at, p.value);
        }
        if (std::string(p.what).find("32768") != std::string::npos)
            bmp_Put32(file, 22, 32768);
        OwnedImage img;
        EXPECT_EQ(bmp_LoadBytes(img, "hostile", file), -3) << p.what;
        EXPECT_EQ(img.pixels, nullptr) << p.what;
    }
    // Truncated anywhere: -3, never a crash.
    for (size_t cut : {(size_t)0, (size_t)1, (size_t)20, (size_t)53, (size_t)54, (size_t)100, good.size() - 1}) {
        OwnedImage img;
        EXPECT_EQ(bmp_LoadBytes(img, "cut", Bytes(good.begin(), good.begin() + (long)cut)), -3) << cut;
    }
    Bytes pal = img_Fixture("bmp_8.bmp");
    OwnedImage img;
    EXPECT_EQ(bmp_LoadBytes(img, "cut8", Bytes(pal.begin(), pal.begin() + 600)), -3);
}

// Every file the reader refuses gets one log line with its name and
// reason; a header beyond the image limit asks for no block.
TEST(BmpRead, EveryRefusalIsLogged)
{
    Bytes good = img_Fixture("bmp_24.bmp");
    Bytes notBm = good;
    notBm[0] = 'X';
    Bytes sixteen = good;
    sixteen[28] = 16;
    Bytes noWidth = good;
    bmp_Put32(noWidth, 18, 0);
    Bytes huge = bmp_Header(54, 20000, 20000, 24);
    huge.resize(100000, 0);
    Bytes pal = img_Fixture("bmp_8.bmp");
    const std::pair<const char *, Bytes> files[] = {
        {"empty", Bytes()},
        {"ends inside its headers", Bytes(good.begin(), good.begin() + 30)},
        {"not a Windows bitmap", notBm},
        {"16 bits per pixel", sixteen},
        {"a width of 0", noWidth},
        {"larger than an image may be", huge},
        {"do not fit", Bytes(good.begin(), good.begin() + (long)good.size() - 1)},
        {"colour table", Bytes(pal.begin(), pal.begin() + 600)},
    };
    const std::string path = tst_Scratch("bmp_refused") + "/refused.bmp";
    for (const auto &f : files) {
        tst_WriteFile(path, f.second);
        img_ExpectRefused("BMP", path, f.first, f.first);
    }
}

// A w x h image of the given depth with deterministic bytes.
static void bmp_Make(OwnedImage &img, u32 w, u32 h, i32 bits)
{
    u32 B = (u32)(bits + 1) / 8;
    img.width = w;
    img.height = h;
    img.bitsPerPixel = bits;
    img.bytesPerRow = w * B;
    img.size = w * h * B;
    img.pixels = (u8 *)g_sys.memory->Alloc(img.size);
    for (u32 i = 0; i < img.size; i++)
        img.pixels[i] = (u8)(i * 7 + 3);
    if (bits == 8) {
        img.palette = (u8 *)g_sys.memory->Alloc(768);
        for (u32 i = 0; i < 768; i++)
            img.palette[i] = (u8)(255 - i);
    }
}

TEST(BmpWrite, LayoutAndRoundTrips)
{
    std::string dir = tst_Scratch("bmp_write");
    // 24 bits, 30 wide: rows of 90 bytes padded to 92, the last row first.
    OwnedImage img, back;
    bmp_Make(img, 30, 5, 24);
    std::string path = dir + "/w24.bmp";
    ASSERT_EQ(imgbmp_Save(path.c_str(), &img), 0);
    Bytes file = tst_ReadFile(path);
    ASSERT_EQ(file.size(), 54u + 92 * 5);
    EXPECT_EQ(img_Le32(file, 2), file.size());
    EXPECT_EQ(img_Le32(file, 10), 54u);
    EXPECT_EQ(img_Le32(file, 14), 40u);
    EXPECT_EQ(img_Le16(file, 28), 24);
    EXPECT_EQ(img_Le32(file, 38), 1u);
    EXPECT_EQ(file[54], img.pixels[4 * 90 + 2]); // last row, first pixel's blue
    EXPECT_EQ(file[54 + 90], 0);
    EXPECT_EQ(file[54 + 91], 0);
    ASSERT_EQ(img_Load(&back, path.c_str(), 1), 0);
    EXPECT_EQ(img_Pixels(back, back.size), img_Pixels(img, img.size));

    // 32 bits come back as 24 with bytes 0 and 2 exchanged.
    OwnedImage wide, narrow;
    bmp_Make(wide, 7, 3, 32);
    path = dir + "/w32.bmp";
    ASSERT_EQ(imgbmp_Save(path.c_str(), &wide), 0);
    ASSERT_EQ(img_Load(&narrow, path.c_str(), 1), 0);
    EXPECT_EQ(narrow.bitsPerPixel, 24);
    for (u32 i = 0; i < 21; i++) {
        ASSERT_EQ(narrow.pixels[i * 3], wide.pixels[i * 4 + 2]);
        ASSERT_EQ(narrow.pixels[i * 3 + 1], wide.pixels[i * 4 + 1]);
        ASSERT_EQ(narrow.pixels[i * 3 + 2], wide.pixels[i * 4]);
    }

    // 8 bits: 256 table entries, data at 1078, indices and palette back.
    OwnedImage idx, idxBack;
    bmp_Make(idx, 5, 2, 8);
    path = dir + "/w8.bmp";
    ASSERT_EQ(imgbmp_Save(path.c_str(), &idx), 0);
    file = tst_ReadFile(path);
    EXPECT_EQ(img_Le32(file, 10), 1078u);
    EXPECT_EQ(img_Le32(file, 46), 256u);
    EXPECT_EQ(file.size(), 1078u + 8 * 2);
    ASSERT_EQ(img_Load(&idxBack, path.c_str(), 1), 0);
    EXPECT_EQ(img_Pixels(idxBack, 10), img_Pixels(idx, 10));
    EXPECT_EQ(Bytes(idxBack.palette, idxBack.palette + 768), Bytes(idx.palette, idx.palette + 768));

    // 15 bits are written as 16, the words as they are.
    OwnedImage words;
    bmp_Make(words, 3, 2, 15);
    path = dir + "/w15.bmp";
    ASSERT_EQ(imgbmp_Save(path.c_str(), &words), 0);
    file = tst_ReadFile(path);
    EXPECT_EQ(img_Le16(file, 28), 16);
    EXPECT_EQ(file.size(), 54u + 8 * 2);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 60), Bytes(words.pixels + 6, words.pixels + 12));
}

TEST(BmpWrite, ReportsFailure)
{
    OwnedImage img;
    bmp_Make(img, 4, 4, 24);
    EXPECT_NE(imgbmp_Save("scratch/no-such-folder/x.bmp", &img), 0);
    OwnedImage odd;
    bmp_Make(odd, 4, 4, 24);
    odd.bitsPerPixel = 12;
    std::string dir = tst_Scratch("bmp_fail");
    EXPECT_NE(imgbmp_Save((dir + "/odd.bmp").c_str(), &odd), 0);
    EXPECT_FALSE(tst_FileExists(dir + "/odd.bmp"));
    OwnedImage noPalette;
    bmp_Make(noPalette, 4, 4, 24);
    noPalette.bitsPerPixel = 8;
    EXPECT_NE(imgbmp_Save((dir + "/np.bmp").c_str(), &noPalette), 0);
}
