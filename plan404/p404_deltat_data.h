// Observed delta T, month by month (generated/p404_deltat_data.cpp, made by
// tools/plan404gen/plan404deltat.py).
#ifndef P404_DELTAT_DATA_H
#define P404_DELTAT_DATA_H

namespace p404 {

struct DeltaTPoint {
    double jdUt;    // Julian day of the first of a month, 0h UT
    double seconds; // delta T = TT - UT1 on that day
};

extern const int kDeltaTCount;
extern const DeltaTPoint kDeltaTTable[]; // increasing jdUt, months apart

} // namespace p404

#endif
