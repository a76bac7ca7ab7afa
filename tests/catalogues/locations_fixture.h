// Shared set-up of the location tests: a body table of named stand-in
// bodies, location.xml texts and preset.dat files built field by field.
#ifndef LOCATIONS_FIXTURE_H
#define LOCATIONS_FIXTURE_H

#include "bodies.h"
#include "location_preset.h"
#include "test_files.h"

#include <string>

// Fills the body table with count zeroed bodies named Sun, Mercury, Earth,
// Mars, ... (index 2 the Earth); frees them with fixture_ClearBodies.
void fixture_SetBodies(i32 count);
void fixture_ClearBodies(void);

// A preset.dat: header with the given record size, count and current index,
// then the records' bytes as given.
Bytes fixture_PresetFile(u32 recordSize, i32 count, i32 current, const Bytes &records);
// The 128-byte file record of p.
Bytes fixture_PresetRecord(const LocationPreset &p);

// Loads an XML text as the city table through the program's loader (the
// file is written to a scratch folder first).
void fixture_LoadCities(LocationTables *t, const std::string &xml);

#endif
