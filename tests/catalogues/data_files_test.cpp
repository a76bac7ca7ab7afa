// The catalogues and the English text table that the build makes, read back
// by the program's own loaders from data.zpk: the brightest stars at their
// catalogue places and classes, every figure resolved, every Messier object.
#include "archive.h"
#include "catalogue_fixture.h"
#include "fileio.h"
#include "lang.h"
#include "search_index.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>
#include <math.h>
#include <set>
#include <string.h>

namespace {

// Loads the built star, deep-sky and constellation files in one fixture and checks them against
// known sky facts and against each other. The text table is read from disk first; then file access
// switches to the archive for the three catalogues. All loads add to one shared search index,
// which is cleared before and after each fixture test so that its totals can be compared with the
// catalogue counts. The last test skips the loaders and inspects raw bytes.
const f64 kDeg = 0.017453292519943278;

// Right ascension from hours, minutes, seconds; declination from degrees.
f64 hms(f64 h, f64 m, f64 s) { return (h + m / 60 + s / 3600) * 15 * kDeg; }
// The sign is separate from the degrees, so a declination between -1 and 0 can still be negative.
// For Sirius, -(16 + 42/60 + 58/3600) is about -16.716 degrees, returned in radians.
f64 dms(f64 sign, f64 d, f64 m, f64 s) { return sign * (d + m / 60 + s / 3600) * kDeg; }

struct DataFiles : ::testing::Test {
    StarCatalogue stars;
    NebulaCatalogue nebulae;
    WadArchive *archive = nullptr;
    void SetUp() override
    {
        index_Clear(app_SearchIndex());
        lang_Free();
        fio_UseDisk();
        ASSERT_EQ(lang_Load(SKY_LANG_BASE), 0);
        archive = wad_Open(SKY_ARCHIVE, 0);
        ASSERT_NE(archive, nullptr);
        fio_UseArchive();
        starcat_Construct(&stars);
        nebula_Construct(&nebulae);
        // The start-up order: stars, deep sky, constellations.
        stars_Load(&stars, "data/sktstars.dat");
        nebula_Load(&nebulae, "data/nebula.dat");
        constel_Load(&stars, "data/constel.dat");
    }
    void TearDown() override
    {
        starcat_Destroy(&stars);
        nebula_Release(&nebulae);
        if (archive)
            wad_Close(archive);
        fio_UseDisk();
        index_Clear(app_SearchIndex());
        lang_Free();
    }
};

TEST_F(DataFiles, TheBrightestStarsAtTheirPlacesWithTheirClasses)
{
    ASSERT_GT(stars.starCount, 41000);
    ASSERT_LT(stars.starCount, 42000);
    const struct {
        const char *name;
        f64 ra, dec;
        f32 magnitude;
        u8 colour[3];
    } bright[] = {
        {"Sirius", hms(6, 45, 8.92), dms(-1, 16, 42, 58.0), -1.44f, {210, 221, 255}},    // A0
        {"Canopus", hms(6, 23, 57.11), dms(-1, 52, 41, 44.4), -0.62f, {255, 242, 255}},  // F0
        {"Arcturus", hms(14, 15, 39.67), dms(1, 19, 10, 56.7), -0.05f, {255, 210, 177}}, // K2
    };
    // The three stars are addressed by index, which works because the file is sorted by magnitude,
    // brightest first. Their colours sit in a parallel array under the same index.
    for (i32 i = 0; i < 3; ++i) {
        const StarRecord *r = starcat_GetRecord(&stars, i);
        EXPECT_STREQ(r->name, bright[i].name);
        EXPECT_NEAR(r->ra, bright[i].ra, 1e-6) << r->name;
        EXPECT_NEAR(r->dec, bright[i].dec, 1e-6) << r->name;
        EXPECT_FLOAT_EQ(r->magnitude, bright[i].magnitude) << r->name;
        EXPECT_EQ(memcmp(stars.base.baseColours[i], bright[i].colour, 3), 0) << r->name;
    }
    EXPECT_NEAR(starcat_Distance(&stars, 0), 8.6f, 0.05f); // light years, from the parallax
    // Brightest first down to magnitude 8: the flat limit of 8 draws them all.
    for (i32 i = 1; i < stars.starCount; ++i)
        ASSERT_LE(stars.records[i - 1].magnitude, stars.records[i].magnitude) << i;
    EXPECT_LE(stars.records[stars.starCount - 1].magnitude, 8.0f);
    EXPECT_EQ(stars.base.field.total, stars.starCount);
}

TEST_F(DataFiles, EveryFigureResolvedAndNamed)
{
    ASSERT_EQ(constel_Count(&stars), 88);
    i32 total = 0;
    for (i32 i = 0; i < 88; ++i) {
        EXPECT_GT(stars.segmentCounts[i], 0) << i;
        total += stars.segmentCounts[i];
    }
    // The counts of the figures must add up to the whole segment array, with no segment left over
    // or missing.
    EXPECT_EQ(total, stars.segmentCount);
    for (i32 k = 0; k < stars.segmentCount; ++k) {
        // Segment ends are indices into the star table, so starCount itself would already be past
        // the end.
        ASSERT_LT(stars.segments[k].a, stars.starCount);
        ASSERT_LT(stars.segments[k].b, stars.starCount);
    }
    // With every star in front of the camera all 88 figures are drawn at the limit of 8.
    for (i32 i = 0; i < stars.starCount; ++i)
        stars.base.field.eye[i][2] = -10.0f;
    for (i32 i = 0; i < 88; ++i)
        EXPECT_TRUE(constel_IsVisible(&stars, i)) << i;
    EXPECT_STREQ(lang_Text(221), "Andromeda");
    // Names take consecutive text numbers from 221, one per figure, so the last is 221 + 87 = 308.
    EXPECT_STREQ(lang_Text(221 + 87), "Vulpecula");
    std::set<std::string> names;
    for (i32 i = 0; i < 88; ++i) {
        ASSERT_NE(lang_Text(221 + i), nullptr) << i;
        names.insert(lang_Text(221 + i));
    }
    // A set drops repeats, so 88 entries mean that no two figures share a name. Serpens lies in
    // two separate parts of the sky but must count as one.
    EXPECT_EQ(names.size(), 88u);
    EXPECT_EQ(names.count("Serpens"), 1u);
}

TEST_F(DataFiles, EveryMessierObjectOnceAndTheIndexHoldsEverything)
{
    std::set<i32> messier;
    for (i32 i = 0; i < nebulae.count; ++i) {
        const i32 m = nebula_Messier(&nebulae, i);
        if (m) {
            // A result of 0 marks an object without a Messier number. The insert reports false
            // when the number was already there, which catches a repeated object.
            EXPECT_TRUE(messier.insert(m).second) << m;
            char label[16];
            snprintf(label, sizeof label, "M %d", m);
            EXPECT_STREQ(nebula_GetRecord(&nebulae, i)->name, label);
        }
    }
    // Distinct whole numbers, 110 of them, with lowest 1 and highest 110, leave no room for a gap.
    EXPECT_EQ(messier.size(), 110u);
    EXPECT_EQ(*messier.begin(), 1);
    EXPECT_EQ(*messier.rbegin(), 110);
    EXPECT_GT(nebulae.count, 400);
    EXPECT_EQ(index_Count(app_SearchIndex()), stars.starCount + nebulae.count + 88);
    // Ordinals start at 0, so the last is one below the item count: 87 here against 88 above.
    EXPECT_EQ(index_LastOrdinal(app_SearchIndex()), stars.starCount + nebulae.count + 87);
}

TEST(DataFileBytes, HeadersCarryTheToolsTagAndVersion)
{
    const struct {
        const char *file, *kind;
    } files[] = {{"sktstars.dat", "STAR"}, {"constel.dat", "CNST"}, {"nebula.dat", "NEBU"}};
    for (const auto &f : files) {
        std::vector<u8> bytes = tst_ReadFile(std::string(SKY_DATA_DIR) + "/" + f.file);
        // Checked first, and fatally, because the comparisons below read up to byte 12 of the
        // header.
        ASSERT_GE(bytes.size(), 16u) << f.file;
        EXPECT_EQ(memcmp(bytes.data(), "SKYC", 4), 0);
        EXPECT_EQ(memcmp(bytes.data() + 4, f.kind, 4), 0);
        // Version 1 as four bytes, lowest first. Comparing bytes keeps the check independent of
        // the machine's own byte order.
        const u8 version[4] = {1, 0, 0, 0};
        EXPECT_EQ(memcmp(bytes.data() + 8, version, 4), 0);
    }
    std::vector<u8> lang = tst_ReadFile(std::string(SKY_LANG_BASE) + ".lng.xml");
    const std::string text(lang.begin(), lang.end());
    EXPECT_NE(text.find("<text version=\"1.05\" language=\"English\">"), std::string::npos);
}

} // namespace
