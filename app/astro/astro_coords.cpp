// Coordinate transforms, refraction and apparent positions.
#include "astro_coords.h"

#include <math.h>

#include "plan404.h"

namespace {

const f64 kPi = 3.14159265358979;
const f64 kEarthRadiusAu = 4.263451511677256e-5; // 6378.137 km in AU
// Below this |cos(declination)| a body stands at the celestial pole.
const f64 kPoleCosine = 1e-12;

f64 clampUnit(f64 x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }

// The vector from the observer to a body, in the ecliptic frame, with what
// the apparent places report of it.
struct ApparentVector {
    f64 v[3];      // AU, or Earth radii when earthRadii is set
    f64 longitude; // the body's own ecliptic longitude from orbit_Position
    f64 r; // the body's distance from the centre of its orbit (theory unit, x scale for a moon not of the Earth)
    bool earthRadii; // v in Earth radii (the lunar theory's unit)
};

void sphericalToVector(f64 lon, f64 lat, f64 r, f64 *v)
{
    v[0] = r * cos(lat) * cos(lon);
    v[1] = r * cos(lat) * sin(lon);
    v[2] = r * sin(lat);
}

// Where body lies as seen from the centre of observerBody. The observer
// body's own record gives the Sun. A moon seen from its planet keeps its
// theory's vector (the Moon in Earth radii); any other body that has a
// parent or a heliocentric orbit is placed by the difference of the two
// heliocentric positions, so that a moon carries its planet's whole
// position and the observer's own position is taken away; a body of
// neither kind stays where its theory puts it.
void apparentVector(const OrbitElements *body, const OrbitElements *observer, f64 d,
                    ApparentVector *out)
{
    f64 lon, lat, r;
    orbit_Position(body, d, &lon, &lat, &r);
    const bool moonOfEarth = body->parent && body->parentIndex == ASTRO_EARTH_INDEX;
    out->longitude = lon;
    out->r = (body->parent && body->parentIndex != ASTRO_EARTH_INDEX) ? r * body->scale : r;
    out->earthRadii = false;

    if (body == observer) {
        f64 p[3];
        orbit_HeliocentricFromPosition(observer, d, lon, lat, r, &p[0], &p[1], &p[2]);
        out->v[0] = -p[0];
        out->v[1] = -p[1];
        out->v[2] = -p[2];
        return;
    }
    if (body->parent && body->parent == observer) {
        sphericalToVector(lon, lat, moonOfEarth ? r : r * body->scale, out->v);
        out->earthRadii = moonOfEarth;
        return;
    }
    if (body->parent || body->scale == 1.0) {
        f64 b[3], o[3];
        orbit_HeliocentricFromPosition(body, d, lon, lat, r, &b[0], &b[1], &b[2]);
        orbit_HeliocentricXYZ(observer, d, &o[0], &o[1], &o[2]);
        f64 unit = 1.0;
        if (moonOfEarth && body->scale > 0.0) {
            unit = body->scale;
            out->earthRadii = true;
        }
        for (int k = 0; k < 3; ++k)
            out->v[k] = (b[k] - o[k]) / unit;
        return;
    }
    sphericalToVector(lon, lat, r, out->v);
}

// Equatorial right ascension and declination of an ecliptic vector for the
// obliquity; returns its length.
f64 vectorToEquatorial(const f64 *v, f64 obliquity, f64 *alpha, f64 *delta)
{
    f64 ce = cos(obliquity), se = sin(obliquity);
    f64 y = v[1] * ce - v[2] * se;
    f64 z = v[1] * se + v[2] * ce;
    astro_CartesianToSpherical(alpha, delta, v[0], y, z);
    return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Right ascension, declination and distance seen from the observer body's
// centre, and the local sidereal angle.
void geocentricPlace(const OrbitElements *body, const OrbitElements *observer, f64 longitude, f64 d,
                     ApparentVector *av, f64 *alpha, f64 *delta, f64 *distance, f64 *sidereal)
{
    apparentVector(body, observer, d, av);
    f64 eps = observer->obliquity + observer->obliquityRate * d;
    *distance = vectorToEquatorial(av->v, eps, alpha, delta);
    *sidereal = astro_SiderealAngle(0.0, longitude, d);
}

} // namespace

// Azimuth (from north through east), altitude and parallactic angle of an
// hour angle and declination; each output only when asked for.
void astro_EquatorialToHorizontal(f64 latitude, f64 hourAngle, f64 declination, f64 *azimuth,
                                  f64 *altitude, f64 *parallacticAngle)
{
    f64 sp = sin(latitude), cp = cos(latitude);
    f64 sh = sin(hourAngle), ch = cos(hourAngle);
    f64 sd = sin(declination), cd = cos(declination);
    if (altitude)
        *altitude = asin(clampUnit(cp * ch * cd + sp * sd));
    if (!azimuth && !parallacticAngle)
        return;
    f64 a = atan2(-cd * sh, sd * cp - cd * ch * sp);
    if (azimuth)
        *azimuth = astro_ReduceAngle(a);
    if (parallacticAngle) {
        if (fabs(cd) < kPoleCosine)
            *parallacticAngle = latitude < 0.0 ? 0.0 : kPi;
        else
            *parallacticAngle = atan2(-sin(a) * cp / cd, -cos(a) * ch - sin(a) * sh * sp);
    }
}

// Angular distance of two points; below 1e-5 rad away from the poles by the
// small-angle formula, which keeps its precision where the cosine has none.
f64 astro_AngularSeparation(f64 lon1, f64 lat1, f64 lon2, f64 lat2)
{
    f64 c = cos(lat1) * cos(lat2) * (sin(lon1) * sin(lon2) + cos(lon1) * cos(lon2)) +
            sin(lat1) * sin(lat2);
    f64 s = acos(clampUnit(c));
    const f64 nearPole = 1.5697963267949002;
    if (s < 1e-5 && fabs(lat1) < nearPole && fabs(lat2) < nearPole) {
        f64 dd = lat2 - lat1;
        f64 da = cos((lat1 + lat2) * 0.5) * (lon2 - lon1);
        s = sqrt(dd * dd + da * da);
    }
    return s;
}

// Distance from the Earth's centre (equatorial radii) and geocentric
// latitude of an observer at a geodetic latitude and height on the WGS84
// ellipsoid.
void astro_GeocentricObserver(f64 latitude, f64 heightM, f64 *rho, f64 *geocentricLatitude)
{
    f64 c2 = cos(latitude) * cos(latitude);
    f64 s2 = sin(latitude) * sin(latitude);
    f64 c = 1.0 / sqrt(c2 + 0.993305619974836 * s2);
    f64 p = 6378137.0 * c + heightM;
    f64 q = 6335439.327069441 * c + heightM;
    f64 rm = sqrt(p * p * c2 + q * q * s2);
    if (!(rm > 0.0)) {
        *rho = 0.0;
        *geocentricLatitude = latitude;
        return;
    }
    f64 phi = acos(clampUnit(p * cos(latitude) / rm));
    *geocentricLatitude = latitude < 0.0 ? -phi : phi;
    *rho = rm * 1.567855942887398e-7;
}

namespace {

// Refraction in degrees at apparent altitude x degrees (Bennett's formula
// with pressure and temperature terms).
f64 refractionAtApparent(f64 x, f64 pressure, f64 temperature)
{
    f64 cotangent = 1.0 / tan((x + 7.31 / (x + 4.4)) * ASTRO_DEGREE);
    return ((pressure - 80.0) * 0.001075268817204301) * cotangent /
           (60.0 + 0.0048 * (temperature - 10.0) * (cotangent + 39.0));
}

} // namespace

// Refraction (radians, to be added) at a true altitude for the pressure
// (mbar) and temperature (degrees C); none below -2 degrees or at the zenith.
f64 astro_Refraction(f64 trueAltitude, f64 pressureMbar, f64 temperatureC)
{
    f64 h0 = trueAltitude * ASTRO_RADIAN;
    if (h0 < -2.0 || h0 >= 90.0 || h0 != h0)
        return 0.0;
    if (h0 > 15.0)
        return 0.00452 * pressureMbar / ((273.0 + temperatureC) * tan(h0 * ASTRO_DEGREE)) *
               ASTRO_DEGREE;
    // Apparent altitude x with x - R(x) = h0, by four secant steps.
    f64 x0 = h0, x1 = h0, rPrev = 0.0, r = 0.0;
    for (int k = 0; k < 4; ++k) {
        r = refractionAtApparent(x1, pressureMbar, temperatureC);
        f64 d1 = x1 - x0;
        f64 d2 = (r - rPrev) - d1;
        f64 xNew = (d1 != 0.0 && d2 != 0.0) ? x1 - d1 * (r + h0 - x1) / d2 : h0 + r;
        x0 = x1;
        x1 = xNew;
        rPrev = r;
    }
    return r * ASTRO_DEGREE;
}

// Equatorial place of an ecliptic position, with an offset in the ecliptic
// plane added first; returns the distance.
f64 astro_EclipticToEquatorial(f64 obliquity, f64 lambda, f64 beta, f64 r, f64 offsetLongitude,
                               f64 offsetDistance, f64 *alpha, f64 *delta)
{
    f64 v[3];
    sphericalToVector(lambda, beta, r, v);
    if (offsetDistance != 0.0) {
        v[0] += offsetDistance * cos(offsetLongitude);
        v[1] += offsetDistance * sin(offsetLongitude);
    }
    return vectorToEquatorial(v, obliquity, alpha, delta);
}

// Local mean sidereal angle (radians) at an east longitude (radians) and day
// count, from the planetary library's sidereal time in seconds.
f64 astro_SiderealAngle(f64 unused, f64 longitude, f64 d)
{
    (void)unused;
    return sidrlt(d + 2451543.5, longitude * ASTRO_RADIAN) * ASTRO_DEGREE * 0.004166666666666667;
}

// Hour angle, declination and distance of body seen from the centre of the
// observer's body; returns the body's distance r from its orbit's centre.
f64 orbit_ApparentGeocentric(const OrbitElements *body, const OrbitElements *observerBody,
                             f64 longitude, f64 latitude, f64 d, f64 *hourAngle, f64 *declination,
                             f64 *delta)
{
    (void)latitude;
    ApparentVector av;
    f64 alpha, dec, distance, theta;
    geocentricPlace(body, observerBody, longitude, d, &av, &alpha, &dec, &distance, &theta);
    *hourAngle = astro_ReduceAngle(theta - alpha);
    *declination = dec;
    *delta = distance;
    return av.r;
}

// As orbit_ApparentGeocentric, for an observer on the surface (parallax in
// right ascension and declination); returns the body's ecliptic longitude
// when mode is 1, else r.
f64 orbit_ApparentTopocentric(const OrbitElements *body, const OrbitElements *observerBody,
                              f64 longitude, f64 latitude, f64 heightM, f64 d, f64 *hourAngle,
                              f64 *declination, f64 *delta, i32 mode)
{
    ApparentVector av;
    f64 alpha, dec, distance, theta;
    geocentricPlace(body, observerBody, longitude, d, &av, &alpha, &dec, &distance, &theta);
    f64 h0 = astro_ReduceAngle(theta - alpha);

    f64 parallax = 0.0;
    if (distance > 0.0)
        parallax = av.earthRadii ? asin(clampUnit(1.0 / distance)) : kEarthRadiusAu / distance;
    f64 rho, phi;
    astro_GeocentricObserver(latitude, heightM, &rho, &phi);

    f64 cd = cos(dec);
    f64 dAlpha = fabs(cd) < kPoleCosine ? 0.0 : -rho * parallax * sin(h0) * cos(phi) / cd;
    f64 dDelta;
    if (phi == 0.0) {
        // On the equator the quotient sin(phi') / sin(gamma) tends to cos(H0).
        dDelta = rho * parallax * cos(h0) * sin(dec);
    } else {
        f64 gamma = atan(tan(phi) / cos(h0));
        dDelta = -rho * parallax * sin(phi) * sin(gamma - dec) / sin(gamma);
    }
    *hourAngle = astro_ReduceAngle(theta - (alpha + dAlpha));
    *declination = dec + dDelta;
    *delta = distance;
    return mode == 1 ? av.longitude : av.r;
}

// Azimuth, altitude and parallactic angle of body for a surface observer
// (unrefracted); returns its ecliptic longitude.
f64 orbit_HorizontalPosition(const OrbitElements *body, const OrbitElements *observerBody, f64 d,
                             f64 longitude, f64 latitude, f64 heightM, f64 *azimuth, f64 *altitude,
                             f64 *parallacticAngle)
{
    f64 h, dec, delta;
    f64 lambda = orbit_ApparentTopocentric(body, observerBody, longitude, latitude, heightM, d, &h,
                                           &dec, &delta, 1);
    astro_EquatorialToHorizontal(latitude, h, dec, azimuth, altitude, parallacticAngle);
    return lambda;
}

// Fills an object's sky record for the observer and day count.
void orbit_SkyPosition(const OrbitElements *body, SkyPosition *out,
                       const OrbitElements *observerBody, f64 longitude, f64 latitude, f64 heightM,
                       f64 d, f32 pressure, f32 temperature, f32 s, bool topocentric,
                       bool refraction)
{
    f64 h, dec, delta;
    if (topocentric)
        out->distance = orbit_ApparentTopocentric(body, observerBody, longitude, latitude, heightM,
                                                  d, &h, &dec, &delta, 0);
    else
        out->distance =
            orbit_ApparentGeocentric(body, observerBody, longitude, latitude, d, &h, &dec, &delta);
    out->hourAngle = h;
    out->declination = dec;
    out->observerDistance = delta;
    out->apparentDiameter = delta != 0.0 ? body->apparentSize / delta : 0.0;
    f64 az, alt, q;
    astro_EquatorialToHorizontal(latitude, h, dec, &az, &alt, &q);
    out->azimuth = az;
    out->altitude = alt;
    out->parallacticAngle = q;
    if (s > 0.0f) {
        out->direction[0] = s * cos(alt) * cos(az);
        out->direction[1] = s * sin(alt);
        out->direction[2] = s * cos(alt) * sin(az);
    }
    if (refraction)
        out->altitude += astro_Refraction(alt, pressure, temperature);
    out->magnitude = 1.0;
    orbit_RotationAngles(body, d, &out->rotation[0], &out->rotation[1], &out->rotation[2]);
}
