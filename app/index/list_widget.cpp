// The list widget's quads and its row layout.
#include "list_widget.h"

#include "display.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

// Builds, lays out and draws a panel made of two quads and rows of search matches. Construction
// empties the index and allocates the quads, listwidget_InitLook then gives colours, materials and
// a rectangle, and listwidget_Draw places the quads anew on each call while the panel is open.
// Drawing walks the index once and leaves the look of each row to the virtual operations. A quad
// that could not be allocated stays null, and the code here tests for that.
ListWidget::ListWidget() { listwidget_Construct(this); }

ListWidget::~ListWidget()
{
    Polygon **quads[2] = {&headerQuad, &listQuad};
    const i32 external[2] = {headerQuadExternal, listQuadExternal};
    for (int i = 0; i < 2; ++i) {
        Polygon *q = *quads[i];
        if (!q || external[i])
            continue;
        polygon_FreeStorage(q);
        g_sys.memory->Free(q);
        *quads[i] = nullptr;
    }
}

void ListWidget::Delete(u32 flags)
{
    // The destructor is virtual, so a derived class's part runs first. Without bit 0 the memory
    // stays with the caller; with it, the object must have come from this allocator.
    this->~ListWidget();
    if (flags & 1)
        g_sys.memory->Free(this);
}

static Polygon *newQuad(void)
{
    Polygon *q = (Polygon *)g_sys.memory->Alloc(sizeof(Polygon));
    if (!q)
        return nullptr;
    memset(q, 0, sizeof *q);
    polygon_Layout(q, 4, LIST_QUAD_FORMAT, nullptr);
    q->material = nullptr;
    return q;
}

void listwidget_Construct(ListWidget *widget)
{
    index_Init(&widget->index);
    widget->open = false;
    widget->headerQuadExternal = 0;
    widget->listQuadExternal = 0;
    memset(&widget->headerMaterialStorage, 0, sizeof(Material));
    memset(&widget->listMaterialStorage, 0, sizeof(Material));
    widget->headerMaterial = &widget->headerMaterialStorage;
    widget->listMaterial = &widget->listMaterialStorage;
    // A quad that is already set is kept, so constructing again does not leak it; the index, in
    // contrast, is emptied without freeing its entries.
    if (!widget->headerQuad)
        widget->headerQuad = newQuad();
    if (!widget->listQuad)
        widget->listQuad = newQuad();
}

void listwidget_SetVertexColour(Polygon *quad, u32 i, u8 r, u8 g, u8 b, u8 a)
{
    if (!quad || !quad->colours || i >= quad->count)
        return;
    // Copying bytes fixes the order in memory as R, G, B, A whatever the machine's byte order.
    const u8 rgba[4] = {r, g, b, a};
    memcpy(&quad->colours[i], rgba, 4);
}

// Black ambient, white diffuse, shade mode 2 and blend class 2 (source
// alpha over the screen).
static void initMaterial(Material *m)
{
    memset(m->ambient, 0, 3);
    memset(m->diffuse, 255, 3);
    m->shading = 3;
    m->opacity = 255;
    // The mask clears bits 1 to 3, and 0x4 then stores the value 2 in that field; the other flags
    // survive.
    m->flags = (m->flags & ~0xeu) | 0x4u;
    m->flags = (m->flags & ~(u32)MATERIAL_BLEND_MASK) | 0x400000u;
}

i32 listwidget_InitLook(ListWidget *widget)
{
    Polygon *h = widget->headerQuad, *l = widget->listQuad;
    for (u32 i = 0; i < 4; ++i) {
        if (i == 0 || i == 3)
            listwidget_SetVertexColour(h, i, 44, 133, 233, 255);
        else
            listwidget_SetVertexColour(h, i, 0, 98, 230, 255);
        listwidget_SetVertexColour(l, i, 200, 200, 200, 255);
    }
    initMaterial(widget->headerMaterial);
    initMaterial(widget->listMaterial);
    const i32 W = g_sys.display ? (i32)g_sys.display->width : 800;
    const i32 H = g_sys.display ? (i32)g_sys.display->height : 600;
    widget->x = 3 * W / 4;
    widget->y = 16;
    widget->width = W / 3;
    widget->height = 4 * H / 5;
    if (h)
        h->material = widget->headerMaterial;
    return 0;
}

void listwidget_SetRect(ListWidget *widget, i32 x, i32 y, i32 w, i32 h)
{
    widget->x = x;
    widget->y = y;
    widget->width = w;
    widget->height = h;
}

bool listwidget_IsOpen(const ListWidget *widget) { return widget->open; }

void listwidget_ToggleOpen(ListWidget *widget) { widget->open = !widget->open; }

// Corners 0 (x0, y0), 1 (x0, y1), 2 (x1, y1), 3 (x1, y0) at depth 0, w 1.
static void placeQuad(Polygon *q, i32 x0, i32 y0, i32 x1, i32 y1)
{
    if (!q || !q->positions)
        return;
    const float c[4][2] = {
        {(float)x0, (float)y0}, {(float)x0, (float)y1}, {(float)x1, (float)y1}, {(float)x1, (float)y0}};
    for (int i = 0; i < 4; ++i) {
        q->positions[i][0] = c[i][0];
        q->positions[i][1] = c[i][1];
        q->positions[i][2] = 0.0f;
        q->positions[i][3] = 1.0f;
    }
}

void listwidget_Draw(ListWidget *w)
{
    if (!w->open)
        return;
    const i32 c = w->x + w->width / 3;
    if (w->headerQuad && w->headerQuad->positions) {
        placeQuad(w->headerQuad, w->x, w->y, w->x + w->width, w->y + LIST_HEADER_HEIGHT);
        w->headerQuad->material = w->headerMaterial;
        frame_AddPolygon(w->headerQuad, 0);
    }
    w->DrawFrame(c, w->y, 2 * w->width / 3, LIST_HEADER_HEIGHT);
    if (w->listQuad) {
        placeQuad(w->listQuad, w->x, w->y + LIST_HEADER_HEIGHT + 1, w->x + w->width,
                  w->y + w->height - LIST_HEADER_HEIGHT);
        w->listQuad->material = w->listMaterial;
    }
    // Looked at after DrawFrame, so a change that call makes to the search text counts in the same
    // frame.
    const char *search = w->index.searchText;
    if (!search[0])
        return;
    if (w->listQuad && w->listQuad->positions)
        frame_AddPolygon(w->listQuad, 0);

    const i32 rowHeight = w->RowHeight();
    // The first two rows are reserved for the total and the quick choice, which are known only
    // after the walk. With y 16 and a row height of 20 they lie at 43 and 63, and the matches
    // start at 83.
    const i32 row0 = w->y + 27, row1 = row0 + rowHeight;
    const i32 bottom = w->y + w->height - LIST_HEADER_HEIGHT;
    i32 r = row1 + rowHeight;
    i32 runCount = 0, total = 0;
    IndexItem *previous = nullptr, *quick = nullptr;
    for (IndexItem *item = w->index.firstItem; item; item = item->next) {
        // An item added before its kind had a category cannot be labelled
        // or placed in a run: it is passed over.
        if (!item->category)
            continue;
        // Items that do not match also take part here, so a run ends at the first categorised item
        // of another kind. Six matches in a run give four buttons and a count line of 2, printed
        // when the run ends.
        if (!previous || previous->category->kind != item->category->kind) {
            if (runCount > LIST_RUN_SHOWN) {
                w->DrawNumber(runCount - LIST_RUN_SHOWN, c, r);
                r += rowHeight;
            }
            runCount = 0;
        }
        if (index_Matches(item, search)) {
            if (runCount == 0) {
                // The label shares its row with the run's first button, so r advances only after
                // the button.
                w->DrawLabel(item->category, c, r);
                // Each later run with a match overwrites this, so the quick choice is the first
                // match of the last such run reached.
                quick = item;
            }
            if (runCount < LIST_RUN_SHOWN) {
                w->DrawButton(item, c, r);
                r += rowHeight;
            }
            runCount++;
            total++;
        }
        previous = item;
        // Stops when another row would cross the lower edge: with bottom at 472 and rows of 20,
        // once r exceeds 452. Items after that point are not counted in the total.
        if (r + rowHeight > bottom)
            break;
    }
    // The last run has no following kind to close it, so its count line is drawn here.
    if (runCount > LIST_RUN_SHOWN)
        w->DrawNumber(runCount - LIST_RUN_SHOWN, c, r);
    if (total > 0) {
        w->DrawValue(total, c, row0);
        w->DrawButton(quick, c, row1);
    }
}
