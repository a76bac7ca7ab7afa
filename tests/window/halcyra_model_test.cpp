// halcyra.exe's model from a scene file, as the user sees it: left and
// right of the Earth stand two green tubes, clones of one skinned model;
// the left one is bent by its bones and keeps bending, the right one
// stands straight and still.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

namespace {

// The tube's green, by pixel: the Earth holds no pixel this green.
bool green(const u8 *p) { return p[1] > p[0] + 60 && p[1] > p[2] + 40; }

// Per row of the band x0..x1 (client pixels), the x of the first green
// pixel (the tubes' lit, left side), or -1 for a row with fewer than four.
std::vector<double> edges(const Loaded &shot, POINT origin, int x0, int x1, int y0, int y1)
{
    std::vector<double> out;
    for (int y = y0; y <= y1; y += 4) {
        int first = -1, count = 0;
        for (int x = x0; x <= x1; x++)
            if (green(shot.at((u32)(origin.x + x), (u32)(origin.y + y)))) {
                if (first < 0)
                    first = x;
                count++;
            }
        out.push_back(count >= 4 ? first : -1);
    }
    // The rounded ends are left out: two rows at each end.
    for (int end = 0; end < 2; end++) {
        for (double &x : out)
            if (x >= 0) {
                x = -1;
                break;
            }
        for (auto it = out.rbegin(); it != out.rend(); ++it)
            if (*it >= 0) {
                *it = -1;
                break;
            }
    }
    return out;
}

struct Tube {
    int rows = 0;               // rows with green
    double top = 0, bottom = 0; // edge of the first and last such row
    double spread = 0;          // rightmost minus leftmost edge
};

Tube describe(const std::vector<double> &c)
{
    Tube t;
    double lo = 1e9, hi = -1e9;
    for (double x : c) {
        if (x < 0)
            continue;
        if (t.rows++ == 0)
            t.top = x;
        t.bottom = x;
        lo = fmin(lo, x), hi = fmax(hi, x);
    }
    t.spread = t.rows ? hi - lo : 0;
    return t;
}

TEST(HalcyraModel, ShowsTwoClonesOfTheSkinnedTubeOneBending)
{
    Running run;
    img_RegisterCodecs();
    // Without the sky (stars, flare, overlay, widgets) over the scene.
    ASSERT_TRUE(startFocused(&run, "-nosky"));
    Sleep(2500);
    Loaded shots[3];
    bool ok = true;
    for (int i = 0; i < 3; i++) {
        char name[32];
        snprintf(name, sizeof name, "halcyra_model%d.bmp", i);
        ok = screenshot(&shots[i], name) && ok;
        Sleep(700);
    }
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    runHost("/usr/bin/xdotool search --name \"^Halcyra$\" windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);
    ASSERT_TRUE(ok) << "no screenshot";
    ASSERT_GE(shots[0].width, (u32)origin.x + 800);

    // The bands beside the Earth (its disc spans x 200 to 600).
    std::vector<double> left[3], right[3];
    for (int i = 0; i < 3; i++) {
        left[i] = edges(shots[i], origin, 0, 190, 60, 540);
        right[i] = edges(shots[i], origin, 610, 799, 60, 540);
    }
    const Tube l = describe(left[0]), r = describe(right[0]);
    // Both tubes stand about 200 pixels tall.
    EXPECT_GT(l.rows, 30);
    EXPECT_GT(r.rows, 30);
    EXPECT_LT(l.rows, 75);
    EXPECT_LT(r.rows, 75);
    // The right clone is straight; the left one is bent by its bones.
    EXPECT_LT(r.spread, 6.0);
    // Its bend swings between 0.05 and 0.2 radians every 4 seconds: at the
    // smallest, its top stands about 10 pixels off its foot, so the largest
    // offset of the three screenshots is checked against 8.
    double bent = fabs(l.top - l.bottom);
    for (int i = 1; i < 3; i++) {
        const Tube t = describe(left[i]);
        bent = fmax(bent, fabs(t.top - t.bottom));
    }
    EXPECT_GT(bent, 8.0) << l.top << " " << l.bottom;
    // Over the next screenshots the left tube moves and the right does not.
    double leftMove = 0, rightMove = 0;
    for (int i = 1; i < 3; i++)
        for (size_t k = 0; k < left[0].size(); k++) {
            if (left[0][k] >= 0 && left[i][k] >= 0)
                leftMove = fmax(leftMove, fabs(left[0][k] - left[i][k]));
            if (right[0][k] >= 0 && right[i][k] >= 0)
                rightMove = fmax(rightMove, fabs(right[0][k] - right[i][k]));
        }
    EXPECT_GT(leftMove, 3.0);
    EXPECT_LT(rightMove, 2.0);
}

} // namespace
