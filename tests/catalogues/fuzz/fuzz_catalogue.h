// Shared set-up of the catalogue-reader fuzzers: the input is served by the
// fuzz file system under every name; the loaders' results are exercised
// with the limits, the figure lines and the centres, then released.
#ifndef FUZZ_CATALOGUE_H
#define FUZZ_CATALOGUE_H

#include "fuzz_fs.h"
#include "nebula_catalogue.h"
#include "search_index.h"
#include "star_catalogue.h"

static i32 fuzz_LineSink(const f32 a[4], const f32 b[4], const u32 *, const u32 *)
{
    volatile f32 sink = a[0] + b[1];
    (void)sink;
    return 1;
}

static void fuzz_Start(void)
{
    if (fuzzfs_Start())
        constel_SetLineSink(fuzz_LineSink);
}

// Draws everything a star catalogue holds once, at two limits.
static void fuzz_UseStars(StarCatalogue *sc)
{
    starcat_SetLimit(sc, 8.0f);
    for (i32 i = 0; i < sc->base.field.total; ++i)
        sc->base.field.eye[i][2] = -5.0f;
    constel_QueueLines(sc);
    if (sc->centres)
        constel_ProjectCentres(sc);
    starcat_SetLimit(sc, -1.0f);
    constel_QueueLines(sc);
    for (i32 i = 0; i < sc->starCount; ++i) {
        volatile char c = starcat_GetRecord(sc, i)->name[14];
        (void)c;
    }
}

#endif
