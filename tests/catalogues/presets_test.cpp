// Location presets: the accessors' clamps and fall-backs, the default preset
// and the file it leaves, the round trip through preset.dat, and short,
// oversized or hostile files.
#include "console.h"
#include "fileio.h"
#include "lang.h"
#include "locations_fixture.h"
#include "search_index.h"

#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

const f64 kDeg = 0.017453292519943278;
// A place takes the zone and planet of the elements before it: tz 1 gives Paris a zone meridian of
// 15 degrees, and Crater belongs to body 3, Mars.
const char *kCities = "<country tz=\"1\" name=\"France\"/>"
                      "<place lat=\"48.85\" lon=\"2.35\" alt=\"35\" name=\"Paris\"/>"
                      "<place lat=\"45.76\" lon=\"4.84\" alt=\"170\" name=\"Lyon\"/>"
                      "<country tz=\"0\" name=\"United Kingdom\"/>"
                      "<place lat=\"51.5\" lon=\"-0.12\" alt=\"11\" name=\"London\"/>"
                      "<planet name=\"Mars\"/><country name=\"Mars\"/>"
                      "<place lat=\"53\" lon=\"0\" name=\"Crater\"/>";

struct Presets : ::testing::Test {
    LocationTables t;
    // Both settings are bound by address, so a test changes what the accessors see by plain
    // assignment.
    i32 planet = 2;
    i32 notLive = 0;
    std::string folder, path;
    void SetUp() override
    {
        memset(&t, 0, sizeof t);
        index_Clear(app_SearchIndex());
        fixture_SetBodies(12);
        fixture_LoadCities(&t, kCities);
        // Drops what the city load listed, so that index counts cover presets alone. Clearing also
        // removes the categories, so the preset category has to be added afterwards.
        index_Clear(app_SearchIndex());
        index_AddCategory(app_SearchIndex(), OBJECT_PRESET, "Presets");
        location_Bind(&t, &planet, &notLive);
        folder = tst_Scratch("presets");
        path = folder + "/preset.dat";
    }
    void TearDown() override
    {
        location_Bind(nullptr, nullptr, nullptr);
        presets_Free(&t);
        cities_Free(&t);
        index_Clear(app_SearchIndex());
        fixture_ClearBodies();
    }
    // Returns a pointer into the table itself, so subtracting t.cities gives the city's index. The
    // result is null if no city has that name.
    const City *city(const char *name)
    {
        for (i32 i = 0; i < t.cityCount; ++i)
            if (!strcmp(t.cities[i].name, name))
                return &t.cities[i];
        return nullptr;
    }
    // A table of one preset for the accessor checks.
    LocationPreset &single()
    {
        // No such file exists, so the loader falls back to its single default preset, which is
        // also the current one.
        presets_Load(&t, (folder + "/none.dat").c_str());
        return t.presets[0];
    }
};

TEST_F(Presets, AccessorsClampAndFallBack)
{
    LocationPreset &p = single();
    struct {
        i32 stored, read;
    } pressures[] = {{980, 990}, {990, 990}, {1013, 1013}, {1100, 1100}, {1200, 1100}};
    for (auto c : pressures) {
        // Reading the pressure also repairs the record: a stored 980 reads as 990 and stays 990.
        p.pressure = c.stored;
        EXPECT_EQ(location_Pressure(), c.read) << c.stored;
        EXPECT_EQ(p.pressure, c.read); // stored back
    }
    struct {
        i32 level;
        const char *text;
    } levels[] = {{0, "OFF"}, {1, "+1"}, {2, "+2"}, {3, "+3"}, {-4, "+1"}};
    // Levels 1 to 3 read as their own number, while the invalid -4 reads as "+1".
    for (auto c : levels) {
        p.overlayLevel = c.level;
        EXPECT_STREQ(location_OverlayLevelText(), c.text);
    }
    // Setting a level past 3 wraps to 0, so repeatedly setting the current level plus one steps
    // through OFF, +1, +2 and +3.
    location_SetOverlayLevel(3 + 1);
    EXPECT_EQ(location_OverlayLevel(), 0);
    location_SetOverlayLevel(location_OverlayLevel() + 1);
    EXPECT_EQ(location_OverlayLevel(), 1);

    p.magnitudeOffset = 0.0f;
    EXPECT_DOUBLE_EQ(location_LimitingMagnitude(), 8.0);
    // The record stores the distance below 8.0, so a limit of 6.5 is kept as 8.0 - 6.5 = 1.5.
    location_SetLimitingMagnitude(6.5f);
    EXPECT_FLOAT_EQ(p.magnitudeOffset, 1.5f);

    // Linked city against custom coordinates and no city.
    p.city = (City *)city("Paris");
    p.longitude = 0.5f, p.latitude = 0.25f, p.altitude = 1234.0f;
    EXPECT_FLOAT_EQ(location_Longitude(), p.city->longitude);
    EXPECT_FLOAT_EQ(location_Altitude(), 35.0f);
    EXPECT_FLOAT_EQ(location_ZoneMeridian(), 15.0f);
    EXPECT_TRUE(location_CityOnPlanet());
    // The flag overrides the linked city: coordinates come from the preset, and the zone meridian
    // drops from 15 to 0.
    p.flags |= CustomCoordinates;
    EXPECT_TRUE(location_IsCustom());
    EXPECT_FLOAT_EQ(location_Longitude(), 0.5f);
    EXPECT_FLOAT_EQ(location_Latitude(), 0.25f);
    EXPECT_FLOAT_EQ(location_Altitude(), 1234.0f);
    EXPECT_FLOAT_EQ(location_ZoneMeridian(), 0.0f);
    p.flags &= ~CustomCoordinates;
    // Without a city the preset's own coordinates apply even though the custom flag is clear.
    p.city = nullptr;
    EXPECT_FLOAT_EQ(location_Latitude(), 0.25f);
    EXPECT_FLOAT_EQ(location_ZoneMeridian(), 0.0f);
    EXPECT_FALSE(location_CityOnPlanet());
    p.city = (City *)city("Crater");
    EXPECT_FALSE(location_CityOnPlanet());
    // Crater lies on body 3, so the same link that failed for planet 2 now passes.
    planet = 3;
    EXPECT_TRUE(location_CityOnPlanet());
    // A Planet setting outside the body table reads as the Earth.
    planet = 40;
    EXPECT_EQ(location_PlanetSetting(), 2);

    // With the flags clear, the bound notLive variable alone decides the answer.
    p.flags = 0;
    EXPECT_FALSE(location_UsesSystemClock());
    notLive = 1;
    EXPECT_TRUE(location_UsesSystemClock());

    // The current index is clamped and stored back.
    t.currentPreset = 7;
    EXPECT_EQ(presets_Current(&t), &t.presets[0]);
    EXPECT_EQ(t.currentPreset, 0);
    t.currentPreset = -3;
    presets_Current(&t);
    EXPECT_EQ(t.currentPreset, 0);
}

TEST_F(Presets, FirstRunGivesTheDefaultPresetAndSavesIt)
{
    presets_Load(&t, path.c_str());
    ASSERT_EQ(t.presetCount, 1);
    EXPECT_EQ(t.currentPreset, 0);
    const LocationPreset &p = t.presets[0];
    EXPECT_EQ(p.flags, (u32)SystemClock);
    EXPECT_EQ(p.pressure, 1013);
    EXPECT_EQ(p.temperature, 20);
    EXPECT_EQ(p.planet, 2);
    EXPECT_EQ(p.city, city("London")); // nearest Earth place to 0 E, 53 N (Crater is on Mars)
    // lang_Text returns null when no language table is loaded, and the default name is then empty.
    // The test accepts either state.
    EXPECT_STREQ(p.name, lang_Text(PRESET_DEFAULT_NAME_ENTRY) ? lang_Text(PRESET_DEFAULT_NAME_ENTRY) : "");
    EXPECT_DOUBLE_EQ(location_LimitingMagnitude(), 8.0);
    EXPECT_EQ(index_Count(app_SearchIndex()), 0); // the default preset is not listed
    // Loading alone writes nothing; the file appears only with the save below.
    EXPECT_FALSE(tst_FileExists(path));

    ASSERT_TRUE(presets_Save(&t, path.c_str()));
    const Bytes file = tst_ReadFile(path);
    ASSERT_EQ(file.size(), 12u + 128u);
    // The file carries the linked city's index and coordinates, so the expected record takes them
    // from London before it is encoded. The index is computed from the pointer, which avoids
    // assuming an order of the city table.
    LocationPreset expected = p;
    expected.cityIndex = (i32)(city("London") - t.cities);
    expected.latitude = city("London")->latitude;
    expected.longitude = city("London")->longitude;
    expected.altitude = 11.0f;
    EXPECT_EQ(file, fixture_PresetFile(128, 1, 0, fixture_PresetRecord(expected)));
    // The save goes through a second file with this suffix, which must be gone after success.
    EXPECT_FALSE(tst_FileExists(path + ".new"));
}

TEST_F(Presets, RoundTripRelinksCitiesAndKeepsCustomCoordinates)
{
    presets_Load(&t, path.c_str());
    LocationPreset &paris = t.presets[0];
    paris.city = (City *)city("Paris");
    strcpy(paris.name, "Home");
    paris.flags = Millibars | CityDots | 0x8000; // a bit without meaning is kept
    // Each value lies within the ranges the loader clamps to, so the record must come back
    // unchanged.
    paris.dateTime = {5, 6, 7, 8, 9, 110, 3, 200, 1};
    paris.infoBody = 9;
    LocationPreset &custom = t.presets[1];
    memset(&custom, 0, sizeof custom);
    strcpy(custom.name, "Field");
    custom.flags = CustomCoordinates;
    // 4.5 E, 45.5 N is close to Lyon, at 4.84 E, 45.76 N, and far from the linked Paris. The
    // reload must therefore choose the city by the coordinates.
    custom.longitude = (f32)(4.5 * kDeg);
    custom.latitude = (f32)(45.5 * kDeg);
    custom.altitude = 600.0f;
    // An index that matches no city here; the save must replace it with that of the linked Paris.
    custom.cityIndex = 1234;
    custom.planet = 2;
    custom.city = (City *)city("Paris");
    t.presetCount = 2;
    t.currentPreset = 1;
    ASSERT_TRUE(presets_Save(&t, path.c_str()));
    // Copied after the save, so that they hold what was written, and before the free, since paris
    // and custom refer into the table.
    const LocationPreset savedParis = paris, savedCustom = custom;
    presets_Free(&t);

    presets_Load(&t, path.c_str());
    ASSERT_EQ(t.presetCount, 2);
    EXPECT_EQ(t.currentPreset, 1);
    EXPECT_EQ(t.presets[0].city, city("Paris"));
    EXPECT_EQ(t.presets[0].cityIndex, (i32)(city("Paris") - t.cities));
    EXPECT_FLOAT_EQ(t.presets[0].latitude, city("Paris")->latitude);
    // The whole record is compared, including its city pointer. That works because the city table
    // stays loaded between the save and the reload.
    EXPECT_EQ(memcmp(&t.presets[0], &savedParis, sizeof savedParis), 0);
    // Custom coordinates: linked to the nearest place, own coordinates and
    // the editor's city index from the file.
    EXPECT_EQ(t.presets[1].city, city("Lyon"));
    EXPECT_EQ(t.presets[1].cityIndex, (i32)(city("Paris") - t.cities));
    EXPECT_FLOAT_EQ(t.presets[1].altitude, 600.0f);
    EXPECT_EQ(memcmp(&t.presets[1].dateTime, &savedCustom.dateTime, sizeof(TimeRecord)), 0);
    // Both listed under their names, the record as data.
    ASSERT_EQ(index_Count(app_SearchIndex()), 2);
    EXPECT_STREQ(app_SearchIndex()->firstItem->name, "Home");
    EXPECT_EQ(app_SearchIndex()->firstItem->data, &t.presets[0]);
    EXPECT_EQ(app_SearchIndex()->firstItem->category->kind, (i32)OBJECT_PRESET);
}

TEST_F(Presets, FailedSaveKeepsThePreviousFile)
{
    presets_Load(&t, path.c_str());
    ASSERT_TRUE(presets_Save(&t, path.c_str()));
    const Bytes before = tst_ReadFile(path);
    // A change that must not reach the file, so the byte comparison below would reveal a partial
    // save.
    t.presets[0].temperature = -40;
    // The new file cannot be created: the old presets stay.
    ASSERT_NE(g_diskFileSystem.Mkdir((path + ".new").c_str()), 0);
    EXPECT_FALSE(presets_Save(&t, path.c_str()));
    EXPECT_EQ(tst_ReadFile(path), before);
    g_diskFileSystem.Rmdir((path + ".new").c_str());
    EXPECT_FALSE(presets_Save(&t, (folder + "/no/such/folder/preset.dat").c_str()));
}

TEST_F(Presets, ShortOversizedAndHostileFiles)
{
    LocationPreset hostile;
    // Fills every byte first, so the name has no end of its own; the fields below then get values
    // outside their ranges.
    memset(&hostile, 'x', sizeof hostile); // no NUL in the name
    hostile.planet = 77;
    hostile.infoBody = -5;
    hostile.dateTime = {99, -1, 30, 0, 50, 99999, 9, 999, 7};
    hostile.pressure = 5000;
    LocationPreset mars = {};
    mars.planet = 3;
    mars.infoBody = 11;
    Bytes two = fixture_PresetRecord(hostile);
    const Bytes second = fixture_PresetRecord(mars);
    two.insert(two.end(), second.begin(), second.end());

    tst_WriteFile(path, fixture_PresetFile(128, 2, 0, two));
    presets_Load(&t, path.c_str());
    ASSERT_EQ(t.presetCount, 2);
    const LocationPreset &h = t.presets[0];
    EXPECT_EQ(strlen(h.name), 39u);
    // Neither 77 nor -5 is an index into the twelve bodies, so the planet falls back to 2 and the
    // info body to 0. The second record's 11 is the last valid index and is kept.
    EXPECT_EQ(h.planet, 2);
    EXPECT_EQ(h.infoBody, 0);
    // Each field moves to its nearest bound: 99 to 59, -1 to 0, 30 to 23, 50 to 11, 99999 to 3000,
    // 9 to 6, 999 to 365 and 7 to 1.
    const TimeRecord clamped = {59, 0, 23, 0, 11, 3000, 6, 365, 1};
    EXPECT_EQ(memcmp(&h.dateTime, &clamped, sizeof clamped), 0);
    EXPECT_EQ(t.presets[1].planet, 3);
    EXPECT_EQ(t.presets[1].infoBody, 11);
    EXPECT_EQ(t.presets[1].city, city("Lyon")); // no exact Mars match: the Earth place nearest to 0, 0
    presets_Free(&t);
    index_Clear(app_SearchIndex());

    // The file ends inside its records: the rest are zero, still counted,
    // linked (planet 2) and listed with an empty name.
    tst_WriteFile(path, fixture_PresetFile(128, 3, 2, Bytes(two.begin(), two.begin() + 150)));
    presets_Load(&t, path.c_str());
    ASSERT_EQ(t.presetCount, 3);
    EXPECT_EQ(t.presets[2].planet, 2);
    EXPECT_STREQ(t.presets[2].name, "");
    EXPECT_NE(t.presets[2].city, nullptr);
    EXPECT_EQ(index_Count(app_SearchIndex()), 3);
    presets_Free(&t);
    index_Clear(app_SearchIndex());

    // The count comes from the header, cut to the range 0 to 256, even when the record size is not
    // 128 or is 0. Four bytes already pass as a header and give an empty table, while two bytes or
    // none give the default preset.
    struct Case {
        const char *what;
        Bytes file;
        i32 count;
    } cases[] = {
        {"count 0: an empty table", fixture_PresetFile(128, 0, 0, {}), 0},
        {"negative count", fixture_PresetFile(128, -9, 0, {}), 0},
        {"more than 256 records", fixture_PresetFile(128, 100000, 0, Bytes(128 * 300, 1)), 256},
        {"records of 600 bytes", fixture_PresetFile(600, 2, 0, Bytes(1200, 0x41)), 2},
        {"records of 4 bytes", fixture_PresetFile(4, 3, 0, Bytes(12, 0x42)), 3},
        {"records of 0 bytes", fixture_PresetFile(0, 5, 0, {}), 5},
        {"header only", Bytes(4, 0), 0},
        {"no header: the default preset", Bytes(2, 0), 1},
        {"empty file: the default preset", Bytes(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tst_WriteFile(path, c.file);
        presets_Load(&t, path.c_str());
        EXPECT_EQ(t.presetCount, c.count);
        for (i32 i = 0; i < t.presetCount; ++i) {
            EXPECT_LT(strlen(t.presets[i].name), 40u);
            EXPECT_TRUE(bodies_IsIndex(t.presets[i].planet));
        }
        // Called on empty tables too, where the current index must still not become negative.
        presets_Current(&t);
        EXPECT_GE(t.currentPreset, 0);
        presets_Free(&t);
        index_Clear(app_SearchIndex());
    }
}

} // namespace

namespace {

// The loaders' lines in the console, as its user reads them.
TEST(LocationConsole, LoadersPrintTheirCounts)
{
    static Console console;
    memset(&console, 0, sizeof console);
    // The loaders' messages are read from this console's line list, so it has to exist before
    // either load runs.
    con_Create(&console);
    LocationTables t = {};
    fixture_SetBodies(10);
    const std::string folder = tst_Scratch("console");
    const std::string cities = folder + "/location.xml", presets = folder + "/preset.dat";
    const std::string xml = "<place lat=\"1\" name=\"a\"/><place lat=\"2\" name=\"b\"/>";
    tst_WriteFile(cities, Bytes(xml.begin(), xml.end()));
    locations_Load(&t, cities.c_str(), nullptr);
    fio_UseDisk();
    presets_Load(&t, presets.c_str());
    std::vector<std::string> lines;
    for (ConsoleLine *l = console.firstLine; l; l = l->next)
        lines.push_back(l->text);
    con_Release(&console);
    // The lines are searched for, not compared by position, so other console output does not
    // disturb the test.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "2 locations from " + cities + "."), lines.end());
    // The scratch folder has no preset.dat, so the one preset counted here is the default.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 presets read from " + presets + "."), lines.end());
    presets_Free(&t);
    cities_Free(&t);
    index_Clear(app_SearchIndex());
    fixture_ClearBodies();
}

} // namespace
