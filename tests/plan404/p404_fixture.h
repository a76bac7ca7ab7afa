// Reads the reference tables in fixtures/ (outside programs' output as it
// came) and keeps error statistics for the accuracy tests.
#ifndef P404_FIXTURE_H
#define P404_FIXTURE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference_table.h"

namespace p404test {

using reftable::Row;

inline std::string fixturePath(const char *file) { return std::string(PLAN404_FIXTURE_DIR) + "/" + file; }

// Every line that is not a comment, through the reference tables' reader.
inline std::vector<Row> readRows(const char *file) { return reftable::readRows(fixturePath(file)); }

// Maximum and RMS of a set of errors; NaN counts as a failure of its own.
struct Stats {
    double max = 0.0;
    double sumSq = 0.0;
    int n = 0;
    int nonFinite = 0;
    void add(double e)
    {
        if (!std::isfinite(e)) {
            ++nonFinite;
            return;
        }
        e = std::fabs(e);
        if (e > max)
            max = e;
        sumSq += e * e;
        ++n;
    }
    double rms() const { return n ? std::sqrt(sumSq / n) : 0.0; }
};

// Difference of two angles in degrees, wrapped to -180..180.
inline double angleDiffDeg(double a, double b)
{
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0)
        d -= 360.0;
    if (d < -180.0)
        d += 360.0;
    return d;
}

// Prints one line of the accuracy table.
inline void report(const char *what, const char *unit, const Stats &s)
{
    std::printf("ACCURACY %-34s n=%4d  max %10.4f  rms %10.4f  %s\n", what, s.n, s.max, s.rms(), unit);
}

} // namespace p404test

#endif
