// The Direct3D 9 plug-in's lines and points: the frame's line and point
// lists (and the 2D lines queued with them) drawn through a dynamic vertex
// buffer, 256 vertices a batch.
#include "d3d_driver.h"

#include <string.h>

namespace {

// One vertex of a batch; the point-size slot exists only with sprites.
u8 *writeVertex(u8 *out, const float p[4], const u32 *colour, bool sprites)
{
    // The second copy of z fills the fourth position float. The caller's own fourth float is no w:
    // it is the point size, used only with sprites.
    float *f = (float *)out;
    f[0] = p[0];
    f[1] = p[1];
    f[2] = p[2];
    f[3] = p[2];
    u8 *c = out + 16;
    if (sprites) {
        f[4] = p[3];
        c += 4;
    }
    if (colour) {
        const u8 *b = (const u8 *)colour;
        // The colour arrives as bytes r, g, b, a and leaves as an ARGB word: 10 20 30 FF in hex
        // becomes 0xFF102030.
        const D3DCOLOR word = (u32)b[3] << 24 | (u32)b[0] << 16 | (u32)b[1] << 8 | b[2];
        memcpy(c, &word, 4);
    }
    // A vertex takes 20 bytes, or 24 with the size slot; this must agree with d3d_dynamicStride,
    // which sizes the lock.
    return c + 4;
}

// Returns 0 when drawn or when there is nothing to draw, -1 when the buffer is missing or a lock
// fails; batches before a failed lock stay drawn.
i32 drawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags, u32 texture,
                    float size)
{
    IDirect3DDevice9 *d = g_d3d.device;
    if (!d || !positions || count == 0)
        return 0;
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // Points take the size asked for (the host's point size in pixels).
    if (kind == RENDER_DRAW_POINTS) {
        const float pixels = size > 1.0f ? size : 1.0f;
        DWORD word;
        // The render state takes a DWORD, so the float's bits are passed unconverted.
        memcpy(&word, &pixels, 4);
        d->SetRenderState(D3DRS_POINTSIZE, word);
    }
    g_d3d.fillMode = D3DFILL_SOLID;
    // Bits 21 to 23 pick the blend mode: flags 0x600000 give 3.
    d3d_SetBlendMode((i32)((flags >> 21) & 7));
    const bool sprites = d3d_renderDriver.caps & RENDER_CAP_POINT_SPRITES;
    const i32 bufferKind = sprites ? DYN_PSIZE_DIFFUSE : DYN_DIFFUSE;
    IDirect3DVertexBuffer9 *vb = g_d3d.buffers[bufferKind];
    if (!vb)
        return -1;
    d3d_SelectDynamicBuffer(bufferKind);
    const u32 stride = d3d_dynamicStride[bufferKind];
    const bool lines = kind == RENDER_DRAW_LINES;
    // A line without its second end is dropped, 7 vertices becoming 6. As the batch size is even
    // too, no line straddles two batches.
    if (lines)
        count &= ~1u;
    for (u32 first = 0; first < count;) {
        u32 n = count - first < D3D_DYNAMIC_VERTICES ? count - first : D3D_DYNAMIC_VERTICES;
        u8 *out = nullptr;
        // Each batch refills the buffer from offset 0; discarding lets the device finish reading
        // the previous contents.
        if (FAILED(vb->Lock(0, n * stride, (void **)&out, D3DLOCK_DISCARD)) || !out)
            return -1;
        for (u32 i = 0; i < n; i++)
            out = writeVertex(out, positions[first + i], colours ? &colours[first + i] : nullptr, sprites);
        vb->Unlock();
        if (lines) {
            d->DrawPrimitive(D3DPT_LINELIST, 0, n / 2);
        } else {
            const bool textured = texture && sprites;
            if (textured) {
                d->SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
                d->SetRenderState(D3DRS_POINTSCALEENABLE, 1);
                static TextureRecord record;
                // The host passes a bare handle, but d3d_BindStage takes a record.
                record.handle = texture;
                d3d_BindStage(0, &record, flags, 0, 0);
            }
            d->DrawPrimitive(D3DPT_POINTLIST, 0, n);
            if (textured)
                d->SetRenderState(D3DRS_POINTSPRITEENABLE, 0);
        }
        first += n;
    }
    return 0;
}

} // namespace

void ORQ_CALL d3d_DrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count, u32 flags,
                                  float size, u32 texture)
{
    drawLinesPoints(kind, positions, colours, count, flags, texture, size);
}

// Test seam: the result the host's slot cannot return.
ORQ_EXPORT i32 ORQ_CALL d3d_TestDrawLinesPoints(i32 kind, const float (*positions)[4], const u32 *colours, u32 count,
                                                u32 flags, u32 texture)
{
    return drawLinesPoints(kind, positions, colours, count, flags, texture, 1.0f);
}

// Indexed lists are refused with -1 and nothing is drawn.
i32 ORQ_CALL d3d_DrawIndexedLinesPoints(i32, const float (*)[4], const u32 *, const u32 *, u32, u32, float, u32)
{
    return -1;
}
