// The program's bump-mapped Earth as the user sees it: halcyra.exe on the
// test display, its window's pixels read from screenshots while the Earth
// turns. The specular highlight of the dot3 script stays where the light
// and the eye put it whatever turns beneath it; without the script (its
// file missing) the program falls back to the plain lit map, whose oceans
// pass dark under the same spot.
#include "halcyra_run.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The highlight's place in the window (the light above, left of and in
// front of the Earth, the eye at the origin), and the Earth's lit side.
const int kSpotX = 284, kSpotY = 263, kBlock = 8;

// The darkest channel of the block's mean colour at the spot, in four
// screenshots 0.6 s apart, and the mean brightness of the lit side in them.
struct Watched {
    std::vector<double> spot;
    double litSide = 0;
    bool ok = false;
};

Watched watch(const char *folder, const char *tag)
{
    Watched w;
    Running run;
    if (!start(&run, "", folder))
        return w;
    runHost("/usr/bin/xdotool search --sync --name \"^Halcyra$\" windowfocus --sync");
    Sleep(2500);
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    w.ok = true;
    for (int i = 0; i < 4; i++) {
        Loaded shot;
        char name[64];
        snprintf(name, sizeof name, "halcyra_bump_%s_%d.bmp", tag, i);
        if (!screenshot(&shot, name)) {
            w.ok = false;
            break;
        }
        const Colour c = screenMean(shot, origin.x + kSpotX, origin.y + kSpotY, kBlock);
        double darkest = c.c[0];
        for (double v : c.c)
            darkest = v < darkest ? v : darkest;
        w.spot.push_back(darkest);
        // The lit side's brightness over all four shots: what shows there
        // (land or ocean) depends on how far the Earth has turned.
        double sum = 0;
        int n = 0;
        for (int y = 200; y <= 400; y += 20)
            for (int x = 230; x <= 330; x += 20, n++)
                sum += brightness(screenMean(shot, origin.x + x, origin.y + y, kBlock));
        w.litSide += sum / n / 4;
        Sleep(600);
    }
    PostMessageA(run.window, WM_CLOSE, 0, 0);
    if (finish(&run, 15000) != 0)
        w.ok = false;
    return w;
}

std::string join(const std::vector<double> &v)
{
    std::string s;
    for (double d : v)
        s += std::to_string((int)d) + " ";
    return s;
}

TEST(HalcyraBump, TheEarthShowsItsHighlightWhileItTurns)
{
    img_RegisterCodecs();
    const std::string folder = folderOf(programPath());
    const Watched bump = watch(folder.c_str(), "on");
    ASSERT_TRUE(bump.ok);
    ASSERT_EQ(bump.spot.size(), 4u);
    for (double v : bump.spot)
        EXPECT_GT(v, 70.0) << "highlight at the spot: " << join(bump.spot);
    EXPECT_GT(bump.litSide, 30.0);

    // The same program in a folder whose media lack the script.
    const std::string plain = folder + "nobump";
    CreateDirectoryA(plain.c_str(), nullptr);
    CreateDirectoryA((plain + "\\media").c_str(), nullptr);
    for (const char *file : {"earth.jpg", "earthbump.png"})
        ASSERT_TRUE(CopyFileA((folder + "media\\" + file).c_str(), (plain + "\\media\\" + file).c_str(), FALSE));
    DeleteFileA((plain + "\\media\\dot3spec.xml").c_str());
    const Watched flat = watch(plain.c_str(), "off");
    ASSERT_TRUE(flat.ok);
    ASSERT_EQ(flat.spot.size(), 4u);
    double darkest = 255;
    for (double v : flat.spot)
        darkest = v < darkest ? v : darkest;
    EXPECT_LT(darkest, 50.0) << "without the script: " << join(flat.spot);
    EXPECT_GT(flat.litSide, 30.0);
}

} // namespace
