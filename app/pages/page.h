// The page base: one of the program's five screens, owning one engine scene
// and answering the main loop's per-frame calls; the redraw countdown all
// pages share; the choice of the current page.
#ifndef HALCYRA_PAGE_H
#define HALCYRA_PAGE_H

#include "orq_types.h"

struct Scene;
struct Viewport;

// The page of each Application.currentPage value.
enum PageIndex : i32 {
    PAGE_SUN_CLOCK = 0,
    PAGE_INFO_PANEL = 1,
    PAGE_SKY = 2,
    PAGE_PLANET = 3,
    PAGE_MENU = 4,
    PAGE_COUNT = 5,
};

// Most frames a page's countdown runs at once.
#define PAGE_MAX_REDRAWS 70

class Page {
public:
    // Pages live in engine memory, as the Application's other parts.
    static void *operator new(size_t size);
    static void operator delete(void *p);

    virtual Page *Delete(u32 flags);                   // 0
    virtual void LoadScene();                          // 1
    virtual void RenderScene(Viewport *viewport);      // 2: transform and queue
    virtual void RenderSceneBegin(Viewport *viewport); // 3: transform only
    virtual void RenderSceneEnd(Viewport *viewport);   // 4: queue only
    virtual void RenderScenePost(Viewport *viewport);  // 5: as 4
    virtual void ClearFrame();                         // 6
    virtual void Release() = 0;                        // 7
    virtual void Init() = 0;                           // 8
    virtual void Update(bool force) = 0;               // 9
    virtual void Activate() = 0;                       // 10
    virtual void DrawHud() = 0;                        // 11
    virtual const char *Title() = 0;                   // 12
    virtual bool NeedsRedraw();                        // 13
    virtual void OnMessage(const void *event) = 0;     // 14

    Scene *scene;
    i32 redrawCount;

protected:
    Page();
    ~Page() = default;
};

// The countdown: true while frames are owed (at most 70 of them at once),
// else true, with two more frames owed, when the mouse moved, its wheel
// turned, or its first button went down or up in this frame.
bool page_NeedsRedraw(Page *page);

// The page of index, or previous for an index outside 0..4 (or a page not
// built); a page that
// differs from previous is activated and owed two frames. activePage
// receives the chosen page.
Page *page_Switch(Page *const pages[PAGE_COUNT], i32 index, Page *previous, Page **activePage);

#endif
