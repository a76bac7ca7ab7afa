// Stencil shadows of the software renderer: the shadow volumes of the
// render list counted per pixel into the stencil bytes against the depth
// already drawn (depth-pass or depth-fail), then every pixel with a
// negative count darkened, over the rectangle the volumes covered.
#include "sw_driver.h"

#include "mesh.h"
#include "orq_math.h"
#include "shadow.h"

#include <string.h>

// Shadows on 16 bits blend towards black at half strength: a visible
// darkening that keeps the lit colour recognisable underneath.
u8 sw_shadowColour[4] = {0, 0, 0, 128};

namespace {

// The span loop of the fillers without colour: depth stepped per pixel,
// the stencil byte changed where the depth comparison gives OnPass.
template <int Delta, bool OnPass>
void stencilWalk()
{
    SoftRasterContext &r = sw.raster;
    const SoftEdgeEntry *left = r.leftEdge, *right = r.rightEdge;
    i32 *depth = r.depthRow;
    u8 *stencil = r.stencilRow;
    if (!depth || !stencil)
        return;
    // Depth and stencil rows both advance by sw.width elements, so the two buffers must share one
    // row length. The edge tables hold one entry per line.
    for (i32 line = 0; line < r.lineCount; line++, left++, right++, depth += sw.width, stencil += sw.width) {
        const i32 xs = left->x, xe = right->x;
        // Both ends round up from 16.16, which makes the span half-open, so spans that share an
        // edge never count a pixel twice. From 2.5 to 5.0, first is 3 and count is 2: pixels 3 and
        // 4.
        i32 first = (i32)(((i64)xs + 0xffff) >> 16);
        i32 count = (i32)(((i64)xe + 0xffff) >> 16) - first;
        if (count <= 0)
            continue;
        // Depth is known at the exact edge, so it is carried on to the first whole pixel. An edge
        // at 2.5 gives f = 0x8000, half of dzdx.
        const i32 f = (i32)((((i64)xs + 0xffff) & ~(i64)0xffff) - xs);
        u32 z = (u32)left->depth + (u32)(i32)(((i64)r.dzdx * f) >> 16);
        // Clipping on the left must move z along with first. Unsigned arithmetic lets the depth
        // wrap without undefined behaviour. A count that turns negative here simply runs no
        // pixels.
        if (first < r.spanX0) {
            const i32 skip = r.spanX0 - first;
            z += (u32)r.dzdx * (u32)skip;
            count -= skip;
            first = r.spanX0;
        }
        // spanX1 is inclusive, hence the + 1.
        if (count > r.spanX1 + 1 - first)
            count = r.spanX1 + 1 - first;
        for (i32 i = 0; i < count; i++, z += (u32)r.dzdx) {
            // Equal depth counts as a fail. Depth is only read, so the volumes do not hide one
            // another.
            const bool pass = depth[first + i] < (i32)z;
            // The byte wraps instead of saturating: 0 - 1 gives 255, and a later + 1 returns it to
            // 0. The order in which faces arrive therefore does not change the final count.
            if (pass == OnPass)
                stencil[first + i] = (u8)(stencil[first + i] + Delta);
        }
    }
}

// The rows and columns of the region the darkening scans, within the
// drawing surface and the stencil buffer.
bool darkRegion(i32 &x0, i32 &y0, i32 &x1, i32 &y1)
{
    const SoftClipRect &c = sw.clip.current;
    x0 = sw_Nearest(c.x0), y0 = sw_Nearest(c.y0), x1 = sw_Nearest(c.x1), y1 = sw_Nearest(c.y1);
    const DisplayState *d = sw.display;
    i32 w = sw.target ? sw.target->width : d->width, h = sw.target ? sw.target->height : d->height;
    // Stencil rows are sw.width long, so a wider target must not extend the scan past them.
    w = w < sw.width ? w : sw.width;
    h = h < sw.height ? h : sw.height;
    x0 = x0 > 0 ? x0 : 0;
    y0 = y0 > 0 ? y0 : 0;
    x1 = x1 < w ? x1 : w;
    y1 = y1 < h ? y1 : h;
    return x0 < x1 && y0 < y1 && sw.pages[1].pixels && sw.activeStencil;
}

// Bit 7 is the sign of the wrapped count, so bytes 128 to 255 read as -128 to -1. Pages and
// stencil have separate row steps.
template <typename Pixel, typename Op>
void darken(Op op)
{
    i32 x0, y0, x1, y1;
    if (!darkRegion(x0, y0, x1, y1))
        return;
    for (i32 y = y0; y < y1; y++) {
        Pixel *p = (Pixel *)(sw.pages[1].pixels + (size_t)y * sw.pages[1].pitch);
        const u8 *s = sw.activeStencil + (size_t)y * sw.width;
        for (i32 x = x0; x < x1; x++)
            if (s[x] & 0x80)
                p[x] = (Pixel)op((u32)p[x]);
    }
}

void drawVolume(const RenderItem &item)
{
    RenderState *rs = sw.render;
    const SoftMeshHandle *h = (const SoftMeshHandle *)item.object;
    if (!h || h->kind != 1 || !h->mesh)
        return;
    const ShadowCaster *caster = (const ShadowCaster *)h->mesh;
    const u32 vertices = 2u * caster->vertexCount;
    // The aux pointer carries a face count, not an address. It is capped at six quads per
    // triangle, so 12 triangles allow at most 72 faces.
    const u32 faces = (u32)(uintptr_t)item.aux, limit = 6u * caster->triangleCount;
    if (!caster->positions || !caster->quads || vertices > rs->clipCapacity || !rs->clipIn || !rs->clipOut)
        return;
    float mv[16];
    sw_Compose(mv, rs->matrices[MATRIX_VIEW], item.matrix);
    clip_SetViewMatrix(mv);
    clip_SetAuxBuffer(caster->positions, 1);
    if (!clip_GetBuffer(1) || !clip_GetBuffer(2))
        return;
    // All vertices are transformed once and shared by the faces, which is why the count had to fit
    // clipCapacity first.
    clip_TransformBatch(0, (i32)vertices, CLIP_BATCH_TRANSFORM | CLIP_BATCH_PROJECT);
    const u16 used = rs->poolUsed;
    for (u32 f = 0; f < faces && f < limit; f++) {
        const Polygon &q = caster->quads[f];
        if (q.count < 3 || !q.indices)
            continue;
        // One index out of range drops the whole face before projection can read it; the remaining
        // faces are still drawn.
        bool valid = true;
        for (u32 k = 0; k < q.count && valid; k++)
            valid = q.indices[k] < vertices;
        if (!valid)
            continue;
        u8 codes = 0;
        Polygon *p = sw_ProjectFace(q, nullptr, &codes);
        sw_ClipAndDraw(p, codes);
        // Rewinding the pool after each face lets the next one reuse its space. This must follow
        // the drawing, as p is dead afterwards.
        rs->poolUsed = used;
    }
}

} // namespace

void sw_StencilIncOnPass(void) { stencilWalk<1, true>(); }
void sw_StencilDecOnPass(void) { stencilWalk<-1, true>(); }
void sw_StencilIncOnFail(void) { stencilWalk<1, false>(); }
void sw_StencilDecOnFail(void) { stencilWalk<-1, false>(); }

// Both methods give a closed volume the same count. If only the turned face passes, depth-pass
// counts -1 for it, and depth-fail counts -1 for the other face, which fails.
SoftSpanFiller sw_StencilWalker(bool turned)
{
    const bool depthFail = (sw.render->flags & RENDER_REVERSE_SHADOW_FACES) != 0;
    if (depthFail)
        return turned ? sw_StencilIncOnFail : sw_StencilDecOnFail;
    return turned ? sw_StencilDecOnPass : sw_StencilIncOnPass;
}

void sw_DarkenShadow32(void)
{
    // The old pixel is ignored and every byte becomes zero, so sw_shadowColour has no effect at 32
    // bits.
    darken<u32>([](u32) { return 0u; });
}

void sw_DarkenShadow16(void)
{
    // The strength goes in separately as the blend factor, so the packed colour has zero in its
    // fourth byte. Without a blend function the pixels stay unchanged.
    const u8 rgba[4] = {sw_shadowColour[0], sw_shadowColour[1], sw_shadowColour[2], 0};
    const u32 colour = sw_PackColour(rgba), factor = sw_shadowColour[3];
    darken<u16>([&](u32 p) { return sw_combine.blendByFactor ? sw_combine.blendByFactor(p, colour, factor) : p; });
}

void sw_ShadowPass(void)
{
    RenderState *rs = sw.render;
    if (!rs || !(sw_driver.flags & RENDER_FLAG_STENCIL) || !sw.activeStencil ||
        !(sw_driver.flags & RENDER_FLAG_DEPTH) || !sw.activeDepth)
        return;
    const Viewport &v = rs->viewport;
    sw.clip.saved = sw.clip.current;
    // The rectangle starts inside out, so if nothing widens it darkRegion finds it empty and no
    // pixel is darkened.
    sw.clip.current = SoftClipRect{v.x1, v.y1, v.x0, v.y0};
    sw.raster.flags |= SW_RASTER_SHADOW;
    // List order matters: viewport and camera items set the projection and view that the shadow
    // items after them are drawn with.
    for (u32 i = 0; i < rs->renderCount && rs->renderList; i++) {
        const RenderItem &item = rs->renderList[i];
        if (item.kind == RENDER_ITEM_VIEWPORT)
            sw_ApplyProjectionItem();
        else if (item.kind == RENDER_ITEM_CAMERA)
            sw_ApplyViewItem(item);
        else if (item.kind == RENDER_ITEM_SHADOW)
            drawVolume(item);
    }
    SoftClipRect &c = sw.clip.current;
    c.x1 = c.x1 < v.x1 ? c.x1 : v.x1;
    c.y1 = c.y1 < v.y1 ? c.y1 : v.y1;
    if (sw.raster.flags & SW_RASTER_COLOUR)
        sw_DarkenShadow32();
    else
        sw_DarkenShadow16();
    sw.raster.flags &= ~(u32)SW_RASTER_SHADOW;
    // The swap restores the caller's clip and leaves the darkened rectangle in saved.
    const SoftClipRect t = sw.clip.current;
    sw.clip.current = sw.clip.saved;
    sw.clip.saved = t;
}
