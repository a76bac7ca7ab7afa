// What the texture files of the 3D core share among themselves: the slot
// record of a material, the installed driver, reports, the material strip
// after a failed load, the fast reciprocal square root and cache entry
// bookkeeping.
#ifndef ORQ_TEXTURE_INTERNAL_H
#define ORQ_TEXTURE_INTERNAL_H

#include "memory_interface.h"
#include "texture.h"

// The record of slot flags & 7 (1 to 6) of m, or null.
TextureRecord *texture_SlotRecord(Material *m, u32 flags);
// The installed renderer driver, or null.
RenderDriver *texture_Driver(void);
// Sends (3, text copied into the report buffer, code, 0) to the engine callback.
void texture_Report(const char *text, i32 code);
// After a failed load: loadWarnings 0x1 | 0x2, and the material loses its
// texture count, coordinate generation and option mode so it draws untextured.
void texture_StripMaterial(Material *m);
// Blend class 2 for a material whose texture carries alpha (only from class 0).
void texture_MarkAlpha(Material *m);
// Frees a cache entry without releasing what it holds.
void texture_DropEntry(ResourceEntry *entry);

#endif
