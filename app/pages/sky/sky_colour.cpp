// Sky-brightness record, sky dome and the dome's colours.
#include "sky_colour.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "material.h"
#include "render_state.h"
#include "system_context.h"

// Turns the Sun's and Moon's places and the observing conditions into vertex colours for a sky
// dome. sky_SetBrightnessParams has to run first: it stores the two directions and the conditions
// in globals and lets the model prepare the shared record. dome_Build supplies the sphere, and
// dome_Colour then visits its vertices, rewriting the zenith and distance fields of that same
// record, running the model and mapping three bands to RGB. As one global record carries both the
// inputs and the results, two colourings cannot run at the same time.
SkyBrightnessRecord g_skyBrightness;
f64 g_sunDirection[3];
f64 g_moonDirection[3];

SkyModel g_skyModel = {set_brightness_params, compute_sky_brightness, compute_extinction, compute_limiting_mag};

// The record goes to the model by pointer, so a shifted field would be read as another quantity;
// these checks turn that into a build error.
static_assert(offsetof(SkyBrightnessRecord, moonZenith) == 0x000, "record layout");
static_assert(offsetof(SkyBrightnessRecord, sunZenith) == 0x008, "record layout");
static_assert(offsetof(SkyBrightnessRecord, moonElongation) == 0x010, "record layout");
static_assert(offsetof(SkyBrightnessRecord, height) == 0x018, "record layout");
static_assert(offsetof(SkyBrightnessRecord, latitude) == 0x020, "record layout");
static_assert(offsetof(SkyBrightnessRecord, temperature) == 0x028, "record layout");
static_assert(offsetof(SkyBrightnessRecord, humidity) == 0x030, "record layout");
static_assert(offsetof(SkyBrightnessRecord, year) == 0x038, "record layout");
static_assert(offsetof(SkyBrightnessRecord, month) == 0x040, "record layout");
static_assert(offsetof(SkyBrightnessRecord, zenith) == 0x048, "record layout");
static_assert(offsetof(SkyBrightnessRecord, moonDistance) == 0x050, "record layout");
static_assert(offsetof(SkyBrightnessRecord, sunDistance) == 0x058, "record layout");
static_assert(offsetof(SkyBrightnessRecord, brightness) + 8 == 0x1E8, "record layout");
static_assert(offsetof(SkyBrightnessRecord, bandMask) == 0x208, "record layout");
static_assert(sizeof(SkyBrightnessRecord) >= 524, "record size");

namespace {

// For kNearest below, acos(0.99999) is about 0.0045 rad, so no vertex is treated as nearer than
// roughly a quarter of a degree to either body.
const f64 kHalfPi = 1.5707963267948966;
// Closest a dome vertex may come to the Sun or the Moon: keeps the model
// away from a zero distance.
const f64 kNearest = 0.9999900000002526;
const f64 kRelativeHumidity = 40.0;
// 14 is binary 1110, which matches brightness[1] to brightness[3], the entries dome_Colour reads
// after each model call.
const i32 kBandMask = 14; // bands 1, 2 and 3
// Factor applied to the square root of a brightness; a channel reaches 255 at a brightness of
// about 9.2e-6.
const f64 kFullAbove = 84150.0;
const f64 kFullBelow = 42075.0; // the lower hemisphere at half intensity

// Dot products of unit vectors can stray past +-1 in rounding; acos and asin
// get them clamped.
f64 clampDot(f64 c)
{
    // The negated test is true for NaN, so a bad dot product ends as the opposite point of the
    // sky, at distance pi.
    if (!(c >= -1.0)) // also catches NaN
        return -1.0;
    return c > kNearest ? kNearest : c;
}

// Zenith angle from the vertical component of a unit vector: 1 gives 0, 0 gives pi/2 and -1 gives
// pi. NaN ends at the nadir.
f64 zenithOf(f64 y)
{
    if (!(y >= -1.0))
        y = -1.0;
    if (y > 1.0)
        y = 1.0;
    return kHalfPi - asin(y);
}

// The square root compresses the wide range of brightness into a byte. With k = 84150, a
// brightness of 1e-6 gives 0.001 * 84150 = 84.15, stored as 84.
u8 channel(f64 brightness, f64 k)
{
    if (!(brightness > 0.0)) // negative or NaN brightness: black
        return 0;
    f64 v = sqrt(brightness) * k;
    // Tested before the cast, because converting a floating value too large for the integer type
    // is undefined; infinity also ends here as 255.
    if (!(v < 255.0))
        return 255;
    return (u8)(i32)v;
}

void setMaterial(Material *m, u8 grey, bool clearBlend)
{
    if (!m)
        return;
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = grey;
    // Clears bits 1 and 3 and sets bit 2, leaving the other flags as the sphere builder set them.
    m->flags = (m->flags & ~0xAu) | 0x4u;
    if (clearBlend)
        m->flags &= ~0x00E00000u;
    m->shading = 3;
}

} // namespace

void sky_SetBrightnessParams(const SkyState *state, const SkyConditions *conditions)
{
    TimeRecord date = conditions->date;
    const SkyPosition &sun = state->skyPositions[SKY_SUN_RECORD];
    const SkyPosition &moon = state->skyPositions[SKY_MOON_RECORD];
    for (int k = 0; k < 3; ++k) {
        // The stored directions have length 100; the factor makes them unit vectors, which the dot
        // products and zenithOf rely on.
        g_sunDirection[k] = sun.direction[k] * 0.01;
        g_moonDirection[k] = moon.direction[k] * 0.01;
    }
    SkyBrightnessRecord *r = &g_skyBrightness;
    r->sunZenith = zenithOf(g_sunDirection[1]);
    r->moonZenith = zenithOf(g_moonDirection[1]);
    r->moonElongation = moon.elongation;
    r->height = conditions->altitude;
    r->latitude = conditions->latitude;
    r->temperature = conditions->temperature;
    r->humidity = kRelativeHumidity;
    // The date counts years from 1900, so 124 becomes 2024.
    r->year = date.year + 1900.0;
    r->month = date.month;
    r->bandMask = kBandMask;
    // Comes last because the model prepares itself from the fields filled above. The per-vertex
    // zenith and distances are not part of this step.
    g_skyModel.setBrightnessParams(r);
}

Mesh *dome_Build(SphereMesh *dome)
{
    const RenderDriver *driver = g_sys.render ? g_sys.render->driver : nullptr;
    u32 n = (driver && (driver->caps & RENDER_CAP_HARDWARE)) ? 128 : 64;
    Mesh *mesh = sphere_BuildRound(dome, 400.0f, n, n, 2, 0x820800, 0x20C2);
    if (!mesh)
        return nullptr;
    // The sphere's poles on the zenith axis.
    for (u32 i = 0; i < mesh->vertexCount; ++i) {
        // Swapping y and z moves the poles from the z axis to the y axis. It is a mirroring, not a
        // rotation, so it also reverses the winding of the triangles.
        float *p = mesh->positions[i];
        float y = p[1];
        p[1] = p[2];
        p[2] = y;
    }
    setMaterial(sphere_GetMaterial0(dome), 255, true);
    setMaterial(sphere_GetMaterial1(dome), 180, false);
    return mesh;
}

// Band 3 feeds red, band 2 green and band 1 blue. The weight of 1.2 acts before the square root,
// so it raises red and blue by about 9.5 percent, not 20.
void dome_BandColour(f64 band1, f64 band2, f64 band3, bool aboveHorizon, u8 rgba[4])
{
    f64 k = aboveHorizon ? kFullAbove : kFullBelow;
    rgba[0] = channel(band3 * 1.2, k);
    rgba[1] = channel(band2, k);
    rgba[2] = channel(band1 * 1.2, k);
    rgba[3] = 255;
}

void dome_Colour(SphereMesh *dome)
{
    Mesh *mesh = dome ? dome->mesh : nullptr;
    if (!mesh || !mesh->positions || !mesh->colours)
        return;
    const float sun[3] = {(float)g_sunDirection[0], (float)g_sunDirection[1], (float)g_sunDirection[2]};
    const float moon[3] = {(float)g_moonDirection[0], (float)g_moonDirection[1], (float)g_moonDirection[2]};
    SkyBrightnessRecord *r = &g_skyBrightness;
    for (u32 i = 0; i < mesh->vertexCount; ++i) {
        const float *p = mesh->positions[i];
        // 0.0025 is 1/400, the inverse of the radius used in dome_Build; the two must change
        // together or the vectors stop being unit length.
        float v[4] = {p[0] * 0.0025f, p[1] * 0.0025f, p[2] * 0.0025f, p[3] * 0.0025f};
        r->zenith = zenithOf(v[1]);
        f64 c = clampDot(sun[0] * v[0] + sun[1] * v[1] + sun[2] * v[2]);
        r->sunDistance = fabs(acos(c));
        c = clampDot(moon[0] * v[0] + moon[1] * v[1] + moon[2] * v[2]);
        r->moonDistance = fabs(acos(c));
        // The zenith angle and both distances must be in the record by now; the call leaves this
        // vertex's bands in r->brightness, replacing those of the vertex before.
        g_skyModel.computeSkyBrightness(r);
        u8 *rgba = reinterpret_cast<u8 *>(&mesh->colours[i]);
        // A vertex exactly on the horizon counts as above it and gets full intensity.
        dome_BandColour(r->brightness[1], r->brightness[2], r->brightness[3], p[1] >= 0.0f, rgba);
    }
}
