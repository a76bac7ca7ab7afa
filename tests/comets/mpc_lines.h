// One-line element records in the published fixed-column layouts, built
// field by field at their columns (1-based, as the format's tables give
// them), for the converter and catalogue tests.
#ifndef MPC_LINES_H
#define MPC_LINES_H

#include <stdio.h>
#include <string>

namespace mpclines {

// Writes text into line at the 1-based column, widening the line with blanks.
inline void put(std::string &line, size_t column, const std::string &text)
{
    if (line.size() < column - 1 + text.size())
        line.resize(column - 1 + text.size(), ' ');
    line.replace(column - 1, text.size(), text);
}

inline std::string fmt(const char *format, double value)
{
    char b[64];
    snprintf(b, sizeof b, format, value);
    return b;
}

struct Comet {
    const char *number;      // columns 1-4
    const char *designation; // columns 6-12, not read by the program
    int year, month;
    double day, q, e, peri, node, incl, absMag, slope;
    const char *name; // columns 103-
};

// The comet layout: i4 number, a1 orbit type, a7 designation, i4 year, i2
// month, f7.4 day, f9.6 q, f8.6 e, three f8.4 angles, the epoch, f4.1
// absolute magnitude, f4.0 slope, the name from column 103.
inline std::string cometLine(const Comet &c)
{
    std::string l;
    put(l, 1, c.number);
    put(l, 5, "C");
    put(l, 6, c.designation);
    put(l, 15, fmt("%4.0f", c.year));
    put(l, 20, fmt("%02.0f", c.month));
    put(l, 23, fmt("%7.4f", c.day));
    put(l, 31, fmt("%9.6f", c.q));
    put(l, 42, fmt("%8.6f", c.e));
    put(l, 52, fmt("%8.4f", c.peri));
    put(l, 62, fmt("%8.4f", c.node));
    put(l, 72, fmt("%8.4f", c.incl));
    put(l, 82, "20240101");
    put(l, 92, fmt("%4.1f", c.absMag));
    put(l, 97, fmt("%4.1f", c.slope));
    put(l, 103, c.name);
    put(l, 160, "MPEC 2024");
    return l;
}

struct MinorPlanet {
    const char *id; // columns 1-7, packed
    double h, g;
    const char *epoch; // columns 21-25, packed
    double m, peri, node, incl, e, n, a;
    const char *name; // columns 167-194
};

// The minor-planet layout: a7 designation, f5.2 H, f5.2 G, a5 packed epoch,
// f9.5 M, three f9.5 angles, f9.7 e, f11.8 daily motion, f11.7 a, the
// observation fields, the readable designation from column 167.
inline std::string minorPlanetLine(const MinorPlanet &p)
{
    std::string l;
    put(l, 1, p.id);
    put(l, 9, fmt("%5.2f", p.h));
    put(l, 15, fmt("%5.2f", p.g));
    put(l, 21, p.epoch);
    put(l, 27, fmt("%9.5f", p.m));
    put(l, 38, fmt("%9.5f", p.peri));
    put(l, 49, fmt("%9.5f", p.node));
    put(l, 60, fmt("%9.5f", p.incl));
    put(l, 71, fmt("%9.7f", p.e));
    put(l, 81, fmt("%11.8f", p.n));
    put(l, 93, fmt("%11.7f", p.a));
    put(l, 106, "0 MPO123456  1234  12 1990-2024 0.50 M-v 38h MPCLINUX   0000");
    put(l, 167, p.name);
    put(l, 195, "20240101");
    return l;
}

} // namespace mpclines

#endif
