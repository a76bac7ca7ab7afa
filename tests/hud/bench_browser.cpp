// One browser frame's walk of the whole index for the search "a" (the runs,
// counts and quick choice the panel shows; rows not drawn) against a bare
// strstr loop over the same names. The sides alternate in short slices so
// that the load of a shared machine falls on both alike.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "list_widget.h"

namespace {

const int kSlices = 8;
const double kSliceSeconds = 0.2;
const int kItems = 20000;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The layout walk alone: every row operation is a counter.
class CountingList : public ListWidget {
public:
    void DrawFrame(i32, i32, i32, i32) override {}
    void DrawLabel(IndexCategory *, i32, i32) override { rows++; }
    void DrawButton(IndexItem *, i32, i32) override { rows++; }
    void DrawNumber(i32, i32, i32) override { rows++; }
    void DrawValue(i32, i32, i32) override { rows++; }
    i32 RowHeight() override { return 12; }
    long rows = 0;
};

TEST(BenchBrowser, SearchFrameAgainstBareStrstr)
{
    // Names of catalogue shape: runs of stars, cities and bodies.
    static const char *kSyllables[] = {"al", "be", "ce", "dor", "ek", "fu", "gam", "hi", "io", "ju", "ka", "lo"};
    std::vector<std::string> names;
    for (int i = 0; i < kItems; ++i) {
        std::string n;
        for (int k = i, s = 0; s < 3; ++s, k /= 12)
            n += kSyllables[(k + s * 5) % 12];
        n[0] = (char)(n[0] - 32);
        names.push_back(n + " " + std::to_string(i));
    }
    CountingList list;
    index_AddCategory(&list.index, OBJECT_STAR, "Stars");
    index_AddCategory(&list.index, OBJECT_CITY, "Cities");
    index_AddCategory(&list.index, OBJECT_BODY, "Bodies");
    const i32 kinds[3] = {OBJECT_STAR, OBJECT_CITY, OBJECT_BODY};
    for (int i = 0; i < kItems; ++i)
        index_Add(&list.index, kinds[(i / 500) % 3], names[i].c_str(), nullptr);
    strcpy(list.index.searchText, "a");
    // A panel tall enough for every row: the walk covers the whole index.
    listwidget_SetRect(&list, 0, 0, 300, 1 << 28);
    list.open = true;
    // The quads are not queued here: no render system runs.
    list.headerQuadExternal = list.listQuadExternal = 1;
    Polygon *header = list.headerQuad, *panel = list.listQuad;
    list.headerQuad = list.listQuad = nullptr;

    long matches = 0;
    double tBrowser = 0, tBare = 0;
    long nBrowser = 0, nBare = 0;
    for (int s = 0; s < kSlices; ++s) {
        double t0 = now(), t;
        do {
            listwidget_Draw(&list);
            nBrowser++;
        } while ((t = now()) - t0 < kSliceSeconds);
        tBrowser += t - t0;
        t0 = now();
        do {
            for (const std::string &n : names)
                matches += strstr(n.c_str(), "a") != nullptr;
            nBare++;
        } while ((t = now()) - t0 < kSliceSeconds);
        tBare += t - t0;
    }
    const double perBrowser = tBrowser / nBrowser, perBare = tBare / nBare;
    printf("browser frame over %d items: %.3f ms; bare strstr loop: %.3f ms; ratio (bare / browser) %.3f\n", kItems,
           perBrowser * 1e3, perBare * 1e3, perBare / perBrowser);
    EXPECT_GT(list.rows, 0);
    EXPECT_GT(matches, 0);

    list.headerQuadExternal = list.listQuadExternal = 0;
    list.headerQuad = header;
    list.listQuad = panel;
    index_Clear(&list.index);
}

} // namespace
