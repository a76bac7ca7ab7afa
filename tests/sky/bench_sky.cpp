// One full recomputation of the sky for the solar system's bodies against a
// bare loop over the same bodies' plan404 and Kepler positions for the same
// day, and one recolouring of the hardware dome against a bare loop of as
// many sky-brightness evaluations. The sides alternate in short slices so
// that the load of a shared machine falls on both alike.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "astro_fixture.h"
#include "bench_slices.h"
#include "bench_sky_inputs.h"
#include "render_state.h"
#include "sky_colour.h"
#include "sky_state.h"
#include "system_context.h"

namespace {

const double kPi = 3.14159265358979323846;

using benchslices::alternate;

TEST(BenchSky, ComputeSkyAgainstBarePositions)
{
    BenchSkyInputs scene;
    OrbitElements *const *table = scene.table;
    const AppClock &clock = scene.clock;
    SkyInputs &in = scene.in;
    in.topocentric = true;
    in.refraction = true;
    SkyState state;
    sky_InitState(&state);
    // Both sides add a result into this volatile, so the optimiser cannot drop the timed calls as
    // unused.
    volatile double sink = 0;
    double perSky, perBare;
    alternate(
        [&](long) {
            app_SkyUnchanged(&state, 0.0); // force the full computation
            app_ComputeSky(&state, &in, 1, 100.0f);
            sink = sink + state.skyPositions[9].altitude;
        },
        [&](long) {
            // This side stops at the raw positions, so the ratio shows what the rest of the
            // recomputation adds, with topocentric places and refraction switched on.
            for (int i = 0; i < in.bodyCount; ++i) {
                double l, b, r;
                orbit_Position(table[i], clock.baseDay, &l, &b, &r);
                sink = sink + l;
            }
        },
        &perSky, &perBare);
    // The times are in seconds per pass, hence the 1e3. The budget is only printed; the one check
    // is that the sum stayed finite.
    printf("[ bench ] app_ComputeSky, %d bodies: %.4f ms per recomputation (budget 0.5 ms); "
           "bare positions %.4f ms; ratio %.2f\n",
           in.bodyCount, perSky * 1e3, perBare * 1e3, perSky / perBare);
    EXPECT_TRUE(isfinite(sink));
}

TEST(BenchSky, DomeRecolouringAgainstBareModelCalls)
{
    SystemContext saved = g_sys;
    RenderDriver driver;
    memset(&driver, 0, sizeof driver);
    // The hardware flag selects the dome of 128 rings by 128 segments; without it the dome has 64
    // by 64, about a quarter of the vertices.
    driver.caps = RENDER_CAP_HARDWARE;
    static float trig[8192];
    // The first half holds cosines over a full turn, so entry 1024 is cos(pi/2). The second holds
    // arc cosines of -1 up to 2047/2048: entry 4096 is pi, entry 6144 is pi/2.
    for (int i = 0; i < 4096; ++i) {
        trig[i] = (float)cos(i * 2.0 * kPi / 4096);
        trig[4096 + i] = (float)acos((i - 2048) / 2048.0);
    }
    float *savedTrig = g_renderState.trigTables;
    RenderDriver *savedDriver = g_renderState.driver;
    g_sys.render = &g_renderState;
    g_renderState.trigTables = trig;
    g_renderState.driver = &driver;
    SphereMesh dome;
    sphere_Construct(&dome);
    Mesh *mesh = dome_Build(&dome);
    ASSERT_NE(mesh, nullptr);

    SkyState state;
    sky_InitState(&state);
    // Directions are scaled by 100 with the height in element 1: 50 and 86.6 put the Sun 30
    // degrees up, and the Moon lies on the horizon.
    state.skyPositions[SKY_SUN_RECORD].direction[1] = 50.0;
    state.skyPositions[SKY_SUN_RECORD].direction[2] = 86.6;
    state.skyPositions[SKY_MOON_RECORD].direction[0] = 100.0;
    state.skyPositions[SKY_MOON_RECORD].elongation = 1.0;
    SkyConditions conditions{34.0, 0.92, 10, {0, 0, 12, 10, 2, 124, 0, 0, 0}};
    // This must come before the timing: it prepares g_skyBrightness and the Sun and Moon
    // directions that dome_Colour reads, and the bare loop reuses the same record.
    sky_SetBrightnessParams(&state, &conditions);
    const int n = mesh->vertexCount;
    volatile double sink = 0;
    double perDome, perBare;
    alternate([&](long) { dome_Colour(&dome); },
              [&](long) {
                  SkyBrightnessRecord *r = &g_skyBrightness;
                  for (int i = 0; i < n; ++i) {
                      // The angles vary per call: the zenith angle runs from 0 to 127 * 0.0123 =
                      // 1.56, just short of the horizon, and the Sun distance grows every 128
                      // calls, reaching 3.11 at i = 16383.
                      r->zenith = (i & 127) * 0.0123;
                      r->sunDistance = (i >> 7) * 0.0245;
                      r->moonDistance = 1.0;
                      compute_sky_brightness(r);
                      sink = sink + r->brightness[2];
                  }
              },
              &perDome, &perBare);
    printf("[ bench ] dome_Colour, %d vertices: %.3f ms per recolouring; bare model calls %.3f ms; "
           "ratio %.2f\n",
           n, perDome * 1e3, perBare * 1e3, perDome / perBare);
    EXPECT_TRUE(isfinite(sink));
    mesh_Free(mesh);
    // The driver is a local, so the global pointer to it must be put back before it goes out of
    // scope.
    g_renderState.trigTables = savedTrig;
    g_renderState.driver = savedDriver;
    g_sys = saved;
}

} // namespace
