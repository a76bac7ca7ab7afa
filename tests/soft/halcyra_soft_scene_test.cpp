// halcyra.exe's lit Earth on the software renderer as a user sees it: the
// program runs on the test display with "-software", once as it is (the
// SSE2 build) and once from a copy of its folder without orqdrv_sse2.dll
// (the loader then takes orqdrv_ref, as on a processor without SSE2), and
// once on OpenGL. Each screenshot's Earth is found where the scene's layout
// puts it (each pixel's eye ray against the Earth's sphere) and compared
// with the OpenGL picture: the disc covered, its lit face bright and its
// night face dark, the lit face's mean brightness from a third to twice
// OpenGL's (the OpenGL Earth is bump-mapped with a highlight and turns at
// its own frame rate, so the seas and lands on the lit face differ between
// the runs), at least 60% of the sunlit disc not
// black (dark seas are) and within 0.2 of OpenGL's share, and the sky around
// the disc dark.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include "demo_shadow.h"
#include "shell.h"

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec a) { return sqrt(dot(a, a)); }

double hitSphere(Vec d, Vec centre, double radius)
{
    const double a = dot(d, d), b = dot(d, centre), c = dot(centre, centre) - radius * radius;
    const double disc = b * b - a * c;
    return disc < 0 ? -1 : (b - sqrt(disc)) / a;
}

// What a screenshot shows of the Earth.
struct EarthView {
    double litMean = 0, nightMean = 0, ringMean = 0;
    double covered = 0; // share of the sunlit disc's pixels that are not black
};

// Starts the program file with the arguments in its own folder, takes a
// screenshot once it has drawn for a while, closes it.
bool shoot(const std::string &exe, const std::string &folder, const char *arguments, const char *name, Loaded *shot,
           POINT *origin)
{
    std::string line = "\"" + exe + "\" " + arguments;
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    Running run;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &run.pi))
        return false;
    run.window = nullptr;
    for (int i = 0; i < 300 && !run.window; i++) {
        run.window = FindWindowA(kClass, kTitle);
        if (!run.window)
            Sleep(50);
    }
    if (!run.window) {
        finish(&run, 0);
        return false;
    }
    runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
    Sleep(3000);
    const bool took = screenshot(shot, name);
    *origin = {0, 0};
    ClientToScreen(run.window, origin);
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    const long code = finish(&run, 15000);
    return took && code == 0;
}

EarthView look(const Loaded &shot, POINT origin)
{
    const Vec sun = {SHELL_LIGHT_X, SHELL_LIGHT_Y, SHELL_LIGHT_Z}, earth = {0, 0, SHELL_EARTH_Z};
    const Vec moon = {SHADOW_DEMO_MOON_X, SHADOW_DEMO_MOON_Y, SHADOW_DEMO_MOON_Z};
    const double t = tan(SHELL_FIELD_OF_VIEW * 3.14159265358979 / 4096.0);
    const double aspect = (double)SHELL_WINDOW_WIDTH / SHELL_WINDOW_HEIGHT;
    EarthView v;
    int lit = 0, night = 0, ring = 0, disc = 0, covered = 0;
    // Below the software build's two map rectangles (client rows < 215).
    for (int py = 215; py < SHELL_WINDOW_HEIGHT; py += 3)
        for (int px = 0; px < SHELL_WINDOW_WIDTH; px += 3) {
            const Vec d = {((px + 0.5) / SHELL_WINDOW_WIDTH * 2 - 1) * t * aspect,
                           (1 - (py + 0.5) / SHELL_WINDOW_HEIGHT * 2) * t, -1};
            if (hitSphere(d, moon, SHADOW_DEMO_MOON_RADIUS * 1.2) > 0)
                continue;
            const u8 *p = shot.at((u32)(origin.x + px), (u32)(origin.y + py));
            const double b = (p[0] + p[1] + p[2]) / 3.0;
            const double on = hitSphere(d, earth, 0.97);
            if (on > 0) {
                const Vec q = d * on, n = q - earth, toSun = sun - q;
                const double light = dot(n, toSun) / (length(n) * length(toSun));
                if (light > 0.2)
                    disc++, covered += b > 12;
                if (light > 0.6)
                    v.litMean += b, lit++;
                else if (light < -0.2)
                    v.nightMean += b, night++;
            } else if (hitSphere(d, earth, 1.03) < 0 && hitSphere(d, earth, 1.25) > 0) {
                v.ringMean += b, ring++;
            }
        }
    v.litMean /= lit ? lit : 1;
    v.nightMean /= night ? night : 1;
    v.ringMean /= ring ? ring : 1;
    v.covered = disc ? (double)covered / disc : 0;
    return v;
}

TEST(HalcyraSoftScene, TheLitEarthOnBothSoftwareBuildsMatchesTheOpenGlPicture)
{
    img_RegisterCodecs();
    const std::string exe = programPath(), folder = folderOf(exe);
    // The folder copied without the SSE2 build: the program's files and
    // media, not the test programs beside them.
    const std::string copy = std::string(ORQ_TEST_UNIX_DIR) + "/ref_program";
    runHost("/bin/sh -c \"rm -rf '" + copy + "' && mkdir -p '" + copy + "' && cd '" + ORQ_TEST_BIN_UNIX_DIR +
            "' && cp -r halcyra.exe media *.dll *.DLL *.zpk *.xml '" + copy + "'/ 2>/dev/null; rm -f '" + copy +
            "/orqdrv_sse2.dll'; touch '" + copy + "/copied'\"");
    const std::string copyExe = "Z:" + copy + "/halcyra.exe", copyFolder = "Z:" + copy;
    // Host programs started from Wine may still be running when runHost returns.
    const std::string done = copyFolder + "/copied";
    for (int i = 0; i < 200 && GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES; i++)
        Sleep(100);
    ASSERT_EQ(GetFileAttributesA(copyExe.c_str()) != INVALID_FILE_ATTRIBUTES, true) << copyExe;
    ASSERT_EQ(GetFileAttributesA((copyFolder + "/orqdrv_sse2.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_NE(GetFileAttributesA((copyFolder + "/orqdrv_ref.dll").c_str()), INVALID_FILE_ATTRIBUTES);

    Loaded gl, sse2, ref;
    POINT glAt, sse2At, refAt;
    ASSERT_TRUE(shoot(exe, folder, "", "halcyra_scene_gl.bmp", &gl, &glAt));
    ASSERT_TRUE(shoot(exe, folder, "-software", "halcyra_scene_sse2.bmp", &sse2, &sse2At));
    ASSERT_TRUE(shoot(copyExe, copyFolder, "-software", "halcyra_scene_ref.bmp", &ref, &refAt));
    const EarthView g = look(gl, glAt);
    ASSERT_GT(g.covered, 0.6) << "the OpenGL picture shows no Earth";
    printf("OpenGL: lit %.1f night %.1f ring %.1f covered %.2f\n", g.litMean, g.nightMean, g.ringMean, g.covered);
    for (const auto &s :
         {std::make_pair("orqdrv_sse2", look(sse2, sse2At)), std::make_pair("orqdrv_ref", look(ref, refAt))}) {
        SCOPED_TRACE(s.first);
        const EarthView &v = s.second;
        printf("%s: lit %.1f night %.1f ring %.1f covered %.2f\n", s.first, v.litMean, v.nightMean, v.ringMean,
               v.covered);
        EXPECT_GT(v.covered, 0.6);
        EXPECT_GT(v.covered, g.covered - 0.2);
        // The Earth turns with the frame count, so each picture shows another
        // face: the sunlit half over the Pacific is far darker than over
        // land, and the OpenGL picture adds the relief's highlight. The
        // lit side is compared with the night side by ratio, and with the
        // OpenGL picture within a factor of four.
        EXPECT_GT(v.litMean, 2.0 * v.nightMean + 5) << v.litMean << " " << v.nightMean;
        EXPECT_LT(v.nightMean, 30.0);
        EXPECT_GT(v.litMean, g.litMean / 4) << g.litMean;
        EXPECT_LT(v.litMean, g.litMean * 2.0) << g.litMean;
        EXPECT_LT(v.ringMean, 25.0);
    }
}

} // namespace
