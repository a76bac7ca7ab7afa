// libFuzzer harness of the star-file reader.
#include "fuzz_catalogue.h"

// Loads the input as a star catalogue, draws it through the shared helper, then destroys it and
// empties the index.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_Start();
    fuzzfs_Serve(data, size);
    StarCatalogue sc;
    starcat_Construct(&sc);
    stars_Load(&sc, "data/sktstars.dat");
    fuzz_UseStars(&sc);
    starcat_Destroy(&sc);
    index_Clear(app_SearchIndex());
    return 0;
}
