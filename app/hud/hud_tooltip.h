// The HUD's tooltip line: a widget under the mouse queues its text during
// the frame, and the panel drawn last shows it at the lower left and
// clears it.
#ifndef HALCYRA_HUD_TOOLTIP_H
#define HALCYRA_HUD_TOOLTIP_H

#include "orq_types.h"

class Gui;

// With a text: queue it, with the wheel hint (suffix 1, language entry 112)
// or the Shift hint (suffix 2, entry 113) appended, cut at 127 characters;
// a later call in the frame replaces it. Without a text: draw the queued
// tooltip as an inactive button and clear it.
void hud_Tooltip(Gui *gui, const char *text, i32 suffix);
// The queued tooltip ("" when none).
const char *hud_PendingTooltip(void);

#endif
