// The deep-sky catalogue: nebulae, clusters and galaxies of data/nebula.dat
// as one grey point each, with their Messier numbers; all are drawn.
#ifndef HALCYRA_NEBULA_CATALOGUE_H
#define HALCYRA_NEBULA_CATALOGUE_H

#include "catalogue.h"

// One object as stored in the file and kept in memory (36 bytes).
struct NebulaRecord {
    char name[15];  // NUL-padded (the search name)
    u8 terminator;  // cleared after loading, so the name always ends
    f32 ra;         // radians, J2000
    f32 dec;        // radians, J2000
    i32 messier;    // Messier number, 0 for none
    u8 reserved[8]; // loaded, never read
};
static_assert(sizeof(NebulaRecord) == 36, "deep-sky record size");

struct NebulaCatalogue {
    Catalogue base;
    NebulaRecord *records;
    i32 count;
};

void nebula_Construct(NebulaCatalogue *nc);
// Reads the file: nothing when it cannot be opened or cannot hold the
// records it declares.
void nebula_Load(NebulaCatalogue *nc, const char *path);
void nebula_Release(NebulaCatalogue *nc);
const NebulaRecord *nebula_GetRecord(const NebulaCatalogue *nc, i32 i);
f32 nebula_RightAscension(const NebulaCatalogue *nc, i32 i);
f32 nebula_Declination(const NebulaCatalogue *nc, i32 i);
i32 nebula_Messier(const NebulaCatalogue *nc, i32 i);
// All objects drawn, oriented to the sky at scale 40 (inside the star shell).
void nebula_SetSkyOrientation(NebulaCatalogue *nc, f64 siderealAngle, f64 longitude, f64 latitude, u32 skyLevel);
// For the planet view: fixed depth, the uniform scale of the far plane.
void nebula_SetFarField(NebulaCatalogue *nc, f32 farDistance);

#endif
