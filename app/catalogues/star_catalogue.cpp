// The star catalogue: loading the star and constellation files, colours and
// sizes, the magnitude limits and the constellation lines and centres.
#include "star_catalogue.h"

#include "console.h"
#include "lang.h"
#include "lines.h"
#include "orq_math.h"
#include "render_state.h"
#include "orq_memory.h"
#include "render_standins.h"
#include "search_index.h"
#include "sky_colour.h"
#include "memory_interface.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

static ConstelLineSink s_lineSink = line_Add2D;

void constel_SetLineSink(ConstelLineSink sink) { s_lineSink = sink ? sink : line_Add2D; }

void starcat_Construct(StarCatalogue *sc)
{
    memset(sc, 0, sizeof *sc);
    cat_Construct(&sc->base);
}

void starcat_ClassFactors(char letter, f32 rgb[3])
{
    f32 r = 1.0f, g = 1.0f, b = 1.0f;
    switch (letter) {
    case 'O': r = 0.8f, g = 1.0f, b = 1.3f; break;
    case 'B': r = 0.9f, g = 1.0f, b = 1.2f; break;
    case 'A': r = 0.95f, g = 1.0f, b = 1.15f; break;
    case 'F': r = 1.05f, g = 1.0f, b = 1.05f; break;
    case 'G': r = 1.3f, g = 1.0f, b = 0.9f; break;
    case 'K': r = 1.15f, g = 0.95f, b = 0.8f; break;
    case 'M': r = 1.15f, g = 0.85f, b = 0.8f; break;
    case 'C': r = 1.3f, g = 0.85f, b = 0.6f; break;
    case 'N':
    case 'R':
    case 'S': r = 1.5f, g = 0.8f, b = 0.2f; break;
    default: break;
    }
    rgb[0] = r, rgb[1] = g, rgb[2] = b;
}

// The larger of the red and blue factors, which the colour is scaled by.
static f32 starcat_ColourMax(const f32 rgb[3]) { return rgb[0] > rgb[2] ? rgb[0] : rgb[2]; }

void starcat_BaseColour(char letter, u8 out[4])
{
    f32 rgb[3];
    starcat_ClassFactors(letter, rgb);
    const f32 m = starcat_ColourMax(rgb);
    for (int c = 0; c < 3; ++c)
        out[c] = (u8)(i32)(rgb[c] / m * 255.0f);
    out[3] = 255;
}

f32 starcat_Size(f32 magnitude, f32 m)
{
    const f64 f = pow(100.0, -(f64)magnitude * 0.24390243902439027);
    const f64 s = sqrt(f / (pow(f, 0.46666) + 7.079)) * sqrt((f64)m) * 1200.0;
    return (f32)sqrt(sqrt(s));
}

void stars_Load(StarCatalogue *sc, const char *path)
{
    i32 n = 0;
    sc->records = (StarRecord *)cat_LoadRecords(&sc->base, path, sizeof(StarRecord), &n);
    if (!sc->records)
        return;
    sc->starCount = n;
    con_Printf(con_Get(), "%d stars loaded.", n);

    Catalogue &cat = sc->base;
    cat.baseColours = (u8(*)[4])mem_Alloc(4 * (u32)n);
    if (!cat.baseColours || !cat_BuildVectors(&cat, (const u8 *)sc->records, n, sizeof(StarRecord), 16)) {
        starcat_Destroy(sc);
        return;
    }
    SearchIndex *index = app_SearchIndex();
    for (i32 i = 0; i < n; ++i) {
        StarRecord &star = sc->records[i];
        f32 rgb[3];
        starcat_ClassFactors(star.spectral, rgb);
        starcat_BaseColour(star.spectral, cat.baseColours[i]);
        star.spectral = 0;
        cat.field.sizes[i] = starcat_Size(star.magnitude, starcat_ColourMax(rgb));
        index_Add(index, OBJECT_STAR, star.name, &star);
    }
    memcpy(cat.field.colours, cat.baseColours, 4 * (u32)n);
    memcpy(cat.field.positions, cat.vectors, 16 * (u32)n);
    render_SetPointStyle(1.0f, 0x0080000Cu, 0x00600002u);
}

// Mean place of a figure's valid segment ends (plain means of the angles);
// false when it has none.
static bool constel_Centre(const StarCatalogue *sc, const StarSegment *seg, u32 count, f32 out[4])
{
    f64 ra = 0.0, dec = 0.0;
    u32 ends = 0;
    for (u32 k = 0; k < count; ++k) {
        const u16 idx[2] = {seg[k].a, seg[k].b};
        for (u16 i : idx) {
            if (i == 0xFFFF || (i32)i >= sc->starCount)
                continue;
            ra += sc->records[i].ra;
            dec += sc->records[i].dec;
            ++ends;
        }
    }
    if (ends == 0)
        return false;
    const f32 a = (f32)(ra / ends), d = (f32)(dec / ends);
    out[0] = cosf(d) * cosf(a);
    out[1] = cosf(d) * sinf(a);
    out[2] = sinf(d);
    out[3] = 0.0f;
    return true;
}

// The centres go through the batch transformer, which reads and writes
// whole 16-byte vectors: their blocks are aligned.
static f32 (*constel_AllocVectors(i32 count))[4]
{
    return static_cast<f32(*)[4]>(g_sys.memory->AllocAligned(16 * (u32)count, 16));
}

static void constel_FreeCentres(StarCatalogue *sc)
{
    f32(*blocks[3])[4] = {sc->centres, sc->centreVectors, sc->centreEye};
    for (f32(*b)[4] : blocks) {
        if (b)
            g_sys.memory->FreeAligned(b);
    }
    sc->centres = sc->centreVectors = sc->centreEye = nullptr;
}

void constel_Load(StarCatalogue *sc, const char *path)
{
    i32 c = 0;
    // At least the segment counts and the segment total must follow.
    uintptr_t file = catfile_Open(path, &c, 2, 4);
    if (file) {
        sc->segmentCounts = (u16 *)mem_Alloc(2 * (u32)c);
        sc->centres = constel_AllocVectors(c);
        sc->centreVectors = constel_AllocVectors(c);
        sc->centreEye = constel_AllocVectors(c);
        i32 p = -1;
        bool ok = sc->segmentCounts && sc->centres && sc->centreVectors && sc->centreEye &&
                  catfile_Read(file, sc->segmentCounts, 2 * (u32)c) && catfile_Read(file, &p, 4);
        // The segments must all be there, and the counts must add up to them.
        u64 sum = 0;
        for (i32 i = 0; ok && i < c; ++i)
            sum += sc->segmentCounts[i];
        ok = ok && p >= 0 && (u64)p * 4 <= catfile_Remaining(file) && sum <= (u64)p;
        if (ok && p > 0) {
            sc->segments = (StarSegment *)mem_Alloc(4 * (u32)p);
            ok = sc->segments && catfile_Read(file, sc->segments, 4 * (u32)p);
        }
        catfile_Close(file);
        if (ok) {
            sc->constellationCount = c;
            sc->segmentCount = p;
        } else {
            mem_Free(sc->segmentCounts);
            constel_FreeCentres(sc);
            mem_Free(sc->segments);
            sc->segmentCounts = nullptr;
            sc->segments = nullptr;
        }
    }
    con_Printf(con_Get(), "%d constellations loaded.", sc->constellationCount);
    starcat_SetLimit(sc, 8.0f);
    render_SetLineStyle(1.0f, 0x00800000u, 0x00600000u);

    SearchIndex *index = app_SearchIndex();
    u32 first = 0;
    for (i32 i = 0; i < sc->constellationCount; ++i) {
        const u32 n = sc->segmentCounts[i];
        StarSegment *seg = sc->segments + first;
        index_Add(index, OBJECT_CONSTELLATION, lang_Text(STARCAT_FIRST_NAME_ENTRY + i), seg);
        // A figure without a star to stand on has no centre: w = 1 marks it.
        if (!constel_Centre(sc, seg, n, sc->centreVectors[i])) {
            memset(sc->centreVectors[i], 0, 16);
            sc->centreVectors[i][3] = 1.0f;
        }
        first += n;
    }
}

void starcat_Destroy(StarCatalogue *sc)
{
    mem_Free(sc->records);
    mem_Free(sc->segmentCounts);
    mem_Free(sc->segments);
    constel_FreeCentres(sc);
    sc->records = nullptr;
    sc->segmentCounts = nullptr;
    sc->segments = nullptr;
    sc->starCount = sc->segmentCount = sc->constellationCount = 0;
    cat_Release(&sc->base);
}

const StarRecord *starcat_GetRecord(const StarCatalogue *sc, i32 i) { return &sc->records[i]; }
f32 starcat_RightAscension(const StarCatalogue *sc, i32 i) { return sc->records[i].ra; }
f32 starcat_Declination(const StarCatalogue *sc, i32 i) { return sc->records[i].dec; }
f32 starcat_Distance(const StarCatalogue *sc, i32 i) { return sc->records[i].distance; }
f32 starcat_Magnitude(const StarCatalogue *sc, i32 i) { return sc->records[i].magnitude; }

f32 starcat_SkyLimit(f64 zenithLimit, f32 fov, f32 maxMagnitude)
{
    f64 l = zenithLimit;
    if (l > 0.0)
        l += 3.0;
    if (fov < 40.0f)
        l += 1.0;
    if (fov < 30.0f)
        l += 1.0;
    if (fov < 20.0f)
        l += 1.0;
    return maxMagnitude <= l ? maxMagnitude : (f32)l;
}

// Colours and drawn count for a limit: stars up to the limit are drawn,
// dimmer the nearer they are to magnitude 8; with horizon, those below it
// are black.
static void starcat_ApplyLimit(StarCatalogue *sc, f32 limit, bool horizon)
{
    Catalogue &cat = sc->base;
    const f32 k = 1.0f / limit;
    i32 i = 0;
    for (; i < sc->starCount && sc->records[i].magnitude <= limit; ++i) {
        f32 b = (8.0f - sc->records[i].magnitude) * k;
        // A limit of 0 or below makes k infinite or negative: the few stars
        // within such a limit are drawn at full brightness; factors stay in 0..1.
        if (limit <= 0.0f || b > 1.0f)
            b = 1.0f;
        if (b < 0.0f)
            b = 0.0f;
        if (horizon) {
            const f32 *v = cat.vectors[i];
            if (cat.field.matrix[4] * v[0] + cat.field.matrix[5] * v[1] + cat.field.matrix[6] * v[2] < 0.0f)
                b = 0.0f;
        }
        const u8 *base = cat.baseColours[i];
        u8 *out = cat.field.colours[i];
        out[0] = (u8)(i32)(base[0] * b);
        out[1] = (u8)(i32)(base[1] * b);
        out[2] = (u8)(i32)(base[2] * b);
        out[3] = (u8)(i32)(b * 255.0f);
    }
    cat.field.total = i;
}

void starcat_SetSkyLimit(StarCatalogue *sc, f64 siderealAngle, f64 longitude, f64 latitude, f32 fov, f32 maxMagnitude)
{
    sc->base.field.flatDepth = 0;
    cat_SkyOrientation(cat_Matrix(&sc->base), siderealAngle, longitude, latitude, 200.0f);
    Plan404SkyRecord *r = &g_skyBrightness;
    r->zenith = 1.5707963267948966 - asin(1.0);
    r->moonDistance =
        fabs(acos(g_moonDirection[1] > 1.0 ? 1.0 : (g_moonDirection[1] < -1.0 ? -1.0 : g_moonDirection[1])));
    r->sunDistance = fabs(acos(g_sunDirection[1] > 1.0 ? 1.0 : (g_sunDirection[1] < -1.0 ? -1.0 : g_sunDirection[1])));
    g_skyModel.computeSkyBrightness(r);
    g_skyModel.computeExtinction(r);
    const f64 l = g_skyModel.computeLimitingMag(r);
    starcat_ApplyLimit(sc, starcat_SkyLimit(l, fov, maxMagnitude), true);
}

void starcat_SetLimit(StarCatalogue *sc, f32 limit)
{
    f32(*m)[4] = cat_Matrix(&sc->base);
    memset(m, 0, sizeof sc->base.field.matrix);
    m[0][0] = m[1][1] = m[2][2] = 32767.0f;
    sc->base.field.flatDepth = 0;
    starcat_ApplyLimit(sc, limit, false);
}

u32 constel_Colour(i32 i)
{
    const u8 rgba[4] = {64, (u8)(i >> 4), 128, 0};
    u32 colour;
    memcpy(&colour, rgba, 4);
    return colour;
}

// A figure is drawn whole or not at all: every segment needs both stars
// drawn (a missing end, 0xFFFF, is above every drawn count) and in front of
// the camera.
static bool constel_FigureVisible(const StarCatalogue *sc, const StarSegment *seg, u32 n)
{
    const i32 drawn = sc->base.field.total;
    const f32(*cam)[4] = sc->base.field.eye;
    for (u32 k = 0; k < n; ++k) {
        const StarSegment &s = seg[k];
        if (s.a == 0xFFFF || s.b == 0xFFFF || (i32)s.a >= drawn || (i32)s.b >= drawn)
            return false;
        if (!(cam[s.a][2] < -1.0f) || !(cam[s.b][2] < -1.0f))
            return false;
    }
    return true;
}

bool constel_IsVisible(const StarCatalogue *sc, i32 i)
{
    if (i < 0 || i >= sc->constellationCount || sc->base.field.total == 0)
        return false;
    u32 first = 0;
    for (i32 k = 0; k < i; ++k)
        first += sc->segmentCounts[k];
    return constel_FigureVisible(sc, sc->segments + first, sc->segmentCounts[i]);
}

i32 constel_QueueLines(const StarCatalogue *sc)
{
    if (sc->base.field.total == 0)
        return 0;
    const f32(*proj)[4] = sc->base.field.projected;
    u32 first = 0;
    for (i32 i = 0; i < sc->constellationCount; ++i) {
        const u32 n = sc->segmentCounts[i];
        const StarSegment *seg = sc->segments + first;
        first += n;
        if (!constel_FigureVisible(sc, seg, n))
            continue;
        const u32 colour = constel_Colour(i);
        for (u32 k = 0; k < n; ++k)
            s_lineSink(proj[seg[k].a], proj[seg[k].b], &colour, &colour);
    }
    return 1;
}

void constel_ProjectCentres(StarCatalogue *sc)
{
    const i32 c = sc->constellationCount;
    RenderState *rs = g_sys.render;
    if (c <= 0 || !sc->centres)
        return;
    for (i32 i = 0; i < c; ++i)
        sc->centres[i][2] = 0.0f;
    if (!rs)
        return;
    // The centres lie at infinity like the field's fixed points: the view
    // matrix of the field's last transform, turned only, and the same rule
    // for what is on screen (in front of the near plane, inside the
    // viewport); the rest keep depth term 0 and are not labelled.
    const StarField &field = sc->base.field;
    alignas(16) float view[16];
    memcpy(view, field.viewMatrix, sizeof view);
    view[12] = view[13] = view[14] = 0.0f;
    clip_SetViewMatrix(view);
    clip_SetAuxBuffer(sc->centreVectors, 1);
    clip_SetBuffer(sc->centreEye, 1);
    clip_SetBuffer(sc->centres, 2);
    clip_TransformBatch(0, c, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    const Viewport &vp = rs->viewport;
    for (i32 i = 0; i < c; ++i) {
        f32 *p = sc->centres[i];
        if (sc->centreVectors[i][3] != 0.0f) {
            // A figure without a centre (its zero vector projects as 0/0).
            memset(p, 0, 16);
            continue;
        }
        const bool onScreen =
            !(sc->centreEye[i][2] > vp.nearZ) && p[0] >= vp.x0 && p[0] <= vp.x1 && p[1] >= vp.y0 && p[1] <= vp.y1;
        if (!onScreen)
            p[2] = 0.0f;
    }
    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
}

i32 constel_Count(const StarCatalogue *sc) { return sc->constellationCount; }

const f32 *constel_GetCentre(const StarCatalogue *sc, i32 i) { return sc->centres[i]; }
