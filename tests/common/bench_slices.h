// The benchmarks' timing: two sides run in alternating slices, so that the
// load of a shared machine falls on both alike.
#ifndef BENCH_SLICES_H
#define BENCH_SLICES_H

#include <chrono>

namespace benchslices {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs each side for `slices` slices of sliceSeconds in turn (each side
// called with its own call count); seconds per call of each.
template <class A, class B>
void alternate(A a, B b, double *perA, double *perB, int slices = 8, double sliceSeconds = 0.2)
{
    double timeA = 0, timeB = 0;
    long countA = 0, countB = 0;
    for (int s = 0; s < slices; ++s) {
        double t0 = now(), t;
        do {
            a(countA++);
        } while ((t = now()) - t0 < sliceSeconds);
        timeA += t - t0;
        t0 = now();
        do {
            b(countB++);
        } while ((t = now()) - t0 < sliceSeconds);
        timeB += t - t0;
    }
    *perA = timeA / countA;
    *perB = timeB / countB;
}

} // namespace benchslices

#endif
