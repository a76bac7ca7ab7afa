// The drawing page locks, render-target redirection, the depth and stencil
// buffers and edge tables tied to the display's surfaces, the clip region
// and Clear.
#include "sw_driver.h"

#include <math.h>
#include <string.h>

namespace {

const float kBig = 3.4028235e38f;

void selectPage(u32 page)
{
    DisplayState *d = sw.display;
    d->pageIndex = page < d->pageCount ? page : 0;
}

u32 targetPage() { return (sw_driver.flags & SW_FLAG_PAGE0) ? 0 : 1; }

// The stored image of a render target: an 8-byte header, then the texels.
u8 *targetTexels(const TextureRecord *t)
{
    SoftStoredImage *s = sw_ImageOf(t->handle);
    return s ? sw_Texels(s) : nullptr;
}

// Fills count values of a row-major buffer region, rows clipped to the
// buffer. Coordinates are nearest() of the rectangle's floats.
template <typename T>
void fillRegion(T *buffer, const SoftClipRect &r, T value)
{
    i64 row = sw_Nearest(r.y0), rows = (i64)sw_Nearest(r.y1) - row + 1;
    i64 col = sw_Nearest(r.x0), cols = (i64)sw_Nearest(r.x1) - col + 1;
    if (row < 0) {
        rows += row;
        row = 0;
    }
    if (col < 0) {
        cols += col;
        col = 0;
    }
    if (row + rows > sw.height)
        rows = sw.height - row;
    if (col + cols > sw.width)
        cols = sw.width - col;
    if (rows <= 0 || cols <= 0)
        return;
    for (i64 y = row; y < row + rows; y++) {
        T *p = buffer + (size_t)y * sw.width + col;
        for (i64 x = 0; x < cols; x++)
            p[x] = value;
    }
}

} // namespace

SoftClipRect sw_EmptyRect(void) { return SoftClipRect{kBig, kBig, -kBig, -kBig}; }

u8 *sw_LockPage(u32 page)
{
    SoftPageLock &e = sw.pages[page & 1];
    DisplayState *d = sw.display;
    if (e.pixels)
        return e.pixels;
    selectPage(page);
    if (page == targetPage() && sw.target) {
        d->pixels = targetTexels(sw.target);
        d->pitch = d->bytesPerPixel * sw.target->width;
        e.pitch = d->pitch;
        e.pixels = d->pixels;
        e.heldElsewhere = 1;
        return e.pixels;
    }
    if (page == 0 && d->pageCount <= 1) {
        if (sw.pages[1].pixels)
            e = sw.pages[1];
        return e.pixels;
    }
    if (page == 1 && (d->runtimeFlags & DISPLAY_RUN_LOCKED)) {
        e.pitch = d->pitch;
        e.pixels = d->pixels;
        e.heldElsewhere = 1;
        return e.pixels;
    }
    e.heldElsewhere = 0;
    // Without a display driver there is nothing to lock.
    if (!d->driver || !d->driver->Lock)
        return nullptr;
    e.pixels = (u8 *)d->driver->Lock();
    e.pitch = d->pitch;
    return e.pixels;
}

void sw_UnlockPage(u32 page)
{
    SoftPageLock &e = sw.pages[page & 1];
    DisplayState *d = sw.display;
    if (!e.pixels)
        return;
    selectPage(page);
    if (!e.heldElsewhere && d->driver && d->driver->Unlock)
        d->driver->Unlock();
    e.pixels = nullptr;
    e.pitch = 0;
    if (sw.target)
        e.heldElsewhere = 0;
}

// Attaching points the display's surface fields at the target's texels;
// what it changes is saved first and put back on detach, so that a later
// frame never draws into a released texture. A target larger than the
// display is refused: the depth buffer and edge tables are the display's size.
i32 ORQ_CALL sw_SetRenderTarget(TextureRecord *target, u32)
{
    DisplayState *d = sw.display;
    if (target) {
        if (target->width > d->width || target->height > d->height || !target->handle)
            return -1;
        if (!sw.targetSaved) {
            sw.savedPixels = d->pixels;
            sw.savedPitch = d->pitch;
            sw.savedClipX1 = d->clipX1;
            sw.savedClipY1 = d->clipY1;
            sw.savedLockedFlag = d->runtimeFlags & DISPLAY_RUN_LOCKED;
            sw.targetSaved = true;
        }
        // A page locked for the frame buffer is given back before drawing moves.
        if (sw.pages[1].pixels && !sw.target)
            sw_UnlockPage(1);
        sw.target = target;
        sw_LockPage(1);
        d->clipX1 = target->width - 1;
        d->clipY1 = target->height - 1;
        d->runtimeFlags |= DISPLAY_RUN_LOCKED;
        sw_ResetClipToViewport();
        return 0;
    }
    const bool wasAttached = sw.target != nullptr;
    sw_UnlockPage(1);
    sw.target = nullptr;
    sw.pages[0].heldElsewhere = 0;
    sw.pages[1].heldElsewhere = 0;
    if (wasAttached && sw.targetSaved) {
        d->pixels = sw.savedPixels;
        d->pitch = sw.savedPitch;
        d->clipX1 = sw.savedClipX1;
        d->clipY1 = sw.savedClipY1;
        d->runtimeFlags = (d->runtimeFlags & ~(u32)DISPLAY_RUN_LOCKED) | sw.savedLockedFlag;
    }
    sw.targetSaved = false;
    sw_ResetClipToViewport();
    return 0;
}

void sw_ResetClipToSurface(void)
{
    const SoftClipRect all{0.0f, 0.0f, (float)(sw.width - 1), (float)(sw.height - 1)};
    sw.clip.current = all;
    sw.clip.saved = all;
}

void sw_ResetClipToViewport(void)
{
    const Viewport &v = sw.render->viewport;
    sw.clip.current = SoftClipRect{v.x0, v.y0, v.x1, v.y1};
}

i32 ORQ_CALL sw_OnCreateSurfaces(i32 arg)
{
    DisplayState *d = sw.display;
    MemoryInterface *heap = sw.context->heap;
    RenderState *rs = sw.render;
    if (sw_driver.flags & RENDER_FLAG_DEPTH) {
        sw.width = d->width;
        sw.height = d->height;
        const size_t n = (size_t)sw.width * (size_t)sw.height;
        sw.depthBuffer = n ? (i32 *)heap->Alloc((u32)(n * 4)) : nullptr;
        rs->viewport.depthBits = 29;
        if (sw_driver.flags & RENDER_FLAG_STENCIL) {
            sw.stencilBuffer = n ? (u8 *)heap->Alloc((u32)n) : nullptr;
            rs->viewport.stencilBits = 8;
        } else {
            rs->viewport.stencilBits = 0;
        }
        sw_ResetClipToSurface();
    }
    const i32 result = sw.savedCreateSurfaces ? sw.savedCreateSurfaces(arg) : 0;
    // The 2D display sets no depth range: give the default viewport the one
    // the hardware renderers' display halves give, or the host's frustum
    // and depth terms come out empty (every mesh culled, depth NaN).
    if (rs && rs->viewport.nearZ == 0.0f && rs->viewport.farZ == 0.0f) {
        rs->viewport.nearZ = -1.0f;
        rs->viewport.farZ = -65535.0f;
    }
    const i32 lines = d->height > 0 ? d->height : 0;
    MemoryInterface *memory = sw.context->memory;
    sw.edgeTables = lines ? (SoftEdgeEntry *)memory->AllocAligned((u32)lines * 352u, 8) : nullptr;
    if (sw.edgeTables) {
        memset(sw.edgeTables, 0, (size_t)lines * 352u);
        sw.edgeLines = lines;
    } else {
        sw.edgeLines = 0;
    }
    if (d->pageCount > 1 && (sw_driver.flags & SW_FLAG_PAGE0))
        selectPage(1);
    return result;
}

void ORQ_CALL sw_OnReleaseSurfaces(void)
{
    if (sw.savedReleaseSurfaces)
        sw.savedReleaseSurfaces();
    if (sw.edgeTables)
        sw.context->memory->FreeAligned(sw.edgeTables);
    sw.edgeTables = nullptr;
    sw.edgeLines = 0;
    if (sw.depthBuffer)
        sw.context->heap->Free(sw.depthBuffer);
    if (sw.stencilBuffer)
        sw.context->heap->Free(sw.stencilBuffer);
    sw.depthBuffer = nullptr;
    sw.stencilBuffer = nullptr;
    sw.activeDepth = nullptr;
    sw.activeStencil = nullptr;
}

void sw_PrepareBuffers(void)
{
    sw.activeDepth = (sw_driver.flags & RENDER_FLAG_DEPTH) ? sw.depthBuffer : nullptr;
    sw.activeStencil = (sw_driver.flags & RENDER_FLAG_STENCIL) ? sw.stencilBuffer : nullptr;
    if ((sw_driver.flags & RENDER_FLAG_DEPTH) && !sw.depthBuffer)
        sw_driver.flags &= ~(u32)RENDER_FLAG_DEPTH;
    sw.clip.current = sw_EmptyRect();
}

u32 sw_PackColour(const u8 rgba[4])
{
    const PixelLayout &l = sw.display->layout;
    const u8 bits[4] = {l.redBits, l.greenBits, l.blueBits, l.alphaBits};
    const u8 shifts[4] = {l.redShift, l.greenShift, l.blueShift, l.alphaShift};
    u32 p = 0;
    for (int c = 0; c < 4; c++) {
        if (bits[c] == 0 || bits[c] > 8)
            continue;
        p |= (u32)(rgba[c] >> (8 - bits[c])) << shifts[c];
    }
    return p;
}

i32 ORQ_CALL sw_Clear(const u8 *rgba, float depth, TextureRecord *background, u32)
{
    DisplayState *d = sw.display;
    const Viewport &v = sw.render->viewport;
    SoftClipRect &c = sw.clip.current;
    c.x0 = c.x0 > v.x0 ? c.x0 : v.x0;
    c.y0 = c.y0 > v.y0 ? c.y0 : v.y0;
    c.x1 = c.x1 < v.x1 ? c.x1 : v.x1;
    c.y1 = c.y1 < v.y1 ? c.y1 : v.y1;
    const double scaled = (double)depth * 536870912.0;
    const i32 value = scaled >= 2147483647.0    ? 0x7fffffff
                      : scaled <= -2147483648.0 ? (i32)0x80000000
                      : scaled == scaled        ? (i32)scaled
                                                : 0;
    if (sw.depthBuffer)
        fillRegion<i32>(sw.depthBuffer, c, value);
    if (sw.stencilBuffer)
        fillRegion<u8>(sw.stencilBuffer, sw.clip.saved, (u8)(value & 0xff));

    const SoftClipRect r = (sw_driver.flags & SW_FLAG_DRAW_REGION) ? c : SoftClipRect{v.x0, v.y0, v.x1, v.y1};
    if (!background && !rgba)
        return 1;
    // A page the frame already holds stays locked for the rest of the frame.
    const bool lockedHere = sw.pages[1].pixels == nullptr;
    sw_LockPage(1);
    if (background) {
        // The stored image's texels, and its palette when it has one byte a texel.
        static const u8 white[4] = {255, 255, 255, 255};
        SpriteFrame frame;
        memset(&frame, 0, sizeof frame);
        const SoftStoredImage *img = sw_ImageOf(background->handle);
        frame.width = background->width;
        frame.height = background->height;
        frame.handle = img ? (uintptr_t)sw_Texels(img) : 0;
        frame.glyphData = img && sw_OneBytePerTexel(img) ? (uintptr_t)sw_StoredPalette(img) : 0;
        const u32 packed = sw_PackColour(rgba ? rgba : white);
        u32 drawState[3] = {0, packed, 0};
        frame.sprite = drawState;
        if (frame.handle && d->defaultPrimitives.DrawSprite)
            d->defaultPrimitives.DrawSprite(&frame, sw_Nearest(r.x0), sw_Nearest(r.y0), sw_Nearest(r.x1 - r.x0),
                                            sw_Nearest(r.y1 - r.y0));
    } else if (d->defaultPrimitives.FillBox && sw.pages[1].pixels) {
        d->defaultPrimitives.FillBox(sw_Nearest(r.x0), sw_Nearest(r.y0), sw_Nearest(r.x1), sw_Nearest(r.y1),
                                     sw_PackColour(rgba));
    }
    if (lockedHere)
        sw_UnlockPage(1);
    return 1;
}
