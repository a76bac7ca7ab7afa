// Polygon lists: the frame's pending polygons (screen quads, sprites, text)
// and the host's sorted list, packed vertex by vertex into the dynamic
// buffers and drawn as triangle lists, 32 triangles a batch through one
// buffer locked with D3DLOCK_DISCARD. Strip polygons go first, each on its
// own; fans are batched across polygons until the material changes.
#include "d3d_driver.h"

#include <string.h>

#include "material.h"
#include "polygon.h"

namespace {

// Appends corner i of a polygon to the buffer and returns the next write.
typedef u8 *(*Packer)(u8 *out, const Polygon *p, u32 i);

// Triangles a batch, and the most one buffer holds.
const u32 kBatch = 32;
const u32 kBufferTriangles = D3D_DYNAMIC_VERTICES / 3;

struct ListState {
    Packer packer;
    i32 kind;
    u8 *write;
    u32 pending; // triangles in the locked buffer
    const Material *material;
    bool first;    // no polygon drawn yet in this list
    u32 lastBlend; // blend class of the previous polygon
    u32 materialColour;
};

ListState s;

const float *position(const Polygon *p, u32 i)
{
    if (p->indices && p->meshPositions)
        return p->meshPositions[p->indices[i]];
    return p->positions[i];
}

// Colour bytes r, g, b, a as a Direct3D colour word.
u32 colourWord(u32 bytes)
{
    u8 c[4];
    memcpy(c, &bytes, 4);
    return (u32)c[3] << 24 | (u32)c[0] << 16 | (u32)c[1] << 8 | c[2];
}

u32 vertexColour(const Polygon *p, u32 i) { return p->colours ? colourWord(p->colours[i]) : s.materialColour; }

const float *uv(const Polygon *p, u32 set, u32 i)
{
    static const float kZero[2] = {0.0f, 0.0f};
    if (!p->uvSets)
        return kZero;
    for (u32 k = 0; k <= set; k++)
        if (!p->uvSets[k])
            return kZero;
    return p->uvSets[set][i];
}

u8 *putFloats(u8 *out, const float *f, u32 n)
{
    memcpy(out, f, n * 4);
    return out + n * 4;
}

u8 *putWord(u8 *out, u32 w)
{
    memcpy(out, &w, 4);
    return out + 4;
}

// x, y, then z and rhw both the position's w.
u8 *putScreen(u8 *out, const Polygon *p, u32 i)
{
    const float *v = position(p, i);
    const float q[4] = {v[0], v[1], v[3], v[3]};
    return putFloats(out, q, 4);
}

u8 *pack1(u8 *o, const Polygon *p, u32 i) { return putScreen(o, p, i); }
u8 *pack2(u8 *o, const Polygon *p, u32 i) { return putWord(putScreen(o, p, i), s.materialColour); }
u8 *pack3(u8 *o, const Polygon *p, u32 i) { return putWord(putScreen(o, p, i), vertexColour(p, i)); }
u8 *pack4(u8 *o, const Polygon *p, u32 i)
{
    const float *v = position(p, i);
    const float q[4] = {v[0], v[1], v[3], 1.0f};
    return putFloats(putWord(putFloats(o, q, 4), s.materialColour), uv(p, 0, i), 2);
}
u8 *pack5(u8 *o, const Polygon *p, u32 i)
{
    return putFloats(putWord(putScreen(o, p, i), s.materialColour), uv(p, 0, i), 2);
}
u8 *pack6(u8 *o, const Polygon *p, u32 i) { return putFloats(putScreen(o, p, i), uv(p, 0, i), 2); }
// The second set's slot keeps whatever the buffer held.
u8 *pack7(u8 *o, const Polygon *p, u32 i) { return putFloats(putScreen(o, p, i), uv(p, 0, i), 2) + 8; }
u8 *pack8(u8 *o, const Polygon *p, u32 i)
{
    return putFloats(putFloats(putWord(putScreen(o, p, i), vertexColour(p, i)), uv(p, 0, i), 2), uv(p, 1, i), 2);
}
u8 *pack9(u8 *o, const Polygon *p, u32 i)
{
    return putFloats(putWord(putScreen(o, p, i), vertexColour(p, i)), uv(p, 0, i), 2);
}
u8 *pack10(u8 *o, const Polygon *p, u32 i)
{
    return putFloats(putWord(putScreen(o, p, i), vertexColour(p, 0)), uv(p, 0, i), 2);
}
u8 *pack11(u8 *o, const Polygon *p, u32 i) { return putWord(putScreen(o, p, i), vertexColour(p, 0)); }
u8 *pack12(u8 *o, const Polygon *p, u32 i)
{
    o = putWord(putFloats(o, position(p, i), 3), vertexColour(p, i));
    return putFloats(putFloats(o, uv(p, 0, i), 2), uv(p, 1, i), 2);
}

void lockBatch(void)
{
    IDirect3DVertexBuffer9 *vb = g_d3d.buffers[s.kind];
    s.write = nullptr;
    if (!vb || FAILED(vb->Lock(0, 0, (void **)&s.write, D3DLOCK_DISCARD)))
        s.write = nullptr;
}

// Draws the locked batch.
void flush(void)
{
    if (!s.pending)
        return;
    IDirect3DVertexBuffer9 *vb = g_d3d.buffers[s.kind];
    if (s.write) {
        vb->Unlock();
        g_d3d.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, s.pending);
    }
    s.write = nullptr;
    s.pending = 0;
}

void triangle(const Polygon *p, u32 a, u32 b, u32 c, u32 limit)
{
    if (s.pending >= limit)
        flush();
    if (!s.pending)
        lockBatch();
    if (s.write) {
        s.write = s.packer(s.write, p, a);
        s.write = s.packer(s.write, p, b);
        s.write = s.packer(s.write, p, c);
    }
    s.pending++;
}

// Binds a dynamic buffer and, with one, the material's vertex program for
// its format (without, the buffer's generated program or none).
void bindKind(i32 kind, const D3dVertexProgram *program = nullptr)
{
    s.kind = kind;
    if (g_d3d.boundKind != kind)
        d3d_SelectDynamicBuffer(kind);
    if (program)
        d3d_BindVertexProgram(program, d3d_dynamicFormat[kind]);
}

// The packer of the dynamic kind whose format is a program's vertex format
// (the low twelve bits are the same in both), else packer 1 on kind 0.
void choosePackerForProgram(const D3dVertexProgram *program)
{
    static const Packer kByKind[8] = {pack1, pack3, pack6, pack7, pack5, pack8, pack12, pack12};
    for (i32 k = 0; k < 8; k++) {
        if ((program->vertexFormat & 0xFFF) == d3d_dynamicFormat[k]) {
            s.packer = kByKind[k];
            bindKind(k, program);
            return;
        }
    }
    s.packer = pack1;
    bindKind(DYN_XYZRHW, program);
}

// Applies a polygon's material and chooses its packer.
void applyMaterial(const Material *m, bool sorted)
{
    s.material = m;
    d3d_ApplyMaterial(m);
    s.materialColour = (u32)m->opacity << 24 | (u32)m->diffuse[0] << 16 | (u32)m->diffuse[1] << 8 | m->diffuse[2];
    const D3dVertexProgram *program = (const D3dVertexProgram *)m->vertexProgram;
    if (sorted) {
        s.packer = pack12;
        bindKind(DYN_WORLD_DIFFUSE_TEX2, program);
        return;
    }
    // Opaque classes write depth, blended ones do not, so that a blended
    // quad never hides what is drawn behind it later in the list.
    const u32 blend = m->flags & MATERIAL_BLEND_MASK;
    if ((d3d_renderDriver.flags & (RENDER_FLAG_DEPTH | RENDER_FLAG_DEPTH_FROM_W)) &&
        (s.first || (blend != 0) != (s.lastBlend != 0)))
        g_d3d.device->SetRenderState(D3DRS_ZWRITEENABLE, blend == 0);
    s.first = false;
    s.lastBlend = blend;
    if (program) {
        choosePackerForProgram(program);
        return;
    }
    const bool lit = (m->flags & MATERIAL_SHADE_MODE_MASK) != 0;
    const bool textured = (m->flags & MATERIAL_TEXTURE_COUNT_MASK) != 0;
    const bool flat = ((m->flags & MATERIAL_SHADE_MODE_MASK) >> 1) == 1;
    if (lit && textured) {
        s.packer = flat ? pack10 : pack9;
        bindKind(DYN_DIFFUSE_TEX1);
    } else if (lit) {
        s.packer = flat ? pack11 : pack3;
        bindKind(DYN_DIFFUSE);
    } else if (textured) {
        s.packer = (m->flags & MATERIAL_UV_FROM_MESH) ? pack5 : pack4;
        bindKind(DYN_DIFFUSE_TEX1);
    } else {
        s.packer = pack2;
        bindKind(DYN_DIFFUSE);
    }
}

bool materialChanged(const Material *m)
{
    return !s.material || (m != s.material && !rdc_MaterialTexturesEqual(m, s.material));
}

void identityTransforms(bool projectionAndView)
{
    // Polygons come in world or screen positions: the model matrix is the
    // identity, and the programs' MVP the projection-view matrix.
    if (RenderState *rs = g_d3d.render) {
        float *model = rs->matrices[MATRIX_MODEL];
        memset(model, 0, 16 * sizeof(float));
        model[0] = model[5] = model[10] = model[15] = 1.0f;
        memcpy(rs->matrices[MATRIX_MODEL_VIEW_PROJECTION], rs->matrices[MATRIX_PROJECTION_VIEW], 16 * sizeof(float));
    }
    if (d3d_renderDriver.flags & RENDER_FLAG_VERTEX_PROGRAMS)
        return;
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    if (projectionAndView) {
        g_d3d.device->SetTransform(D3DTS_PROJECTION, &identity);
        g_d3d.device->SetTransform(D3DTS_VIEW, &identity);
    }
    g_d3d.device->SetTransform(D3DTS_WORLD, &identity);
}

// Strips first, each on its own, then the fans batched across polygons.
void drawPolygons(Polygon *const *list, u32 count, bool sorted, bool wire)
{
    s = ListState{};
    s.first = true;
    s.kind = -1;
    if (wire) {
        // One packer for everything: white edges added to the picture.
        s.packer = pack2;
        s.materialColour = 0xFFFFFFFFu;
        bindKind(DYN_DIFFUSE);
    }
    for (u32 k = 0; k < count; k++) {
        const Polygon *p = list[k];
        if (!p || !(p->flags & POLYGON_STRIP) || (!wire && !p->material))
            continue;
        if (!wire && materialChanged(p->material))
            applyMaterial(p->material, sorted);
        // Every other triangle of a strip turns the other way round: swap its
        // first two corners so that all keep the first one's winding and the
        // cull mode treats the strip as one surface.
        for (u32 i = 0; i + 2 < p->count; i++)
            triangle(p, (i & 1) ? i + 1 : i, (i & 1) ? i : i + 1, i + 2, kBatch);
        flush();
    }
    for (u32 k = 0; k < count; k++) {
        const Polygon *p = list[k];
        if (!p || (p->flags & POLYGON_STRIP) || (!wire && !p->material) || p->count < 3)
            continue;
        if (!wire && materialChanged(p->material)) {
            flush();
            applyMaterial(p->material, sorted);
        }
        if (wire ? p->count + s.pending > kBatch - 1 : p->count + s.pending >= kBatch)
            flush();
        // A fan longer than one buffer goes on in the next batch.
        for (u32 j = 2; j < p->count; j++)
            triangle(p, 0, j - 1, j, kBufferTriangles);
    }
    flush();
}

void wireframeSetUp(void)
{
    IDirect3DDevice9 *d = g_d3d.device;
    identityTransforms(true);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
}

} // namespace

void d3d_DrawPendingPolygons(Polygon *const *list, u32 count)
{
    IDirect3DDevice9 *d = g_d3d.device;
    if (!d || !list || !count)
        return;
    const bool wire = (d3d_renderDriver.flags & RENDER_FLAG_SHOW_SHADOW_VOLUMES) != 0;
    d3d_ResetCaches(false);
    if (wire) {
        wireframeSetUp();
        drawPolygons(list, count, false, true);
    } else {
        d->SetRenderState(D3DRS_FOGENABLE, 0);
        d->SetRenderState(D3DRS_LIGHTING, 0);
        identityTransforms(true);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        d->SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d->SetRenderState(D3DRS_ZENABLE, 1);
        identityTransforms(false);
        drawPolygons(list, count, false, false);
    }
    d3d_ResetCaches(true);
}

void d3d_DrawSortedPolygons(Polygon *const *list, u32 count)
{
    if (!g_d3d.device || !list || !count)
        return;
    d3d_ResetCaches(true);
    identityTransforms(false);
    drawPolygons(list, count, true, false);
    d3d_ResetCaches(true);
}

void ORQ_CALL d3d_FlushQueue(i32 mode)
{
    if (mode == RENDER_FLUSH_PENDING || mode == RENDER_FLUSH_SHADOW_GEOMETRY)
        g_d3d.defaultCull = D3DCULL_CW;
    if (mode == RENDER_FLUSH_PENDING && g_d3d.render)
        d3d_DrawPendingPolygons(g_d3d.render->pending, g_d3d.render->pendingCount);
}
