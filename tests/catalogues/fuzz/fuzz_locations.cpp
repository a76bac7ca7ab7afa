// libFuzzer harness of the location.xml reader: the two passes, the sort,
// the index items and both look-ups on whatever the input makes.
#include "city_database.h"
#include "fuzz_fs.h"
#include "search_index.h"

static i32 fuzz_NoBox(const char *, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (fuzzfs_Start())
        g_locationsMessage = fuzz_NoBox;
    fuzzfs_Serve(data, size);
    LocationTables t = {};
    locations_Read(&t, "location.xml");
    if (t.cityCount < 1)
        __builtin_trap();
    const City &c = t.cities[t.cityCount - 1];
    // Bit-for-bit equality finds every place by its own coordinates.
    if (cities_FindExact(&t, c.longitude, c.latitude, c.planet) == nullptr)
        __builtin_trap();
    volatile const City *n = cities_FindNearest(&t, 0.5f, 0.5f, 2);
    (void)n;
    cities_Free(&t);
    index_Clear(app_SearchIndex());
    return 0;
}
