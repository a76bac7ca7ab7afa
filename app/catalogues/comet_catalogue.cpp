// The comet and minor-planet catalogue: comets.xml read through the engine's
// XML reader into orbit records, their index items and the per-entry kinds.
#include "comet_catalogue.h"

#include "console.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "search_index.h"
#include "sky_state.h"
#include "system_context.h"
#include "xml.h"

#include <math.h>
#include <string.h>

f64 comets_Epoch = 1.0;

// Whether an entry is open: elements outside "entry" ... "/entry" are
// ignored, and a stray closing tag finishes nothing twice.
static bool s_entryOpen;
// Room of the kinds array while a file is read.
static i32 s_kindsCapacity;

CometCatalogue *app_Comets(void)
{
    static CometCatalogue s_comets;
    return &s_comets;
}

void comets_Construct(CometCatalogue *c)
{
    cat_Construct(c);
    c->head = nullptr;
    c->positions = nullptr;
    c->count = 0;
    c->current = nullptr;
    c->rootSeen = 0;
    c->kinds = nullptr;
}

static i32 ORQ_CALL comets_TagThunk(void *user, char *name) { return comets_OnTag((CometCatalogue *)user, name); }

static i32 ORQ_CALL comets_ElementThunk(void *user, char *name, char *text)
{
    return comets_OnElement((CometCatalogue *)user, name, text);
}

// Records the kind of entry `ordinal`, growing the array by doubling; a
// failed allocation leaves the entry's kind unknown (read as a comet).
static void comets_StoreKind(CometCatalogue *c, i32 ordinal, u8 kind)
{
    if (ordinal >= s_kindsCapacity) {
        i32 capacity = s_kindsCapacity ? s_kindsCapacity * 2 : 64;
        while (capacity <= ordinal)
            capacity *= 2;
        u8 *grown = (u8 *)mem_Alloc((u32)capacity);
        if (!grown)
            return;
        memset(grown, SKY_KIND_COMET, (size_t)capacity);
        if (c->kinds)
            memcpy(grown, c->kinds, (size_t)s_kindsCapacity);
        mem_Free(c->kinds);
        c->kinds = grown;
        s_kindsCapacity = capacity;
    }
    c->kinds[ordinal] = kind;
}

i32 comets_OnTag(CometCatalogue *c, const char *name)
{
    if (!str_ICompare(name, "mpc")) {
        // A root written without attributes counts as the root too.
        c->rootSeen = 1;
    } else if (!str_ICompare(name, "/entry")) {
        OrbitElements *e = c->current;
        if (!e || !s_entryOpen)
            return 0;
        s_entryOpen = false;
        SearchIndex *index = app_SearchIndex();
        // The initialisers clear the name field before they copy into it.
        char name[sizeof e->name];
        memcpy(name, e->name, sizeof name);
        if (e->meanAnomaly != 0.0) {
            orbit_SetMeanElements(e, name, e->node, e->inclination, e->perihelionArg, e->semiMajorAxis, e->eccentricity,
                                  e->meanAnomaly, e->perihelionTime, comets_Epoch, e->magAbs, 0);
            comets_StoreKind(c, e->ordinal, SKY_KIND_MINOR_PLANET);
            index_Add(index, OBJECT_MINOR_PLANET, e->name, e);
        } else {
            orbit_SetPerihelionElements(e, name, e->node, e->inclination, e->perihelionArg, e->perihelionDistance,
                                        e->eccentricity, e->perihelionTime, e->magAbs, comets_Epoch);
            comets_StoreKind(c, e->ordinal, SKY_KIND_COMET);
            index_Add(index, OBJECT_COMET, e->name, e);
        }
    } else if (!str_ICompare(name, "entry")) {
        OrbitElements *e = (OrbitElements *)mem_Alloc(sizeof(OrbitElements));
        if (!e)
            return 0;
        orbit_Construct(e);
        e->ordinal = c->count;
        if (c->current) {
            c->current->next = e;
        } else {
            c->head = e;
            comets_Epoch = 1.0;
        }
        c->current = e;
        e->scale = 1.0;
        e->apparentSize = 0.01;
        c->count += 1;
        s_entryOpen = true;
    }
    return 0;
}

// Year, month and day with fraction of a "T" text as a day count.
static f64 comets_ReadDate(const char *text)
{
    const char *p = text;
    const i32 year = mpc_ToInt(mpc_ReadNumber(p, &p));
    const i32 month = mpc_ToInt(mpc_ReadNumber(p, &p));
    const f64 day = mpc_ReadNumber(p, &p);
    const f64 whole = floor(day);
    return astro_JulianDay(year, month, mpc_ToInt(whole), day - whole) - ASTRO_DAY_COUNT_EPOCH;
}

i32 comets_OnElement(CometCatalogue *c, const char *tag, const char *text)
{
    if (!str_ICompare(tag, "mpc"))
        c->rootSeen = 1;
    OrbitElements *e = c->current;
    if (!c->rootSeen || !e || !s_entryOpen)
        return 0;
    const f64 value = mpc_ReadNumber(text, nullptr);
    if (!str_ICompare(tag, "Name")) {
        char name[COMET_NAME_MAX + 1];
        str_CopyCut(name, text, sizeof name);
        memset(e->name, 0, sizeof e->name);
        memcpy(e->name, name, strlen(name));
    } else if (!str_ICompare(tag, "T")) {
        e->perihelionTime = comets_ReadDate(text);
    } else if (!str_ICompare(tag, "q")) {
        e->perihelionDistance = value;
    } else if (!str_ICompare(tag, "M")) {
        e->meanAnomaly = value * ASTRO_DEGREE;
    } else if (!str_ICompare(tag, "a")) {
        e->semiMajorAxis = value;
    } else if (!str_ICompare(tag, "e")) {
        e->eccentricity = value;
    } else if (!str_ICompare(tag, "Peri")) {
        e->perihelionArg = value * ASTRO_DEGREE;
    } else if (!str_ICompare(tag, "Node")) {
        e->node = value * ASTRO_DEGREE;
    } else if (!str_ICompare(tag, "Incl")) {
        e->inclination = value * ASTRO_DEGREE;
    } else if (!str_ICompare(tag, "Epoch")) {
        comets_Epoch = astro_JulianDay(mpc_ToInt(value), 1, 1, 0.0) - ASTRO_DAY_COUNT_EPOCH;
    } else if (!str_ICompare(tag, "MagG")) {
        e->magAbs = value;
    } else if (!str_ICompare(tag, "MagH")) {
        e->magLinear = value;
    }
    return 0;
}

i32 comets_Load(CometCatalogue *c, const char *path)
{
    if (c->positions)
        return 0;
    c->rootSeen = 0;
    c->count = 0;
    fio_UseDisk();
    u8 *text = nullptr;
    u32 size = 0;
    const i32 r = fio_LoadFile(path, &text, &size);
    fio_UseArchive();
    if (r != 0 || !text)
        return -1;
    if (size == 0) {
        g_sys.memory->Free(text);
        return -1;
    }
    s_entryOpen = false;
    s_kindsCapacity = 0;
    XmlHandler handler = {c, comets_ElementThunk, comets_TagThunk, nullptr};
    xml_Parse(&handler, (char *)text);
    g_sys.memory->Free(text);
    s_entryOpen = false;
    con_Printf(con_Get(), "%d MPCs entries in %s", c->count, path);
    // At least one record, so that an empty file still counts as loaded.
    const u32 records = c->count > 0 ? (u32)c->count : 1u;
    c->positions = (SkyPosition *)mem_Alloc(records * (u32)sizeof(SkyPosition));
    if (c->positions)
        memset(c->positions, 0, records * sizeof(SkyPosition));
    if (s_kindsCapacity < c->count) {
        // A kinds array that could not grow with the list is dropped: the
        // sky state then reads every entry as a comet.
        mem_Free(c->kinds);
        c->kinds = nullptr;
    }
    return 0;
}

void comets_Free(CometCatalogue *c)
{
    SearchIndex *index = app_SearchIndex();
    for (OrbitElements *e = c->head; e;) {
        OrbitElements *next = e->next;
        index_Remove(index, e);
        mem_Free(e);
        e = next;
    }
    c->head = nullptr;
    c->current = nullptr;
    c->count = 0;
    mem_Free(c->positions);
    c->positions = nullptr;
    mem_Free(c->kinds);
    c->kinds = nullptr;
    s_kindsCapacity = 0;
    cat_Release(c);
}
