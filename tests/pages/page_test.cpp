// The page base: the redraw countdown with its clamp and the mouse's
// triggers, and the switch between pages.
#include "input.h"
#include "page.h"
#include "scene.h"
#include "system_context.h"

#include <gtest/gtest.h>

namespace {

// Drives the page base through a page whose overrides do almost nothing, so what the tests see
// comes from the base and page_Switch. The fixture builds a full set of pages and points
// g_sys.mouse at its own MouseClient; tests write mouse states there and count how often
// NeedsRedraw says yes. The switch test follows the returned page, the active pointer and the
// activation count together.
class TestPage : public Page {
public:
    // The scene exists from construction, without Init, so it has to be given back here.
    void Release() override
    {
        scene_Release(scene);
        scene = nullptr;
    }
    void Init() override {}
    void Update(bool) override {}
    void Activate() override { activations++; }
    void DrawHud() override {}
    const char *Title() override { return "test"; }
    void OnMessage(const void *) override {}

    int activations = 0;
};

struct PageTest : ::testing::Test {
    void SetUp() override
    {
        saved = g_sys.mouse;
        g_sys.mouse = &mouse;
        // Taken by reference, so that the new pages land in the array.
        for (TestPage *&p : pages)
            p = new TestPage;
    }
    void TearDown() override
    {
        for (TestPage *p : pages) {
            // Release comes before Delete because it still uses the page's scene pointer.
            p->Release();
            p->Delete(1);
        }
        // The fixture's mouse dies with the fixture, so the global must not keep pointing at it.
        g_sys.mouse = saved;
    }
    // Each call to NeedsRedraw stands for one frame and uses up one owed frame, so the sum is the
    // number of frames that would be drawn.
    int redraws(Page *page, int frames)
    {
        int n = 0;
        for (int i = 0; i < frames; i++)
            n += page->NeedsRedraw();
        return n;
    }
    MouseClient mouse = {};
    MouseClient *saved;
    TestPage *pages[PAGE_COUNT];
};

TEST_F(PageTest, ABuiltPageHasItsSceneAndNoFramesOwed)
{
    ASSERT_NE(pages[0]->scene, nullptr);
    EXPECT_EQ(pages[0]->redrawCount, 0);
    EXPECT_FALSE(pages[0]->NeedsRedraw());
}

TEST_F(PageTest, CountdownIsClampedToSeventyFrames)
{
    // 500 owed frames are cut to 70, so the other 130 of the 200 calls say no. A count below the
    // limit, such as 3, runs out unchanged.
    pages[0]->redrawCount = 500;
    EXPECT_EQ(redraws(pages[0], 200), 70);
    pages[0]->redrawCount = 3;
    EXPECT_EQ(redraws(pages[0], 10), 3);
}

TEST_F(PageTest, MouseMotionWheelAndButtonEdgesOweTwoMoreFrames)
{
    struct Case {
        const char *what;
        i32 dx, dy, wheel;
        u8 button, previous;
        // 5 means that every frame redraws, as the motion is never cleared between calls. A held
        // button has equal current and previous states, which is no edge, so it gives 0.
        int expected; // redraws over five frames while the state stays
    };
    const Case cases[] = {
        {"still", 0, 0, 0, 0, 0, 0},     {"moved in x", 3, 0, 0, 0, 0, 5},        {"moved in y", 0, -1, 0, 0, 0, 5},
        {"wheel", 0, 0, 32767, 0, 0, 5}, {"button held", 0, 0, 0, 0x80, 0x80, 0},
    };
    for (const Case &c : cases) {
        mouse.dx = c.dx;
        mouse.dy = c.dy;
        mouse.wheel = c.wheel;
        mouse.buttons[0] = c.button;
        mouse.previousButtons[0] = c.previous;
        // Drops the frames still owed from the row before, which would otherwise count here.
        pages[1]->redrawCount = 0;
        EXPECT_EQ(redraws(pages[1], 5), c.expected) << c.what;
    }
    // A press, then the button held still: the press and two owed frames.
    mouse = MouseClient{};
    pages[1]->redrawCount = 0;
    mouse.buttons[0] = 0x80;
    EXPECT_TRUE(pages[1]->NeedsRedraw());
    // Makes the previous state equal the current one, so the edge is gone and only the two owed
    // frames remain: 2 of 5 calls.
    mouse.previousButtons[0] = 0x80;
    EXPECT_EQ(redraws(pages[1], 5), 2);
    // Its release starts two more.
    mouse.buttons[0] = 0;
    EXPECT_TRUE(pages[1]->NeedsRedraw());
    mouse.previousButtons[0] = 0;
    EXPECT_EQ(redraws(pages[1], 5), 2);
}

TEST_F(PageTest, SwitchActivatesOnlyANewPage)
{
    Page *const table[PAGE_COUNT] = {pages[0], pages[1], pages[2], pages[3], pages[4]};
    Page *active = nullptr;
    Page *current = page_Switch(table, PAGE_MENU, nullptr, &active);
    EXPECT_EQ(current, pages[PAGE_MENU]);
    EXPECT_EQ(active, pages[PAGE_MENU]);
    EXPECT_EQ(pages[PAGE_MENU]->activations, 1);
    EXPECT_EQ(pages[PAGE_MENU]->redrawCount, 2);

    // Asking for the running page again changes nothing: no second activation, and the redraw
    // count stays at 2.
    EXPECT_EQ(page_Switch(table, PAGE_MENU, current, &active), current);
    EXPECT_EQ(pages[PAGE_MENU]->activations, 1);
    EXPECT_EQ(pages[PAGE_MENU]->redrawCount, 2);

    // Valid numbers are 0 to 4; 5 is the first past the table.
    for (i32 outside : {-1, 5, 99})
        EXPECT_EQ(page_Switch(table, outside, current, &active), current) << outside;
    EXPECT_EQ(pages[PAGE_MENU]->activations, 1);

    current = page_Switch(table, PAGE_SKY, current, &active);
    EXPECT_EQ(current, pages[PAGE_SKY]);
    EXPECT_EQ(active, pages[PAGE_SKY]);
    EXPECT_EQ(pages[PAGE_SKY]->activations, 1);

    // A page not built yet keeps the one running.
    Page *const partial[PAGE_COUNT] = {nullptr, nullptr, pages[2], nullptr, pages[4]};
    EXPECT_EQ(page_Switch(partial, PAGE_PLANET, current, &active), current);
}

} // namespace
