// Periodic terms of the Galilean moons (generated/p404_jupiter_data.cpp).
#ifndef P404_JUPITER_DATA_H
#define P404_JUPITER_DATA_H

namespace p404 {

// Number of angles an argument combines (see the generated file's header).
const int kJsatArgs = 24;

// coef x sin or cos(const degrees + sum mult[k] x angle[k]).
struct JsatTerm {
    double coef; // degrees (longitudes), tan of latitude, or relative radius
    double constDeg;
    double mult[kJsatArgs];
};

struct JsatSeries {
    const JsatTerm *terms;
    unsigned long count;
};

// [longitude, latitude, radius][Io..Callisto].
extern const JsatSeries kJsatSeries[3][4];
extern const double kJsatRadius[4];

} // namespace p404

#endif
