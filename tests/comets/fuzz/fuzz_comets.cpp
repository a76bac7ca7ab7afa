// libFuzzer harness of the comets.xml reader: the entries, their forms and
// index items, the positions and kinds, and the free.
#include "comet_catalogue.h"
#include "fileio.h"
#include "orq_log.h"
#include "search_index.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

// Each input passes through a temporary file into the shared catalogue, whose list is checked and
// freed before the next input; a broken rule traps.
static void ORQ_CALL fuzz_Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static char path[64];
    // Empty only on the first call, so setup runs once per process.
    if (!path[0]) {
        g_sys.printHook = fuzz_Quiet;
        fio_Startup(0);
        snprintf(path, sizeof path, "/tmp/fuzz_comets_%d.xml", (int)getpid());
    }
    FILE *f = fopen(path, "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    CometCatalogue *c = app_Comets();
    comets_Construct(c);
    const i32 r = comets_Load(c, path);
    if (r == 0 && !c->positions)
        __builtin_trap();
    i32 n = 0;
    // Runs after a failed load too: ordinals must count from 0 in list order.
    for (OrbitElements *e = c->head; e; e = e->next, ++n) {
        if (memchr(e->name, '\0', sizeof e->name) == nullptr || e->ordinal != n)
            __builtin_trap();
    }
    if (n != c->count)
        __builtin_trap();
    comets_Free(c);
    // Items left here would point at freed entries.
    if (index_Count(app_SearchIndex()) != 0)
        __builtin_trap();
    return 0;
}
