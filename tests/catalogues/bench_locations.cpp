// The sun clock page's loading of the cities and the presets at a display
// change (the two passes over location.xml, the table, the sort with its
// duplicate walk, the index items, then preset.dat with its links) against
// reading location.xml's bytes and sorting the same records with qsort. The
// two sides alternate in short slices so that the load of a shared machine
// falls on both alike; prints the ratio.
#include "fileio.h"
#include "location_preset.h"
#include "memory_interface.h"
#include "search_index.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const int kSlices = 10;
const double kSliceSeconds = 0.25;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int byCountryAndName(const void *a, const void *b)
{
    const City *x = (const City *)a, *y = (const City *)b;
    const int c = strcmp(x->country, y->country);
    return c ? c : strcmp(x->name, y->name);
}

TEST(BenchLocations, DisplayChangeLoadAgainstReadAndQsort)
{
    const std::string folder = tst_Scratch("bench-locations");
    const std::string xml = folder + "/location.xml", presets = folder + "/preset.dat";
    ASSERT_TRUE(tst_CopyFile(LOCATION_XML, xml));
    fio_UseDisk();
    i32 planet = 2;
    LocationTables t = {};
    location_Bind(&t, &planet, nullptr);
    // A preset file of ten presets linked to cities, as the page leaves it.
    locations_Load(&t, xml.c_str(), nullptr);
    presets_Load(&t, presets.c_str());
    for (i32 i = 1; i < 10; ++i) {
        t.presets[i] = t.presets[0];
        t.presets[i].city = &t.cities[i * 300];
    }
    t.presetCount = 10;
    ASSERT_TRUE(presets_Save(&t, presets.c_str()));
    presets_Free(&t);
    cities_Free(&t);
    // The records in file order for the bare side.
    std::vector<City> fileOrder(4000);
    t.cities = fileOrder.data();
    t.cityCount = (i32)fileOrder.size();
    const i32 n = locations_Parse(&t, xml.c_str(), 1, 0);
    ASSERT_GT(n, 3000);
    fileOrder.resize((size_t)n);
    t.cities = nullptr;
    t.cityCount = 0;
    index_Clear(app_SearchIndex());

    std::vector<City> scratch(fileOrder.size());
    double loadTime = 0, bareTime = 0;
    u64 loads = 0, bares = 0;
    for (int slice = 0; slice < kSlices; ++slice) {
        for (double start = now(), s = start; s - start < kSliceSeconds; s = now()) {
            locations_Load(&t, xml.c_str(), nullptr);
            fio_UseDisk();
            presets_Load(&t, presets.c_str());
            EXPECT_EQ(t.presetCount, 10);
            presets_Free(&t);
            cities_Free(&t);
            index_Clear(app_SearchIndex());
            ++loads;
            loadTime += now() - s;
        }
        for (double start = now(), s = start; s - start < kSliceSeconds; s = now()) {
            u8 *bytes = nullptr;
            u32 size = 0;
            EXPECT_EQ(fio_LoadFile(xml.c_str(), &bytes, &size), 0);
            memcpy(scratch.data(), fileOrder.data(), fileOrder.size() * sizeof(City));
            qsort(scratch.data(), scratch.size(), sizeof(City), byCountryAndName);
            g_sys.memory->Free(bytes);
            ++bares;
            bareTime += now() - s;
        }
    }
    location_Bind(nullptr, nullptr, nullptr);
    printf("cities and presets at a display change (two passes, sort, index, presets): %.3f ms (%llu loads)\n",
           1e3 * loadTime / loads, (unsigned long long)loads);
    printf("bare read of location.xml and qsort of its %d records: %.3f ms (%llu runs)\n", n, 1e3 * bareTime / bares,
           (unsigned long long)bares);
    printf("ratio load / bare: %.2f\n", (loadTime / loads) / (bareTime / bares));
    EXPECT_GT(loads, 0u);
    EXPECT_GT(bares, 0u);
}

} // namespace
