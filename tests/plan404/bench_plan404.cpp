// Benchmark: the Sun (through the Earth), the Moon, the eight planets and
// the moons of Mars, Jupiter, Saturn and Uranus for 10,000 instants through
// the exported routines; prints microseconds per full set.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "plan404.h"

int main()
{
    const int instants = 10000;
    double sink = 0.0;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < instants; ++k) {
        double jd = 2451545.0 + k * 3.7;
        Plan404Block b;
        for (int p : {1, 2, 3, 4, 5, 6, 7, 8, 10}) {
            std::memset(&b, 0, sizeof b);
            b.jd = jd;
            b.planet = p;
            Plan404(&b);
            sink += b.distance;
        }
        double j[4][3];
        calc_jsat_loc(jd, j, 15, 0);
        sink += j[3][0];
        for (int n = 1; n <= 8; ++n) {
            double s[3];
            calc_ssat_loc(jd, s, n, 0);
            sink += s[0];
        }
        for (int n = 1; n <= 7; ++n) {
            double m[3];
            calc_mars_uranus_satell_loc(n, jd, m);
            sink += m[0];
        }
        sink += sidrlt(jd, 10.0);
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("plan404: %.1f us per full set (8 planets, Moon, 19 moons, sidereal time; %d sets)\n", us / instants,
                instants);
    return sink == 12345.678 ? 1 : 0;
}
