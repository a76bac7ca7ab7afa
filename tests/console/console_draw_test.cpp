// Drawing the console: the background quad queued over the visible height,
// the prompt with its cursor at the bottom and the lines above it up to the
// top margin, observed through a DrawSprite that records every glyph.
#include <set>

#include "console_fixture.h"
#include "polygon.h"

namespace {

struct Glyph {
    i32 x, y;
};
std::vector<Glyph> s_glyphs;

i32 ORQ_CALL RecordGlyph(SpriteFrame *, i32 x, i32 y, i32, i32)
{
    s_glyphs.push_back({x, y});
    return 0;
}

class ConsoleDraw : public ConsoleTest {
protected:
    void SetUp() override
    {
        ConsoleTest::SetUp();
        savedSprite = g_display.primitives.DrawSprite;
        g_display.primitives.DrawSprite = RecordGlyph;
        savedPending = g_renderState.pending;
        savedCount = g_renderState.pendingCount;
        savedCapacity = g_renderState.pendingCapacity;
        g_renderState.pending = pending;
        g_renderState.pendingCount = 0;
        g_renderState.pendingCapacity = 4;
        savedTime = g_renderState.time;
        s_glyphs.clear();
        ASSERT_EQ(con_AddSystemCommands(&console), 0);
        con_FreeLines(&console);
    }
    void TearDown() override
    {
        g_display.primitives.DrawSprite = savedSprite;
        g_renderState.pending = savedPending;
        g_renderState.pendingCount = savedCount;
        g_renderState.pendingCapacity = savedCapacity;
        g_renderState.time = savedTime;
        ConsoleTest::TearDown();
    }
    // The rows drawn, from the bottom up (distinct glyph tops).
    std::vector<i32> Rows() const
    {
        std::set<i32> ys;
        for (const Glyph &g : s_glyphs)
            ys.insert(g.y);
        return std::vector<i32>(ys.rbegin(), ys.rend());
    }
    i32 (*savedSprite)(SpriteFrame *, i32, i32, i32, i32);
    Polygon **savedPending;
    u32 savedCount, savedCapacity, savedTime;
    Polygon *pending[4];
};

TEST_F(ConsoleDraw, NothingWhileClosed)
{
    con_SetRect(&console, 0, 0, 200, 100);
    con_Printf(&console, "hidden");
    console.height = 100;
    con_Draw(&console);
    EXPECT_TRUE(s_glyphs.empty());
    EXPECT_EQ(g_renderState.pendingCount, 0u);
}

TEST_F(ConsoleDraw, BackgroundPromptAndTheLinesThatFit)
{
    con_SetRect(&console, 20, 0, 200, 100);
    for (int i = 0; i < 20; i++)
        con_Printf(&console, "L%d", i);
    console.open = 1;
    console.height = 100;
    g_renderState.time = 1250; // cursor shown
    con_Draw(&console);

    ASSERT_EQ(g_renderState.pendingCount, 1u);
    Polygon *quad = pending[0];
    EXPECT_EQ(quad, console.background);
    const float corners[4][2] = {{20, 0}, {20, 100}, {220, 100}, {220, 0}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(quad->positions[i][0], corners[i][0]) << i;
        EXPECT_EQ(quad->positions[i][1], corners[i][1]) << i;
        EXPECT_EQ(quad->positions[i][2], 0.0f);
        EXPECT_EQ(quad->positions[i][3], 1.0f);
    }
    // Prompt at 100 - 10 - 8; the newest line one row of 8 pixels further
    // up after the prompt's own row, then one line a row while the top
    // stays at or below 10.
    EXPECT_EQ(Rows(), (std::vector<i32>{82, 66, 58, 50, 42, 34, 26, 18, 10}));
    for (const Glyph &g : s_glyphs)
        EXPECT_GE(g.x, 30);
    // "$>_": three glyphs on the prompt row; "L19" .. "L12" on the others.
    size_t promptGlyphs = 0;
    for (const Glyph &g : s_glyphs)
        promptGlyphs += g.y == 82;
    EXPECT_EQ(promptGlyphs, 3u);

    s_glyphs.clear();
    g_renderState.time = 1750; // cursor hidden: a blank, which has no glyph
    con_Draw(&console);
    promptGlyphs = 0;
    for (const Glyph &g : s_glyphs)
        promptGlyphs += g.y == 82;
    EXPECT_EQ(promptGlyphs, 2u);
}

TEST_F(ConsoleDraw, ScaledTextAndAPartlyOpenConsole)
{
    con_SetRect(&console, 0, 0, 200, 100);
    con_SetScale(&console, 2.0f);
    con_Printf(&console, "a");
    con_Printf(&console, "b");
    console.open = 1;
    console.height = 40; // sliding in
    con_Draw(&console);
    // Prompt at 40 - 18 = 22; the next row would start above the top.
    EXPECT_EQ(Rows(), (std::vector<i32>{22}));
    EXPECT_EQ(pending[0]->positions[1][1], 40.0f);
}

} // namespace
