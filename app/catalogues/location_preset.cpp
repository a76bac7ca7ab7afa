// Location presets: the accessors of the current preset, the default
// preset, and reading and writing preset.dat.
#include "location_preset.h"

#include "archive.h"
#include "console.h"
#include "bodies.h"
#include "fileio.h"
#include "lang.h"
#include "orq_memory.h"
#include "orq_string.h"
#include "search_index.h"

#include <string.h>

namespace {

// Borrowed pointers, set together by location_Bind and not freed here. Each may be null, so each
// is tested before it is read.
LocationTables *s_tables;
const i32 *s_planetSetting;
const i32 *s_notLive;
LocationPreset s_unbound; // read (and written) when no tables are bound

// Longitude and latitude of the default preset's city search (0 E, 53 N).
const f32 DEFAULT_LONGITUDE = 0.0f;
const f32 DEFAULT_LATITUDE = 0.9250245f;

// Tables that are bound but have no preset storage, as before presets_Load or after presets_Free,
// also fall back to s_unbound, so the accessors built on this need no null test.
LocationPreset *current()
{
    if (!s_tables || !s_tables->presets)
        return &s_unbound;
    return presets_Current(s_tables);
}

// A preset reads its own coordinates with custom coordinates or without a city.
bool ownCoordinates(const LocationPreset *p) { return (p->flags & CustomCoordinates) || !p->city; }

i32 clampInt(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// Shifting the bytes out one by one makes the file little-endian whatever the byte order or
// alignment of the machine.
void putU32(u8 *p, u32 v) { p[0] = (u8)v, p[1] = (u8)(v >> 8), p[2] = (u8)(v >> 16), p[3] = (u8)(v >> 24); }
u32 getU32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
void putF32(u8 *p, f32 v)
{
    u32 u;
    // Copies the bit pattern instead of converting the value, so a float comes back from the file
    // exactly as it was saved; the exact city search in linkCity depends on that.
    memcpy(&u, &v, 4);
    putU32(p, u);
}
f32 getF32(const u8 *p)
{
    const u32 u = getU32(p);
    f32 v;
    memcpy(&v, &u, 4);
    return v;
}

// Brings what the file may hold out of range back to values the pages can
// use: a body index outside the table, and date fields (the month picks a
// language entry, the day a table row).
void sanitise(LocationPreset *p)
{
    // Index 0 is refused for the observer's body, yet it is accepted for infoBody and serves as
    // its fallback.
    if (p->planet == 0 || !bodies_IsIndex(p->planet))
        p->planet = ASTRO_EARTH_INDEX;
    if (!bodies_IsIndex(p->infoBody))
        p->infoBody = 0;
    TimeRecord &t = p->dateTime;
    t.second = clampInt(t.second, 0, 59);
    t.minute = clampInt(t.minute, 0, 59);
    t.hour = clampInt(t.hour, 0, 23);
    t.day = clampInt(t.day, 0, 31); // 0: the zeroed date of the default preset
    // Months count from 0 and years from 1900, so the year limits below are -3000 and 3000,
    // standing for the years -1100 and 4900.
    t.month = clampInt(t.month, 0, 11);
    t.year = clampInt(t.year, -1100 - 1900, 4900 - 1900);
    t.weekday = clampInt(t.weekday, 0, 6);
    t.yearDay = clampInt(t.yearDay, 0, 365);
    t.daylight = clampInt(t.daylight, 0, 1);
    // The 40 name bytes come straight from the file and may lack a terminator; presets_Load passes
    // the name on as a string right after this.
    p->name[sizeof p->name - 1] = 0;
}

// Links the city the record was saved with, else the nearest one of the
// observer's planet.
void linkCity(LocationTables *t, LocationPreset *p)
{
    // The saved cityIndex is not consulted. The exact match works because presets_Save copies the
    // linked city's coordinates into the record. The link can stay null, and the preset then reads
    // its own coordinates.
    p->city = cities_FindExact(t, p->longitude, p->latitude, p->planet);
    if (!p->city)
        p->city = cities_FindNearest(t, p->longitude, p->latitude, location_PlanetSetting());
}

// The table has its full size from the start and is reused by a later load, so records do not move
// while search items and callers hold pointers to them.
bool allocate(LocationTables *t)
{
    if (!t->presets)
        t->presets = (LocationPreset *)mem_Alloc(sizeof(LocationPreset) * PRESET_CAPACITY);
    if (!t->presets)
        return false;
    memset(t->presets, 0, sizeof(LocationPreset) * PRESET_CAPACITY);
    return true;
}

} // namespace

void location_Bind(LocationTables *tables, const i32 *planetSetting, const i32 *notLive)
{
    s_tables = tables;
    s_planetSetting = planetSetting;
    s_notLive = notLive;
}

LocationTables *location_Tables(void) { return s_tables; }

// The order of the two tests matters for an empty table: with presetCount 0 and currentPreset 5,
// the first gives -1 and the second 0, so record 0 is returned. t->presets must not be null.
LocationPreset *presets_Current(LocationTables *t)
{
    if (t->currentPreset > t->presetCount - 1)
        t->currentPreset = t->presetCount - 1;
    if (t->currentPreset < 0)
        t->currentPreset = 0;
    return &t->presets[t->currentPreset];
}

bool location_IsCustom(void) { return (current()->flags & CustomCoordinates) != 0; }

f32 location_Longitude(void)
{
    const LocationPreset *p = current();
    return ownCoordinates(p) ? p->longitude : p->city->longitude;
}

f32 location_Latitude(void)
{
    const LocationPreset *p = current();
    return ownCoordinates(p) ? p->latitude : p->city->latitude;
}

f32 location_Altitude(void)
{
    const LocationPreset *p = current();
    return ownCoordinates(p) ? p->altitude : p->city->altitude;
}

f32 location_ZoneMeridian(void)
{
    const LocationPreset *p = current();
    return ownCoordinates(p) ? 0.0f : p->city->zoneMeridian;
}

bool location_CityOnPlanet(void)
{
    const LocationPreset *p = current();
    if (!p->city)
        return false;
    const i32 planet = location_PlanetSetting();
    // A city whose body index is 0 counts as lying on the Earth.
    if (p->city->planet == 0)
        return planet == ASTRO_EARTH_INDEX;
    return p->city->planet == planet;
}

// Reading corrects the stored value as well: a zeroed preset holds 0, so the first call changes it
// to 990 and returns that.
f64 location_Pressure(void)
{
    LocationPreset *p = current();
    if (p->pressure < 990)
        p->pressure = 990;
    if (p->pressure > 1100)
        p->pressure = 1100;
    return p->pressure;
}

f64 location_Temperature(void) { return current()->temperature; }

i32 location_OverlayLevel(void) { return current()->overlayLevel; }

// The wrap lets a caller step through the levels by passing the present level plus one: 3 gives 4,
// which is stored as 0.
void location_SetOverlayLevel(i32 level) { current()->overlayLevel = level > 3 ? 0 : level; }

const char *location_OverlayLevelText(void)
{
    switch (current()->overlayLevel) {
    case 0: return "OFF";
    case 2: return "+2";
    case 3: return "+3";
    // Serves level 1 and also any value outside 0..3.
    default: return "+1";
    }
}

// The record stores the distance below 8, so a zeroed preset has the limit 8.0 and an offset of
// 1.5 gives 6.5.
f64 location_LimitingMagnitude(void) { return 8.0 - current()->magnitudeOffset; }

void location_SetLimitingMagnitude(f32 m) { current()->magnitudeOffset = (f32)(8.0 - m); }

// Either the preset's own flag or a nonzero notLive value is enough; without a bound notLive the
// flag alone decides.
bool location_UsesSystemClock(void) { return (current()->flags & SystemClock) || (s_notLive && *s_notLive); }

i32 location_PlanetSetting(void)
{
    const i32 planet = s_planetSetting ? *s_planetSetting : ASTRO_EARTH_INDEX;
    return bodies_IsIndex(planet) ? planet : ASTRO_EARTH_INDEX;
}

// dateTime points into the preset itself, not at a copy: it follows later edits and must not be
// used after presets_Free.
void location_ClockLocation(ClockLocation *out)
{
    LocationPreset *p = current();
    out->presetFlags = p->flags;
    out->zoneMeridian = location_ZoneMeridian();
    out->dateTime = &p->dateTime;
}

void preset_Encode(const LocationPreset *p, u8 out[PRESET_RECORD_SIZE])
{
    memset(out, 0, PRESET_RECORD_SIZE);
    memcpy(out, p->name, sizeof p->name);
    putU32(out + 40, (u32)p->cityIndex);
    putU32(out + 44, p->flags);
    putU32(out + 48, (u32)p->temperature);
    putU32(out + 52, (u32)p->pressure);
    putU32(out + 56, (u32)p->overlayLevel);
    putF32(out + 60, p->magnitudeOffset);
    putU32(out + 64, p->reserved);
    // Treats the date record as nine consecutive i32 values beginning with second; they fill bytes
    // 68 to 103, just short of the city link. TimeRecord must keep that layout.
    const i32 *time = &p->dateTime.second;
    for (int i = 0; i < 9; ++i)
        putU32(out + 68 + 4 * i, (u32)time[i]);
    // 104: the city link has no meaning in the file.
    putF32(out + 108, p->longitude);
    putF32(out + 112, p->latitude);
    putF32(out + 116, p->altitude);
    putU32(out + 120, (u32)p->infoBody);
    putU32(out + 124, (u32)p->planet);
}

// The padded local copy lets every field be read at its fixed offset even when size is short. The
// city link is left null and the values unchecked; presets_Load follows with sanitise and
// linkCity.
void preset_Decode(LocationPreset *p, const u8 *in, u32 size)
{
    u8 record[PRESET_RECORD_SIZE];
    memset(record, 0, sizeof record);
    memcpy(record, in, size < PRESET_RECORD_SIZE ? size : PRESET_RECORD_SIZE);
    memset(p, 0, sizeof *p);
    memcpy(p->name, record, sizeof p->name);
    p->cityIndex = (i32)getU32(record + 40);
    p->flags = getU32(record + 44);
    p->temperature = (i32)getU32(record + 48);
    p->pressure = (i32)getU32(record + 52);
    p->overlayLevel = (i32)getU32(record + 56);
    p->magnitudeOffset = getF32(record + 60);
    p->reserved = getU32(record + 64);
    i32 *time = &p->dateTime.second;
    for (int i = 0; i < 9; ++i)
        time[i] = (i32)getU32(record + 68 + 4 * i);
    p->longitude = getF32(record + 108);
    p->latitude = getF32(record + 112);
    p->altitude = getF32(record + 116);
    p->infoBody = (i32)getU32(record + 120);
    p->planet = (i32)getU32(record + 124);
}

// Needs preset storage and loaded cities. When the planet has no city, the link stays null and the
// zeroed coordinates apply.
void presets_SetDefault(LocationTables *t)
{
    LocationPreset *p = &t->presets[0];
    memset(p, 0, sizeof *p);
    p->flags = SystemClock;
    p->pressure = 1013;
    p->temperature = 20;
    p->planet = location_PlanetSetting();
    p->city = cities_FindNearest(t, DEFAULT_LONGITUDE, DEFAULT_LATITUDE, p->planet);
    str_CopyCut(p->name, lang_Text(PRESET_DEFAULT_NAME_ENTRY), sizeof p->name);
    t->presetCount = 1;
    t->currentPreset = 0;
}

void presets_Load(LocationTables *t, const char *path)
{
    // Without storage the count is zero and the accessors read the unbound preset.
    if (!allocate(t)) {
        t->presetCount = 0;
        t->currentPreset = 0;
        return;
    }
    FileSystemDriver &disk = g_diskFileSystem;
    const FileHandle f = disk.Open(path, "rb");
    u8 word[4];
    // The first word alone decides whether the file counts as readable. If the count or the index
    // after it is missing, that value stays 0.
    bool readable = f && disk.Read(word, 4, 1, f) == 1;
    if (readable) {
        const u32 recordSize = getU32(word);
        i32 count = 0, currentIndex = 0;
        if (disk.Read(word, 4, 1, f) == 1)
            count = (i32)getU32(word);
        if (disk.Read(word, 4, 1, f) == 1)
            currentIndex = (i32)getU32(word);
        if (count < 0)
            count = 0;
        if (count > PRESET_CAPACITY)
            count = PRESET_CAPACITY;
        // A record larger than ours is read in part and the rest skipped;
        // missing bytes at the end of the file stay zero.
        const u32 keep = recordSize < PRESET_RECORD_SIZE ? recordSize : PRESET_RECORD_SIZE;
        for (i32 i = 0; i < count; ++i) {
            u8 record[PRESET_RECORD_SIZE];
            memset(record, 0, sizeof record);
            if (keep)
                disk.Read(record, 1, keep, f);
            // With a record size of 136, 128 bytes are kept and 8 skipped; with 100, all 100 are
            // kept and nothing is skipped.
            if (recordSize > keep)
                disk.Seek(f, (i32)(recordSize - keep), 1);
            LocationPreset *p = &t->presets[i];
            preset_Decode(p, record, keep);
            // The order is needed: linkCity searches by the corrected planet, and the index item
            // takes the name once it is terminated.
            sanitise(p);
            linkCity(t, p);
            index_Add(app_SearchIndex(), OBJECT_PRESET, p->name, p);
        }
        t->presetCount = count;
        // Stored as read; presets_Current brings it into range at the next use.
        t->currentPreset = currentIndex;
    }
    if (f)
        disk.Close(f);
    if (!readable)
        presets_SetDefault(t);
    con_Printf(con_Get(), "%d presets read from %s.", t->presetCount, path);
}

void presets_LoadUser(LocationTables *t, const char *path, WadArchive *dataArchive)
{
    // Extraction happens only when no file exists, so a user's saved presets are not overwritten.
    // If nothing is extracted, presets_Load falls back to the default preset.
    if (dataArchive && !g_diskFileSystem.Exists(path)) {
        char folder[ORQ_MAX_PATH];
        path_Directory(folder, path);
        wad_Extract(dataArchive, "preset.dat", folder, nullptr);
    }
    presets_Load(t, path);
}

bool presets_Save(LocationTables *t, const char *path)
{
    if (!t->presets)
        return false;
    char temporary[ORQ_MAX_PATH];
    // Five more bytes are needed: four for ".new" and one for the terminator.
    if (strlen(path) + 5 > sizeof temporary)
        return false;
    strcpy(temporary, path);
    strcat(temporary, ".new");
    FileSystemDriver &disk = g_diskFileSystem;
    const FileHandle f = disk.Open(temporary, "wb");
    if (!f)
        return false;
    const i32 count = clampInt(t->presetCount, 0, PRESET_CAPACITY);
    for (i32 i = 0; i < count; ++i) {
        LocationPreset *p = &t->presets[i];
        // Refreshes the record from its city so that the next load finds the same place by exact
        // coordinates. Custom coordinates are left as they are.
        if (!(p->flags & CustomCoordinates) && p->city) {
            p->latitude = p->city->latitude;
            p->longitude = p->city->longitude;
            p->altitude = p->city->altitude;
        }
        // The pointer difference is an index only while the city lies in t->cities, so save before
        // the city table is freed or rebuilt.
        p->cityIndex = p->city ? (i32)(p->city - t->cities) : -1;
    }
    u8 header[12];
    putU32(header, PRESET_RECORD_SIZE);
    putU32(header + 4, (u32)count);
    putU32(header + 8, (u32)t->currentPreset);
    bool ok = disk.Write(header, sizeof header, 1, f) == 1;
    for (i32 i = 0; ok && i < count; ++i) {
        u8 record[PRESET_RECORD_SIZE];
        preset_Encode(&t->presets[i], record);
        ok = disk.Write(record, sizeof record, 1, f) == 1;
    }
    // Flush stands first in the expression so that it runs even after a failed write; its own
    // failure also rejects the new file.
    ok = disk.Flush(f) == 0 && ok;
    // The file is closed before the replacement because Windows normally refuses to rename a file
    // that is still open.
    disk.Close(f);
    if (!ok || !file_Replace(temporary, path)) {
        disk.Remove(temporary);
        return false;
    }
    return true;
}

// Afterwards the accessors read the unbound preset, and pointers into the old table are no longer
// valid.
void presets_Free(LocationTables *t)
{
    if (t->presets)
        mem_Free(t->presets);
    t->presets = nullptr;
    t->presetCount = 0;
    t->currentPreset = 0;
}
