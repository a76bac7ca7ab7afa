// Textures and render targets: the format chosen by the image's kind and
// depth (or probed on the device), managed textures with their levels and
// automatic mipmaps, cube maps filled a face at a time, default-pool render
// targets with an optional depth-stencil surface, the update of level 0,
// sharing and the redirection of render target 0.
#include "d3d_driver.h"

#include <d3dx9tex.h>
#include <new>
#include <string.h>

#include "image.h"
#include "memory_interface.h"
#include "pixel.h"

namespace {

enum TextureFlag : u32 {
    TEXF_TARGET = 0x10,
    TEXF_MIPMAP = 0x80,
    TEXF_COMPRESS = 0x100,
    TEXF_CUBE = 0x400,
    TEXF_DEPTH = 0x4000,
    TEXF_PRELOAD = 0x8000,
    TEXF_TARGET_DEPTH = 0x10000,
    TEXF_VOLUME = 0x40000,
    TEXF_FACE = 0x1000000,
};

// Image kinds (Image.format) the driver tells apart.
enum ImageKind : u32 {
    KIND_PIXELS = 0,
    KIND_LAYOUT = 1,
    KIND_DXT1 = 2,
    KIND_DXT3 = 4,
    KIND_DXT5 = 6,
    KIND_FLOAT = 8,
    KIND_SINGLE_FLOAT = 9,
};

struct BitsFormat {
    i32 bits;
    D3DFORMAT format;
    PixelLayout layout;
};

// Layouts and formats by bits per pixel; anything else is A8R8G8B8 with the
// caller's layout left as it is.
const BitsFormat kBitsFormats[] = {
    {4, D3DFMT_P8, {8, 16, 8, 8, 8, 0, 8, 24}},        {8, D3DFMT_P8, {8, 16, 8, 8, 8, 0, 8, 24}},
    {12, D3DFMT_A4R4G4B4, {4, 8, 4, 4, 4, 0, 4, 12}},  {15, D3DFMT_A1R5G5B5, {5, 10, 5, 5, 5, 0, 1, 14}},
    {16, D3DFMT_R5G6B5, {5, 11, 6, 5, 5, 0, 0, 0}},    {24, D3DFMT_X8R8G8B8, {8, 16, 8, 8, 8, 0, 8, 24}},
    {32, D3DFMT_A8R8G8B8, {8, 16, 8, 8, 8, 0, 8, 24}}, {40, D3DFMT_A2R10G10B10, {8, 16, 8, 8, 8, 0, 8, 24}},
};

const BitsFormat *bitsFormat(i32 bits)
{
    for (const BitsFormat &b : kBitsFormats)
        if (b.bits == bits)
            return &b;
    return nullptr;
}

D3DFORMAT formatForBits(i32 bits)
{
    const BitsFormat *b = bitsFormat(bits);
    return b ? b->format : D3DFMT_A8R8G8B8;
}

// The layout of a chosen depth; 32 bits for any depth the table lacks.
const PixelLayout *layoutForBits(i32 bits)
{
    const BitsFormat *b = bitsFormat(bits);
    return b ? &b->layout : &bitsFormat(32)->layout;
}

// Probes the device for an unconverted image's depth: from the image's own
// depth (16 for 24 at quality 0) up to 32, then once more from 8. The
// chosen bits (24 counts as 32), or 0 when nothing is accepted or the
// depth is not one the probe steps through.
i32 probeFormat(i32 bits, D3DFORMAT *format)
{
    static const i32 kSteps[4] = {8, 16, 24, 32};
    i32 start = bits;
    if (bits == 24 && g_d3d.render && g_d3d.render->textureQuality == 0)
        start = 16;
    i32 at = -1;
    for (i32 i = 0; i < 4; i++)
        if (kSteps[i] == start)
            at = i;
    if (at < 0)
        return 0;
    const i32 tries = (4 - at) + 4;
    for (i32 n = 0; n < tries; n++, at = (at + 1) % 4) {
        const i32 b = kSteps[at] == 8 ? 24 : kSteps[at];
        const D3DFORMAT f = formatForBits(b);
        if (SUCCEEDED(g_d3d.d3d->CheckDeviceFormat(g_d3d.adapter, g_d3d.deviceType, g_d3d.present.BackBufferFormat, 0,
                                                   D3DRTYPE_TEXTURE, f))) {
            *format = f;
            return b == 24 ? 32 : b;
        }
    }
    return 0;
}

// The format of an image of the given kind: true with *format and *chosen
// set, false when the image has none (the caller refuses it).
bool chooseFormat(const Image *img, bool target, D3DFORMAT *format, i32 *chosen)
{
    const i32 bits = img->bitsPerPixel;
    *chosen = bits;
    switch (img->format) {
    case KIND_LAYOUT:
        switch (bits) {
        case 12: *format = D3DFMT_A4R4G4B4; return true;
        case 15: *format = D3DFMT_A1R5G5B5; return true;
        case 16: *format = D3DFMT_R5G6B5; return true;
        case 24: *format = D3DFMT_X8R8G8B8; return true;
        case 32: *format = D3DFMT_A8R8G8B8; return true;
        default: return false;
        }
    case KIND_DXT1: *format = D3DFMT_DXT1; return true;
    case KIND_DXT3: *format = D3DFMT_DXT3; return true;
    case KIND_DXT5: *format = D3DFMT_DXT5; return true;
    case KIND_FLOAT:
        switch (bits) {
        case 16: *format = D3DFMT_R16F; return true;
        case 32: *format = D3DFMT_R32F; return true;
        case 64: *format = D3DFMT_A16B16G16R16F; return true;
        case 96:
        case 128:
            *format = D3DFMT_A32B32G32R32F;
            *chosen = 128;
            return true;
        default: return false;
        }
    case KIND_SINGLE_FLOAT:
        *format = D3DFMT_R32F;
        *chosen = 32;
        return true;
    default:
        if (target) {
            *format = D3DFMT_A8R8G8B8;
            *chosen = 32;
            return true;
        }
        *chosen = probeFormat(bits, format);
        return *chosen != 0;
    }
}

bool converted(u32 kind) { return kind == KIND_PIXELS || kind == KIND_FLOAT; }

// The texels of an image in the layout of `chosen` bits: the pixels
// themselves, or a converted copy in *buffer from the system context's
// memory (the caller frees it). Null when the pair cannot be converted.
const u8 *texelsFor(const Image *img, i32 chosen, u8 **buffer)
{
    *buffer = nullptr;
    const i32 from = (img->bitsPerPixel + 1) / 8, to = (chosen + 1) / 8;
    const u32 n = img->width * img->height;
    if (from == to && !(from == 4 && img->format == KIND_PIXELS))
        return img->pixels; // a single float must not have bytes swapped
    if (from == 1 && !img->palette)
        return nullptr;
    if (!img_ConvertSupported(to, from))
        return nullptr;
    MemoryInterface *m = g_d3d.context->memory;
    *buffer = (u8 *)m->Alloc((size_t)n * (u32)to + 1);
    if (!*buffer)
        return nullptr;
    img_ConvertPixels(*buffer, nullptr, to, img->pixels, img->palette, from, n, layoutForBits(chosen));
    return *buffer;
}

void freeBuffer(u8 *buffer)
{
    if (buffer)
        g_d3d.context->memory->Free(buffer);
}

// Raw copy of an image's stored levels into the texture, level by level,
// each row bounded by the locked pitch and the whole by the image's size.
void copyLevels(IDirect3DTexture9 *texture, const Image *img, D3DFORMAT format)
{
    const bool blocks = format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
                        format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
    u32 blockBytes = 16;
    switch (format) {
    case D3DFMT_A8R8G8B8: blockBytes = 64; break;
    case D3DFMT_X8R8G8B8: blockBytes = 48; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: blockBytes = 32; break;
    case D3DFMT_DXT1: blockBytes = 8; break;
    default: break;
    }
    const u32 levels = img->mipLevels ? img->mipLevels : 1;
    u32 w = img->width, h = img->height;
    size_t offset = 0;
    for (u32 i = 0; i < levels && i < texture->GetLevelCount(); i++) {
        // A row of blocks for compressed data, a row of texels otherwise.
        const size_t rowBytes = blocks ? (size_t)((w + 3) / 4) * blockBytes : (size_t)w * (blockBytes / 16);
        const u32 rows = blocks ? (h + 3) / 4 : h;
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(texture->GetLevelDesc(i, &desc)) && SUCCEEDED(texture->LockRect(i, &lr, nullptr, 0))) {
            const u32 destRows = blocks ? (desc.Height + 3) / 4 : desc.Height;
            const size_t copy = rowBytes < (size_t)lr.Pitch ? rowBytes : (size_t)lr.Pitch;
            for (u32 r = 0; r < rows && r < destRows; r++) {
                const size_t at = offset + (size_t)r * rowBytes;
                if (at + copy > img->size)
                    break;
                memcpy((u8 *)lr.pBits + (size_t)r * lr.Pitch, img->pixels + at, copy);
            }
            texture->UnlockRect(i);
        }
        offset += rowBytes * rows;
        if (offset >= img->size)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

// Loads converted texels into a surface through D3DX, whole rectangle.
void loadSurface(IDirect3DSurface9 *surface, const u8 *texels, D3DFORMAT format, u32 width, u32 height, i32 bytes)
{
    const RECT rect = {0, 0, (LONG)width, (LONG)height};
    D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, texels, format, width * (u32)bytes, nullptr, &rect,
                              D3DX_DEFAULT, 0);
}

void uploadInitial(D3dTexture *t, const Image *img)
{
    IDirect3DTexture9 *texture = (IDirect3DTexture9 *)t->base;
    if (converted(img->format)) {
        u8 *buffer;
        const u8 *texels = texelsFor(img, t->chosenBits, &buffer);
        IDirect3DSurface9 *surface = nullptr;
        if (texels && SUCCEEDED(texture->GetSurfaceLevel(0, &surface))) {
            loadSurface(surface, texels, t->sourceFormat, img->width, img->height, (t->chosenBits + 1) / 8);
            surface->Release();
        }
        freeBuffer(buffer);
    } else {
        copyLevels(texture, img, t->format);
    }
    if (!img->mipLevels && (t->flags & TEXF_MIPMAP))
        texture->GenerateMipSubLevels();
    if (t->flags & TEXF_PRELOAD)
        texture->PreLoad();
}

// Makes a render target's depth-stencil surface of its size.
void createTargetDepth(D3dTexture *t)
{
    const DWORD q1 = g_d3d.qualityLevels[0], q2 = g_d3d.qualityLevels[1];
    DWORD quality = q1 < q2 ? q1 : q2;
    quality = (quality > 1 ? quality : 1) - 1;
    if (FAILED(g_d3d.device->CreateDepthStencilSurface(t->width, t->height, g_d3d.present.AutoDepthStencilFormat,
                                                       g_d3d.present.MultiSampleType, quality, TRUE, &t->depth,
                                                       nullptr)))
        t->depth = nullptr;
}

// Creates the device objects of a record from its kept description.
bool createObjects(D3dTexture *t, D3DPOOL pool)
{
    HRESULT hr;
    if (t->flags & TEXF_CUBE) {
        IDirect3DCubeTexture9 *cube = nullptr;
        hr = g_d3d.device->CreateCubeTexture(t->width, t->levels, t->usage, t->format, pool, &cube, nullptr);
        t->base = SUCCEEDED(hr) ? cube : nullptr;
    } else {
        IDirect3DTexture9 *texture = nullptr;
        hr = g_d3d.device->CreateTexture(t->width, t->height, t->levels, t->usage, t->format, pool, &texture, nullptr);
        t->base = SUCCEEDED(hr) ? texture : nullptr;
    }
    if (!t->base)
        return false;
    if (t->flags & TEXF_DEPTH)
        createTargetDepth(t);
    return true;
}

void releaseObjects(D3dTexture *t)
{
    if (t->base)
        t->base->Release();
    if (t->depth)
        t->depth->Release();
    if (t->surface)
        t->surface->Release();
    t->base = nullptr;
    t->depth = nullptr;
    t->surface = nullptr;
}

// Reset hooks: render targets live in the default pool. Before a reset the
// back buffer kept for an active target is given back and every target's
// objects are released; after it they are made again in place, so the
// host's records stay valid (their texels are lost, as on any reset).
void releaseTargets(void)
{
    if (g_d3d.savedBack) {
        g_d3d.device->SetRenderTarget(0, g_d3d.savedBack);
        g_d3d.savedBack->Release();
        g_d3d.savedBack = nullptr;
    }
    g_d3d.renderTarget = nullptr;
    for (D3dTexture *t = g_d3d.targets; t; t = t->nextTarget)
        releaseObjects(t);
}

void restoreTargets(void)
{
    for (D3dTexture *t = g_d3d.targets; t; t = t->nextTarget)
        if (!t->base && createObjects(t, D3DPOOL_DEFAULT))
            g_d3d.marker.dirty = 0;
}

bool s_hooksAdded;

i32 uploadFace(TextureRecord *rec, const Image *img, u32 flags)
{
    const u32 face = flags - (TEXF_FACE | TEXF_CUBE);
    D3dTexture *t = rec ? (D3dTexture *)(uintptr_t)rec->handle : nullptr;
    if (!img->pixels || face > 5 || !t || !t->base || !(t->flags & TEXF_CUBE))
        return -1;
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(((IDirect3DCubeTexture9 *)t->base)->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &surface)))
        return -1;
    u8 *buffer;
    const u8 *texels = texelsFor(img, 32, &buffer);
    // The texels are in the 32-bit layout whatever the cube's own format.
    const bool ok = texels != nullptr;
    if (ok)
        loadSurface(surface, texels, D3DFMT_A8R8G8B8, img->width, img->height, 4);
    surface->Release();
    freeBuffer(buffer);
    return ok ? 0 : -1;
}

} // namespace

i32 ORQ_CALL d3d_CreateTexture(TextureRecord *rec, const Image *img, u32 flags)
{
    if (!rec || !img || !g_d3d.device)
        return -1;
    if ((flags & TEXF_CUBE) && flags >= TEXF_FACE)
        return uploadFace(rec, img, flags);
    // Images carry no depth: a volume texture cannot be described.
    if (flags & TEXF_VOLUME)
        return -1;
    const bool target = (flags & (TEXF_TARGET | TEXF_TARGET_DEPTH)) != 0;
    const D3DPOOL pool = target ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    DWORD usage = target ? D3DUSAGE_RENDERTARGET : 0;
    D3DFORMAT format;
    i32 chosen;
    if (!chooseFormat(img, target, &format, &chosen))
        return -1;
    UINT levels = img->mipLevels ? img->mipLevels : (flags & TEXF_MIPMAP) ? 0 : 1;
    if ((flags & TEXF_MIPMAP) && !img->mipLevels && !target)
        usage |= D3DUSAGE_AUTOGENMIPMAP;
    const D3DFORMAT source = format;
    if ((flags & TEXF_COMPRESS) && pool == D3DPOOL_MANAGED) {
        if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_A4R4G4B4)
            format = D3DFMT_DXT3;
        else if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A1R5G5B5)
            format = D3DFMT_DXT1;
    }
    UINT width = img->width, height = img->height;
    if (FAILED(D3DXCheckTextureRequirements(g_d3d.device, &width, &height, &levels, usage, &format, pool)))
        return -1;
    D3dTexture *t = new (std::nothrow) D3dTexture();
    if (!t)
        return -1;
    if (flags & TEXF_TARGET_DEPTH)
        flags |= TEXF_DEPTH;
    t->format = format;
    t->sourceFormat = source;
    t->flags = flags;
    t->imageBits = img->bitsPerPixel;
    t->chosenBits = chosen;
    t->width = width;
    t->height = height;
    t->levels = levels;
    t->usage = usage;
    if (!createObjects(t, pool)) {
        delete t;
        return -1;
    }
    if (target) {
        g_d3d.marker.dirty = 0;
        t->nextTarget = g_d3d.targets;
        g_d3d.targets = t;
        if (!s_hooksAdded) {
            d3d_AddResetHook(releaseTargets, restoreTargets);
            s_hooksAdded = true;
        }
    }
    if (!(flags & TEXF_CUBE) && img->pixels)
        uploadInitial(t, img);
    rec->width = (u16)width;
    rec->height = (u16)height;
    rec->handle = (u32)(uintptr_t)t;
    return 0;
}

void ORQ_CALL d3d_ReleaseTexture(TextureRecord *rec)
{
    if (!rec || !rec->handle)
        return;
    D3dTexture *t = (D3dTexture *)(uintptr_t)rec->handle;
    if (g_d3d.renderTarget == t)
        d3d_SetRenderTarget(nullptr, 0);
    for (D3dTexture **p = &g_d3d.targets; *p; p = &(*p)->nextTarget)
        if (*p == t) {
            *p = t->nextTarget;
            break;
        }
    // The stage caches may still name this record's texture.
    if (g_d3d.device)
        for (i32 s = 0; s < D3D_MAX_STAGES; s++)
            if (g_d3d.stages[s].texture == rec) {
                g_d3d.device->SetTexture((DWORD)s, nullptr);
                g_d3d.stages[s].texture = nullptr;
            }
    releaseObjects(t);
    delete t;
    rec->handle = 0;
}

void ORQ_CALL d3d_UpdateTexture(TextureRecord *rec, const Image *img)
{
    D3dTexture *t = rec ? (D3dTexture *)(uintptr_t)rec->handle : nullptr;
    if (!t || !img || !img->pixels || !t->base || (t->flags & TEXF_CUBE))
        return;
    const i32 bytes = t->chosenBits / 8;
    if (bytes <= 0)
        return;
    // The new image is converted as the first one was, with its own size.
    u8 *buffer = nullptr;
    const u8 *texels;
    if (t->imageBits > 8 && (img->bitsPerPixel + 1) / 8 == bytes)
        texels = img->pixels;
    else if (img->bitsPerPixel <= 8 && !img->palette)
        return;
    else
        texels = texelsFor(img, t->chosenBits, &buffer);
    if (!texels) {
        freeBuffer(buffer);
        return;
    }
    IDirect3DTexture9 *texture = (IDirect3DTexture9 *)t->base;
    D3DLOCKED_RECT lr;
    if (SUCCEEDED(texture->LockRect(0, &lr, nullptr, 0))) {
        const u32 w = img->width < t->width ? img->width : t->width;
        const u32 h = img->height < t->height ? img->height : t->height;
        const size_t stride = (size_t)img->width * (u32)bytes;
        size_t row = (size_t)w * (u32)bytes;
        if (row > (size_t)lr.Pitch)
            row = (size_t)lr.Pitch;
        for (u32 y = 0; y < h; y++)
            memcpy((u8 *)lr.pBits + (size_t)y * lr.Pitch, texels + y * stride, row);
        texture->UnlockRect(0);
    }
    freeBuffer(buffer);
}

i32 ORQ_CALL d3d_ShareTexture(TextureRecord *rec, u32 driverTexture)
{
    const D3dTexture *t = (const D3dTexture *)(uintptr_t)driverTexture;
    if (!rec || !t)
        return 0;
    rec->width = (u16)t->width;
    rec->height = (u16)t->height;
    rec->handle = driverTexture;
    return t->imageBits == 32 ? 1 : 0;
}

i32 ORQ_CALL d3d_SetRenderTarget(TextureRecord *rec, u32)
{
    IDirect3DDevice9 *dev = g_d3d.device;
    if (!dev)
        return 0;
    D3dTexture *t = rec ? (D3dTexture *)(uintptr_t)rec->handle : nullptr;
    if (t && t->base && !(t->flags & TEXF_CUBE)) {
        IDirect3DSurface9 *surface = nullptr;
        if (FAILED(((IDirect3DTexture9 *)t->base)->GetSurfaceLevel(0, &surface)))
            return 0;
        if (!g_d3d.renderTarget && !g_d3d.savedBack)
            dev->GetRenderTarget(0, &g_d3d.savedBack);
        dev->SetRenderTarget(0, surface);
        surface->Release();
        g_d3d.renderTarget = t;
        return 0;
    }
    g_d3d.renderTarget = nullptr;
    if (g_d3d.savedBack) {
        dev->SetRenderTarget(0, g_d3d.savedBack);
        g_d3d.savedBack->Release();
        g_d3d.savedBack = nullptr;
    }
    return 0;
}
