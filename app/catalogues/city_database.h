// The city database: the named places of location.xml that a location
// preset links to, sorted by country and name, registered in the search
// index and searched by exact coordinates and by proximity.
#ifndef HALCYRA_CITY_DATABASE_H
#define HALCYRA_CITY_DATABASE_H

#include "orq_types.h"

struct WadArchive;

// One place of the database (in memory only).
struct City {
    char name[32];    // at most 31 characters, NUL-terminated
    char country[32]; // at most 31 characters; empty before the first country element
    f32 latitude;     // radians, north positive
    f32 longitude;    // radians, east positive
    f32 altitude;     // metres
    f32 zoneMeridian; // degrees east of the place's time zone (15 per hour from GMT)
    i32 planet;       // body-table index of the body it lies on; 2 the Earth
};

struct LocationPreset;

// The sun clock page's tables of places and presets (the page embeds this
// record; the location accessors read the one bound by location_Bind).
struct LocationTables {
    City *cities;            // cityCount sorted records; at least one after locations_Load
    LocationPreset *presets; // storage for PRESET_CAPACITY records
    i32 currentPreset;       // any value between uses; clamped by presets_Current
    i32 presetCount;         // 0..PRESET_CAPACITY
    i32 cityCount;
};

// The zone meridian of a country without a time zone: the places then get
// the meridian of their longitude's 15-degree band.
#define CITY_NO_ZONE 1000.0f

// The state of one reading pass over location.xml.
struct LocationParseState {
    LocationTables *tables;
    i32 pass;         // 0 count, 1 fill
    i32 counter;      // places seen so far
    i32 capacity;     // records the fill pass may write (the count pass's result)
    f32 zoneMeridian; // degrees; CITY_NO_ZONE: the current country has no time zone
    i32 planet;       // current body index
    char country[32]; // current country name
};

// Reads the per-user location.xml at userPath; when it does not exist, first
// extracts location.xml from dataArchive into its folder, and when nothing
// could be extracted reads it from the archive itself. Builds the sorted
// table (one zeroed place when the file yields none) and registers it in the
// search index. Leaves the archive file system current.
void locations_Load(LocationTables *t, const char *userPath, WadArchive *dataArchive);
// Builds the table from the file through the current file system: the
// count pass, the table, the fill pass, the sort and the index items.
void locations_Read(LocationTables *t, const char *path);
// One pass over the file through the current file system; the number of
// place elements seen (0 when the file is missing or empty). The fill pass
// writes at most t->cityCount records.
i32 locations_Parse(LocationTables *t, const char *path, i32 pass, i32 first);
i32 locations_OnElement(LocationParseState *s, const char *tag, const char *attributes);
// Sorts by country and name without regard to case, drops records of equal
// country and name, and adds the country and city items to the search index.
void cities_Sort(LocationTables *t);
i32 cities_Compare(const City *a, const City *b);
// The first place of that planet at exactly these coordinates, or null.
City *cities_FindExact(LocationTables *t, f32 longitude, f32 latitude, i32 planet);
// The nearest place of that planet (flat distance in radians; the first of
// equally near ones), or null when the planet has none.
City *cities_FindNearest(LocationTables *t, f32 longitude, f32 latitude, i32 planet);
// Frees the city table.
void cities_Free(LocationTables *t);
f64 util_Floor(f32 x);

// The information box of an unreadable database: sys_Message; tests may
// point it at a stand-in.
extern i32 (*g_locationsMessage)(const char *format, ...);

#endif
