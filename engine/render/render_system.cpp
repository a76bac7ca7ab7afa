// The render system: the static render state, its start-up (defaults, the
// one frame block carved into the frame's lists, the angle tables), its
// shutdown, the per-frame reset, the frame sort and the frame itself, which
// hands the render list to the driver pass by pass and then the lines and
// points.
#include "render_system.h"

#include "display.h"
#include "light.h"
#include "material.h"
#include "memory_interface.h"
#include "orq_trig.h"
#include "render_standins.h"
#include "sprite.h"
#include "system_context.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

RenderState g_renderState;

namespace {

// The banner text, kept for RenderState.banner.
char s_banner[256];
// What the allocator returned for the frame block (the carved arrays start
// at the next 16-byte boundary); null while stopped.
void *s_frameBlock;

// Hands out consecutive arrays of one block, each at the alignment of its
// element type. With a null base it only measures and leaves out alone.
struct FrameCarver {
    uintptr_t base;
    size_t used;

    template <typename T>
    void take(T *&out, size_t count, size_t elementSize = sizeof(T))
    {
        const size_t align = alignof(T);
        used = (used + align - 1) & ~(align - 1);
        if (base)
            out = reinterpret_cast<T *>(base + used);
        used += count * elementSize;
    }
};

// The arrays of the frame block in their fixed order: the vector and
// matrix arrays first, so that each starts on a 16-byte boundary. Every
// array is placed at its element's alignment, so an odd capacity never
// leaves the arrays after it misaligned. With a null base only the size is
// measured and nothing is stored.
size_t carveFrame(RenderState *rs, uintptr_t base, u32 storageSize, u8 **poolStorage)
{
    FrameCarver c = {base, 0};
    c.take(rs->renderList, rs->renderCapacity);
    c.take(rs->frameLightStates, rs->frameLightCapacity);
    c.take(rs->clipIn, rs->clipCapacity);
    c.take(rs->clipOut, rs->clipCapacity);
    c.take(rs->pool, rs->poolCapacity + 1u);
    c.take(rs->lines.positions, rs->lines.capacity);
    c.take(rs->points.positions, rs->points.capacity);
    c.take(rs->vertexUvScratch, rs->clipCapacity);
    c.take(rs->pending, rs->pendingCapacity + 1u);
    c.take(rs->sorted, rs->sortedCapacity + 1u);
    c.take(rs->materialScratch, rs->materialCapacity + 1u);
    c.take(rs->faceScratch, 8u * rs->clipCapacity);
    c.take(rs->clipCodes, rs->clipCapacity);
    c.take(rs->visibleNodes, rs->visibleCapacity + 1u);
    c.take(rs->cache.entries, rs->cache.capacity);
    c.take(rs->lines.colours, rs->lines.capacity);
    c.take(rs->points.colours, rs->points.capacity);
    c.take(rs->points.textures, rs->points.capacity);
    c.take(rs->frameLights, rs->frameLightCapacity);
    u8 *storage = nullptr;
    c.take(storage, rs->poolCapacity + 1u, storageSize);
    if (base)
        *poolStorage = storage;
    return c.used;
}

template <typename T>
void fillDefault(T &field, T value)
{
    if (field == 0)
        field = value;
}

void setVector(float v[4], float x, float y, float z, float w)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

// The key of the texture sort: the driver texture of the material's first slot.
u32 textureKey(const Polygon *p) { return p->material ? p->material->textures[0].handle : 0; }

// The key of the blend sort: the material's blend class.
u32 blendKey(const Polygon *p) { return p->material ? (p->material->flags >> MATERIAL_BLEND_SHIFT) & 7 : 0; }

// The frame sorts' quicksort on [lo, hi]: middle pivot, Hoare partition,
// recursion on the left part and a loop on the right one. before(a, b) is
// true when key a sorts before key b.
template <typename Elem, typename KeyFn, typename Before>
void quickSort(Elem *a, i32 lo, i32 hi, KeyFn key, Before before)
{
    while (lo < hi) {
        const auto pivot = key(a[lo + (hi - lo) / 2]);
        i32 i = lo;
        i32 j = hi;
        while (i <= j) {
            while (before(key(a[i]), pivot))
                i++;
            while (before(pivot, key(a[j])))
                j--;
            if (i > j)
                break;
            if (i != j) {
                Elem t = a[i];
                a[i] = a[j];
                a[j] = t;
            }
            i++;
            j--;
        }
        if (lo < j)
            quickSort(a, lo, j, key, before);
        lo = i;
    }
}

// One render pass; every pass is sent only while the render list has items
// and the renderer draws render lists (a plug-in may leave the slot empty).
void sendPass(RenderState *rs, i32 pass)
{
    if (rs->renderCount != 0 && rs->driver->DrawRenderList)
        rs->driver->DrawRenderList(rs->renderList, rs->renderCount, pass);
}

} // namespace

void ORQ_CALL renderSystem_NoReport(i32, const char *, i32, i32) {}

void trig_InitTables(void)
{
    RenderState *rs = &g_renderState;
    float *t = (float *)g_sys.heap->Alloc(TRIG_TABLE_SIZE * sizeof(float));
    rs->trigTables = t;
    if (!t)
        return;
    const double pi = 3.14159265358979323846;
    for (i32 i = 0; i < TRIG_STEPS; i++)
        t[i] = (float)cos(i * 2.0 * pi / TRIG_STEPS);
    for (i32 i = -2048; i < 2048; i++)
        t[TRIG_ACOS_BASE + i] = (float)acos(i / 2048.0);
}

void renderSystem_Attach(void) { g_sys.render = &g_renderState; }

void renderSystem_Detach(void)
{
    if (!g_renderState.initMarker && !g_renderState.driver)
        g_sys.render = nullptr;
}

i32 renderSystem_Init(void)
{
    RenderState *rs = &g_renderState;
    renderSystem_Attach();

    snprintf(s_banner, sizeof s_banner, "%s (%s) %x.%x.%x", "Orq(tm) Gildane", "SSE", 1, 0x67,
             RENDER_INTERFACE_VERSION);

    rs->ambient[0] = rs->ambient[1] = rs->ambient[2] = 51;
    rs->globalAmbient[0] = rs->globalAmbient[1] = rs->globalAmbient[2] = 0;
    rs->smallObjectSize = 2.0f;
    rs->projectorBias = 1.1f;
    rs->alphaRef = 8;
    rs->viewport.stencilBits = 8;
    rs->viewport.depthBits = 16;
    rs->projectorRange = 4.0f;
    rs->projectorSoftness = 0.75f;
    rs->textureQuality = 3;
    if (!rs->engineCallback)
        rs->engineCallback = renderSystem_NoReport;
    if (rs->lines.width == 0.0f)
        rs->lines.width = 1.0f;
    if (rs->points.size == 0.0f)
        rs->points.size = 1.0f;
    rs->ticksPerSecond = 70;

    fillDefault<u16>(rs->renderCapacity, RENDER_DEFAULT_RENDER_ITEMS);
    fillDefault<u32>(rs->frameLightCapacity, RENDER_DEFAULT_FRAME_LIGHTS);
    fillDefault<u32>(rs->programLightCount, RENDER_DEFAULT_PROGRAM_LIGHTS);
    fillDefault<u16>(rs->materialCapacity, RENDER_DEFAULT_MATERIALS);
    fillDefault<u32>(rs->pendingCapacity, RENDER_DEFAULT_PENDING);
    fillDefault<u32>(rs->sortedCapacity, RENDER_DEFAULT_SORTED);
    fillDefault<u16>(rs->poolCapacity, RENDER_DEFAULT_POOL);
    fillDefault<u16>(rs->clipCapacity, RENDER_DEFAULT_CLIP);
    fillDefault<u16>(rs->poolVertices, RENDER_DEFAULT_POOL_VERTICES);
    fillDefault<u16>(rs->visibleCapacity, RENDER_DEFAULT_VISIBLE);
    fillDefault<u32>(rs->cache.capacity, RENDER_DEFAULT_CACHE);
    fillDefault<u32>(rs->lines.capacity, RENDER_DEFAULT_LINES);
    fillDefault<u32>(rs->points.capacity, RENDER_DEFAULT_POINTS);
    // The default format is used but not stored back.
    const u32 format = rs->poolFormat ? rs->poolFormat : (u32)RENDER_DEFAULT_POOL_FORMAT;

    const u32 storageSize = vertexFormat_Size(rs->poolVertices, format);
    const size_t size = carveFrame(rs, 0, storageSize, nullptr);
    if (size + 16 > 0xffffffffu)
        return -1;
    void *block = g_sys.memory->Alloc((u32)(size + 16));
    if (!block)
        return -1;
    s_frameBlock = block;
    u8 *storage = nullptr;
    carveFrame(rs, ((uintptr_t)block + 15) & ~(uintptr_t)15, storageSize, &storage);
    rs->cache.count = 0;

    setVector(rs->constants[CONST_CONSTANTS], 0.0f, 1.0f, 2.0f, 0.5f);
    setVector(rs->constants[CONST_SHININESS], 1.0f, 0.0f, 1.0f, 0.5f);

    for (u32 i = 0; i <= rs->poolCapacity; i++)
        polygon_Layout(&rs->pool[i], rs->poolVertices, format, storage + (size_t)i * storageSize);

    clip_SetBuffer(rs->clipIn, 1);
    clip_SetBuffer(rs->clipOut, 2);
    clip_SetBuffer(rs->clipCodes, 3);

    trig_InitTables();
    renderSystem_ResetFrame();

    rs->flags |= RENDER_STARTUP_FLAGS;
    rs->initMarker = RENDER_INIT_MARKER;
    rs->banner = s_banner;
    return 0;
}

void renderSystem_Free(void)
{
    RenderState *rs = &g_renderState;
    if (!rs->initMarker) {
        renderSystem_Detach();
        return;
    }
    g_sys.memory->Free(s_frameBlock);
    s_frameBlock = nullptr;
    rs->renderList = nullptr;
    if (rs->trigTables) {
        g_sys.heap->Free(rs->trigTables);
        rs->trigTables = nullptr;
    }
    rs->initMarker = 0;
    renderSystem_Detach();
}

void renderSystem_ResetFrame(void)
{
    RenderState *rs = &g_renderState;
    rs->flags &= ~(u32)RENDER_FRAME_DRAWN;
    rs->pendingCount = 0;
    rs->sortedCount = 0;
    rs->poolUsed = 0;
    rs->materialCount = 0;
    rs->renderCount = 0;
    rs->lines.count = 0;
    rs->points.count = 0;
    rs->shadowItemCount = 0;
    rs->stencilMarkCount = 0;
    if (rs->driver)
        sprite_SetBlitHook((rs->driver->caps & RENDER_CAP_SOFTWARE_PATHS) ? 1 : 0);
}

void renderSystem_ResetFrameAndLights(void)
{
    g_renderState.frameLightCount = 0;
    g_renderState.visibleCount = 0;
    renderSystem_ResetFrame();
}

void sort_PolygonsByTexture(Polygon **first, Polygon **last)
{
    quickSort(first, 0, (i32)(last - first), textureKey, [](u32 a, u32 b) { return a < b; });
}

void sort_PolygonsByBlend(Polygon **first, Polygon **last)
{
    quickSort(first, 0, (i32)(last - first), blendKey, [](u32 a, u32 b) { return a < b; });
}

void sort_ItemsByDepth(RenderItem *first, RenderItem *last)
{
    quickSort(
        first, 0, (i32)(last - first), [](const RenderItem &item) { return item.depth; },
        [](float a, float b) { return a > b; });
}

void renderSystem_SortFrame(void)
{
    RenderState *rs = &g_renderState;
    if (rs->pendingCount >= 3 && rs->driver && (rs->driver->flags & (RENDER_FLAG_DEPTH | RENDER_FLAG_DEPTH_FROM_W))) {
        Polygon **first = rs->pending;
        Polygon **last = rs->pending + rs->pendingCount - 1;
        sort_PolygonsByTexture(first, last);
        sort_PolygonsByBlend(first, last);
    }
    // The items before the first mesh node after the opening item (the
    // viewport, camera and lights of the first run) keep their places.
    for (u32 i = 1; i < rs->renderCount; i++) {
        if (rs->renderList[i].kind == RENDER_ITEM_MESH) {
            sort_ItemsByDepth(&rs->renderList[i], &rs->renderList[rs->renderCount - 1]);
            break;
        }
    }
}

void renderSystem_DrawProjectors(void)
{
    RenderState *rs = &g_renderState;
    for (u32 i = 0; i < rs->renderCount; i++) {
        const RenderItem &item = rs->renderList[i];
        if (item.kind != RENDER_ITEM_LIGHT || !item.object)
            continue;
        LightProjector *projector = static_cast<Light *>(item.object)->projector;
        if (!projector || !projector->valid || !rs->driver->DrawRenderList)
            continue;
        memcpy(rs->projectorMatrix, projector->projection, sizeof rs->projectorMatrix);
        memcpy(rs->projectorView, projector->view, sizeof rs->projectorView);
        rs->projectorRange = projector->range;
        rs->projectorBias = projector->bias;
        rs->projectorSource = &projector->material;
        rs->projectorTexel = 1.0f / projector->material.textures[0].width;
        // Inside an open scene (the frame's own) the pass runs in it;
        // otherwise it gets a scene of its own.
        const bool sceneOpen = g_sys.display && (g_sys.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN);
        if (!sceneOpen)
            rs->driver->BeginScene();
        rs->driver->DrawRenderList(rs->renderList, rs->renderCount, RENDER_PASS_PROJECTOR);
        if (!sceneOpen)
            rs->driver->EndScene();
    }
}

void renderSystem_FlushLinesPoints(void)
{
    RenderState *rs = &g_renderState;
    RenderDriver *d = rs->driver;
    // A renderer may leave the slot empty (the software one draws no lines
    // or points yet).
    if (!d || !d->DrawLinesPoints)
        return;
    if (rs->lines.count)
        d->DrawLinesPoints(RENDER_DRAW_LINES, rs->lines.positions, rs->lines.colours, rs->lines.count, rs->lines.flags,
                           rs->lines.width, 0);
    u32 start = 0;
    while (start < rs->points.count) {
        const u32 texture = rs->points.textures[start];
        u32 end = start + 1;
        while (end < rs->points.count && rs->points.textures[end] == texture)
            end++;
        d->DrawLinesPoints(RENDER_DRAW_POINTS, &rs->points.positions[start], &rs->points.colours[start], end - start,
                           rs->points.flags, rs->points.size, texture);
        start = end;
    }
}

void renderSystem_RenderFrame(void)
{
    RenderState *rs = &g_renderState;
    RenderDriver *d = rs->driver;
    if (!d)
        return;
    memset(&rs->stats, 0, sizeof rs->stats);
    rs->flags &= ~(u32)RENDER_FRAME_DRAWN;
    d->BeginScene();
    if (rs->stencilMarkCount != 0) {
        sendPass(rs, RENDER_PASS_STENCIL_MARK);
        sendPass(rs, RENDER_PASS_STENCIL_DRAW);
    }
    if (rs->shadowItemCount == 0) {
        sendPass(rs, RENDER_PASS_ALL);
        if (rs->projectorPending)
            renderSystem_DrawProjectors();
        d->FlushQueue(RENDER_FLUSH_PENDING);
    } else {
        sendPass(rs, RENDER_PASS_RECEIVER_BASE);
        d->FlushQueue(RENDER_FLUSH_SHADOW_GEOMETRY);
        sendPass(rs, RENDER_PASS_RECEIVER_LIT);
        sendPass(rs, RENDER_PASS_UNSHADOWED);
        if (rs->projectorPending)
            renderSystem_DrawProjectors();
        d->FlushQueue(RENDER_FLUSH_PENDING);
    }
    renderSystem_FlushLinesPoints();
    d->EndScene();
    rs->flags |= RENDER_FRAME_DRAWN;
}
