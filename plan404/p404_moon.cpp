// The Moon: ELP/MPP02 (Chapront and Francou 2002), constants fitted to DE405.
#include <cmath>

#include "p404_internal.h"
#include "p404_tables.h"

namespace p404 {

// A term a t^n whose size |a t^n| at the instant is below this (arcseconds;
// km for the distance, whose terms are of the same order) is skipped: a
// tenth of the tables' own truncation, which bounds |a| 10^n.
static const double kElpSkip = 0.0004;

// Sum over n of t^n sum a sin(phase + f1 t + f2 t^2 + f3 t^3 + f4 t^4).
static double elpSum(const ElpSeries *series, double t)
{
    double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    double total = 0.0;
    double tn = 1.0;
    for (int n = 0; n < 4; ++n) {
        const ElpTerm *term = kElpTerms + series[n].first;
        const double minA = n == 0 ? 0.0 : kElpSkip / std::fabs(tn);
        double s = 0.0;
        for (int k = 0; k < series[n].count; ++k, ++term) {
            if (std::fabs(term->a) < minA)
                continue;
            double arg = term->phase + term->f1 * t + term->f2 * t2 + term->f3 * t3 + term->f4 * t4;
            s += term->a * std::sin(arg);
        }
        total += s * tn;
        tn *= t;
    }
    return total;
}

void moonSpherical(double jdTt, double *lon, double *lat, double *rKm)
{
    double t = (jdTt - kJ2000) / 36525.0;
    // Longitude and latitude on the mean ecliptic of date, from the mean
    // equinox of date; distance in km.
    double w1 = kElpW1[0] + t * (kElpW1[1] + t * (kElpW1[2] + t * (kElpW1[3] + t * kElpW1[4])));
    double v = w1 + elpSum(kElpSeries[0], t) * kArcsec;
    double u = elpSum(kElpSeries[1], t) * kArcsec;
    double r = elpSum(kElpSeries[2], t);
    double x1 = r * std::cos(u) * std::cos(v);
    double x2 = r * std::cos(u) * std::sin(v);
    double x3 = r * std::sin(u);
    // Laskar's precession of the ecliptic (parameters P, Q of the ELP/MPP02
    // documentation) takes the vector to the J2000 ecliptic and equinox.
    double pw =
        (0.10180391e-4 + (0.47020439e-6 + (-0.5417367e-9 + (-0.2507948e-11 + 0.463486e-14 * t) * t) * t) * t) * t;
    double qw =
        (-0.113469002e-3 + (0.12372674e-6 + (0.12654170e-8 + (-0.1371808e-11 - 0.320334e-14 * t) * t) * t) * t) * t;
    double ra = 2.0 * std::sqrt(1.0 - pw * pw - qw * qw);
    double pwqw = 2.0 * pw * qw;
    double pw2 = 1.0 - 2.0 * pw * pw;
    double qw2 = 1.0 - 2.0 * qw * qw;
    double pwra = pw * ra;
    double qwra = qw * ra;
    double x = pw2 * x1 + pwqw * x2 + pwra * x3;
    double y = pwqw * x1 + qw2 * x2 - qwra * x3;
    double z = -pwra * x1 + qwra * x2 + (pw2 + qw2 - 1.0) * x3;
    *lon = normAngle(std::atan2(y, x));
    *lat = std::atan2(z, std::sqrt(x * x + y * y));
    *rKm = std::sqrt(x * x + y * y + z * z);
}

} // namespace p404
