// Observer locations: the location presets (place, body, date and time, air
// conditions, limiting magnitude, overlay level and display switches), the
// accessors every astronomy routine reads the observer through, and the
// per-user file preset.dat.
#ifndef HALCYRA_LOCATION_PRESET_H
#define HALCYRA_LOCATION_PRESET_H

#include "astro_time.h"
#include "city_database.h"

// Bits of LocationPreset::flags; other bits have no meaning and are kept.
enum LocationPresetFlags : u32 {
    Fahrenheit = 0x1,         // the editor shows degrees Fahrenheit (stored Celsius)
    Millibars = 0x2,          // the editor shows millibars; clear: the mercury unit
    SystemClock = 0x4,        // date, time and zone follow the computer's clock
    CustomCoordinates = 0x8,  // the preset's own coordinates instead of its city's
    Feet = 0x10,              // the editor shows feet (stored metres)
    LightLayer = 0x20,        // the sun clock draws the light of infoBody
    NoShading = 0x40,         // the sun clock draws no day/night shading
    CityDots = 0x80,          // the sun clock marks every place of the planet
    NoDaylightSaving = 0x100, // local time gets no daylight-saving offset
    GmtTimes = 0x200,         // the date and time controls work in GMT
    Locked = 0x400,           // the editor refuses changes to this preset
    Changed = 0x1000,         // the information panel must recompute its events
};

// One observer location. On the 32-bit target the record is the 128-byte
// record of preset.dat; the file code reads and writes it field by field so
// that the native build (8-byte pointers) keeps the same file layout.
struct LocationPreset {
    char name[40];       // NUL-terminated
    i32 cityIndex;       // sorted-table index of the city linked when last saved, -1 none
    u32 flags;           // LocationPresetFlags
    i32 temperature;     // degrees Celsius
    i32 pressure;        // millibars; location_Pressure keeps it in 990..1100
    i32 overlayLevel;    // 0..3
    f32 magnitudeOffset; // 8 minus the limiting magnitude
    u32 reserved;        // kept for the file layout
    TimeRecord dateTime; // the preset's date and time (universal time)
    City *city;          // linked city, or null; 0 in the file
    f32 longitude;       // radians, east positive: custom coordinates or no city
    f32 latitude;        // radians, north positive
    f32 altitude;        // metres
    i32 infoBody;        // body whose events and light the pages show
    i32 planet;          // body the observer stands on; 2 the Earth
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(LocationPreset) == 128, "LocationPreset is the 128-byte file record");
#endif

// Table size and the file's record size.
#define PRESET_CAPACITY 256
#define PRESET_RECORD_SIZE 128
// Language entry of the default preset's name.
#define PRESET_DEFAULT_NAME_ENTRY 76

// What the accessors read of the application: the sun clock page's tables,
// the Planet setting and the clock's notLive flag. The application binds
// them once its page and settings exist; unbound, the accessors read a
// zeroed preset, planet 2 and a live clock.
void location_Bind(LocationTables *tables, const i32 *planetSetting, const i32 *notLive);
LocationTables *location_Tables(void);

// Clamps currentPreset into the table (upper bound first, then 0), stores it
// back and returns that record.
LocationPreset *presets_Current(LocationTables *t);

bool location_IsCustom(void);
f32 location_Longitude(void);    // radians
f32 location_Latitude(void);     // radians
f32 location_Altitude(void);     // metres
f32 location_ZoneMeridian(void); // degrees east; 0 with custom coordinates or no city
bool location_CityOnPlanet(void);
f64 location_Pressure(void);    // millibars, kept in 990..1100 (stored back)
f64 location_Temperature(void); // degrees Celsius
i32 location_OverlayLevel(void);
void location_SetOverlayLevel(i32 level); // above 3 wraps to 0
const char *location_OverlayLevelText(void);
f64 location_LimitingMagnitude(void);
void location_SetLimitingMagnitude(f32 m);
bool location_UsesSystemClock(void);
// The Planet setting as a body index: 2 when it names no body of the table.
i32 location_PlanetSetting(void);
// What the clock reads of the current preset.
void location_ClockLocation(ClockLocation *out);

// Builds the table from preset.dat at path (on the disk), or the default
// preset when the file is missing or unreadable. Needs the cities loaded.
void presets_Load(LocationTables *t, const char *path);
// The first run's form: when path does not exist, preset.dat is first
// extracted from dataArchive into its folder (when the archive has one).
void presets_LoadUser(LocationTables *t, const char *path, WadArchive *dataArchive);
// Writes the table to path through a new file renamed over the old one, so
// a failed save leaves the previous presets; false when nothing was saved.
bool presets_Save(LocationTables *t, const char *path);
// Fills t->presets[0] with the default preset and makes it the only one.
void presets_SetDefault(LocationTables *t);
// Frees the preset table.
void presets_Free(LocationTables *t);

// The record's file layout: 128 bytes, little-endian, city link 0.
void preset_Encode(const LocationPreset *p, u8 out[PRESET_RECORD_SIZE]);
// Reads size (at most 128) bytes of a file record into p (the rest zero).
void preset_Decode(LocationPreset *p, const u8 *in, u32 size);

// Replaces dst by src on the disk (platform file); false on failure.
bool file_Replace(const char *src, const char *dst);

#endif
