// The comet and minor-planet catalogue: the per-user comets.xml read into a
// linked list of orbit records, one search-index item per entry (comet or
// minor planet), one sky-position record and one kind per entry for the sky
// state to fill and read.
#ifndef HALCYRA_COMET_CATALOGUE_H
#define HALCYRA_COMET_CATALOGUE_H

#include "astro_coords.h"
#include "astro_orbit.h"
#include "catalogue.h"

// Longest name kept: the orbit record's 32 bytes hold 31 characters and the NUL.
#define COMET_NAME_MAX 31

struct CometCatalogue : Catalogue {
    OrbitElements *head;    // first entry, null when empty
    SkyPosition *positions; // count records, set by comets_Load (null: not loaded)
    i32 count;              // entries in the list
    OrbitElements *current; // entry being read; after reading, the last entry
    i32 rootSeen;           // the root element "mpc" was met
    u8 *kinds;              // count SkyObjectKind values in list order, or null: all comets
};

// The equinox (day count) of the elements being read: 1.0 when a file's
// first entry opens, then the last "Epoch" element met inside an entry.
extern f64 comets_Epoch;

void comets_Construct(CometCatalogue *c);
// Reads the comets.xml at path from the disk; 0 loaded (or already loaded
// since the last comets_Free), -1 when the file is missing or empty.
i32 comets_Load(CometCatalogue *c, const char *path);
// Removes every entry from the search index and frees the list, the
// positions and the kinds; the catalogue can be loaded again.
void comets_Free(CometCatalogue *c);
// The reader's two callbacks (always 0).
i32 comets_OnTag(CometCatalogue *c, const char *name);
i32 comets_OnElement(CometCatalogue *c, const char *tag, const char *text);

// The application's comet catalogue.
CometCatalogue *app_Comets(void);

#endif
