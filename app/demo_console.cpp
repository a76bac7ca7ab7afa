// halcyra.exe's drop-down console: the key left of 1 slides it over the
// frame; log lines and loader reports show in it and the system commands
// answer there.
#include "demo_console.h"

#include <string.h>

#include "console.h"
#include "display.h"
#include "material.h"
#include "memory_interface.h"
#include "orq_log.h"
#include "sprite.h"
#include "system_context.h"

namespace {

Console s_console;
SpriteSet *s_font; // the console's font: a sprite set over the sheet
bool s_wanted;     // a scene is loaded: the console is made on the first frame
bool s_made;

// Makes the console. It waits for the first frame so that the start-up's
// own log lines still reach the log file; from then on every line goes to
// the console.
void consoleDemo_Make(void)
{
    // The font is a sprite set, so that its glyphs are sprites the render
    // system's DrawSprite routine can queue: a texture with a rectangle a
    // glyph on the hardware drivers, packed glyph pixels on the software
    // ones. Its material is every glyph's colour source, so the font's
    // colour reaches the text.
    s_font = spriteSet_LoadSpc("media/console.bmp", "media/console.spc", 1);
    if (!s_font)
        sys_Log("Console: media/console.bmp or media/console.spc could not be read");
    else // white glyphs on black: added to the background under them
        s_font->material.flags = (s_font->material.flags & ~(u32)MATERIAL_BLEND_MASK) | (3u << MATERIAL_BLEND_SHIFT);
    memset(&s_console, 0, sizeof s_console);
    con_Create(&s_console);
    con_SetFont(&s_console, s_font ? &s_font->font : nullptr);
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
    spriteSet_Free(s_font);
    s_font = nullptr;
    s_made = false;
}
