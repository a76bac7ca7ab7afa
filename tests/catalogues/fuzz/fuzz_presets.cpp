// libFuzzer harness of the preset.dat reader (it reads the disk, so the
// input goes to a scratch file first): the table, the links and the
// accessors, then a save and a second load of what was saved.
#include "fuzz_fs.h"
#include "location_preset.h"
#include "search_index.h"

#include <stdio.h>
#include <unistd.h>

// Loads the input as presets against three fixed cities, reads each preset through the accessors,
// then saves and reloads the table and traps if the count changed. The accessors work on the bound
// table, so binding comes before the load and unbinding ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char path[64], saved[64];
    static City cities[3];
    static i32 planet = 2;
    if (!path[0]) {
        g_sys.printHook = fuzzfs_Quiet;
        // The process id keeps fuzzing processes that run side by side from overwriting each
        // other's files.
        snprintf(path, sizeof path, "/tmp/fuzz-preset-%d.dat", (int)getpid());
        snprintf(saved, sizeof saved, "/tmp/fuzz-preset-%d-saved.dat", (int)getpid());
        cities[0].planet = 2, cities[0].latitude = 0.9f;
        cities[1].planet = 3, cities[1].longitude = -1.0f;
        cities[2].planet = 2, cities[2].latitude = -0.2f, cities[2].longitude = 2.0f;
    }
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    LocationTables t = {};
    t.cities = cities;
    t.cityCount = 3;
    location_Bind(&t, &planet, nullptr);
    presets_Load(&t, path);
    if (t.presetCount < 0 || t.presetCount > PRESET_CAPACITY)
        __builtin_trap();
    for (i32 i = 0; i < t.presetCount; ++i) {
        // The accessors take no index and read the current preset, so the loop moves it along.
        t.currentPreset = i;
        volatile f64 v = location_Longitude() + location_Latitude() + location_Altitude() + location_ZoneMeridian() +
                         location_Pressure() + location_LimitingMagnitude();
        (void)v;
        // Whatever the file stored, pressure must read within 990 to 1100 and the name must end by
        // byte 39.
        if (location_Pressure() < 990 || location_Pressure() > 1100 || t.presets[i].name[39] != 0)
            __builtin_trap();
        volatile const char *text = location_OverlayLevelText();
        (void)text;
    }
    presets_Save(&t, saved);
    const i32 count = t.presetCount;
    presets_Free(&t);
    index_Clear(app_SearchIndex());
    presets_Load(&t, saved);
    if (t.presetCount != count && !(count == 0 && t.presetCount == 0))
        __builtin_trap();
    presets_Free(&t);
    index_Clear(app_SearchIndex());
    location_Bind(nullptr, nullptr, nullptr);
    return 0;
}
