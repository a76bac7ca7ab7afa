// A display in memory for driving the software renderer: a surface with
// guard bytes around it, a display driver record whose Lock and Unlock are
// counted, the engine's drawing and combine callbacks, a heap that tells
// which block is the depth buffer, and a render state with a pending list.
#ifndef ORQ_SW_FIXTURE_H
#define ORQ_SW_FIXTURE_H

#include "display.h"
#include "display_draw.h"
#include "material.h"
#include "memory_interface.h"
#include "render_driver.h"
#include "render_state.h"
#include "system_context.h"

#include <stdlib.h>
#include <string.h>
#include <vector>

namespace swt {

constexpr int kGuard = 64;
constexpr u8 kGuardByte = 0xCD;

struct Surface {
    std::vector<u8> bytes; // guard, pixels, guard
    i32 width = 0, height = 0, bpp = 0;
    u8 *pixels() { return bytes.data() + kGuard; }
    size_t size() const { return (size_t)width * height * bpp; }
    bool guardsIntact() const
    {
        for (int i = 0; i < kGuard; i++)
            if (bytes[i] != kGuardByte || bytes[kGuard + size() + i] != kGuardByte)
                return false;
        return true;
    }
};

struct Fixture {
    SystemContext context{};
    DisplayState display{};
    DisplayDriver driver{};
    RenderState *render = nullptr;
    MemoryInterface heap{};
    Surface surface;
    int locks = 0, unlocks = 0;
    void *lastBlock = nullptr;
    u32 lastBlockSize = 0;
    void *depth = nullptr;   // the block of width x height x 4 bytes
    void *stencil = nullptr; // the block of width x height bytes
    std::vector<Polygon *> pending;
};

// The fixture the display callbacks serve.
inline Fixture *&current()
{
    static Fixture *f = nullptr;
    return f;
}

inline intptr_t ORQ_CALL fxLock(void)
{
    Fixture *f = current();
    f->locks++;
    f->display.pixels = f->surface.pixels();
    f->display.pitch = f->surface.width * f->surface.bpp;
    f->display.runtimeFlags |= DISPLAY_RUN_LOCKED;
    return (intptr_t)f->display.pixels;
}
inline void ORQ_CALL fxUnlock(void)
{
    Fixture *f = current();
    f->unlocks++;
    f->display.runtimeFlags &= ~(u32)DISPLAY_RUN_LOCKED;
}
inline i32 ORQ_CALL fxCreateSurfaces(i32)
{
    Fixture *f = current();
    DisplayState *d = &f->display;
    draw_SetupBitmap(d, f->surface.width, f->surface.height, f->surface.bpp * 8);
    if (f->surface.bpp == 2)
        draw_SetLayout(d, 5, 11, 6, 5, 5, 0, 0, 0);
    else
        draw_SetLayout(d, 8, 16, 8, 8, 8, 0, 8, 24);
    d->pageCount = 1;
    d->surfaceReady = 1;
    draw_FillPrimitives(&d->defaultPrimitives);
    d->primitives = d->defaultPrimitives;
    draw_InstallCombiners(d);
    return 0;
}
inline void ORQ_CALL fxReleaseSurfaces(void) { current()->display.surfaceReady = 0; }
inline void *ORQ_CALL fxAlloc(u32 size)
{
    Fixture *f = current();
    void *p = calloc(1, size ? size : 1);
    const u32 n = (u32)(f->surface.width * f->surface.height);
    if (size == n * 4)
        f->depth = p;
    else if (size == n)
        f->stencil = p;
    return p;
}
inline void ORQ_CALL fxFree(void *p)
{
    Fixture *f = current();
    if (p == f->depth)
        f->depth = nullptr;
    if (p == f->stencil)
        f->stencil = nullptr;
    free(p);
}
inline void *ORQ_CALL fxAllocAligned(u32 size, u32 alignment)
{
    void *p = nullptr;
#if defined(_WIN32)
    p = _aligned_malloc(size, alignment);
#else
    if (posix_memalign(&p, alignment < sizeof(void *) ? sizeof(void *) : alignment, size))
        p = nullptr;
#endif
    return p;
}
inline void ORQ_CALL fxFreeAligned(void *p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    free(p);
#endif
}

// A fresh display of width x height at bytesPerPixel, not yet opened.
inline void setUp(Fixture &f, i32 width, i32 height, i32 bytesPerPixel)
{
    current() = &f;
    f.surface.width = width;
    f.surface.height = height;
    f.surface.bpp = bytesPerPixel;
    f.surface.bytes.assign((size_t)width * height * bytesPerPixel + 2 * kGuard, kGuardByte);
    memset(f.surface.pixels(), 0, f.surface.size());
    f.render = (RenderState *)calloc(1, sizeof(RenderState));
    f.heap.Alloc = fxAlloc;
    f.heap.Free = fxFree;
    f.heap.AllocAligned = fxAllocAligned;
    f.heap.FreeAligned = fxFreeAligned;
    f.driver.Lock = fxLock;
    f.driver.Unlock = fxUnlock;
    f.driver.CreateSurfaces = fxCreateSurfaces;
    f.driver.ReleaseSurfaces = fxReleaseSurfaces;
    f.display.driver = &f.driver;
    f.display.bytesPerPixel = (u8)bytesPerPixel;
    f.display.width = width;
    f.display.height = height;
    draw_SetTarget(&f.display);
    f.context.display = &f.display;
    f.context.render = f.render;
    f.context.heap = &f.heap;
    f.context.memory = &f.heap;
    f.context.cpu.leaf1[3] = (1u << 23) | (1u << 25) | (1u << 26);
    Viewport &v = f.render->viewport;
    v.x0 = 0;
    v.y0 = 0;
    v.x1 = (float)(width - 1);
    v.y1 = (float)(height - 1);
}

inline void tearDown(Fixture &f)
{
    free(f.render);
    f.render = nullptr;
}

// Opens the renderer on the fixture's display, with or without depth, and
// makes the surfaces through the hooked slot.
inline bool openDriver(Fixture &f, RenderDriver *d, bool depth)
{
    if (d->Open(0) != 0)
        return false;
    d->SetState(RENDER_STATE_DEPTH, depth ? 1 : 0);
    d->SetState(RENDER_STATE_STENCIL, 1);
    return f.display.driver->CreateSurfaces(1) == 0;
}

// A material of one diffuse colour; two-sided unless asked otherwise.
inline Material flatMaterial(u8 r, u8 g, u8 b, bool twoSided = true)
{
    Material m;
    memset(&m, 0, sizeof m);
    m.flags = twoSided ? 1u : 0u;
    m.shading = 5;
    m.opacity = 255;
    m.diffuse[0] = r;
    m.diffuse[1] = g;
    m.diffuse[2] = b;
    return m;
}

// A screen polygon that owns its positions.
struct Shape {
    std::vector<float> pos; // 4 floats a vertex
    Polygon poly{};
    Shape(const Material *m, std::initializer_list<float> xyq, u16 flags = 0)
    {
        const float *v = xyq.begin();
        const size_t n = xyq.size() / 3;
        pos.resize(n * 4);
        for (size_t i = 0; i < n; i++) {
            pos[i * 4 + 0] = v[i * 3 + 0];
            pos[i * 4 + 1] = v[i * 3 + 1];
            pos[i * 4 + 2] = -1.0f;
            pos[i * 4 + 3] = v[i * 3 + 2];
        }
        poly.count = (u16)n;
        poly.flags = flags;
        poly.material = (Material *)m;
        poly.positions = (float(*)[4])pos.data();
    }
};

// One frame: clear to black with depth 0, draw the shapes, end.
inline void drawFrame(Fixture &f, RenderDriver *d, std::vector<Shape *> shapes, bool clear = true)
{
    f.pending.clear();
    for (Shape *s : shapes)
        f.pending.push_back(&s->poly);
    f.render->pending = f.pending.data();
    f.render->pendingCount = (u32)f.pending.size();
    // The per-frame reset makes the clear cover the whole viewport; after
    // BeginScene the region would be empty.
    d->Control(RENDER_CONTROL_FRAME, 0);
    if (clear) {
        static const u8 black[4] = {0, 0, 0, 0};
        d->Clear(black, 0.0f, nullptr, 0);
    }
    d->BeginScene();
    d->FlushQueue(RENDER_FLUSH_PENDING);
    d->EndScene();
}

// A small deterministic generator for the random scripts.
struct Rng {
    u32 s;
    explicit Rng(u32 seed) : s(seed ? seed : 1) {}
    u32 next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() & 0xffffff) / 16777216.0f; }
};

} // namespace swt

#endif

namespace swt {

// A script of triangles and quads: most inside the surface, some crossing
// or far outside its edges, degenerate, one-line, sliver, huge and with
// NaN or infinite coordinates.
struct Script {
    std::vector<Material> materials;
    std::vector<Shape> shapes;
};

inline Script randomScript(u32 seed, i32 width, i32 height, int count)
{
    Script s;
    Rng rng(seed);
    s.materials.reserve(8);
    for (int i = 0; i < 8; i++)
        s.materials.push_back(flatMaterial((u8)rng.next(), (u8)rng.next(), (u8)rng.next(), (i & 3) != 0));
    s.shapes.reserve(count);
    const float nan = __builtin_nanf(""), inf = __builtin_inff();
    for (int i = 0; i < count; i++) {
        const Material *m = &s.materials[rng.next() % 8];
        const int kind = (int)(rng.next() % 16);
        float lo = -8.0f, hiX = (float)width + 8, hiY = (float)height + 8;
        if (kind == 0) {
            lo = -40000.0f;
            hiX = hiY = 40000.0f;
        }
        float p[12];
        for (int k = 0; k < 4; k++) {
            p[k * 3 + 0] = rng.uniform(lo, hiX);
            p[k * 3 + 1] = rng.uniform(lo, hiY);
            p[k * 3 + 2] = rng.uniform(0.01f, 0.99f);
        }
        if (kind == 1) { // degenerate: three points on a line
            p[6] = (p[0] + p[3]) * 0.5f;
            p[7] = (p[1] + p[4]) * 0.5f;
        } else if (kind == 2) { // within one scanline interval
            p[4] = p[1] + 0.3f;
            p[7] = p[1] + 0.1f;
        } else if (kind == 3) { // sliver
            p[3] = p[0] + 0.01f;
            p[6] = p[0] + 0.02f;
        } else if (kind == 4) {
            p[(rng.next() % 4) * 3 + (rng.next() % 2)] = (rng.next() & 1) ? nan : inf;
        } else if (kind == 5) { // nearly horizontal edge in one line
            p[1] = 10.0f;
            p[4] = 10.5f;
            p[7] = 10.2f;
            p[0] = -5.0f;
            p[3] = (float)width + 5;
        }
        if (kind == 6)
            s.shapes.emplace_back(m, std::initializer_list<float>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8],
                                                                  p[9], p[10], p[11]});
        else
            s.shapes.emplace_back(m, std::initializer_list<float>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]},
                                  (rng.next() % 5 == 0) ? (u16)POLYGON_STRIP : (u16)0);
    }
    return s;
}

inline std::vector<Shape *> shapesOf(Script &s)
{
    std::vector<Shape *> out;
    for (Shape &sh : s.shapes)
        out.push_back(&sh);
    return out;
}

} // namespace swt
