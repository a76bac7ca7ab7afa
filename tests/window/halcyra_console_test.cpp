// halcyra.exe's console as a user meets it: the key left of 1 slides it
// over the upper half of the frame and back, typed commands answer in it,
// and "/condump" writes what it holds, which the test reads.
#include "halcyra_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

// Runs a shell script of host commands and waits for it (Wine cannot wait
// for a host program: the script leaves a mark when it is done).
void runHostScript(const std::string &script)
{
    const std::string dir = ORQ_TEST_UNIX_DIR;
    remove("console_keys.done");
    Bytes text(script.begin(), script.end());
    const std::string tail = "\ntouch " + dir + "/console_keys.done\n";
    text.insert(text.end(), tail.begin(), tail.end());
    tst_WriteFile("console_keys.sh", text);
    runHost("/bin/sh " + dir + "/console_keys.sh");
    for (int i = 0; i < 400 && !tst_FileExists("console_keys.done"); i++)
        Sleep(50);
}

// Key presses held long enough for a frame to see them down.
std::string keys(const std::vector<std::string> &names)
{
    std::string s;
    for (const std::string &k : names)
        s += "xdotool keydown " + k + "; sleep 0.06; xdotool keyup " + k + "; sleep 0.06\n";
    return s;
}

// The keys that type a text and Enter.
std::string command(const std::string &text)
{
    std::vector<std::string> names;
    for (char c : text) {
        if (c == '/')
            names.push_back("slash");
        else if (c == ' ')
            names.push_back("space");
        else if (c == '.')
            names.push_back("period");
        else
            names.push_back(std::string(1, c));
    }
    names.push_back("Return");
    return keys(names);
}

std::vector<std::string> linesOf(const Bytes &b)
{
    std::vector<std::string> lines;
    std::string line;
    for (u8 c : b) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += (char)c;
        }
    }
    EXPECT_TRUE(line.empty()) << "the dump does not end with a line feed";
    return lines;
}

// The index of the first line at or after from that starts with prefix.
size_t findLine(const std::vector<std::string> &lines, const std::string &prefix, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); i++)
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return i;
    return std::string::npos;
}

TEST(HalcyraConsole, SlidesOverTheFrameAndAnswersTypedCommands)
{
    img_RegisterCodecs();
    const std::string folder = folderOf(programPath());
    const std::string dump = folder + "condump.txt";
    remove(dump.c_str());
    Running run;
    ASSERT_TRUE(start(&run, "-nosky", folder.c_str()));
    runHostScript("xdotool search --sync --name '^Halcyra$' windowfocus --sync");
    Sleep(2500);
    Loaded closed, open, closedAgain;
    const bool shot1 = screenshot(&closed, "console_closed.bmp");
    runHostScript(keys({"grave"}) + "sleep 1.5");
    const bool shot2 = screenshot(&open, "console_open.bmp");
    runHostScript(command("/ver") + command("/sysinfo") + command("/stat") + command("/condump condump.txt") +
                  "sleep 0.5");
    Bytes text;
    for (int i = 0; i < 100 && text.empty(); i++) {
        Sleep(100);
        text = tst_ReadFile(dump);
    }
    // A command typed but not entered stays on the prompt's row.
    std::vector<std::string> typing = {"slash", "s", "y", "s", "i", "n", "f", "o"};
    runHostScript(keys(typing) + "sleep 0.5");
    Loaded typed;
    const bool shot4 = screenshot(&typed, "console_typed.bmp");
    runHostScript(keys({"grave"}) + "sleep 1.5");
    const bool shot3 = screenshot(&closedAgain, "console_closed_again.bmp");
    POINT origin = {0, 0};
    ClientToScreen(run.window, &origin);
    runHostScript("xdotool search --name '^Halcyra$' windowfocus --sync key alt+F4");
    EXPECT_EQ(finish(&run, 15000), 0);

    // What the console held when "/condump" ran.
    ASSERT_FALSE(text.empty()) << "no dump written";
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_NE(findLine(lines, "Console ready"), std::string::npos);
    const size_t ver = findLine(lines, "$>/ver");
    ASSERT_NE(ver, std::string::npos);
    ASSERT_LT(ver + 1, lines.size());
    EXPECT_NE(lines[ver + 1].find(", 3D client: OpenGL, 2D client: "), std::string::npos) << lines[ver + 1];
    const size_t sys = findLine(lines, "$>/sysinfo", ver);
    ASSERT_NE(sys, std::string::npos);
    EXPECT_NE(findLine(lines, "Keyboard: Win32 Keyboard Client", sys), std::string::npos);
    EXPECT_NE(findLine(lines, "Mouse: Win32 Mouse Client", sys), std::string::npos);
    EXPECT_NE(findLine(lines, "Video: ", sys), std::string::npos);
    EXPECT_NE(findLine(lines, "Orq: ", sys), std::string::npos);
    const size_t stat = findLine(lines, "$>/stat", sys);
    ASSERT_NE(stat, std::string::npos);
    const char *labels[] = {"Draw time: ",
                            "Draw passes: ",
                            "Draw calls: ",
                            "Scene transform time: ",
                            "Objects culled: ",
                            "Objects transformed: ",
                            "Vertices transformed: ",
                            "Light used: ",
                            "Material changes: ",
                            "Material render state changes: ",
                            "Texture state changes: ",
                            "Texture changes: ",
                            "Geometry instancing: hit: "};
    for (size_t i = 0; i < 13; i++) {
        ASSERT_LT(stat + 1 + i, lines.size());
        EXPECT_EQ(lines[stat + 1 + i].compare(0, strlen(labels[i]), labels[i]), 0) << lines[stat + 1 + i];
    }
    EXPECT_EQ(lines.back(), "$>/condump condump.txt");

    // What the user saw: while open, the console's background (grey 64,
    // blended as source times destination twice) halves the upper half of
    // the frame, Earth and all: across its lower edge (row 300) the Earth is
    // about half as bright just above as just below, where a closed console
    // leaves the two rows alike. Below it and once it slid out again, the
    // lit Earth shows.
    ASSERT_TRUE(shot1 && shot2 && shot3) << "no screenshot";
    auto brightest = [&](const Loaded &shot, int y0, int y1) {
        double best = 0;
        for (int y = y0; y < y1; y += 10)
            for (int x = 200; x < 600; x += 10)
                best = fmax(best, brightness(screenMean(shot, origin.x + x, origin.y + y, 6)));
        return best;
    };
    auto acrossTheEdge = [&](const Loaded &shot, int *samples) {
        double above = 0, below = 0;
        *samples = 0;
        for (int x = 200; x < 600; x += 4) {
            const double b = brightness(screenMean(shot, origin.x + x, origin.y + 304, 3));
            if (b < 10.0)
                continue;
            above += brightness(screenMean(shot, origin.x + x, origin.y + 293, 3));
            below += b;
            ++*samples;
        }
        return below > 0 ? above / below : 1.0;
    };
    int openSamples = 0, closedSamples = 0;
    const double openRatio = acrossTheEdge(open, &openSamples);
    const double closedRatio = acrossTheEdge(closed, &closedSamples);
    ASSERT_GT(openSamples, 10);
    ASSERT_GT(closedSamples, 10);
    EXPECT_LT(openRatio, 0.75);
    EXPECT_GT(closedRatio, 0.8);
    EXPECT_GT(brightest(closed, 100, 290), 12.0);
    EXPECT_GT(brightest(open, 310, 500), 12.0);
    EXPECT_GT(brightest(closedAgain, 100, 290), 12.0);

    // The text itself, where the console lays it out: the prompt's row,
    // glyph 0's height high, ends 10 pixels above the console's lower edge
    // (300) and starts 10 pixels from its left, and holds "$>/sysinfo" as
    // typed. Across those glyphs the rows through the letters are bright;
    // the rows where the prompt meets the line above and the background
    // below stay as dark as the halved frame under the console.
    ASSERT_TRUE(shot4) << "no screenshot";
    const Bytes spc = tst_ReadFile(folder + "media/console.spc");
    ASSERT_GE(spc.size(), 14u);
    auto field = [&](size_t at) { return (int)(i16)(u16)(spc[at] | spc[at + 1] << 8); };
    const int glyphWidth = field(10) - field(6) + 1, glyphHeight = field(12) - field(8) + 1;
    ASSERT_GT(glyphHeight, 4);
    const int typedTop = 300 - 10 - glyphHeight;
    const int typedWidth = glyphWidth * (int)strlen("$>/sysinfo");
    auto rowMean = [&](int y) {
        double sum = 0;
        for (int x = 10; x < 10 + typedWidth; x++)
            sum += brightness(screenMean(typed, origin.x + x, origin.y + y, 1));
        return sum / typedWidth;
    };
    double letters = 0, meeting = 1e9, brightestPixel = 0;
    for (int y = typedTop + glyphHeight / 3; y < typedTop + 2 * glyphHeight / 3; y++)
        letters = fmax(letters, rowMean(y));
    for (int y : {typedTop, typedTop + glyphHeight - 1})
        meeting = fmin(meeting, rowMean(y));
    for (int y = typedTop; y < typedTop + glyphHeight; y++)
        for (int x = 10; x < 10 + typedWidth; x++)
            brightestPixel = fmax(brightestPixel, brightness(screenMean(typed, origin.x + x, origin.y + y, 1)));
    EXPECT_GT(brightestPixel, 120.0) << "no glyph of the typed line on the screen";
    EXPECT_GT(letters, 2.0 * meeting + 10.0) << "letters " << letters << ", between lines " << meeting;
}

} // namespace
