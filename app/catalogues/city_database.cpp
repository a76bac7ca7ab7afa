// The city database: reading location.xml in two passes, the zone rule,
// sorting and de-duplicating, the search-index items and the two look-ups.
#include "city_database.h"

#include "archive.h"
#include "console.h"
#include "fileio.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "search_index.h"
#include "system_context.h"
#include "xml.h"

#include "bodies.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// Builds the sorted table of places from an XML file and answers look-ups on it. locations_Load
// settles whether the disk or the archive supplies the file, then locations_Read parses it twice:
// pass 0 only counts places, pass 1 fills the array sized from that count. LocationParseState
// carries the current planet, country and zone from one element to the next. cities_Sort then
// removes duplicates and feeds the search index. The bodies must be loaded first, since planet
// names are resolved through the body table.
#define CITY_DEGREE 0.017453292519943278
#define CITY_PI 3.14159265358979
#define CITY_TWO_PI 6.28318530717959

f64 util_Floor(f32 x) { return floor((f64)x); }

i32 (*g_locationsMessage)(const char *format, ...) = sys_Message;

static i32 ORQ_CALL locations_ElementThunk(void *user, char *name, char *attributes)
{
    return locations_OnElement((LocationParseState *)user, name, attributes);
}

static i32 ORQ_CALL locations_ReturnZero(void *, char *) { return 0; }

// A missing attribute and an unreadable number both give 0, so callers cannot tell either from a
// real 0.
static f32 attributeNumber(const char *attributes, const char *key)
{
    const char *v = xml_GetAttribute(attributes, key);
    return v ? (f32)atof(v) : 0.0f;
}

i32 locations_OnElement(LocationParseState *s, const char *tag, const char *attributes)
{
    const bool fill = s->pass == 1;
    if (!str_ICompare(tag, "planet")) {
        if (fill) {
            const char *name = xml_GetAttribute(attributes, "name");
            // A name the body table does not hold yields 0 from app_FindBodyIndex, while a missing
            // name yields 2, the value of BODY_EARTH.
            s->planet = name ? app_FindBodyIndex(name) : 2;
        }
    } else if (!str_ICompare(tag, "country")) {
        if (fill) {
            str_CopyCut(s->country, xml_GetAttribute(attributes, "name"), sizeof s->country);
            const char *tz = xml_GetAttribute(attributes, "tz");
            // The zone in hours becomes a meridian in degrees, 15 per hour: tz 5.5 gives 82.5.
            s->zoneMeridian = tz ? (f32)(atof(tz) * 15.0) : CITY_NO_ZONE;
        }
    } else if (!str_ICompare(tag, "place")) {
        // The fill pass writes no more places than the count pass found.
        if (fill && s->counter < s->capacity) {
            City *c = &s->tables->cities[s->counter];
            memset(c, 0, sizeof *c);
            memcpy(c->country, s->country, sizeof c->country);
            c->planet = s->planet;
            str_CopyCut(c->name, xml_GetAttribute(attributes, "name"), sizeof c->name);
            const f32 latitude = attributeNumber(attributes, "lat");
            const f32 longitude = attributeNumber(attributes, "lon");
            c->altitude = attributeNumber(attributes, "alt");
            c->zoneMeridian = s->zoneMeridian;
            // Without a country zone the place takes the 15-degree meridian at or west of it:
            // longitude 29 gives 15, -3.7 gives -15. The meridian stays in degrees, while latitude
            // and longitude are stored in radians.
            if (s->zoneMeridian == CITY_NO_ZONE)
                c->zoneMeridian = (f32)(15.0 * util_Floor((f32)(longitude / 15.0)));
            c->latitude = (f32)(latitude * CITY_DEGREE);
            c->longitude = (f32)(longitude * CITY_DEGREE);
        }
        // Counts in both passes and past the capacity, so the result is the number of places seen,
        // not written.
        s->counter += 1;
    }
    return 0;
}

i32 locations_Parse(LocationTables *t, const char *path, i32 pass, i32 first)
{
    u8 *text = nullptr;
    u32 size = 0;
    if (fio_LoadFile(path, &text, &size) != 0)
        return 0;
    LocationParseState state;
    memset(&state, 0, sizeof state);
    state.tables = t;
    state.pass = pass;
    state.counter = first;
    state.capacity = pass == 1 && t->cities ? t->cityCount : 0;
    state.zoneMeridian = 0.0f;
    state.planet = 2;
    XmlHandler handler = {&state, locations_ElementThunk, locations_ReturnZero, nullptr};
    if (size)
        xml_Parse(&handler, (char *)text);
    g_sys.memory->Free(text);
    return size ? state.counter : 0;
}

// Order of two texts without regard to case. str_ICompare tells equal from
// unequal the same way but returns the difference of the unfolded
// characters, which orders "Lyon" < "Marseille" < "lyon": sorted by it, two
// spellings of one name need not meet, and the duplicate walk would miss
// them. The folded difference gives one consistent order.
static i32 foldedCompare(const char *a, const char *b)
{
    // toupper is undefined for negative values other than EOF, so bytes above 127 must be read as
    // unsigned.
    const u8 *p = (const u8 *)a, *q = (const u8 *)b;
    while (*p && toupper(*p) == toupper(*q))
        ++p, ++q;
    return toupper(*p) - toupper(*q);
}

// Country leads so that the cities of one country stand together, which cities_Sort relies on.
// Planet and coordinates play no part: equal names in one country make a duplicate.
i32 cities_Compare(const City *a, const City *b)
{
    const i32 c = foldedCompare(a->country, b->country);
    return c ? c : foldedCompare(a->name, b->name);
}

static int cities_QsortCompare(const void *a, const void *b)
{
    return cities_Compare((const City *)a, (const City *)b);
}

void cities_Sort(LocationTables *t)
{
    qsort(t->cities, (size_t)t->cityCount, sizeof(City), cities_QsortCompare);
    i32 i = 0;
    while (i < t->cityCount - 1) {
        // After an erase i stays put, so a run of three equal entries shrinks to one. qsort does
        // not promise to keep the order of equals, so the file order does not settle which one
        // survives.
        if (cities_Compare(&t->cities[i], &t->cities[i + 1]) == 0) {
            array_Erase(t->cities, i + 1, sizeof(City), (u32)t->cityCount);
            t->cityCount -= 1;
        } else {
            ++i;
        }
    }
    // The index receives addresses of table entries, so items are added only after erasing has
    // stopped moving them.
    SearchIndex *index = app_SearchIndex();
    for (i32 k = 0; k < t->cityCount; ++k)
        if (k == 0 || str_ICompare(t->cities[k].country, t->cities[k - 1].country))
            index_Add(index, OBJECT_COUNTRY, t->cities[k].country, &t->cities[k]);
    for (i32 k = 0; k < t->cityCount; ++k)
        index_Add(index, OBJECT_CITY, t->cities[k].name, &t->cities[k]);
}

// Compares the bits of the stored radians, so the caller must pass values taken unchanged from a
// city; 0 and -0 differ.
City *cities_FindExact(LocationTables *t, f32 longitude, f32 latitude, i32 planet)
{
    for (i32 i = 0; i < t->cityCount; ++i) {
        City *c = &t->cities[i];
        if (c->planet == planet && !memcmp(&c->latitude, &latitude, 4) && !memcmp(&c->longitude, &longitude, 4))
            return c;
    }
    return nullptr;
}

City *cities_FindNearest(LocationTables *t, f32 longitude, f32 latitude, i32 planet)
{
    f64 lon = longitude;
    // At most one turn is taken off or added: 350 degrees becomes -10.
    if (lon > CITY_PI)
        lon -= CITY_TWO_PI;
    if (lon < -CITY_PI)
        lon += CITY_TWO_PI;
    City *best = nullptr;
    f64 bestDistance = 0.0;
    for (i32 i = 0; i < t->cityCount; ++i) {
        City *c = &t->cities[i];
        if (c->planet != planet)
            continue;
        const f64 dLat = (f64)latitude - c->latitude, dLon = lon - c->longitude;
        const f64 d = dLat * dLat + dLon * dLon;
        if (!best || d < bestDistance)
            best = c, bestDistance = d;
    }
    return best;
}

void locations_Read(LocationTables *t, const char *path)
{
    const i32 n = locations_Parse(t, path, 0, 0);
    con_Printf(con_Get(), "%d locations from %s.", n, path);
    if (n == 0)
        g_locationsMessage("Unable to load location.xml file. Please reinstall the application.");
    // Room for at least one entry is made, so an unreadable file leaves a single zeroed city, not
    // an empty table, unless memory runs out.
    const i32 size = n > 0 ? n : 1;
    cities_Free(t);
    t->cities = (City *)mem_Alloc(sizeof(City) * (u32)size);
    if (t->cities) {
        memset(t->cities, 0, sizeof(City) * (u32)size);
        t->cityCount = size;
        if (n >= 1) {
            // A file that changed between the passes may hold fewer places.
            const i32 filled = locations_Parse(t, path, 1, 0);
            if (filled < t->cityCount)
                t->cityCount = filled > 0 ? filled : 1;
            cities_Sort(t);
        }
    }
}

void locations_Load(LocationTables *t, const char *userPath, WadArchive *dataArchive)
{
    char path[ORQ_MAX_PATH];
    str_CopyCut(path, userPath, sizeof path);
    fio_UseDisk();
    if (!g_diskFileSystem.Exists(path)) {
        char folder[ORQ_MAX_PATH];
        path_Directory(folder, path);
        const u32 extracted = dataArchive ? wad_Extract(dataArchive, "location.xml", folder, nullptr) : 0;
        // After a successful extraction the disk stays current and path is unchanged, so the new
        // copy is read from there; otherwise the file is read straight from the archive.
        if (!extracted) {
            str_CopyCut(path, "location.xml", sizeof path);
            fio_UseArchive();
            if (dataArchive)
                wad_SetCurrent(dataArchive);
        }
    }
    locations_Read(t, path);
    fio_UseArchive();
}

// Leaves null and 0 behind, so a second call does nothing and both look-ups return null.
void cities_Free(LocationTables *t)
{
    if (t->cities)
        mem_Free(t->cities);
    t->cities = nullptr;
    t->cityCount = 0;
}
