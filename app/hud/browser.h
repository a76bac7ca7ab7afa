// The object browser: the application's one list widget, the search panel
// of the HUD's toolbar. It draws the header title and search field, the
// category names, clickable item names and count lines, in day colours or
// in the red night colours, and hands a clicked item to the current page.
#ifndef HALCYRA_BROWSER_H
#define HALCYRA_BROWSER_H

#include "list_widget.h"

class Gui;
struct SpriteSheet;

// The browser's fixed text scale (16.16 value 23592).
#define BROWSER_TEXT_SCALE 0.3599853515625f
// Widget identifiers of the item buttons: this + the item's ordinal.
#define BROWSER_ITEM_ID 0x100000

class ObjectBrowser : public ListWidget {
public:
    ObjectBrowser();
    ~ObjectBrowser() override = default;
    void Delete(u32 flags) override;
    void DrawFrame(i32 x, i32 y, i32 w, i32 h) override;
    void DrawLabel(IndexCategory *category, i32 x, i32 y) override;
    void DrawButton(IndexItem *item, i32 x, i32 y) override;
    void DrawNumber(i32 n, i32 x, i32 y) override;
    void DrawValue(i32 n, i32 x, i32 y) override;
    i32 RowHeight() override;

    // The widgets and the font the browser draws with (the application's
    // Gui); nothing is drawn without one.
    Gui *gui = nullptr;
    bool searching = true; // the search field's active flag, set anew every frame
};

// Allocates and constructs a browser in engine memory; null when memory
// runs out. Delete(1) frees it.
ObjectBrowser *browser_Create(void);
// The eleven categories with their language texts, in the browser's order.
void browser_RegisterCategories(ObjectBrowser *browser);
// True when (x, y) lies in the panel's rectangle (right and lower edges out).
bool browser_HitTest(const ObjectBrowser *browser, i32 x, i32 y);
// Whether the browser draws in the night colours (the Color setting).
bool browser_NightMode(void);

// A text with the sheet's font at the scale (16.16 truncated), alignment 1.
void sheet_DrawText(SpriteSheet *sheet, const char *text, i32 x, i32 y, f32 scaleX, f32 scaleY);

#endif
