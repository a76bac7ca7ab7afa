// The deep-sky catalogue's loader and its two orientations.
#include "nebula_catalogue.h"

#include "orq_memory.h"
#include "memory_interface.h"
#include "search_index.h"

#include <string.h>

// Loads deep-sky records from a file, gives each a grey point in the base catalogue's star field
// and enters its name in the search index. Construct must come first, then Load, then one of the
// two orientation calls, which set the matrix and the number of points drawn. The index receives
// pointers into the record array, so that array must stay in place while they are used.
void nebula_Construct(NebulaCatalogue *nc)
{
    cat_Construct(&nc->base);
    nc->records = nullptr;
    nc->count = 0;
}

void nebula_Load(NebulaCatalogue *nc, const char *path)
{
    i32 n = 0;
    nc->records = (NebulaRecord *)cat_LoadRecords(&nc->base, path, sizeof(NebulaRecord), &n);
    if (!nc->records)
        return;
    if (!cat_BuildVectors(&nc->base, (const u8 *)nc->records, n, sizeof(NebulaRecord), 16)) {
        nebula_Release(nc);
        return;
    }
    // Set only after the vectors are built, so a failed load leaves the count at 0.
    nc->count = n;
    StarField &field = nc->base.field;
    SearchIndex *index = app_SearchIndex();
    for (i32 i = 0; i < n; ++i) {
        const u8 grey[4] = {64, 64, 64, 255};
        memcpy(field.colours[i], grey, 4);
        field.sizes[i] = 4.0f;
        // Cleared before the name is indexed, because a name filling all 15 bytes has no other
        // terminator.
        nc->records[i].terminator = 0;
        index_Add(index, OBJECT_DEEP_SKY, nc->records[i].name, &nc->records[i]);
    }
    memcpy(field.positions, nc->base.vectors, 16 * (u32)n);
}

void nebula_Release(NebulaCatalogue *nc)
{
    mem_Free(nc->records);
    nc->records = nullptr;
    nc->count = 0;
    cat_Release(&nc->base);
}

const NebulaRecord *nebula_GetRecord(const NebulaCatalogue *nc, i32 i) { return &nc->records[i]; }
f32 nebula_RightAscension(const NebulaCatalogue *nc, i32 i) { return nc->records[i].ra; }
f32 nebula_Declination(const NebulaCatalogue *nc, i32 i) { return nc->records[i].dec; }
i32 nebula_Messier(const NebulaCatalogue *nc, i32 i) { return nc->records[i].messier; }

void nebula_SetSkyOrientation(NebulaCatalogue *nc, f64 siderealAngle, f64 longitude, f64 latitude, u32)
{
    nc->base.field.total = nc->count;
    cat_SkyOrientation(cat_Matrix(&nc->base), siderealAngle, longitude, latitude, 40.0f);
}

void nebula_SetFarField(NebulaCatalogue *nc, f32 f)
{
    StarField &field = nc->base.field;
    field.flatDepth = 1;
    // Clearing the matrix removes what an earlier sky orientation left; only the three diagonal
    // scales are then set.
    memset(field.matrix, 0, sizeof field.matrix);
    field.matrix[0] = field.matrix[5] = field.matrix[10] = f;
    field.total = nc->count;
}
