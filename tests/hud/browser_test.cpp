// The object browser over the recording renderer: its categories from the
// language table (missing entries included), a search that finds "Sirius",
// clicks on an item and on the quick choice reaching the current page, the
// day and night colours of texts and quads, and its hit test.
#include <gtest/gtest.h>

#include "application.h"
#include "browser.h"
#include "gui.h"
#include "lang.h"
#include "render_system.h"
#include "scene.h"
#include "ui_fixture.h"

#include <string.h>

namespace {

class RecordingPage : public Page {
public:
    void Release() override {}
    void Init() override {}
    void Update(bool) override {}
    void Activate() override {}
    void DrawHud() override {}
    const char *Title() override { return "test"; }
    // Fixed storage: Page::Delete runs only the base destructor.
    void OnMessage(const void *event) override
    {
        if (count < 8)
            messages[count] = event;
        count++;
    }
    const void *messages[8] = {};
    size_t count = 0;
};

struct Star {
    const char *name;
};

class BrowserTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        skin = makeSkin();
        font = makeFont();
        ASSERT_NE(font, nullptr);
        gui = new Gui();
        gui->skin = skin;
        gui->font = font;
        app = new Application();
        app_SetCurrent(app);
        page = new RecordingPage();
        app->activePage = page;
        memset(saved, 0, sizeof saved);
        for (int i = 0; i < LANG_MAX_ENTRIES; ++i) {
            saved[i] = g_language.entries[i];
            g_language.entries[i] = nullptr;
        }
        setText(198, "Solar system");
        setText(211, "Stars");
        setText(216, "Find");
        setText(217, "%d found");
        setText(218, "%d more");
        setText(219, "Quick");
        browser = browser_Create();
        ASSERT_NE(browser, nullptr);
        browser->gui = gui;
        browser_RegisterCategories(browser);
        listwidget_InitLook(browser);
        listwidget_SetRect(browser, 300, 100, 300, 400);
        browser->open = true;
    }
    void TearDown() override
    {
        index_Clear(&browser->index);
        browser->Delete(1);
        for (int i = 0; i < LANG_MAX_ENTRIES; ++i)
            g_language.entries[i] = saved[i];
        app->activePage = nullptr;
        page->Delete(1);
        app_SetCurrent(nullptr);
        delete app;
        gui->Destroy(1);
        sheet_Free(skin);
        sheet_Free(font);
        UiTest::TearDown();
    }
    void setText(int n, const char *text) { g_language.entries[n] = const_cast<char *>(text); }
    void frame(i32 mx, i32 my, bool down)
    {
        mouseAt(mx, my, down);
        renderSystem_ResetFrame();
        gui_ClearHover(gui);
        listwidget_Draw(browser);
    }
    const u8 *fontColour() const { return font->shared->material.diffuse; }

    char *saved[LANG_MAX_ENTRIES];
    SpriteSheet *skin = nullptr, *font = nullptr;
    Gui *gui = nullptr;
    Application *app = nullptr;
    RecordingPage *page = nullptr;
    ObjectBrowser *browser = nullptr;
    Star sirius{"Sirius"}, vega{"Vega"};
};

TEST_F(BrowserTest, CategoriesFollowTheTableAndMissingTextsStayEmpty)
{
    const int kinds[11] = {1, 2, 4, 6, 7, 8, 3, 5, 9, 10, 11};
    int i = 0;
    for (IndexCategory *c = browser->index.firstCategory; c; c = c->next, ++i) {
        ASSERT_LT(i, 11);
        EXPECT_EQ(c->kind, kinds[i]) << i;
    }
    EXPECT_EQ(i, 11);
    EXPECT_STREQ(browser->index.firstCategory->name, "Solar system");
    EXPECT_EQ(browser->index.firstCategory->next->name, nullptr) << "entry 220 is missing";

    // A moon under a nameless category, and no texts for the title and
    // the count lines: the panel draws without reading through null.
    setText(216, nullptr);
    setText(217, nullptr);
    setText(219, nullptr);
    index_Add(&browser->index, OBJECT_MOON, "Phobos", nullptr);
    strcpy(browser->index.searchText, "o");
    frame(0, 0, false);
    EXPECT_EQ(g_renderState.pendingCount > 2, true) << "the quads and the texts were queued";
}

TEST_F(BrowserTest, FindsSiriusAndHandsTheClickToThePage)
{
    index_Add(&browser->index, OBJECT_STAR, vega.name, &vega);
    index_Add(&browser->index, OBJECT_STAR, sirius.name, &sirius);
    strcpy(browser->index.searchText, "SIR");
    // Rows are 3 pixels (10-pixel glyphs x 0.36): total at 127, quick
    // choice at 130, the run from 133, the column at 300 + 100.
    ASSERT_EQ(browser->RowHeight(), 3);
    frame(401, 134, true);
    frame(401, 134, false);
    ASSERT_EQ(page->count, 1u);
    const IndexItem *item = static_cast<const IndexItem *>(page->messages[0]);
    EXPECT_EQ(item->data, &sirius);

    // The quick-choice row hands over the same item.
    frame(401, 131, true);
    frame(401, 131, false);
    ASSERT_EQ(page->count, 2u);
    EXPECT_EQ(page->messages[1], page->messages[0]);

    // A press without a release over the row is not a click; nor is a
    // press on empty panel space.
    frame(401, 134, true);
    frame(450, 300, false);
    frame(450, 300, true);
    frame(450, 300, false);
    EXPECT_EQ(page->count, 2u);
}

TEST_F(BrowserTest, DayAndNightColours)
{
    IndexCategory *stars = browser->index.firstCategory;
    while (stars->kind != OBJECT_STAR)
        stars = stars->next;
    IndexItem *item = index_Add(&browser->index, OBJECT_STAR, vega.name, &vega);
    mouseAt(0, 0, false);
    struct Case {
        u8 night;
        u8 label[3], name[3], headerTop[4], listLow[4];
    } cases[] = {
        {0, {128, 128, 128}, {80, 80, 80}, {64, 60, 60, 255}, {200, 200, 200, 180}},
        {1, {80, 0, 0}, {40, 0, 0}, {0, 0, 0, 255}, {128, 0, 0, 200}},
    };
    for (const Case &c : cases) {
        app->color.value = c.night;
        browser->DrawLabel(stars, 400, 200);
        EXPECT_EQ(memcmp(fontColour(), c.label, 3), 0) << int(c.night);
        browser->DrawButton(item, 400, 200);
        EXPECT_EQ(memcmp(fontColour(), c.name, 3), 0) << int(c.night);
        browser->DrawNumber(3, 400, 200);
        EXPECT_EQ(memcmp(fontColour(), c.name, 3), 0) << int(c.night);
        browser->DrawFrame(400, 100, 200, 24);
        EXPECT_EQ(memcmp(browser->headerQuad->colours, c.headerTop, 4), 0) << int(c.night);
        EXPECT_EQ(memcmp(&browser->listQuad->colours[1], c.listLow, 4), 0) << int(c.night);
        // The name under the mouse is white by day and by night.
        mouseAt(401, 201, false);
        browser->DrawButton(item, 400, 200);
        const u8 white[4] = {255, 255, 255};
        EXPECT_EQ(memcmp(fontColour(), white, 3), 0) << int(c.night);
        EXPECT_EQ(font->shared->material.opacity, 255);
        mouseAt(0, 0, false);
    }
}

TEST_F(BrowserTest, HitTestExcludesTheFarEdges)
{
    EXPECT_TRUE(browser_HitTest(browser, 300, 100));
    EXPECT_TRUE(browser_HitTest(browser, 599, 499));
    EXPECT_FALSE(browser_HitTest(browser, 600, 200));
    EXPECT_FALSE(browser_HitTest(browser, 400, 500));
    EXPECT_FALSE(browser_HitTest(browser, 299, 200));
}

} // namespace
