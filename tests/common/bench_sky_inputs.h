// The sky benchmarks' common scene: the astronomy tests' solar system seen
// from the Earth on 2024-03-10 at 20:00 by an observer at 34 m near 13 deg
// east, 53 deg north. Kept as one object (the inputs point at its members).
#ifndef BENCH_SKY_INPUTS_H
#define BENCH_SKY_INPUTS_H

#include "astro_fixture.h"
#include "sky_state.h"

struct BenchSkyInputs {
    astrotest::SolarSystem sys;
    OrbitElements *table[astrotest::SolarSystem::COUNT];
    AppClock clock{};
    SkyInputs in{};

    BenchSkyInputs()
    {
        for (int i = 0; i < astrotest::SolarSystem::COUNT; ++i)
            table[i] = &sys.body[i];
        clock.baseDay = astrotest::dayOf(astro_JulianDayHms(2024, 3, 10, 20, 0, 0));
        in.clock = &clock;
        in.bodies = table;
        in.bodyCount = astrotest::SolarSystem::COUNT;
        in.planet = astrotest::SolarSystem::EARTH;
        in.observer = SkyObserver{0.23, 0.92, 34.0, 1013.0f, 10.0f};
    }
    BenchSkyInputs(const BenchSkyInputs &) = delete;
    BenchSkyInputs &operator=(const BenchSkyInputs &) = delete;
};

#endif
