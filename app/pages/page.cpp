// The page base and page switching.
#include "page.h"

#include "input.h"
#include "orq_memory.h"
#include "scene.h"
#include "system_context.h"

void *Page::operator new(size_t size) { return mem_Alloc((u32)size); }
void Page::operator delete(void *p) { mem_Free(p); }

Page::Page() : scene(scene_Create(40)), redrawCount(0) {}

// Bit 0 of flags also gives the memory back, through the class's own operator delete to match its
// operator new. The address is returned either way, but must not be dereferenced once that bit was
// set.
Page *Page::Delete(u32 flags)
{
    this->~Page();
    if (flags & 1)
        operator delete(this);
    return this;
}

void Page::LoadScene() { scene_LoadResources(scene); }
void Page::RenderScene(Viewport *viewport) { scene_Transform(scene, viewport, 1, 1); }
void Page::RenderSceneBegin(Viewport *viewport) { scene_Transform(scene, viewport, 1, 0); }
void Page::RenderSceneEnd(Viewport *viewport) { scene_Transform(scene, viewport, 0, 1); }
// This call is virtual, so a page that overrides RenderSceneEnd changes this pass too.
void Page::RenderScenePost(Viewport *viewport) { RenderSceneEnd(viewport); }
void Page::ClearFrame() { scene_ClearBackground(scene); }
bool Page::NeedsRedraw() { return page_NeedsRedraw(this); }

bool page_NeedsRedraw(Page *page)
{
    // A count of 100 is cut to 70, and this call leaves 69.
    if (page->redrawCount > PAGE_MAX_REDRAWS)
        page->redrawCount = PAGE_MAX_REDRAWS;
    if (page->redrawCount != 0) {
        page->redrawCount--;
        return true;
    }
    const MouseClient *mouse = g_sys.mouse;
    if (!mouse)
        return false;
    const bool down = (mouse->buttons[0] & 0x80) != 0, wasDown = (mouse->previousButtons[0] & 0x80) != 0;
    if (mouse->dx != 0 || mouse->dy != 0 || mouse->wheel != 0 || down != wasDown) {
        // The current frame is drawn as well, so one mouse event yields three frames.
        page->redrawCount = 2;
        return true;
    }
    return false;
}

Page *page_Switch(Page *const pages[PAGE_COUNT], i32 index, Page *previous, Page **activePage)
{
    Page *page = index >= 0 && index < PAGE_COUNT ? pages[index] : nullptr;
    if (!page)
        page = previous; // a page not built yet keeps the one running
    // With previous null, whichever page was found is activated. If the page stays the same,
    // activePage is not written.
    if (page && page != previous) {
        page->Activate();
        // Added after Activate, so frames that Activate itself asked for are kept.
        page->redrawCount += 2;
        *activePage = page;
    }
    return page;
}
