// Console benchmark (label bench, outside the test run): con_Draw of a full
// console holding 100 and 100,000 lines, whose ratio stays near 1 since
// only the visible lines are walked, and con_Printf per line against a bare
// snprintf loop into a fixed buffer, both measured in this run.
#include <chrono>
#include <stdio.h>
#include <string.h>
#include <vector>

#include "console.h"
#include "display_host.h"
#include "font.h"
#include "render_state.h"
#include "system_context.h"

namespace {

i32 ORQ_CALL CountGlyph(SpriteFrame *, i32, i32, i32, i32) { return 0; }

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per con_Draw of an open 800 x 600 console holding lines lines.
double DrawTime(Console *c, u32 lines, u32 rounds)
{
    con_FreeLines(c);
    for (u32 i = 0; i < lines; i++)
        con_Printf(c, "line %u: the quick brown fox jumps over the lazy dog", i);
    Polygon *pending[8];
    g_renderState.pending = pending;
    g_renderState.pendingCapacity = 8;
    const auto start = std::chrono::steady_clock::now();
    for (u32 r = 0; r < rounds; r++) {
        g_renderState.pendingCount = 0;
        con_Draw(c);
    }
    return Seconds(start) / rounds;
}

} // namespace

int main()
{
    g_sys.render = &g_renderState;
    g_display.primitives.DrawSprite = CountGlyph;
    std::vector<SpriteFrame> glyphs(96, SpriteFrame{7, 14, 0, 0, nullptr});
    Font font;
    memset(&font, 0, sizeof font);
    font.glyphs = glyphs.data();
    font.count = 96;
    font_ChooseCharMap(&font);

    static Console console;
    con_Create(&console);
    con_SetFont(&console, &font);
    con_SetRect(&console, 0, 0, 800, 600);
    con_AddSystemCommands(&console);
    console.open = 1;
    console.height = 600;

    const u32 rounds = 2000;
    const double few = DrawTime(&console, 100, rounds), many = DrawTime(&console, 100000, rounds);
    printf("con_Draw, full console: 100 lines %.2f us, 100000 lines %.2f us, ratio %.3f\n", few * 1e6, many * 1e6,
           many / few);

    const u32 lines = 200000;
    con_FreeLines(&console);
    auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < lines; i++)
        con_Printf(&console, "line %u: the quick brown fox jumps over the lazy dog", i);
    const double printfTime = Seconds(start) / lines;
    char buffer[512];
    volatile char sink = 0;
    start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < lines; i++) {
        snprintf(buffer, sizeof buffer, "line %u: the quick brown fox jumps over the lazy dog", i);
        sink = sink + buffer[5];
    }
    const double bare = Seconds(start) / lines;
    printf("con_Printf %.1f ns per line, bare snprintf %.1f ns, ratio %.2f\n", printfTime * 1e9, bare * 1e9,
           printfTime / bare);
    con_Release(&console);
    return 0;
}
