// Sky brightness, extinction and naked-eye limiting magnitude: Schaefer's
// model (Sky & Telescope, May 1998; moonlight scattering after Krisciunas
// and Schaefer 1991), evaluated per photometric band U, B, V, R, I.
#include <cmath>

#include "p404_internal.h"
#include "plan404.h"

namespace p404 {

namespace {

// Per band: wavelength (micrometres), zero point of the brightness unit
// (magnitude), ozone and water-vapour extinction coefficients, dark-sky
// brightness at the zenith, colour of the Moon (band - V) and magnitude of
// the Sun.
const double kWave[5] = {0.365, 0.44, 0.55, 0.70, 0.90};
const double kZero[5] = {-10.93, -10.45, -11.05, -11.90, -12.70};
const double kOzone[5] = {0.000, 0.000, 0.031, 0.008, 0.000};
const double kWater[5] = {0.074, 0.045, 0.031, 0.020, 0.015};
const double kNight[5] = {8.0e-14, 7.0e-14, 1.0e-13, 1.0e-13, 3.0e-13};
const double kMoonColour[5] = {1.36, 0.91, 0.00, -0.76, -1.17};
const double kSunMag[5] = {-25.96, -26.09, -26.74, -27.26, -27.55};
const int kV = 2;

// Twilight: the sky fades by one magnitude per degree of solar depression
// (Schaefer's log-linear twilight). The zero point places the V-band zenith
// at about 14 mag per square arcsecond when the Sun is 6 degrees down.
const double kTwilightZero = 17.2;

// Zenith distance in degrees of a direction, held at the horizon (the
// model has no meaning for directions below it).
double zenithDeg(double zenithRad)
{
    double z = zenithRad / kDeg;
    if (!(z > 0.0))
        z = 0.0;
    if (z > 90.0)
        z = 90.0;
    return z;
}

// Relative air mass of the sky brightness terms (Schaefer's formula);
// 40 at the horizon.
double airmass(double zDeg)
{
    double c = std::cos(zDeg * kDeg);
    return 1.0 / (c + 0.025 * std::exp(-11.0 * c));
}

// Scattering function of moonlight and sunlight at angular distance rho
// (degrees): aureole, Mie and Rayleigh parts.
double scattering(double rhoDeg)
{
    if (rhoDeg < 0.25)
        rhoDeg = 0.25;
    double c = std::cos(rhoDeg * kDeg);
    return 6.2e7 / (rhoDeg * rhoDeg) + std::pow(10.0, 6.15 - rhoDeg / 40.0) + std::pow(10.0, 5.36) * (1.06 + c * c);
}

double totalK(const Plan404SkyRecord *r, int b)
{
    return r->kRayleigh[b] + r->kAerosol[b] + r->kOzone[b] + r->kWater[b];
}

// Sky brightness in band b for the direction of the record.
double bandBrightness(const Plan404SkyRecord *r, int b)
{
    double z = zenithDeg(r->zenith);
    double x = airmass(z);
    double k = totalK(r, b);
    double through = std::pow(10.0, -0.4 * k * x); // light of the sky point reaching us
    double scatter = 1.0 - through;                // share of light scattered along the line
    // Night sky: airglow and zodiacal light, brighter towards the horizon.
    double s = std::sin(z * kDeg);
    double night = r->nightSky[b] * (0.4 + 0.6 / std::sqrt(1.0 - 0.96 * s * s)) * through;
    // Moonlight, only while the Moon is up.
    double moon = 0.0;
    if (r->moonZenith < kPi / 2.0) {
        double rho = r->moonDistance / kDeg;
        moon = std::pow(10.0, -0.4 * (r->moonMagnitude[b] - kZero[b] + 43.27)) * r->moonDimming[b] * scattering(rho) *
               scatter;
    }
    // Twilight: held at its sunset value while the Sun is up.
    double sunAlt = 90.0 - r->sunZenith / kDeg;
    double h = sunAlt < 0.0 ? sunAlt : 0.0;
    double rs = r->sunDistance / kDeg;
    if (rs < 0.25)
        rs = 0.25;
    double twilight = 0.0;
    if (h > -30.0) {
        double zk = k > 0.0 ? z / (360.0 * k) : 0.0;
        twilight = std::pow(10.0, -0.4 * (kSunMag[b] - kSunMag[kV] + kTwilightZero - h - zk)) * (100.0 / rs) * scatter;
    }
    // Daylight while the Sun is up; the brighter of daylight and twilight
    // makes the sky brighten continuously through sunrise.
    double day = 0.0;
    if (sunAlt > 0.0) {
        day = std::pow(10.0, -0.4 * (kSunMag[b] - kZero[b] + 43.27)) * r->sunDimming[b] * scattering(rs) * scatter;
    }
    return night + moon + (day > twilight ? day : twilight);
}

// Extinction in magnitudes in band b towards zenith distance z (degrees),
// with the air masses of each absorber.
double bandExtinction(const Plan404SkyRecord *r, int b, double z)
{
    double c = std::cos(z * kDeg);
    double xg = 1.0 / (c + 0.0286 * std::exp(-10.5 * c));
    double xa = 1.0 / (c + 0.0123 * std::exp(-24.5 * c));
    double so = std::sin(z * kDeg) / (1.0 + 20.0 / 6378.0);
    double xo = 1.0 / std::sqrt(1.0 - so * so);
    return r->kRayleigh[b] * xg + r->kAerosol[b] * xa + r->kOzone[b] * xo + r->kWater[b] * xg;
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

} // namespace

// Extinction coefficients, Moon magnitudes, night-sky level and the
// dimming of the Sun's and the Moon's light, from the observing conditions.
void skyPrepare(Plan404SkyRecord *r)
{
    double height = finiteOr(r->height, 0.0);
    if (height < -500.0)
        height = -500.0;
    if (height > 10000.0)
        height = 10000.0;
    double lat = finiteOr(r->latitude, 0.0);
    double temp = finiteOr(r->temperature, 15.0);
    if (temp < -60.0)
        temp = -60.0;
    if (temp > 60.0)
        temp = 60.0;
    // The aerosol term has log(humidity / 100) in a denominator: keep the
    // humidity strictly between 0 and 100 percent.
    double rh = finiteOr(r->humidity, 40.0);
    if (rh < 1.0)
        rh = 1.0;
    if (rh > 99.0)
        rh = 99.0;
    double year = finiteOr(r->year, 2000.0);
    double month = finiteOr(r->month, 0.0);
    // The Sun's right ascension by month (0 in March) carries the seasons
    // of aerosol and ozone.
    double sunRa = (month + 1.0 - 3.0) * 30.0 * kDeg;
    double hemisphere = lat > 0.0 ? 1.0 : (lat < 0.0 ? -1.0 : 0.0);
    double elong = finiteOr(r->moonElongation, 0.0) / kDeg;
    double phase = 180.0 - std::fabs(std::remainder(elong, 360.0)); // 0 at full Moon
    double moonZ = zenithDeg(finiteOr(r->moonZenith, kPi));
    double sunZ = zenithDeg(finiteOr(r->sunZenith, kPi));
    double solarCycle = 1.0 + 0.3 * std::cos(kTwoPi * (year - 1992.0) / 11.0);
    for (int b = 0; b < 5; ++b) {
        double w = kWave[b] / 0.55;
        r->kRayleigh[b] = 0.1066 * std::exp(-height / 8200.0) * std::pow(w, -4.0);
        r->kAerosol[b] = 0.1 * std::pow(w, -1.3) * std::exp(-height / 1500.0) *
                         std::pow(1.0 - 0.32 / std::log(rh / 100.0), 1.33) *
                         (1.0 + 0.33 * hemisphere * std::sin(sunRa));
        r->kOzone[b] = kOzone[b] * (3.0 + 0.4 * (lat * std::cos(sunRa) - std::cos(3.0 * lat))) / 3.0;
        r->kWater[b] = kWater[b] * 0.94 * (rh / 100.0) * std::exp(temp / 15.0) * std::exp(-height / 8200.0);
        double k = totalK(r, b);
        r->moonMagnitude[b] = -12.73 + 0.026 * phase + 4.0e-9 * std::pow(phase, 4.0) + kMoonColour[b];
        r->nightSky[b] = kNight[b] * solarCycle;
        r->moonDimming[b] = std::pow(10.0, -0.4 * k * airmass(moonZ));
        r->sunDimming[b] = std::pow(10.0, -0.4 * k * airmass(sunZ));
        r->extinction[b] = 0.0;
        r->brightness[b] = 0.0;
    }
    r->limitingMag = 0.0;
}

// Band brightnesses of the masked bands for the record's direction.
void skyBrightness(Plan404SkyRecord *r)
{
    for (int b = 0; b < 5; ++b)
        r->brightness[b] = (r->bandMask & (1 << b)) ? bandBrightness(r, b) : 0.0;
}

void skyExtinction(Plan404SkyRecord *r)
{
    double z = zenithDeg(r->zenith);
    for (int b = 0; b < 5; ++b)
        r->extinction[b] = bandExtinction(r, b, z);
}

// Schaefer's threshold of the eye for a point source against a background
// of the V-band brightness, less the extinction towards it.
double skyLimitingMag(Plan404SkyRecord *r)
{
    double bv = (r->bandMask & (1 << kV)) ? r->brightness[kV] : bandBrightness(r, kV);
    double nl = bv / 1.11e-15; // nanolamberts
    if (!(nl > 0.0))
        nl = 0.0;
    double c1, c2;
    if (nl > 1500.0) {
        c1 = 4.4e-9;
        c2 = 1.26e-4;
    } else {
        c1 = 1.58e-10;
        c2 = 0.0126;
    }
    double root = 1.0 + std::sqrt(c2 * nl);
    double threshold = c1 * root * root;
    double m = -16.57 - 2.5 * std::log10(threshold) - r->extinction[kV];
    r->limitingMag = finiteOr(m, 0.0);
    return r->limitingMag;
}

} // namespace p404
