// The bright-star catalogue and the constellation figures: star records
// from data/sktstars.dat with colours from their spectral class and sizes
// from their magnitude, the figures of data/constel.dat drawn as screen
// lines, their centres, and the limiting magnitude that decides how many
// stars are drawn.
#ifndef HALCYRA_STAR_CATALOGUE_H
#define HALCYRA_STAR_CATALOGUE_H

#include "catalogue.h"

// One star as stored in the file and kept in memory (32 bytes).
struct StarRecord {
    char name[15]; // NUL-padded; always terminated in memory (byte 15 is cleared)
    char spectral; // class letter in the file; 0 once loaded
    f32 ra;        // radians, J2000
    f32 dec;       // radians, J2000
    f32 distance;  // light years; 0 unknown
    f32 magnitude; // visual
};
static_assert(sizeof(StarRecord) == 32, "star record size");

// Constellation segment: two star indices (0xFFFF marks a missing end).
struct StarSegment {
    u16 a, b;
};

struct StarCatalogue {
    Catalogue base;
    StarSegment *segments;
    i32 segmentCount;
    StarRecord *records;
    i32 starCount;
    u16 *segmentCounts;
    i32 constellationCount;
    f32 (*centres)[4];       // projected centres, written each frame
    f32 (*centreVectors)[4]; // equatorial unit vector of each centre; w = 1 when the figure has none
    f32 (*centreEye)[4];     // eye-space centres of the last projection
};

// First language entry of the constellation names (entry 221 + i).
#define STARCAT_FIRST_NAME_ENTRY 221

void starcat_Construct(StarCatalogue *sc);
// Reads the star file: nothing when it cannot be opened or cannot hold the
// stars it declares.
void stars_Load(StarCatalogue *sc, const char *path);
// Reads the constellation file; needs the stars loaded.
void constel_Load(StarCatalogue *sc, const char *path);
// Frees the records, the figures, the centres and the catalogue's arrays;
// the catalogue can be loaded again (the application's release before a
// reload and at the end).
void starcat_Destroy(StarCatalogue *sc);

const StarRecord *starcat_GetRecord(const StarCatalogue *sc, i32 i);
f32 starcat_RightAscension(const StarCatalogue *sc, i32 i);
f32 starcat_Declination(const StarCatalogue *sc, i32 i);
f32 starcat_Distance(const StarCatalogue *sc, i32 i);
f32 starcat_Magnitude(const StarCatalogue *sc, i32 i);

// Colour factors of a spectral class letter (upper case only; others 1, 1, 1).
void starcat_ClassFactors(char letter, f32 rgb[3]);
// Full-brightness colour of a class letter.
void starcat_BaseColour(char letter, u8 out[4]);
// Point size of a star of magnitude mag and colour-factor maximum m.
f32 starcat_Size(f32 magnitude, f32 m);

// Sky-view orientation and star limit from the sky brightness at the zenith
// and the field of view.
void starcat_SetSkyLimit(StarCatalogue *sc, f64 siderealAngle, f64 longitude, f64 latitude, f32 fieldOfViewDegrees,
                         f32 maxMagnitude);
// Flat (unoriented) star limit.
void starcat_SetLimit(StarCatalogue *sc, f32 limitMagnitude);
// The limit of the sky view from the zenith's limiting magnitude L, the
// field of view and the user's maximum.
f32 starcat_SkyLimit(f64 zenithLimit, f32 fieldOfViewDegrees, f32 maxMagnitude);

// Where the figures' lines go: line_Add2D in the program.
typedef i32 (*ConstelLineSink)(const f32 a[4], const f32 b[4], const u32 *colourA, const u32 *colourB);
void constel_SetLineSink(ConstelLineSink sink);
// Queues the visible figures as screen lines; 0 when no star is drawn.
i32 constel_QueueLines(const StarCatalogue *sc);
// Whether figure i is drawn now (every segment's stars drawn and in front).
bool constel_IsVisible(const StarCatalogue *sc, i32 i);
// Line colour of figure i.
u32 constel_Colour(i32 i);
// Projects the centres for the current frame; a figure without a centre
// keeps depth term 0.
void constel_ProjectCentres(StarCatalogue *sc);
i32 constel_Count(const StarCatalogue *sc);
const f32 *constel_GetCentre(const StarCatalogue *sc, i32 i);

#endif
