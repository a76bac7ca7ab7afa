// UTM grid coordinates: the zone and band, then the transverse Mercator
// series on the chosen ellipsoid.
#include "astro_utm.h"

#include <math.h>

// Converts a geodetic latitude and longitude to a UTM zone text, easting and northing. The
// ellipsoid is picked by its position in this constant table, so rows must keep their order.
// utm_FromLatLon wraps the longitude, settles the zone and its central meridian, writes the text
// with the letter from utm_BandLetter, then evaluates the series in radians relative to that
// meridian.
const Ellipsoid g_ellipsoids[UTM_ELLIPSOID_COUNT] = {
    {-1, "Placeholder", 0.0, 0.0},
    {1, "Airy", 6377563.0, 0.00667054},
    {2, "Australian National", 6378160.0, 0.006694542},
    {3, "Bessel 1841", 6377397.0, 0.006674372},
    {4, "Bessel 1841 (Nambia) ", 6377484.0, 0.006674372},
    {5, "Clarke 1866", 6378206.0, 0.006768658},
    {6, "Clarke 1880", 6378249.0, 0.006803511},
    {7, "Everest", 6377276.0, 0.006637847},
    {8, "Fischer 1960 (Mercury) ", 6378166.0, 0.006693422},
    {9, "Fischer 1968", 6378150.0, 0.006693422},
    {10, "GRS 1967", 6378160.0, 0.006694605},
    {11, "GRS 1980", 6378137.0, 0.00669438},
    {12, "Helmert 1906", 6378200.0, 0.006693422},
    {13, "Hough", 6378270.0, 0.00672267},
    {14, "International", 6378388.0, 0.00672267},
    {15, "Krassovsky", 6378245.0, 0.006693422},
    {16, "Modified Airy", 6377340.0, 0.00667054},
    {17, "Modified Everest", 6377304.0, 0.006637847},
    {18, "Modified Fischer 1960", 6378155.0, 0.006693422},
    {19, "South American 1969", 6378160.0, 0.006694542},
    {20, "WGS 60", 6378165.0, 0.006693422},
    {21, "WGS 66", 6378145.0, 0.006694542},
    {22, "WGS-72", 6378135.0, 0.006694318},
    {23, "WGS-84", 6378137.0, 0.00669438},
};

char utm_BandLetter(f64 latitude)
{
    // Band X is 12 degrees high, so it is tested before the 8-degree division: latitude 72 would
    // give index 19, the terminator of kBands.
    if (latitude >= 72.0 && latitude <= 84.0)
        return 'X';
    static const char kBands[] = "CDEFGHJKLMNPQRSTUVW"; // -80, -72, .. 64
    // Latitude 48.9 gives floor(128.9 / 8) = 16, the letter U. A NaN fails both range tests and
    // ends at 'Z'.
    if (latitude >= -80.0 && latitude < 72.0)
        return kBands[(int)floor((latitude + 80.0) / 8.0)];
    return 'Z';
}

void utm_FromLatLon(f64 latitude, f64 longitude, f64 *northing, f64 *easting, char *zone,
                    i32 ellipsoid)
{
    *northing = 0.0;
    *easting = 0.0;
    // The outputs are cleared before the checks, so a rejected call still leaves defined results.
    zone[0] = 0;
    if (ellipsoid < 0 || ellipsoid >= UTM_ELLIPSOID_COUNT || !isfinite(latitude) ||
        !isfinite(longitude))
        return;
    const f64 a = g_ellipsoids[ellipsoid].equatorialRadius;
    const f64 e2 = g_ellipsoids[ellipsoid].eccentricitySquared;
    const f64 k0 = 0.9996;
    const f64 deg = 0.017453292519943295;

    // Longitude into -180..180; floor rather than truncation, so that
    // longitudes below -180 wrap the same way as those above 180.
    f64 shifted = longitude + 180.0;
    // 190 becomes 370 - 360 - 180 = -170, and -190 becomes -10 + 360 - 180 = 170.
    f64 lon = shifted - floor(shifted * 0.002777777777777778) * 360.0 - 180.0;
    // Rounding may leave exactly 180, which is the meridian -180 and belongs to zone 1.
    if (lon >= 180.0)
        lon -= 360.0;
    // Six-degree zones, a zone's western edge belonging to it. Divided
    // rather than multiplied by -1/6, so that the edges stay exact on the
    // x87 unit too, whose wider products do not round 180 x 1/6 to 30.
    i32 number = (i32)((lon + 180.0) / 6.0) + 1;
    if (number > 60)
        number = 60;
    if (number < 1)
        number = 1;
    // South-western Norway: zone 32 reaches west to 3 degrees, so longitude 5 moves from zone 31
    // to 32.
    if (latitude >= 56.0 && latitude < 64.0 && lon >= 3.0 && lon < 12.0)
        number = 32;
    // Around Svalbard zones 32, 34 and 36 are not used; their neighbours widen to cover them.
    if (latitude >= 72.0 && latitude < 84.0) {
        if (lon >= 0.0 && lon < 9.0)
            number = 31;
        else if (lon >= 9.0 && lon < 21.0)
            number = 33;
        else if (lon >= 21.0 && lon < 33.0)
            number = 35;
        else if (lon >= 33.0 && lon < 42.0)
            number = 37;
    }
    // Central meridian of the zone: 31 gives 186 - 183 = 3 degrees east.
    f64 lon0 = (6 * number - 183) * deg;
    // "%d%c": the number is 1..60, so the text takes at most 4 bytes.
    char *out = zone;
    // Zones below 10 get no leading zero, so the text is "7U" and not "07U".
    if (number >= 10)
        *out++ = (char)('0' + number / 10);
    *out++ = (char)('0' + number % 10);
    *out++ = utm_BandLetter(latitude);
    *out = 0;

    f64 phi = latitude * deg;
    f64 lambda = lon * deg;
    f64 ep2 = e2 / (1.0 - e2);
    f64 sp = sin(phi), cp = cos(phi), tp = tan(phi);
    f64 n = a / sqrt(1.0 - e2 * sp * sp);
    f64 t = tp * tp;
    f64 c = ep2 * cp * cp;
    // Longitude from the central meridian, shrunk by the cosine of the latitude; the series below
    // are powers of it and lose accuracy far from the meridian.
    f64 aa = cp * (lambda - lon0);
    f64 e4 = e2 * e2, e6 = e4 * e2;
    // Length of the meridian arc from the equator to phi: 0 at the equator, negative to the south.
    f64 m = a * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * phi -
                 (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * sin(2.0 * phi) +
                 (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * sin(4.0 * phi) -
                 (35.0 * e6 / 3072.0) * sin(6.0 * phi));
    f64 a2 = aa * aa, a3 = a2 * aa, a4 = a3 * aa, a5 = a4 * aa, a6 = a5 * aa;
    *easting = k0 * n *
                   (aa + (1.0 - t + c) * a3 / 6.0 +
                    (5.0 - 18.0 * t + t * t + 72.0 * c - 58.0 * ep2) * a5 / 120.0) +
               500000.0;
    f64 north = k0 * (m + n * tp *
                              (a2 / 2.0 + (5.0 - t + 9.0 * c + 4.0 * c * c) * a4 / 24.0 +
                               (61.0 - 58.0 * t + t * t + 600.0 * c - 330.0 * ep2) * a6 / 720.0));
    // The false northing keeps southern values positive; the equator itself counts as north and
    // stays at 0.
    if (latitude < 0.0)
        north += 10000000.0;
    *northing = north;
}
