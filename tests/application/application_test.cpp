// The Application record: the 27 settings stored when it ends, the state
// resets of a start and of a re-initialisation, the release of its pages
// and the page switch.
#include "application.h"
#include "registry.h"
#include "scene.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The 26 settings read back as DWORDs. Language, the 27th, is a string, so the storing test
// handles it apart from this list.
const char *const kValues[] = {"Color",      "PlanetsDetail", "Flares",      "Shadows",     "FS",          "Quality",
                               "3DExt",      "Renderer",      "Resolution",  "Shaders",     "Multisample", "HMD",
                               "DInput",     "Filter",        "PointSprite", "Planet3D",    "Bloom",       "Planet",
                               "Refraction", "SafeMode",      "Sound",       "Topocentric", "Criteria",    "Delay",
                               "TM",         "MaxMag"};

// Names in the order their pages were released. It outlives each test, so a test clears it before
// counting.
std::vector<std::string> g_released;

class NamedPage : public Page {
public:
    explicit NamedPage(const char *pageName) : name(pageName) {}
    void Release() override
    {
        // Logged on every call, so a page released twice would show up as a second entry.
        g_released.push_back(name);
        scene_Release(scene);
        scene = nullptr;
    }
    void Init() override {}
    void Update(bool) override {}
    void Activate() override { activations++; }
    void DrawHud() override {}
    const char *Title() override { return name; }
    void OnMessage(const void *) override {}
    const char *name;
    int activations = 0;
};

TEST(Application, EndingStoresEveryOneOfTheSettings)
{
    // A value of another type stands for a value not stored.
    for (const char *name : kValues)
        reg_SetString("", REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name);
    // The reverse trick for Language: a DWORD stands where a string belongs, so the string read
    // below succeeds only if the setting was rewritten.
    reg_SetDword(1, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Language");
    DisplayState *display = g_sys.display;
    g_sys.display = nullptr;
    {
        // The inner scope makes app's destructor run, and store the settings, before the values
        // are read and while the display is still null.
        Application app;
        EXPECT_EQ(app.currentPage, PAGE_MENU);
        EXPECT_EQ(app.delay.value, 10);
        // Steps the delay from 10 to 20, so that reading 20 back shows the current value was
        // stored and not the default.
        app.delay.Next();
    }
    g_sys.display = display;
    for (const char *name : kValues) {
        u32 v;
        EXPECT_EQ(reg_GetDword(&v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name), 0) << name;
    }
    u32 delay = 0;
    reg_GetDword(&delay, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Delay");
    EXPECT_EQ(delay, 20u);
    char language[REG_STRING_SIZE] = {};
    EXPECT_EQ(reg_GetString(language, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, "Language"), 0);
    EXPECT_STREQ(language, "english");
}

TEST(Application, ReinitialisationResetsTheClockAndSelectionsButKeepsThePage)
{
    Application app;
    app.currentPage = PAGE_SKY;
    app.offset = 5;
    app.notLive = 1;
    app.selectedStar = 12;
    app.showUtm = 1;
    // With false, the page and showUtm survive; the call with true below resets these too.
    app_ResetState(&app, false);
    EXPECT_EQ(app.currentPage, PAGE_SKY);
    EXPECT_EQ(app.offset, 0.0);
    EXPECT_EQ(app.notLive, 0);
    EXPECT_EQ(app.selectedStar, -1);
    EXPECT_EQ(app.showUtm, 1);
    app_ResetState(&app, true);
    EXPECT_EQ(app.currentPage, PAGE_MENU);
    EXPECT_EQ(app.showUtm, 0);
    EXPECT_EQ(app.infoTimeFlag, 1);
}

TEST(Application, ReleasePagesInItsOrderAndTwiceWithoutHarm)
{
    Application app;
    const char *names[PAGE_COUNT] = {"sun clock", "info", "sky", "planet", "menu"};
    for (int i = 0; i < PAGE_COUNT; i++)
        app.pages[i] = new NamedPage(names[i]);
    // A local variable, so the release may only forget these pointers and must not free them.
    int body;
    app.bodies[0] = app.bodies[1] = &body;
    app.bodyCount = 2;

    Page *page = app_SwitchPage(&app, nullptr);
    EXPECT_EQ(page, app.pages[PAGE_MENU]);
    EXPECT_EQ(app.activePage, page);
    // Out of range for five pages: the switch must keep the page it was given and not activate it
    // again, so the count stays 1.
    app.currentPage = 7;
    EXPECT_EQ(app_SwitchPage(&app, page), page);
    EXPECT_EQ(static_cast<NamedPage *>(page)->activations, 1);

    g_released.clear();
    app_ReleasePages(&app);
    // Not index order: the slots go 2, 3, 1, 0, 4.
    EXPECT_EQ(g_released, (std::vector<std::string>{"sky", "planet", "info", "sun clock", "menu"}));
    for (Page *p : app.pages)
        EXPECT_EQ(p, nullptr);
    EXPECT_EQ(app.activePage, nullptr);
    EXPECT_EQ(app.bodyCount, 0);
    EXPECT_EQ(app.bodies[0], nullptr);
    app_ReleasePages(&app);
    EXPECT_EQ(g_released.size(), 5u);
}

TEST(Application, FirstWindowFitsTheWorkArea)
{
    struct Case {
        i32 workArea, width, height;
    };
    // From 600 up the window is 800 x 600. Below that the height is two thirds of the work area
    // and the width keeps 4:3, both cut to whole pixels: 560 gives 373 and 497.
    for (const Case &c : {Case{768, 800, 600}, Case{600, 800, 600}, Case{560, 497, 373}, Case{599, 532, 399}}) {
        i32 w = 0, h = 0;
        app_WindowSize(c.workArea, &w, &h);
        EXPECT_EQ(w, c.width) << c.workArea;
        EXPECT_EQ(h, c.height) << c.workArea;
    }
}

} // namespace
