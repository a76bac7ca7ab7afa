// The exported routines: argument blocks, time scale and units.
#include <cmath>
#include <cstring>

#include "p404_internal.h"
#include "plan404.h"

// Exposes the p404 series and sky model as exported routines that write into caller-owned storage.
// The position routines share one path: the UT Julian day is clamped, converted to Terrestrial
// Time, evaluated and scaled to the output unit, whereas sidrlt stays in UT. The brightness
// routines forward a non-null record. The assertions pin the record layouts that callers depend
// on, so a moved field stops the build.
static_assert(sizeof(Plan404Block) == 64, "Plan404Block must be 64 bytes");
static_assert(offsetof(Plan404Block, longitude) == 8, "Plan404Block.longitude moved");
static_assert(offsetof(Plan404Block, latitude) == 16, "Plan404Block.latitude moved");
static_assert(offsetof(Plan404Block, distance) == 24, "Plan404Block.distance moved");
static_assert(offsetof(Plan404Block, x) == 32, "Plan404Block.x moved");
static_assert(offsetof(Plan404Block, planet) == 56, "Plan404Block.planet moved");
static_assert(sizeof(Plan404SkyRecord) == 524, "Plan404SkyRecord must be 524 bytes");
static_assert(offsetof(Plan404SkyRecord, zenith) == 0x48, "Plan404SkyRecord.zenith moved");
static_assert(offsetof(Plan404SkyRecord, sunDistance) == 0x58, "Plan404SkyRecord.sunDistance moved");
static_assert(offsetof(Plan404SkyRecord, brightness) == 0x1E0, "Plan404SkyRecord.brightness moved");
static_assert(offsetof(Plan404SkyRecord, bandMask) == 0x208, "Plan404SkyRecord.bandMask moved");

#if defined(__FAST_MATH__)
#error "plan404 must be compiled without fast-math"
#endif

using p404::Vec3;

namespace {

// Julian days outside this range (years about -4700..9999) are held at its
// ends, so that no input makes the series diverge or the result NaN.
const double kJdMin = 0.0;
const double kJdMax = 5373484.5;

double clampJd(double jd)
{
    // The negated test also catches NaN, for which >= is false: -5 and NaN both become 0, while
    // 6000000 becomes 5373484.5.
    if (!(jd >= kJdMin))
        return jd > kJdMax ? kJdMax : kJdMin; // NaN goes to the low end
    return jd > kJdMax ? kJdMax : jd;
}

void store(double *xyz, Vec3 v, double unitsPerRadius)
{
    xyz[0] = v.x * unitsPerRadius;
    xyz[1] = v.y * unitsPerRadius;
    xyz[2] = v.z * unitsPerRadius;
}

} // namespace

PLAN404_API int32_t PLAN404_CALL Plan404(Plan404Block *block)
{
    if (!block)
        return -1;
    double tt = p404::ttFromUt(clampJd(block->jd));
    double lon = 0.0, lat = 0.0, r = 0.0;
    int planet = block->planet;
    // Planets come back heliocentric but the Moon geocentric, so the two kinds of result do not
    // share an origin.
    if (planet >= 1 && planet <= 8) {
        p404::vsopSpherical(planet, tt, &lon, &lat, &r);
    } else if (planet == PLAN404_MOON) {
        p404::moonSpherical(tt, &lon, &lat, &r);
        // Brings the Moon's kilometres to the astronomical units used for the planets; 384400 km
        // becomes about 0.00257.
        r /= p404::kAuKm;
    } else {
        // An unknown planet number clears the outputs, so no earlier result remains beside the -1.
        block->longitude = block->latitude = block->distance = 0.0;
        block->x = block->y = block->z = 0.0;
        return -1;
    }
    block->longitude = lon;
    block->latitude = lat;
    block->distance = r;
    // The rectangular form repeats the same position in the same unit: longitude pi/2, latitude 0
    // and distance 1 give (0, 1, 0) apart from rounding.
    block->x = r * std::cos(lat) * std::cos(lon);
    block->y = r * std::cos(lat) * std::sin(lon);
    block->z = r * std::sin(lat);
    return 0;
}

PLAN404_API int32_t PLAN404_CALL calc_jsat_loc(double jd, double xyz[4][3], int32_t mask, int32_t flags)
{
    (void)flags;
    if (!xyz)
        return 0;
    Vec3 moons[4];
    p404::jupiterMoons(p404::ttFromUt(clampJd(jd)), moons);
    // Jupiter radii / factor: see plan404.h.
    int32_t done = 0;
    for (int i = 0; i < 4; ++i) {
        // Bit i selects row i: a mask of 5 fills rows 0 and 2 and returns 5. Other rows stay
        // untouched and higher bits are ignored. All four moons are computed whatever the mask.
        if (mask & (1 << i)) {
            store(xyz[i], moons[i], 1.0 / PLAN404_JSAT_FACTOR);
            done |= 1 << i;
        }
    }
    return done;
}

PLAN404_API int32_t PLAN404_CALL calc_ssat_loc(double jd, double xyz[3], int32_t n, int32_t flags)
{
    (void)flags;
    if (!xyz)
        return -1;
    // The vector starts at zero because it is stored even when the lookup fails; xyz is
    // overwritten in that case too.
    Vec3 v = {0.0, 0.0, 0.0};
    bool ok = p404::saturnMoon(n, p404::ttFromUt(clampJd(jd)), &v);
    store(xyz, v, 1.0 / PLAN404_SSAT_FACTOR);
    return ok ? 0 : -1;
}

// The satellite number comes first here, unlike in calc_ssat_loc, where it follows the array.
PLAN404_API int32_t PLAN404_CALL calc_mars_uranus_satell_loc(int32_t n, double jd, double xyz[3])
{
    if (!xyz)
        return -1;
    Vec3 v = {0.0, 0.0, 0.0};
    bool ok = p404::marsUranusMoon(n, p404::ttFromUt(clampJd(jd)), &v);
    store(xyz, v, 1.0 / PLAN404_MUSAT_FACTOR);
    return ok ? 0 : -1;
}

PLAN404_API double PLAN404_CALL sidrlt(double jd, double longitudeDegrees)
{
    // fmod of an infinity is NaN, so a longitude that is not finite is treated as Greenwich.
    if (!std::isfinite(longitudeDegrees))
        longitudeDegrees = 0.0;
    // One degree is 240 s, since 360 degrees make 86400 s, and east is positive. Sidereal time
    // 80000 s at 90 degrees gives 101600, reduced to 15200.
    double s = p404::gmstSeconds(clampJd(jd)) + std::fmod(longitudeDegrees, 360.0) * 240.0;
    s = std::fmod(s, 86400.0);
    // fmod keeps the sign of its first argument: 10000 s at -90 degrees gives -11600, which this
    // step turns into 74800.
    if (s < 0.0)
        s += 86400.0;
    return s;
}

// Like the routines below, works in place on the caller's record and keeps no state here between
// calls.
PLAN404_API void PLAN404_CALL set_brightness_params(Plan404SkyRecord *record)
{
    if (record)
        p404::skyPrepare(record);
}

PLAN404_API void PLAN404_CALL compute_sky_brightness(Plan404SkyRecord *record)
{
    if (record)
        p404::skyBrightness(record);
}

PLAN404_API void PLAN404_CALL compute_extinction(Plan404SkyRecord *record)
{
    if (record)
        p404::skyExtinction(record);
}

PLAN404_API double PLAN404_CALL compute_limiting_mag(Plan404SkyRecord *record)
{
    return record ? p404::skyLimitingMag(record) : 0.0;
}
