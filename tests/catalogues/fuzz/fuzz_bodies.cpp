// libFuzzer harness of the body-file reader: entries committed into the
// table with their meshes, then placed and turned at a few days.
#include "bodies.h"
#include "fuzz_fs.h"
#include "render_system.h"
#include "search_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (fuzzfs_Start())
        renderSystem_Init();
    fuzzfs_Serve(data, size);
    bodies_ParseFile("data/bodies.xml", false);
    BodyTable *t = bodies_Table();
    if (t->bodyCount > BODY_CAPACITY)
        __builtin_trap();
    static const f64 days[] = {-36525.0, 1.0, 9000.5};
    for (i32 i = 0; i < t->bodyCount; ++i)
        for (f64 day : days) {
            body_UpdatePosition(t->bodies[i], day, 0.0, 0.0, 0.0);
            if (t->bodies[i]->parent && t->bodies[i]->parentIndex >= i)
                __builtin_trap();
        }
    bodies_Release();
    index_Clear(app_SearchIndex());
    return 0;
}
