// Moon-phase texture and day/night maps.
#include "moon_phase.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "astro_coords.h"
#include "fileio.h"
#include "orq_log.h"
#include "pixel.h"
#include "render_state.h"
#include "system_context.h"

namespace {

const i32 kFade = 32; // pixels of the terminator's and the limb's soft edge

// frame and sprite point into the holder itself, so a holder must stay at its address once set up;
// a plain copy would still refer to the old one. The clearing has to come first, as it would wipe
// both pointers.
void holderInit(SkySprite *h)
{
    memset(h, 0, sizeof *h);
    h->frame = &h->ownFrame;
    h->sprite = &h->ownSprite;
}

// The holder's own sprite is released. One belonging elsewhere is merely let go, and
// holderMaterial then answers null for this holder.
void holderRelease(SkySprite *h)
{
    if (h->frame) {
        if (h->sprite == &h->ownSprite)
            sprite_Release(h->sprite, h->frame);
        else
            h->sprite = nullptr;
    }
    h->frame = &h->ownFrame;
}

Material *holderMaterial(SkySprite *h)
{
    if (!h->sprite || !h->sprite->polygon.material)
        return nullptr;
    return h->sprite->polygon.material;
}

// Alpha factor (0..255) of column i of a row lit from L to R.
i32 litFactor(i32 i, i32 L, i32 R)
{
    // Both edges fade outward from the band over 32 columns: 16 columns past R gives 255 - 127 =
    // 128, and 32 past gives 0.
    if (R < i && i <= R + kFade)
        return 255 - (255 * (i - R)) / kFade;
    if (L <= i && i <= R)
        return 255;
    if (L - kFade < i && i < L)
        return 255 - (255 * (L - i)) / kFade;
    return 0;
}

} // namespace

bool moonPhase_Load(MoonPhaseTexture *m, const char *pathList)
{
    memset(m, 0, sizeof *m);
    holderInit(&m->holder);
    const char *path = fio_SearchPath(MOON_PHASE_FILE, pathList);
    i32 err = img_Load(&m->image, path ? path : MOON_PHASE_FILE, 0x1);
    if (err != 0) {
        sys_Fatal("!Couldn't load image (err=%d)\n", err);
        memset(&m->image, 0, sizeof m->image);
        sys_Message("!Couldn't load moon2.png");
        return false;
    }
    // Rows are addressed with the height as their length, four bytes a
    // pixel: any other picture would be written past its end.
    if (m->image.width != m->image.height || m->image.bitsPerPixel != 32 || !m->image.pixels || m->image.width < 2) {
        img_Free(&m->image, -1);
        memset(&m->image, 0, sizeof m->image);
        sys_Message("!Couldn't load moon2.png");
        return false;
    }
    // The image is kept after the sprite is made, because moonPhase_Render rewrites its pixels and
    // moonTex_Upload sends them again.
    sprite_CreateFromImage(m->holder.sprite, m->holder.frame, &m->image, 0x10);
    Material *mat = holderMaterial(&m->holder);
    if (!mat) {
        sys_Message("!Couldn't load moon2.png");
    } else {
        mat->flags = (mat->flags & ~0x00A00000u) | 0x00400000u;
        mat->flags &= ~0xF000u;
        // The blend factor: the byte after the flags' high byte.
        mat->shading = 0xff;
    }
    size_t bytes = (size_t)m->image.width * m->image.height * 4;
    // moonPhase_Render overwrites the alpha in image and so needs this untouched copy as its
    // source. If the allocation fails, loading still succeeds, but rendering returns early and the
    // picture keeps its loaded alpha.
    m->pristine = (u8 *)malloc(bytes);
    if (m->pristine)
        memcpy(m->pristine, m->image.pixels, bytes);
    return true;
}

void moonPhase_Release(MoonPhaseTexture *m)
{
    img_Free(&m->image, -1);
    // With the pixel pointer null, a later moonPhase_Render or moonTex_Upload returns without
    // touching freed memory.
    memset(&m->image, 0, sizeof m->image);
    free(m->pristine);
    m->pristine = nullptr;
    holderRelease(&m->holder);
}

void moonPhase_Tint(f32 sunMoonSeparation, u8 rgb[3])
{
    // The negated test sends a NaN separation to plain white as well.
    if (!(sunMoonSeparation > 3.1)) {
        rgb[0] = rgb[1] = rgb[2] = 255;
        return;
    }
    // The factor is 1 / (π - 3.1), so mm runs from 0 just above 3.1 to 255 at π. The cap matters
    // beyond π, where 255 - mm would turn negative.
    i32 mm = (i32)((1.0 - (3.14159265358979 - sunMoonSeparation) * 24.042707394016283) * 255.0);
    if (mm > 255)
        mm = 255;
    const i32 g = (mm * 255) >> 8;
    static const i32 kOrange[3] = {228, 162, 66};
    for (int c = 0; c < 3; ++c)
        rgb[c] = (u8)(g + (((255 - mm) * kOrange[c]) >> 8));
}

void moonPhase_Render(MoonPhaseTexture *m, f32 k, f32 sunMoonSeparation, bool litRight, bool unused)
{
    (void)unused;
    const Image &img = m->image;
    if (!m->pristine || !img.pixels || img.width != img.height || img.bitsPerPixel != 32)
        return;
    // Negated so that NaN becomes 0 too, before k reaches the integer conversions below.
    if (!(k >= 0.0f))
        k = 0.0f;
    if (k > 1.0f)
        k = 1.0f;
    const i32 h = (i32)img.height;
    const i32 hy = h / 2, cx = (i32)img.width / 2;
    for (i32 j = 0; j < hy; ++j) {
        // c is half the disc's width in row j, and t the lit part of the full width 2c. With h =
        // 256, k = 0.5 and j = 64, c is about 110.9 and t is 110: the band covers columns 128 to
        // 238 when litRight, else 17 to 127.
        const f64 c = hy * cos(asin(1.0 - (f64)j / hy));
        const i32 t = (i32)(2.0 * k * c);
        const i32 L = litRight ? (i32)(cx + c - t) : (i32)(cx - c);
        const i32 R = L + t;
        // The disc's lower half mirrors the upper, so one band serves row j and its counterpart
        // counted from the bottom.
        const i32 rows[2] = {j, h - 1 - j};
        for (i32 i = 0; i < 2 * hy; ++i) {
            const i32 f = litFactor(i, L, R);
            for (i32 row : rows) {
                const size_t at = 4 * ((size_t)row * h + i);
                memcpy(img.pixels + at, m->pristine + at, 3);
                // Scaled from the pristine alpha, not the current one, so repeated calls do not
                // wear the picture down. The shift divides by 256, so even a factor of 255 turns
                // 200 into 199.
                img.pixels[at + 3] = (u8)((m->pristine[at + 3] * f) >> 8);
            }
        }
    }
    Material *mat = holderMaterial(&m->holder);
    if (mat)
        moonPhase_Tint(sunMoonSeparation, mat->diffuse);
}

void moonTex_Upload(SkySprite *holder, const Image *image)
{
    Material *mat = holderMaterial(holder);
    RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    // A handle of 0 is taken as no driver texture yet, leaving nothing to update.
    if (!mat || !d || !d->UpdateTexture || mat->textures[0].handle == 0 || !image->pixels)
        return;
    d->UpdateTexture(&mat->textures[0], image);
}

void moonPhase_RenderAndUpload(void *moonPhase, f64 illumination, f64 separation, bool waxing, bool normal)
{
    MoonPhaseTexture *m = static_cast<MoonPhaseTexture *>(moonPhase);
    moonPhase_Render(m, (f32)illumination, (f32)separation, waxing, normal);
    moonTex_Upload(&m->holder, &m->image);
}

bool nightMap_Construct(NightMap *n)
{
    memset(n, 0, sizeof *n);
    holderInit(&n->holder);
    Image &img = n->image;
    img.width = NIGHT_MAP_WIDTH;
    img.height = NIGHT_MAP_HEIGHT;
    img.bitsPerPixel = 8;
    img.size = NIGHT_MAP_WIDTH * NIGHT_MAP_HEIGHT;
    img.bytesPerRow = NIGHT_MAP_WIDTH;
    img.pixels = (u8 *)calloc(img.size, 1);
    img.palette = (u8 *)malloc(768);
    if (!img.pixels || !img.palette) {
        // Works after either allocation failed: the structure was cleared at the start, and free
        // accepts null.
        nightMap_Destroy(n);
        return false;
    }
    img_GreyPalette(img.palette, 256);
    sprite_CreateFromImage(n->holder.sprite, n->holder.frame, &img, 0x50);
    Material *mat = holderMaterial(&n->holder);
    if (mat) {
        mat->flags = (mat->flags | 0x200000u) & ~0x00C00000u;
        mat->flags &= ~0xC0000u;
    }
    return true;
}

void nightMap_Destroy(NightMap *n)
{
    free(n->image.pixels);
    free(n->image.palette);
    n->image.pixels = n->image.palette = nullptr;
    holderRelease(&n->holder);
}

f64 nightMap_Compute(NightMap *n, const OrbitElements *T, const OrbitElements *O, f64 d, u8 v)
{
    f64 lambda, beta, r;
    orbit_Position(T, d, &lambda, &beta, &r);
    // The day's fraction contributes one full turn per day. theta serves as the sidereal angle at
    // longitude 0: adding a column's longitude and subtracting alpha gives its hour angle H.
    const f64 theta = (d - floor(d)) * 6.28318530717959 + orbit_MeanArgumentAt(T, d) + 3.14159265358979;
    f64 alpha, delta;
    astro_EclipticToEquatorial(O->obliquity + O->obliquityRate * d, lambda, beta, r, 0.0, 0.0, &alpha, &delta);
    u8 *pixels = n->image.pixels;
    // Tested after alpha is computed, so the caller gets the right ascension even without a
    // picture.
    if (!pixels)
        return alpha;
    const f32 xStep = 2.0f / NIGHT_MAP_WIDTH, yStep = 2.0f / NIGHT_MAP_HEIGHT;
    const f64 sinDelta = sin(delta), cosDelta = cos(delta);
    // The sine of -18 degrees, so that s can be compared directly without an arcsine for each
    // pixel.
    const f64 deepest = sin(-0.314159265358979);
    for (i32 x = 0; x < NIGHT_MAP_WIDTH; ++x) {
        const f64 longitude = (x * xStep - 1.0) * 3.14159265358979;
        // H depends on the column alone and is therefore worked out outside the row loop. Column 0
        // is longitude -180 degrees, column 128 is 0.
        const f64 H = astro_ReduceAngle(longitude + theta - alpha);
        const f64 c = cos(H) * cosDelta;
        for (i32 y = 0; y < NIGHT_MAP_HEIGHT; ++y) {
            // Row 0 is the north pole and row 64 the equator.
            const f64 phi = -(y * yStep - 1.0) * 1.570796326794895;
            const f64 s = cos(phi) * c + sin(phi) * sinDelta;
            // s is the sine of the light's altitude. In the ramp, -3.183 is -1 divided by 18
            // degrees in radians, so 9 degrees down gives about half of v.
            u8 p;
            if (s < deepest)
                p = v;
            else if (s > 0.0)
                p = 0;
            else
                p = (u8)(i32)(asin(s) * -3.18309886183791 * v);
            pixels[y * NIGHT_MAP_WIDTH + x] = p;
        }
    }
    return alpha;
}
