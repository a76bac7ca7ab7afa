// Universal Transverse Mercator grid coordinates of a geodetic latitude and
// longitude on a reference ellipsoid (USGS series after Snyder), with the
// Norway and Svalbard zone exceptions.
#ifndef HALCYRA_ASTRO_UTM_H
#define HALCYRA_ASTRO_UTM_H

#include "orq_types.h"

struct Ellipsoid {
    i32 id; // equals the table position, except the placeholder (-1)
    const char *name;
    f64 equatorialRadius; // m
    f64 eccentricitySquared;
};

#define UTM_ELLIPSOID_COUNT 24
#define UTM_WGS84 23

extern const Ellipsoid g_ellipsoids[UTM_ELLIPSOID_COUNT];

// Northing and easting (m) and the zone text ("%d%c", at most 3 characters
// and the terminator) of a latitude and longitude in degrees on ellipsoid
// entry `ellipsoid`. An entry outside the table or a non-finite position
// gives 0, 0 and an empty zone text.
void utm_FromLatLon(f64 latitude, f64 longitude, f64 *northing, f64 *easting, char *zone,
                    i32 ellipsoid);
// Latitude band letter, 'C'..'X' without 'I' and 'O'; 'Z' outside -80..84.
char utm_BandLetter(f64 latitude);

#endif
