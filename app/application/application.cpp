// The Application record, its state resets, its pages' release and the
// page switch.
#include "application.h"

#include "orq_memory.h"

#include <string.h>

namespace {

Application *g_app;

} // namespace

Application::Application() { memset(&frameTimer, 0, sizeof frameTimer); }

// The members' destructors store the 27 settings in the reverse order of
// their construction.
Application::~Application()
{
    if (g_app == this)
        g_app = nullptr;
}

Application *app_Get(void) { return g_app; }
void app_SetCurrent(Application *app) { g_app = app; }

void app_ResetState(Application *app, bool first)
{
    app->baseDay = app->now = app->offset = app->speed = 0;
    app->notLive = 0;
    app->selectedStar = app->selectedNebula = app->selectedComet = app->selectedBody = -1;
    if (first) {
        app->showUtm = 0;
        app->infoTimeFlag = 1;
        app->distanceUnit = 0;
        app->currentPage = PAGE_MENU;
    }
}

void app_ReleasePages(Application *app)
{
    static const i32 order[PAGE_COUNT] = {PAGE_SKY, PAGE_PLANET, PAGE_INFO_PANEL, PAGE_SUN_CLOCK, PAGE_MENU};
    for (i32 index : order) {
        Page *&page = app->pages[index];
        if (!page)
            continue;
        page->Release();
        page->Delete(1);
        page = nullptr;
    }
    app->activePage = nullptr;
    // The bodies themselves belong to the body list's module, which frees
    // them with its display data; here the list only forgets them.
    for (void *&body : app->bodies)
        body = nullptr;
    app->bodyCount = 0;
}

Page *app_SwitchPage(Application *app, Page *previous)
{
    return page_Switch(app->pages, app->currentPage, previous, &app->activePage);
}

void app_WindowSize(i32 workAreaHeight, i32 *width, i32 *height)
{
    if (workAreaHeight < 600) {
        *height = workAreaHeight * 2 / 3;
        *width = *height * 800 / 600;
    } else {
        *width = 800;
        *height = 600;
    }
}
