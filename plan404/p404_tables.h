// Record types of the generated coefficient tables (generated/*.cpp).
#ifndef P404_TABLES_H
#define P404_TABLES_H

namespace p404 {

// One VSOP87 term: A cos(B + C t), t in Julian millennia TT from J2000.
struct VsopTerm {
    double a; // radians (L, B) or AU (R)
    double b; // radians
    double c; // radians per millennium
};

// A run of terms in kVsopTerms.
struct VsopSeries {
    int first;
    int count;
};

// One ELP/MPP02 term: a sin(phase + f1 t + f2 t^2 + f3 t^3 + f4 t^4), t in
// Julian centuries TT from J2000.
struct ElpTerm {
    double a;     // arcseconds (V, U) or km (r)
    double phase; // radians
    double f1, f2, f3, f4;
};

struct ElpSeries {
    int first;
    int count;
};

extern const VsopTerm kVsopTerms[];
extern const VsopSeries kVsopSeries[8][3][6];
extern const double kElpW1[5];
extern const ElpTerm kElpTerms[];
extern const ElpSeries kElpSeries[3][4];

} // namespace p404

#endif
