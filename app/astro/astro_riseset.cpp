// Rise, transit and set by an hourly scan with bisection, phase and
// magnitude, and the shadow cones of the Sun behind a body.
#include "astro_riseset.h"

#include <math.h>

#include "astro_coords.h"

namespace {

const f64 kHour = 0.041666666666666664; // day
const f64 kFifteenSeconds = 0.00017361111111111112;
const f64 kPi = 3.14159265358979;
const f64 kSunRadiusAu = 0.004655765200005617;
const f64 kAuKm = 149597870.7;

f64 clampUnit(f64 x) { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }

// Quadrant 0..3 of an ecliptic longitude.
i32 quadrantOf(f64 longitude)
{
    f64 m = fmod(longitude, 6.28318530717958);
    if (m < 0.0)
        m += 6.28318530717958;
    return (i32)(m * 0.636619772367582);
}

// The observer and body of one search.
struct Sky {
    const OrbitElements *body;
    const OrbitElements *observer;
    f64 longitude, latitude, height;
};

// Topocentric unrefracted altitude of the body at day count t, with its
// topocentric hour angle and its ecliptic longitude.
f64 altitudeAt(const Sky &sky, f64 t, f64 *hourAngle, f64 *eclipticLongitude)
{
    f64 h, dec, delta;
    f64 lambda = orbit_ApparentTopocentric(sky.body, sky.observer, sky.longitude, sky.latitude,
                                           sky.height, t, &h, &dec, &delta, 1);
    if (hourAngle)
        *hourAngle = h;
    if (eclipticLongitude)
        *eclipticLongitude = lambda;
    f64 altitude;
    astro_EquatorialToHorizontal(sky.latitude, h, dec, nullptr, &altitude, nullptr);
    return altitude;
}

// Hour angle in -pi..pi: negative east of the meridian, before the transit.
f64 signedHourAngle(f64 h) { return h > kPi ? h - 6.28318530717958 : h; }

// The upper meridian passage inside [lo, hi] (day fractions after day0),
// found by bisection of the hour angle to 15 seconds; false when the hour
// angle does not pass from east to west there. The altitude at the
// passage goes to *altitude.
bool meridianPassage(const Sky &sky, f64 day0, f64 lo, f64 hi, f64 *when, f64 *altitude)
{
    f64 h;
    altitudeAt(sky, day0 + lo, &h, nullptr);
    f64 sLo = signedHourAngle(h);
    altitudeAt(sky, day0 + hi, &h, nullptr);
    f64 sHi = signedHourAngle(h);
    if (!(sLo < 0.0 && sHi >= 0.0 && sHi - sLo < kPi))
        return false;
    while (hi - lo > kFifteenSeconds) {
        f64 mid = 0.5 * (lo + hi);
        altitudeAt(sky, day0 + mid, &h, nullptr);
        if (signedHourAngle(h) < 0.0)
            lo = mid;
        else
            hi = mid;
    }
    *when = 0.5 * (lo + hi);
    *altitude = altitudeAt(sky, day0 + *when, nullptr, nullptr);
    return true;
}

} // namespace

// Rise, set and transit of the body on the day by hourly samples of its
// altitude: a threshold crossing is refined by bisection to 15 seconds; the
// transit is the meridian passage in the two hours where the altitude stops
// rising (the middle of that stretch when no passage is found there).
i32 orbit_RiseTransitSet(const OrbitElements *body, const OrbitElements *observerBody, f64 d,
                         f64 longitude, f64 latitude, f64 heightM, f64 h0, f64 *rise, f64 *set,
                         f64 *transit, f64 *minAltitude, f64 *maxAltitude)
{
    const Sky sky = {body, observerBody, longitude, latitude, heightM};
    const f64 threshold = h0 * ASTRO_DEGREE;
    const f64 day0 = floor(d);
    f64 lambda0;
    f64 a0 = altitudeAt(sky, day0, nullptr, &lambda0);
    const i32 q0 = quadrantOf(lambda0);
    i32 result = -1;

    *rise = *set = *transit = -1.0;
    *minAltitude = *maxAltitude = a0;
    f64 yPrev = a0 - threshold;
    f64 dyPrev = 0.0;
    for (int k = 0; k < 24; ++k) {
        f64 ta = k * kHour;
        f64 tb = (k + 1) * kHour;
        f64 aPrev = yPrev + threshold;
        if (aPrev < *minAltitude)
            *minAltitude = aPrev;
        if (aPrev > *maxAltitude)
            *maxAltitude = aPrev;

        f64 lambda;
        f64 y = altitudeAt(sky, day0 + tb, nullptr, &lambda) - threshold;
        if (quadrantOf(lambda) != q0)
            result = q0;

        f64 dy = y - yPrev;
        // A maximum of the altitude between the two hourly intervals, with
        // the body up: the upper culmination (a minimum above the threshold
        // is the lower one, not a transit).
        bool maximum = (dyPrev > 0.0 && dy <= 0.0) || (dyPrev >= 0.0 && dy < 0.0);
        if (k >= 1 && maximum && yPrev >= 0.0) {
            f64 when, altitude;
            if (meridianPassage(sky, day0, ta - kHour, tb, &when, &altitude)) {
                *transit = when * 24.0;
                if (altitude > *maxAltitude)
                    *maxAltitude = altitude;
            } else {
                *transit = (ta + tb) * 0.5 * 24.0;
            }
        }
        dyPrev = dy;

        if (y * yPrev < 0.0) {
            f64 lo = ta, hi = tb, yLo = yPrev;
            while (hi - lo > kFifteenSeconds) {
                f64 mid = 0.5 * (lo + hi);
                f64 yMid = altitudeAt(sky, day0 + mid, nullptr, nullptr) - threshold;
                if (yLo * yMid >= 0.0) {
                    lo = mid;
                    yLo = yMid;
                } else {
                    hi = mid;
                }
            }
            f64 hours = 0.5 * (lo + hi) * 24.0;
            if (y > 0.0)
                *rise = hours;
            else
                *set = hours;
        }
        yPrev = y;
    }
    return result;
}

// Elongation, phase angle, illuminated fraction and magnitude from the
// three distances (a body in heliocentric orbit) or from the directions of
// the body and the Sun (a satellite). Distances count by their size: the
// Earth's record, which places the Sun, carries a negative one.
f64 orbit_PhaseAndMagnitude(const OrbitElements *body, f64 lon, f64 lat, f64 r, f64 delta,
                            f64 sunLon, f64 sunDistance, f64 *elongation, f64 *illuminatedFraction,
                            f64 *magnitude)
{
    r = fabs(r);
    delta = fabs(delta);
    f64 big = fabs(sunDistance);
    f64 psi, i;
    if (fabs(body->scale) == 1.0) {
        psi = (delta > 0.0 && big > 0.0)
                  ? acos(clampUnit((big * big + delta * delta - r * r) / (2.0 * delta * big)))
                  : 0.0;
        i = (r > 0.0 && delta > 0.0)
                ? acos(clampUnit((r * r + delta * delta - big * big) / (2.0 * r * delta)))
                : 0.0;
    } else {
        psi = acos(clampUnit(cos(sunLon - lon) * cos(lat)));
        i = kPi - psi;
    }
    *elongation = psi;
    *illuminatedFraction = (1.0 + cos(i)) * 0.5;
    *magnitude = body->magAbs + 5.0 * log10(r * delta) + body->magLinear * i +
                 body->magPower * astro_IntPower(i, body->phaseExponent);
    return i;
}

// x to an integer power by repeated squaring.
f64 astro_IntPower(f64 x, i32 n)
{
    u32 bits = n < 0 ? 0u - (u32)n : (u32)n;
    f64 result = 1.0;
    f64 square = x;
    while (bits) {
        if (bits & 1u)
            result *= square;
        square *= square;
        bits >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

// The cones of the Sun's light behind the occulter, tested against the
// receiver's sphere.
bool orbit_ShadowOn(const OrbitElements *occulter, const OrbitElements *receiver, f64 d,
                    f64 point[3], f64 *penumbraKm, f64 *umbraKm)
{
    if (occulter->radius * 100.0 < receiver->radius)
        return false;
    f64 p[3], q[3];
    f64 dist = orbit_HeliocentricXYZ(receiver, d, &p[0], &p[1], &p[2]);
    orbit_HeliocentricXYZ(occulter, d, &q[0], &q[1], &q[2]);
    if (!(dist > 0.0))
        return false;
    f64 k = kSunRadiusAu / dist;
    f64 qp[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const f64 separation = sqrt(qp[0] * qp[0] + qp[1] * qp[1] + qp[2] * qp[2]);
    f64 l = separation - receiver->radius;
    f64 penumbra = occulter->radius + k * l;
    f64 umbra = occulter->radius - k * l;

    f64 qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    f64 t = qq > 0.0 ? -(qp[0] * q[0] + qp[1] * q[1] + qp[2] * q[2]) / qq : 0.0;
    f64 miss;
    if (t > 0.0) {
        f64 m[3] = {p[0] - (1.0 + t) * q[0], p[1] - (1.0 + t) * q[1], p[2] - (1.0 + t) * q[2]};
        miss = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    } else {
        miss = separation;
    }
    if (!(miss < penumbra + receiver->radius))
        return false;
    f64 hits[6];
    if (astro_LineSphereIntersect(hits, 0.0, 0.0, 0.0, q[0], q[1], q[2], p[0], p[1], p[2],
                                  receiver->radius) > 0) {
        point[0] = hits[0];
        point[1] = hits[1];
        point[2] = hits[2];
    } else {
        point[0] = p[0];
        point[1] = p[1];
        point[2] = p[2];
    }
    *penumbraKm = penumbra * kAuKm;
    *umbraKm = umbra * kAuKm;
    return true;
}

// Points of the line p1 + mu (p2 - p1) on the sphere of centre c and
// radius r, the smaller mu first; nothing is written when it misses.
i32 astro_LineSphereIntersect(f64 points[6], f64 x1, f64 y1, f64 z1, f64 x2, f64 y2, f64 z2, f64 cx,
                              f64 cy, f64 cz, f64 r)
{
    f64 dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    f64 a = dx * dx + dy * dy + dz * dz;
    if (!(a > 0.0))
        return 0;
    f64 b = 2.0 * (dx * (x1 - cx) + dy * (y1 - cy) + dz * (z1 - cz));
    f64 c = cx * cx + cy * cy + cz * cz + x1 * x1 + y1 * y1 + z1 * z1 -
            2.0 * (cx * x1 + cy * y1 + cz * z1) - r * r;
    f64 disc = b * b - 4.0 * a * c;
    if (disc < 0.0)
        return 0;
    if (disc == 0.0) {
        f64 mu = -b / (2.0 * a);
        points[0] = x1 + mu * dx;
        points[1] = y1 + mu * dy;
        points[2] = z1 + mu * dz;
        return 1;
    }
    f64 root = sqrt(disc);
    f64 mu1 = (-b - root) / (2.0 * a);
    f64 mu2 = (-b + root) / (2.0 * a);
    points[0] = x1 + mu1 * dx;
    points[1] = y1 + mu1 * dy;
    points[2] = z1 + mu1 * dz;
    points[3] = x1 + mu2 * dx;
    points[4] = y1 + mu2 * dy;
    points[5] = z1 + mu2 * dz;
    return 2;
}
