// Element lines in the published layouts, converted and read by the
// program, put comets and minor planets where the reference (python3-ephem,
// tests/astro/fixtures/kepler.txt) puts orbits of the same elements.
#include "astro_fixture.h"
#include "comet_catalogue.h"
#include "fileio.h"
#include "mpc_elements.h"
#include "mpc_lines.h"
#include "search_index.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <map>
#include <math.h>
#include <string>

namespace {

using namespace astrotest;
using namespace mpclines;

// The reference's Gauss constant, rad per day at 1 AU.
const double kGauss = 0.01720209895;

} // namespace

// Each case of the table as an element line: the elliptic orbit as a minor
// planet (its mean anomaly carried from the reference's epoch, 2000-01-01.5,
// back to the packed epoch K0011, 2000-01-01.0), the near-parabolic ellipse,
// the parabola and a hyperbola as comets. Tolerances as for the reference's
// own orbits in the astronomy tests, the first widened by the five decimals
// of the mean anomaly's column.
TEST(CometReference, ConvertedLinesAgainstTheReference)
{
    const std::string dir = tst_Scratch("comet_reference");
    const std::string cmt = dir + "/Soft00Cmt.txt", mp = dir + "/Soft00Bright.txt", out = dir + "/comets.xml";
    // Ell02,e,12.0,80.0,150.0,2.5,0,0.2,40.0,1/1.5/2000
    const double n = kGauss / pow(2.5, 1.5) / kDeg;
    MinorPlanet ell = {"A0002", 10.0, 0.15, "K0011", 40.0 - 0.5 * n, 150.0, 80.0, 12.0, 0.2, n, 2.5, "ellipse-0.2"};
    // Near099,e,45.0,110.0,300.0,50.0,0,0.99,0.0,2/10/2000: q = 0.5 at perihelion.
    Comet near = {"0099", "P", 2000, 2, 10.0, 0.5, 0.99, 300.0, 110.0, 45.0, 10.0, 4.0, "near-0.99"};
    // Para,p,1/20/2000,70.0,60.0,1.2,20.0
    Comet para = {"", "", 2000, 1, 20.0, 1.2, 1.0, 60.0, 20.0, 70.0, 10.0, 4.0, "parabola"};
    // Hyp12,h,1/25/2000,15.0,330.0,95.0,1.2,1.5
    Comet hyp = {"", "", 2000, 1, 25.0, 1.5, 1.2, 95.0, 330.0, 15.0, 10.0, 4.0, "hyper-1.2"};
    tst_WriteFile(mp, Bytes());
    std::string cometText = cometLine(near) + "\n" + cometLine(para) + "\n" + cometLine(hyp) + "\n";
    tst_WriteFile(cmt, Bytes(cometText.begin(), cometText.end()));
    std::string mpText = minorPlanetLine(ell) + "\n";
    tst_WriteFile(mp, Bytes(mpText.begin(), mpText.end()));

    index_Clear(app_SearchIndex());
    CometCatalogue *c = app_Comets();
    comets_Free(c);
    comets_Construct(c);
    ASSERT_EQ(mpc_WriteElementsFile(out.c_str(), mp.c_str(), cmt.c_str()), 0);
    fio_UseDisk();
    ASSERT_EQ(c->count, 4);
    std::map<std::string, OrbitElements *> byName;
    for (OrbitElements *e = c->head; e; e = e->next) {
        std::string name = e->name;
        name.erase(name.find_last_not_of(' ') + 1);
        byName[name] = e;
    }

    struct Tolerance {
        const char *name;
        double arcsec, relative;
    };
    static const Tolerance kTol[] = {
        {"ellipse-0.2", 0.3, 2e-6}, {"near-0.99", 0.6, 6e-6}, {"parabola", 8.0, 1e-5}, {"hyper-1.2", 0.1, 1e-6}};
    std::map<std::string, Stats> angle, dist;
    for (const Block &b : readBlocks("kepler.txt")) {
        for (const std::string &line : b.lines) {
            std::vector<std::string> t = split(line);
            if (t.size() < 6 || t[0] == "#" || !byName.count(t[0]))
                continue;
            // As in the astronomy tests: the reference's place is one light
            // time before the date and its orbits run delta T ahead.
            double jd = atof(t[1].c_str());
            double lightTime = atof(t[5].c_str()) * 499.00478384 / 86400.0;
            double lon, lat, r;
            orbit_Position(byName[t[0]], dayOf(jd - lightTime + 63.8 / 86400.0), &lon, &lat, &r);
            angle[t[0]].add(astro_AngularSeparation(lon, lat, atof(t[2].c_str()) * kDeg, atof(t[3].c_str()) * kDeg) /
                                kDeg * 3600.0,
                            t[1]);
            dist[t[0]].add(r / atof(t[4].c_str()) - 1.0, t[1]);
        }
    }
    for (const Tolerance &tol : kTol) {
        report((std::string(tol.name) + " direction").c_str(), "arcsec", angle[tol.name]);
        EXPECT_GE(angle[tol.name].n, 4) << tol.name;
        EXPECT_EQ(angle[tol.name].nonFinite + dist[tol.name].nonFinite, 0) << tol.name;
        EXPECT_LT(angle[tol.name].max, tol.arcsec) << tol.name;
        EXPECT_LT(dist[tol.name].max, tol.relative) << tol.name;
    }
    comets_Free(c);
    index_Clear(app_SearchIndex());
}
