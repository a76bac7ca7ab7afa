// Time scales: delta T and mean sidereal time.
//
// Delta T: the observed monthly values (IERS and USNO, 1973 Feb to 2023 May,
// generated/p404_deltat_data.cpp) interpolated linearly; outside them the
// Espenak-Meeus polynomials (Five Millennium Canon of Solar Eclipses, 2006).
// The polynomials are joined to the table without a step: the difference
// at each end of the table fades linearly to zero over the decade before
// it, and from its end to 2050 (where the 2005-2050 polynomial meets its
// 2050-2150 one), so that after 2023 delta T leaves the observed 69.2 s and
// rejoins the long-term model.
#include <cmath>

#include "p404_deltat_data.h"
#include "p404_internal.h"

namespace p404 {

double normAngle(double a)
{
    double r = std::fmod(a, kTwoPi);
    if (r < 0.0)
        r += kTwoPi;
    return r;
}

// Evaluates c[0] + c[1] t + ... + c[n-1] t^(n-1).
static double poly(const double *c, int n, double t)
{
    double s = 0.0;
    for (int i = n - 1; i >= 0; --i)
        s = s * t + c[i];
    return s;
}

// Espenak and Meeus's polynomials (Five Millennium Canon of Solar Eclipses,
// 2006), in seconds, for a decimal year y; continuous at 2050.
static double deltaTYear(double y)
{
    if (y < -500.0 || y >= 2150.0) {
        double u = (y - 1820.0) / 100.0;
        return -20.0 + 32.0 * u * u;
    }
    if (y < 500.0) {
        static const double c[] = {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192, 0.0090316521};
        return poly(c, 7, y / 100.0);
    }
    if (y < 1600.0) {
        static const double c[] = {1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073};
        return poly(c, 7, (y - 1000.0) / 100.0);
    }
    if (y < 1700.0) {
        static const double c[] = {120.0, -0.9808, -0.01532, 1.0 / 7129.0};
        return poly(c, 4, y - 1600.0);
    }
    if (y < 1800.0) {
        static const double c[] = {8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000.0};
        return poly(c, 5, y - 1700.0);
    }
    if (y < 1860.0) {
        static const double c[] = {13.72,       -0.332447,    0.0068612,     0.0041116,
                                   -0.00037436, 0.0000121272, -0.0000001699, 0.000000000875};
        return poly(c, 8, y - 1800.0);
    }
    if (y < 1900.0) {
        static const double c[] = {7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624, 1.0 / 233174.0};
        return poly(c, 6, y - 1860.0);
    }
    if (y < 1920.0) {
        static const double c[] = {-2.79, 1.494119, -0.0598939, 0.0061966, -0.000197};
        return poly(c, 5, y - 1900.0);
    }
    if (y < 1941.0) {
        static const double c[] = {21.20, 0.84493, -0.076100, 0.0020936};
        return poly(c, 4, y - 1920.0);
    }
    if (y < 1961.0) {
        static const double c[] = {29.07, 0.407, -1.0 / 233.0, 1.0 / 2547.0};
        return poly(c, 4, y - 1950.0);
    }
    if (y < 1986.0) {
        static const double c[] = {45.45, 1.067, -1.0 / 260.0, -1.0 / 718.0};
        return poly(c, 4, y - 1975.0);
    }
    if (y < 2005.0) {
        static const double c[] = {63.86, 0.3345, -0.060374, 0.0017275, 0.000651814, 0.00002373599};
        return poly(c, 6, y - 2000.0);
    }
    if (y < 2050.0) {
        static const double c[] = {62.92, 0.32217, 0.005589};
        return poly(c, 3, y - 2000.0);
    }
    double u = (y - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - 0.5628 * (2150.0 - y);
}

// Decimal year of a Julian day: J2000.0 is 2000.0 plus half a day; close
// enough for a model that is smooth over months.
static double decimalYear(double jd) { return 2000.0 + (jd - kJ2000) / 365.25; }

double deltaT(double jdUt)
{
    const DeltaTPoint &first = kDeltaTTable[0];
    const DeltaTPoint &last = kDeltaTTable[kDeltaTCount - 1];
    double y = decimalYear(jdUt);
    if (jdUt < first.jdUt) {
        double y0 = decimalYear(first.jdUt);
        double dt = deltaTYear(y);
        if (y > y0 - 10.0)
            dt += (first.seconds - deltaTYear(y0)) * (y - (y0 - 10.0)) / 10.0;
        return dt;
    }
    if (jdUt >= last.jdUt) {
        double y1 = decimalYear(last.jdUt);
        double dt = deltaTYear(y);
        if (y < 2050.0)
            dt += (last.seconds - deltaTYear(y1)) * (2050.0 - y) / (2050.0 - y1);
        return dt;
    }
    // Months are 28 to 31 days: start from the mean and step to the month.
    int k = static_cast<int>((jdUt - first.jdUt) / 30.436875);
    if (k > kDeltaTCount - 2)
        k = kDeltaTCount - 2;
    while (k > 0 && kDeltaTTable[k].jdUt > jdUt)
        --k;
    while (k < kDeltaTCount - 2 && kDeltaTTable[k + 1].jdUt <= jdUt)
        ++k;
    const DeltaTPoint &a = kDeltaTTable[k];
    const DeltaTPoint &b = kDeltaTTable[k + 1];
    return a.seconds + (b.seconds - a.seconds) * (jdUt - a.jdUt) / (b.jdUt - a.jdUt);
}

double ttFromUt(double jdUt) { return jdUt + deltaT(jdUt) / 86400.0; }

double gmstSeconds(double jdUt)
{
    // IAU 1982: GMST = 67310.54841 s + (876600 h + 8640184.812866 s) T
    // + 0.093104 s T^2 - 6.2e-6 s T^3, T in Julian centuries UT1 from J2000.
    // The 876600 h T part is 86400 s times the days since J2000, whose whole
    // days drop out modulo a day; splitting it keeps full precision.
    double d = jdUt - kJ2000;
    double t = d / 36525.0;
    double dayFrac = d - std::floor(d);
    double s = 67310.54841 + 86400.0 * dayFrac + ((-6.2e-6 * t + 0.093104) * t + 8640184.812866) * t;
    s = std::fmod(s, 86400.0);
    if (s < 0.0)
        s += 86400.0;
    return s;
}

} // namespace p404
