// The list widget's layout through a recording subclass: the header alone
// without a search, runs of one kind with at most four items and a count
// line, the total and quick choice, the lower edge, items without a
// category, the default look and the queued quads.
#include <gtest/gtest.h>

#include "list_widget.h"
#include "render_system.h"
#include "ui_fixture.h"

#include <string.h>
#include <string>
#include <vector>

namespace {

// Records every row operation as a line "op text x y".
class RecordingList : public ListWidget {
public:
    RecordingList() = default;
    // Clears the index before the base class is destroyed, since a test leaves its categories and
    // remaining items in it.
    ~RecordingList() override { index_Clear(&index); }
    void DrawFrame(i32 x, i32 y, i32 w, i32 h) override
    {
        // Width and height share the text field, as in "200x24", so one line carries the whole
        // rectangle.
        add("frame", std::to_string(w) + "x" + std::to_string(h), x, y);
    }
    // The row overrides record instead of drawing, so the frame's pending list holds only the
    // quads the widget queues itself. A category without a name is logged with an empty text.
    void DrawLabel(IndexCategory *c, i32 x, i32 y) override { add("label", c->name ? c->name : "", x, y); }
    void DrawButton(IndexItem *item, i32 x, i32 y) override { add("button", index_ItemName(item), x, y); }
    void DrawNumber(i32 n, i32 x, i32 y) override { add("number", std::to_string(n), x, y); }
    void DrawValue(i32 n, i32 x, i32 y) override { add("value", std::to_string(n), x, y); }
    // A round height keeps the logs easy to check: rows that follow each other differ by 10 in y,
    // as 147, 157, 167.
    i32 RowHeight() override { return 10; }

    void add(const char *op, const std::string &text, i32 x, i32 y)
    {
        log.push_back(std::string(op) + " " + text + " " + std::to_string(x) + " " + std::to_string(y));
    }
    std::vector<std::string> log;
};

class ListWidgetTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The list lives inside the base fixture's set-up and tear-down: created after the one,
        // deleted before the other.
        list = new RecordingList();
        // Only these three kinds get a category; the test with the comet depends on its kind
        // having none.
        index_AddCategory(&list->index, OBJECT_BODY, "Bodies");
        index_AddCategory(&list->index, OBJECT_MOON, "Moons");
        index_AddCategory(&list->index, OBJECT_STAR, "Stars");
        // Panel at (300, 100), 300 x 400: column 400, rows from 127.
        listwidget_SetRect(list, 300, 100, 300, 400);
        list->open = true;
    }
    void TearDown() override
    {
        delete list;
        UiTest::TearDown();
    }
    // The name pointer is also passed as the item's object, and index_Remove takes that pointer to
    // find the item again. Remove with the pointer that was added, not with a copy of the text.
    void add(i32 kind, const char *name) { index_Add(&list->index, kind, name, (void *)name); }
    // Empties the log and the frame before drawing, so the returned lines and
    // g_renderState.pendingCount both belong to this one draw.
    std::vector<std::string> draw(const char *search)
    {
        strcpy(list->index.searchText, search);
        list->log.clear();
        renderSystem_ResetFrame();
        listwidget_Draw(list);
        return list->log;
    }

    RecordingList *list = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(ListWidgetTest, WithoutASearchOnlyTheHeaderIsDrawn)
{
    add(OBJECT_BODY, "Mars");
    // The frame leaves out the left third of the panel: x is 300 + 300 / 3 = 400, and 200 of the
    // 300 pixels remain.
    EXPECT_EQ(draw(""), (Log{"frame 200x24 400 100"}));
    ASSERT_EQ(g_renderState.pendingCount, 1u) << "the header quad alone";
    EXPECT_EQ(g_renderState.pending[0], list->headerQuad);

    // The match ignores case, so "m" finds Mars. The label shares the row of its run's first item
    // at 147. The total at 127 and the quick choice at 137 stand above the rows but are logged
    // after them.
    EXPECT_EQ(draw("m"), (Log{"frame 200x24 400 100", "label Bodies 400 147", "button Mars 400 147", "value 1 400 127",
                              "button Mars 400 137"}));
    ASSERT_EQ(g_renderState.pendingCount, 2u);
    EXPECT_EQ(g_renderState.pending[1], list->listQuad);

    // The search still matches here, so only the closed state can keep the log and the frame
    // empty.
    list->open = false;
    EXPECT_EQ(draw("m"), Log{});
    EXPECT_EQ(g_renderState.pendingCount, 0u);
}

TEST_F(ListWidgetTest, ARunShowsFourItemsAndACountOfTheRest)
{
    const char *names[] = {"Sirius", "Vega", "Rigel", "Deneb", "Spica", "Altair", "Arcturus"};
    for (const char *n : names)
        add(OBJECT_STAR, n);
    add(OBJECT_BODY, "Saturn");
    // "e": Vega, Rigel and Deneb, one run of three.
    EXPECT_EQ(draw("e"),
              (Log{"frame 200x24 400 100", "label Stars 400 147", "button Vega 400 147", "button Rigel 400 157",
                   "button Deneb 400 167", "value 3 400 127", "button Vega 400 137"}));
    // Four stars match, Altair among them. That is exactly the limit, so no count line follows 177
    // and the next label takes 187. The quick choice in these logs is the first item of the last
    // run: Vega for "e", Saturn here.
    const Log all = draw("r"); // Sirius Rigel Arcturus (stars), Saturn (body)
    EXPECT_EQ(all, (Log{"frame 200x24 400 100", "label Stars 400 147", "button Sirius 400 147", "button Rigel 400 157",
                        "button Altair 400 167", "button Arcturus 400 177", "label Bodies 400 187",
                        "button Saturn 400 187", "value 5 400 127", "button Saturn 400 137"}));
    for (const char *n : names)
        index_Remove(&list->index, (void *)n);
    index_Remove(&list->index, (void *)"Saturn");
    const char *seven[] = {"Aa", "Ab", "Ac", "Ad", "Ae", "Af", "Ag"};
    for (const char *n : seven)
        add(OBJECT_STAR, n);
    add(OBJECT_BODY, "Xa");
    // Of seven matching stars four are drawn, and 7 - 4 = 3 goes into the count line at 187. That
    // line takes a row of its own, which moves the next label to 197. The total still counts the
    // undrawn stars: 7 + 1 = 8.
    EXPECT_EQ(draw("A"), (Log{"frame 200x24 400 100", "label Stars 400 147", "button Aa 400 147", "button Ab 400 157",
                              "button Ac 400 167", "button Ad 400 177", "number 3 400 187", "label Bodies 400 197",
                              "button Xa 400 197", "value 8 400 127", "button Xa 400 137"}));
    // The same run last in the list: its count line comes after the loop.
    index_Remove(&list->index, (void *)"Xa");
    EXPECT_EQ(draw("a"), (Log{"frame 200x24 400 100", "label Stars 400 147", "button Aa 400 147", "button Ab 400 157",
                              "button Ac 400 167", "button Ad 400 177", "number 3 400 187", "value 7 400 127",
                              "button Aa 400 137"}));
}

TEST_F(ListWidgetTest, OneKindSplitByAnotherFormsTwoRuns)
{
    add(OBJECT_BODY, "Mars");
    add(OBJECT_MOON, "Moon");
    add(OBJECT_BODY, "Mercury");
    add(OBJECT_STAR, "Vega"); // no match, still part of the walk
    // Runs follow the order of the items and are not gathered by kind, so the Bodies label appears
    // twice, once on each side of the moon.
    EXPECT_EQ(draw("M"), (Log{"frame 200x24 400 100", "label Bodies 400 147", "button Mars 400 147",
                              "label Moons 400 157", "button Moon 400 157", "label Bodies 400 167",
                              "button Mercury 400 167", "value 3 400 127", "button Mercury 400 137"}));
}

TEST_F(ListWidgetTest, RowsStopAboveTheLowerMargin)
{
    // 100 pixels high: the lower margin at 100 + 100 - 24 = 176, so list
    // rows at 147, 157 fit and a row at 167 would end past it.
    listwidget_SetRect(list, 300, 100, 300, 100);
    const char *names[] = {"Ka", "Kb", "Kc", "Kd"};
    // The kinds alternate so that each item starts its own run; the limit of four per run then
    // cannot be what hides Kc and Kd.
    add(OBJECT_STAR, names[0]);
    add(OBJECT_BODY, names[1]);
    add(OBJECT_STAR, names[2]);
    add(OBJECT_BODY, names[3]);
    EXPECT_EQ(draw("k"), (Log{"frame 200x24 400 100", "label Stars 400 147", "button Ka 400 147",
                              "label Bodies 400 157", "button Kb 400 157", "value 2 400 127", "button Kb 400 137"}))
        << "the items below the edge are neither drawn nor counted";
}

TEST_F(ListWidgetTest, NamelessAndUncategorisedItemsNeverShow)
{
    // Halley contains an "e" as well, so the search alone would let it through; the lack of a
    // category is what hides it.
    index_Add(&list->index, OBJECT_COMET, "Halley", nullptr); // no comet category
    add(OBJECT_BODY, nullptr);                                // a language entry the file lacked
    add(OBJECT_BODY, "Earth");
    EXPECT_EQ(draw("e"), (Log{"frame 200x24 400 100", "label Bodies 400 147", "button Earth 400 147", "value 1 400 127",
                              "button Earth 400 137"}));
}

TEST_F(ListWidgetTest, DefaultLookAndQuadCorners)
{
    ASSERT_EQ(listwidget_InitLook(list), 0);
    EXPECT_EQ(list->x, 600);
    EXPECT_EQ(list->y, 16);
    EXPECT_EQ(list->width, 266);
    EXPECT_EQ(list->height, 480);
    // Four bytes per corner, counted from the upper left down and around: corners 0 and 3 are the
    // upper ones, corner 1 the lower left.
    const u8 *h = (const u8 *)list->headerQuad->colours;
    const u8 top[4] = {44, 133, 233, 255}, low[4] = {0, 98, 230, 255};
    EXPECT_EQ(memcmp(h, top, 4), 0);
    EXPECT_EQ(memcmp(h + 4, low, 4), 0);
    EXPECT_EQ(memcmp(h + 12, top, 4), 0);
    for (const Material *m : {list->headerMaterial, list->listMaterial}) {
        EXPECT_EQ(m->diffuse[0], 255);
        EXPECT_EQ(m->ambient[0], 0);
        EXPECT_EQ(m->flags & 0xe, 0x4u);
        EXPECT_EQ(m->flags & MATERIAL_BLEND_MASK, 0x400000u);
        EXPECT_EQ(m->opacity, 255);
    }

    listwidget_SetRect(list, 10, 20, 90, 200);
    add(OBJECT_BODY, "Venus");
    draw("v");
    // Both quads span the full panel, x from 10 to 10 + 90 = 100. The header is 24 high, the list
    // starts one pixel below it at 45 and ends at the lower margin, 20 + 200 - 24 = 196.
    const float hdr[4][2] = {{10, 20}, {10, 44}, {100, 44}, {100, 20}};
    const float lst[4][2] = {{10, 45}, {10, 196}, {100, 196}, {100, 45}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->headerQuad->positions[i][0], hdr[i][0]) << i;
        EXPECT_EQ(list->headerQuad->positions[i][1], hdr[i][1]) << i;
        EXPECT_EQ(list->listQuad->positions[i][0], lst[i][0]) << i;
        EXPECT_EQ(list->listQuad->positions[i][1], lst[i][1]) << i;
    }
    // The frame is narrower than the quad behind it: 90 / 3 = 30 is left out, giving x 40 and
    // width 60.
    EXPECT_EQ(list->log.front(), "frame 60x24 40 20");
}

} // namespace
