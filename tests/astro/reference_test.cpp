// The astronomy chains against outside references (fixtures/, made by
// make_fixtures.sh): apparent topocentric places and rise, transit and set
// times on the program's own simplifications (J2000 places, mean sidereal
// time of date), the true of-date events, the planetary moons, the Kepler
// orbits and eclipse shadows.
#include <gtest/gtest.h>

#include <map>

#include "astro_fixture.h"
#include "astro_riseset.h"

using namespace astrotest;

namespace {

// Sidereal time of the reference, keyed by the Julian day (UT) rounded to
// a tenth of a second: the apparent value turned into the mean one with
// the reference's nutation in longitude and true obliquity.
struct SiderealTable {
    std::map<long long, double> meanDeg;

    static long long key(double jd) { return llround(jd * 864000.0); }

    bool load()
    {
        for (const Block &b : readBlocks("sidereal.txt")) {
            double jd = 0, st = 0, dpsi = 0;
            for (const std::string &line : b.lines) {
                Row row;
                if (!parseRow(line, &row) || row.values.size() < 3)
                    continue;
                if (row.name == "Sidereal Time") {
                    jd = row.values[0];
                    st = row.values[1];
                } else if (row.name == "Nutation") {
                    dpsi = row.values[1];
                } else if (row.name == "Ecl. Obl." && row.values[0] == jd) {
                    meanDeg[key(jd)] = st - dpsi * cos(row.values[1] * kDeg);
                }
            }
        }
        return !meanDeg.empty();
    }

    bool find(double jd, double *deg) const
    {
        auto it = meanDeg.find(key(jd));
        if (it == meanDeg.end())
            return false;
        *deg = it->second;
        return true;
    }
};

// Altitude and azimuth (radians) of a reference place.
void referenceHorizontal(double latDeg, double hourAngleDeg, double decDeg, double *alt, double *az)
{
    double phi = latDeg * kDeg, h = hourAngleDeg * kDeg, dec = decDeg * kDeg;
    *alt = asin(sin(phi) * sin(dec) + cos(phi) * cos(dec) * cos(h));
    *az = atan2(-cos(dec) * sin(h), sin(dec) * cos(phi) - cos(dec) * cos(h) * sin(phi));
}

// Angle between two horizontal directions, arcminutes.
double horizontalSeparationArcmin(double alt1, double az1, double alt2, double az2)
{
    double c = sin(alt1) * sin(alt2) + cos(alt1) * cos(alt2) * cos(az1 - az2);
    double s = acos(c > 1.0 ? 1.0 : c);
    if (s < 1e-4) {
        double da = remainder(az1 - az2, 2.0 * kPi) * cos(0.5 * (alt1 + alt2));
        s = sqrt((alt1 - alt2) * (alt1 - alt2) + da * da);
    }
    return s / kDeg * 60.0;
}

int bodyIndexOf(const std::string &name)
{
    static const char *kNames[] = {"Mercury", "Venus",  "Sun",     "Mars", "Jupiter",
                                   "Saturn",  "Uranus", "Neptune", "",     "Moon"};
    for (int i = 0; i < 10; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

} // namespace

// Topocentric altitude and azimuth of the Sun, the Moon and the planets at
// six places, six dates 1950-2050 and three times a day, against the
// reference's J2000 places and mean sidereal time of date.
TEST(AstroReference, J2000AltitudeAzimuth)
{
    SiderealTable st;
    ASSERT_TRUE(st.load()) << "fixture sidereal.txt missing";
    SolarSystem sys;
    std::map<std::string, Stats> errors;
    int rows = 0;
    for (const Block &b : readBlocks("j2000_planets.txt")) {
        Place place = parsePlace(b.arg("topo"));
        for (const std::string &line : b.lines) {
            Row row;
            if (!parseRow(line, &row) || row.values.size() < 4)
                continue;
            int index = bodyIndexOf(row.name);
            ASSERT_GE(index, 0) << row.name;
            double jd = row.values[0], gmst;
            ASSERT_TRUE(st.find(jd, &gmst)) << "no sidereal time for " << jd;
            double refAlt, refAz;
            referenceHorizontal(place.latDeg, gmst + place.lonDeg - row.values[1], row.values[2], &refAlt, &refAz);
            double az = NAN, alt = NAN;
            orbit_HorizontalPosition(&sys.body[index], sys.earth(), dayOf(jd), place.lonDeg * kDeg, place.latDeg * kDeg,
                                     place.height, &az, &alt, nullptr);
            char what[96];
            snprintf(what, sizeof what, "JD %.3f at %.1f,%.1f", jd, place.lonDeg, place.latDeg);
            errors[row.name].add(horizontalSeparationArcmin(alt, az, refAlt, refAz), what);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 6 * 6 * 3 * 9);
    for (auto &e : errors) {
        report(("J2000 alt/az " + e.first).c_str(), "arcmin", e.second);
        EXPECT_EQ(e.second.nonFinite, 0) << e.first;
        EXPECT_LT(e.second.max, 1.0) << e.first << ": arcminutes";
    }
}

namespace {

// The reference's events of one body on one day, from its ten-minute
// samples: threshold crossings (cubic interpolation of the altitude) and
// upper meridian passages with the altitude there.
struct DayEvents {
    std::vector<double> rises, sets;          // hours
    std::vector<double> transits, transitAlt; // hours, rad
};

DayEvents eventsFromSamples(const std::vector<double> &hours, const std::vector<double> &alt,
                            const std::vector<double> &hourAngle, double h0)
{
    DayEvents ev;
    const size_t n = hours.size();
    auto interp = [&](size_t i, double t) {
        // Lagrange through four samples around interval i.
        size_t s = i == 0 ? 0 : (i + 2 >= n ? n - 4 : i - 1);
        double v = 0.0;
        for (size_t j = s; j < s + 4; ++j) {
            double w = 1.0;
            for (size_t k = s; k < s + 4; ++k)
                if (k != j)
                    w *= (t - hours[k]) / (hours[j] - hours[k]);
            v += w * alt[j];
        }
        return v;
    };
    for (size_t i = 0; i + 1 < n; ++i) {
        double y0 = alt[i] - h0, y1 = alt[i + 1] - h0;
        if (y0 * y1 < 0.0) {
            double lo = hours[i], hi = hours[i + 1];
            for (int k = 0; k < 40; ++k) {
                double mid = 0.5 * (lo + hi);
                if ((interp(i, mid) - h0) * y0 > 0.0)
                    lo = mid;
                else
                    hi = mid;
            }
            (y1 > 0.0 ? ev.rises : ev.sets).push_back(0.5 * (lo + hi));
        }
        double s0 = hourAngle[i], s1 = hourAngle[i + 1];
        if (s0 < 0.0 && s1 >= 0.0 && s1 - s0 < 90.0) {
            double f = -s0 / (s1 - s0);
            double t = hours[i] + f * (hours[i + 1] - hours[i]);
            ev.transits.push_back(t);
            ev.transitAlt.push_back(interp(i, t));
        }
    }
    return ev;
}

struct EventStats {
    Stats rise, set, transit;
    int failures = 0; // events off by more than their tolerance, or on one side only
    std::vector<std::string> problems;
};

// Compares our events of one day with the reference's, each within tol
// minutes. The program reports the last rise and the last set of the day,
// and a transit only with the body above the threshold and the culmination
// inside 1..24 h; with checkAllTransits every reference culmination well
// above the threshold inside 1.5..22.5 h must be reported.
void compareDay(const DayEvents &ref, double rise, double set, double transit, double h0, double tol,
                bool checkAllTransits, const std::string &what, EventStats *out)
{
    auto fail = [&](const std::string &text) {
        ++out->failures;
        out->problems.push_back(what + ": " + text);
    };
    auto compare = [&](double ours, double theirs, Stats *stats, const char *kind) {
        double error = (ours - theirs) * 60.0;
        stats->add(error, what);
        if (!(fabs(error) <= tol))
            fail(std::string(kind) + " " + std::to_string(ours) + " h, reference " + std::to_string(theirs) +
                 " h, tolerance " + std::to_string(tol) + " min");
        if (getenv("ASTRO_VERBOSE"))
            printf("  %-28s %-7s ours %8.4f h  reference %8.4f h  %+6.2f min\n", what.c_str(), kind, ours, theirs,
                   error);
    };
    auto check = [&](const std::vector<double> &list, double ours, Stats *stats, const char *kind) {
        if (list.empty()) {
            if (ours != -1.0)
                fail(std::string(kind) + " at " + std::to_string(ours) + " h, reference has none");
        } else if (ours < 0.0) {
            fail(std::string("no ") + kind + ", reference " + std::to_string(list.back()) + " h");
        } else {
            compare(ours, list.back(), stats, kind);
        }
    };
    check(ref.rises, rise, &out->rise, "rise");
    check(ref.sets, set, &out->set, "set");

    double nearest = 1e9;
    for (size_t i = 0; i < ref.transits.size(); ++i) {
        if (fabs(ref.transits[i] - transit) < fabs(nearest - transit))
            nearest = ref.transits[i];
        bool expected =
            checkAllTransits && ref.transitAlt[i] > h0 + 1.0 * kDeg && ref.transits[i] > 1.5 && ref.transits[i] < 22.5;
        if (expected && transit < 0.0)
            fail("no transit, reference " + std::to_string(ref.transits[i]) + " h");
    }
    if (transit >= 0.0) {
        if (nearest > 1e8)
            fail("transit at " + std::to_string(transit) + " h, reference has none");
        else
            compare(transit, nearest, &out->transit, "transit");
    }
}

void reportEvents(const char *name, const EventStats &e)
{
    report((std::string(name) + " rise").c_str(), "min", e.rise);
    report((std::string(name) + " set").c_str(), "min", e.set);
    report((std::string(name) + " transit").c_str(), "min", e.transit);
    printf("[ measured ] %s: %d events outside their tolerance or unmatched\n", name, e.failures);
    for (const std::string &p : e.problems)
        printf("             %s\n", p.c_str());
}

} // namespace

// Rise, transit and set of the Sun and the Moon at six places on six dates
// 1950-2050 against the reference's J2000 topocentric places sampled every
// ten minutes, with the same thresholds and the mean sidereal time of date.
TEST(AstroReference, J2000RiseTransitSet)
{
    SiderealTable st;
    ASSERT_TRUE(st.load()) << "fixture sidereal.txt missing";
    SolarSystem sys;
    EventStats sun, moon;
    int days = 0;
    for (const Block &b : readBlocks("j2000_sunmoon.txt")) {
        Place place = parsePlace(b.arg("topo"));
        double jd0 = dateJd(b.arg("b"));
        struct Series {
            std::vector<double> hours, alt, hourAngle;
        } series[2];
        for (const std::string &line : b.lines) {
            Row row;
            if (!parseRow(line, &row) || row.values.size() < 4)
                continue;
            Series &s = series[row.name == "Moon" ? 1 : 0];
            double gmst;
            ASSERT_TRUE(st.find(row.values[0], &gmst)) << row.values[0];
            double ha = angleDiffDeg(gmst + place.lonDeg - row.values[1], 0.0);
            double alt, az;
            referenceHorizontal(place.latDeg, ha, row.values[2], &alt, &az);
            s.hours.push_back((row.values[0] - jd0) * 24.0);
            s.alt.push_back(alt);
            s.hourAngle.push_back(ha);
        }
        ASSERT_EQ(series[0].hours.size(), 145u) << b.command;
        ASSERT_EQ(series[1].hours.size(), 145u) << b.command;
        char what[96];
        snprintf(what, sizeof what, "%s at %.1f,%.1f", b.arg("b").c_str(), place.lonDeg, place.latDeg);
        for (int k = 0; k < 2; ++k) {
            double h0 = (k == 0 ? ASTRO_H0_SUN : ASTRO_H0_MOON) * kDeg;
            DayEvents ref = eventsFromSamples(series[k].hours, series[k].alt, series[k].hourAngle, h0);
            const OrbitElements *body = &sys.body[k == 0 ? SolarSystem::EARTH : SolarSystem::MOON];
            double rise, set, transit, minAlt, maxAlt;
            orbit_RiseTransitSet(body, sys.earth(), dayOf(jd0), place.lonDeg * kDeg, place.latDeg * kDeg, place.height,
                                 h0 / kDeg, &rise, &set, &transit, &minAlt, &maxAlt);
            compareDay(ref, rise, set, transit, h0, 1.0, true, what, k == 0 ? &sun : &moon);
        }
        ++days;
    }
    EXPECT_EQ(days, 36);
    reportEvents("J2000 Sun", sun);
    reportEvents("J2000 Moon", moon);
    for (const EventStats *e : {&sun, &moon}) {
        EXPECT_EQ(e->failures, 0) << "events off by more than 1 minute or unmatched";
        EXPECT_EQ(e->rise.nonFinite + e->set.nonFinite + e->transit.nonFinite, 0);
        EXPECT_GE(e->rise.n + e->set.n, 60) << "events compared";
    }
}

namespace {

// Events of one swetest -rise or -metr block that fall on its start day:
// "rise"/"set" or "mtransit" entries with a date and a time.
void swetestEvents(const Block &b, const char *kind, std::vector<double> *out)
{
    std::string date = b.arg("b");
    std::vector<std::string> d = split(date, ".");
    char want[16];
    snprintf(want, sizeof want, "%d.%02d.%s", atoi(d[0].c_str()), atoi(d[1].c_str()), d[2].c_str());
    for (const std::string &line : b.lines) {
        std::vector<std::string> t = split(line);
        for (size_t i = 0; i + 2 < t.size(); ++i)
            if (t[i] == kind && t[i + 1] == want)
                out->push_back(clockHours(t[i + 2]));
    }
}

} // namespace

// The true of-date rise (upper limb, standard refraction), upper transit
// and set of the Sun and the Moon from the reference, 1950-2050: the J2000
// simplification moves the events by the precession since 2000.
TEST(AstroReference, OfDateRiseTransitSet)
{
    SolarSystem sys;
    std::vector<Block> blocks = readBlocks("ofdate_riseset.txt");
    ASSERT_EQ(blocks.size(), 6u * 6u * 4u) << "fixture ofdate_riseset.txt missing or incomplete";
    EventStats stats[2];
    for (size_t i = 0; i + 1 < blocks.size(); i += 2) {
        const Block &riseBlock = blocks[i];
        const Block &transitBlock = blocks[i + 1];
        Place place = parsePlace(riseBlock.arg("geopos"));
        double jd0 = dateJd(riseBlock.arg("b"));
        int k = riseBlock.arg("p") == "1" ? 1 : 0;
        DayEvents ref;
        swetestEvents(riseBlock, "rise", &ref.rises);
        swetestEvents(riseBlock, "set", &ref.sets);
        swetestEvents(transitBlock, "mtransit", &ref.transits);
        double h0 = (k == 0 ? ASTRO_H0_SUN : ASTRO_H0_MOON) * kDeg;
        const OrbitElements *body = &sys.body[k == 0 ? SolarSystem::EARTH : SolarSystem::MOON];
        double rise, set, transit, minAlt, maxAlt;
        orbit_RiseTransitSet(body, sys.earth(), dayOf(jd0), place.lonDeg * kDeg, place.latDeg * kDeg, place.height,
                             h0 / kDeg, &rise, &set, &transit, &minAlt, &maxAlt);
        // Within 0.5 minute at 2000; the precession that the J2000 places
        // leave out adds about 0.1 minute a year (hour angle and
        // declination), twice that at 69.6 degrees of latitude.
        double years = fabs((jd0 - 2451545.0) / 365.25);
        double tol = (0.5 + 0.1 * years) * (fabs(place.latDeg) > 60.0 ? 2.0 : 1.0);
        char what[96];
        snprintf(what, sizeof what, "%s at %.1f,%.1f", riseBlock.arg("b").c_str(), place.lonDeg, place.latDeg);
        compareDay(ref, rise, set, transit, h0, tol, false, what, &stats[k]);
    }
    reportEvents("of date Sun", stats[0]);
    reportEvents("of date Moon", stats[1]);
    for (const EventStats &e : stats) {
        EXPECT_EQ(e.failures, 0) << "events outside their tolerance or unmatched";
        EXPECT_EQ(e.rise.nonFinite + e.set.nonFinite + e.transit.nonFinite, 0);
    }
}

namespace {

struct MoonCase {
    const char *name;
    int index;
    double tolerance; // parent radii on the sky, just above the measured error; 0: distance only
};

} // namespace

// Every planetary moon seen from the Earth lands where the reference puts
// it relative to its planet: its theory's vector through the fixed factor
// and the parent's radius, added to the planet's whole heliocentric
// position, with the Earth's position taken away. The moons of Mars, whose
// theory in plan404 is still being fitted, are checked on their distance
// from the planet only.
TEST(AstroReference, PlanetaryMoonsFromTheEarth)
{
    static const MoonCase kMoons[] = {{"Io", SolarSystem::IO, 0.05},
                                      {"Europa", SolarSystem::EUROPA, 0.05},
                                      {"Ganymede", SolarSystem::GANYMEDE, 0.05},
                                      {"Callisto", SolarSystem::CALLISTO, 0.05},
                                      {"Mimas", SolarSystem::MIMAS, 0.06},
                                      {"Enceladus", SolarSystem::ENCELADUS, 0.06},
                                      {"Tethys", SolarSystem::TETHYS, 0.06},
                                      {"Dione", SolarSystem::DIONE, 0.06},
                                      {"Rhea", SolarSystem::RHEA, 0.06},
                                      {"Titan", SolarSystem::TITAN, 0.06},
                                      {"Hyperion", SolarSystem::HYPERION, 0.25},
                                      {"Iapetus", SolarSystem::IAPETUS, 0.2},
                                      {"Phobos", SolarSystem::PHOBOS, 0},
                                      {"Deimos", SolarSystem::DEIMOS, 0}};
    SolarSystem sys;
    std::map<std::string, Stats> sky, distance;
    int rows = 0;
    const double lightDaysPerAu = 499.00478384 / 86400.0;
    for (const Block &b : readBlocks("moons.txt")) {
        for (const std::string &line : b.lines) {
            Row row;
            if (!parseRow(line, &row) || row.values.size() != 10)
                continue;
            const MoonCase *mc = nullptr;
            for (const MoonCase &c : kMoons)
                if (row.name == c.name)
                    mc = &c;
            ASSERT_NE(mc, nullptr) << row.name;
            const OrbitElements *moon = &sys.body[mc->index];
            const double *v = row.values.data();
            const double delta = v[5], radius = v[6], x = v[7], y = v[8], z = v[9];
            // The reference takes the system at the time its light left it.
            double d = dayOf(v[0] - delta * lightDaysPerAu);
            char what[64];
            snprintf(what, sizeof what, "JD %.2f", v[0]);
            if (mc->tolerance > 0.0) {
                double hm, dm, distM, hp, dp, distP;
                orbit_ApparentGeocentric(moon, sys.earth(), 0.0, 0.0, d, &hm, &dm, &distM);
                orbit_ApparentGeocentric(moon->parent, sys.earth(), 0.0, 0.0, d, &hp, &dp, &distP);
                // Angles on the sky turned into planet radii at the moon's
                // own distance (the reference's offsets have no perspective).
                double k = distM / (radius * delta);
                double east = remainder(hp - hm, 2.0 * kPi) * cos(dp) * k;
                double north = (dm - dp) * k;
                sky[row.name].add(hypot(east - x, north + y), what);
            } else {
                double m[3], p[3];
                orbit_HeliocentricXYZ(moon, d, &m[0], &m[1], &m[2]);
                orbit_HeliocentricXYZ(moon->parent, d, &p[0], &p[1], &p[2]);
                double ours =
                    sqrt((m[0] - p[0]) * (m[0] - p[0]) + (m[1] - p[1]) * (m[1] - p[1]) + (m[2] - p[2]) * (m[2] - p[2]));
                double theirs = sqrt(x * x + y * y + z * z) * radius * delta;
                distance[row.name].add(ours / theirs - 1.0, what);
            }
            ++rows;
        }
    }
    EXPECT_EQ(rows, 10 * 14);
    for (const MoonCase &c : kMoons) {
        if (c.tolerance > 0.0) {
            const Stats &s = sky[c.name];
            report((std::string("sky offset ") + c.name).c_str(), "radii", s);
            EXPECT_EQ(s.n, 10) << c.name;
            EXPECT_LT(s.max, c.tolerance) << c.name << ": parent radii";
        } else {
            const Stats &s = distance[c.name];
            report((std::string("distance from planet ") + c.name).c_str(), "relative", s);
            EXPECT_EQ(s.n, 10) << c.name;
            EXPECT_LT(s.max, 0.005) << c.name << ": relative distance";
        }
    }
}

namespace {

// Julian day of an XEphem date "m/d.dd/yyyy".
double xephemJd(const std::string &text)
{
    std::vector<std::string> p = split(text, "/");
    double day = atof(p[1].c_str());
    return astro_JulianDay(atoi(p[2].c_str()), atoi(p[0].c_str()), (int)floor(day), day - floor(day));
}

// Our elements for an XEphem line of the elliptic (mean anomaly at an
// epoch), parabolic or hyperbolic (perihelion) form.
bool elementsFromXephem(const std::string &line, OrbitElements *e)
{
    std::vector<std::string> f = split(line, ",");
    orbit_Construct(e);
    e->scale = 1.0;
    auto num = [&](size_t i) { return atof(f[i].c_str()); };
    if (f.size() >= 11 && f[1] == "e") {
        orbit_SetMeanElements(e, f[0].c_str(), num(3) * kDeg, num(2) * kDeg, num(4) * kDeg, num(5), num(7),
                              num(8) * kDeg, dayOf(xephemJd(f[9])), 1.0, 0.0, 0);
        return true;
    }
    if (f.size() >= 8 && f[1] == "p") {
        orbit_SetPerihelionElements(e, f[0].c_str(), num(6) * kDeg, num(3) * kDeg, num(4) * kDeg, num(5), 1.0,
                                    dayOf(xephemJd(f[2])), 0.0, 1.0);
        return true;
    }
    if (f.size() >= 9 && f[1] == "h") {
        orbit_SetPerihelionElements(e, f[0].c_str(), num(4) * kDeg, num(3) * kDeg, num(5) * kDeg, num(7), num(6),
                                    dayOf(xephemJd(f[2])), 0.0, 1.0);
        return true;
    }
    return false;
}

// Our place against each row of an ephem orbit table (kepler.txt,
// kepler_far.txt): the separation (arcsec) and the relative distance of
// every row, gathered by orbit; returns the number of rows.
int compareOrbitTable(const char *file, std::map<std::string, Stats> *angle, std::map<std::string, Stats> *dist)
{
    std::map<std::string, OrbitElements> orbits;
    int rows = 0;
    for (const Block &b : readBlocks(file)) {
        for (const std::string &line : b.lines) {
            std::vector<std::string> t = split(line);
            if (t.size() >= 3 && t[0] == "#" && t[2].find(',') != std::string::npos) {
                // "# name xephem-line"; the line itself may hold blanks.
                std::string xephem = line.substr(line.find(t[2]));
                EXPECT_TRUE(elementsFromXephem(xephem, &orbits[t[1]])) << line;
                continue;
            }
            if (t.size() < 6 || t[0] == "#")
                continue;
            EXPECT_TRUE(orbits.count(t[0])) << line;
            double jd = atof(t[1].c_str());
            // The reference's place is one light time (for its distance
            // from the Earth) before the date, and it reads the date as UT
            // but the elements' epochs as TT: its orbits run delta T ahead
            // of ours (63.8 s in 2000; the far table gives it per row).
            double lightTime = atof(t[5].c_str()) * 499.00478384 / 86400.0;
            double deltaT = (t.size() >= 7 ? atof(t[6].c_str()) : 63.8) / 86400.0;
            double lon, lat, r;
            orbit_Position(&orbits[t[0]], dayOf(jd - lightTime + deltaT), &lon, &lat, &r);
            double refLon = atof(t[2].c_str()) * kDeg, refLat = atof(t[3].c_str()) * kDeg;
            double refR = atof(t[4].c_str());
            char what[32];
            snprintf(what, sizeof what, "JD %.1f", jd);
            (*angle)[t[0]].add(astro_AngularSeparation(lon, lat, refLon, refLat) / kDeg * 3600.0, what);
            (*dist)[t[0]].add(r / refR - 1.0, what);
            ++rows;
        }
    }
    return rows;
}

// Reports one orbit's measured differences from its reference and checks
// them: at least minRows rows, none of them non-finite, every difference
// below its tolerance.
void expectOrbitWithin(const std::string &name, const Stats &angle, const Stats &dist, int minRows, double arcsec,
                       double relative)
{
    report((name + " direction").c_str(), "arcsec", angle);
    report((name + " distance").c_str(), "relative", dist);
    EXPECT_GE(angle.n, minRows) << name;
    EXPECT_EQ(angle.nonFinite + dist.nonFinite, 0) << name;
    EXPECT_LT(angle.max, arcsec) << name << ": arcsec";
    EXPECT_LT(dist.max, relative) << name << ": relative distance";
}

} // namespace

// Heliocentric positions by Kepler's laws for ellipses (e 0.2, 0.9), the
// near-parabolic series (e 0.99, 1.01), the parabola and hyperbolas (e 1.2,
// 3.0), against the reference's solution of the same elements.
TEST(AstroReference, KeplerOrbits)
{
    struct Tolerance {
        const char *name;
        double arcsec, relative;
    };
    // Just above the measured differences; the reference's distances are
    // single precision. Its parabolic solution departs from Barker's
    // closed form by up to 8 arcseconds a few days from perihelion (the
    // closed form evaluated apart agrees with ours to 0.01 arcsecond), and
    // its near-parabolic one from the exact two-body solution by up to 0.56
    // arcseconds (ours keeps to the exact one: NearParabolicOrbits below).
    static const Tolerance kTol[] = {{"ellipse-0.2", 0.2, 1e-6}, {"ellipse-0.9", 0.2, 1e-6}, {"near-0.99", 0.6, 6e-6},
                                     {"parabola", 8.0, 1e-5},    {"near-1.01", 0.5, 4e-6},   {"hyper-1.2", 0.1, 1e-6},
                                     {"hyper-3.0", 0.6, 1e-6}};
    std::map<std::string, Stats> angle, dist;
    int rows = compareOrbitTable("kepler.txt", &angle, &dist);
    EXPECT_EQ(rows, 38);
    for (const Tolerance &tol : kTol)
        expectOrbitWithin(tol.name, angle[tol.name], dist[tol.name], 4, tol.arcsec, tol.relative);
}

// Comets and minor planets with J2000 elements keep to the J2000 frame of
// the stars and planets decades from their epoch (a node that moved with
// the precession of the equinoxes was 0.35 degrees off by 2025 and 1.4
// degrees by 2100). The tolerance is set by the reference: its round trip
// from the elements' equinox to that of the date and back drifts by about
// 0.018 arcseconds a year (1.8 by 2100); the exact solution of the same
// elements, computed apart, departs from it alike.
TEST(AstroReference, KeplerOrbitsDecadesFromTheirEpoch)
{
    std::map<std::string, Stats> angle, dist;
    int rows = compareOrbitTable("kepler_far.txt", &angle, &dist);
    EXPECT_EQ(rows, 9);
    for (const char *name : {"far-minor", "far-comet", "far-hyper"})
        expectOrbitWithin(name, angle[name], dist[name], 3, 2.0, 4e-7);
}

// Near-parabolic orbits (0.98 <= e <= 1.02) from 5 to 3000 days from
// perihelion against the classical Kepler equation solved at 40 digits
// (nearparabolic.txt); the one-step series they replaced was 15 arcseconds
// off at 200 days and degrees at 1000. The bounds are those of the table's
// Gauss constant against the mean motion's 2 pi / 365.2568984 days on the
// closed orbits (2e-10 apart).
TEST(AstroReference, NearParabolicOrbitsFarFromPerihelion)
{
    std::map<std::string, Stats> angle, dist;
    int rows = 0;
    for (const Block &b : readBlocks("nearparabolic.txt")) {
        for (const std::string &line : b.lines) {
            std::vector<std::string> t = split(line);
            if (t.size() != 10 || t[0] == "#")
                continue;
            auto num = [&](size_t i) { return atof(t[i].c_str()); };
            const double perihelion = 250.0;
            OrbitElements e;
            orbit_Construct(&e);
            orbit_SetPerihelionElements(&e, t[0].c_str(), num(4) * kDeg, num(3) * kDeg, num(5) * kDeg, num(1), num(2),
                                        perihelion, 0.0, 1.0);
            double lon, lat, r;
            orbit_Position(&e, perihelion + num(6), &lon, &lat, &r);
            double ref[3] = {num(7), num(8), num(9)};
            double refLon, refLat;
            double refR = sqrt(ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2]);
            astro_CartesianToSpherical(&refLon, &refLat, ref[0], ref[1], ref[2]);
            std::string what = "dt " + t[6];
            angle[t[0]].add(astro_AngularSeparation(lon, lat, refLon, refLat) / kDeg * 3600.0, what);
            dist[t[0]].add(r / refR - 1.0, what);
            ++rows;
        }
    }
    EXPECT_EQ(rows, 6 * 7);
    EXPECT_EQ(angle.size(), 6u);
    for (auto &entry : angle)
        expectOrbitWithin(entry.first, entry.second, dist[entry.first], 7, 5e-5, 3e-10);
}

// The shadow cones of the Moon and the Earth on the dates of known
// eclipses and of the new and full moons between them.
TEST(AstroReference, EclipseShadows)
{
    SolarSystem sys;
    const OrbitElements *moon = &sys.body[SolarSystem::MOON];
    struct Case {
        const char *what;
        double jd;
        bool solar; // the Moon's shadow on the Earth, else the Earth's on the Moon
        bool eclipse;
    };
    static const Case kCases[] = {
        {"total solar eclipse 2024-04-08 18:17 UT", 2460409.262, true, true},
        {"new moon 2024-05-08 03:22 UT", 2460438.640, true, false},
        {"annular solar eclipse 2023-10-14 17:59 UT", 2460232.249, true, true},
        {"total lunar eclipse 2022-11-08 10:59 UT", 2459891.958, false, true},
        {"full moon 2024-04-23 23:49 UT", 2460424.492, false, false},
        {"partial lunar eclipse 2023-10-28 20:14 UT", 2460246.343, false, true},
    };
    for (const Case &c : kCases) {
        double point[3] = {0, 0, 0}, penumbra = 0, umbra = 0;
        bool hit = c.solar ? orbit_ShadowOn(moon, sys.earth(), dayOf(c.jd), point, &penumbra, &umbra)
                           : orbit_ShadowOn(sys.earth(), moon, dayOf(c.jd), point, &penumbra, &umbra);
        EXPECT_EQ(hit, c.eclipse) << c.what;
        if (!hit)
            continue;
        const OrbitElements *receiver = c.solar ? sys.earth() : moon;
        double p[3];
        orbit_HeliocentricXYZ(receiver, dayOf(c.jd), &p[0], &p[1], &p[2]);
        double fromCentre = sqrt((point[0] - p[0]) * (point[0] - p[0]) + (point[1] - p[1]) * (point[1] - p[1]) +
                                 (point[2] - p[2]) * (point[2] - p[2]));
        if (c.solar) {
            // The shadow's axis meets the Earth: the point is on its surface.
            EXPECT_NEAR(fromCentre, receiver->radius, receiver->radius * 1e-6) << c.what;
            // Penumbra about 3500 km wide; the umbra's tip near the Earth.
            EXPECT_NEAR(penumbra, 3500.0, 300.0) << c.what;
            EXPECT_LT(fabs(umbra), 200.0) << c.what;
        } else {
            // The axis may pass beside the Moon: the point is then its centre.
            EXPECT_TRUE(fabs(fromCentre - receiver->radius) < receiver->radius * 1e-6 || fromCentre == 0.0) << c.what;
            // The Earth's shadow at the Moon: umbra about 4600 km across.
            EXPECT_NEAR(umbra, 4600.0, 400.0) << c.what;
            EXPECT_NEAR(penumbra, 8300.0, 500.0) << c.what;
        }
    }
}
