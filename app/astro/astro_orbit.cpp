// Orbit elements and body positions: initialisers, elements at a time, the
// planetary theories of plan404 and the Kepler solvers (ellipse, parabola,
// near-parabola, hyperbola).
#include "astro_orbit.h"

#include <math.h>
#include <string.h>

#include "orq_string.h"
#include "plan404.h"

#if defined(__FAST_MATH__)
#error "the astronomy must be compiled without fast-math"
#endif

static_assert(ASTRO_JUPITER_MOON_FACTOR == PLAN404_JSAT_FACTOR,
              "Jupiter moon factor differs from plan404");
static_assert(ASTRO_SATURN_MOON_FACTOR == PLAN404_SSAT_FACTOR,
              "Saturn moon factor differs from plan404");
static_assert(ASTRO_MARS_URANUS_MOON_FACTOR == PLAN404_MUSAT_FACTOR,
              "Mars and Uranus moon factor differs from plan404");

namespace {

const f64 kArcsecond = 4.848136811095355e-6; // rad
const f64 kGauss = 0.01720209895;            // rad per day at 1 AU
const f64 kPi = 3.14159265358979;
const f64 kPrecessionRate = -6.67403433987119e-7; // rad per day, 50.28" a year, negated
const f64 kDayScale = 1.00004024;                 // day count to element days
const int kNewtonLimit = 64;                      // iterations of the Kepler solvers

// Copies a name into the 32-byte field, zero-filled, without terminator
// when it is 32 characters or longer.
void storeName(char *field, const char *name)
{
    memset(field, 0, 32);
    if (!name)
        return;
    for (int i = 0; i < 32 && name[i]; ++i)
        field[i] = name[i];
}

// Eccentric anomaly of an ellipse by Newton's method from E = M, until the
// step is below one arcsecond or the iteration limit is reached.
f64 solveElliptic(f64 m, f64 e)
{
    f64 ecc = m;
    for (int k = 0; k < kNewtonLimit; ++k) {
        f64 step = (ecc - e * sin(ecc) - m) / (1.0 - e * cos(ecc));
        ecc -= step;
        if (fabs(step) <= kArcsecond)
            break;
    }
    return ecc;
}

// Hyperbolic anomaly H of e sinh H - H = M by Newton's method, started
// where the equation's large-M form puts it.
f64 solveHyperbolic(f64 m, f64 e)
{
    f64 h = m >= 0.0 ? log(2.0 * m / e + 1.8) : -log(-2.0 * m / e + 1.8);
    for (int k = 0; k < kNewtonLimit; ++k) {
        f64 step = (e * sinh(h) - h - m) / (e * cosh(h) - 1.0);
        h -= step;
        if (fabs(step) <= 1e-12 * (1.0 + fabs(h)))
            break;
    }
    return h;
}

// Perihelion distance for the near-parabolic and hyperbolic solvers: the
// stored one, or that of the semi-major axis for the mean-element form.
f64 perihelionDistanceOf(const OrbitElements *el, f64 e)
{
    if (el->perihelionDistance > 0.0)
        return el->perihelionDistance;
    f64 q = el->semiMajorAxis * (1.0 - e);
    return q > 0.0 ? q : 0.0;
}

// True anomaly (0..2pi) and distance of a point (x towards perihelion, y
// along the motion) of the orbit plane.
void planeAnomaly(f64 x, f64 y, f64 *v, f64 *r)
{
    f64 anomaly = atan2(y, x);
    if (anomaly < 0.0)
        anomaly += ASTRO_TWO_PI;
    *v = anomaly;
    *r = sqrt(x * x + y * y);
}

// Stumpff functions c2(z) = (1 - cos sqrt z) / z and c3(z) = (sqrt z -
// sin sqrt z) / z^1.5 (their hyperbolic forms for z < 0); by their series
// for |z| < 1, where the closed forms lose digits.
void stumpff(f64 z, f64 *c2, f64 *c3)
{
    if (fabs(z) < 1.0) {
        // c2 = sum (-z)^k / (2k + 2)!, c3 = sum (-z)^k / (2k + 3)!.
        f64 t2 = 0.5, t3 = 1.0 / 6.0, s2 = 0.0, s3 = 0.0;
        for (int k = 0; k < 12; ++k) {
            s2 += t2;
            s3 += t3;
            t2 *= -z / ((2 * k + 3) * (2 * k + 4));
            t3 *= -z / ((2 * k + 4) * (2 * k + 5));
        }
        *c2 = s2;
        *c3 = s3;
    } else if (z > 0.0) {
        f64 s = sqrt(z), h = sin(0.5 * s);
        *c2 = 2.0 * h * h / z;
        *c3 = (s - sin(s)) / (z * s);
    } else {
        f64 s = sqrt(-z);
        *c2 = (cosh(s) - 1.0) / -z;
        *c3 = (sinh(s) - s) / (-z * s);
    }
}

// True anomaly (0..2pi) and distance of a conic with perihelion distance q
// and eccentricity e, a time tau (sqrt(mu) times days) after perihelion,
// from Kepler's equation in the universal variable x:
//   tau = q x + e x^3 c3(z), z = (1 - e) x^2 / q,
// solved by the Laguerre-Conway iteration from the parabola's solution.
// Well conditioned for every e near 1, elliptic or hyperbolic, at any time;
// false when it yields no finite point.
bool universalInPlane(f64 q, f64 e, f64 tau, f64 *v, f64 *r)
{
    const f64 alpha = (1.0 - e) / q; // 1 / a
    // The parabola's root (Barker's equation) as the start.
    f64 w = 1.5 * tau / (q * sqrt(2.0 * q));
    f64 b = sqrt(w * w + 1.0);
    f64 x = sqrt(2.0 * q) * (cbrt(b + w) - cbrt(b - w));
    f64 c2 = 0.5, c3 = 1.0 / 6.0;
    for (int k = 0; k < kNewtonLimit; ++k) {
        f64 z = alpha * x * x;
        stumpff(z, &c2, &c3);
        f64 f = q * x + e * x * x * x * c3 - tau;
        f64 df = q + e * x * x * c2; // the distance r, > 0
        f64 ddf = e * x * (1.0 - z * c3);
        f64 root = sqrt(fabs(16.0 * df * df - 20.0 * f * ddf));
        f64 step = 5.0 * f / (df + root);
        x -= step;
        if (!(fabs(step) > 1e-15 * (fabs(x) + sqrt(q))))
            break;
    }
    stumpff(alpha * x * x, &c2, &c3);
    f64 px = q - x * x * c2;
    f64 py = x * sqrt(q * (1.0 + e)) * (1.0 - alpha * x * x * c3);
    f64 dist = q + e * x * x * c2;
    if (!isfinite(px) || !isfinite(py) || !isfinite(dist))
        return false;
    f64 anomaly = atan2(py, px);
    if (anomaly < 0.0)
        anomaly += ASTRO_TWO_PI;
    *v = anomaly;
    *r = dist;
    return true;
}

// True anomaly and distance in the orbit plane by Kepler's laws; false when
// the elements give no orbit (no perihelion distance where one is needed).
bool keplerInPlane(const OrbitElements *el, f64 d, f64 e, f64 *v, f64 *r)
{
    const f64 dt = d - el->perihelionTime;
    if (e == 1.0) {
        // Parabola: Barker's equation solved in closed form.
        f64 q = el->perihelionDistance;
        if (!(q > 0.0))
            return false;
        f64 w = 1.5 * (kGauss / sqrt(2.0)) * dt / pow(q, 1.5);
        f64 s2 = sqrt(w * w + 1.0);
        f64 s = pow(s2 + w, 0.3333333333333333) - pow(s2 - w, 0.3333333333333333);
        *v = 2.0 * atan(s);
        *r = q * (1.0 + s * s);
        return true;
    }
    if (e < 0.98) {
        f64 a = el->semiMajorAxis;
        f64 ecc = solveElliptic(orbit_MeanAnomalyAt(el, d), e);
        if (fabs(ecc - kPi) <= kArcsecond) {
            *v = kPi;
            *r = a * (1.0 + e);
            return true;
        }
        planeAnomaly(a * (cos(ecc) - e), a * sqrt(1.0 - e * e) * sin(ecc), v, r);
        return true;
    }
    if (e > 1.02) {
        // Hyperbola: the mean motion follows from the perihelion distance.
        f64 q = perihelionDistanceOf(el, e);
        if (!(q > 0.0))
            return false;
        f64 a = q / (e - 1.0);
        f64 m = kGauss / (a * sqrt(a)) * dt;
        f64 h = solveHyperbolic(m, e);
        planeAnomaly(a * (e - cosh(h)), a * sqrt(e * e - 1.0) * sinh(h), v, r);
        return true;
    }
    // Near-parabolic orbit, 0.98 <= e <= 1.02, e != 1: Kepler's equation in
    // the universal variable, exact at any distance from perihelion.
    f64 q = perihelionDistanceOf(el, e);
    if (!(q > 0.0))
        return false;
    f64 sincePerihelion = dt, rootMu = kGauss;
    if (e < 1.0 && el->meanMotion > 0.0) {
        // On a closed orbit the time since the nearest perihelion comes from
        // the mean anomaly, with the mean motion's own constant, as the
        // elliptic solver takes them.
        // Reduced to -pi..pi directly, so that the tiny anomalies of very
        // long periods keep their digits.
        f64 m = el->meanAnomaly + el->meanMotion * d;
        m -= floor(m * ASTRO_INV_TWO_PI + 0.5) * ASTRO_TWO_PI;
        sincePerihelion = m / el->meanMotion;
        f64 a = el->semiMajorAxis;
        rootMu = el->meanMotion * a * sqrt(a);
    }
    return universalInPlane(q, e, rootMu * sincePerihelion, v, r);
}

// Position by Kepler's laws on the elements at day count d.
void keplerPosition(const OrbitElements *el, f64 d, f64 *longitude, f64 *latitude, f64 *distance)
{
    f64 omega = orbit_PerihelionArgAt(el, d);
    f64 e = el->eccentricity + el->eccentricityRate * d;
    f64 i = orbit_InclinationAt(el, d);
    f64 v = 0.0, r = 0.0;
    if (!keplerInPlane(el, d, e, &v, &r)) {
        *longitude = *latitude = *distance = 0.0;
        return;
    }
    f64 u = v + omega;
    f64 n = orbit_NodeAt(el, d);
    f64 x = r * (cos(u) * cos(n) - sin(n) * cos(i) * sin(u));
    f64 y = r * (sin(n) * cos(u) + cos(i) * cos(n) * sin(u));
    f64 z = r * sin(u) * sin(i);
    astro_CartesianToSpherical(longitude, latitude, x, y, z);
    *distance = r;
}

f64 length3(const f64 *v) { return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Heliocentric ecliptic vector of one record in AU without its parent, from
// its position given by orbit_Position.
void ownHeliocentric(const OrbitElements *e, f64 lon, f64 lat, f64 r, f64 *p)
{
    f64 scaled = r * e->scale;
    // The Earth's theory distance is negated (the record points at the
    // Sun); the Earth itself lies the other way.
    if (e->planetTheory == ASTRO_THEORY_EARTH)
        scaled = -scaled;
    p[0] = scaled * cos(lat) * cos(lon);
    p[1] = scaled * cos(lat) * sin(lon);
    p[2] = scaled * sin(lat);
}

} // namespace

f64 astro_ReduceAngle(f64 x) { return x - floor(x * ASTRO_INV_TWO_PI) * ASTRO_TWO_PI; }

// An empty record: no theory, no parent, a radius of 1 km.
void orbit_Construct(OrbitElements *e)
{
    memset(e, 0, sizeof(*e));
    e->parentIndex = -1;
    e->planetTheory = -1;
    e->saturnMoon = -1;
    e->jupiterMoon = -1;
    e->marsUranusMoon = -1;
    e->tableIndex = -1;
    e->radius = ASTRO_KM_TO_AU;
}

// Elements of a body from the body file's degrees, moved from the epoch to
// day 1.0 by their rates.
void orbit_InitFromDegrees(OrbitElements *e, const char *name, f64 epochDay, f64 nodeDeg,
                           f64 nodeRateDeg, f64 inclDeg, f64 inclRateDeg, f64 perihelionArgDeg,
                           f64 perihelionArgRateDeg, f64 semiMajorAxis, f64 semiMajorAxisRate,
                           f64 eccentricity, f64 eccentricityRate, f64 meanAnomalyDeg,
                           f64 meanMotionDeg, f64 bodyValue1, f64 bodyValue2, f64 bodyValue3,
                           f64 scale, f64 apparentSizeArcsec, f64 magAbs, f64 magLinear,
                           f64 magPower, i32 phaseExponent, i32 unused, f64 radiusKm)
{
    (void)bodyValue1;
    (void)bodyValue2;
    (void)bodyValue3;
    (void)unused;
    storeName(e->name, name);
    if (e->name[0]) {
        // Lower-case from the second character on, within the field.
        char tail[32];
        memcpy(tail, e->name + 1, 31);
        tail[31] = 0;
        str_ToLower(tail);
        memcpy(e->name + 1, tail, 31);
    }
    e->node = nodeDeg * ASTRO_DEGREE;
    e->nodeRate = nodeRateDeg * ASTRO_DEGREE;
    e->inclination = inclDeg * ASTRO_DEGREE;
    e->inclinationRate = inclRateDeg * ASTRO_DEGREE;
    e->perihelionArg = perihelionArgDeg * ASTRO_DEGREE;
    e->perihelionArgRate = perihelionArgRateDeg * ASTRO_DEGREE;
    e->meanAnomaly = meanAnomalyDeg * ASTRO_DEGREE;
    e->meanMotion = meanMotionDeg * ASTRO_DEGREE;
    e->semiMajorAxis = semiMajorAxis;
    e->semiMajorAxisRate = semiMajorAxisRate;
    e->eccentricity = eccentricity;
    e->eccentricityRate = eccentricityRate;
    e->scale = scale;
    e->apparentSize = apparentSizeArcsec * 0.0002777777777777778 * ASTRO_DEGREE;
    e->magAbs = magAbs;
    e->magLinear = magLinear;
    e->magPower = magPower;
    e->phaseExponent = phaseExponent;
    e->radius = radiusKm * ASTRO_KM_TO_AU;
    e->perihelionTime = 0.0;
    e->perihelionDistance = 0.0;
    e->rotationOffset = 0.0;
    e->position[0] = e->position[1] = e->position[2] = 0.0;
    e->positionDay = 0.0;
    e->obliquity = 0.0;
    e->obliquityRate = 0.0;
    e->rotationPeriod = 0.0;
    e->next = nullptr;
    e->parentIndex = -1;
    e->planetTheory = -1;
    e->parent = nullptr;
    if (epochDay != 1.0) {
        f64 t = (epochDay - 1.0) * kDayScale;
        e->node += e->nodeRate * t;
        e->perihelionArg += e->perihelionArgRate * t;
        e->inclination += e->inclinationRate * t;
        e->meanAnomaly += e->meanMotion * t;
        e->semiMajorAxis += 2.0 * e->semiMajorAxisRate * t;
    }
}

// Elements of a minor planet (mean anomaly at perihelionTime). Elements
// given for another equinox are brought once to that of 2000-01-01 by the
// general precession of the node; from there the node stays fixed, since
// the stars and the planets are placed in the same fixed equinox.
void orbit_SetMeanElements(OrbitElements *e, const char *name, f64 node, f64 inclination,
                           f64 perihelionArg, f64 semiMajorAxis, f64 eccentricity, f64 meanAnomaly,
                           f64 perihelionTime, f64 equinoxDay, f64 magAbs, i32 unused)
{
    (void)unused;
    storeName(e->name, name);
    e->magAbs = magAbs;
    e->perihelionTime = perihelionTime;
    e->semiMajorAxis = semiMajorAxis;
    e->eccentricity = eccentricity;
    e->inclination = inclination;
    e->perihelionArg = perihelionArg;
    e->nodeRate = 0.0;
    e->node = node + (equinoxDay - 1.0) * kDayScale * kPrecessionRate;
    if (!(semiMajorAxis > 0.0)) {
        e->meanAnomaly = 0.0;
        e->meanMotion = 0.0;
        return;
    }
    e->meanMotion = ASTRO_TWO_PI / (pow(semiMajorAxis, 1.5) * 365.2568984);
    e->meanAnomaly = meanAnomaly - perihelionTime * e->meanMotion;
}

// Elements of a comet given by perihelion distance and time.
void orbit_SetPerihelionElements(OrbitElements *e, const char *name, f64 node, f64 inclination,
                                 f64 perihelionArg, f64 perihelionDistance, f64 eccentricity,
                                 f64 perihelionTime, f64 magAbs, f64 equinoxDay)
{
    e->perihelionDistance = perihelionDistance;
    f64 a = eccentricity == 1.0 ? 0.0 : perihelionDistance / (1.0 - eccentricity);
    orbit_SetMeanElements(e, name, node, inclination, perihelionArg, a, eccentricity, 0.0,
                          perihelionTime, equinoxDay, magAbs, 0);
}

f64 orbit_NodeAt(const OrbitElements *e, f64 d)
{
    return astro_ReduceAngle(e->node + e->nodeRate * d);
}

f64 orbit_PerihelionArgAt(const OrbitElements *e, f64 d)
{
    return astro_ReduceAngle(e->perihelionArg + e->perihelionArgRate * d);
}

f64 orbit_MeanAnomalyAt(const OrbitElements *e, f64 d)
{
    return astro_ReduceAngle(e->meanAnomaly + e->meanMotion * d);
}

f64 orbit_InclinationAt(const OrbitElements *e, f64 d)
{
    return astro_ReduceAngle(e->inclination + e->inclinationRate * d);
}

f64 orbit_MeanArgumentAt(const OrbitElements *e, f64 d)
{
    return astro_ReduceAngle(orbit_MeanAnomalyAt(e, d) + orbit_PerihelionArgAt(e, d));
}

f64 orbit_Period(const OrbitElements *e) { return ASTRO_TWO_PI / e->meanMotion; }

// Position at day count d from the first matching theory, or by Kepler.
void orbit_Position(const OrbitElements *e, f64 d, f64 *longitude, f64 *latitude, f64 *distance)
{
    const f64 jd = d + 2451543.5;
    if (e->marsUranusMoon > 0) {
        f64 xyz[3] = {0.0, 0.0, 0.0};
        calc_mars_uranus_satell_loc(e->marsUranusMoon, jd, xyz);
        astro_CartesianToSpherical(longitude, latitude, xyz[0], xyz[1], xyz[2]);
        *distance = length3(xyz) * ASTRO_MARS_URANUS_MOON_FACTOR;
        return;
    }
    if (e->jupiterMoon > 0) {
        f64 xyz[4][3] = {};
        int n = e->jupiterMoon;
        if (n <= 4)
            calc_jsat_loc(jd, xyz, 1 << (n - 1), 0);
        const f64 *v = xyz[n <= 4 ? n - 1 : 0];
        astro_CartesianToSpherical(longitude, latitude, v[0], v[1], v[2]);
        *distance = length3(v) * ASTRO_JUPITER_MOON_FACTOR;
        return;
    }
    if (e->saturnMoon > 0) {
        f64 xyz[3] = {0.0, 0.0, 0.0};
        calc_ssat_loc(jd, xyz, e->saturnMoon, 0);
        astro_CartesianToSpherical(longitude, latitude, xyz[0], xyz[1], xyz[2]);
        *distance = length3(xyz) * ASTRO_SATURN_MOON_FACTOR;
        return;
    }
    if (e->planetTheory > 0) {
        Plan404Block block;
        memset(&block, 0, sizeof(block));
        block.jd = jd;
        block.planet = e->planetTheory;
        Plan404(&block);
        *longitude = block.longitude;
        *latitude = block.latitude;
        *distance = block.distance;
        if (e->planetTheory == ASTRO_THEORY_MOON)
            *distance *= ASTRO_MOON_FACTOR;
        else if (e->planetTheory == ASTRO_THEORY_EARTH)
            *distance = -*distance;
        return;
    }
    keplerPosition(e, d, longitude, latitude, distance);
}

// The three angles that turn the body's model: none, the spin about the
// axis, and the tilt of the equator.
void orbit_RotationAngles(const OrbitElements *e, f64 d, f64 *first, f64 *spin, f64 *tilt)
{
    // A body without a rotation period (comets, minor planets) does not spin.
    f64 turns = e->rotationPeriod != 0.0 ? d / e->rotationPeriod : 0.0;
    f64 f = turns - floor(turns);
    *first = 0.0;
    *spin = e->rotationOffset - (f + 0.5) * 6.28318530717958 - 3.14159265358979;
    *tilt = -(e->obliquity + e->obliquityRate * d);
}

// Heliocentric ecliptic position in AU: the record's own vector times its
// scale plus its parent's (one level). The Earth's record, whose theory
// distance is negated to point at the Sun, is turned back so that the
// Earth is placed where it is.
f64 orbit_HeliocentricXYZ(const OrbitElements *e, f64 d, f64 *x, f64 *y, f64 *z)
{
    f64 lon, lat, r;
    orbit_Position(e, d, &lon, &lat, &r);
    return orbit_HeliocentricFromPosition(e, d, lon, lat, r, x, y, z);
}

// As orbit_HeliocentricXYZ, with the record's own position at d already
// computed, so that callers holding it do not run its theory twice.
f64 orbit_HeliocentricFromPosition(const OrbitElements *e, f64 d, f64 longitude, f64 latitude,
                                   f64 distance, f64 *x, f64 *y, f64 *z)
{
    f64 p[3];
    ownHeliocentric(e, longitude, latitude, distance, p);
    if (e->parent) {
        f64 lon, lat, r, q[3];
        orbit_Position(e->parent, d, &lon, &lat, &r);
        ownHeliocentric(e->parent, lon, lat, r, q);
        p[0] += q[0];
        p[1] += q[1];
        p[2] += q[2];
    }
    *x = p[0];
    *y = p[1];
    *z = p[2];
    return length3(p);
}

// Longitude (0..2pi) and latitude of a vector; returns its length in the
// x-y plane.
f64 astro_CartesianToSpherical(f64 *longitude, f64 *latitude, f64 x, f64 y, f64 z)
{
    f64 rho = sqrt(x * x + y * y);
    *longitude = astro_ReduceAngle(atan2(y, x));
    *latitude = atan2(z, rho);
    return rho;
}
