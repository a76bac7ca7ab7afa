// The comet part of the sky computation with 5,000 loaded entries against a
// bare loop of the position and magnitude calls over the same entries, and
// the conversion and reload of a 5,000-line download against reading its
// bytes. The sides alternate in short slices so that the load of a shared
// machine falls on both alike.
#include "astro_fixture.h"
#include "astro_riseset.h"
#include "bench_slices.h"
#include "bench_sky_inputs.h"
#include "comet_catalogue.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "mpc_lines.h"
#include "search_index.h"
#include "sky_state.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string>

namespace {

using namespace mpclines;

// Must stay even: writeDownload halves it with integer division and writes that many lines of each
// kind, so 5,001 would still give 5,000 entries and the count checks below would fail.
const int kEntries = 5000;

// Six slices of a quarter second per side.
template <class A, class B>
void alternate(A a, B b, double *perA, double *perB)
{
    // The slice helper passes a long to each callback, which is dropped here: one call is one full
    // pass. The results are seconds per pass, hence the factor 1e3 where they are printed as
    // milliseconds.
    benchslices::alternate([&](long) { a(); }, [&](long) { b(); }, perA, perB, 6, 0.25);
}

// 2,500 comet lines and 2,500 minor-planet lines with spread elements.
void writeDownload(const std::string &comets, const std::string &minor)
{
    std::string c, m;
    char name[32];
    for (int i = 0; i < kEntries / 2; ++i) {
        snprintf(name, sizeof name, "C/2024 X%d", i);
        // Differing moduli spread the values without random numbers, so each run gets the same
        // file. For i = 100 the date is 2025, month 5, day 20.0. The day never passes 27, so it
        // exists in every month.
        Comet k = {"",
                   "",
                   2024 + i % 3,
                   1 + i % 12,
                   1.0 + i % 27,
                   0.5 + (i % 50) * 0.1,
                   0.3 + (i % 70) * 0.01,
                   (double)((i * 37) % 360),
                   (double)((i * 53) % 360),
                   (double)((i * 11) % 180),
                   8.0,
                   4.0,
                   name};
        c += cometLine(k) + "\n";
        snprintf(name, sizeof name, "(%d) Minor", i + 1);
        // The first field is the same on each line; the number in the name, counted from 1, tells
        // the entries apart.
        MinorPlanet p = {"A0001",
                         12.0,
                         0.15,
                         "K24A1",
                         (double)((i * 17) % 360),
                         (double)((i * 29) % 360),
                         (double)((i * 41) % 360),
                         (double)(i % 30),
                         (i % 30) * 0.01,
                         0.2,
                         2.0 + (i % 20) * 0.1,
                         name};
        m += minorPlanetLine(p) + "\n";
    }
    tst_WriteFile(comets, Bytes(c.begin(), c.end()));
    tst_WriteFile(minor, Bytes(m.begin(), m.end()));
}

// The comet part cannot be timed alone, so the whole sky computation is timed with and without
// comets and the difference is compared with the bare loop.
TEST(BenchComets, SkyCometPartAgainstBareCalls)
{
    const std::string dir = tst_Scratch("bench_comets_sky");
    const std::string cmt = dir + "/c.txt", mp = dir + "/m.txt", out = dir + "/comets.xml";
    writeDownload(cmt, mp);
    CometCatalogue *cat = app_Comets();
    comets_Construct(cat);
    // The conversion also reloads the shared catalogue, which is why the count can be checked with
    // no load call between. The minor-planet path comes before the comet path, the reverse of
    // writeDownload.
    ASSERT_EQ(mpc_WriteElementsFile(out.c_str(), mp.c_str(), cmt.c_str()), 0);
    ASSERT_EQ(cat->count, kEntries);

    BenchSkyInputs scene;
    OrbitElements *const *table = scene.table;
    const AppClock &clock = scene.clock;
    SkyInputs &in = scene.in;
    // A copy, so that the inputs without comets remain usable for the first timing. It borrows the
    // catalogue's list and arrays, so the catalogue must not be reloaded or freed until the last
    // timed call.
    SkyInputs withComets = in;
    withComets.comets = cat->head;
    withComets.cometPositions = cat->positions;
    withComets.cometKinds = cat->kinds;
    withComets.cometCount = cat->count;
    SkyState state;
    sky_InitState(&state);
    // The bodies alone, to take them out of the comet part.
    double perBodies, unused;
    // app_SkyUnchanged is called here just as in the comet run, so its cost cancels in the
    // subtraction.
    alternate([&] { app_SkyUnchanged(&state, 0.0), app_ComputeSky(&state, &in, 1, 100.0f); }, [] {}, &perBodies,
              &unused);
    // Volatile, so the compiler cannot discard the sums. One infinite or NaN magnitude would also
    // stick in it and fail the final check.
    volatile double sink = 0;
    double perSky, perBare;
    const OrbitElements *earth = table[astrotest::SolarSystem::EARTH];
    alternate(
        [&] {
            app_SkyUnchanged(&state, 0.0);
            app_ComputeSky(&state, &withComets, 1, 100.0f);
            sink = sink + cat->positions[kEntries - 1].magnitude;
        },
        [&] {
            // The Sun's record is filled by the sky computations that ran before this loop.
            const SkyPosition *sun = &state.skyPositions[SKY_SUN_RECORD];
            int i = 0;
            for (OrbitElements *e = cat->head; e; e = e->next, ++i) {
                SkyPosition *p = &cat->positions[i];
                orbit_SkyPosition(e, p, earth, 0.23, 0.92, 34.0, clock.baseDay, 1013.0f, 10.0f, 100.0f, false, false);
                f64 m;
                // Needs the position that the call above has just stored in p. The magnitude goes
                // to a local, while elongation and illuminated fraction are written into the
                // shared record.
                orbit_PhaseAndMagnitude(e, p->hourAngle, p->declination, p->distance, p->observerDistance,
                                        sun->hourAngle, sun->distance, &p->elongation, &p->illuminatedFraction, &m);
                sink = sink + m;
            }
        },
        &perSky, &perBare);
    const double cometPart = perSky - perBodies;
    printf("[ bench ] comet part of app_ComputeSky, %d entries: %.3f ms; bare position and magnitude calls "
           "%.3f ms; ratio %.2f\n",
           kEntries, cometPart * 1e3, perBare * 1e3, cometPart / perBare);
    EXPECT_TRUE(isfinite(sink));
    comets_Free(cat);
    index_Clear(app_SearchIndex());
}

// Writing the download is part of both times, so the ratio is not conversion against reading
// alone: with 2 ms writing, 6 ms converting and 1 ms reading it would be 8 / 3, about 2.67.
TEST(BenchComets, ConversionAndReloadAgainstReadingTheBytes)
{
    const std::string dir = tst_Scratch("bench_comets_convert");
    const std::string cmt = dir + "/c.txt", mp = dir + "/m.txt", out = dir + "/comets.xml";
    CometCatalogue *cat = app_Comets();
    comets_Construct(cat);
    volatile unsigned sink = 0;
    double perConvert, perRead;
    // Both sides write the download first (the conversion deletes it).
    alternate(
        [&] {
            writeDownload(cmt, mp);
            mpc_WriteElementsFile(out.c_str(), mp.c_str(), cmt.c_str());
            sink = sink + (unsigned)cat->count;
        },
        [&] {
            writeDownload(cmt, mp);
            Bytes a = tst_ReadFile(cmt), b = tst_ReadFile(mp);
            sink = sink + (unsigned)(a.size() + b.size());
        },
        &perConvert, &perRead);
    printf("[ bench ] conversion and reload of a %d-line download: %.2f ms; writing and reading its bytes "
           "%.2f ms; ratio %.2f\n",
           kEntries, perConvert * 1e3, perRead * 1e3, perConvert / perRead);
    // Holds after many passes only because each reload replaces the previous entries instead of
    // adding to them.
    EXPECT_EQ(cat->count, kEntries);
    comets_Free(cat);
    index_Clear(app_SearchIndex());
}

} // namespace
