// The comet catalogue's reader: the equinox carried from entry to entry,
// the comet and minor-planet forms with their kinds and index items, names,
// dates, a second load, a missing file and the per-user paths.
#include "astro_time.h"
#include "comet_catalogue.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "search_index.h"
#include "sky_state.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const f64 kDeg = 0.017453292519943278;

struct Reader : ::testing::Test {
    std::string dir;
    CometCatalogue *c = app_Comets();
    void SetUp() override
    {
        dir = tst_Scratch(std::string("reader_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        comets_Free(c);
        comets_Construct(c);
        index_Clear(app_SearchIndex());
        index_AddCategory(app_SearchIndex(), OBJECT_MINOR_PLANET, "Minor planets");
        index_AddCategory(app_SearchIndex(), OBJECT_COMET, "Comets");
    }
    void TearDown() override
    {
        comets_Free(c);
        index_Clear(app_SearchIndex());
        fio_UseDisk();
    }
    i32 load(const std::string &xml)
    {
        const std::string path = dir + "/comets.xml";
        tst_WriteFile(path, Bytes(xml.begin(), xml.end()));
        return comets_Load(c, path.c_str());
    }
    std::vector<OrbitElements *> entries() const
    {
        std::vector<OrbitElements *> v;
        for (OrbitElements *e = c->head; e; e = e->next)
            v.push_back(e);
        return v;
    }
    // The kind of the index item of an entry, 0 when it has none.
    i32 indexKind(const OrbitElements *e) const
    {
        for (IndexItem *i = app_SearchIndex()->firstItem; i; i = i->next)
            if (i->data == e)
                return i->category ? i->category->kind : -1;
        return 0;
    }
};

std::string entry(const std::string &name, const std::string &body)
{
    return "<entry>\n<Name>" + name + "</Name>\n<T>2005 7 4.25</T>\n<q>1.5</q>\n<e>0.5</e>\n<Node>80.0</Node>\n" +
           body + "</entry>\n";
}

const char *kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<mpc version=\"1.01\">\n";

} // namespace

// The equinox of an "Epoch" element moves the nodes of its entry and of the
// later entries; every file starts from 2000; one outside an entry is
// ignored.
TEST_F(Reader, EpochCarriesFromEntryToEntry)
{
    ASSERT_EQ(load(std::string(kHead) + "<Epoch>1950.0</Epoch>\n" + entry("A2000", "") +
                   entry("B1950", "<Epoch>1950.0</Epoch>\n") + entry("C1950", "") + "</mpc>\n"),
              0);
    std::vector<OrbitElements *> v = entries();
    ASSERT_EQ(v.size(), 3u);
    // 18262 days of general precession: +0.698 degrees.
    const f64 shift = 18262.0 * 1.00004024 * 6.67403433987119e-7;
    EXPECT_NEAR(v[0]->node, 80.0 * kDeg, 1e-12);
    EXPECT_NEAR(v[1]->node, 80.0 * kDeg + shift, 1e-12);
    EXPECT_NEAR(shift / kDeg, 0.698, 0.0005);
    EXPECT_NEAR(v[2]->node, v[1]->node, 1e-15);
    comets_Free(c);
    ASSERT_EQ(load(std::string(kHead) + entry("D", "") + "</mpc>\n"), 0);
    EXPECT_NEAR(c->head->node, 80.0 * kDeg, 1e-12);
}

// "M" decides the form: not 0 is a minor planet (kind 3), 0 or missing a
// comet (kind 5) whatever "a" holds; the kinds array keeps it for the sky.
TEST_F(Reader, FormsKindsAndIndexItems)
{
    ASSERT_EQ(load(std::string(kHead) + entry("Comet", "") + entry("Minor", "<M>40.0</M>\n<a>2.5</a>\n") +
                   entry("ZeroM", "<M>0</M>\n<a>2.5</a>\n") + "</mpc>\n"),
              0);
    std::vector<OrbitElements *> v = entries();
    ASSERT_EQ(v.size(), 3u);
    ASSERT_NE(c->kinds, nullptr);
    ASSERT_NE(c->positions, nullptr);
    const i32 expectedIndex[] = {OBJECT_COMET, OBJECT_MINOR_PLANET, OBJECT_COMET};
    const u8 expectedKind[] = {SKY_KIND_COMET, SKY_KIND_MINOR_PLANET, SKY_KIND_COMET};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i]->ordinal, (i32)i);
        EXPECT_EQ(v[i]->scale, 1.0);
        EXPECT_EQ(v[i]->apparentSize, 0.01);
        EXPECT_EQ(indexKind(v[i]), expectedIndex[i]) << v[i]->name;
        EXPECT_EQ(c->kinds[i], expectedKind[i]) << v[i]->name;
    }
    // The comet form takes its distance from q: a = q / (1 - e) = 3.
    EXPECT_NEAR(v[2]->semiMajorAxis, 3.0, 1e-12);
    EXPECT_NEAR(v[2]->perihelionDistance, 1.5, 1e-12);
    EXPECT_NEAR(v[1]->semiMajorAxis, 2.5, 1e-12);
    // Freeing removes every item.
    comets_Free(c);
    EXPECT_EQ(index_Count(app_SearchIndex()), 0);
    EXPECT_EQ(c->head, nullptr);
    EXPECT_EQ(c->kinds, nullptr);
}

// Names keep 31 characters and the terminator; the perihelion date keeps
// its fraction of a day; tags match without regard to case.
TEST_F(Reader, NamesDatesAndCase)
{
    const std::string longName(40, 'N');
    ASSERT_EQ(
        load(std::string(kHead) + entry(longName, "") + "<ENTRY><name>x</name><t>2000 1 1.0</t></ENTRY>" + "</mpc>"),
        0);
    std::vector<OrbitElements *> v = entries();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(strlen(v[0]->name), 31u);
    EXPECT_EQ(v[0]->name[31], '\0');
    EXPECT_EQ(std::string(v[0]->name), longName.substr(0, 31));
    EXPECT_EQ(v[0]->perihelionTime, astro_JulianDay(2005, 7, 4, 0.25) - ASTRO_DAY_COUNT_EPOCH);
    EXPECT_STREQ(v[1]->name, "x");
    EXPECT_EQ(v[1]->perihelionTime, 1.0);
}

// Elements before the root, or between entries, are ignored; numbers that
// do not read give 0.
TEST_F(Reader, ElementsOutsideTheirPlace)
{
    ASSERT_EQ(load("<entry><Name>Early</Name></entry>" + std::string(kHead) + entry("A", "<Incl>x12</Incl>\n") +
                   "<Name>Stray</Name><Node>10</Node>" + entry("B", "") + "</entry></entry></mpc>"),
              0);
    std::vector<OrbitElements *> v = entries();
    // The entry before the root exists but was never filled.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_STREQ(v[0]->name, "");
    EXPECT_STREQ(v[1]->name, "A");
    EXPECT_EQ(v[1]->inclination, 0.0);
    EXPECT_NEAR(v[1]->node, 80.0 * kDeg, 1e-12);
    EXPECT_STREQ(v[2]->name, "B");
    // Stray closing tags register nothing twice.
    EXPECT_EQ(index_Count(app_SearchIndex()), 3);
}

// A second load returns at once; a missing or empty file gives -1 and
// leaves nothing, so a later call tries again.
TEST_F(Reader, SecondLoadMissingAndEmptyFiles)
{
    EXPECT_EQ(comets_Load(c, (dir + "/missing.xml").c_str()), -1);
    EXPECT_EQ(c->positions, nullptr);
    EXPECT_EQ(load(""), -1);
    EXPECT_EQ(c->positions, nullptr);
    ASSERT_EQ(load(std::string(kHead) + entry("One", "") + "</mpc>"), 0);
    ASSERT_EQ(load(std::string(kHead) + entry("One", "") + entry("Two", "") + "</mpc>"), 0);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(index_Count(app_SearchIndex()), 1);
    // A file without entries counts as loaded.
    comets_Free(c);
    ASSERT_EQ(load(std::string(kHead) + "</mpc>"), 0);
    EXPECT_EQ(c->count, 0);
    EXPECT_NE(c->positions, nullptr);
}

#ifndef _WIN32
// The per-user files sit in the application-data folder's
// Morvane/Halcyra, made on the way, or in "." without such a folder (the
// native build's application-data folder follows HOME).
TEST(UserPaths, FolderOrCurrentDirectory)
{
    const std::string home = tst_Scratch("userpaths");
    const char *oldHome = getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // The application-data folder itself exists; the two below it are made.
    diskfs_Mkdir((home + "/.local").c_str());
    diskfs_Mkdir((home + "/.local/share").c_str());
    char out[MPC_PATH_SIZE];
    ASSERT_EQ(path_UserComets(out), 0);
    EXPECT_EQ(std::string(out), home + "/.local/share/Morvane/Halcyra/comets.xml");
    // The folders exist now: a file can be written there.
    tst_WriteFile(out, Bytes{'x'});
    struct {
        i32 (*fn)(char *);
        const char *name;
    } paths[] = {{path_UserPresets, "preset.dat"},
                 {path_UserLocations, "location.xml"},
                 {path_UserBodies, "bodies.xml"},
                 {path_UserComets, "comets.xml"}};
    unsetenv("HOME");
    for (const auto &p : paths) {
        ASSERT_EQ(p.fn(out), 0);
        EXPECT_EQ(std::string(out), std::string("./") + p.name);
    }
    setenv("HOME", (home + "/" + std::string(240, 'd')).c_str(), 1);
    EXPECT_EQ(path_UserComets(out), -1);
    EXPECT_STREQ(out, "");
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}
#endif
