// Loading the three sky catalogues from data.zpk with their search-index
// entries, against reading the same files' bytes through the disk file
// system. The two sides alternate in short slices so that the load of a
// shared machine falls on both alike; prints the ratio and both rates.
#include "archive.h"
#include "fileio.h"
#include "nebula_catalogue.h"
#include "search_index.h"
#include "star_catalogue.h"
#include "memory_interface.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdio.h>
#include <string>

namespace {

const int kSlices = 10;
const double kSliceSeconds = 0.25;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One load of the three catalogues as the program's start-up does it; bytes read.
u64 loadCatalogues()
{
    StarCatalogue stars;
    NebulaCatalogue nebulae;
    starcat_Construct(&stars);
    nebula_Construct(&nebulae);
    stars_Load(&stars, "data/sktstars.dat");
    nebula_Load(&nebulae, "data/nebula.dat");
    constel_Load(&stars, "data/constel.dat");
    const u64 bytes = 16 + 32ull * stars.starCount + 16 + 36ull * nebulae.count + 20 + 2ull * stars.constellationCount +
                      4ull * stars.segmentCount;
    EXPECT_GT(stars.starCount, 0);
    starcat_Destroy(&stars);
    nebula_Release(&nebulae);
    index_Clear(app_SearchIndex());
    return bytes;
}

// The same files read whole from the disk; bytes read.
u64 readFiles()
{
    static const char *files[] = {"sktstars.dat", "nebula.dat", "constel.dat"};
    u64 bytes = 0;
    for (const char *f : files) {
        u8 *buffer = nullptr;
        u32 size = 0;
        const std::string path = std::string(SKY_DATA_DIR) + "/" + f;
        EXPECT_EQ(fio_LoadFile(path.c_str(), &buffer, &size), 0);
        bytes += size;
        g_sys.memory->Free(buffer);
    }
    return bytes;
}

TEST(BenchCatalogues, LoadingTheCataloguesAgainstReadingTheirBytes)
{
    WadArchive *archive = wad_Open(SKY_ARCHIVE, 0);
    ASSERT_NE(archive, nullptr);
    double loadTime = 0, readTime = 0;
    u64 loadBytes = 0, readBytes = 0, loads = 0, reads = 0;
    for (int slice = 0; slice < kSlices; ++slice) {
        fio_UseArchive();
        for (double start = now(), t = start; t - start < kSliceSeconds; t = now()) {
            loadBytes += loadCatalogues();
            ++loads;
            loadTime += now() - t;
        }
        fio_UseDisk();
        for (double start = now(), t = start; t - start < kSliceSeconds; t = now()) {
            readBytes += readFiles();
            ++reads;
            readTime += now() - t;
        }
    }
    wad_Close(archive);
    fio_UseDisk();
    const double loadRate = loadBytes / loadTime / 1e6, readRate = readBytes / readTime / 1e6;
    printf("catalogue load (archive, records, colours, sizes, index): %.2f ms, %.1f MB/s (%llu loads)\n",
           1e3 * loadTime / loads, loadRate, (unsigned long long)loads);
    printf("bare read of the same bytes (disk): %.2f ms, %.1f MB/s (%llu reads)\n", 1e3 * readTime / reads, readRate,
           (unsigned long long)reads);
    printf("ratio load / bare read: %.2f\n", (loadTime / loads) / (readTime / reads));
    EXPECT_GT(loads, 0u);
    EXPECT_GT(reads, 0u);
}

} // namespace
