// Benchmark: flat-filled triangles per second, small and large, through the
// set-up and span loop with each kernel variant (the MMX kernels of
// orqdrv_ref.dll, the SSE2 kernels of orqdrv_sse2.dll, the scalar ones),
// against a bare loop that depth-tests and fills the same spans; then
// Mpixels/s of textured spans (point and bilinear, affine and perspective,
// opaque and alpha-blended, 32-bit) and of the 16-bit shaded textured
// filler, each against a plain C loop doing the same per-pixel work.
// Printed as ratios measured in the same run.
#include <gtest/gtest.h>

#include "sw_driver.h"
#include "sw_fixture.h"

#include <chrono>
#include <stdio.h>

using namespace swt;

namespace {

// Times the software rasteriser on fixed scenes and prints its speed as ratios to plain C loops
// run in the same process. The triangle benchmark draws one list with three kernel sets, then
// installs a recording kernel that captures the spans, and replays them in a bare loop. The
// textured and shaded benchmarks draw one quad and compare it with loops that hard-code the same
// geometry, depth and colours, so a change to one side must be repeated on the other. They all
// work through the global driver state sw, so they cannot run in parallel, and each resets it
// before tearing its fixture down.
struct Span {
    u32 offset; // pixel index of the first pixel
    i32 z, dz, n;
};
// The kernel signature has no context argument, so the recorder finds its output here. Both
// pointers must be set before kRecorder is installed.
std::vector<Span> *s_record;
u32 *s_base;

// Stores a pixel index instead of an address, so the replay can apply it to the colour and the
// depth buffer alike. Nothing is drawn or depth-tested, so hidden spans are recorded too.
void recordFlat32(u32 *p, i32 *, i32 z, i32 dz, i32 n, u32) { s_record->push_back(Span{(u32)(p - s_base), z, dz, n}); }
void recordFlat16(u16 *, i32 *, i32, i32, i32, u32) {}
// Only the 32-bit flat filler records; the textured slots are left empty, so this set suits
// flat-filled 32-bit scenes only.
const SoftSpanKernels kRecorder = {"record", recordFlat16, recordFlat32, {}, nullptr, nullptr};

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
    // The fixed seed gives the same triangles on every run.
    Rng rng(42);
    std::vector<Shape> shapes;
    shapes.reserve(count);
    for (int i = 0; i < count; i++) {
        // Keeping the corner within w - size and h - size leaves the whole triangle on the
        // surface. Its three vertices share one q, so it has constant depth.
        const float x = rng.uniform(0, w - size), y = rng.uniform(0, h - size), q = rng.uniform(0.1f, 0.9f);
        shapes.emplace_back(
            &m, std::initializer_list<float>{x, y, q, x + size, y + size * 0.3f, q, x + size * 0.2f, y + size, q});
    }
    std::vector<Shape *> list;
    // The list points into the vector, so it is built after the last emplace_back, when the shapes
    // no longer move.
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
    // One untimed frame is enough, because every repeat draws the same list.
    s_record = &spans;
    s_base = (u32 *)f.surface.pixels();
    sw.kernels = &kRecorder;
    drawFrame(f, d, list);
    u32 *pixels = (u32 *)f.surface.pixels();
    i32 *depth = (i32 *)f.depth;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++) {
        // Without this clear, later repeats would fail the strict depth test on equal values and
        // skip the stores, making the bare loop look faster than it is.
        for (i32 i = 0; i < w * h; i++)
            depth[i] = 0;
        for (const Span &s : spans) {
            // Stepping z as unsigned lets it wrap without signed overflow; it is cast back for the
            // signed comparison.
            u32 z = (u32)s.z;
            u32 *p = pixels + s.offset;
            i32 *dp = depth + s.offset;
            for (i32 i = 0; i < s.n; i++, z += (u32)s.dz)
                if (dp[i] < (i32)z) {
                    dp[i] = (i32)z;
                    // The material's colour 200, 150, 100 in hexadecimal bytes.
                    p[i] = 0xc89664;
                }
        }
    }
    const double bare = seconds(t0);
    const double tris = (double)count * repeats;
    printf("%s triangles (%.0f px): scalar %.0f/s, ref (MMX) %.0f/s, sse2 %.0f/s\n", label, size, tris / t[0],
           tris / t[1], tris / t[2]);
    // Each ratio is the reference time over the kernel time, so 2.00 means twice as fast as the
    // reference and a value below 1 means slower.
    printf("%s: ref/scalar %.2f, sse2/scalar %.2f, ref/bare loop %.2f, sse2/bare loop %.2f, scalar/bare loop %.2f\n",
           label, t[0] / t[1], t[0] / t[2], bare / t[1], bare / t[2], bare / t[0]);
    f.display.driver->ReleaseSurfaces();
    d->Close();
    // Drops the recorder kernels and any other state, so the next benchmark does not inherit them.
    sw = SoftDriverState();
    tearDown(f);
}

// ---- textured spans ----

const i32 kQuad = 384; // a quad of kQuad x kQuad pixels over a 256 x 256 texture

// The multipliers scatter neighbouring texels; the final OR fixes the alpha byte at 255, so the
// blend factor depends on the material colour alone.
u32 texelAt(u32 x, u32 y) { return (x * 2654435761u) ^ (y * 40503u) ^ 0xff000000u; }

// Multiplies two pixels byte by byte. Shifting by 8 instead of dividing by 255 loses a little: 255
// x 255 gives 254, and 255 x 180 gives 179.
inline u32 mulPixel(u32 a, u32 b)
{
    u32 r = 0;
    for (int c = 0; c < 32; c += 8)
        r |= ((((a >> c) & 0xff) * ((b >> c) & 0xff)) >> 8) << c;
    return r;
}

// The plain loop: per pixel the depth test, the texel (point, or bilinear
// with 8-bit weights), the modulate by the colour and the store or the
// alpha blend; perspective divides every 16 pixels.
template <bool Bilinear, bool Persp, bool Alpha>
void bareTextured(u32 *pixels, i32 *depth, i32 pitch, const u32 *tex, u32 colour)
{
    // q runs linearly across the row, and so does u x q; their quotient gives the perspective u.
    // The end values must match the quad's corners in runTextured.
    const float q0 = 1.0f, q1 = Persp ? 0.3f : 1.0f;
    for (i32 y = 0; y < kQuad; y++) {
        u32 *p = pixels + y * pitch;
        i32 *dp = depth + y * pitch;
        // v is 16.16 fixed point. The product needs 64 bits, since 383 x 2^24 exceeds 32. One
        // pixel advances 256 / 384, about 0.67 texel.
        const u32 v = (u32)((u64)y * (256u << 16) / kQuad);
        u32 u = 0, du = (256u << 16) / kQuad;
        float uq = 0, q = q0;
        const float duq = 256.0f * q1 / kQuad, dq = (q1 - q0) / kQuad;
        u32 z = 1000;
        for (i32 x = 0; x < kQuad; x++, z += 3) {
            // Divides at both ends of a 16-pixel block and steps linearly between them, replacing
            // the affine du. In the first block u runs from 0 to 3.2 / 0.971, about 3.3 texels,
            // where the affine step would cover 10.7. q stays at 0.3 or above, so the division is
            // not by zero.
            if (Persp && (x & 15) == 0) {
                const u32 u0 = (u32)(uq / q * 65536.0f);
                const u32 u1 = (u32)((uq + 16 * duq) / (q + 16 * dq) * 65536.0f);
                u = u0;
                du = (u1 - u0) >> 4;
                uq += 16 * duq;
                q += 16 * dq;
            }
            // Depths run from 1000 to 2149 over a buffer cleared to 0, so every pixel passes and
            // the loop does its full work.
            if (dp[x] < (i32)z) {
                dp[x] = (i32)z;
                const u32 cx = (u >> 16) & 255, cy = (v >> 16) & 255;
                u32 t;
                if (Bilinear) {
                    // The low 16 bits are the position inside the texel. The masks on the
                    // neighbours below wrap column 255 to column 0, and rows likewise.
                    const u32 fu = u & 0xffff, fv = v & 0xffff;
                    const u32 t4[4] = {tex[cy * 256 + cx], tex[cy * 256 + ((cx + 1) & 255)],
                                       tex[((cy + 1) & 255) * 256 + cx],
                                       tex[((cy + 1) & 255) * 256 + ((cx + 1) & 255)]};
                    // The product of two 16-bit fractions fits 32 bits, and the shift keeps its
                    // top 8. On an exact texel the weights are 254, 0, 0, 0; at the centre of four
                    // they are 63, 63, 63, 64.
                    const u32 w[4] = {((0xffff - fv) * (0xffff - fu)) >> 24, ((0xffff - fv) * fu) >> 24,
                                      (fv * (0xffff - fu)) >> 24, (fu * fv) >> 24};
                    t = 0;
                    for (int c = 0; c < 32; c += 8) {
                        u32 sum = 0;
                        for (int k = 0; k < 4; k++)
                            sum += (w[k] * ((t4[k] >> c) & 0xff)) >> 8;
                        t |= (sum > 255 ? 255 : sum) << c;
                    }
                } else {
                    t = tex[cy * 256 + cx];
                }
                const u32 s = mulPixel(t, colour);
                if (Alpha) {
                    // For a point-sampled texel a is 179, so the source counts 179/256 and the
                    // pixel already there 76/256. The alpha byte is blended in the same way.
                    const u32 a = s >> 24, d = p[x];
                    u32 out = 0;
                    for (int c = 0; c < 32; c += 8) {
                        const u32 vsum = ((((s >> c) & 0xff) * a) >> 8) + ((((d >> c) & 0xff) * (255 - a)) >> 8);
                        out |= (vsum > 255 ? 255 : vsum) << c;
                    }
                    p[x] = out;
                } else {
                    p[x] = s;
                }
            }
            u += du;
        }
    }
}

// One row of the textured benchmark. filter, persp and blend configure the driver's quad, while
// bare is a loop with the same choices compiled in; nothing checks that the two agree.
struct TexCase {
    const char *label;
    u32 filter; // 1 point, 2 bilinear
    bool persp;
    u32 blend; // 0 opaque, 2 alpha
    void (*bare)(u32 *, i32 *, i32, const u32 *, u32);
};

void runTextured(const TexCase &c, int repeats)
{
    const i32 w = 400, h = 400;
    Fixture f;
    setUp(f, w, h, 4);
    f.render->textureQuality = 3;
    RenderDriver *d = sw_GetDriver(&f.context);
    ASSERT_TRUE(openDriver(f, d, true));
    TestImage img = image32(256, 256, texelAt);
    TextureRecord t{};
    ASSERT_EQ(d->CreateTexture(&t, &img.image, 0), 0);
    Material m = flatMaterial(250, 200, 150);
    // The filter goes in at bit 16 and the blend mode at bit 21.
    m.flags = 1u | 1u << 5 | c.filter << 16 | c.blend << 21;
    m.opacity = 180;
    // The material takes a copy of the record, so the texture has to be created first.
    m.textures[0] = t;
    // Gives the right-hand corners the same q as the end of a row in bareTextured.
    const float q1 = c.persp ? 0.3f : 1.0f;
    const float s = (float)kQuad;
    UvShape quad(&m, {0, 0, 1.0f, s, 0, q1, s, s, q1, 0, s, 1.0f}, {{0, 0, 1, 0, 1, 1, 0, 1}});
    const SoftSpanKernels *variants[3] = {&sw_kernelsScalar, &sw_kernelsMmx, &sw_kernelsSse2};
    double t3[3];
    for (int v = 0; v < 3; v++) {
        sw.kernels = variants[v];
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < repeats; r++)
            drawFrame(f, d, {&quad});
        t3[v] = seconds(t0);
    }
    // Reads the texels back from the driver's image, so the plain loop samples the data the
    // fillers use. 65536 is 256 x 256 texels.
    std::vector<u32> tex((const u32 *)sw_Texels(sw_ImageOf(t.handle)),
                         (const u32 *)sw_Texels(sw_ImageOf(t.handle)) + 65536);
    u32 *pixels = (u32 *)f.surface.pixels();
    i32 *depth = (i32 *)f.depth;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++) {
        // Clearing the depth lets every repeat pass the depth test, and clearing the colour gives
        // each alpha blend the same background. The cost counts towards the plain loop's time.
        for (i32 i = 0; i < w * h; i++) {
            pixels[i] = 0;
            depth[i] = 0;
        }
        // The bytes are the opacity 180 and the material's 250, 200, 150.
        c.bare(pixels, depth, w, tex.data(), 0xb4fac896u);
    }
    const double bare = seconds(t0);
    const double mpix = (double)kQuad * kQuad * repeats / 1e6;
    printf("textured %-26s Mpixels/s: scalar %.1f, ref (MMX) %.1f, sse2 %.1f, plain loop %.1f; "
           "ratio to the plain loop: scalar %.2f, ref %.2f, sse2 %.2f\n",
           c.label, mpix / t3[0], mpix / t3[1], mpix / t3[2], mpix / bare, bare / t3[0], bare / t3[1], bare / t3[2]);
    // The texture is handed back while the driver is still open.
    d->ReleaseTexture(&t);
    f.display.driver->ReleaseSurfaces();
    d->Close();
    sw = SoftDriverState();
    tearDown(f);
}

// The 16-bit shaded textured filler (Gouraud intensity into the shade
// table) against a plain loop of the same table look-ups.
void runShaded16(int repeats)
{
    const i32 w = 400, h = 400;
    Fixture f;
    setUp(f, w, h, 2);
    RenderDriver *d = sw_GetDriver(&f.context);
    ASSERT_TRUE(openDriver(f, d, true));
    TestImage img = image8(
        256, 256, [](u32 x, u32 y) { return (x ^ y) & 0xff; }, [](int i) { return (u32)i * 0x010203u; });
    TextureRecord t{};
    ASSERT_EQ(d->CreateTexture(&t, &img.image, 0), 0);
    Material m = flatMaterial(250, 200, 150);
    m.flags = 1u | 2u << 1 | 1u << 5;
    m.textures[0] = t;
    const float s = (float)kQuad;
    UvShape quad(&m, {0, 0, 1.0f, s, 0, 1.0f, s, s, 1.0f, 0, s, 1.0f}, {{0, 0, 1, 0, 1, 1, 0, 1}});
    // In corner order: 40 on the left edge and 250 on the right, so the intensity rises along each
    // row. The polygon keeps a pointer to this vector, which must outlive the draws.
    std::vector<u32> colours = {40, 250, 250, 40};
    quad.poly.colours = colours.data();
    // No kernel set is chosen here; the filler runs with whatever openDriver left in place.
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++)
        drawFrame(f, d, {&quad});
    const double filler = seconds(t0);
    u16 *pixels = (u16 *)f.surface.pixels();
    i32 *depth = (i32 *)f.depth;
    // Points into the driver's own image, so it is valid only until ReleaseTexture.
    const u8 *texels = sw_Texels(sw_ImageOf(t.handle));
    const auto t1 = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; r++) {
        for (i32 i = 0; i < w * h; i++) {
            pixels[i] = 0;
            depth[i] = 0;
        }
        for (i32 y = 0; y < kQuad; y++) {
            u32 c = 40u << 16, u = 0, z = 1000;
            // The intensity climbs 250 - 40 = 210 over the row, in 16.16 fixed point like u and v.
            const u32 dc = (210u << 16) / kQuad, du = (256u << 16) / kQuad, v = (u32)((u64)y * (256u << 16) / kQuad);
            for (i32 x = 0; x < kQuad; x++, c += dc, u += du, z += 3) {
                i32 &dz = depth[y * w + x];
                if (dz < (i32)z) {
                    dz = (i32)z;
                    // Shifting by 18 drops the fraction and the two lowest intensity bits, leaving
                    // a row of 0 to 63: intensity 40 reads row 10 and 249 reads row 62. The texel
                    // byte picks the column.
                    pixels[y * w + x] =
                        sw16_shadeTable[(c >> 18) & 63][texels[((v >> 16) & 255) * 256 + ((u >> 16) & 255)]];
                }
            }
        }
    }
    const double bare = seconds(t1);
    const double mpix = (double)kQuad * kQuad * repeats / 1e6;
    printf("16-bit shaded textured Mpixels/s: filler %.1f, plain loop %.1f; ratio to the plain loop %.2f\n",
           mpix / filler, mpix / bare, bare / filler);
    d->ReleaseTexture(&t);
    f.display.driver->ReleaseSurfaces();
    d->Close();
    sw = SoftDriverState();
    tearDown(f);
}

TEST(BenchSoft, TexturedSpansMpixelsPerSecond)
{
    // The template arguments repeat filter, persp and blend in that order; change them together,
    // or the ratio compares different work.
    const TexCase cases[] = {
        {"point affine opaque", 1, false, 0, bareTextured<false, false, false>},
        {"point perspective opaque", 1, true, 0, bareTextured<false, true, false>},
        {"bilinear affine opaque", 2, false, 0, bareTextured<true, false, false>},
        {"bilinear perspective opaque", 2, true, 0, bareTextured<true, true, false>},
        {"point affine alpha", 1, false, 2, bareTextured<false, false, true>},
        {"bilinear perspective alpha", 2, true, 2, bareTextured<true, true, true>},
    };
    for (const TexCase &c : cases)
        runTextured(c, 6);
    runShaded16(6);
}

TEST(BenchSoft, FlatTrianglesPerSecond)
{
    // Each triangle covers about 0.47 x size squared: some 30 pixels here, where set-up weighs
    // heavily, against 18800 in the large case, where filling does.
    run("small", 8.0f, 4000, 20);
    run("large", 200.0f, 200, 20);
}

} // namespace
