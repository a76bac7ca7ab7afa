// The list widget: the panel that owns the search index and shows it, a
// header bar with a search field and, while the field holds text, the items
// whose names contain it, grouped in runs of one kind. The widget lays out
// and queues its two background quads and decides which rows appear; the
// rows themselves are drawn by the six operations a derived class gives.
#ifndef HALCYRA_LIST_WIDGET_H
#define HALCYRA_LIST_WIDGET_H

#include "material.h"
#include "polygon.h"
#include "search_index.h"

// XYZ | NORMAL | DIFFUSE | SPECULAR | 4 UV sets | INDEX.
#define LIST_QUAD_FORMAT 0x24d2u
// Header bar height and the margins of the list area, in pixels.
#define LIST_HEADER_HEIGHT 24
// Matches a run shows before its count line.
#define LIST_RUN_SHOWN 4

class ListWidget {
public:
    // Deleting destructor: frees both quads' storage and the quads (unless
    // marked external), then the object when bit 0 of flags is set; the
    // index lists stay (index_Clear frees them).
    virtual void Delete(u32 flags);
    // The header content (title and search field) in the box.
    virtual void DrawFrame(i32 x, i32 y, i32 w, i32 h) = 0;
    // A category name ending left of x.
    virtual void DrawLabel(IndexCategory *category, i32 x, i32 y) = 0;
    // An item as a clickable text at (x, y); delivers its click.
    virtual void DrawButton(IndexItem *item, i32 x, i32 y) = 0;
    // The count of a run's matches beyond the first four.
    virtual void DrawNumber(i32 n, i32 x, i32 y) = 0;
    // The total of matches at (x, y) and the quick-choice label below it.
    virtual void DrawValue(i32 n, i32 x, i32 y) = 0;
    // Height of one row in pixels.
    virtual i32 RowHeight() = 0;

    SearchIndex index;
    i32 x = 0, y = 0, width = 0, height = 0; // panel rectangle, screen pixels
    bool open = false;
    Polygon *headerQuad = nullptr;
    i32 headerQuadExternal = 0; // non-zero: the destructor leaves the quad alone
    Polygon *listQuad = nullptr;
    i32 listQuadExternal = 0;
    Material *headerMaterial = nullptr; // points at headerMaterialStorage
    Material headerMaterialStorage;
    Material *listMaterial = nullptr; // points at listMaterialStorage
    Material listMaterialStorage;

protected:
    ListWidget();
    virtual ~ListWidget();
};

// Empty index and search text, closed, the two quads laid out for four
// vertices and the materials zeroed (the quads point at none yet).
void listwidget_Construct(ListWidget *widget);
// The default colours and materials of the quads and the default rectangle
// on the current display; 0.
i32 listwidget_InitLook(ListWidget *widget);
void listwidget_SetRect(ListWidget *widget, i32 x, i32 y, i32 w, i32 h);
bool listwidget_IsOpen(const ListWidget *widget);
void listwidget_ToggleOpen(ListWidget *widget);
// Lays out and queues the panel and draws its rows through the widget's
// operations; nothing while the panel is closed.
void listwidget_Draw(ListWidget *widget);
// Sets vertex i of a quad to the colour (R, G, B, A bytes).
void listwidget_SetVertexColour(Polygon *quad, u32 i, u8 r, u8 g, u8 b, u8 a);

#endif
