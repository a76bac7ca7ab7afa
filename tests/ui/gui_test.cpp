// The screen widgets driven by scripted mouse and keyboard states over
// several frames: clicks, hit blocking, state colours, frame layout,
// metrics, buttons sized and centred, edit-box keys, button lists, and
// sheets that lack frames.
#include <gtest/gtest.h>

#include "gui.h"
#include "render_system.h"
#include "system_context.h"
#include "ui_fixture.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

class GuiTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        skin = makeSkin();
        font = makeFont();
        ASSERT_NE(skin, nullptr);
        ASSERT_NE(font, nullptr);
        gui = new Gui();
        gui->skin = skin;
        gui->font = font;
    }
    void TearDown() override
    {
        gui->Destroy(1);
        sheet_Free(skin);
        sheet_Free(font);
        UiTest::TearDown();
    }
    // One frame: the mouse, then buttons A at (100, 100) and B at
    // (300, 100), 60 wide; the ids clicked this frame.
    std::vector<int> frame(i32 x, i32 y, bool down)
    {
        mouseAt(x, y, down);
        renderSystem_ResetFrame();
        gui_ClearHover(gui);
        std::vector<int> clicks;
        if (gui_Button(gui, 100, 100, 60, "A", 0, 4) && gui_Clicked(gui, 1))
            clicks.push_back(1);
        if (gui_Button(gui, 300, 100, 60, "B", 0, 4) && gui_Clicked(gui, 2))
            clicks.push_back(2);
        return clicks;
    }
    // The quads queued this frame, by their first corner.
    std::vector<std::pair<float, float>> corners() const
    {
        std::vector<std::pair<float, float>> out;
        for (u32 i = 0; i < g_renderState.pendingCount; i++)
            out.push_back({g_renderState.pending[i]->positions[0][0], g_renderState.pending[i]->positions[0][1]});
        return out;
    }

    SpriteSheet *skin = nullptr, *font = nullptr;
    Gui *gui = nullptr;
};

using Clicks = std::vector<int>;

TEST_F(GuiTest, ClicksNeedAPressAndAReleaseOverTheSameWidget)
{
    // Press and release over A: the click comes in the release frame.
    EXPECT_EQ(frame(110, 105, true), Clicks{});
    EXPECT_EQ(frame(110, 105, true), Clicks{});
    EXPECT_EQ(frame(110, 105, false), Clicks{1});
    EXPECT_EQ(frame(110, 105, false), Clicks{});
    // Press over A, drag onto B with the button held, release over B.
    EXPECT_EQ(frame(110, 105, true), Clicks{});
    EXPECT_EQ(frame(200, 105, true), Clicks{});
    EXPECT_EQ(frame(310, 105, true), Clicks{});
    EXPECT_EQ(frame(310, 105, false), Clicks{2});
    // Press over A, release away from every widget, come back with the
    // button up: no click then or later.
    EXPECT_EQ(frame(110, 105, true), Clicks{});
    EXPECT_EQ(frame(500, 400, false), Clicks{});
    EXPECT_EQ(frame(110, 105, false), Clicks{});
    EXPECT_EQ(frame(110, 105, false), Clicks{});
    // A pop-up blocks every hit test: nothing is over, nothing clicks.
    gui->hitTestBlocked = 1;
    EXPECT_EQ(frame(110, 105, true), Clicks{});
    EXPECT_EQ(frame(110, 105, false), Clicks{});
    EXPECT_EQ(gui_Button(gui, 100, 100, 60, "A", 0, 4), 0);
    gui->hitTestBlocked = 0;
    // The hit test includes its bounds and applies the mouse offsets.
    mouseAt(160, 120, false);
    EXPECT_EQ(gui_HitTest(gui, 100, 100, 60, 20), 1);
    gui->mouseOffsetX = 1;
    EXPECT_EQ(gui_HitTest(gui, 100, 100, 60, 20), 0);
}

TEST_F(GuiTest, StatesSetTheSkinAndFontColours)
{
    const Material &skinM = skin->set->material, &fontM = font->set->material;
    struct Case {
        i32 state;
        bool over, down;
        int skinEntry, fontEntry;
    } cases[] = {
        {0, false, false, 1, 0},
        {1, false, false, 3, 2},
        {3, false, false, 7, 6},
        {6, false, false, 9, 8},
        // State 7: the state-3 look away from the mouse, state 2 over it.
        {7, false, false, 7, 6},
        {7, true, false, 5, 4},
        // State 4: state 3 over it, state 2 away or while pressed.
        {4, true, false, 7, 6},
        {4, false, false, 5, 4},
        {4, true, true, 5, 4},
    };
    gui->globalAlpha = 128;
    gui->fontBlendActive = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.over ? " over" : " away"));
        mouseAt(c.over ? 120 : 600, 105, c.down);
        gui_DrawFrame(gui, 100, 100, 60, 10, 0, c.state);
        EXPECT_EQ(memcmp(skinM.diffuse, gui->colours[c.skinEntry], 3), 0);
        EXPECT_EQ(skinM.opacity, (gui->colours[c.skinEntry][3] * 128) >> 8);
        EXPECT_EQ(memcmp(fontM.diffuse, gui->colours[c.fontEntry], 3), 0);
        EXPECT_EQ(fontM.opacity, (gui->colours[c.fontEntry][3] * 128) >> 8);
        const u32 fontBlend = (fontM.flags & MATERIAL_BLEND_MASK) >> MATERIAL_BLEND_SHIFT;
        EXPECT_EQ(fontBlend, c.fontEntry <= 2 ? 2u : 5u);
    }
}

TEST_F(GuiTest, FramesJoinCapsAndAStretchedMiddle)
{
    struct Case {
        i32 align, w, contentWidth, contentX, middle;
    } cases[] = {
        {0, 60, 20, 106, 49},  // left: after the left cap
        {1, 60, 20, 135, 49},  // right: before the right cap
        {2, 60, 20, 120, 49},  // centred in the width
        {3, 999, 30, 106, 30}, // as wide as the content
        {0, 8, 0, 106, 0},     // narrower than both caps: no middle piece
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        renderSystem_ResetFrame();
        EXPECT_EQ(gui_DrawFrame(gui, 100, 50, c.w, c.contentWidth, c.align, 0), c.contentX);
        const auto q = corners();
        ASSERT_EQ(q.size(), c.middle ? 3u : 2u);
        EXPECT_EQ(q[0], std::make_pair(100.0f, 50.0f));
        if (c.middle) {
            EXPECT_EQ(q[1], std::make_pair(106.0f, 50.0f));
            const Polygon *m = g_renderState.pending[1];
            EXPECT_FLOAT_EQ(m->positions[2][0] - m->positions[0][0], (float)c.middle);
        }
        EXPECT_EQ(q.back(), std::make_pair(106.0f + (float)c.middle, 50.0f));
        // Every piece at the near depth.
        EXPECT_FLOAT_EQ(g_renderState.pending[0]->positions[0][2], 1.0f / g_renderState.viewport.nearZ);
    }
}

TEST_F(GuiTest, MetricsAndScales)
{
    gui->frameScale = 1.5f;
    struct Case {
        i32 width, kind, value;
    } cases[] = {
        {800, 0, 20}, {800, 1, 12}, {800, 2, 788}, {800, 3, 12},  {800, 4, 588}, {800, 5, 11},
        {800, 6, 6},  {800, 9, 0},  {256, 1, 1},   {256, 2, 255}, {257, 1, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " kind " + std::to_string(c.kind));
        g_sys.display->width = c.width;
        EXPECT_EQ(gui_Metric(gui, c.kind), c.value);
    }
    gui_SetScale(gui, 1.25f, 0.5f);
    EXPECT_EQ(gui_ScaleX(gui, 70), 87);
    EXPECT_EQ(gui_ScaleY(gui, 33), 16);
    gui_ScaleSkin(gui, 2.0f, 2.0f);
    SpriteRecord *L;
    ASSERT_EQ(sheet_GetSprite(skin, &L, 7), 1);
    EXPECT_FLOAT_EQ(L->drawn->width, 6 * 1.25f * 2);
    EXPECT_FLOAT_EQ(L->drawn->height, 20 * 0.5f * 2);
    EXPECT_EQ(L->quadFlags & SPRITE_QUAD_OWN_SIZE, (u32)SPRITE_QUAD_OWN_SIZE);
    SpriteRecord *unscaled;
    ASSERT_EQ(sheet_GetSprite(skin, &unscaled, 16), 1);
    EXPECT_FLOAT_EQ(unscaled->drawn->width, 10.0f);
    EXPECT_FLOAT_EQ(gui->textScaleBase, 1.0f);
    gui_SetTextScale(gui, 0.5f);
    EXPECT_FLOAT_EQ(gui->textScaleY, 0.5f);
    EXPECT_EQ(gui->textScaled, 1);
    SpriteRecord *none = L;
    EXPECT_EQ(sheet_GetSprite(skin, &none, 17), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(GuiTest, ButtonsSizeToTheirTextAndCentreOnTheClipRectangle)
{
    const i32 tw = font_TextWidthScaled("ABC", 0x10000, &font->set->font);
    ASSERT_EQ(tw, 18);
    mouseAt(400, 305, false);
    // w = -1: the text plus two left-cap widths; x = -1: centred.
    EXPECT_EQ(gui_Button(gui, -1, 300, -1, "ABC", 0, 0), 1);
    const auto q = corners();
    ASSERT_GE(q.size(), 3u);
    const i32 w = tw + 12;
    EXPECT_EQ(q[0].first, (float)((799 - w) / 2));
    // Three glyphs follow the frame, at the content x and vertically centred.
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[3].first, (float)((799 - w) / 2 + 6));
    EXPECT_EQ(q[3].second, 305.0f);
    // The font's colour is entry 0 of the table.
    EXPECT_EQ(memcmp(font->set->material.diffuse, gui->colours[0], 3), 0);
}

TEST_F(GuiTest, EditBoxesTakeOneCharacterAKeyAndStayWithinTheirCapacity)
{
    char text[6] = "ab";
    bool editing = true;
    mouseAt(0, 0, false);
    auto box = [&]() {
        renderSystem_ResetFrame();
        return gui_EditBox(gui, 10, 10, 100, text, sizeof text, 0, 0, &editing);
    };
    // A held key enters one character.
    typeChar('c');
    box();
    box();
    box();
    EXPECT_STREQ(text, "abc");
    typeChar(0);
    box();
    typeChar('d');
    box();
    typeChar(0);
    box();
    typeChar('e');
    box();
    typeChar(0);
    box();
    // Full: capacity 6 holds five characters.
    typeChar('f');
    box();
    EXPECT_STREQ(text, "abcde");
    typeChar(0);
    box();
    typeChar(8);
    box();
    EXPECT_STREQ(text, "abcd");
    typeChar(0);
    box();
    typeChar(27);
    box();
    EXPECT_FALSE(editing);
    typeChar(0);
    box();
    typeChar('z');
    box();
    EXPECT_STREQ(text, "abcd") << "not editing: keys are ignored";
    // CR also ends editing.
    editing = true;
    typeChar(0);
    box();
    typeChar(13);
    box();
    EXPECT_FALSE(editing);
    // A text already longer than the capacity takes nothing more.
    char longText[4] = {'x', 'y', 'z', 0};
    editing = true;
    typeChar(0);
    gui_EditBox(gui, 10, 10, 100, longText, 2, 0, 0, &editing);
    typeChar('q');
    gui_EditBox(gui, 10, 10, 100, longText, 2, 0, 0, &editing);
    EXPECT_STREQ(longText, "xyz");
}

TEST_F(GuiTest, ButtonListsSelectTheEnabledRowUnderTheMouse)
{
    const char *texts[] = {"ONE", "TWO", "THREE", nullptr};
    const u8 disabled[] = {0, 1, 0};
    i32 selected = -1;
    // Rows are a cap height + 1 apart: row 2 starts at 100 + 42.
    mouseAt(120, 145, false);
    EXPECT_EQ(gui_ButtonList(gui, 100, 100, 80, 0, texts, &selected, disabled), 1);
    EXPECT_EQ(selected, 2);
    // Over the disabled row: not reported, selection kept.
    mouseAt(120, 125, false);
    EXPECT_EQ(gui_ButtonList(gui, 100, 100, 80, 0, texts, &selected, disabled), 0);
    EXPECT_EQ(selected, 2);
    // The disabled row is drawn in the state-6 colours (last SetState of
    // that row, seen through a list of that row alone).
    const char *only[] = {"TWO", nullptr};
    const u8 off[] = {1};
    gui_ButtonList(gui, 100, 100, 80, 0, only, &selected, off);
    EXPECT_EQ(gui->currentState, 6);
    const char *empty[] = {nullptr};
    EXPECT_EQ(gui_ButtonList(gui, 100, 100, 80, 0, empty, &selected, nullptr), 0);
}

TEST_F(GuiTest, MissingFramesDrawNothingAndLongTextsStayInTheBuffer)
{
    SpriteSheet *small = makeSkin(5);
    ASSERT_NE(small, nullptr);
    gui->skin = small;
    mouseAt(110, 105, false);
    renderSystem_ResetFrame();
    EXPECT_EQ(gui_Button(gui, 100, 100, 60, "", 0, 4), 0);
    gui_DrawCorners(gui);
    SpriteRecord icon;
    record_InitSingle(&icon);
    gui_IconButton(gui, 100, 100, 10, &icon, 0, 0, 1);
    // Only corners 3 and 4 exist.
    EXPECT_EQ(g_renderState.pendingCount, 2u);
    gui->skin = skin;
    sheet_Free(small);

    // 1000 blanks, then 2000 glyphs: the buffer keeps 1023 characters, so
    // 23 glyphs are drawn.
    const std::string blanks(1000, ' '), glyphs(2000, 'W');
    renderSystem_ResetFrame();
    gui_Printf(gui, 0, 0, "%s%s", blanks.c_str(), glyphs.c_str());
    EXPECT_EQ(g_renderState.pendingCount, 23u);
}

} // namespace
