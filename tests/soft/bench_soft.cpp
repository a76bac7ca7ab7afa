// Benchmark: flat-filled triangles per second, small and large, through the
// set-up and span loop with each kernel variant (the MMX kernels of
// orqdrv_ref.dll, the SSE2 kernels of orqdrv_sse2.dll, the scalar ones),
// against a bare loop that depth-tests and fills the same spans. Printed as
// ratios measured in the same run.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include <chrono>
#include <stdio.h>

using namespace swt;

namespace {

struct Span {
    u32 offset; // pixel index of the first pixel
    i32 z, dz, n;
};
std::vector<Span> *s_record;
u32 *s_base;

void recordFlat32(u32 *p, i32 *, i32 z, i32 dz, i32 n, u32) { s_record->push_back(Span{(u32)(p - s_base), z, dz, n}); }
void recordFlat16(u16 *, i32 *, i32, i32, i32, u32) {}
const SoftSpanKernels kRecorder = {"record", recordFlat16, recordFlat32};

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run(const char *label, float size, int count, int repeats)
{
    const i32 w = 640, h = 480;
    Fixture f;
    setUp(f, w, h, 4);
    RenderDriver *d = sw_GetDriver(&f.context);
    ASSERT_TRUE(openDriver(f, d, true));
    Material m = flatMaterial(200, 150, 100);
    Rng rng(42);
    std::vector<Shape> shapes;
    shapes.reserve(count);
    for (int i = 0; i < count; i++) {
        const float x = rng.uniform(0, w - size), y = rng.uniform(0, h - size), q = rng.uniform(0.1f, 0.9f);
        shapes.emplace_back(
            &m, std::initializer_list<float>{x, y, q, x + size, y + size * 0.3f, q, x + size * 0.2f, y + size, q});
    }
    std::vector<Shape *> list;
    for (Shape &s : shapes)
        list.push_back(&s);

    const SoftSpanKernels *variants[3] = {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2};
    double t[3];
    for (int v = 0; v < 3; v++) {
        sw.kernels = variants[v];
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; r++)
            drawFrame(f, d, list);
        t[v] = seconds(t0);
    }
    // The same spans, recorded once, filled by a bare loop.
    std::vector<Span> spans;
    s_record = &spans;
    s_base = (u32 *)f.surface.pixels();
    sw.kernels = &kRecorder;
    drawFrame(f, d, list);
    u32 *pixels = (u32 *)f.surface.pixels();
    i32 *depth = (i32 *)f.depth;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++) {
        for (i32 i = 0; i < w * h; i++)
            depth[i] = 0;
        for (const Span &s : spans) {
            u32 z = (u32)s.z;
            u32 *p = pixels + s.offset;
            i32 *dp = depth + s.offset;
            for (i32 i = 0; i < s.n; i++, z += (u32)s.dz)
                if (dp[i] < (i32)z) {
                    dp[i] = (i32)z;
                    p[i] = 0xc89664;
                }
        }
    }
    const double bare = seconds(t0);
    const double tris = (double)count * repeats;
    printf("%s triangles (%.0f px): scalar %.0f/s, ref (MMX) %.0f/s, sse2 %.0f/s\n", label, size, tris / t[0],
           tris / t[1], tris / t[2]);
    printf("%s: ref/scalar %.2f, sse2/scalar %.2f, ref/bare loop %.2f, sse2/bare loop %.2f, scalar/bare loop %.2f\n",
           label, t[0] / t[1], t[0] / t[2], bare / t[1], bare / t[2], bare / t[0]);
    f.display.driver->ReleaseSurfaces();
    d->Close();
    sw = SoftDriverState();
    tearDown(f);
}

TEST(BenchSoft, FlatTrianglesPerSecond)
{
    run("small", 8.0f, 4000, 20);
    run("large", 200.0f, 200, 20);
}

} // namespace
