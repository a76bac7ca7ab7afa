// libFuzzer harness of the software renderer's clipper and triangle set-up:
// the input is read as a display size, a clip window, flags and polygons of
// raw float coordinates (NaN, infinities and huge values included), drawn
// through FlushQueue and clipped by the three clipper stages. Every written
// pixel must lie inside the clip window and nothing past the surface.
#include "sw_driver.h"
#include "sw_fixture.h"

#include <stdlib.h>

using namespace swt;

namespace {

struct Reader {
    const u8 *p;
    size_t n;
    u8 byte() { return n ? (n--, *p++) : 0; }
    float real()
    {
        u32 v = 0;
        for (int i = 0; i < 4; i++)
            v |= (u32)byte() << (8 * i);
        float f;
        memcpy(&f, &v, 4);
        // Half the values are kept near the surface so that most polygons draw.
        if (v & 0x80)
            return (float)(v & 0xffff) / 256.0f - 64.0f;
        return f;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size)
{
    Reader r{data, size};
    const i32 w = 1 + r.byte() % 96, h = 1 + r.byte() % 64;
    const i32 bpp = (r.byte() & 1) ? 4 : 2;
    const u8 options = r.byte();
    Fixture f;
    setUp(f, w, h, bpp);
    RenderDriver *d = sw_GetDriver(&f.context);
    static const SoftSpanKernels *kernels[3] = {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2};
    sw.kernels = kernels[options % 3];
    if (!openDriver(f, d, (options & 4) != 0)) {
        tearDown(f);
        return 0;
    }
    f.display.clipX0 = r.byte() % (w + 4) - 2;
    f.display.clipY0 = r.byte() % (h + 4) - 2;
    f.display.clipX1 = r.byte() % (w + 4) - 2;
    f.display.clipY1 = r.byte() % (h + 4) - 2;
    Viewport &v = f.render->viewport;
    v.x0 = r.real();
    v.y0 = r.real();
    v.x1 = r.real();
    v.y1 = r.real();
    v.nearZ = -1;
    v.farZ = -1000;
    v.xScale = 50;
    v.yScale = -50;

    // A small pool for the clipper.
    static Polygon pool[9];
    static float positions[9][10][4];
    for (int i = 0; i < 9; i++) {
        memset(&pool[i], 0, sizeof pool[i]);
        pool[i].positions = positions[i];
    }
    f.render->pool = pool;
    f.render->poolCapacity = 8;
    f.render->poolVertices = 10;

    std::vector<Material> materials;
    materials.push_back(flatMaterial(200, 100, 50, true));
    materials.push_back(flatMaterial(20, 10, 250, false));
    std::vector<std::vector<float>> storage;
    std::vector<Polygon> polys;
    storage.reserve(16);
    polys.reserve(16);
    for (int k = 0; k < 16 && r.n > 0; k++) {
        const u32 n = r.byte() % 14;
        storage.emplace_back(n * 4 + 4);
        for (u32 i = 0; i < n; i++) {
            storage.back()[i * 4 + 0] = r.real();
            storage.back()[i * 4 + 1] = r.real();
            storage.back()[i * 4 + 2] = -1.0f - (float)(r.byte() % 8);
            storage.back()[i * 4 + 3] = (float)r.byte() / 255.0f;
        }
        Polygon p{};
        p.count = (u16)n;
        p.flags = (r.byte() & 1) ? (u16)POLYGON_STRIP : (u16)0;
        p.material = &materials[k & 1];
        p.positions = (float(*)[4])storage.back().data();
        polys.push_back(p);
    }
    f.pending.clear();
    for (Polygon &p : polys)
        f.pending.push_back(&p);
    f.render->pending = f.pending.data();
    f.render->pendingCount = (u32)f.pending.size();
    // Unclipped polygons straight to the rasteriser.
    d->BeginScene();
    d->FlushQueue(RENDER_FLUSH_PENDING);
    d->EndScene();
    if (!f.surface.guardsIntact())
        abort();
    const i32 x0 = f.display.clipX0 > 0 ? f.display.clipX0 : 0, y0 = f.display.clipY0 > 0 ? f.display.clipY0 : 0;
    for (i32 y = 0; y < h; y++)
        for (i32 x = 0; x < w; x++) {
            const u8 *p = f.surface.pixels() + ((size_t)y * w + x) * bpp;
            bool written = false;
            for (i32 b = 0; b < bpp; b++)
                written |= p[b] != 0;
            if (written && (x < x0 || y < y0 || x > f.display.clipX1 || y > f.display.clipY1))
                abort();
        }
    // The clipper stages on the same polygons.
    for (Polygon &p : polys) {
        f.render->poolUsed = 0;
        if (p.count > 10)
            continue;
        Polygon *q = sw_ClipNear(&p);
        if (!(q->flags & POLYGON_REJECTED))
            q = sw_ClipFar(q);
        if (!(q->flags & POLYGON_REJECTED))
            q = sw_ClipScreen(q);
        if (q->count > f.render->poolVertices && q != &p)
            abort();
    }
    f.display.driver->ReleaseSurfaces();
    d->Close();
    sw = SoftDriverState();
    tearDown(f);
    return 0;
}
