// Texture names to driver textures: the file search below the media
// folder, the slot loaders, decoding, fitting, the upload with its
// compression rule, normal maps, cube maps from a cross, render targets,
// textures from images in memory, and sharing by key through the resource
// cache with reference counts.
#include "texture_internal.h"

#include "fileio.h"
#include "orq_string.h"
#include "resource_cache.h"
#include "system_context.h"
#include "timer.h"

#include <math.h>
#include <string.h>

namespace {

// Holds the last search hit. The paths returned by the search point into it, so they last only
// until the next hit is stored.
char s_pathBuffer[TEXTURE_TEXT_BUFFER];
// Kept apart from the path buffer, so reporting a found path leaves that path intact. Each report
// overwrites the text before it.
char s_reportBuffer[TEXTURE_TEXT_BUFFER];
// Running state for the keys that texture_CreateFromImage makes up when its caller passes key 0.
u32 s_keySeed = 0x2545f491u;

RenderState *state(void) { return g_sys.render; }

// Needs an existing render state, because the address is formed without a test for null.
ResourceCache *cache(void) { return &g_sys.render->cache; }

u32 blendClass(const Material *m) { return (m->flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT; }

// Searches one candidate through the current file system, the name as
// given and below each folder of the list; the hit is copied into the path
// buffer. The candidate already fits the buffer.
const char *searchCandidate(const char *candidate, const char *searchList)
{
    const char *hit = fio_SearchPath(candidate, searchList);
    // A hit exactly as long as the buffer is refused too, since its terminator would not fit.
    if (!hit || strlen(hit) >= sizeof s_pathBuffer)
        return nullptr;
    // The file system may hand back the path buffer itself, which needs no copy. memmove also
    // copes with a hit that overlaps it.
    if (hit != s_pathBuffer)
        memmove(s_pathBuffer, hit, strlen(hit) + 1);
    return s_pathBuffer;
}

bool hasReader(const char *path) { return imgfmt_Find(path) != nullptr || codec_Find(path) != nullptr; }

// The extension of a codec or reader entry as text (at most 4 characters).
void extensionText(char out[5], const char ext[4])
{
    // A table extension may use all four characters and then has no terminator of its own, so the
    // fifth byte supplies one.
    memcpy(out, ext, 4);
    out[4] = '\0';
}

// The name with its extension replaced, when the result fits the buffer.
bool withExtension(char *out, const char *name, const char *ext)
{
    const char *dot = strrchr(name, '.');
    size_t stem = dot ? (size_t)(dot - name) : strlen(name);
    // Counts the stem, the dot and the extension, and leaves a byte for the terminator. "wall.tga"
    // with "dds" has a stem of 4 and gives the 8 characters "wall.dds"; a name without a dot gets
    // the extension appended.
    if (stem + 1 + strlen(ext) >= TEXTURE_TEXT_BUFFER)
        return false;
    memcpy(out, name, stem);
    out[stem] = '.';
    strcpy(out + stem + 1, ext);
    return true;
}

// Tries the name under every extension of one table (codecs or readers).
template <typename Entry>
const char *searchExtensions(const char *name, const char *searchList, Entry *(*get)(i32))
{
    char candidate[TEXTURE_TEXT_BUFFER];
    for (i32 i = 0; i < IMG_CODEC_SLOTS; i++) {
        // Entries must be contiguous, because the first empty slot ends the search. Table order
        // decides which file wins when several extensions exist on disk.
        Entry *e = get(i);
        if (!e)
            break;
        char ext[5];
        extensionText(ext, e->ext);
        if (withExtension(candidate, name, ext))
            if (const char *hit = searchCandidate(candidate, searchList))
                return hit;
    }
    return nullptr;
}

// Copies a header of the image without pixels or palette.
Image headerOf(const Image *image)
{
    // The pointers are cleared because the struct copy would otherwise share pixels and palette
    // with the source, and freeing one would break the other.
    Image h = *image;
    h.pixels = nullptr;
    h.palette = nullptr;
    return h;
}

} // namespace

// ---- shared helpers ----

TextureRecord *texture_SlotRecord(Material *m, u32 flags)
{
    // Slots count from 1 and array entries from 0, so slot 1 is textures[0]. Slot 0 means that no
    // slot was given and yields null.
    const u32 slot = flags & TEX_SLOT_MASK;
    if (!m || slot < 1 || slot > MATERIAL_SLOTS)
        return nullptr;
    return &m->textures[slot - 1];
}

RenderDriver *texture_Driver(void) { return g_sys.render ? g_sys.render->driver : nullptr; }

const char *texture_NameBuffer(const char *name)
{
    size_t n = name ? strlen(name) : 0;
    // Long text is cut to the buffer instead of refused, and a null name becomes an empty string.
    if (n > sizeof s_reportBuffer - 1)
        n = sizeof s_reportBuffer - 1;
    if (n)
        memcpy(s_reportBuffer, name, n);
    s_reportBuffer[n] = '\0';
    return s_reportBuffer;
}

void texture_Report(const char *text, i32 code)
{
    RenderState *rs = state();
    if (rs && rs->engineCallback)
        rs->engineCallback(TEXTURE_REPORT_LEVEL, texture_NameBuffer(text), code, 0);
}

void texture_StripMaterial(Material *m)
{
    // The warnings are raised even without a material, so a failed load into a bare record still
    // leaves a trace.
    if (RenderState *rs = state())
        rs->loadWarnings |= RENDER_WARN_LOAD_PROBLEM | RENDER_WARN_TEXTURE_MISSING;
    if (m) {
        // With the texture count cleared, a later material_LoadOwnTextures passes no names and
        // loads nothing for this material.
        m->flags &= ~(u32)(MATERIAL_TEXTURE_COUNT_MASK | MATERIAL_TEXGEN_MASK | MATERIAL_UV_FROM_MESH);
        m->options &= ~(u32)MATERIAL_OPT_MODE_MASK;
    }
}

void texture_MarkAlpha(Material *m)
{
    // A blend class that is already set stays as it is; only class 0 is replaced.
    if (m && blendClass(m) == 0)
        m->flags = (m->flags & ~(u32)MATERIAL_BLEND_MASK) | ((u32)MATERIAL_BLEND_ALPHA << MATERIAL_BLEND_SHIFT);
}

void texture_DropEntry(ResourceEntry *entry)
{
    // An entry that is already free is skipped, so dropping it twice lowers the count once.
    if (!entry || entry->kind == RESOURCE_FREE)
        return;
    entry->kind = RESOURCE_FREE;
    ResourceCache *c = cache();
    if (c->count)
        c->count--;
}

u32 texture_Key(const char *name, u32 flags)
{
    // The suffix gives a normal map its own key, so one image file can be cached both as a colour
    // texture and as a normal map made from it.
    return (flags & TEX_NORMAL_MAP) ? str_FormatHash("%s_NORMAL_MAP", name) : str_FormatHash("%s", name);
}

// ---- file search ----

const char *texture_FindFile(const char *name, const char *searchList)
{
    RenderState *rs = state();
    if (!name || !name[0])
        return nullptr;
    // Every candidate is the name with at most a 4-character extension: a
    // name that cannot take one within the path buffer is not looked for.
    if (strlen(name) + 5 >= sizeof s_pathBuffer)
        return nullptr;
    char candidate[TEXTURE_TEXT_BUFFER];
    // Below quality 2 the first candidate is the name with "dds" in place of its extension.
    // Otherwise, or without a render state, the name is tried as given.
    if (rs && rs->textureQuality < 2) {
        if (!withExtension(candidate, name, "dds"))
            return nullptr;
    } else {
        strcpy(candidate, name);
    }
    const char *hit = searchCandidate(candidate, searchList);
    if (hit && hasReader(hit))
        return hit;
    // Keep the unreadable hit so the loader can say why it is not used.
    char unread[TEXTURE_TEXT_BUFFER];
    // A copy is needed because later candidates that hit overwrite the path buffer that hit points
    // to.
    unread[0] = '\0';
    if (hit)
        strcpy(unread, hit);
    // Codecs are tried before format readers, so when both could supply the name, the codec's file
    // is taken.
    const char *other = searchExtensions<ImageCodec>(name, searchList, codec_Get);
    if (!other)
        other = searchExtensions<ImageFormatEntry>(name, searchList, imgfmt_Get);
    if (other)
        return other;
    if (!unread[0])
        return nullptr;
    // Returning the unreadable file lets material_LoadTextureSlot report a missing reader instead
    // of a missing file.
    strcpy(s_pathBuffer, unread);
    return s_pathBuffer;
}

// ---- the slot loaders ----

i32 material_LoadTextureSlot(Material *m, const char *name, TextureRecord *record, u32 flags)
{
    RenderState *rs = state();
    if (!rs || !record || !name)
        return -1;
    const u32 key = texture_Key(name, flags);
    // Both kinds of cache entry are checked before the disk, so a name already loaded costs no
    // file search.
    ResourceEntry *texture = cache_Find(cache(), key, RESOURCE_TEXTURE);
    ResourceEntry *stream = texture ? nullptr : cache_Find(cache(), key, RESOURCE_STREAM);
    const char *path = (texture || stream) ? nullptr : texture_FindFile(name, rs->mediaPath);
    const u32 slot = flags & TEX_SLOT_MASK;
    i32 result = 0;

    if (!texture && !stream && !path) {
        texture_Report(name, TEX_REPORT_NOT_FOUND);
    } else if (stream || imgfmt_Find(path)) {
        TextureStream *s;
        if (stream) {
            s = reinterpret_cast<TextureStream *>(stream->handle);
            // A stream with a source carries a complete record. One made of separate frames has
            // the slot filled from its first frame instead.
            if (s->source) {
                *record = s->record;
            } else if (s->frames && s->frameCount) {
                record->width = (u16)s->frames[0].width;
                record->height = (u16)s->frames[0].height;
                record->handle = s->frames[0].handle;
            }
            stream->refCount++;
        } else {
            s = texStream_Open(path, m, record, flags);
            if (s)
                cache_Insert(cache(), key, (uintptr_t)s, RESOURCE_STREAM);
        }
        // The material also keeps the stream itself, under the same slot number. A failed open
        // stores null here.
        if (m && slot >= 1 && slot <= MATERIAL_SLOTS)
            m->streams[slot - 1] = s;
    } else if (texture || codec_Find(path)) {
        if (texture) {
            RenderDriver *d = texture_Driver();
            // The driver fills the record from the shared texture, and its nonzero result is taken
            // to mean that the texture has alpha. The material then needs the same blend class a
            // fresh load would have given it.
            const i32 alpha = d && d->ShareTexture ? d->ShareTexture(record, (u32)texture->handle) : 0;
            if (alpha && m && m->shading != 16)
                texture_MarkAlpha(m);
            texture->refCount++;
        } else {
            result = texture_LoadFile(path, record, flags, m);
            // Only a successful load enters the cache, so a failed one is tried again at the next
            // request.
            if (result == 0)
                texture_CacheInsert(record->handle, key);
        }
    } else {
        texture_Report(name, TEX_REPORT_NO_READER);
    }
    // A missing file or reader leaves result at 0, so the empty handle, not the return value,
    // decides whether the material is stripped.
    if (!record->handle)
        texture_StripMaterial(m);
    return result;
}

i32 material_LoadTexture(Material *m, const char *name, u32 flags)
{
    TextureRecord *record = texture_SlotRecord(m, flags);
    return record ? material_LoadTextureSlot(m, name, record, flags) : -1;
}

i32 material_LoadTextures(Material *m, const char **names, u32 flags)
{
    if (!names)
        return 1;
    // The count is read before the loop because a failed load strips it from the material; the
    // pair rule must hold for every name.
    const u32 count = (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
    const bool pair = (flags & TEX_PAIR_BUMP) && m->shading == 16 && count > 1;
    i32 sum = 0;
    for (u32 i = 0; names[i] && i < MATERIAL_SLOTS; i++) {
        // An empty name is passed over without shifting the others: with names "a", "", "b", the
        // last still goes to slot 3.
        if (!names[i][0])
            continue;
        u32 slot = i + 1;
        u32 extra = 0;
        // Index 0 goes to slot 2 unchanged and index 1 to slot 1 as a normal map. Index 2 keeps
        // slot 3 but is also loaded as a normal map.
        if (pair) {
            // The bump material's height map goes to slot 1 as a normal map,
            // its colour texture to slot 2.
            if (i == 0)
                slot = 2;
            else if (i == 1)
                slot = 1;
            if (i >= 1)
                extra = TEX_NORMAL_MAP;
        }
        // The slot number is combined with flags by OR, so the caller's flags must have no slot
        // bits set.
        sum += material_LoadTextureSlot(m, names[i], &m->textures[slot - 1], slot | flags | extra);
    }
    return sum;
}

i32 material_LoadOwnTextures(Material *m)
{
    // The count only decides whether names are used at all; the loop in material_LoadTextures ends
    // at the first null name or the slot limit.
    if (m->flags & MATERIAL_TEXTURE_COUNT_MASK)
        return material_LoadTextures(m, const_cast<const char **>(m->textureNames), 0);
    return material_LoadTextures(m, nullptr, 0);
}

// ---- decoding and upload ----

i32 texture_LoadFile(const char *path, TextureRecord *record, u32 flags, Material *m)
{
    RenderDriver *d = texture_Driver();
    if (!d)
        return -1;
    const bool spriteOnSoftware = m && (m->options & MATERIAL_OPT_MODE_MASK) == 8;
    // The load flags follow what the driver can take: hardware gets pixels without a palette,
    // while other drivers depend on the display depth and, at 16 bits or less, on the option mode.
    u32 loadFlags;
    if (d->caps & RENDER_CAP_HARDWARE)
        loadFlags = IMG_LOAD_PIXELS | IMG_LOAD_NOPALETTE;
    else if (img_DisplayBitsPerPixel() <= 16)
        loadFlags = spriteOnSoftware ? 0x807u : 0x7u;
    else
        loadFlags = IMG_LOAD_PIXELS;
    if (flags & TEX_ALPHA_MAP)
        loadFlags |= IMG_LOAD_ALPHAMAP;

    Image image;
    i32 result = img_Load(&image, path, loadFlags);
    if (result == 0) {
        // A 32-bit image counts as having alpha unless it is a normal map, whose fourth channel is
        // not transparency. An opacity of 0 is raised to 255 only when this step turns blending
        // on.
        if (image.bitsPerPixel == 32 && !(flags & TEX_NORMAL_MAP) && m && blendClass(m) == 0) {
            texture_MarkAlpha(m);
            if (m->opacity == 0)
                m->opacity = 255;
        }
        // This path hands the image to the driver as loaded, without the fitting, normal map
        // conversion and compression of texture_Upload.
        if ((d->caps & RENDER_CAP_SOFTWARE_PATHS) && spriteOnSoftware)
            result = d->CreateTexture(record, &image, 0);
        else
            result = texture_Upload(m, record, &image, flags);
    }
    // A driver failure inside texture_Upload has already been reported there with empty text; this
    // report adds the file's path.
    if (result != 0)
        texture_Report(path, result);
    // Runs after failed loads as well, so img_Load must leave the image in a state that img_Free
    // accepts.
    img_Free(&image, -1);
    return result;
}

i32 texture_FitSize(const Image *image, u32 keepSize, u32 options, u32 *width, u32 *height)
{
    RenderState *rs = state();
    RenderDriver *d = texture_Driver();
    u32 w = image->width, h = image->height;
    // keepSize suppresses only the shrinking; the rounding to powers of two below still applies.
    if (!keepSize) {
        // L is the base 2 logarithm of the largest width: 8 allows 256. Quality 0 uses 8 whatever
        // the driver offers, and an L of 0 switches the limit off.
        const u32 L = rs && rs->textureQuality == 0 ? 8u : (d ? d->maxTextureLog2 : 8u);
        u32 s = options ? 0 : (rs ? rs->textureReduction : 0);
        // The shift starts at the configured reduction and grows until the width fits. With L = 8,
        // a 2048 by 1024 image steps through 1024 and 512 to 256, so s = 3 and the height becomes
        // 128.
        while (L && s < 31 && (image->width >> s) > (1u << L))
            s++;
        w = (image->width >> (s < 32 ? s : 31)) & 0xFFFF;
        h = (image->height >> (s < 32 ? s : 31)) & 0xFFFF;
    }
    if (!(options & 0x2)) {
        auto round = [](u32 v) {
            // Returned early so that 0 stays 0; the loop would turn it into 1.
            if (v <= 2)
                return v;
            u32 p = 1;
            // Rounds up: 300 becomes 512 and 256 stays. The second bound keeps p from shifting out
            // to 0 and looping forever.
            while (p < v && p < 0x80000000u)
                p <<= 1;
            return p;
        };
        w = round(w);
        h = round(h);
        // The larger side wins, so 512 by 128 becomes 512 by 512.
        if (d && (d->caps & RENDER_CAP_SQUARE_TEXTURES))
            w = h = w > h ? w : h;
    }
    *width = w;
    *height = h;
    // Nonzero means the image already has the wanted size; texture_Upload resizes on 0.
    return w == image->width && h == image->height;
}

void img_HeightToNormalMap(Image *out, const Image *heights, float strength, float alphaExponent)
{
    // The heights must be one byte per pixel, since the loops below index each row by x.
    const u32 w = heights->width, h = heights->height;
    *out = headerOf(heights);
    out->bitsPerPixel = 32;
    out->bytesPerRow = 4 * w;
    out->size = 4 * w * h;
    out->format = IMG_FORMAT_PIXELS;
    // The caller owns these pixels and frees them through the same memory interface. At least one
    // byte is requested, so an empty image does not ask for zero bytes.
    out->pixels = (u8 *)g_sys.memory->Alloc(out->size ? out->size : 1);
    if (!out->pixels || !heights->pixels || !w || !h)
        return;
    const float k = strength / 255.0f;
    const u32 rowBytes = heights->bytesPerRow ? heights->bytesPerRow : w;
    u8 *p = out->pixels;
    for (u32 y = 0; y < h; y++) {
        const u8 *row = heights->pixels + (size_t)rowBytes * y;
        // The row below the last is row 0, and the last column wraps likewise, so a tiling height
        // map gives a tiling normal map.
        const u8 *below = heights->pixels + (size_t)rowBytes * ((y + 1) % h);
        u8 rowAlpha = 255;
        // With a positive exponent, alpha is a ramp down the image instead of the height. For 4
        // rows and exponent 1 the rows get 0, 63, 127 and 191.
        if (alphaExponent > 0.0f)
            rowAlpha = (u8)(i32)(255.0 * pow((double)y / (double)h, (double)alphaExponent));
        for (u32 x = 0; x < w; x++, p += 4) {
            const float c = row[x], r = row[(x + 1) % w], dn = below[x];
            // The slopes are differences to the right and lower neighbours, scaled by strength.
            // Equal heights give (0, 0, 1), which is stored as 128, 128 and about 255.
            float n[3] = {(c - r) * k, -(c - dn) * k, 1.0f};
            const float scale = proc_FastRsqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int i = 0; i < 3; i++)
                p[i] = (u8)(i32)(n[i] * scale * 127.0f + 128.0f);
            p[3] = alphaExponent > 0.0f ? rowAlpha : (u8)c;
        }
    }
}

i32 texture_Upload(Material *m, TextureRecord *record, const Image *image, u32 flags)
{
    RenderState *rs = state();
    RenderDriver *d = texture_Driver();
    if (!d || !d->CreateTexture)
        return -1;
    // The slot's old texture gives up its reference first, while the record still holds the handle
    // needed to find it.
    texture_Release(record);
    // Only the struct is copied, so the pixels still belong to the caller. made tracks a buffer
    // created here, the only one this function frees.
    Image copy = *image;
    u8 *made = nullptr;
    if (image->format == IMG_FORMAT_PIXELS) {
        // Render targets, sizes the driver accepts as they are, and materials in option mode 8
        // keep their dimensions.
        const bool skipFit = (flags & TEX_RENDER_TARGET) ||
                             ((flags & TEX_KEEP_NPOT) && (d->caps & RENDER_CAP_NON_POWER_OF_TWO)) ||
                             (m && (m->options & MATERIAL_OPT_MODE_MASK) == 8);
        if (!skipFit) {
            u32 w, h;
            const u32 keep = m ? (m->options & MATERIAL_OPT_KEEP_SIZE) : 0;
            if (!texture_FitSize(image, keep, flags & TEX_KEEP_SIZE, &w, &h) && image->pixels) {
                Image fitted = headerOf(image);
                fitted.width = w;
                fitted.height = h;
                img_Resize(image, &fitted);
                made = fitted.pixels;
                copy.width = w;
                copy.height = h;
                copy.pixels = made;
            }
        }
        // Only 8-bit images are treated as heights; a normal map of another depth goes to the
        // driver unconverted.
        if ((flags & TEX_NORMAL_MAP) && copy.bitsPerPixel == 8) {
            Image normal;
            const float exponent = (flags & TEX_SHININESS_ALPHA) && m ? (float)m->shininess : 0.0f;
            img_HeightToNormalMap(&normal, &copy, 4.0f, exponent);
            // The resized heights can go only now, because the conversion above read them through
            // copy.
            if (made)
                g_sys.memory->Free(made);
            made = normal.pixels;
            copy = normal;
        }
    }
    const u32 q = rs ? rs->textureQuality : 3;
    const bool noCompressOption = m && (m->options & MATERIAL_OPT_NO_COMPRESS);
    // Quality 0 compresses even against the material's option, 1 spares normal maps and materials
    // with the option, 2 spares only those materials, and 3 or more adds no compression.
    // TEX_KEEP_SIZE prevents it at every quality.
    if (!(flags & TEX_KEEP_SIZE) && q < 3 && !(noCompressOption && q != 0) && !(q == 1 && (flags & TEX_NORMAL_MAP)))
        flags |= TEX_COMPRESS;
    const i32 result = d->CreateTexture(record, &copy, flags);
    // The buffer goes right after the call, so the driver must be finished with the pixels when
    // CreateTexture returns.
    if (made)
        g_sys.memory->Free(made);
    if (result != 0)
        texture_Report("", result);
    return result;
}

// ---- cube maps ----

i32 texture_CubeFromCross(Material *m, const Image *cross, u32 flags)
{
    RenderDriver *d = texture_Driver();
    TextureRecord *record = texture_SlotRecord(m, flags);
    if (!cross->pixels || !d || !record)
        return -1;
    // The cross is 3 cells wide and 4 high, so a 768 by 1024 image gives faces of 256 by 256.
    const u32 fw = cross->width / 3, fh = cross->height / 4;
    // The faces are turned by quarter turns, which needs square cells.
    if (fw == 0 || fw != fh || cross->bitsPerPixel < 8)
        return -1;
    const u32 B = (u32)cross->bitsPerPixel / 8;
    Image face = headerOf(cross);
    face.width = fw;
    face.height = fh;
    face.bytesPerRow = fw * B;
    face.size = fw * fh * B;
    face.mipLevels = 0;
    // The first call passes a header without pixels to create the cube; the loop then fills it
    // face by face through the same record.
    if (d->CreateTexture(record, &face, flags | TEX_CUBE_MAP) != 0 || !record->handle)
        return -1;
    struct Cell {
        u32 row, column, face;
        i32 turn; // -1 left, 1 right, 2 twice right
    };
    // Six of the twelve cells are used: the whole second row and the middle of the other three.
    // With 256-pixel cells, {1, 2, 0, -1} reads from x 512, y 256, turns left once and becomes
    // face 0.
    static const Cell kCells[] = {{0, 1, 4, 0}, {1, 0, 1, 1}, {1, 1, 3, 0}, {1, 2, 0, -1}, {2, 1, 5, 2}, {3, 1, 2, 0}};
    for (const Cell &c : kCells) {
        // Cleared so that the test after the copy shows whether this cell produced pixels.
        face.pixels = nullptr;
        img_CopyRect(cross, &face, c.column * fw, c.row * fh);
        if (!face.pixels)
            continue;
        if (c.turn == -1)
            img_RotateLeft(&face, &face);
        // A turn of -1 or 0 never enters this loop, and 2 runs it twice for a half turn.
        for (i32 t = 0; t < c.turn; t++)
            img_RotateRight(&face, &face);
        // The face number takes the low bits that hold the slot in other calls, so the caller's
        // flags are not merged in.
        d->CreateTexture(record, &face, TEX_CUBE_FACE | TEX_CUBE_MAP | c.face);
        img_Free(&face, 1);
    }
    return 0;
}

i32 texture_LoadCubeMap(Material *m, const char *name, u32 flags)
{
    RenderState *rs = state();
    TextureRecord *record = texture_SlotRecord(m, flags);
    RenderDriver *d = texture_Driver();
    if (!rs || !record || !name || !d)
        return -1;
    // Flags are left out of the key, so a cube map is cached under its plain name even if
    // TEX_NORMAL_MAP is set.
    const u32 key = texture_Key(name, 0);
    if (ResourceEntry *e = cache_Find(cache(), key, RESOURCE_TEXTURE)) {
        if (d->ShareTexture)
            d->ShareTexture(record, (u32)e->handle);
        e->refCount++;
        return 0;
    }
    const char *path = texture_FindFile(name, rs->mediaPath);
    if (!path) {
        texture_Report(name, TEX_REPORT_NOT_FOUND);
        texture_StripMaterial(m);
        return -1;
    }
    Image image;
    i32 result = img_Load(&image, path, IMG_LOAD_PIXELS);
    if (result == 0)
        result = texture_CubeFromCross(m, &image, flags);
    img_Free(&image, -1);
    if (result != 0) {
        texture_Report(path, result);
        // A texture made during this call is not in the cache yet, and texture_Release would find
        // no entry for it, so the driver is asked directly.
        if (record->handle && d->ReleaseTexture)
            d->ReleaseTexture(record);
        memset(record, 0, sizeof *record);
        texture_StripMaterial(m);
        return -1;
    }
    texture_CacheInsert(record->handle, key);
    return 0;
}

// ---- images in memory and render targets ----

i32 texture_CreateFromImage(Material *m, const Image *image, u32 key, u32 flags)
{
    TextureRecord *record = texture_SlotRecord(m, flags);
    if (!record || !image)
        return -1;
    if (key == 0) {
        // The clock alone would repeat within one millisecond, so a generated sequence is added.
        // Its low 8 bits are dropped because they repeat soonest in this kind of generator.
        s_keySeed = s_keySeed * 1664525u + 1013904223u;
        key = sys_Milliseconds() + (s_keySeed >> 8);
    }
    // A caller that passes the same nonzero key again gets the existing texture, and the new image
    // is not uploaded.
    if (texture_ShareCached(key, record))
        return 0;
    const i32 result = texture_Upload(m, record, image, flags);
    if (result == 0)
        texture_CacheInsert(record->handle, key);
    return result;
}

i32 texture_CreateRenderTarget(Material *m, u32 width, u32 height, u32 flags)
{
    TextureRecord *record = texture_SlotRecord(m, flags);
    RenderDriver *d = texture_Driver();
    if (!record || !d || !d->CreateTexture)
        return -1;
    Image header;
    memset(&header, 0, sizeof header);
    header.width = width;
    header.height = height;
    const i32 result = d->CreateTexture(record, &header, flags | TEX_TARGET | TEX_RENDER_TARGET);
    // Render targets have no name to share by, but they need an entry because texture_Release
    // looks textures up by handle.
    if (result == 0 && record->handle)
        texture_CacheInsert(record->handle, 0);
    return result;
}

// ---- sharing and release ----

ResourceEntry *texture_ShareCached(u32 key, TextureRecord *record)
{
    ResourceEntry *e = cache_Find(cache(), key, RESOURCE_TEXTURE);
    if (!e)
        return nullptr;
    // An entry without a handle has nothing to share. It is dropped and treated as a miss, so
    // texture_CreateFromImage goes on to upload.
    if (!e->handle) {
        texture_DropEntry(e);
        return nullptr;
    }
    // The record already holds this texture and its reference, so counting again would keep the
    // texture alive after its last user.
    if (record->handle == (u32)e->handle)
        return e;
    texture_Release(record);
    e->refCount++;
    RenderDriver *d = texture_Driver();
    if (d && d->ShareTexture)
        d->ShareTexture(record, (u32)e->handle);
    if (!record->handle) {
        texture_DropEntry(e);
        return nullptr;
    }
    return e;
}

ResourceEntry *texture_CacheInsert(u32 driverTexture, u32 key)
{
    // Handle 0 means no texture and is never entered.
    if (!driverTexture || !g_sys.render)
        return nullptr;
    return cache_Insert(cache(), key, driverTexture, RESOURCE_TEXTURE);
}

i32 texture_Release(TextureRecord *record)
{
    if (!record || !record->handle || !g_sys.render)
        return -1;
    // The search goes by handle because a record does not carry its key. A texture that is not in
    // the cache is left alone and gives -1.
    ResourceEntry *e = cache_FindHandle(cache(), record->handle);
    if (!e)
        return -1;
    // Other holders remain, so the new count is returned and the record keeps its handle. Call
    // this once per reference held: a second call would take away another holder's.
    if (e->refCount > 1)
        return (i32)--e->refCount;
    e->refCount = 0;
    RenderDriver *d = texture_Driver();
    // The driver needs the handle, so it must run before the record is cleared.
    if (d && d->ReleaseTexture)
        d->ReleaseTexture(record);
    memset(record, 0, sizeof *record);
    texture_DropEntry(e);
    return 0;
}
