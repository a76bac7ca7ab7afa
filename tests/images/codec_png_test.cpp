// The PNG codec: ImageMagick's files of every colour type read into the
// record (palettes, grey ramp, gamma, packing, interlace, 16-bit order),
// damaged files, and the writer's filters, compression level, depths and
// failures, checked by reading the written chunks directly.
#include "images_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

struct PngChunk {
    std::string type;
    Bytes data;
};

static u32 png_Be32(const u8 *p) { return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3]; }

// The chunks of a PNG file, read without libpng.
static std::vector<PngChunk> png_Chunks(const Bytes &file)
{
    std::vector<PngChunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        u32 length = png_Be32(&file[at]);
        if (at + 12 + length > file.size())
            break;
        PngChunk c;
        c.type.assign((const char *)&file[at + 4], 4);
        c.data.assign(file.begin() + (long)at + 8, file.begin() + (long)at + 8 + length);
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

static const PngChunk *png_Find(const std::vector<PngChunk> &chunks, const char *type)
{
    for (const PngChunk &c : chunks)
        if (c.type == type)
            return &c;
    return nullptr;
}

static i32 png_LoadFixture(OwnedImage &img, const char *name, u32 flags)
{
    return img_Load(&img, img_FixturePath(name).c_str(), flags);
}

static Bytes png_GreyRamp()
{
    Bytes p(768);
    for (int i = 0; i < 256; i++)
        p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = (u8)i;
    return p;
}

TEST(PngRead, ColourTypes)
{
    OwnedImage rgb;
    ASSERT_EQ(png_LoadFixture(rgb, "png_rgb.png", 0x1), 0);
    EXPECT_EQ(rgb.width, 37u);
    EXPECT_EQ(rgb.height, 23u);
    EXPECT_EQ(rgb.bitsPerPixel, 24);
    EXPECT_EQ(rgb.bytesPerRow, 111u);
    EXPECT_EQ(rgb.size, 111u * 23);
    EXPECT_EQ(rgb.mipLevels, 0u);
    EXPECT_EQ(img_Pixels(rgb, rgb.size), img_Fixture("png_rgb.rgb"));
    // No PLTE chunk: the grey ramp; the gAMA chunk of 45455.
    ASSERT_NE(rgb.palette, nullptr);
    EXPECT_EQ(Bytes(rgb.palette, rgb.palette + 768), png_GreyRamp());
    EXPECT_NEAR(rgb.gamma, 0.45455f, 1e-6f);

    OwnedImage rgba;
    ASSERT_EQ(png_LoadFixture(rgba, "png_rgba.png", 0x1), 0);
    EXPECT_EQ(rgba.bitsPerPixel, 32);
    EXPECT_EQ(img_Pixels(rgba, rgba.size), img_Fixture("png_rgba.rgba"));

    OwnedImage inter;
    ASSERT_EQ(png_LoadFixture(inter, "png_inter.png", 0x1), 0);
    EXPECT_EQ(img_Pixels(inter, inter.size), img_Fixture("png_rgb.rgb"));

    OwnedImage grey;
    ASSERT_EQ(png_LoadFixture(grey, "png_grey8.png", 0x1), 0);
    EXPECT_EQ(grey.bitsPerPixel, 8);
    EXPECT_EQ(img_Pixels(grey, grey.size), img_Fixture("png_grey8.gray"));

    // 4-bit grey: one value per byte, not rescaled.
    OwnedImage grey4;
    ASSERT_EQ(png_LoadFixture(grey4, "png_grey4.png", 0x1), 0);
    EXPECT_EQ(grey4.bitsPerPixel, 8);
    Bytes scaled = img_Fixture("png_grey4.gray");
    for (size_t i = 0; i < scaled.size(); i++)
        ASSERT_EQ(grey4.pixels[i], scaled[i] / 17) << i;

    // 16-bit RGBA: 64 bits per pixel, samples big-endian in B, G, R, A order.
    OwnedImage deep;
    ASSERT_EQ(png_LoadFixture(deep, "png_rgba16.png", 0x1), 0);
    EXPECT_EQ(deep.bitsPerPixel, 64);
    Bytes raw = img_Fixture("png_rgba16.rgba");
    ASSERT_EQ(deep.size, raw.size());
    for (size_t p = 0; p < raw.size(); p += 8) {
        const u8 *r = &raw[p], *o = deep.pixels + p;
        ASSERT_EQ(Bytes(o, o + 2), Bytes(r + 4, r + 6)) << p;     // blue first
        ASSERT_EQ(Bytes(o + 4, o + 6), Bytes(r, r + 2)) << p;     // red third
        ASSERT_EQ(Bytes(o + 6, o + 8), Bytes(r + 6, r + 8)) << p; // alpha last
    }
}

TEST(PngRead, PaletteFlags)
{
    Bytes colours = img_Fixture("png_pal.rgb");
    OwnedImage idx;
    ASSERT_EQ(png_LoadFixture(idx, "png_pal.png", 0x1), 0);
    EXPECT_EQ(idx.bitsPerPixel, 8);
    ASSERT_NE(idx.palette, nullptr);
    Bytes looked;
    for (u32 i = 0; i < idx.size; i++)
        looked.insert(looked.end(), idx.palette + idx.pixels[i] * 3, idx.palette + idx.pixels[i] * 3 + 3);
    EXPECT_EQ(looked, colours);

    // 0x1001: expanded to RGB, no palette.
    OwnedImage rgb;
    ASSERT_EQ(png_LoadFixture(rgb, "png_pal.png", 0x1001), 0);
    EXPECT_EQ(rgb.bitsPerPixel, 24);
    EXPECT_EQ(rgb.palette, nullptr);
    EXPECT_EQ(img_Pixels(rgb, rgb.size), colours);

    // 0x1101 at the codec (img_Load would go on to make an alpha map): the
    // indices stay, with the grey ramp for a palette.
    OwnedImage kept;
    FileHandle h = g_sys.fileSystem->Open(img_FixturePath("png_pal.png").c_str(), "rb");
    ASSERT_NE(h, 0u);
    kept.pixels = imgpng_Load(h, &kept, 0x1101);
    g_sys.fileSystem->Close(h);
    ASSERT_NE(kept.pixels, nullptr);
    EXPECT_EQ(kept.bitsPerPixel, 8);
    EXPECT_EQ(img_Pixels(kept, kept.size), img_Pixels(idx, idx.size));
    ASSERT_NE(kept.palette, nullptr);
    EXPECT_EQ(Bytes(kept.palette, kept.palette + 768), png_GreyRamp());

    // Header only: the palette is filled, no pixels.
    OwnedImage head;
    EXPECT_EQ(png_LoadFixture(head, "png_pal.png", 0x0), -3);
    ASSERT_NE(head.palette, nullptr);
    EXPECT_EQ(Bytes(head.palette, head.palette + 3), Bytes(idx.palette, idx.palette + 3));
}

TEST(PngRead, DamagedFiles)
{
    Bytes good = img_Fixture("png_rgb.png");
    std::string dir = tst_Scratch("png_damaged");
    std::vector<std::pair<std::string, Bytes>> files;
    for (size_t cut : {(size_t)0, (size_t)7, (size_t)8, (size_t)20, (size_t)40, good.size() / 2, good.size() - 13})
        files.push_back({"cut " + std::to_string(cut), Bytes(good.begin(), good.begin() + (long)cut)});
    Bytes crc = good;
    crc[8 + 8 + 13] ^= 0x55; // the IHDR chunk's CRC
    files.push_back({"IHDR crc", crc});
    Bytes data = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 16; i++)
        data[i] ^= 0xA5;
    files.push_back({"damaged IDAT", data});
    Bytes huge = good;
    huge[16] = 0x7F; // width 0x7F0000xx: beyond any limit
    files.push_back({"huge width", huge});
    for (const auto &f : files) {
        std::string path = dir + "/bad.png";
        tst_WriteFile(path, f.second);
        OwnedImage img;
        EXPECT_EQ(img_Load(&img, path.c_str(), 1), -3) << f.first;
        EXPECT_EQ(img.pixels, nullptr) << f.first;
    }
}

// A chunk record: length, type, data, CRC.
static Bytes png_Chunk(const char *type, const Bytes &data, u32 claimedLength)
{
    Bytes c = {(u8)(claimedLength >> 24), (u8)(claimedLength >> 16), (u8)(claimedLength >> 8), (u8)claimedLength};
    for (int i = 0; i < 4; i++)
        c.push_back((u8)type[i]);
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, (const Bytef *)type, 4);
    crc = crc32(crc, data.data(), (uInt)data.size());
    const u8 tail[4] = {(u8)(crc >> 24), (u8)(crc >> 16), (u8)(crc >> 8), (u8)crc};
    c.insert(c.end(), tail, tail + 4);
    return c;
}

TEST(PngRead, HugeChunkClaimsAllocateLittle)
{
    // A small file whose text chunk claims 1.5 GB: no such buffer is asked for.
    Bytes good = img_Fixture("png_rgb.png");
    Bytes file(good.begin(), good.begin() + 33); // signature and IHDR
    Bytes text = png_Chunk("tEXt", Bytes(40, 'a'), 0x60000025u);
    file.insert(file.end(), text.begin(), text.end());
    std::string dir = tst_Scratch("png_huge_chunk");
    tst_WriteFile(dir + "/huge.png", file);
    OwnedImage img;
    {
        FailingMemory limit(64u << 20, true);
        EXPECT_EQ(img_Load(&img, (dir + "/huge.png").c_str(), 1), -3);
        EXPECT_LT(FailingMemory::Largest(), 64u << 20);
    }
}

// A PNG holding only a header: signature, IHDR, an empty IDAT and IEND.
static Bytes png_HeaderOnly(u32 w, u32 h, u8 depth, u8 colourType)
{
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Bytes ihdr = {(u8)(w >> 24),
                        (u8)(w >> 16),
                        (u8)(w >> 8),
                        (u8)w,
                        (u8)(h >> 24),
                        (u8)(h >> 16),
                        (u8)(h >> 8),
                        (u8)h,
                        depth,
                        colourType,
                        0,
                        0,
                        0};
    for (const Bytes &c : {png_Chunk("IHDR", ihdr, 13), png_Chunk("IDAT", Bytes(), 0), png_Chunk("IEND", Bytes(), 0)})
        file.insert(file.end(), c.begin(), c.end());
    return file;
}

// Headers of images larger than the limit are refused from the header,
// before any block is asked for, with one line naming the file and why;
// an image at the limit passes the check and asks for its block.
TEST(PngRead, HeadersBeyondTheImageLimitAllocateNothing)
{
    struct Case {
        const char *what;
        u32 w, h;
        u8 depth, colourType;
        const char *reason;
    } cases[] = {
        {"23170 x 23170 RGBA (2 GB)", 23170, 23170, 8, 6, "exceeds user limit"},
        {"one side past the limit", 16385, 1, 8, 0, "exceeds user limit"},
        {"16384 x 16384 RGBA (1 GB)", 16384, 16384, 8, 6, "larger than an image may be"},
        {"8192 x 8192 16-bit RGBA (512 MB)", 8192, 8192, 16, 6, "larger than an image may be"},
    };
    std::string path = tst_Scratch("png_limit") + "/big.png";
    for (const Case &c : cases) {
        tst_WriteFile(path, png_HeaderOnly(c.w, c.h, c.depth, c.colourType));
        img_ExpectRefused("PNG", path, c.reason, c.what);
    }
    // 8192 x 8192 x 4 bytes is exactly the budget: the block is asked for.
    tst_WriteFile(path, png_HeaderOnly(8192, 8192, 8, 6));
    OwnedImage img;
    FailingMemory limit(1u << 20, true);
    EXPECT_EQ(img_Load(&img, path.c_str(), 1), -3);
    EXPECT_EQ(FailingMemory::Largest(), IMG_MAX_BYTES);
}

// Every file the reader refuses gets one log line with its name and reason.
TEST(PngRead, EveryRefusalIsLogged)
{
    Bytes good = img_Fixture("png_rgb.png");
    Bytes crc = good;
    crc[8 + 8 + 13] ^= 0x55;
    Bytes data = good;
    for (size_t i = good.size() / 2; i < good.size() / 2 + 16; i++)
        data[i] ^= 0xA5;
    // The reason is the reader's or the library's (damaged image data gets
    // whichever check of the inflated rows fails first).
    const std::pair<const char *, Bytes> files[] = {
        {"signature", Bytes(good.begin(), good.begin() + 7)},
        {"CRC", crc},
        {"", data},
        {"Read error", Bytes(good.begin(), good.begin() + (long)good.size() / 2)},
    };
    std::string path = tst_Scratch("png_refusals") + "/bad.png";
    for (const auto &f : files) {
        tst_WriteFile(path, f.second);
        img_ExpectRefused("PNG", path, f.first, f.first);
    }
}

// A w x h image of the given depth with deterministic bytes (and a palette for 8 bits).
static void png_Make(OwnedImage &img, u32 w, u32 h, i32 bits)
{
    u32 B = (u32)(bits + 1) / 8;
    img.width = w;
    img.height = h;
    img.bitsPerPixel = bits;
    img.bytesPerRow = w * B;
    img.size = w * h * B;
    img.pixels = (u8 *)g_sys.memory->Alloc(img.size);
    for (u32 i = 0; i < img.size; i++)
        img.pixels[i] = (u8)((i * 31) ^ (i >> 3));
    if (bits == 8) {
        img.palette = (u8 *)g_sys.memory->Alloc(768);
        for (u32 i = 0; i < 768; i++)
            img.palette[i] = (u8)(i * 5);
    }
}

// The filter byte of every row of a non-interlaced file's image data.
static Bytes png_RowFilters(const std::vector<PngChunk> &chunks, u32 rowBytes, u32 rows)
{
    Bytes z;
    for (const PngChunk &c : chunks)
        if (c.type == "IDAT")
            z.insert(z.end(), c.data.begin(), c.data.end());
    Bytes raw((size_t)(rowBytes + 1) * rows);
    uLongf size = (uLongf)raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, z.data(), (uLong)z.size()), Z_OK);
    Bytes filters;
    for (u32 r = 0; r < rows; r++)
        filters.push_back(raw[(size_t)r * (rowBytes + 1)]);
    return filters;
}

TEST(PngWrite, CompressionFiltersAndRoundTrip)
{
    std::string dir = tst_Scratch("png_write");
    // A photo-like gradient so that the filter choice varies.
    // More than 32 KB of rows, so that libpng keeps the full window.
    OwnedImage img;
    png_Make(img, 128, 100, 24);
    for (u32 y = 0; y < 100; y++)
        for (u32 x = 0; x < 128; x++) {
            u8 *p = img.pixels + (y * 128 + x) * 3;
            p[0] = (u8)(x * 4);
            p[1] = (u8)(y * 6 + x);
            p[2] = (u8)((x * y) & 0xFF);
        }
    std::string path = dir + "/w24.png";
    ASSERT_EQ(imgpng_Save(path.c_str(), &img), 0);
    Bytes file = tst_ReadFile(path);
    std::vector<PngChunk> chunks = png_Chunks(file);
    const PngChunk *ihdr = png_Find(chunks, "IHDR");
    ASSERT_NE(ihdr, nullptr);
    EXPECT_EQ(ihdr->data[8], 8);  // bit depth
    EXPECT_EQ(ihdr->data[9], 2);  // RGB
    EXPECT_EQ(ihdr->data[12], 0); // not interlaced
    const PngChunk *idat = png_Find(chunks, "IDAT");
    ASSERT_NE(idat, nullptr);
    // zlib header: deflate with a 32 KB window, level 7..9 (FLEVEL 3).
    EXPECT_EQ(idat->data[0], 0x78);
    EXPECT_EQ(idat->data[1] >> 6, 3);
    // Only the None, Sub and Paeth filters are used.
    for (u8 f : png_RowFilters(chunks, 128 * 3, 100))
        EXPECT_TRUE(f == 0 || f == 1 || f == 4) << (int)f;
    EXPECT_EQ(png_Find(chunks, "gAMA"), nullptr);

    OwnedImage back;
    ASSERT_EQ(img_Load(&back, path.c_str(), 1), 0);
    EXPECT_EQ(back.bitsPerPixel, 24);
    EXPECT_EQ(img_Pixels(back, back.size), img_Pixels(img, img.size));
    EXPECT_EQ(back.gamma, 0.0f);
}

TEST(PngWrite, Depths)
{
    std::string dir = tst_Scratch("png_depths");
    // 8 bits: a 256-entry PLTE from the image palette; indices back.
    OwnedImage idx, idxBack;
    png_Make(idx, 9, 5, 8);
    std::string path = dir + "/w8.png";
    ASSERT_EQ(imgpng_Save(path.c_str(), &idx), 0);
    std::vector<PngChunk> chunks = png_Chunks(tst_ReadFile(path));
    ASSERT_NE(png_Find(chunks, "PLTE"), nullptr);
    EXPECT_EQ(png_Find(chunks, "PLTE")->data.size(), 768u);
    ASSERT_EQ(img_Load(&idxBack, path.c_str(), 1), 0);
    EXPECT_EQ(img_Pixels(idxBack, 45), img_Pixels(idx, 45));
    EXPECT_EQ(Bytes(idxBack.palette, idxBack.palette + 768), Bytes(idx.palette, idx.palette + 768));

    // 32 bits: RGBA in the file, the image's bytes taken as B, G, R, A.
    OwnedImage rgba, rgbaBack;
    png_Make(rgba, 6, 4, 32);
    path = dir + "/w32.png";
    ASSERT_EQ(imgpng_Save(path.c_str(), &rgba), 0);
    EXPECT_EQ(png_Find(png_Chunks(tst_ReadFile(path)), "IHDR")->data[9], 6);
    ASSERT_EQ(img_Load(&rgbaBack, path.c_str(), 1), 0);
    ASSERT_EQ(rgbaBack.bitsPerPixel, 32);
    for (u32 i = 0; i < 24; i++) {
        ASSERT_EQ(rgbaBack.pixels[i * 4], rgba.pixels[i * 4 + 2]);
        ASSERT_EQ(rgbaBack.pixels[i * 4 + 1], rgba.pixels[i * 4 + 1]);
        ASSERT_EQ(rgbaBack.pixels[i * 4 + 3], rgba.pixels[i * 4 + 3]);
    }

    // 15 and 16 bits: 1-5-5-5 words (red on top) become 8-bit RGB rows with
    // 5 significant bits per colour.
    for (i32 bits : {15, 16}) {
        OwnedImage words, wordsBack;
        png_Make(words, 5, 3, bits);
        const u16 first[3] = {(u16)(31 << 10), (u16)(31 << 5), (u16)(1 << 10 | 2 << 5 | 3)};
        memcpy(words.pixels, first, 6);
        path = dir + "/w16.png";
        ASSERT_EQ(imgpng_Save(path.c_str(), &words), 0) << bits;
        chunks = png_Chunks(tst_ReadFile(path));
        ASSERT_NE(png_Find(chunks, "sBIT"), nullptr);
        EXPECT_EQ(png_Find(chunks, "sBIT")->data, (Bytes{5, 5, 5}));
        ASSERT_EQ(img_Load(&wordsBack, path.c_str(), 1), 0);
        ASSERT_EQ(wordsBack.bitsPerPixel, 24);
        EXPECT_EQ(img_Pixels(wordsBack, 9), (Bytes{248, 0, 0, 0, 248, 0, 8, 16, 24})) << bits;
        for (u32 i = 0; i < 15; i++) {
            u16 w;
            memcpy(&w, words.pixels + i * 2, 2);
            ASSERT_EQ(wordsBack.pixels[i * 3 + 2], (w & 31) << 3) << i;
        }
    }
}

TEST(PngWrite, ReportsFailure)
{
    OwnedImage img;
    png_Make(img, 4, 4, 24);
    EXPECT_NE(imgpng_Save("scratch/no-such-folder/x.png", &img), 0);
    std::string dir = tst_Scratch("png_fail");
    OwnedImage noPalette;
    png_Make(noPalette, 4, 4, 24);
    noPalette.bitsPerPixel = 8;
    EXPECT_NE(imgpng_Save((dir + "/np.png").c_str(), &noPalette), 0);
    OwnedImage deep;
    png_Make(deep, 4, 4, 24);
    deep.bitsPerPixel = 64;
    EXPECT_NE(imgpng_Save((dir + "/deep.png").c_str(), &deep), 0);
    // libpng's own allocations failing: an error, not a crash.
    {
        FailingMemory fail(64, true);
        EXPECT_NE(imgpng_Save((dir + "/oom.png").c_str(), &img), 0);
    }
}
