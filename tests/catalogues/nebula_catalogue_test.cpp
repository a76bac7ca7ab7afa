// The deep-sky catalogue on a small fixture: records, vectors, the grey
// points, the index, both orientations, and short or hostile files.
#include "catalogue_fixture.h"
#include "search_index.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

namespace {

// Writes small deep-sky files, loads them and compares the records, vectors, index entries and
// matrices with expected values. This helper makes one file record. The fixture empties the shared
// search index before and after each test, because index entries point into the catalogue's
// records and must not outlive them.
NebulaRecord record(const char *name, f32 ra, f32 dec, i32 messier)
{
    NebulaRecord r;
    memset(&r, 0, sizeof r);
    memcpy(r.name, name, strlen(name) < 15 ? strlen(name) : 15);
    // The loader has to clear this byte, or a name that fills all 15 characters would run on into
    // the X.
    r.terminator = 'X'; // not 0 in the file
    r.ra = ra;
    r.dec = dec;
    r.messier = messier;
    return r;
}

struct NebulaFixture : ::testing::Test {
    NebulaCatalogue nc;
    void SetUp() override
    {
        nebula_Construct(&nc);
        index_Clear(app_SearchIndex());
    }
    void TearDown() override
    {
        nebula_Release(&nc);
        index_Clear(app_SearchIndex());
    }
};

TEST_F(NebulaFixture, LoadsRecordsAsGreyPointsWithTheirIndexEntries)
{
    tst_WriteFile("nebula.dat",
                  fixture_NebulaFile({record("M 31", 0.18f, 0.72f, 31), record("NGC 7000 and mo", 5.5f, 0.77f, 0)}));
    nebula_Load(&nc, "nebula.dat");
    ASSERT_EQ(nc.count, 2);
    EXPECT_STREQ(nebula_GetRecord(&nc, 0)->name, "M 31");
    EXPECT_STREQ(nebula_GetRecord(&nc, 1)->name, "NGC 7000 and mo"); // 15 characters, then the cleared byte
    EXPECT_EQ(nebula_Messier(&nc, 0), 31);
    EXPECT_EQ(nebula_Messier(&nc, 1), 0);
    EXPECT_FLOAT_EQ(nebula_RightAscension(&nc, 1), 5.5f);
    EXPECT_FLOAT_EQ(nebula_Declination(&nc, 1), 0.77f);
    EXPECT_EQ(nc.base.baseColours, nullptr);
    const u8 grey[4] = {64, 64, 64, 255};
    for (i32 i = 0; i < 2; ++i) {
        EXPECT_EQ(memcmp(nc.base.field.colours[i], grey, 4), 0);
        EXPECT_EQ(nc.base.field.sizes[i], 4.0f);
        // Sixteen bytes are one vector of four floats, so the drawn positions must start as exact
        // copies of the catalogue's vectors.
        EXPECT_EQ(memcmp(nc.base.field.positions[i], nc.base.vectors[i], 16), 0);
    }
    // The vector has unit length: x is cos(dec) * cos(ra) and z is sin(dec).
    EXPECT_NEAR(nc.base.vectors[0][0], cosf(0.72f) * cosf(0.18f), 1e-6);
    EXPECT_NEAR(nc.base.vectors[0][2], sinf(0.72f), 1e-6);
    const IndexItem *item = app_SearchIndex()->firstItem;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->data, nc.records);
    EXPECT_STREQ(item->name, "M 31");
    ASSERT_NE(item->next, nullptr);
    // Records lie 36 bytes apart, so the byte distance divided by 36 gives the record number of
    // the second entry.
    EXPECT_EQ(((const u8 *)item->next->data - (const u8 *)nc.records) / 36, 1);
}

TEST_F(NebulaFixture, OrientationsScaleFortyAndTheFarFieldsFixedDepthStays)
{
    tst_WriteFile("nebula.dat", fixture_NebulaFile({record("a", 0, 0, 1), record("b", 1, 0, 2)}));
    nebula_Load(&nc, "nebula.dat");
    // Zeroed so that the next check proves the orientation call sets the total itself.
    nc.base.field.total = 0;
    nebula_SetSkyOrientation(&nc, 1.0, 0.0, 0.8, 7);
    EXPECT_EQ(nc.base.field.total, 2);
    f32 stars[3][4];
    cat_SkyOrientation(stars, 1.0, 0.0, 0.8, 200.0f);
    // The catalogue's own scale is 40, so five times its matrix must match the star matrix built
    // with 200.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(cat_Matrix(&nc.base)[r][k] * 5.0f, stars[r][k], 1e-3); // inside the star shell
    nebula_SetFarField(&nc, 5000.0f);
    EXPECT_EQ(nc.base.field.flatDepth, 1);
    EXPECT_EQ(cat_Matrix(&nc.base)[1][1], 5000.0f);
    EXPECT_EQ(cat_Matrix(&nc.base)[0][1], 0.0f);
    // Going back to the sky orientation must not reset the flat depth that the far field switched
    // on.
    nebula_SetSkyOrientation(&nc, 1.0, 0.0, 0.8, 0);
    EXPECT_EQ(nc.base.field.flatDepth, 1);
}

TEST_F(NebulaFixture, FilesThatCannotHoldTheirRecordsLoadNothing)
{
    std::vector<u8> good = fixture_NebulaFile({record("a", 0, 0, 1), record("b", 1, 0, 2)});
    // In 32 bits, 0x7FFFFFF0 records of 36 bytes wrap to -576, so a size check done in that width
    // would let the huge count through.
    const i32 huge = 0x7FFFFFF0, negative = -1;
    std::vector<u8> big = good, neg = good;
    memcpy(big.data() + 12, &huge, 4);
    memcpy(neg.data() + 12, &negative, 4);
    // In order: one byte short of two records, the huge count, the negative count, and an empty
    // file.
    const std::vector<u8> cases[] = {std::vector<u8>(good.begin(), good.end() - 1), big, neg, {}};
    for (const auto &bytes : cases) {
        tst_WriteFile("bad.dat", bytes);
        nebula_Load(&nc, "bad.dat");
        EXPECT_EQ(nc.count, 0);
        EXPECT_EQ(nc.records, nullptr);
        EXPECT_EQ(app_SearchIndex()->firstItem, nullptr);
    }
    // A reload after a release starts from empty arrays.
    tst_WriteFile("good.dat", good);
    nebula_Load(&nc, "good.dat");
    nebula_Release(&nc);
    nebula_Load(&nc, "good.dat");
    EXPECT_EQ(nc.count, 2);
}

} // namespace
