// halcyra.exe's drop-down console: the key left of 1 slides it over the
// frame; log lines and loader reports show in it and the system commands
// answer there.
#include "demo_console.h"

#include <string.h>

#include "console.h"
#include "display.h"
#include "font.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "system_context.h"

namespace {

Console s_console;
Font *s_font;
bool s_wanted; // a scene is loaded: the console is made on the first frame
bool s_made;

// Makes the console. It waits for the first frame so that the start-up's
// own log lines still reach the log file; from then on every line goes to
// the console.
void consoleDemo_Make(void)
{
    s_font = (Font *)g_sys.memory->Alloc(sizeof(Font));
    if (!s_font)
        return;
    memset(s_font, 0, sizeof *s_font);
    if (!font_Load(s_font, "media/console.bmp", "media/console.spc", FONT_LOAD_DISPLAY))
        sys_Log("Console: media/console.bmp or media/console.spc could not be read");
    memset(&s_console, 0, sizeof s_console);
    con_Create(&s_console);
    con_SetFont(&s_console, s_font);
    const DisplayState *d = g_sys.display;
    const float width = d && d->width > 0 ? (float)d->width : 800.0f;
    const float height = d && d->height > 0 ? (float)d->height : 600.0f;
    // The upper half of the screen.
    con_SetRect(&s_console, 0.0f, 0.0f, width, height / 2.0f);
    con_SetScale(&s_console, 1.0f);
    if (con_AddSystemCommands(&s_console) != 0)
        sys_Log("Console: no font, the system commands are missing");
    s_made = true;
    con_Printf(&s_console, "Console ready: the key left of 1 opens and closes it");
}

} // namespace

void consoleDemo_Load(Scene *) { s_wanted = true; }

void consoleDemo_Frame(u32)
{
    if (!s_made && s_wanted)
        consoleDemo_Make();
    if (!s_made)
        return;
    con_Update(&s_console);
    con_Draw(&s_console);
}

void consoleDemo_Release(void)
{
    s_wanted = false;
    if (!s_made)
        return;
    con_Release(&s_console);
    font_Free(s_font);
    s_font = nullptr;
    s_made = false;
}
