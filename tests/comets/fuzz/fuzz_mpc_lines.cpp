// libFuzzer harness of the two element-line converters: the input as both
// a comet file and a minor-planet file, converted into comets.xml and read
// back by the catalogue.
#include "comet_catalogue.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "search_index.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void ORQ_CALL fuzz_Quiet(const char *) {}

static bool fuzz_Write(const char *path, const uint8_t *data, size_t size)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    fwrite(data, 1, size, f);
    return fclose(f) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char comets[64], minor[64], out[64];
    if (!comets[0]) {
        g_sys.printHook = fuzz_Quiet;
        fio_Startup(0);
        const int pid = (int)getpid();
        snprintf(comets, sizeof comets, "/tmp/fuzz_mpc_%d_cmt.txt", pid);
        snprintf(minor, sizeof minor, "/tmp/fuzz_mpc_%d_mp.txt", pid);
        snprintf(out, sizeof out, "/tmp/fuzz_mpc_%d.xml", pid);
    }
    if (!fuzz_Write(comets, data, size) || !fuzz_Write(minor, data, size))
        return 0;
    CometCatalogue *c = app_Comets();
    comets_Construct(c);
    if (mpc_WriteElementsFile(out, minor, comets) != 0)
        __builtin_trap();
    fio_UseDisk();
    // Every line, blank or not, is one entry of each form.
    if (size > 0 && c->count < 2)
        __builtin_trap();
    for (OrbitElements *e = c->head; e; e = e->next)
        if (memchr(e->name, '\0', sizeof e->name) == nullptr)
            __builtin_trap();
    comets_Free(c);
    index_Clear(app_SearchIndex());
    return 0;
}
