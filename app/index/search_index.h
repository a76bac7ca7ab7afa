// The search index: every selectable object of the planetarium (bodies,
// stars, constellations, deep-sky objects, comets, places, presets, menu
// entries) as one list of items, each tied to the first category of its
// kind. The list widget shows it; the loaders fill it.
#ifndef HALCYRA_SEARCH_INDEX_H
#define HALCYRA_SEARCH_INDEX_H

#include "orq_types.h"

// The kinds of indexed object.
enum ObjectKind : i32 {
    OBJECT_BODY = 1, // solar-system body
    OBJECT_MOON = 2, // body that orbits another body
    OBJECT_MINOR_PLANET = 3,
    OBJECT_DEEP_SKY = 4,
    OBJECT_COMET = 5,
    OBJECT_CITY = 6, // place of the city database
    OBJECT_COUNTRY = 7,
    OBJECT_STAR = 8,
    OBJECT_CONSTELLATION = 9,
    OBJECT_PRESET = 10,     // location preset
    OBJECT_MENU_ENTRY = 11, // main-menu entry
};

struct IndexCategory {
    IndexCategory *next; // null at the end
    const char *name;    // display name, not copied (may be null: shown as empty)
    i32 kind;            // ObjectKind
};

struct IndexItem {
    IndexItem *next;         // null at the end
    const char *name;        // display name, not copied (null counts as empty)
    IndexCategory *category; // first category of the kind when added, or null
    void *data;              // the object the item stands for; the key of removal
    i32 ordinal;             // 0 in an empty list, else the last item's + 1; never renumbered
};

struct SearchIndex {
    char searchText[256]; // the search field; empty means no search
    IndexItem *firstItem;
    IndexCategory *firstCategory;
    IndexItem *lastItem;         // meaningful while firstItem is set
    IndexCategory *lastCategory; // meaningful while firstCategory is set
};

// Empties the record without freeing (for a new, zeroed or stale record).
void index_Init(SearchIndex *index);
// Appends a category; null when the allocation fails.
IndexCategory *index_AddCategory(SearchIndex *index, i32 kind, const char *name);
// Appends an item with the next ordinal, tied to the first category of its
// kind; null when the allocation fails.
IndexItem *index_Add(SearchIndex *index, i32 kind, const char *name, void *data);
// Unlinks and frees the first item whose data is the pointer; false when
// none has it.
bool index_Remove(SearchIndex *index, void *data);
// Frees every item and category.
void index_Clear(SearchIndex *index);
// The ordinal of the last item, 0 when the index is empty.
i32 index_LastOrdinal(const SearchIndex *index);
// The item's name, "" for a null one (a language entry the file lacked).
const char *index_ItemName(const IndexItem *item);
// True when the search text occurs in the item's name regardless of case;
// a null or empty name never matches.
bool index_Matches(const IndexItem *item, const char *searchText);
// Number of items (walks the list).
i32 index_Count(const SearchIndex *index);

// The application's search index, which every loader fills.
SearchIndex *app_SearchIndex(void);

#endif
