// A display in memory for driving the software renderer: a surface with
// guard bytes around it, a display driver record whose Lock and Unlock are
// counted, the engine's drawing and combine callbacks, a heap that tells
// which block is the depth buffer, and a render state with a pending list.
#ifndef ORQ_SW_FIXTURE_H
#define ORQ_SW_FIXTURE_H

#include "display.h"
#include "display_draw.h"
#include "image.h"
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
    Shape(const Material *m, const std::vector<float> &xyq, u16 flags = 0)
    {
        const float *v = xyq.data();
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

// A screen polygon with texture coordinates: uv holds (u, v) per vertex for
// each of its sets.
struct UvShape : Shape {
    std::vector<std::vector<float>> uv;
    std::vector<float (*)[2]> sets;
    UvShape(const Material *m, const std::vector<float> &xyq, std::vector<std::vector<float>> coords, u16 flags = 0)
        : Shape(m, xyq, flags), uv(std::move(coords))
    {
        for (auto &set : uv)
            sets.push_back((float(*)[2])set.data());
        sets.push_back(nullptr);
        poly.uvSets = sets.data();
    }
    UvShape(const UvShape &) = delete;
};

// An axis-aligned quad from (x0, y0) to (x0 + w, y0 + h) at depth term q
// whose coordinates put texel (i, j) of a w x h texture at pixel (x0 + i,
// y0 + j): u runs from 0.5 / w at the left edge (pixels sample at their left
// edge, and 1.0 is 127 x 65535 units, a little below 2^23).
// For a quad of qw x qh pixels over a w x h texture (qw <= w, qh <= h).
inline std::vector<float> texelQuadUv(i32 w, i32 h, i32 qw = 0, i32 qh = 0)
{
    qw = qw ? qw : w;
    qh = qh ? qh : h;
    const float u0 = 0.5f / (float)w, u1 = ((float)qw + 0.5f) / (float)w;
    const float v0 = 0.5f / (float)h, v1 = ((float)qh + 0.5f) / (float)h;
    return {u0, v0, u1, v0, u1, v1, u0, v1};
}
inline std::vector<float> quadCorners(float x0, float y0, float w, float h, float q)
{
    return {x0, y0, q, x0 + w, y0, q, x0 + w, y0 + h, q, x0, y0 + h, q};
}

// An image in memory with its own pixel and palette blocks.
struct TestImage {
    Image image{};
    std::vector<u8> pixels;
    std::vector<u8> palette;
};

// A 32-bit image (R, G, B, A bytes) from rgba(x, y) = R | G << 8 | B << 16 | A << 24.
template <typename Fn>
TestImage image32(u32 w, u32 h, Fn rgba)
{
    TestImage t;
    t.pixels.resize((size_t)w * h * 4);
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            const u32 c = rgba(x, y);
            memcpy(&t.pixels[((size_t)y * w + x) * 4], &c, 4);
        }
    t.image.width = w;
    t.image.height = h;
    t.image.bitsPerPixel = 32;
    t.image.bytesPerRow = w * 4;
    t.image.size = (u32)t.pixels.size();
    t.image.pixels = t.pixels.data();
    return t;
}

// An 8-bit image with a palette (index(x, y), palette entry i = rgb(i)).
template <typename Index, typename Rgb>
TestImage image8(u32 w, u32 h, Index index, Rgb rgb)
{
    TestImage t;
    t.pixels.resize((size_t)w * h);
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++)
            t.pixels[(size_t)y * w + x] = (u8)index(x, y);
    t.palette.resize(768);
    for (int i = 0; i < 256; i++) {
        const u32 c = rgb(i);
        t.palette[i * 3] = (u8)c;
        t.palette[i * 3 + 1] = (u8)(c >> 8);
        t.palette[i * 3 + 2] = (u8)(c >> 16);
    }
    t.image.width = w;
    t.image.height = h;
    t.image.bitsPerPixel = 8;
    t.image.bytesPerRow = w;
    t.image.size = (u32)t.pixels.size();
    t.image.pixels = t.pixels.data();
    t.image.palette = t.palette.data();
    return t;
}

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

#include <memory>

namespace swt {

// A script of textured polygons over every kind of filler: four textures
// (32-bit, paletted, 32-bit with mip levels, 32-bit with an alpha plane)
// made by make(image, flags), and materials of every shade mode, blend and
// combine code, one or two stages, point and bilinear filtering and the
// normal-map mode, on triangles with random coordinates, depth terms (so
// both affine and perspective spans) and vertex colours.
struct TexturedScript {
    std::vector<TestImage> images;
    std::vector<TextureRecord> textures;
    std::vector<Material> materials;
    std::vector<std::unique_ptr<UvShape>> quads;
    std::vector<std::vector<u32>> colours;
    std::vector<Shape *> shapes()
    {
        std::vector<Shape *> out;
        for (auto &q : quads)
            out.push_back(q.get());
        return out;
    }
};

template <typename Make>
TexturedScript texturedScript(u32 seed, i32 width, i32 height, int count, Make make)
{
    TexturedScript s;
    Rng rng(seed);
    auto noise = [seed](u32 x, u32 y) { return (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u); };
    s.images.push_back(image32(16, 16, noise));
    s.images.push_back(image8(
        8, 8, [&](u32 x, u32 y) { return noise(x, y) & 0xff; }, [](int i) { return (u32)i * 0x2f1b0du; }));
    s.images.push_back(image32(32, 32, [&](u32 x, u32 y) { return noise(y, x); }));
    s.images.push_back(image32(8, 16, [&](u32 x, u32 y) { return noise(x + 3, y); }));
    const u32 flags[4] = {0, 0, TEX_MIPMAP, TEX_ALPHA_MAP};
    for (int i = 0; i < 4; i++)
        s.textures.push_back(make(s.images[i], flags[i]));
    const u32 blends[6] = {0, 1, 2, 3, 5, 7};
    s.materials.resize(24);
    for (Material &m : s.materials) {
        memset(&m, 0, sizeof m);
        const u32 stages = rng.next() % 3;
        m.flags = ((rng.next() % 5) != 0 ? 1u : 0u) | (rng.next() % 3) << 1 | stages << 5 | (rng.next() % 16) << 12 |
                  (1 + rng.next() % 2) << 16 | blends[rng.next() % 6] << 21;
        m.shading = (rng.next() % 6 == 0) ? 16 : 5;
        m.opacity = (u8)rng.next();
        for (int c = 0; c < 3; c++) {
            m.diffuse[c] = (u8)rng.next();
            m.ambient[c] = (u8)rng.next();
            m.emissive[c] = (u8)(rng.next() & 0x3f);
            m.specular[c] = (u8)rng.next();
        }
        m.specularLevel = (u8)rng.next();
        for (u32 k = 0; k < stages; k++)
            m.textures[k] = s.textures[rng.next() % 4];
    }
    for (int i = 0; i < count; i++) {
        const Material *m = &s.materials[rng.next() % s.materials.size()];
        float p[9];
        for (int k = 0; k < 3; k++) {
            p[k * 3 + 0] = rng.uniform(-6.0f, (float)width + 6);
            p[k * 3 + 1] = rng.uniform(-6.0f, (float)height + 6);
            p[k * 3 + 2] = rng.uniform(0.05f, 1.0f);
        }
        std::vector<float> uv0(6), uv1(6);
        for (int k = 0; k < 6; k++) {
            uv0[k] = rng.uniform(-1.0f, 2.0f);
            uv1[k] = rng.uniform(-0.5f, 1.5f);
        }
        const bool specular = (rng.next() & 1) != 0;
        s.quads.push_back(std::make_unique<UvShape>(
            m, std::vector<float>{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]},
            std::vector<std::vector<float>>{uv0, uv1}, specular ? (u16)POLYGON_SPECULAR_BANK : (u16)0));
        std::vector<u32> colours(6);
        for (u32 &c : colours)
            c = rng.next();
        s.colours.push_back(std::move(colours));
        s.quads.back()->poly.colours = s.colours.back().data();
    }
    return s;
}

} // namespace swt
