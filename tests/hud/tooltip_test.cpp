// The tooltip: queued with its hint, replaced by a later call, cut at 127
// characters, drawn once at the lower left and then cleared.
#include <gtest/gtest.h>

#include "gui.h"
#include "hud_tooltip.h"
#include "lang.h"
#include "render_system.h"
#include "ui_fixture.h"

#include <algorithm>
#include <string.h>
#include <string>

namespace {

class TooltipTest : public UiTest {};

TEST_F(TooltipTest, QueuedDrawnOnceAndCleared)
{
    SpriteSheet *skin = makeSkin(), *font = makeFont();
    ASSERT_NE(font, nullptr);
    Gui *gui = new Gui();
    gui->skin = skin;
    gui->font = font;
    char *saved112 = g_language.entries[112], *saved113 = g_language.entries[113];
    g_language.entries[112] = const_cast<char *>(" (wheel)");
    g_language.entries[113] = nullptr; // the file lacks the Shift hint

    hud_Tooltip(gui, "Day", 1);
    EXPECT_STREQ(hud_PendingTooltip(), "Day (wheel)");
    hud_Tooltip(gui, "Next page", 2);
    EXPECT_STREQ(hud_PendingTooltip(), "Next page") << "a later call replaces it; a missing hint adds nothing";
    const std::string longText(300, 'y');
    hud_Tooltip(gui, longText.c_str(), 0);
    EXPECT_EQ(strlen(hud_PendingTooltip()), 127u);

    hud_Tooltip(gui, "Compass", 0);
    renderSystem_ResetFrame();
    gui->altStyle = 1;
    hud_Tooltip(gui, nullptr, 0);
    EXPECT_GT(g_renderState.pendingCount, 0u) << "the tooltip's button was queued";
    EXPECT_EQ(gui->altStyle, 0);
    EXPECT_STREQ(hud_PendingTooltip(), "");
    // Its frame lies at the lower left: x at twice the left margin.
    float minX = 1e9f, maxY = -1e9f;
    for (u32 i = 0; i < g_renderState.pendingCount; ++i) {
        minX = std::min(minX, g_renderState.pending[i]->positions[0][0]);
        maxY = std::max(maxY, g_renderState.pending[i]->positions[0][1]);
    }
    EXPECT_EQ(minX, 2.0f * (float)gui_Metric(gui, 1));
    EXPECT_GT(maxY, 500.0f);

    renderSystem_ResetFrame();
    hud_Tooltip(gui, nullptr, 0);
    EXPECT_EQ(g_renderState.pendingCount, 0u) << "nothing pending, nothing drawn";

    g_language.entries[112] = saved112;
    g_language.entries[113] = saved113;
    gui->Destroy(1);
    sheet_Free(skin);
    sheet_Free(font);
}

} // namespace
