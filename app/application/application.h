// The planetarium itself: one object that owns the settings, the pages, the
// archives, the clock and the observer state, reached through app_Get.
#ifndef HALCYRA_APPLICATION_H
#define HALCYRA_APPLICATION_H

#include "options.h"
#include "orq_types.h"
#include "page.h"
#include "sound.h"
#include "timer.h"

struct WadArchive;

// Most solar-system bodies of the body list.
#define APP_MAX_BODIES 32

struct Application {
    Application();
    ~Application();

    FrameTimer frameTimer;
    Page *activePage = nullptr;
    // By page index (PageIndex): sun clock, information panel, sky, solar
    // system, menu.
    Page *pages[PAGE_COUNT] = {};

    f64 baseDay = 0, now = 0, offset = 0, speed = 0;
    void *bodies[APP_MAX_BODIES] = {}; // the body list's entries, owned by the bodies' module
    WadArchive *dataArchive = nullptr; // "data.zpk"
    WadArchive *mainArchive = nullptr; // "halcyra.zpk"
    UiSounds sounds = {};              // menu, option change, error, click

    i32 currentPage = PAGE_MENU;
    i32 distanceUnit = 0;
    i32 zoomStep = 0;
    i32 notLive = 0;
    i32 selectedStar = -1, selectedNebula = -1, selectedComet = -1, selectedBody = -1;
    i32 bodyCount = 0;
    i32 labelStack = 0;
    u8 showUtm = 0;
    u8 infoTimeFlag = 1;
    u8 recreateDisplay = 0;

    // The 27 settings, in the order they are built (and the reverse order
    // in which they are stored).
    ColorOption color;
    LanguageOption language;
    PlanetsDetailOption planetsDetail;
    FlaresOption flares;
    ShadowsOption shadows;
    FSOption fs;
    QualityOption quality;
    Ext3DOption ext3D;
    RendererOption renderer;
    ResolutionOption resolution;
    ShadersOption shaders;
    MultisampleOption multisample;
    HMDOption hmd;
    DInputOption dinput;
    FilterOption filter;
    PointSpriteOption pointSprite;
    Planet3DOption planet3D;
    BloomOption bloom;
    PlanetOption planet;
    RefractionOption refraction;
    SafeModeOption safeMode;
    SoundOption sound;
    TopocentricOption topocentric;
    CriteriaOption criteria;
    DelayOption delay;
    TMOption tm;
    MaxMagOption maxMag;
};

// The one Application (set by app_Init), or null.
Application *app_Get(void);
void app_SetCurrent(Application *app);

// The state a start (first) or a re-initialisation resets: the clock
// fields, live time, the selections; on the first start also the display
// switches and the current page (the menu).
void app_ResetState(Application *app, bool first);
// Releases and deletes every page in the order sky, solar system,
// information panel, sun clock, menu; every field becomes null. The body
// list is emptied (its count too), so a failed re-initialisation that
// releases again frees nothing twice.
void app_ReleasePages(Application *app);
// The page of currentPage, activated when it changed (see page_Switch).
Page *app_SwitchPage(Application *app, Page *previous);

// The window of a first windowed start on a work area of that height: 800
// x 600, or two thirds of the height (and 4:3 wide) on a smaller one.
void app_WindowSize(i32 workAreaHeight, i32 *width, i32 *height);

#endif
