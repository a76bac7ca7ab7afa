// Catalogue base: ownership of the per-entry arrays, the sky frame and its
// orientation matrix, the horizontal conversion, picking, and the checked
// reading of the catalogue files.
#include "catalogue.h"

#include "file_system.h"
#include "memory_interface.h"
#include "orq_memory.h"
#include "system_context.h"

#include <math.h>
#include <string.h>

// Holds the point cloud the sky catalogues share and relates its equatorial directions to the
// local sky and the screen. cat_LoadRecords opens a file through the catfile functions, sizes the
// star field and hands back the raw records, whose angles cat_BuildVectors can then turn into unit
// vectors. cat_SkyOrientation gives the matrix that carries such vectors into the sky frame, and
// cat_PickNearest searches the projected points. cat_Construct must come before a load, and
// cat_Release before vectors are built again.
static const f64 k_twoPi = 6.28318530717959;
static const f64 k_halfPi = 1.5707963267949;

// Frees the field's arrays and clears its counts.
static void cat_ReleaseField(Catalogue *cat)
{
    stars_Release(&cat->field);
    cat->field.total = cat->field.capacity = cat->field.visibleCount = 0;
}

// Nulls the pointers that cat_Release tests, so a catalogue that never loaded can still be
// released.
void cat_Construct(Catalogue *cat)
{
    stars_Construct(&cat->field);
    cat->vectors = nullptr;
    cat->baseColours = nullptr;
}

// The two arrays go back by different routes: the vectors come from AllocAligned and need
// FreeAligned, while baseColours must be a mem_Alloc block.
void cat_Release(Catalogue *cat)
{
    if (cat->vectors) {
        g_sys.memory->FreeAligned(cat->vectors);
        cat->vectors = nullptr;
    }
    if (cat->baseColours) {
        mem_Free(cat->baseColours);
        cat->baseColours = nullptr;
    }
    cat_ReleaseField(cat);
}

f32 (*cat_Matrix(Catalogue *cat))[4] { return reinterpret_cast<f32(*)[4]>(cat->field.matrix); }

i32 cat_Count(const Catalogue *cat) { return cat->field.total; }

i32 cat_EntryId(const Catalogue *, i32 index) { return index; }

i32 cat_CheckIndex(const Catalogue *cat, i32 index) { return index >= 0 && index < cat->field.total ? index : -1; }

i32 cat_EquatorialToHorizontal(f64 ra, f64 dec, f64 siderealAngle, f64, f64 latitude, f64 *altitude, f64 *azimuth)
{
    const f64 hourAngle = siderealAngle - ra;
    f64 s = cos(hourAngle) * cos(dec) * cos(latitude) + sin(latitude) * sin(dec);
    // Rounding can carry the sum just past 1, where asin would return NaN.
    s = s > 1.0 ? 1.0 : (s < -1.0 ? -1.0 : s);
    const f64 h = asin(s);
    *altitude = h;
    // At the zenith or a pole the azimuth has no meaning: it is taken as 0
    // (cos h and cos latitude come out of rounding there, not as exact 0).
    const f64 denominator = cos(h) * cos(latitude);
    f64 a = 0.0;
    if (fabs(denominator) > 1e-12) {
        f64 c = (sin(dec) - sin(h) * sin(latitude)) / denominator;
        c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
        const f64 a0 = acos(c);
        // acos covers only half a turn, so the sign of the hour angle picks the side: negative is
        // east. With latitude and dec 0 and hour angle -pi/2, c is 0 and a is pi/2, due east,
        // written as pi.
        a = sin(hourAngle) < 0.0 ? a0 : k_twoPi - a0;
    }
    *azimuth = a + k_halfPi;
    return 0;
}

// Replaces columns (u, v) of every row by (c u - s v, c v + s u) and clears
// the row's fourth column.
static void cat_RotateColumns(f32 m[3][4], f32 angle, int u, int v)
{
    const f32 c = cosf(angle), s = sinf(angle);
    for (int r = 0; r < 3; ++r) {
        const f32 a = m[r][u], b = m[r][v];
        m[r][u] = c * a - s * b;
        m[r][v] = c * b + s * a;
        m[r][3] = 0.0f;
    }
}

void cat_RotateY(f32 m[3][4], f32 angle) { cat_RotateColumns(m, angle, 0, 2); }
void cat_RotateX(f32 m[3][4], f32 angle) { cat_RotateColumns(m, angle, 1, 2); }
void cat_RotateZ(f32 m[3][4], f32 angle) { cat_RotateColumns(m, angle, 0, 1); }

void cat_SkyOrientation(f32 m[3][4], f64 siderealAngle, f64, f64 latitude, f32 scale)
{
    f32 r[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // Each call multiplies on the right, so the last one acts first on a vector. For sidereal
    // angle t, row 1 ends as (cos lat cos t, cos lat sin t, sin lat); its dot product with a
    // direction is the sine of the altitude.
    cat_RotateY(r, 1.5707964f);
    cat_RotateX(r, (f32)latitude);
    cat_RotateZ(r, (f32)(siderealAngle - k_halfPi));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = r[i][j] * scale;
}

i32 cat_PickNearest(const Catalogue *cat, i32 x, i32 y)
{
    f32 best = 64.0f; // eight pixels, squared
    i32 result = -1;
    const f32(*p)[4] = cat->field.projected;
    if (!p)
        return -1;
    for (i32 i = 0; i < cat->field.total; ++i) {
        if (p[i][2] == 0.0f)
            continue;
        const f32 dx = (f32)x - p[i][0], dy = (f32)y - p[i][1];
        const f32 d = dx * dx + dy * dy;
        // The strict test keeps the lower index on a tie and shuts out the edge: offsets 5 and 6
        // give 61 and hit, 8 and 0 give 64 and miss.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

bool cat_BuildVectors(Catalogue *cat, const u8 *records, i32 count, u32 recordSize, u32 raOffset)
{
    cat->vectors = (f32(*)[4])g_sys.memory->AllocAligned(16 * (u32)count, 16);
    if (!cat->vectors)
        return false;
    for (i32 i = 0; i < count; ++i) {
        f32 ra, dec;
        memcpy(&ra, records + (u32)i * recordSize + raOffset, 4);
        memcpy(&dec, records + (u32)i * recordSize + raOffset + 4, 4);
        cat->vectors[i][0] = cosf(dec) * cosf(ra);
        cat->vectors[i][1] = cosf(dec) * sinf(ra);
        cat->vectors[i][2] = sinf(dec);
        cat->vectors[i][3] = 0.0f;
    }
    return true;
}

void *cat_LoadRecords(Catalogue *cat, const char *path, u32 recordSize, i32 *count)
{
    i32 n = 0;
    uintptr_t file = catfile_Open(path, &n, recordSize, 0);
    *count = 0;
    if (!file)
        return nullptr;
    void *records = nullptr;
    // The old field goes only once the new file has opened, so a missing file leaves it in place.
    cat_ReleaseField(cat);
    if (stars_Create(&cat->field, n, 0, nullptr) == 0) {
        records = mem_Alloc(recordSize * (u32)n);
        if (records && !catfile_Read(file, records, recordSize * (u32)n)) {
            mem_Free(records);
            records = nullptr;
        }
        if (!records)
            cat_ReleaseField(cat);
    }
    catfile_Close(file);
    if (records)
        *count = n;
    return records;
}

uintptr_t catfile_Open(const char *path, i32 *count, u32 recordSize, u32 extraBytes)
{
    *count = 0;
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle file = fs->Open(path, "rb");
    if (!file)
        return 0;
    u8 head[16];
    i32 n = 0;
    if (fs->Read(head, 16, 1, file) == 1)
        memcpy(&n, head + 12, 4);
    // The file must hold every record it declares: a count that the size
    // cannot back is not trusted at all.
    const u64 size = fs->Size(file);
    // The sum is formed in 64 bits: 268435456 records of 16 bytes would wrap to 0 in 32 bits and
    // pass. A short header leaves n at 0 and is refused here too.
    if (n <= 0 || 16 + (u64)n * recordSize + extraBytes > size) {
        fs->Close(file);
        return 0;
    }
    *count = n;
    return file;
}

bool catfile_Read(uintptr_t file, void *buffer, u32 bytes)
{
    return bytes == 0 || g_sys.fileSystem->Read(buffer, bytes, 1, file) == 1;
}

u32 catfile_Remaining(uintptr_t file)
{
    FileSystemDriver *fs = g_sys.fileSystem;
    const u32 size = fs->Size(file), at = fs->Tell(file);
    // The subtraction is unsigned, so without the test a position past the end would wrap to a
    // huge count.
    return size > at ? size - at : 0;
}

void catfile_Close(uintptr_t file) { g_sys.fileSystem->Close(file); }
