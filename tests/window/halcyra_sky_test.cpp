// The sky over halcyra.exe's scene as a user sees it on the test display:
// stars scattered over the background and hidden behind the Earth, the
// scan-line overlay, the skin's screen corners and quit button, the Sun's
// lens flare that shows beside the Earth and fades while the Earth hides
// the Sun, and the quit button ending the program when clicked.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Client-area geometry of the program (800 x 600): the Earth's disc, the
// quit button and the Sun's row (the Sun passes at eye height 0.25 / 12).
const int kEarthX0 = 190, kEarthX1 = 610, kEarthY0 = 90, kEarthY1 = 510;
const int kQuitX = 800 - 12 - 72, kQuitY = 12, kQuitW = 72, kQuitH = 24;

struct Shot {
    Loaded image;
    POINT origin;
    double at(int x, int y) const
    {
        const u8 *p = image.at((u32)(origin.x + x), (u32)(origin.y + y));
        return (p[0] + p[1] + p[2]) / 3.0;
    }
    double block(int x, int y, int n) const { return brightness(screenMean(image, origin.x + x, origin.y + y, n)); }
};

// Pixels brighter than the ones two steps away in every direction: the
// one-pixel stars (the overlay's rows and the flare's discs are smooth).
int pointsIn(const Shot &s, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0 + 2; y < y1 - 2; y++)
        for (int x = x0 + 2; x < x1 - 2; x++) {
            const double v = s.at(x, y);
            const double around = std::max({s.at(x - 2, y), s.at(x + 2, y), s.at(x, y - 2), s.at(x, y + 2)});
            if (v > 60 && v > around + 40)
                count++;
        }
    return count;
}

// The brightest 8 x 8 block along the Sun's row beside the Earth.
double flareLevel(const Shot &s)
{
    double best = 0;
    for (int y = 230; y <= 330; y += 4)
        for (int x = 0; x <= 792; x += 4)
            if (x + 8 < kEarthX0 || x > kEarthX1)
                best = std::max(best, s.block(x, y, 8));
    return best;
}

class HalcyraSky : public ::testing::Test {
protected:
    void SetUp() override
    {
        img_RegisterCodecs();
        ASSERT_TRUE(start(&run, "-skyonly", folderOf(programPath()).c_str()));
        runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
        // The first start of a fresh Wine prefix is slow: wait (at most
        // 15 s) until the frames show the skin's top-left corner.
        Sleep(1500);
        for (int i = 0; i < 15; i++) {
            Shot s;
            if (take(&s, "halcyra_sky_wait.bmp") && s.at(0, 0) + s.at(1, 0) > 300.0)
                break;
            Sleep(1000);
        }
    }
    bool take(Shot *s, const char *name)
    {
        s->origin = {0, 0};
        ClientToScreen(run.window, &s->origin);
        return screenshot(&s->image, name) && s->image.width >= (u32)s->origin.x + 800 &&
               s->image.height >= (u32)s->origin.y + 600;
    }
    void close()
    {
        PostMessageA(run.window, WM_CLOSE, 0, 0);
        EXPECT_EQ(finish(&run, 15000), 0);
    }

    Running run;
};

TEST_F(HalcyraSky, StarsBehindTheEarthTheOverlayAndTheSkin)
{
    Shot s;
    const bool shot = take(&s, "halcyra_sky.bmp");
    close();
    ASSERT_TRUE(shot) << "no screenshot";

    // Stars over the background left and right of the Earth...
    const int left = pointsIn(s, 0, 40, kEarthX0 - 20, 560), right = pointsIn(s, kEarthX1 + 20, 60, 800, 560);
    EXPECT_GT(left + right, 40) << left << " + " << right;
    // ...and none in front of the Earth's night side, where they would
    // stand out most.
    EXPECT_EQ(pointsIn(s, 470, 200, 560, 400), 0);

    // The overlay's rows repeat every 4 screen rows: white, grey, clear,
    // clear (blended by the texture filter). Medians along each row of the
    // background skip the stars.
    auto rowLevel = [&](int y) {
        std::vector<double> v;
        for (int x = 20; x < kEarthX0 - 20; x++)
            v.push_back(s.at(x, y));
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    // Near the top, where the pattern has not yet drifted against the
    // pixel rows (600 texture rows over the quad's 599): a bright row, a
    // grey one and two (nearly) clear ones.
    double phase[4] = {0, 0, 0, 0};
    for (int y = 40; y < 120; y += 4)
        for (int k = 0; k < 4; k++)
            phase[k] += rowLevel(y + k) / 20;
    std::sort(phase, phase + 4);
    EXPECT_LT(phase[0], 6.0) << phase[0] << " " << phase[1] << " " << phase[2] << " " << phase[3];
    EXPECT_GT(phase[3], phase[0] + 12) << phase[0] << " " << phase[1] << " " << phase[2] << " " << phase[3];

    // The quit button: a light frame in the upper right with a darker
    // background around it, and the screen corners of the skin.
    EXPECT_GT(s.block(kQuitX + 4, kQuitY + 8, 8), 80.0);
    EXPECT_GT(s.block(kQuitX + kQuitW - 12, kQuitY + 8, 8), 80.0);
    EXPECT_LT(s.block(kQuitX - 30, kQuitY + 30, 8), 40.0);
    EXPECT_GT(s.at(0, 0) + s.at(1, 0), 300.0) << "top-left corner";
    EXPECT_GT(s.at(799, 599) + s.at(798, 599), 300.0) << "lower-right corner";
}

TEST_F(HalcyraSky, TheSunsFlareShowsBesideTheEarthAndFadesBehindIt)
{
    // The Sun crosses behind the Earth and back every 8 seconds: shots
    // half a second apart over more than one crossing see it both ways.
    std::vector<double> levels;
    for (int i = 0; i < 20; i++) {
        Shot s;
        char name[32];
        snprintf(name, sizeof name, "halcyra_flare%d.bmp", i);
        if (take(&s, name))
            levels.push_back(flareLevel(s));
        Sleep(400);
    }
    close();
    ASSERT_GE(levels.size(), 16u);
    const double top = *std::max_element(levels.begin(), levels.end());
    const double low = *std::min_element(levels.begin(), levels.end());
    EXPECT_GT(top, 120.0) << "the flare never showed";
    EXPECT_LT(low, 40.0) << "the flare never faded";
}

TEST_F(HalcyraSky, TheQuitButtonEndsTheProgram)
{
    // Press and release over the button, a few frames apart.
    char line[256];
    snprintf(line, sizeof line,
             "/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync mousemove --window %%1 %d %d "
             "sleep 0.3 mousedown 1 sleep 0.3 mouseup 1",
             kQuitX + kQuitW / 2, kQuitY + kQuitH / 2);
    runHost(line);
    EXPECT_EQ(finish(&run, 15000), 0) << "the program did not end";
}

TEST_F(HalcyraSky, AClickBesideTheButtonDoesNotEndIt)
{
    char line[256];
    snprintf(line, sizeof line,
             "/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync mousemove --window %%1 %d %d "
             "sleep 0.3 mousedown 1 sleep 0.3 mouseup 1",
             kQuitX - 40, kQuitY + kQuitH / 2);
    runHost(line);
    EXPECT_EQ(WaitForSingleObject(run.pi.hProcess, 1500), (DWORD)WAIT_TIMEOUT) << "it ended";
    close();
}

} // namespace
