// Reads the reference tables in fixtures/ (outside programs' output as it
// came) and keeps error statistics for the accuracy tests.
#ifndef P404_FIXTURE_H
#define P404_FIXTURE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace p404test {

// One output line: the name before the first number, then the numbers.
struct Row {
    std::string name;
    std::vector<double> values;
};

inline std::string fixturePath(const char *file) {
    return std::string(PLAN404_FIXTURE_DIR) + "/" + file;
}

// Parses every line that is not a comment: words up to the first token
// that reads fully as a number form the name.
inline std::vector<Row> readRows(const char *file) {
    std::vector<Row> rows;
    FILE *f = std::fopen(fixturePath(file).c_str(), "r");
    if (!f) return rows;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\n') continue;
        Row row;
        char *p = line;
        bool inNumbers = false;
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
            if (!*p) break;
            char *end = p;
            while (*end && *end != ' ' && *end != '\t' && *end != '\n' && *end != '\r') ++end;
            std::string tok(p, end);
            char *stop = nullptr;
            double v = std::strtod(tok.c_str(), &stop);
            bool numeric = stop && *stop == '\0' && !tok.empty();
            if (numeric && (inNumbers || !row.name.empty())) {
                inNumbers = true;
                row.values.push_back(v);
            } else {
                if (!row.name.empty()) row.name += " ";
                row.name += tok;
            }
            p = end;
        }
        rows.push_back(row);
    }
    std::fclose(f);
    return rows;
}

// Maximum and RMS of a set of errors; NaN counts as a failure of its own.
struct Stats {
    double max = 0.0;
    double sumSq = 0.0;
    int n = 0;
    int nonFinite = 0;
    void add(double e) {
        if (!std::isfinite(e)) {
            ++nonFinite;
            return;
        }
        e = std::fabs(e);
        if (e > max) max = e;
        sumSq += e * e;
        ++n;
    }
    double rms() const { return n ? std::sqrt(sumSq / n) : 0.0; }
};

// Difference of two angles in degrees, wrapped to -180..180.
inline double angleDiffDeg(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

// Prints one line of the accuracy table.
inline void report(const char *what, const char *unit, const Stats &s) {
    std::printf("ACCURACY %-34s n=%4d  max %10.4f  rms %10.4f  %s\n", what, s.n, s.max, s.rms(), unit);
}

}  // namespace p404test

#endif
