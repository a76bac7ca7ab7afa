// Shared set-up of the location tests.
#include "locations_fixture.h"

#include "fileio.h"

#include <gtest/gtest.h>
#include <string.h>

// Builds the inputs of the location tests: a global body table that points at this static array,
// preset.dat images, and a city table loaded from XML text. The array outlives each test, so
// clearing the table only zeroes the pointers and the count.
static Body s_bodies[BODY_CAPACITY];

void fixture_SetBodies(i32 count)
{
    static const char *const names[] = {"Sun",    "Mercury", "Earth",   "Mars", "Venus", "Saturn",
                                        "Uranus", "Jupiter", "Neptune", "Moon", "Pluto", "Io"};
    BodyTable *t = bodies_Table();
    memset(t, 0, sizeof *t);
    memset(s_bodies, 0, sizeof s_bodies);
    for (i32 i = 0; i < count && i < BODY_CAPACITY; ++i) {
        // Bodies past the twelfth get no name and keep the empty one left by the memset.
        if (i < (i32)(sizeof names / sizeof names[0]))
            strncpy(s_bodies[i].name, names[i], sizeof s_bodies[i].name);
        t->bodies[i] = &s_bodies[i];
    }
    t->bodyCount = count;
}

void fixture_ClearBodies(void) { memset(bodies_Table(), 0, sizeof(BodyTable)); }

Bytes fixture_PresetFile(u32 recordSize, i32 count, i32 current, const Bytes &records)
{
    Bytes out(12);
    const u32 words[3] = {recordSize, (u32)count, (u32)current};
    // Words go out lowest byte first whatever the host's byte order: a record size of 600, or
    // 0x258, becomes 58 02 00 00.
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            out[4 * w + b] = (u8)(words[w] >> (8 * b));
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

Bytes fixture_PresetRecord(const LocationPreset &p)
{
    Bytes out(PRESET_RECORD_SIZE);
    preset_Encode(&p, out.data());
    return out;
}

void fixture_LoadCities(LocationTables *t, const std::string &xml)
{
    const std::string folder = tst_Scratch("cities");
    const std::string path = folder + "/location.xml";
    tst_WriteFile(path, Bytes(xml.begin(), xml.end()));
    locations_Load(t, path.c_str(), nullptr);
    fio_UseDisk();
}
