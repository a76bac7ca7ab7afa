// The object browser's drawing slots and categories.
#include "browser.h"

#include "application.h"
#include "gui.h"
#include "hud_controls.h"
#include "input.h"
#include "lang.h"
#include "memory_interface.h"
#include "page.h"
#include "sheet.h"
#include "system_context.h"

#include <new>
#include <string.h>

namespace {

// Category kinds with their language entries, in registration order.
const i32 kCategories[11][2] = {
    {OBJECT_BODY, 198},          {OBJECT_MOON, 220},  {OBJECT_DEEP_SKY, 210},     {OBJECT_CITY, 49},
    {OBJECT_COUNTRY, 47},        {OBJECT_STAR, 211},  {OBJECT_MINOR_PLANET, 212}, {OBJECT_COMET, 213},
    {OBJECT_CONSTELLATION, 214}, {OBJECT_PRESET, 38}, {OBJECT_MENU_ENTRY, 215},
};

// The values index the first dimension of kTints, so both must keep the same order.
enum Tint { TINT_LABEL, TINT_ITEM, TINT_WHITE };

// Day and night colours of the three text kinds.
const u8 kTints[3][2][3] = {
    {{128, 128, 128}, {80, 0, 0}},
    {{80, 80, 80}, {40, 0, 0}},
    {{255, 255, 255}, {255, 255, 255}},
};

SpriteSheet *fontSheet(const ObjectBrowser *b) { return b->gui ? b->gui->font : nullptr; }

// Null when the gui, its font sheet or the sheet's set is absent. The measuring helpers then
// return 0.
Font *fontOf(const ObjectBrowser *b)
{
    SpriteSheet *s = fontSheet(b);
    return s && s->set ? &s->set->font : nullptr;
}

// Tints the font; the label and item colours keep the font's alpha, white
// is opaque.
void tint(ObjectBrowser *b, Tint t)
{
    SpriteSheet *s = fontSheet(b);
    if (!s || !s->shared)
        return;
    // The second index is 0 by day and 1 by night. The tint stays on the shared font sheet, so
    // each drawing method sets its own before drawing text.
    const u8 *c = kTints[t][browser_NightMode() ? 1 : 0];
    const u8 rgba[4] = {c[0], c[1], c[2], t == TINT_WHITE ? (u8)255 : s->shared->material.opacity};
    sheet_SetColour(s, rgba);
}

i32 textWidth(const ObjectBrowser *b, const char *text)
{
    const Font *f = fontOf(b);
    return f && text ? font_TextWidthScaled(text, (i32)(BROWSER_TEXT_SCALE * 65536), f) : 0;
}

// The first glyph's height stands for the whole font. Row heights and vertical centring derive
// from it, and it is 0 without a font.
i32 fontHeight(const ObjectBrowser *b)
{
    const Font *f = fontOf(b);
    return f && f->glyphs && f->count ? (i32)f->glyphs[0].height : 0;
}

void text(ObjectBrowser *b, const char *s, i32 x, i32 y)
{
    sheet_DrawText(fontSheet(b), s ? s : "", x, y, BROWSER_TEXT_SCALE, BROWSER_TEXT_SCALE);
}

// A text whose right end lies 8 pixels left of x.
void textRightOf(ObjectBrowser *b, const char *s, i32 x, i32 y)
{
    if (!s)
        return;
    // For x = 300 and a text 50 pixels wide, drawing starts at 242.
    text(b, s, x - 8 - textWidth(b, s), y);
}

// Hands an item to the page of this frame.
void deliver(IndexItem *item)
{
    // Without an active page the item is dropped.
    Application *app = app_Get();
    if (app && app->activePage)
        app->activePage->OnMessage(item);
}

void setQuadColours(ObjectBrowser *b, bool night)
{
    for (u32 i = 0; i < 4; ++i) {
        // Corners 0 and 3 are the upper ones, so the colours form a vertical gradient. At night
        // only the red channel is used.
        const bool top = i == 0 || i == 3;
        if (night) {
            listwidget_SetVertexColour(b->headerQuad, i, top ? 0 : 26, 0, 0, 255);
            listwidget_SetVertexColour(b->listQuad, i, 128, 0, 0, top ? 255 : 200);
        } else {
            const u8 h = top ? 64 : 128, hg = top ? 60 : 123;
            listwidget_SetVertexColour(b->headerQuad, i, h, hg, hg, 255);
            listwidget_SetVertexColour(b->listQuad, i, 200, 200, 200, top ? 255 : 180);
        }
    }
}

} // namespace

void sheet_DrawText(SpriteSheet *sheet, const char *s, i32 x, i32 y, f32 scaleX, f32 scaleY)
{
    if (!sheet || !sheet->set || !s)
        return;
    // The font takes 16.16 fixed-point scales: 0.5 becomes 32768.
    font_DrawText(s, x, y, (i32)(scaleX * 65536.0f), (i32)(scaleY * 65536.0f), &sheet->set->font, 1);
}

// Any nonzero colour value means night. Without an application it is day.
bool browser_NightMode(void)
{
    const Application *app = app_Get();
    return app && app->color.value != 0;
}

ObjectBrowser::ObjectBrowser() = default;

// The destructor runs in either case. Bit 0 may be set only for a browser allocated from
// g_sys.memory, as browser_Create does.
void ObjectBrowser::Delete(u32 flags)
{
    this->~ObjectBrowser();
    if (flags & 1)
        g_sys.memory->Free(this);
}

ObjectBrowser *browser_Create(void)
{
    void *p = g_sys.memory->Alloc(sizeof(ObjectBrowser));
    // Null when the allocation fails, so callers must check.
    return p ? new (p) ObjectBrowser() : nullptr;
}

void browser_RegisterCategories(ObjectBrowser *b)
{
    for (const auto &c : kCategories)
        index_AddCategory(&b->index, c[0], lang_Text(c[1]));
}

bool browser_HitTest(const ObjectBrowser *b, i32 x, i32 y)
{
    // The right and bottom edges are outside: with x = 10 and width 100, 10 to 109 hit and 110
    // does not.
    return x >= b->x && x < b->x + b->width && y >= b->y && y < b->y + b->height;
}

// Truncated to whole pixels: a glyph height of 50 gives rows of 18.
i32 ObjectBrowser::RowHeight() { return (i32)((f32)fontHeight(this) * 0.36f); }

void ObjectBrowser::DrawFrame(i32 x, i32 y, i32 w, i32 h)
{
    SpriteSheet *s = fontSheet(this);
    if (s && s->shared) {
        u32 &flags = s->shared->material.flags;
        flags = (flags & ~0xa00000u) | 0x400000u;
    }
    tint(this, TINT_WHITE);
    // 0.18 is half of the 0.36 used for a row, so the caption is centred on the middle of the
    // frame.
    textRightOf(this, lang_Text(216), x, y + h / 2 - (i32)(0.18f * (f32)fontHeight(this)));
    if (gui) {
        // Set again on each call, just before its address goes to the edit box.
        searching = true;
        gui_EditBox(gui, x, y + h / 2 - gui_Metric(gui, 0) / 2, w, index.searchText, (i32)sizeof index.searchText,
                    GUI_ALIGN_CENTRE, 4, &searching);
    }
    // Recoloured on every call, so a change between day and night shows at the next drawing.
    setQuadColours(this, browser_NightMode());
}

void ObjectBrowser::DrawLabel(IndexCategory *category, i32 x, i32 y)
{
    tint(this, TINT_LABEL);
    textRightOf(this, category && category->name ? category->name : "", x, y);
}

// Hover, click and drawing are handled in one call. The sensitive area is the measured name by
// 0.36 of the font height, so it follows the text and not the column.
void ObjectBrowser::DrawButton(IndexItem *item, i32 x, i32 y)
{
    const char *name = index_ItemName(item);
    const i32 w = textWidth(this, name);
    const MouseClient *m = g_sys.mouse;
    const bool over =
        m && m->x >= x && m->x <= x + w && m->y >= y && (f32)m->y <= (f32)y + 0.36f * (f32)fontHeight(this);
    if (over) {
        tint(this, TINT_WHITE);
        // Tested only under the mouse. The identifier comes from the item's ordinal, so ordinals
        // must differ among the items on show.
        if (gui && gui_Clicked(gui, BROWSER_ITEM_ID + item->ordinal))
            deliver(item);
    } else {
        tint(this, TINT_ITEM);
    }
    // Drawn after the page has handled a click, so that handling must leave the item's name valid.
    text(this, name, x, y);
}

void ObjectBrowser::DrawNumber(i32 n, i32 x, i32 y)
{
    char line[256];
    tint(this, TINT_ITEM);
    // The language entry serves as the pattern for the count, and the buffer's size is passed
    // along to bound the result.
    fmt_Count(line, sizeof line, lang_Text(218), n);
    text(this, line, x, y);
}

void ObjectBrowser::DrawValue(i32 n, i32 x, i32 y)
{
    char line[256];
    tint(this, TINT_ITEM);
    fmt_Count(line, sizeof line, lang_Text(217), n);
    text(this, line, x, y);
    tint(this, TINT_LABEL);
    // The caption sits one row below the value and ends 8 pixels left of x, in the label colour.
    textRightOf(this, lang_Text(219), x, y + RowHeight());
}
