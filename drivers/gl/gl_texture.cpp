// The OpenGL plug-in's textures: the format table, the driver texture
// record, uploads (palette and 16-bit conversion, compression, stored DXT
// levels, automatic mipmaps), cube faces, in-place updates, sharing,
// release and the list of textures deleted with the context.
#include "rdc_windows.h"
#include <GL/glew.h>

#include <string.h>

#include "gl_probe.h"
#include "gl_texture.h"
#include "memory_interface.h"
#include "pixel.h"

namespace {

// Linked through GlTexture.next, newest first. gl_UploadTexture is the one place that adds an
// entry, so textures with TEX_KEEP_SIZE and textures that were never uploaded are not on it.
GlTexture *s_textures; // the driver's list

// Zero-fills what it returns; newTexture relies on this for the fields it leaves unset. Null when
// the heap has no room.
void *heapAlloc(u32 size)
{
    void *p = gl_context->heap->Alloc(size);
    if (p)
        memset(p, 0, size);
    return p;
}

void heapFree(void *p)
{
    if (p)
        gl_context->heap->Free(p);
}

bool floatTextures(void) { return GLEW_ARB_texture_float || GLEW_ATI_texture_float; }

// 5-5-5 words, red in the high bits: what 15- and 16-bit images hold.
const PixelLayout kLayout555 = {5, 10, 5, 5, 5, 0, 0, 0};

// What an image uploads: its formats and texels, which are a heap copy
// (converted) for palette images and 15- or 16-bit words, turned into
// R, G, B bytes; result -3 for a depth the driver has no upload for (12
// bits and other odd sizes), -2 when the copy cannot be had.
struct Source {
    GlPixelFormat pf;
    u8 *pixels;
    bool converted;
    i32 result;
};

// Sets pf, pixels and converted for the upload. Without a conversion, pixels stays the image's own
// pointer and must not be freed, which is what converted tells freeSource.
i32 prepareImage(const Image *image, GlPixelFormat *pf, u8 **pixels, bool *converted)
{
    *converted = false;
    *pixels = image->pixels;
    // Images in another format carry their own layout, so the depth only helps to choose the table
    // row and the texels go up as they are.
    if (image->format != IMG_FORMAT_PIXELS) {
        *pf = gl_PixelFormatFor((u32)image->bitsPerPixel, image->format);
        return 0;
    }
    const i32 bits = image->bitsPerPixel;
    if (bits == 0 || bits == 24 || bits == 32 || bits == 64 || bits == 128) {
        *pf = gl_PixelFormatFor((u32)bits, 0);
        return 0;
    }
    const u32 n = image->width * image->height;
    if (bits <= 8 || bits == 15 || bits == 16) {
        *pf = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
        // An image without texels still gets its formats. The cube map path of gl_CreateTexture
        // depends on this to learn the formats without a copy being made.
        if (!image->pixels)
            return 0;
        if (bits <= 8 && bits != 8)
            return -3;
        // Three bytes for each texel; the extra byte keeps the request above zero when n is 0.
        u8 *copy = (u8 *)heapAlloc(n * 3 + 1);
        if (!copy)
            return -2;
        // Palette images are read as one index byte per texel, the others as two-byte words split
        // by kLayout555.
        if (bits == 8)
            img_ConvertPixels(copy, nullptr, 3, image->pixels, image->palette, 1, n, nullptr);
        else
            img_ConvertPixels(copy, nullptr, 3, image->pixels, nullptr, 2, n, &kLayout555);
        *pixels = copy;
        *converted = true;
        return 0;
    }
    return -3;
}

Source prepare(const Image *image)
{
    Source src;
    src.result = prepareImage(image, &src.pf, &src.pixels, &src.converted);
    return src;
}

void freeSource(const Source &src)
{
    if (src.converted)
        heapFree(src.pixels);
}

// Empties the GL's error queue so that a later glGetError reports only what came after. The limit
// of 16 ends the loop if the GL keeps returning an error.
void clearErrors(void)
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
}

} // namespace

// Chooses by format code first and by depth second. In the S3TC rows only internalFormat reaches
// glCompressedTexImage2DARB, which takes no format or type.
GlPixelFormat gl_PixelFormatFor(u32 bitsPerPixel, u32 imageFormat)
{
    switch (imageFormat) {
    // The same storage as the default row, but with blue first in memory. Depths other than 24
    // count as four channels in both rows.
    case 1:
        return bitsPerPixel == 24 ? GlPixelFormat{GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE}
                                  : GlPixelFormat{GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case 2: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, GL_UNSIGNED_BYTE};
    case 4: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, GL_UNSIGNED_BYTE};
    case 6: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, GL_UNSIGNED_BYTE};
    case 7: return {0x8837, 4, GL_UNSIGNED_BYTE};
    case 8:
        if (!floatTextures())
            return {GL_LUMINANCE, 4, GL_UNSIGNED_BYTE};
        // The depth covers all channels of a texel: 48 and 64 are three and four channels of 16
        // bits, 96 and 128 the same with 32 bits.
        switch (bitsPerPixel) {
        case 16: return {GL_LUMINANCE16F_ARB, GL_RED, GL_FLOAT};
        case 48: return {GL_RGB16F_ARB, GL_RGB, GL_FLOAT};
        case 64: return {GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT};
        case 96: return {GL_RGB32F_ARB, GL_RGB, GL_FLOAT};
        case 128: return {GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT};
        default: return {GL_LUMINANCE32F_ARB, GL_RED, GL_FLOAT};
        }
    // With shadowTechnique 2 depth is kept as a single colour channel, in 32-bit float where the
    // card has it; otherwise this is a real depth texture.
    case 9:
        if (gl_probe.shadowTechnique == 2)
            return {floatTextures() ? (u32)GL_LUMINANCE32F_ARB : (u32)GL_LUMINANCE, GL_RED, GL_FLOAT};
        return {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
    // The packed type puts blue in the highest byte of each 32-bit word, so the order in memory
    // depends on the machine's byte order, unlike the GL_UNSIGNED_BYTE rows.
    case 11: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8};
    default:
        return bitsPerPixel == 24 ? GlPixelFormat{GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE}
                                  : GlPixelFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

// Finds the highest set bit and compares. For 12, k stops at 3 and 1 << 3 is 8, so false; for 64,
// k is 6 and it is true. Zero gives k = 0 and false.
bool gl_IsPowerOfTwo(u32 n)
{
    u32 k = 0;
    while (k < 32 && (n >> k) > 1)
        k++;
    return k < 32 && n == (1u << k);
}

// The handle is the GlTexture's address held in 32 bits, so the heap's addresses must fit in a
// u32. A released record has handle 0 and gives null.
GlTexture *gl_TextureOf(const TextureRecord *record)
{
    return record ? reinterpret_cast<GlTexture *>((uintptr_t)record->handle) : nullptr;
}

// Counts 4 x 4 blocks, rounding each side up, so a 1 x 1 level still takes a whole block. A 5 x 5
// DXT1 level is 2 x 2 blocks of 8 bytes, 32 in all. For GL_RGBA8 and GL_RGB8 a block is 16 texels
// of 4 or 3 bytes.
u32 gl_CompressedLevelSize(u32 width, u32 height, u32 internalFormat)
{
    u32 block;
    if (internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
        block = 8;
    else if (internalFormat > GL_RGBA8)
        block = 16;
    else if (internalFormat == GL_RGBA8)
        block = 64;
    else if (internalFormat == GL_RGB8)
        block = 48;
    else
        block = 16;
    return ((width + 3) >> 2) * ((height + 3) >> 2) * block;
}

void gl_UploadCompressedLevels(u32 width, u32 height, u32 levels, u32 target, u32 internalFormat, const u8 *data)
{
    // A mipmapped texture is incomplete unless its chain reaches 1 x 1 or ends at this limit, so a
    // shorter stored chain needs it. With levels 0 the limit is left alone.
    if (levels > 0)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)levels - 1);
    const u32 n = levels > 0 ? levels : 1;
    u32 offset = 0;
    for (u32 i = 0; i < n; i++) {
        const u32 size = gl_CompressedLevelSize(width, height, internalFormat);
        glCompressedTexImage2DARB(target, (GLint)i, internalFormat, (GLsizei)width, (GLsizei)height, 0, (GLsizei)size,
                                  data + offset);
        // Levels lie one after another without gaps. An 8 x 8 DXT1 image with four levels has them
        // at offsets 0, 32, 40 and 48; a side that reaches 1 stays there.
        offset += size;
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
    }
}

// Needs a current context and a GL name. The parameters are set before the image because automatic
// mipmap generation is triggered by specifying level 0. With freePixels the texels must be a heap
// block, which is released here unless TEX_KEEP_SIZE keeps it with the texture.
void gl_UploadTexture(GlTexture *tex, bool freePixels)
{
    glBindTexture(tex->target, tex->name);
    if (!(tex->flags & TEX_KEEP_SIZE)) {
        bool listed = false;
        // A texture may be uploaded more than once; linking it a second time would turn the list
        // into a loop.
        for (GlTexture *t = s_textures; t && !listed; t = t->next)
            listed = t == tex;
        if (!listed) {
            tex->next = s_textures;
            s_textures = tex;
        }
        if (tex->imageFormat == IMG_FORMAT_FLOAT) {
            glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        } else {
            // Levels stored with the image take precedence over generated ones, and rectangle
            // textures cannot have mipmaps. Setting mipLevels to 1 makes the filter choice below
            // take the mipmap table.
            if (!tex->mipLevels && gl_probe.autoMipmap && tex->target != GL_TEXTURE_RECTANGLE_ARB) {
                glTexParameteri(tex->target, GL_GENERATE_MIPMAP_SGIS, (tex->flags & TEX_MIPMAP) ? GL_TRUE : GL_FALSE);
                if (tex->flags & TEX_MIPMAP)
                    tex->mipLevels = 1;
            }
            glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER,
                            (GLint)(tex->mipLevels ? gl_stages.minifyMip[0] : gl_stages.minify[0]));
            glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, (GLint)gl_stages.magnify[0]);
        }
    }
    // Rows are packed without padding. Under the GL's default alignment of 4, an RGB row three
    // texels wide would be read as 12 bytes instead of 9.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (tex->imageFormat >= 2 && tex->imageFormat <= 7)
        gl_UploadCompressedLevels(tex->width, tex->height, tex->mipLevels, tex->target, tex->internalFormat,
                                  tex->pixels);
    else
        glTexImage2D(tex->target, 0, (GLint)tex->internalFormat, tex->width, tex->height, 0, tex->format, tex->type,
                     tex->pixels);
    if (!(tex->flags & TEX_KEEP_SIZE)) {
        if (freePixels)
            heapFree(tex->pixels);
        tex->pixels = nullptr;
    }
    glBindTexture(tex->target, 0);
}

namespace {

// Fills level 0 of one face of a cube map that an earlier gl_CreateTexture call made. Returns -1
// without such a texture or without a context, and otherwise the result of prepare.
i32 uploadCubeFace(TextureRecord *record, const Image *image, u32 flags)
{
    GlTexture *tex = gl_TextureOf(record);
    if (!tex)
        return -1;
    if (gl_MakeCurrent() != 0)
        return -1;
    const Source src = prepare(image);
    if (src.result != 0)
        return src.result;
    glBindTexture(GL_TEXTURE_CUBE_MAP, tex->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The low three bits of the flags count from the positive X face in the GL's order +X, -X, +Y,
    // -Y, +Z, -Z, so 3 is the negative Y face. The internal format is the one fixed at creation;
    // the texel format is this image's own.
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + (flags & 7), 0, (GLint)tex->internalFormat, (GLsizei)image->width,
                 (GLsizei)image->height, 0, src.pf.format, src.pf.type, src.pixels);
    if (image->format == IMG_FORMAT_FLOAT) {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER,
                        (GLint)(tex->mipLevels ? gl_stages.minifyMip[0] : GL_NEAREST));
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    freeSource(src);
    return 0;
}

// Copies the image's description only. The caller still has to set target, name and pixels, which
// start as zero.
GlTexture *newTexture(const Image *image, u32 flags, const GlPixelFormat &pf)
{
    GlTexture *tex = (GlTexture *)heapAlloc(sizeof(GlTexture));
    if (!tex)
        return nullptr;
    tex->internalFormat = pf.internalFormat;
    tex->format = pf.format;
    tex->type = pf.type;
    tex->flags = flags;
    tex->width = (u16)image->width;
    tex->height = (u16)image->height;
    tex->pixelCount = image->width * image->height;
    tex->bitsPerPixel = (u32)image->bitsPerPixel;
    tex->mipLevels = image->mipLevels;
    tex->imageFormat = image->format;
    return tex;
}

void setRecord(TextureRecord *record, GlTexture *tex)
{
    record->width = tex->width;
    record->height = tex->height;
    record->handle = (u32)(uintptr_t)tex;
}

// Linear sampling of level 0 only: a target has no mipmap levels.
void targetFilters(GlTexture *tex)
{
    glBindTexture(tex->target, tex->name);
    glTexParameteri(tex->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(tex->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(tex->target, 0);
}

} // namespace

// Returns 0 on success, -1 for bad arguments, -2 without memory, -3 for an unsupported depth and
// -4 when the GL refuses the upload. It is also 0 when no context can be made current: the record
// then holds a texture without a GL name.
i32 ORQ_CALL gl_CreateTexture(TextureRecord *record, const Image *image, u32 flags)
{
    if (!record || !image)
        return -1;
    // Cube maps take several calls: the first creates the texture, and later calls on the same
    // record, with flags of TEX_CUBE_FACE or more, bring one face each.
    if (flags & TEX_CUBE_MAP) {
        if (flags >= TEX_CUBE_FACE)
            return uploadCubeFace(record, image, flags);
        // Only the formats are wanted here. Dropping the texel pointer keeps prepare from making a
        // converted copy that nobody would free.
        Image header = *image;
        header.pixels = nullptr;
        const Source src = prepare(&header);
        if (src.result != 0 || !image->width || !image->height)
            return -1;
        GlTexture *tex = newTexture(image, flags, src.pf);
        if (!tex)
            return -2;
        tex->target = GL_TEXTURE_CUBE_MAP;
        setRecord(record, tex);
        if (gl_MakeCurrent() != 0)
            return 0;
        glGenTextures(1, &tex->name);
        // Only a render target draws into the cube map; a plain one waits
        // for its faces.
        if ((flags & TEX_RENDER_TARGET) && gl_CreateFramebuffer(tex) != 0 && gl_CreatePbuffer(tex) == 0)
            tex->targetKind = GL_TARGET_PBUFFER;
        return 0;
    }
    if (!image->width || !image->height || image->width > 0xFFFF || image->height > 0xFFFF)
        return -1;
    // S3TC works on 4 x 4 blocks, so both sides must be multiples of 4: a width of 130 leaves 2
    // over and the request is dropped. The texture is then made uncompressed, and the stored flags
    // no longer show the request.
    if ((flags & TEX_COMPRESS) &&
        (!gl_probe.compressionBits || (image->width & 3) || (image->height & 3) || (flags & TEX_KEEP_SIZE)))
        flags &= ~(u32)TEX_COMPRESS;
    Source src = prepare(image);
    if (src.result != 0)
        return src.result;
    GlPixelFormat &pf = src.pf;
    u8 *const pixels = src.pixels;
    const bool converted = src.converted;
    // Changes the storage format alone. The texels still go up as plain bytes through glTexImage2D
    // and the GL compresses them. Images already in DXT form do not match either test.
    if ((flags & TEX_COMPRESS) && pf.type == GL_UNSIGNED_BYTE) {
        if (pf.format == GL_RGB || pf.format == GL_BGR)
            pf.internalFormat = gl_probe.compressedRgb;
        else if (pf.format == GL_RGBA || pf.format == GL_BGRA)
            pf.internalFormat = gl_probe.compressedRgba;
    }
    GlTexture *tex = newTexture(image, flags, pf);
    if (!tex) {
        if (converted)
            heapFree(pixels);
        return -2;
    }
    // May point into the caller's image. Each way out of this function must clear it in that case,
    // or gl_ReleaseTexture would hand the caller's memory to the heap.
    tex->pixels = pixels;
    tex->target = GL_TEXTURE_2D;
    // One side that is not a power of two is enough to choose the rectangle target, if the driver
    // has that capability.
    if ((gl_renderDriver.caps & RENDER_CAP_RECT_TEXTURES) &&
        (!gl_IsPowerOfTwo(tex->width) || !gl_IsPowerOfTwo(tex->height)))
        tex->target = GL_TEXTURE_RECTANGLE_ARB;
    setRecord(record, tex);
    if (gl_MakeCurrent() != 0) {
        // No context to upload into: the texture stays empty.
        if (converted)
            heapFree(pixels);
        tex->pixels = nullptr;
        return 0;
    }
    glGenTextures(1, &tex->name);
    // Tries a framebuffer object, then a pbuffer, and last falls back to drawing in the back
    // buffer and copying it. Each attempt returns 0 when it worked.
    if (flags & TEX_RENDER_TARGET) {
        if (!tex->internalFormat)
            tex->internalFormat = GL_RGB8;
        if (!tex->format)
            tex->format = GL_BGR;
        targetFilters(tex);
        if (gl_CreateFramebuffer(tex) == 0) {
        } else if (gl_CreatePbuffer(tex) == 0) {
            tex->targetKind = GL_TARGET_PBUFFER;
        } else {
            tex->targetKind = GL_TARGET_COPY;
            gl_CopyBackBuffer(tex);
        }
        tex->pixels = nullptr;
        if (converted)
            heapFree(pixels);
        return 0;
    }
    if (!pixels)
        return 0;
    clearErrors();
    gl_UploadTexture(tex, converted);
    // With TEX_KEEP_SIZE the upload leaves the pointer in place; texels that are not a heap copy
    // belong to the caller.
    if (!converted)
        tex->pixels = nullptr;
    // A texture the GL refused (too large, a format it lacks) is no texture.
    if (glGetError() != GL_NO_ERROR) {
        gl_ReleaseTexture(record);
        return -4;
    }
    return 0;
}

// The texture is detached from the active target and the stages before its GL objects and memory
// go. The handle ends as 0, so a second release of the same record does nothing.
void ORQ_CALL gl_ReleaseTexture(TextureRecord *record)
{
    GlTexture *tex = gl_TextureOf(record);
    if (!tex)
        return;
    heapFree(tex->pixels);
    tex->pixels = nullptr;
    if (gl_ActiveTarget() == tex)
        gl_SetActiveTarget(nullptr);
    // The GL objects are deleted only when the system is not multithreaded and the context can be
    // made current. The host memory is freed either way.
    if (!(gl_context->flags & SYS_MULTITHREADED) && gl_MakeCurrent() == 0) {
        for (u32 i = 0; i < GL_MAX_STAGES; i++)
            if (gl_stages.texture[i] == tex)
                gl_BindStage((i32)i, nullptr);
        gl_DeleteFramebuffer(tex);
        gl_DestroyPbuffer(tex);
        if (tex->name)
            glDeleteTextures(1, &tex->name);
    }
    // The list is host memory: a record freed without a context must not
    // stay linked.
    gl_UnlinkTexture(tex);
    // Repeats the search because the loop above is skipped without a context, and a stage must not
    // keep a pointer to freed memory.
    for (u32 i = 0; i < GL_MAX_STAGES; i++)
        if (gl_stages.texture[i] == tex)
            gl_stages.texture[i] = nullptr;
    heapFree(tex->palette);
    heapFree(tex);
    record->handle = 0;
}

// Replaces a region starting at texel (0, 0), so a smaller image changes only that corner. Storage
// and internal format stay as created; failures are silent.
void ORQ_CALL gl_UpdateTexture(TextureRecord *record, const Image *image)
{
    GlTexture *tex = gl_TextureOf(record);
    if (!tex || !image || gl_MakeCurrent() != 0)
        return;
    // The record's texel store holds pixelCount texels; a larger image
    // would be read past its end by the conversion and the upload.
    if ((u64)image->width * image->height > tex->pixelCount || image->width > tex->width || image->height > tex->height)
        return;
    if (tex->bitsPerPixel <= 8 && !image->palette)
        return;
    const Source src = prepare(image);
    if (src.result != 0 || !src.pixels)
        return;
    // Binding acts on the active unit, so unit 0 is chosen first.
    if (gl_probe.multitextureActive)
        glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(tex->target, tex->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(tex->target, 0, 0, 0, (GLsizei)image->width, (GLsizei)image->height, src.pf.format, src.pf.type,
                    src.pixels);
    glBindTexture(tex->target, 0);
    freeSource(src);
}

// Points a second record at an existing texture. No count of sharers is kept, so the texture may
// be released through only one of its records. A zero driverTexture clears the record; the result
// is 1 only for 32-bit source images.
i32 ORQ_CALL gl_ShareTexture(TextureRecord *record, u32 driverTexture)
{
    GlTexture *tex = reinterpret_cast<GlTexture *>((uintptr_t)driverTexture);
    if (!record)
        return 0;
    if (!tex) {
        memset(record, 0, sizeof *record);
        return 0;
    }
    setRecord(record, tex);
    return tex->bitsPerPixel == 32 ? 1 : 0;
}

// Walks the links rather than the entries, so the head needs no special case. A texture that is
// not on the list is left alone.
void gl_UnlinkTexture(GlTexture *tex)
{
    for (GlTexture **p = &s_textures; *p; p = &(*p)->next) {
        if (*p == tex) {
            *p = tex->next;
            tex->next = nullptr;
            return;
        }
    }
}

// The entries stay linked with name 0, which makes a later gl_ReleaseTexture skip the GL deletion
// and free just the memory. The stage table is cleared because its textures no longer exist in the
// GL.
void gl_DeleteAllTextures(void)
{
    for (GlTexture *t = s_textures; t; t = t->next) {
        if (t->name)
            glDeleteTextures(1, &t->name);
        t->name = 0;
    }
    for (u32 i = 0; i < GL_MAX_STAGES; i++)
        gl_stages.texture[i] = nullptr;
    gl_stages.inUse = 0;
}
