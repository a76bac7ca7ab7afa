// The star field: transform, culling, respawning of flying points, random
// masked points, streaks, and drawing as points or sprites.
#include "stars.h"

#include "lines.h"
#include "memory_interface.h"
#include "orq_math.h"
#include "render_state.h"
#include "sprite.h"
#include "sprite_sheet.h"
#include "system_context.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// A random number in 0..1 from the C library's generator, the same on every
// library whatever its RAND_MAX.
float random01() { return (float)(rand() & 0x7fff) / 32767.0f; }

// Takes the pointer by reference and clears it, so stars_Release can run twice or on a field that
// was only partly allocated.
template <typename T>
void freeAligned(T *&p)
{
    if (p)
        g_sys.memory->FreeAligned(p);
    p = nullptr;
}

// The counterpart for blocks from the plain allocator; each block must go back through the
// allocator it came from.
template <typename T>
void freePlain(T *&p)
{
    if (p)
        g_sys.memory->Free(p);
    p = nullptr;
}

// 1 when something of the segment from a to b lies in the viewport.
bool segmentVisible(const float a[4], const float b[4])
{
    // Works on copies so that clipping does not move the stored star positions.
    float p[2] = {a[0], a[1]}, q[2] = {b[0], b[1]};
    return line_Clip2D(p, q) != 0;
}

// The first component goes into the lowest byte: 1, 2, 3, 4 becomes 0x04030201.
u32 packColour(const u8 c[4]) { return (u32)c[0] | ((u32)c[1] << 8) | ((u32)c[2] << 16) | ((u32)c[3] << 24); }

// Reads positions and writes eye-space and projected points at the same indices. The buffers stay
// set to the star arrays afterwards, so stars_Transform puts the renderer's own back.
void batchTransform(StarField *f, i32 first, i32 count)
{
    if (count <= 0)
        return;
    clip_SetViewMatrix(f->viewMatrix);
    clip_SetAuxBuffer(f->positions, 1);
    clip_SetBuffer(f->eye, 1);
    clip_SetBuffer(f->current, 2);
    clip_TransformBatch(first, count, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
}

// Index of entry i of the current (or previous) half in the projected block.
u16 entryOf(const StarField *f, const float (*half)[4], i32 i) { return (u16)((half - f->projected) + i); }

} // namespace

// Does not release anything, so use it on a new or released field. Streaks start off and must be
// chosen before stars_Create, which sizes the arrays by that setting.
void stars_Construct(StarField *f)
{
    memset(f, 0, sizeof *f);
    f->matrix[0] = f->matrix[5] = f->matrix[10] = 1.0f;
    f->scatterRadius = 32768.0f;
    f->sizeScale = 1.0f;
}

// The face name follows the given name directly, so sky_ and png give sky_ft.png. The order of the
// six faces must match the switch in stars_RandomPoint. A face that fails to load is zeroed, and
// that function then treats it as having no mask.
void stars_LoadMasks(StarField *f, const char *name, const char *ext)
{
    static const char *const faces[6] = {"ft", "bk", "lf", "rt", "up", "dn"};
    for (int i = 0; i < 6; ++i) {
        char path[512];
        snprintf(path, sizeof path, "%s%s.%s", name, faces[i], ext);
        Image &m = f->masks[i];
        if (img_Load(&m, path, 0x47) != 0) {
            img_Free(&m, -1);
            memset(&m, 0, sizeof m);
        }
    }
}

// Picks random points in a cube until one meets a black mask pixel, then moves it onto that face
// of the cube. A face without a mask accepts the point at once and leaves it inside the cube.
i32 stars_RandomPoint(StarField *f, float out[4], float r)
{
    for (i32 attempt = 0; attempt < STARS_RANDOM_TRIES; ++attempt) {
        const i32 face = rand() % 7;
        const float a = random01(), b = random01(), c = random01();
        // Maps 0 to 1 onto -r to r: 0.75 with r of 32768 gives 16384.
        out[0] = (2 * a - 1) * r;
        out[1] = (2 * b - 1) * r;
        out[2] = (2 * c - 1) * r;
        out[3] = 0.0f;
        // The seventh outcome belongs to no face and only uses up a try.
        if (face == 6)
            continue;
        const Image &m = f->masks[face];
        if (!m.pixels || !m.width || !m.height)
            return 0;
        // One less than the size, so that a random value of exactly 1 still falls on the last row
        // or column.
        const float W = (float)(m.width - 1), H = (float)(m.height - 1);
        i32 row = 0, column = 0, axis = 0;
        float value = r;
        switch (face) {
        case 0: row = (i32)(H * (1 - c)), column = (i32)(W * (1 - b)), axis = 0, value = r; break;
        case 1: row = (i32)(H * (1 - c)), column = (i32)(W * b), axis = 0, value = -r; break;
        case 2: row = (i32)(H * (1 - c)), column = (i32)(W * a), axis = 1, value = r; break;
        case 3: row = (i32)(H * (1 - c)), column = (i32)(W * (1 - a)), axis = 1, value = -r; break;
        case 4: row = (i32)(H * b), column = (i32)(W * a), axis = 2, value = r; break;
        default: row = (i32)(H * b), column = (i32)(W * (1 - a)), axis = 2, value = -r; break;
        }
        // Rows of width pixels; the loader gives 8-bit grey.
        const u32 bytes = m.bitsPerPixel > 8 ? (u32)(m.bitsPerPixel + 7) / 8 : 1;
        // Tests only the first byte of the pixel, and any value but zero rejects the point.
        if (m.pixels[((u32)row * m.width + (u32)column) * bytes] != 0)
            continue;
        out[axis] = value;
        return 0;
    }
    // The masks leave (almost) nothing black: keep the last point, inside
    // the cube.
    return 0;
}

// Flying stars take the first flyingCount places and fixed stars the rest; the other routines rely
// on that order. It returns -1 for bad counts, -2 for too many stars and -3 when memory runs out,
// after releasing what was obtained.
i32 stars_Create(StarField *f, i32 extra, i32 flyingCount, const char *maskName)
{
    const i32 total = extra + flyingCount;
    if (extra < 0 || flyingCount < 0 || total <= 0)
        return -1;
    // Streaks need a current and a previous entry for each star, so those arrays double. The
    // limits matter because the visible list stores entry numbers in 16 bits.
    const i32 k = f->streaks ? 2 : 1;
    if (total > (f->streaks ? STARS_MAX_STREAK_POINTS : STARS_MAX_POINTS))
        return -2;
    MemoryInterface *memory = g_sys.memory;
    f->total = f->capacity = total;
    f->flyingCount = flyingCount;
    f->positions = static_cast<float(*)[4]>(memory->AllocAligned((u32)total * k * 16, 16));
    f->projected = static_cast<float(*)[4]>(memory->AllocAligned((u32)total * k * 16, 16));
    f->eye = static_cast<float(*)[4]>(memory->AllocAligned((u32)total * k * 16, 16));
    f->colours = static_cast<u8(*)[4]>(memory->Alloc((u32)total * 4));
    f->sizes = static_cast<float *>(memory->Alloc((u32)total * 4));
    f->visible = static_cast<u16 *>(memory->Alloc((u32)total * k * 2));
    f->drawDepth = static_cast<float *>(memory->Alloc((u32)total * k * 4));
    if (!f->positions || !f->projected || !f->eye || !f->colours || !f->sizes || !f->visible || !f->drawDepth) {
        stars_Release(f);
        return -3;
    }
    memset(f->positions, 0, (size_t)total * k * 16);
    memset(f->projected, 0, (size_t)total * k * 16);
    memset(f->eye, 0, (size_t)total * k * 16);
    memset(f->drawDepth, 0, (size_t)total * k * 4);
    for (i32 i = 0; i < total; ++i) {
        memset(f->colours[i], 255, 4);
        f->sizes[i] = 1.0f;
    }
    f->current = f->projected;
    // Without streaks both pointers name the same block, so the segment tests in stars_Transform
    // become tests of a single point.
    f->previous = f->streaks ? f->projected + total : f->projected;
    if (maskName)
        stars_LoadMasks(f, maskName, "png");
    // Only fixed stars are scattered here; flying ones get new places from stars_Respawn.
    for (i32 i = flyingCount; i < total; ++i)
        stars_RandomPoint(f, f->positions[i], f->scatterRadius);
    if (f->streaks)
        memcpy(f->previous, f->current, (size_t)total * 16);
    // The masks are needed only for the scattering above.
    for (Image &m : f->masks) {
        img_Free(&m, -1);
        memset(&m, 0, sizeof m);
    }
    return 0;
}

// Chooses a screen point and writes it as the projected star, then unprojects the same point to
// get its position. Depth is a positive distance, negated because points ahead have negative z.
void stars_Respawn(StarField *, float position[4], float projected[4], float depth)
{
    const Viewport &vp = g_sys.render->viewport;
    const float a = random01(), b = random01();
    const float x = ((a - 0.5f) * 2 + 1) * (vp.x1 - vp.x0);
    const float y = ((b - 0.5f) * 2 + 1) * (vp.y1 - vp.y0);
    projected[0] = x;
    projected[1] = y;
    projected[2] = -depth;
    vec_UnprojectScreen(position, (i32)x, (i32)y, -depth);
}

// Rebuilds the list of visible stars and returns its length. Run it before stars_Draw, which
// relies on the list and the projected points.
i32 stars_Transform(StarField *f, const float cameraPosition[4])
{
    RenderState *rs = g_sys.render;
    const Viewport &vp = rs->viewport;
    matrix_MulCamera(f->viewMatrix, f->matrix);
    if (f->total <= 0 || !f->positions)
        return 0;
    f->visibleCount = 0;
    // Swaps the halves before transforming, so the last projection becomes the streak's far end
    // and the new one overwrites the older half.
    if (f->streaks) {
        float(*t)[4] = f->current;
        f->current = f->previous;
        f->previous = t;
        f->parity ^= 1;
    }

    // Flying points: respawned when they leave the depth range or the view,
    // faded by their depth otherwise.
    const i32 flying = f->flyingCount;
    if (flying > 0) {
        batchTransform(f, 0, flying);
        for (i32 i = 0; i < flying && f->visibleCount < f->capacity; ++i) {
            const float ez = f->eye[i][2];
            // The allowed depth reaches twice fadeRadius: with 500, a star at z of -1200 is
            // replaced by one at depth 500.
            if (ez < -2 * f->fadeRadius || !(ez < vp.nearZ) || !segmentVisible(f->current[i], f->previous[i])) {
                // The new projected point also becomes the previous end at the next swap, so no
                // streak stretches from the star's old place.
                stars_Respawn(f, f->positions[i], f->current[i], f->fadeRadius);
                continue;
            }
            // Brightness falls in a straight line with depth: a previous z of -250 and fadeRadius
            // 500 give 191. Values of 1 or less are not listed. fadeRadius must not be zero.
            const i32 b = (i32)(255.0f - f->previous[i][2] * (-255.0f / (2 * f->fadeRadius)));
            if (b <= 1)
                continue;
            const i32 v = f->visibleCount++;
            if (f->streaks) {
                f->visible[2 * v] = entryOf(f, f->current, i);
                f->visible[2 * v + 1] = entryOf(f, f->previous, i);
            } else {
                f->visible[v] = (u16)i;
            }
            // The fourth component falls with the square of the brightness: 191 gives 142.
            const u8 bb = (u8)(b > 255 ? 255 : b);
            f->colours[v][0] = f->colours[v][1] = f->colours[v][2] = bb;
            f->colours[v][3] = (u8)((bb * bb) >> 8);
            // Indexed by place in the projected block, not by star, which is why the array doubles
            // along with the streaks.
            f->drawDepth[entryOf(f, f->current, i)] = f->flatDepth ? 0.0f : -f->current[i][2];
        }
    }

    // Fixed points: rotation only, so they lie at infinity.
    f->viewMatrix[12] = f->viewMatrix[13] = f->viewMatrix[14] = 0.0f;
    // Must follow the flying batch, which still needed the translation. viewMatrix remains without
    // it after the call.
    batchTransform(f, flying, f->total - flying);
    // List slots below this number are flying stars; stars_DrawStreaks uses the boundary to choose
    // the streak length.
    f->visibleFlying = f->visibleCount;

    if (!f->streaks) {
        for (i32 i = flying; i < f->total; ++i) {
            float *p = f->current[i];
            const bool listed = f->colours[i][3] != 0 && !(f->eye[i][2] > vp.nearZ) && p[0] >= vp.x0 && p[0] <= vp.x1 &&
                                p[1] >= vp.y0 && p[1] <= vp.y1 && f->visibleCount < f->capacity;
            if (listed) {
                f->visible[f->visibleCount++] = (u16)i;
                f->drawDepth[i] = f->flatDepth ? 0.0f : -p[2];
            } else {
                // Stars left out also lose their depth, so no value from an earlier frame remains.
                p[2] = 0.0f;
                f->drawDepth[i] = 0.0f;
            }
        }
    } else {
        // The camera position is only remembered here; the visibility tests do not use it.
        if (cameraPosition)
            memcpy(f->lastCamera, cameraPosition, sizeof f->lastCamera);
        for (i32 i = flying; i < f->total && f->visibleCount < f->capacity; ++i) {
            if (!(f->eye[i][2] < vp.nearZ) || !segmentVisible(f->current[i], f->previous[i]))
                continue;
            const i32 v = f->visibleCount++;
            f->visible[2 * v] = entryOf(f, f->current, i);
            f->visible[2 * v + 1] = entryOf(f, f->previous, i);
        }
    }
    // Without this, later transforms that rely on the renderer's buffers would write into the star
    // arrays.
    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
    return f->visibleCount;
}

i32 stars_DrawStreaks(StarField *f)
{
    RenderState *rs = g_sys.render;
    LineList &lines = rs->lines;
    PointList &points = rs->points;
    for (i32 v = 0; v < f->visibleCount; ++v) {
        // A streak takes two vertices, so drawing stops when fewer than two are free.
        if (lines.count + 2 > lines.capacity)
            break;
        float *a = lines.positions[lines.count];
        float *b = lines.positions[lines.count + 1];
        memcpy(a, f->projected[f->visible[2 * v]], 16);
        memcpy(b, f->projected[f->visible[2 * v + 1]], 16);
        const float L = v < f->visibleFlying ? f->streakLength : f->streakLengthFixed;
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float d2 = dx * dx + dy * dy;
        if (d2 > L * L && d2 > 0.0f) {
            // Pulls the older end towards the current one until the streak is about L long. With L
            // of 5 and a step of 6, 8 the factor is 0.5 and the step becomes 3, 4.
            const float k = L * proc_FastRsqrt(d2);
            b[0] = a[0] + dx * k;
            b[1] = a[1] + dy * k;
        }
        // The count has not moved yet, so the next streak reuses these two vertices.
        if (!line_ClipDepth(a, b))
            continue;
        if (f->flatDepth)
            a[2] = 0.0f;
        const u32 colour = packColour(f->colours[v < f->total ? v : f->total - 1]);
        // A star that has not moved on the screen has no line to draw, so it goes to the point
        // list, if there is room.
        if (a[0] == b[0] && a[1] == b[1]) {
            if (points.count < points.capacity) {
                memcpy(points.positions[points.count], a, 16);
                points.colours[points.count] = colour;
                if (points.textures)
                    points.textures[points.count] = 0;
                points.count++;
            }
            continue;
        }
        lines.colours[lines.count] = colour;
        // The older end gets colour 0, while the current end keeps the star's colour.
        lines.colours[lines.count + 1] = 0;
        if (f->flatDepth)
            b[2] = 0.0f;
        lines.count += 2;
    }
    return 1;
}

// Uses streaks if the field has them, sprites if the driver lacks point sprites and the record has
// a sprite, and the point list otherwise. The sprite and point routes return 0 if the visible
// count is out of range.
i32 stars_Draw(StarField *f, SpriteRecord *record)
{
    RenderState *rs = g_sys.render;
    if (f->streaks)
        return stars_DrawStreaks(f);
    const u32 caps = rs->driver ? rs->driver->caps : 0;
    if (!(caps & RENDER_CAP_POINT_SPRITES) && record && record->drawn) {
        if (f->visibleCount <= 0 || f->visibleCount > f->total)
            return 0;
        Sprite *s = record->drawn;
        for (i32 k = 0; k < f->visibleCount; ++k) {
            const i32 i = f->visible[k];
            record->quadFlags = 0x10 | 0x100;
            // Stored sizes count from the centre, so the full width is twice the size: 1.5 at
            // scale 1 gives 3.
            s->width = s->height = f->sizes[i] * f->sizeScale * 2;
            s->x = f->current[i][0];
            s->y = f->current[i][1];
            if (f->flatDepth) {
                s->z = s->perspective = 1e-5f;
            } else {
                s->z = f->eye[i][2];
                s->perspective = f->drawDepth[i];
            }
            if (record->recoloured && record->recoloured->polygon.material)
                memcpy(record->recoloured->polygon.material->diffuse, f->colours[i], 3);
            const u32 size[2] = {record->frame ? record->frame->width : 0, record->frame ? record->frame->height : 0};
            sprite_BuildQuad(s, size, record->quadFlags | 0x1);
            // Queues a separate polygon, so the same sprite can serve the next star.
            sprite_Draw(s, record->frame, 0);
        }
        return 1;
    }
    if (f->visibleCount > f->total)
        return 0;
    PointList &points = rs->points;
    const i32 room = (i32)points.capacity - (i32)points.count;
    // Cuts the visible count itself, so the stars that did not fit stay out until stars_Transform
    // rebuilds the list.
    if (f->visibleCount > room)
        f->visibleCount = room > 0 ? room : 0;
    u32 texture = 0;
    if (record && record->drawn && record->drawn->polygon.material)
        texture = record->drawn->polygon.material->textures[0].handle;
    for (i32 k = 0; k < f->visibleCount; ++k) {
        const i32 i = f->visible[k];
        float *p = points.positions[points.count + k];
        p[0] = f->current[i][0];
        p[1] = f->current[i][1];
        p[2] = f->drawDepth[i];
        p[3] = f->sizes[i] * f->sizeScale * 2;
        points.colours[points.count + k] = packColour(f->colours[i]);
        if (points.textures)
            points.textures[points.count + k] = texture;
    }
    // Raised only after the entries are filled, because the loop addresses them from the old
    // count.
    points.count += (u32)f->visibleCount;
    return 1;
}

// Can be called on a partly created field. The star counts are kept, but stars_Transform checks
// for missing positions and returns 0.
void stars_Release(StarField *f)
{
    freePlain(f->visible);
    freePlain(f->colours);
    freePlain(f->sizes);
    freePlain(f->drawDepth);
    freeAligned(f->projected);
    freeAligned(f->eye);
    freeAligned(f->positions);
    // Both point into the projected block freed above, so they are cleared and not freed
    // themselves.
    f->current = f->previous = nullptr;
    for (Image &m : f->masks) {
        img_Free(&m, -1);
        memset(&m, 0, sizeof m);
    }
}
