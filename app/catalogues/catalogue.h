// The common base of the sky catalogues (stars, deep sky, comets): a point
// cloud with each entry's equatorial direction and base colour, the sky
// frame (+x the north point of the horizon, +y the zenith, +z the east
// point), the equatorial-to-horizontal conversion and screen picking.
#ifndef HALCYRA_CATALOGUE_H
#define HALCYRA_CATALOGUE_H

#include "stars.h"

struct Catalogue {
    StarField field;      // the points: positions, colours, sizes, projection and drawing
    f32 (*vectors)[4];    // equatorial unit vector per entry (x = cos d cos a, y = cos d sin a, z = sin d, w = 0)
    u8 (*baseColours)[4]; // full-brightness colour per entry (stars only; else null)
};

void cat_Construct(Catalogue *cat);
// The field's orientation as three rows of four floats (the first twelve of
// its matrix): row r dotted with a direction gives component r.
f32 (*cat_Matrix(Catalogue *cat))[4];
// Frees the vectors, the base colours and the field's arrays; the catalogue
// can be loaded again.
void cat_Release(Catalogue *cat);
// The number of entries drawn now.
i32 cat_Count(const Catalogue *cat);
// Drawn index to entry index: the identity (drawn entries lead the arrays).
i32 cat_EntryId(const Catalogue *cat, i32 index);
// index when 0 <= index < drawn count, else -1.
i32 cat_CheckIndex(const Catalogue *cat, i32 index);
// Altitude and azimuth (radians) of a right ascension and declination for a
// local sidereal angle and latitude. The azimuth written is the azimuth from
// north through east plus a quarter turn; callers subtract pi/2. Always 0.
i32 cat_EquatorialToHorizontal(f64 ra, f64 dec, f64 siderealAngle, f64 longitude, f64 latitude, f64 *altitude,
                               f64 *azimuth);
// scale times the matrix that takes an equatorial unit vector into the sky frame.
void cat_SkyOrientation(f32 m[3][4], f64 siderealAngle, f64 longitude, f64 latitude, f32 scale);
// Post-multiply a 3 x 4 matrix by a rotation in the (x, z), (y, z) or (x, y) columns.
void cat_RotateY(f32 m[3][4], f32 angle);
void cat_RotateX(f32 m[3][4], f32 angle);
void cat_RotateZ(f32 m[3][4], f32 angle);
// The drawn entry on screen nearest to (x, y) and closer than 8 pixels, or -1.
i32 cat_PickNearest(const Catalogue *cat, i32 x, i32 y);
// Allocates the vectors (16 bytes each, aligned) and fills them from the
// right ascension and declination found at raOffset and raOffset + 4 of each
// of count records of recordSize bytes; false when the allocation fails.
bool cat_BuildVectors(Catalogue *cat, const u8 *records, i32 count, u32 recordSize, u32 raOffset);

// Reads a catalogue file of count records of recordSize bytes into a block
// from mem_Alloc and creates the field's arrays for them; null with *count 0
// (and nothing kept) when the file is missing, cannot hold what it declares
// or memory runs out.
void *cat_LoadRecords(Catalogue *cat, const char *path, u32 recordSize, i32 *count);

// A catalogue file: a 12-byte header, an i32 count and count records. Opens
// the file through the current file system and reads the count; the file's
// size must hold count records of recordSize bytes after the header (plus
// extraBytes). Returns the open handle with *count set, or 0 (nothing to
// load: missing, short, negative or oversized count).
uintptr_t catfile_Open(const char *path, i32 *count, u32 recordSize, u32 extraBytes);
// Reads bytes from the file; false on a short read.
bool catfile_Read(uintptr_t file, void *buffer, u32 bytes);
// The bytes left in the file after the current position.
u32 catfile_Remaining(uintptr_t file);
void catfile_Close(uintptr_t file);

#endif
