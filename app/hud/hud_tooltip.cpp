// The queued tooltip and its drawing.
#include "hud_tooltip.h"

#include "font.h"
#include "gui.h"
#include "hud_controls.h"
#include "lang.h"

namespace {

// Holds one tooltip text between the call that queues it and the later call without a text that
// draws and empties it. Both share this buffer, so the drawing call must come after the queuing
// ones.
char s_pendingTooltip[HUD_TOOLTIP_MAX + 1];

} // namespace

const char *hud_PendingTooltip(void) { return s_pendingTooltip; }

void hud_Tooltip(Gui *gui, const char *text, i32 suffix)
{
    if (text) {
        const char *hint = suffix == 1 ? lang_Text(112) : suffix == 2 ? lang_Text(113) : nullptr;
        hud_ComposeTooltip(s_pendingTooltip, text, hint);
        return;
    }
    gui->altStyle = 0;
    gui_SetTextScale(gui, 0.36f);
    gui_ScaleSkin(gui, 1.0f, 1.0f);
    if (!s_pendingTooltip[0])
        return;
    const Font *font = gui->font && gui->font->set ? &gui->font->set->font : nullptr;
    // The font measures with a 16.16 scale, so 0.36 becomes 23592 after truncation. Without a font
    // the button keeps just its padding.
    const i32 textWidth = font ? font_TextWidthScaled(s_pendingTooltip, (i32)(gui->textScaleX * 65536.0f), font) : 0;
    const i32 width = textWidth + gui_ScaleX(gui, 16.0f);
    gui_Button(gui, 2 * gui_Metric(gui, 1), gui_Metric(gui, 4) - gui_Metric(gui, 0), width, s_pendingTooltip,
               GUI_ALIGN_LEFT, 1);
    s_pendingTooltip[0] = '\0';
}
