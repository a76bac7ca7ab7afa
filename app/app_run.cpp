// The program's data phase: the Application, the outer display loop that
// opens (and re-opens) the display, the start-up markers of safe mode, and
// the frame loop of the scene.
#include "app_run.h"

#include "application.h"
#include "configure.h"
#include "display_host.h"
#include "lang.h"
#include "orq_log.h"
#include "render_driver.h"
#include "render_state.h"
#include "render_system.h"
#include "shell.h"
#include "system_context.h"

#include <stdio.h>

namespace {

// The display request of the outer loop: 512 x 384 x 32 before the first
// choice; the first windowed choice of a run takes the work area.
struct DisplayRequest {
    i32 width = 512, height = 384, bits = 32;
    bool windowChosen = false;
};

void app_LoadLanguage(Application *app)
{
    const char *name = app->language.value[0] ? app->language.value : "english";
    if (lang_Load(name) != 0)
        lang_Load("english");
}

void app_ChooseDisplaySize(Application *app, DisplayRequest *request)
{
    if (app->fs.value) {
        if (const DisplayMode *mode = opt_ResolutionMode(&app->resolution)) {
            request->width = mode->width;
            request->height = mode->height;
        }
        return;
    }
    if (!request->windowChosen) {
        request->windowChosen = true;
        u32 width = 0, height = 0, bits = 32;
        sys_GetDesktopMetrics(&width, &height, &bits);
        app_WindowSize((i32)height, &request->width, &request->height);
        if (bits)
            request->bits = (i32)bits;
    } else if (g_sys.display && g_sys.display->width > 0) {
        request->width = g_sys.display->width;
        request->height = g_sys.display->height;
    }
}

void app_ApplyFilter(Application *app)
{
    RenderDriver *driver = g_sys.render ? g_sys.render->driver : nullptr;
    if (!driver)
        return;
    if (app->filter.value)
        driver->flags |= RENDER_FLAG_LINEAR_FILTER | RENDER_FLAG_MIPMAPS;
    else
        driver->flags &= ~(u32)RENDER_FLAG_LINEAR_FILTER;
}

} // namespace

void app_Run(void)
{
    RenderState *rs = g_sys.render;
    if (rs) {
        rs->flags |= RENDER_REPORT_LOAD_FAILURES;
        snprintf(rs->mediaPath, sizeof rs->mediaPath, "media");
    }
    Application app;
    app_SetCurrent(&app);
    sound_Load(&app.sounds);
    DisplayRequest request;
    bool first = true;
    i32 result = -1;
    do {
        app_LoadLanguage(&app);
        app_ChooseDisplaySize(&app, &request);
        const i32 opened =
            shell_SetupDisplay(request.width, request.height, request.bits, !app.fs.value, app.multisample.value);
        app_ApplyFilter(&app);
        if (opened != 0) {
            // The next start opens in safe mode.
            opt_SafeModeSet(&app.safeMode, opened + 100);
            break;
        }
        // The start-up marker: 1 while the start runs, 0 once it finished;
        // a start that stops early leaves 2 for the end of the run to store.
        opt_SafeModeSet(&app.safeMode, 1);
        app_ResetState(&app, first);
        app.safeMode.value = 2;
        shell_LoadScene();
        opt_SafeModeSet(&app.safeMode, 0);
        sound_Play(&app.sounds, app.sound.value != 0, UI_SOUND_MENU);
        result = shell_SceneLoop(&app);
        app_ReleasePages(&app);
        shell_ReleaseScene();
        if (g_sys.display && g_sys.display->driver)
            g_sys.display->driver->ReleaseSurfaces();
        lang_Free();
        first = false;
    } while (result != -1);
    sound_Free(&app.sounds);
    app_SetCurrent(nullptr);
}
