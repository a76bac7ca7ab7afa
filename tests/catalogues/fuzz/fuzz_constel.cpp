// libFuzzer harness of the constellation-file reader, over six fixed stars.
#include "fuzz_catalogue.h"

#include <string.h>

// Each run loads fixed stars first, then parses the input as constellations on that same
// catalogue, so only the constellation data varies. Destroying the catalogue and emptying the
// shared index keeps one run's results out of the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_Start();
    static u8 starFile[16 + 6 * 32];
    static bool made;
    if (!made) {
        made = true;
        const i32 n = 6;
        // The count sits at byte 12 and the records start at 16, so star 5 begins at 16 + 32 * 5 =
        // 176.
        memcpy(starFile + 12, &n, 4);
        for (i32 i = 0; i < n; ++i) {
            StarRecord r;
            memset(&r, 0, sizeof r);
            r.name[0] = (char)('a' + i);
            r.spectral = 'G';
            r.ra = 0.5f * (f32)i;
            r.dec = 0.1f * (f32)i;
            r.magnitude = 1.5f * (f32)i; // the last is fainter than 8
            memcpy(starFile + 16 + 32 * i, &r, 32);
        }
    }
    StarCatalogue sc;
    starcat_Construct(&sc);
    fuzzfs_Serve(starFile, sizeof starFile);
    stars_Load(&sc, "data/sktstars.dat");
    fuzzfs_Serve(data, size);
    constel_Load(&sc, "data/constel.dat");
    fuzz_UseStars(&sc);
    for (i32 i = 0; i < constel_Count(&sc); ++i)
        constel_IsVisible(&sc, i);
    starcat_Destroy(&sc);
    index_Clear(app_SearchIndex());
    return 0;
}
