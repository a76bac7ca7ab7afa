// libFuzzer harness of the deep-sky file reader.
#include "fuzz_catalogue.h"

// Loads the input into a fresh catalogue, orients it, reads the Messier number and fifteenth name
// byte of each record, then releases everything so that runs stay independent.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_Start();
    fuzzfs_Serve(data, size);
    NebulaCatalogue nc;
    nebula_Construct(&nc);
    nebula_Load(&nc, "data/nebula.dat");
    nebula_SetSkyOrientation(&nc, 1.0, 0.0, 0.5, 0);
    for (i32 i = 0; i < nc.count; ++i) {
        volatile u32 m = (u32)nebula_Messier(&nc, i) ^ (u8)nebula_GetRecord(&nc, i)->name[14];
        (void)m;
    }
    nebula_Release(&nc);
    index_Clear(app_SearchIndex());
    return 0;
}
