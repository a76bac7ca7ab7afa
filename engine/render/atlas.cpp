// Face-image atlases: attaching a scene file's face-image block to a
// mesh's faces, the shelf layout of one material's images, the blit, and
// the build that uploads each material's atlas into its last stage and
// moves the faces' texture coordinates onto their rectangles.
#include "atlas.h"

#include "gzip.h"
#include "memory_interface.h"
#include "mesh.h"
#include "orq_string.h"
#include "system_context.h"
#include "texture.h"
#include "tlh.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

// A power of two of at least v (2 for values up to 2), at most limit.
u32 powerOfTwo(u32 v, u32 limit)
{
    u32 p = 2;
    while (p < v && p < limit)
        p <<= 1;
    return p < limit ? p : limit;
}

// The widest texture the installed driver takes.
u32 sizeLimit()
{
    const RenderState *rs = g_sys.render;
    u32 log2 = (rs && rs->driver) ? rs->driver->maxTextureLog2 : 16;
    if (log2 > 16)
        log2 = 16;
    return 1u << log2;
}

bool squareOnly()
{
    const RenderState *rs = g_sys.render;
    return rs && rs->driver && (rs->driver->caps & RENDER_CAP_SQUARE_TEXTURES);
}

// The face's image when it has one with texels to place.
const FaceImage *placedImage(const Polygon *face)
{
    if (!(face->flags & POLYGON_FACE_IMAGE) || !face->meshPositions)
        return nullptr;
    const FaceImage *im = (const FaceImage *)face->meshPositions;
    return (im->width && im->height) ? im : nullptr;
}

// The shelf packing of one material's images: a new row starts when the
// next image does not fit the row; calls place(face, image, x, rowTop) and
// returns the height used.
template <class F>
u32 shelfWalk(const Mesh *mesh, const Material *m, u32 W, F place)
{
    u32 x = 0, rowTop = 0, rowHeight = 0;
    for (u32 f = 0; f < mesh->faceCount; f++) {
        const Polygon *face = &mesh->faces[f];
        if (face->material != m)
            continue;
        const FaceImage *im = placedImage(face);
        if (!im)
            continue;
        if (x + im->width > W) {
            rowTop += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        place(f, im, x, rowTop);
        x += im->width;
        if (im->height > rowHeight)
            rowHeight = im->height;
    }
    return rowTop + rowHeight;
}

// Pulls a coordinate one image texel inside the edges, then maps it into
// the image's rectangle of the atlas.
float toAtlas(float c, u32 imageSize, u32 at, u32 atlasSize)
{
    if (c <= 0.00001f)
        c += 1.0f / (float)imageSize;
    if (c >= 0.99999f)
        c -= 1.0f / (float)imageSize;
    return ((float)imageSize * c + (float)at) / (float)atlasSize;
}

void rewriteFace(Mesh *mesh, Polygon *face, u32 s, const FaceImage *im, u32 x, u32 y, u32 W, u32 H)
{
    for (u32 j = 0; j < face->count; j++) {
        float *uv = nullptr;
        if (face->uvSets && face->uvSets[0]) {
            u32 sets = 0;
            while (sets < MESH_MAX_UV_SETS && face->uvSets[sets])
                sets++;
            if (s < sets)
                uv = face->uvSets[s][j];
        }
        if (!uv && mesh->uvSets && face->indices) {
            u32 sets = 0;
            while (sets < MESH_MAX_UV_SETS && mesh->uvSets[sets])
                sets++;
            if (s < sets && face->indices[j] < mesh->vertexCount)
                uv = mesh->uvSets[s][face->indices[j]];
        }
        if (!uv)
            return;
        uv[0] = toAtlas(uv[0], im->width, x, W);
        uv[1] = toAtlas(uv[1], im->height, y, H);
    }
}

} // namespace

i32 atlas_AttachFaceImages(Mesh *mesh, FileHandle stream)
{
    MemoryInterface *mem = g_sys.memory;
    u32 bytes = 0;
    if (tlh_Read(stream, &bytes, 4) != 4)
        return -1;
    // The count is checked against what the rest of the stream can still
    // inflate to before anything that large is allocated.
    if (!tlh_StreamCanHold(stream, bytes))
        return -1;
    u8 *raw = (u8 *)mem->Alloc(bytes ? bytes : 4);
    if (!raw)
        return -1;
    if (bytes && tlh_Read(stream, raw, bytes) != bytes) {
        mem->Free(raw);
        return -1;
    }
    // Every face needs its record inside the block, and every image its
    // texels; the in-memory records hold a pointer, so the block is laid
    // out again in the engine's own record size.
    u64 need = 0, at = 0;
    for (u32 f = 0; f < mesh->faceCount; f++) {
        if (at + FACE_IMAGE_FILE_RECORD > bytes) {
            mem->Free(raw);
            return -1;
        }
        u16 w, h;
        memcpy(&w, raw + at, 2);
        memcpy(&h, raw + at + 2, 2);
        at += FACE_IMAGE_FILE_RECORD;
        u64 texels = (w && h) ? (u64)w * h * 3 : 0;
        if (at + texels > bytes) {
            mem->Free(raw);
            return -1;
        }
        at += texels;
        need += (sizeof(FaceImage) + texels + 7) & ~(u64)7;
    }
    u8 *block = (u8 *)mem->Alloc(need ? (u32)need : 4);
    if (!block) {
        mem->Free(raw);
        return -1;
    }
    u8 *cursor = block;
    at = 0;
    for (u32 f = 0; f < mesh->faceCount; f++) {
        FaceImage *im = (FaceImage *)cursor;
        memcpy(&im->width, raw + at, 2);
        memcpy(&im->height, raw + at + 2, 2);
        at += FACE_IMAGE_FILE_RECORD;
        cursor += sizeof(FaceImage);
        u32 texels = (im->width && im->height) ? (u32)im->width * im->height * 3 : 0;
        im->pixels = texels ? cursor : nullptr;
        if (texels)
            memcpy(cursor, raw + at, texels);
        at += texels;
        cursor = block + (((cursor - block) + texels + 7) & ~(uintptr_t)7);
        mesh->faces[f].flags |= POLYGON_FACE_IMAGE;
        mesh->faces[f].meshPositions = (float(*)[4])im;
    }
    mem->Free(raw);
    mesh->faceImages = block;
    return 0;
}

void atlas_Layout(Image *atlas, const Material *m, u32 area, const Mesh *mesh)
{
    const u32 limit = sizeLimit();
    u32 root = (u32)sqrt((double)area) & 0xffff;
    u32 W = powerOfTwo(root, limit);
    // An image wider than the atlas would run into the next row: the atlas
    // widens to the widest image, as far as the driver allows.
    for (u32 f = 0; f < mesh->faceCount; f++) {
        const Polygon *face = &mesh->faces[f];
        const FaceImage *im = face->material == m ? placedImage(face) : nullptr;
        if (im && im->width > W)
            W = powerOfTwo(im->width, limit);
    }
    u32 H;
    if (squareOnly()) {
        H = W;
    } else {
        u32 used = shelfWalk(mesh, m, W, [](u32, const FaceImage *, u32, u32) {}) & 0xffff;
        H = powerOfTwo(used, limit);
    }
    atlas->width = W;
    atlas->height = H;
    atlas->bitsPerPixel = 24;
    atlas->bytesPerRow = W * 3;
    atlas->size = 0;
    atlas->pixels = nullptr;
    if (W && H) {
        atlas->size = W * H * 3;
        atlas->pixels = (u8 *)g_sys.memory->Alloc(atlas->size);
        if (atlas->pixels)
            memset(atlas->pixels, 0, atlas->size);
        else
            atlas->size = 0;
    }
}

void atlas_Blit(Image *atlas, const FaceImage *im, u32 x, u32 y)
{
    if (!atlas->pixels || !im->pixels || x >= atlas->width || y >= atlas->height)
        return;
    u32 w = im->width < atlas->width - x ? im->width : atlas->width - x;
    u32 rows = im->height < atlas->height - y ? im->height : atlas->height - y;
    for (u32 r = 0; r < rows; r++)
        memcpy(atlas->pixels + ((size_t)(y + r) * atlas->width + x) * 3, im->pixels + (size_t)r * im->width * 3,
               (size_t)w * 3);
}

i32 atlas_Build(Mesh *mesh)
{
    if (!mesh || !mesh->materials || !mesh->faces)
        return 1;
    MemoryInterface *mem = g_sys.memory;
    u32 *areas = (u32 *)mem->Alloc(mesh->materialCount * 4u + 4);
    if (!areas)
        return 1;
    memset(areas, 0, mesh->materialCount * 4u + 4);
    for (u32 f = 0; f < mesh->faceCount; f++) {
        const Polygon *face = &mesh->faces[f];
        const FaceImage *im = placedImage(face);
        if (!im || face->material < mesh->materials || face->material >= mesh->materials + mesh->materialCount)
            continue;
        areas[face->material - mesh->materials] += (u32)im->width * im->height;
    }
    RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    for (u32 i = 0; i < mesh->materialCount; i++) {
        Material *m = &mesh->materials[i];
        Image atlas;
        memset(&atlas, 0, sizeof atlas);
        atlas.bitsPerPixel = 24;
        if (!(m->flags & MATERIAL_TEXTURE_COUNT_MASK))
            m->flags |= 1u << MATERIAL_TEXTURE_COUNT_SHIFT;
        u32 stages = (m->flags & MATERIAL_TEXTURE_COUNT_MASK) >> MATERIAL_TEXTURE_COUNT_SHIFT;
        if (stages > MATERIAL_SLOTS)
            stages = MATERIAL_SLOTS;
        const u32 s = stages - 1;
        atlas_Layout(&atlas, m, areas[i], mesh);
        const u32 W = atlas.width, H = atlas.height;
        shelfWalk(mesh, m, W, [&](u32 f, const FaceImage *im, u32 x, u32 y) {
            // An image that does not fit the atlas keeps its coordinates.
            if (x + im->width > W || y + im->height > H)
                return;
            atlas_Blit(&atlas, im, x, y);
            rewriteFace(mesh, &mesh->faces[f], s, im, x, y, W, H);
        });
        bool hasChannel = false;
        if (mesh->uvSets) {
            u32 sets = 0;
            while (sets < MESH_MAX_UV_SETS && mesh->uvSets[sets])
                sets++;
            hasChannel = s < sets;
        }
        if (!hasChannel)
            mesh_GatherUvs(mesh, (i32)s);
        material_Prepare(m);
        m->flags &= ~(u32)MATERIAL_WRAP_MASK;
        if (d && d->CreateTexture && atlas.pixels) {
            // A stage that already holds a texture gives it back first; the
            // atlas is entered in the resource cache so that the material's
            // release gives it back to the driver.
            TextureRecord *slot = &m->textures[s];
            if (slot->handle)
                texture_Release(slot);
            d->CreateTexture(slot, &atlas, 2);
            if (slot->handle) {
                char key[48];
                snprintf(key, sizeof key, "@atlas %p %u", (void *)mesh, i);
                texture_CacheInsert(slot->handle, texture_Key(key, 0));
            }
        }
        if (atlas.pixels)
            mem->Free(atlas.pixels);
    }
    mem->Free(areas);
    return 1;
}
