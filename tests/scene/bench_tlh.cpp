// Benchmark (label "bench"): loading a model of 65522 triangles with
// mesh_LoadTlhFile against reading the same file's gzip stream to its end
// into memory, in one run; prints the ratio (the reader should add little
// to the inflate: expect at most 2). Both face layouts are timed: the one
// with a renderer installed, as in the program (a record with no slots
// stands in for it: the reader only asks whether one is there), and the
// fuller host-side one without.
#include "gzip.h"
#include "memory_interface.h"
#include "mesh.h"
#include "render_driver.h"
#include "render_state.h"
#include "scene.h"
#include "system_context.h"
#include "tlh.h"

#include <chrono>
#include <stdio.h>
#include <string.h>
#include <vector>

typedef std::chrono::steady_clock Clock;

static double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Best times over the rounds of reading the stream and of loading it,
// alternating, so both see the same state of the machine.
static bool measure(const char *path, double *inflate, double *load, u32 *bytes, u32 *triangles)
{
    static std::vector<unsigned char> body(32u << 20);
    *inflate = *load = 1e9;
    for (int r = 0; r < 20; r++) {
        Clock::time_point t0 = Clock::now();
        static const char kMagic[4] = {'t', 'l', 'h', 0};
        FileHandle h = tlh_Open(path, kMagic);
        if (!h) {
            fprintf(stderr, "bench_tlh: cannot open %s\n", path);
            return false;
        }
        u32 total = 0, n;
        while (total + (1u << 16) < body.size() && (n = gzfs_Read(body.data() + total, 1, 1u << 16, h)) > 0)
            total += n;
        tlh_Close(h);
        Clock::time_point t1 = Clock::now();
        Mesh *m = mesh_LoadTlhFile(path);
        Clock::time_point t2 = Clock::now();
        if (!m) {
            fprintf(stderr, "bench_tlh: %s did not load\n", path);
            return false;
        }
        *triangles = m->triangleCount;
        tlh_FreeMesh(m);
        *bytes = total;
        if (seconds(t0, t1) < *inflate)
            *inflate = seconds(t0, t1);
        if (seconds(t1, t2) < *load)
            *load = seconds(t1, t2);
    }
    return true;
}

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : TLH_BENCH_FILE;
    gzfs_Install();
    g_sys.render = &g_renderState;
    static RenderDriver present;
    for (int withRenderer = 1; withRenderer >= 0; withRenderer--) {
        g_renderState.driver = withRenderer ? &present : nullptr;
        double inflate, load;
        u32 bytes = 0, triangles = 0;
        if (!measure(path, &inflate, &load, &bytes, &triangles))
            return 1;
        printf("tlh load, %s: %u triangles, %u body bytes\n", withRenderer ? "with a renderer" : "without a renderer",
               triangles, bytes);
        printf("  gzip stream read to its end: %.3f ms\n", inflate * 1e3);
        printf("  mesh_LoadTlhFile:            %.3f ms\n", load * 1e3);
        printf("  ratio load / inflate: %.2f\n", load / inflate);
    }
    g_renderState.driver = nullptr;
    return 0;
}
