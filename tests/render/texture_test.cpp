// Textures, streams, generated textures and materials on the host side,
// with the recording renderer plug-in taking the driver calls: sharing by
// key and reference counts, the file search at each quality, fitting, the
// compression rule, blend classes from alpha images, failure reports and
// the stripped material, streams, material_Prepare and material_FreeTextures.
#include <gtest/gtest.h>

#include "fileio.h"
#include "image.h"
#include "memory_interface.h"
#include "orq_string.h"
#include "rec_fixture.h"
#include "render_system.h"
#include "resource_cache.h"
#include "system_context.h"
#include "test_files.h"
#include "texture.h"

#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// An image whose pixels come from the current memory interface.
struct TestImage : Image {
    // Rows are packed with no padding, so bytesPerRow is w * bits / 8: a 769-pixel row at 24 bits
    // takes 2307 bytes.
    TestImage(u32 w, u32 h, i32 bits)
    {
        // Clears just the Image part, and has to come before the fields are set below.
        memset(static_cast<Image *>(this), 0, sizeof(Image));
        width = w;
        height = h;
        bitsPerPixel = bits;
        bytesPerRow = w * (u32)bits / 8;
        size = bytesPerRow * h;
        // The pixels come from g_sys.memory because the destructor hands them to img_Free. An
        // image of size 0 still gets one byte.
        pixels = (u8 *)g_sys.memory->Alloc(size ? size : 1);
        // A repeating pattern that wraps at 256, so byte 37 (259) becomes 3.
        for (u32 i = 0; i < size; i++)
            pixels[i] = (u8)(i * 7);
    }
    ~TestImage() { img_Free(this, -1); }
};

class TextureTest : public RecRendererTest {
protected:
    // The base SetUp goes first, since the lines below write through driver() and rec. Tests then
    // change these defaults freely, as each one starts from them again.
    void SetUp() override
    {
        RecRendererTest::SetUp();
        img_RegisterCodecs();
        media = tst_Scratch("textures");
        snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s", media.c_str());
        g_renderState.engineCallback = rec_RecordReport;
        g_renderState.textureQuality = 3;
        driver()->caps = RENDER_CAP_HARDWARE;
        // 2 to the 11th gives the 2048 texel limit that FittingRules counts on.
        driver()->maxTextureLog2 = 11;
        rec.setTextureResult(0);
    }
    // Clears a driver failure that a test left set, for example when an ASSERT returned before the
    // test's own reset.
    void TearDown() override
    {
        rec.setTextureResult(0);
        RecRendererTest::TearDown();
    }

    // Reads the global on each call, so it follows a test that swaps the driver out.
    RenderDriver *driver() { return g_renderState.driver; }
    std::string file(const char *name) { return media + "/" + name; }
    // The ASSERT leaves just this helper: a failed save marks the test as failed, but the test
    // body carries on.
    void writePng(const char *name, u32 w, u32 h, i32 bits)
    {
        TestImage image(w, h, bits);
        ASSERT_EQ(imgpng_Save(file(name).c_str(), &image), 0) << name;
    }
    // Writes the characters without the terminating zero, so "" makes a file of no bytes.
    void writeText(const char *name, const char *text) { tst_WriteFile(file(name), Bytes(text, text + strlen(text))); }
    // Builds the key the way a load does, from the name and the flags, so a normal map needs
    // TEX_NORMAL_MAP here to be found. The result is null when nothing is cached, and the entry
    // belongs to the cache.
    ResourceEntry *entry(const char *name, u32 flags = 0, u32 kind = RESOURCE_TEXTURE)
    {
        return cache_Find(&g_renderState.cache, texture_Key(name, flags), kind);
    }
    // The driver calls of one kind ("CreateTexture", "ReleaseTexture", ...).
    Lines calls(const char *kind)
    {
        Lines out;
        // Matches the start of the line and keeps the order of the log, which covers the calls
        // since the last clearLog().
        for (const std::string &l : rec_Lines(rec))
            if (l.compare(0, strlen(kind), kind) == 0)
                out.push_back(l);
        return out;
    }
    // A zeroed material whose one set field is the texture count, packed into its flags. Slots
    // passed to the loaders count from 1, while textures[] counts from 0.
    Material material(u32 textureCount = 1)
    {
        Material m;
        memset(&m, 0, sizeof m);
        m.flags = textureCount << MATERIAL_TEXTURE_COUNT_SHIFT;
        return m;
    }

    std::string media;
};

TEST_F(TextureTest, MaterialsNamingOneFileShareItsTextureByReference)
{
    writePng("rock.png", 64, 32, 24);
    Material a = material(), b = material(), normal = material();
    ASSERT_EQ(material_LoadTexture(&a, "rock.png", 1), 0);
    ASSERT_EQ(material_LoadTexture(&b, "rock.png", 1), 0);
    EXPECT_NE(a.textures[0].handle, 0u);
    EXPECT_EQ(a.textures[0].handle, b.textures[0].handle);
    EXPECT_EQ(b.textures[0].width, 64);
    // The second load reaches the driver as ShareTexture and creates nothing.
    EXPECT_EQ(calls("CreateTexture").size(), 1u);
    EXPECT_EQ(calls("ShareTexture").size(), 1u);
    ResourceEntry *e = entry("rock.png");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->refCount, 2u);
    // The key hashes the name as given to the loader, not the path where the file was found.
    EXPECT_EQ(e->key, str_FormatHash("rock.png"));

    // The same name as a normal map is another texture under its own key.
    ASSERT_EQ(material_LoadTexture(&normal, "rock.png", 1 | TEX_NORMAL_MAP), 0);
    EXPECT_NE(normal.textures[0].handle, a.textures[0].handle);
    ResourceEntry *n = entry("rock.png", TEX_NORMAL_MAP);
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n, e);
    EXPECT_EQ(n->key, str_FormatHash("rock.png_NORMAL_MAP"));

    rec.clearLog();
    // Copied now because material_FreeTextures zeroes the handle, and the expected log line
    // further down still needs it.
    const u32 shared = a.textures[0].handle;
    material_FreeTextures(&a);
    EXPECT_TRUE(calls("ReleaseTexture").empty());
    // The entry can still be read here because b holds the second reference.
    EXPECT_EQ(e->refCount, 1u);
    EXPECT_EQ(a.textures[0].handle, 0u);
    // This drops the last reference and removes the entry, so from here on the test looks it up by
    // name instead of reading e.
    material_FreeTextures(&b);
    EXPECT_EQ(calls("ReleaseTexture"), (Lines{"ReleaseTexture(64,32," + std::to_string(shared) + ")"}));
    EXPECT_EQ(entry("rock.png"), nullptr);
    material_FreeTextures(&normal);
    EXPECT_EQ(g_renderState.cache.count, 0u);
    // Freeing again finds nothing to release.
    rec.clearLog();
    material_FreeTextures(&b);
    EXPECT_TRUE(rec_Lines(rec).empty());
}

TEST_F(TextureTest, SearchOrderAtEachQuality)
{
    struct Case {
        // Files present in the media folder for this case. The name asked for is rock.png
        // throughout.
        std::vector<const char *> files;
        u32 quality;
        const char *want; // file name found, or null
    } cases[] = {
        {{"rock.png", "rock.jpg", "rock.bmp"}, 3, "rock.png"}, // the given name first
        {{"rock.png", "rock.jpg", "rock.bmp"}, 2, "rock.png"},
        {{"rock.png", "rock.jpg", "rock.bmp"}, 1, "rock.jpg"}, // dds, then the codecs in order
        {{"rock.png", "rock.jpg", "rock.bmp"}, 0, "rock.jpg"},
        {{"rock.png", "rock.bmp"}, 0, "rock.png"},
        {{"rock.bmp"}, 3, "rock.bmp"},
        {{"rock.dds", "rock.bmp"}, 0, "rock.bmp"}, // no reader for dds
        {{"rock.dds"}, 0, "rock.dds"},             // kept to say why it is unused
        {{}, 3, nullptr},
    };
    for (const Case &c : cases) {
        // Each case needs a folder without the files of the case before, or the last one would
        // still find rock.dds. mediaPath is not written again, so the same scratch name has to
        // give the same path.
        media = tst_Scratch("textures");
        // One byte of text is enough: the search goes by file names and does not decode the
        // contents.
        for (const char *f : c.files)
            writeText(f, "x");
        g_renderState.textureQuality = c.quality;
        const char *found = texture_FindFile("rock.png", g_renderState.mediaPath);
        // Ends the case here, so that a null result does not reach path_FileName.
        if (!c.want) {
            EXPECT_EQ(found, nullptr) << c.quality;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.quality << " " << c.want;
        EXPECT_EQ(std::string(path_FileName(found)), c.want) << c.quality;
    }
}

TEST_F(TextureTest, FittingRules)
{
    // The height shrinks by the same factor as the width: 1024x512 limited to 256 is divided by 4
    // and gives 256x128. Rounding takes 300 up to 512 and 200 up to 256, and a driver that wants
    // squares then gets the larger side twice.
    struct Case {
        u32 w, h, quality, reduction, keep, options, caps;
        u32 wantW, wantH;
    } cases[] = {
        {1024, 512, 0, 0, 0, 0, 0, 256, 128},  // 256 at most at quality 0
        {1024, 512, 3, 0, 0, 0, 0, 1024, 512}, // the driver's 2048
        {4096, 512, 3, 0, 0, 0, 0, 2048, 256},
        {300, 200, 3, 0, 0, 0, 0, 512, 256}, // rounded up
        {300, 200, 3, 0, 0, 0, RENDER_CAP_SQUARE_TEXTURES, 512, 512},
        {256, 4096, 0, 0, 0, 0, 0, 256, 4096}, // only the width is limited
        {512, 512, 3, 1, 0, 0, 0, 256, 256},   // one reduction
        {512, 512, 3, 1, 0, 1, 0, 512, 512},   // options: no reduction
        {4096, 2, 0, 0, 1, 0, 0, 4096, 2},     // keep size: no limit
        {300, 2, 3, 0, 0, 2, 0, 300, 2},       // options 0x2: no rounding
        {3, 1, 3, 0, 0, 0, 0, 4, 1},
    };
    for (const Case &c : cases) {
        g_renderState.textureQuality = c.quality;
        g_renderState.textureReduction = c.reduction;
        // RENDER_CAP_HARDWARE stays set in each case, with the case's own bits added to it.
        driver()->caps = RENDER_CAP_HARDWARE | c.caps;
        // The image has a size but null pixels, so fitting has to work from the header alone.
        Image image;
        memset(&image, 0, sizeof image);
        image.width = c.w;
        image.height = c.h;
        u32 w = 0, h = 0;
        // The result is 1 when the size came through unchanged, as for 512x512 with options 1, and
        // 0 when the caller must resample.
        const i32 same = texture_FitSize(&image, c.keep, c.options, &w, &h);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " q" << c.quality;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " q" << c.quality;
        EXPECT_EQ(same, (i32)(w == c.w && h == c.h));
    }

    // The upload hands the resampled size to the driver; keep-NPOT skips it
    // on a driver that takes any size.
    g_renderState.textureReduction = 0;
    // Drops the capability bits of the table. The quality is still 3 from the last case, so the
    // limit is 2048 and 300x200 is only rounded up.
    driver()->caps = RENDER_CAP_HARDWARE;
    TestImage odd(300, 200, 24);
    Material m = material();
    TextureRecord record = {0, 0, 0};
    ASSERT_EQ(texture_Upload(&m, &record, &odd, 1), 0);
    driver()->caps |= RENDER_CAP_NON_POWER_OF_TWO;
    TextureRecord kept = {0, 0, 0};
    ASSERT_EQ(texture_Upload(&m, &kept, &odd, 1 | TEX_KEEP_NPOT), 0);
    Lines created = calls("CreateTexture");
    ASSERT_EQ(created.size(), 2u);
    // The first 26 characters end just after "bpp=", so the comparison covers the size and leaves
    // out the depth and flags.
    EXPECT_EQ(created[0].substr(0, 26), "CreateTexture(512x256,bpp=");
    EXPECT_EQ(created[1].substr(0, 26), "CreateTexture(300x200,bpp=");
}

TEST_F(TextureTest, CompressionRule)
{
    // Quality 0 compresses even normal maps and materials that ask for none, and just the
    // keep-size flag stops it. Quality 1 leaves both of those uncompressed, quality 2 compresses
    // normal maps again, and quality 3 leaves a plain texture as it is.
    struct Case {
        u32 quality, flags, options;
        bool compressed;
    } cases[] = {
        {0, 0, 0, true},
        {0, TEX_NORMAL_MAP, 0, true},
        {0, 0, MATERIAL_OPT_NO_COMPRESS, true},
        {1, 0, 0, true},
        {1, TEX_NORMAL_MAP, 0, false},
        {1, 0, MATERIAL_OPT_NO_COMPRESS, false},
        {2, TEX_NORMAL_MAP, 0, true},
        {2, 0, MATERIAL_OPT_NO_COMPRESS, false},
        {3, 0, 0, false},
        {0, TEX_KEEP_SIZE, 0, false},
    };
    // One image serves every case, so an upload must leave its pixels and size intact.
    TestImage image(64, 64, 24);
    for (const Case &c : cases) {
        g_renderState.textureQuality = c.quality;
        Material m = material();
        m.options = c.options;
        TextureRecord record = {0, 0, 0};
        // Without this the count below would include the uploads of earlier cases.
        rec.clearLog();
        ASSERT_EQ(texture_Upload(&m, &record, &image, 1 | c.flags), 0);
        Lines created = calls("CreateTexture");
        ASSERT_EQ(created.size(), 1u);
        unsigned flags = 0;
        // Steps over the six characters of "flags=" and reads the hexadecimal value the driver was
        // given.
        ASSERT_EQ(sscanf(strstr(created[0].c_str(), "flags=") + 6, "0x%x", &flags), 1);
        EXPECT_EQ((flags & TEX_COMPRESS) != 0, c.compressed)
            << "quality " << c.quality << " flags 0x" << std::hex << c.flags << " options 0x" << c.options;
    }
}

TEST_F(TextureTest, AlphaImagesGiveBlendClassTwo)
{
    // 32 bits per pixel brings an alpha channel, while the 24-bit rock.png has none and serves as
    // the counterexample.
    writePng("glass.png", 16, 16, 32);
    writePng("rock.png", 16, 16, 24);
    Material glass = material(), rock = material(), shared = material(), bump = material();
    // Starting from 0 shows that the load itself raises the opacity to 255 for glass and leaves
    // rock alone.
    glass.opacity = 0;
    rock.opacity = 0;
    ASSERT_EQ(material_LoadTexture(&glass, "glass.png", 1), 0);
    ASSERT_EQ(material_LoadTexture(&rock, "rock.png", 1), 0);
    EXPECT_EQ((glass.flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 2u);
    EXPECT_EQ(glass.opacity, 255);
    EXPECT_EQ(rock.flags & MATERIAL_BLEND_MASK, 0u);
    EXPECT_EQ(rock.opacity, 0);
    // Sharing the alpha texture does the same, except for bump materials;
    // a class already chosen stays.
    ASSERT_EQ(material_LoadTexture(&shared, "glass.png", 1), 0);
    EXPECT_EQ((shared.flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 2u);
    // Has to be set before the load, which looks at the shading type when it picks the blend
    // class.
    bump.shading = 16;
    ASSERT_EQ(material_LoadTexture(&bump, "glass.png", 1), 0);
    EXPECT_EQ(bump.flags & MATERIAL_BLEND_MASK, 0u);
    Material additive = material();
    additive.flags |= 3u << MATERIAL_BLEND_SHIFT;
    ASSERT_EQ(material_LoadTexture(&additive, "glass.png", 1), 0);
    EXPECT_EQ((additive.flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT, 3u);
    for (Material *m : {&glass, &rock, &shared, &bump, &additive})
        material_FreeTextures(m);
    // glass.png had four references and rock.png one, so the count reaches 0 only if each material
    // gave its own back.
    EXPECT_EQ(g_renderState.cache.count, 0u);
}

TEST_F(TextureTest, FailuresAreReportedAndLeaveTheMaterialUntextured)
{
    writeText("broken.png", "not a picture");
    writeText("empty.png", "");
    writeText("notes.xyz", "x");
    writePng("rock.png", 16, 16, 24);
    // With ".png" the name is 304 characters long. The report is expected to carry the first 255
    // of them.
    const std::string longName(300, 'a');
    // Gives the full path that a report carries once a file was found. It runs while the table is
    // built, so the files must be written before that.
    auto found = [](const char *name) { return std::string(texture_FindFile(name, g_renderState.mediaPath)); };
    // A missing file or one without a reader is reported, yet the load returns 0. Unreadable
    // contents and a driver refusal return their own code. The refusal is reported twice, first
    // with an empty text and then with the path.
    struct Case {
        std::string name;
        i32 driverResult;
        i32 wantResult;
        std::vector<RecReport> reports;
    } cases[] = {
        {"missing.png", 0, 0, {{3, "missing.png", TEX_REPORT_NOT_FOUND}}},
        {"notes.xyz", 0, 0, {{3, "notes.xyz", TEX_REPORT_NO_READER}}},
        {"broken.png", 0, -3, {{3, found("broken.png"), -3}}},
        {"empty.png", 0, -3, {{3, found("empty.png"), -3}}},
        {"rock.png", -7, -7, {{3, "", -7}, {3, found("rock.png"), -7}}},
        {longName + ".png", 0, 0, {{3, std::string(255, 'a'), TEX_REPORT_NOT_FOUND}}},
    };
    for (const Case &c : cases) {
        g_recReports.clear();
        // Cleared for each case, so the two low bits checked below come from this load.
        g_renderState.loadWarnings = 0;
        rec.setTextureResult(c.driverResult);
        // Two textures, generation bits and options are set first, so that the checks below can
        // show them being taken away.
        Material m = material(2);
        m.flags |= 0x300 | MATERIAL_UV_FROM_MESH;
        m.options = 0x40c;
        EXPECT_EQ(material_LoadTexture(&m, c.name.c_str(), 1), c.wantResult) << c.name.substr(0, 20);
        // A fatal check, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(g_recReports.size(), c.reports.size()) << c.name.substr(0, 20);
        for (size_t i = 0; i < c.reports.size(); i++) {
            EXPECT_EQ(g_recReports[i].level, c.reports[i].level);
            EXPECT_EQ(g_recReports[i].text, c.reports[i].text);
            EXPECT_EQ(g_recReports[i].code, c.reports[i].code);
        }
        EXPECT_EQ(g_renderState.loadWarnings & 0x3u, 0x3u);
        EXPECT_EQ(m.textures[0].handle, 0u);
        // The mask covers the 0x300 set above as well as the texture count, so none of it may
        // survive a failed load.
        EXPECT_EQ(m.flags & 0xfe0u, 0u) << c.name.substr(0, 20);
        // Of 0x40c the bits 0x4 and 0x8 are cleared and 0x400 stays.
        EXPECT_EQ(m.options, 0x400u);
        EXPECT_EQ(g_renderState.cache.count, 0u);
    }
    rec.setTextureResult(0);

    // A record whose texture is not in the cache is left alone.
    TextureRecord loose = {4, 4, 0x777};
    rec.clearLog();
    EXPECT_EQ(texture_Release(&loose), -1);
    EXPECT_EQ(loose.handle, 0x777u);
    EXPECT_TRUE(rec_Lines(rec).empty());
}

TEST_F(TextureTest, CubeMapsFromACross)
{
    Material m = material();
    // 769 x 1025: faces of 256 x 256 from the same cells.
    TestImage cross(769, 1025, 24);
    ASSERT_EQ(texture_CubeFromCross(&m, &cross, 1), 0);
    Lines created = calls("CreateTexture");
    // One call makes the cube map and six more fill its faces.
    ASSERT_EQ(created.size(), 7u);
    EXPECT_NE(created[0].find("CreateTexture(256x256,bpp=24,flags=0x401) -> "), std::string::npos) << created[0];
    // In order of upload. The last digit takes each value from 0 to 5 once, in the order 4, 1, 3,
    // 0, 5, 2.
    const char *faces[] = {"0x1000404", "0x1000401", "0x1000403", "0x1000400", "0x1000405", "0x1000402"};
    for (int i = 0; i < 6; i++)
        EXPECT_NE(created[i + 1].find(std::string("256x256,bpp=24,flags=") + faces[i]), std::string::npos)
            << created[i + 1];

    // Bad crosses and a driver that refuses the cube map: nothing uploaded.
    TestImage wide(800, 400, 24);
    Material other = material();
    rec.clearLog();
    EXPECT_EQ(texture_CubeFromCross(&other, &wide, 1), -1);
    rec.setTextureResult(-1);
    EXPECT_EQ(texture_CubeFromCross(&other, &cross, 1), -1);
    // The wide image fails before the driver is called, and the refused cube map stops after its
    // first call, so no face is sent.
    EXPECT_EQ(calls("CreateTexture").size(), 1u);
    EXPECT_EQ(other.textures[0].handle, 0u);
    rec.setTextureResult(0);

    // Loaded by name it is shared by key; a cross not in 3:4 is reported
    // and the material stripped.
    writePng("sky.png", 96, 128, 24);
    // 96x128 is three cells by four of 32 pixels each, while this square image does not divide
    // that way.
    writePng("flat.png", 64, 64, 24);
    Material a = material(), b = material(), bad = material();
    ASSERT_EQ(texture_LoadCubeMap(&a, "sky.png", 1), 0);
    ASSERT_EQ(texture_LoadCubeMap(&b, "sky.png", 1), 0);
    EXPECT_EQ(a.textures[0].handle, b.textures[0].handle);
    EXPECT_EQ(entry("sky.png")->refCount, 2u);
    g_recReports.clear();
    EXPECT_EQ(texture_LoadCubeMap(&bad, "flat.png", 1), -1);
    ASSERT_EQ(g_recReports.size(), 1u);
    // The report names the file as found, with its folder, and not the short name passed in.
    EXPECT_EQ(g_recReports[0].text, std::string(texture_FindFile("flat.png", g_renderState.mediaPath)));
    EXPECT_EQ(bad.flags & MATERIAL_TEXTURE_COUNT_MASK, 0u);
    EXPECT_EQ(entry("flat.png"), nullptr);
    // The materials other and bad ended up without a texture, so these three hold everything there
    // is to give back.
    for (Material *x : {&m, &a, &b})
        material_FreeTextures(x);
}

// ---- streams, through an image-format reader of the tests --------------

struct SeqReader {
    // The reader's state is both input and record: tests may change the frame count and size, and
    // the counters show what the stream code called.
    u32 frames = 3;
    u32 width = 32, height = 32;
    u32 reads = 0, closes = 0, opens = 0;
    i32 lastMode = 0;
};
// The reader functions are plain callbacks, so they share this one object, which also serves as
// the handle of an open file. StreamTest::SetUp resets it.
SeqReader g_seq;

// Counts failed opens too. A path containing "unreadable" gives null, which stands for a file the
// reader cannot open.
void *ORQ_CALL seq_Open(const char *path)
{
    g_seq.opens++;
    return strstr(path, "unreadable") ? nullptr : &g_seq;
}
void ORQ_CALL seq_Close(void *) { g_seq.closes++; }
// Describes a frame without supplying pixels. With the defaults a row is 96 bytes and a frame
// 3072, and seq_ReadFrame later fills a buffer of that size from the caller.
void ORQ_CALL seq_GetInfo(void *, Image *image)
{
    memset(image, 0, sizeof *image);
    image->width = g_seq.width;
    image->height = g_seq.height;
    image->bitsPerPixel = 24;
    image->bytesPerRow = g_seq.width * 3;
    image->size = image->bytesPerRow * g_seq.height;
}
void ORQ_CALL seq_Unused(void) {}
u16 ORQ_CALL seq_GetFrameCount(void *) { return (u16)g_seq.frames; }
// 40 per frame, the step behind the tick times in the test below.
u32 ORQ_CALL seq_GetFrameTime(void *) { return 40; }
// Frame n is filled with the byte n.
i32 ORQ_CALL seq_ReadFrame(void *, Image *image, u32, i32 mode)
{
    // The byte comes from the running count of reads and not from the arguments, so it matches the
    // frame number as long as frames are read once each and in order.
    memset(image->pixels, (int)(g_seq.reads++ % 256), image->size);
    g_seq.lastMode = mode;
    return 0;
}
// Does nothing, so a seek does not set the read count back.
void ORQ_CALL seq_Seek(void *, u32) {}

// Adds a reader for the extension "seq" to the texture fixture, so that the stream paths run
// without a real animation file.
class StreamTest : public TextureTest {
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Forgets the counts and modes of the previous test before anything can open the reader.
        g_seq = SeqReader();
        ImageFormatEntry e;
        memset(&e, 0, sizeof e);
        // Copies three letters without a terminator, relying on the memset above for the zeros
        // after them.
        memcpy(e.ext, "seq", 3);
        e.Open = seq_Open;
        e.Close = seq_Close;
        e.GetInfo = seq_GetInfo;
        e.Unused = seq_Unused;
        e.GetFrameCount = seq_GetFrameCount;
        e.GetFrameTime = seq_GetFrameTime;
        e.ReadFrame = seq_ReadFrame;
        e.Seek = seq_Seek;
        ASSERT_EQ(imgfmt_Register(&e), 1);
        // The files must exist for the search to find them, but the reader does not look at their
        // contents.
        writeText("anim.seq", "frames");
        writeText("unreadable.seq", "frames");
    }
    void TearDown() override
    {
        // The format table outlives a test, so the entry goes before the next SetUp registers it
        // again.
        imgfmt_Unregister("seq");
        TextureTest::TearDown();
    }
};

TEST_F(StreamTest, FramesThatFitAreUploadedUpFrontAndTheClockAdvances)
{
    // Set before the load because the first frame's time counts from here: 1039 is too early and
    // 1040 is due.
    g_renderState.time = 1000;
    Material a = material(), b = material();
    ASSERT_EQ(material_LoadTexture(&a, "anim.seq", 1 | TEX_MIPMAP), 0);
    TextureStream *s = a.streams[0];
    ASSERT_NE(s, nullptr);
    // With every frame uploaded the reader is no longer needed, so it is closed once and the
    // pointer is null.
    EXPECT_EQ(s->source, nullptr);
    EXPECT_EQ(s->frameCount, 3);
    EXPECT_EQ(g_seq.closes, 1u);
    Lines created = calls("CreateTexture");
    ASSERT_EQ(created.size(), 3u);
    for (const std::string &l : created)
        EXPECT_EQ(l.find("flags=0x81"), std::string::npos) << "the mipmap flag is cleared: " << l;
    EXPECT_EQ(a.textures[0].handle, s->frames[0].handle);
    EXPECT_NE(s->frames[1].handle, s->frames[0].handle);
    ResourceEntry *e = entry("anim.seq", 0, RESOURCE_STREAM);
    ASSERT_NE(e, nullptr);

    // A second material shares the stream and gets frame 0.
    ASSERT_EQ(material_LoadTexture(&b, "anim.seq", 1), 0);
    EXPECT_EQ(b.streams[0], s);
    EXPECT_EQ(b.textures[0].handle, s->frames[0].handle);
    EXPECT_EQ(e->refCount, 2u);

    // Result -1 means the frame stays and -2 that it advanced. After the change at 1040, 1050 is
    // 10 later and too early, 1080 moves to frame 2 and 1120 wraps to frame 0. A clock that jumps
    // back to 0 still advances by one.
    struct Tick {
        u32 time;
        i32 result;
        u32 index;
    } ticks[] = {{1039, -1, 0}, {1040, -2, 1}, {1050, -1, 1}, {1080, -2, 2}, {1120, -2, 0}, {0, -2, 1}};
    for (const Tick &t : ticks) {
        EXPECT_EQ(texStream_Tick(s, t.time), t.result) << t.time;
        EXPECT_EQ(s->frameIndex, t.index) << t.time;
    }

    rec.clearLog();
    material_FreeTextures(&a);
    EXPECT_TRUE(calls("ReleaseTexture").empty());
    material_FreeTextures(&b);
    // The three frame textures go together with the stream's last reference.
    EXPECT_EQ(calls("ReleaseTexture").size(), 3u);
    EXPECT_EQ(g_renderState.cache.count, 0u);
}

TEST_F(StreamTest, AnyWidthDriverKeepsOneTextureUpdatedFromTheOpenReader)
{
    // Must be set before the load, which decides then between a texture per frame and one that is
    // updated.
    driver()->caps |= RENDER_CAP_NON_POWER_OF_TWO;
    Material m = material();
    ASSERT_EQ(material_LoadTexture(&m, "anim.seq", 1), 0);
    TextureStream *s = m.streams[0];
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->source, nullptr);
    Lines created = calls("CreateTexture");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find("flags=0x21)"), std::string::npos) << created[0];
    EXPECT_EQ(s->record.handle, m.textures[0].handle);

    rec.clearLog();
    // cache_TickStreams takes no time argument, so the clock has to be moved before the call.
    g_renderState.time = 500;
    cache_TickStreams(&g_renderState.cache);
    EXPECT_EQ(g_seq.lastMode, 3);
    // The new frame goes into the existing texture, so the handle held by the material stays
    // valid.
    EXPECT_EQ(calls("UpdateTexture"), (Lines{"UpdateTexture(" + std::to_string(m.textures[0].handle) + ")"}));

    material_FreeTextures(&m);
    EXPECT_EQ(calls("ReleaseTexture").size(), 1u);
    EXPECT_EQ(g_seq.closes, 1u);
    EXPECT_EQ(g_renderState.cache.count, 0u);

    // A reader that cannot open the file leaves an empty stream and an
    // untextured material.
    Material empty = material();
    g_renderState.loadWarnings = 0;
    // The load still returns 0. The failure shows in the missing handle and the warning bits.
    EXPECT_EQ(material_LoadTexture(&empty, "unreadable.seq", 1), 0);
    ASSERT_NE(empty.streams[0], nullptr);
    EXPECT_EQ(empty.streams[0]->frameCount, 0);
    EXPECT_EQ(empty.textures[0].handle, 0u);
    EXPECT_EQ(g_renderState.loadWarnings & 3u, 3u);
    // Even an empty stream is cached, and freeing the material is what removes it.
    material_FreeTextures(&empty);
    EXPECT_EQ(g_renderState.cache.count, 0u);
}

// ---- generated textures ------------------------------------------------

TEST_F(TextureTest, GeneratedTexturesAreSharedUnderTheirParameters)
{
    Material a = material(), b = material(), c = material(), d = material(), e = material(), f = material();
    ASSERT_EQ(proc_CubeNormalizer(&a, 256, 256, 1), 0);
    ASSERT_EQ(proc_CubeNormalizer(&b, 256, 256, 1), 0);
    EXPECT_EQ(a.textures[0].handle, b.textures[0].handle);
    ResourceEntry *cube = cache_Find(&g_renderState.cache, str_FormatHash("?cubenorm_256x256"), RESOURCE_TEXTURE);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->refCount, 2u);
    // All seven calls belong to the first material, one for the cube map and six for its faces.
    // The second added none.
    EXPECT_EQ(calls("CreateTexture").size(), 7u);

    // Slot 2 is textures[1], which is where the handles are compared.
    ASSERT_EQ(proc_NHHH(&c, 64, 32, 20.0f, 2), 0);
    ASSERT_EQ(proc_NHHH(&d, 64, 32, 40.0f, 2), 0);
    EXPECT_NE(c.textures[1].handle, d.textures[1].handle);
    // The exponent is part of the key, printed with six decimals, so 20 and 40 give separate
    // textures.
    EXPECT_NE(cache_Find(&g_renderState.cache, str_FormatHash("?nHHH_64x32x20.000000"), RESOURCE_TEXTURE), nullptr);

    // The sine-tangent table is keyed by its size alone.
    ASSERT_EQ(proc_SinTan(&e, 64, 64, 1), 0);
    ASSERT_EQ(proc_SinTan(&f, 64, 64, 1), 0);
    EXPECT_EQ(e.textures[0].handle, f.textures[0].handle);
    EXPECT_NE(cache_Find(&g_renderState.cache, str_FormatHash("?nSinTan_64x64"), RESOURCE_TEXTURE), nullptr);
    Lines created = calls("CreateTexture");
    // The second proc_SinTan call shared the first one's table, so the last creation in the log is
    // that table.
    EXPECT_NE(created.back().find("64x64,bpp=32"), std::string::npos) << created.back();

    // A driver that cannot make the cube map: failure, and nothing cached.
    Material g = material();
    rec.setTextureResult(-1);
    EXPECT_NE(proc_CubeNormalizer(&g, 64, 64, 1), 0);
    EXPECT_NE(proc_Power(&g, 64, 2.0f, 1), 0);
    EXPECT_EQ(cache_Find(&g_renderState.cache, str_FormatHash("?cubenorm_64x64"), RESOURCE_TEXTURE), nullptr);
    rec.setTextureResult(0);
    for (Material *m : {&a, &b, &c, &d, &e, &f, &g})
        material_FreeTextures(m);
    EXPECT_EQ(g_renderState.cache.count, 0u);
}

// ---- materials -------------------------------------------------------

TEST_F(TextureTest, PrepareByShadingType)
{
    struct Case {
        u8 shading;
        u32 flags, options;
        int driverCaps; // -1 no driver
        u32 wantFlags, wantOptions;
    } cases[] = {
        {3, 0x40, 0, 0, 0x10, 0}, // untextured type, bit 0x10 kept
        {5, 0x40, 0, 0, 0x50, 0},
        {6, 0x40 | 0x300, 0, 0, 0x340, 0}, // generation keeps 0x10 clear
        {5, 0x300, 0, 0, 0, 0},            // generation without textures goes
        {13, 0x2e | 0x20 | 0x300, 0x402, RENDER_CAP_SOFTWARE_PATHS, 0x20, 0x40a},
        {13, 0x2e | 0x20, 0x40a, 1, 0x20, 0x402},
        {13, 0x2e | 0x20, 0x406, -1, 0x20, 0x406}, // no renderer: options stay
        {16, 0x40 | 0xb000, 0, 0, 0x4050, 0},
        {16, 0x40, 0, 0, 0x4050, 0},
    };
    // Kept so that a case can run with no driver and the next one can have it back.
    RenderDriver *installed = g_renderState.driver;
    for (const Case &c : cases) {
        Material m = material(0);
        m.shading = c.shading;
        m.flags = c.flags;
        m.options = c.options;
        // Above the limit on purpose: each case expects it to come back as 127.
        m.shininess = 200;
        g_renderState.driver = c.driverCaps < 0 ? nullptr : installed;
        // Goes through the saved pointer, since the global one may be null at this point.
        if (c.driverCaps >= 0)
            installed->caps = (u32)c.driverCaps;
        material_Prepare(&m);
        EXPECT_EQ(m.flags, c.wantFlags) << (int)c.shading << " 0x" << std::hex << c.flags;
        EXPECT_EQ(m.options, c.wantOptions) << (int)c.shading;
        EXPECT_EQ(m.shininess, 127);
    }
    // The checks in the loop are not fatal, so this line is reached even when a case fails and
    // TearDown finds the driver in place.
    g_renderState.driver = installed;
}

TEST_F(TextureTest, FreeTexturesGivesBackAllSixSlotsAndCachedPrograms)
{
    writePng("rock.png", 16, 16, 24);
    Material m = material(6);
    for (u32 slot = 1; slot <= 6; slot++) {
        char name[16];
        // A separate name for each slot gives six textures with one reference each, so freeing
        // must release six.
        snprintf(name, sizeof name, "s%u.png", slot);
        writePng(name, 16, 16, 24);
        ASSERT_EQ(material_LoadTexture(&m, name, slot), 0);
    }
    // Made-up handle values, compared with the cache entries below and not to be followed as
    // pointers.
    m.vertexProgram = (void *)(uintptr_t)0x5000;
    m.pixelProgram = (void *)(uintptr_t)0x6000;
    ResourceEntry *vp = cache_Insert(&g_renderState.cache, 1, 0x5000, RESOURCE_VSHADER);
    // A second user of the vertex program: freeing the material lowers the count to 1 and the
    // driver is not called. The pixel program has no other user and is released.
    vp->refCount = 2;
    cache_Insert(&g_renderState.cache, 2, 0x6000, RESOURCE_PSHADER);
    // Taken from the memory interface because material_FreeTextures gives it back there.
    m.nameBlock = (char *)g_sys.memory->Alloc(8);
    rec.clearLog();
    material_FreeTextures(&m);
    EXPECT_EQ(calls("ReleaseTexture").size(), 6u);
    EXPECT_TRUE(calls("ReleaseVertexProgram").empty());
    EXPECT_EQ(vp->refCount, 1u);
    // The log prints the handle in decimal, and 24576 is 0x6000.
    EXPECT_EQ(calls("ReleasePixelProgram"), (Lines{"ReleasePixelProgram(24576)"}));
    EXPECT_EQ(m.nameBlock, nullptr);
    for (const TextureRecord &t : m.textures)
        EXPECT_EQ(t.handle, 0u);
    // What remains is the vertex program that still has a user.
    EXPECT_EQ(g_renderState.cache.count, 1u);
}

TEST_F(TextureTest, ImagesInMemoryAndRenderTargets)
{
    TestImage image(32, 32, 24);
    Material a = material(), b = material(), c = material();
    ASSERT_EQ(texture_CreateFromImage(&a, &image, 0x1234, 1), 0);
    // The caller's key alone decides the sharing, so the second call returns the first texture.
    ASSERT_EQ(texture_CreateFromImage(&b, &image, 0x1234, 1), 0);
    EXPECT_EQ(a.textures[0].handle, b.textures[0].handle);
    // Key 0: a fresh key each time.
    ASSERT_EQ(texture_CreateFromImage(&c, &image, 0, 1), 0);
    Material d = material();
    ASSERT_EQ(texture_CreateFromImage(&d, &image, 0, 1), 0);
    EXPECT_NE(c.textures[0].handle, d.textures[0].handle);

    Material target = material();
    rec.clearLog();
    // The driver sees 0x4811: the flags passed in, 0x4001, with 0x810 added for a render target.
    ASSERT_EQ(texture_CreateRenderTarget(&target, 512, 256, 0x4001), 0);
    EXPECT_EQ(calls("CreateTexture"),
              (Lines{"CreateTexture(512x256,bpp=0,flags=0x4811) -> " + std::to_string(target.textures[0].handle)}));
    // A render target is stored under key 0, so it is looked up by its handle.
    ResourceEntry *e = cache_FindHandle(&g_renderState.cache, target.textures[0].handle);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, 0u);
    for (Material *m : {&a, &b, &c, &d, &target})
        material_FreeTextures(m);
    EXPECT_EQ(g_renderState.cache.count, 0u);
}

// Needs no renderer, so it runs without the fixture.
TEST(NormalMap, FlatHeightsGiveStraightNormalsAndAlphaRamp)
{
    Image heights;
    memset(&heights, 0, sizeof heights);
    u8 flat[16 * 8];
    memset(flat, 90, sizeof flat);
    heights.width = 16;
    heights.height = 8;
    heights.bitsPerPixel = 8;
    heights.bytesPerRow = 16;
    heights.size = sizeof flat;
    // The heights live on the stack, so this image must not be passed to img_Free.
    heights.pixels = flat;
    Image out;
    // With exponent 0 the alpha channel carries the height itself, here 90.
    img_HeightToNormalMap(&out, &heights, 4.0f, 0.0f);
    ASSERT_NE(out.pixels, nullptr);
    EXPECT_EQ(out.bitsPerPixel, 32);
    EXPECT_EQ(out.bytesPerRow, 64u);
    for (u32 i = 0; i < 16 * 8; i++) {
        // 128 is the middle of the byte range and stands for no slope. The third byte may be 254
        // or 255 to allow for rounding.
        ASSERT_EQ(out.pixels[i * 4], 128) << i;
        ASSERT_EQ(out.pixels[i * 4 + 1], 128) << i;
        ASSERT_GE(out.pixels[i * 4 + 2], 254) << i;
        ASSERT_EQ(out.pixels[i * 4 + 3], 90) << i;
    }
    // Frees the first result before the same variable receives the next one.
    img_Free(&out, -1);
    // With an exponent the alpha of row y is 255 (y / h)^e.
    img_HeightToNormalMap(&out, &heights, 4.0f, 2.0f);
    // Looks at the first pixel of each 64-byte row. Row 4 gives 255 * 0.25 = 63.75, cut to 63, and
    // row 0 gives 0.
    for (u32 y = 0; y < 8; y++)
        EXPECT_EQ(out.pixels[y * 64 + 3], (u8)(255.0 * (y / 8.0) * (y / 8.0))) << y;
    img_Free(&out, -1);
}

} // namespace
