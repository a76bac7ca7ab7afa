// The city database: the reader's passes and element rules, the zone rule,
// the sorted and de-duplicated table with its index items, the two look-ups,
// an empty or missing file, the first-run extraction and the built file.
#include "archive.h"
#include "fileio.h"
#include "locations_fixture.h"
#include "orq_log.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "search_index.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Loads small location texts, and later the built file, into a table of places and checks the
// result against the shared search index. The fixture gives each test a zeroed table, an index
// holding just the two categories, and a message hook that counts calls in place of the normal
// one. Tests then read the table directly, through the name look-up or through the index list.
// Places hold their angles in radians but the zone meridian in degrees, so expected angles are
// multiplied by the constant below.
const f64 kDeg = 0.017453292519943278;

i32 s_messages;
// Stands in for the loader's message function, so a test can check how often a load complained.
// The text and its arguments are ignored.
i32 countMessages(const char *, ...)
{
    ++s_messages;
    return 0;
}

struct Cities : ::testing::Test {
    LocationTables t;
    void SetUp() override
    {
        memset(&t, 0, sizeof t);
        index_Clear(app_SearchIndex());
        index_AddCategory(app_SearchIndex(), OBJECT_COUNTRY, "Countries");
        index_AddCategory(app_SearchIndex(), OBJECT_CITY, "Cities");
        fixture_SetBodies(10);
        s_messages = 0;
        g_locationsMessage = countMessages;
    }
    // The index, the bodies, the message hook and the file source are shared by the whole test
    // program, so they are put back here for the next test. The table is freed too, so a test that
    // points it at its own storage must detach that first.
    void TearDown() override
    {
        cities_Free(&t);
        index_Clear(app_SearchIndex());
        fixture_ClearBodies();
        g_locationsMessage = sys_Message;
        fio_UseDisk();
    }
    // Scans from the start and returns the first place whose name matches with exact case; a null
    // country accepts any. The result points into the table, so it is good only until the table is
    // freed or loaded again. Returns null when nothing matches.
    const City *find(const char *name, const char *country = nullptr)
    {
        for (i32 i = 0; i < t.cityCount; ++i)
            if (!strcmp(t.cities[i].name, name) && (!country || !strcmp(t.cities[i].country, country)))
                return &t.cities[i];
        return nullptr;
    }
    // Copies the index list in its linked order as pairs of category kind and name, so that tests
    // can check order by position. An item without a category gets kind 0.
    std::vector<std::pair<i32, std::string>> items()
    {
        std::vector<std::pair<i32, std::string>> out;
        for (IndexItem *i = app_SearchIndex()->firstItem; i; i = i->next)
            out.push_back({i->category ? i->category->kind : 0, index_ItemName(i)});
        return out;
    }
};

TEST_F(Cities, OnePlaceGivesOneCountryAndOneCityItem)
{
    fixture_LoadCities(&t, "<country tz=\"1\" name=\"France\"/><place lat=\"48.85\" lon=\"2.35\" alt=\"35\" "
                           "name=\"Paris\"/>");
    ASSERT_EQ(t.cityCount, 1);
    const City &c = t.cities[0];
    EXPECT_STREQ(c.name, "Paris");
    EXPECT_STREQ(c.country, "France");
    EXPECT_FLOAT_EQ(c.latitude, (f32)(48.85 * kDeg));
    EXPECT_FLOAT_EQ(c.longitude, (f32)(2.35 * kDeg));
    EXPECT_FLOAT_EQ(c.altitude, 35.0f);
    // The meridian is the time zone times 15 degrees, here 1 * 15.
    EXPECT_FLOAT_EQ(c.zoneMeridian, 15.0f);
    EXPECT_EQ(c.planet, 2);
    ASSERT_EQ(index_Count(app_SearchIndex()), 2);
    IndexItem *first = app_SearchIndex()->firstItem;
    EXPECT_STREQ(first->name, "France");
    // A country item carries a pointer to a city, the first one of that country, and not to a
    // record of its own.
    EXPECT_EQ(first->data, &t.cities[0]);
    EXPECT_STREQ(first->next->name, "Paris");
    EXPECT_EQ(s_messages, 0);
}

// The zone meridian and planet each place gets from the elements before it.
TEST_F(Cities, ZoneRuleAndElementState)
{
    // With a country that gives no tz, the meridian is the longitude rounded down to a multiple of
    // 15: 7.6 gives 0, -74 gives -75 and -0.5 gives -15. A tz of 0 counts as given, so Olympus at
    // -3 stays at 0, as does Before, which precedes any country. India's 5.5 gives 82.5. Element
    // and planet names match in either case. A planet element leaves the country alone; an unknown
    // name gives planet 0, a missing one gives 2.
    fixture_LoadCities(&t, "<place lat=\"1\" lon=\"-0.5\" name=\"Before\"/>"
                           "<COUNTRY name=\"Nozone\"/>"
                           "<place lat=\"45\" lon=\"7.6\" name=\"Turin\"/>"
                           "<place lat=\"40.7\" lon=\"-74.0\" name=\"Newyork\"/>"
                           "<place lat=\"1\" lon=\"-0.5\" name=\"West\"/>"
                           "<country tz=\"5.5\" name=\"India\"/>"
                           "<place lat=\"28.6\" lon=\"77.2\" name=\"Delhi\"/>"
                           "<place lat=\"1\" lon=\"1\" name=\"Junk\" alt=\"high\"/>"
                           "<planet name=\"MARS\"/><country tz=\"0\" name=\"Tharsis\"/>"
                           "<place lat=\"1e1\" lon=\"-3\" name=\"Olympus\"/>"
                           "<planet name=\"Vulcan\"/><place lat=\"2\" lon=\"2\" name=\"Nowhere\"/>"
                           "<planet moons=\"0\"/><place lat=\"3\" lon=\"3\" name=\"Default\"/>");
    ASSERT_EQ(t.cityCount, 9);
    struct Case {
        const char *name, *country;
        f32 zone;
        i32 planet;
    } cases[] = {
        {"Before", "", 0.0f, 2},         {"Turin", "Nozone", 0.0f, 2},    {"Newyork", "Nozone", -75.0f, 2},
        {"West", "Nozone", -15.0f, 2},   {"Delhi", "India", 82.5f, 2},    {"Junk", "India", 82.5f, 2},
        {"Olympus", "Tharsis", 0.0f, 3}, {"Nowhere", "Tharsis", 0.0f, 0}, {"Default", "Tharsis", 0.0f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const City *city = find(c.name);
        ASSERT_NE(city, nullptr);
        EXPECT_STREQ(city->country, c.country);
        EXPECT_FLOAT_EQ(city->zoneMeridian, c.zone);
        EXPECT_EQ(city->planet, c.planet);
    }
    EXPECT_FLOAT_EQ(find("Olympus")->latitude, (f32)(10 * kDeg));
    // The altitude "high" is not a number and reads as 0; the place itself is kept.
    EXPECT_FLOAT_EQ(find("Junk")->altitude, 0.0f);
}

TEST_F(Cities, SortedWithoutDuplicatesAcrossCase)
{
    // Six places become four, sorted by country and then name without regard to case. Country and
    // name alone decide what is a duplicate: PARIS at 1, 1 merges with Paris at 48.85, 2.35. Which
    // spelling survives is left open, so those names are compared without case.
    fixture_LoadCities(&t, "<country tz=\"1\" name=\"FRANCE\"/><place lat=\"45.76\" lon=\"4.84\" name=\"lyon\"/>"
                           "<place lat=\"43.3\" lon=\"5.4\" name=\"Marseille\"/>"
                           "<country tz=\"1\" name=\"Austria\"/><place lat=\"48.2\" lon=\"16.37\" name=\"Wien\"/>"
                           "<country tz=\"1\" name=\"France\"/><place lat=\"45.76\" lon=\"4.84\" name=\"Lyon\"/>"
                           "<place lat=\"48.85\" lon=\"2.35\" name=\"Paris\"/>"
                           "<country tz=\"2\" name=\"france\"/><place lat=\"1\" lon=\"1\" name=\"PARIS\"/>");
    ASSERT_EQ(t.cityCount, 4);
    EXPECT_STREQ(t.cities[0].name, "Wien");
    EXPECT_EQ(str_ICompare(t.cities[1].name, "lyon"), 0);
    EXPECT_STREQ(t.cities[2].name, "Marseille");
    EXPECT_EQ(str_ICompare(t.cities[3].name, "paris"), 0);
    // Country items point at the first place of their country in the final table.
    std::vector<std::pair<i32, std::string>> list = items();
    // Two countries and four cities: the spellings FRANCE, France and france share one item.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0], std::make_pair((i32)OBJECT_COUNTRY, std::string("Austria")));
    EXPECT_EQ(list[1].first, (i32)OBJECT_COUNTRY);
    EXPECT_EQ(app_SearchIndex()->firstItem->next->data, &t.cities[1]);
    for (size_t i = 2; i < list.size(); ++i)
        EXPECT_EQ(list[i].first, (i32)OBJECT_CITY);
}

TEST_F(Cities, ExactAndNearestLinks)
{
    fixture_LoadCities(&t, "<country tz=\"0\" name=\"A\"/><place lat=\"10\" lon=\"10\" name=\"East\"/>"
                           "<place lat=\"10\" lon=\"-10\" name=\"West\"/><place lat=\"50\" lon=\"170\" name=\"Far\"/>"
                           "<planet name=\"Mars\"/><place lat=\"0\" lon=\"0\" name=\"Red\"/>");
    const City *east = find("East"), *west = find("West"), *far = find("Far"), *red = find("Red");
    // The exact look-up needs equal floats and the right planet. Moving either angle by a single
    // representable step, as nextafterf does, is enough to miss.
    EXPECT_EQ(cities_FindExact(&t, east->longitude, east->latitude, 2), east);
    EXPECT_EQ(cities_FindExact(&t, east->longitude, east->latitude, 3), nullptr);
    EXPECT_EQ(cities_FindExact(&t, nextafterf(east->longitude, 1.0f), east->latitude, 2), nullptr);
    EXPECT_EQ(cities_FindExact(&t, east->longitude, nextafterf(east->latitude, 0.0f), 2), nullptr);
    // Equally near: the earlier in table order (East sorts before West).
    EXPECT_EQ(cities_FindNearest(&t, 0.0f, (f32)(10 * kDeg), 2), east);
    EXPECT_EQ(cities_FindNearest(&t, (f32)(-9 * kDeg), 0.0f, 2), west);
    // Longitude brought into -pi..pi first; no wrap at the date line afterwards.
    EXPECT_EQ(cities_FindNearest(&t, (f32)(170 * kDeg + 6.28318530717959), (f32)(50 * kDeg), 2), far);
    // Far is only 11 degrees away across the date line, but the plain difference from -179 to 170
    // is 349. West, 169 degrees away, therefore wins.
    EXPECT_EQ(cities_FindNearest(&t, (f32)(-179 * kDeg), (f32)(50 * kDeg), 2), west);
    // Only places on the requested planet compete, so Red is found on planet 3 however far off it
    // is. A planet without places gives null.
    EXPECT_EQ(cities_FindNearest(&t, 1.0f, 1.0f, 3), red);
    EXPECT_EQ(cities_FindNearest(&t, 0.0f, 0.0f, 4), nullptr);
    EXPECT_EQ(cities_FindNearest(&t, 0.0f, 0.0f, 0), nullptr); // 0 is not read as the Earth here
}

// A load that finds no place still leaves one zeroed entry, so the table has a first element to
// read. That entry gets no index item, and neither does a country without places, such as X.
TEST_F(Cities, NoPlacesGiveOneEmptyPlaceAndTheMessage)
{
    const char *texts[] = {"", "<country tz=\"1\" name=\"X\"/>", "not xml at all", "<place"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        s_messages = 0;
        index_Clear(app_SearchIndex());
        fixture_LoadCities(&t, text);
        ASSERT_EQ(t.cityCount, 1);
        const City zero = {};
        EXPECT_EQ(memcmp(&t.cities[0], &zero, sizeof zero), 0);
        EXPECT_EQ(s_messages, 1);
        EXPECT_EQ(index_Count(app_SearchIndex()), 0);
    }
}

// The fill pass never writes past the table the count pass sized, even when
// the file grew in between.
TEST_F(Cities, FillPassStaysInsideTheTable)
{
    const std::string path = tst_Scratch("fill") + "/location.xml";
    const std::string xml = "<place lat=\"1\" name=\"a\"/><place lat=\"2\" name=\"b\"/><place lat=\"3\" name=\"c\"/>";
    tst_WriteFile(path, Bytes(xml.begin(), xml.end()));
    fio_UseDisk();
    // The table is declared as two entries while the file holds three places. The third element
    // lies just past that end and shows any write beyond it.
    City block[3] = {};
    strcpy(block[2].name, "guard");
    t.cities = block;
    t.cityCount = 2;
    // The result counts the places met in the file, 3, and not the 2 that were stored.
    EXPECT_EQ(locations_Parse(&t, path.c_str(), 1, 0), 3);
    EXPECT_STREQ(block[0].name, "a");
    EXPECT_STREQ(block[1].name, "b");
    EXPECT_STREQ(block[2].name, "guard");
    EXPECT_EQ(locations_Parse(&t, "missing.xml", 0, 0), 0);
    // The block is on the stack, so it must be detached before TearDown frees the table.
    t.cities = nullptr;
    t.cityCount = 0;
}

// The first run extracts location.xml from the data archive into the per-user
// folder, then reads the copy; the built file holds kstars' places.
TEST_F(Cities, FirstRunExtractsTheBuiltFile)
{
    WadArchive *archive = wad_Open(SKY_ARCHIVE, 0);
    ASSERT_NE(archive, nullptr);
    const std::string folder = tst_Scratch("first-run");
    const std::string path = folder + "/location.xml";
    locations_Load(&t, path.c_str(), archive);
    EXPECT_TRUE(tst_FileExists(path));
    EXPECT_EQ(s_messages, 0);
    // 3,428 places, one pair of identical Lusaka entries merged.
    EXPECT_EQ(t.cityCount, 3427);
    // The country is given because another country's Paris could come first in the sorted table.
    const City *paris = find("Paris", "France");
    ASSERT_NE(paris, nullptr);
    EXPECT_STREQ(paris->country, "France");
    EXPECT_NEAR(paris->latitude / kDeg, 48.85, 0.001);
    EXPECT_NEAR(paris->longitude / kDeg, 2.3331, 0.001); // 2 deg 19' 59"
    EXPECT_FLOAT_EQ(paris->zoneMeridian, 15.0f);
    const City *stJohns = find("St. John's", "Canada");
    ASSERT_NE(stJohns, nullptr);
    // Newfoundland's zone is -3.5 hours, and -3.5 * 15 is -52.5; fractions of an hour must
    // survive.
    EXPECT_FLOAT_EQ(stJohns->zoneMeridian, -52.5f);
    // Names in Windows-1252: "Zürich" keeps its u-umlaut as one byte.
    EXPECT_NE(find("Z\xfcrich"), nullptr);
    // Requiring strictly less for each neighbouring pair proves both the order and the absence of
    // duplicates; equal neighbours would compare as 0.
    for (i32 i = 1; i < t.cityCount; ++i)
        ASSERT_LT(cities_Compare(&t.cities[i - 1], &t.cities[i]), 0) << t.cities[i].name;
    // The altitude comes from the elevation.
    const City *mexico = find("Mexico City");
    ASSERT_NE(mexico, nullptr);
    EXPECT_GT(mexico->altitude, 2000.0f);
    cities_Free(&t);
    // The second run reads the per-user copy, not the archive.
    const std::string xml = "<place lat=\"1\" name=\"Mine\"/>";
    // The copy is overwritten with a single place, so a count of 1 can only come from this file;
    // the archive would give thousands.
    tst_WriteFile(path, Bytes(xml.begin(), xml.end()));
    locations_Load(&t, path.c_str(), archive);
    ASSERT_EQ(t.cityCount, 1);
    EXPECT_STREQ(t.cities[0].name, "Mine");
    wad_Close(archive);
}

} // namespace
