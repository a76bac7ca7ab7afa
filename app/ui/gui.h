// Immediate-mode screen widgets. Each frame the program calls a widget
// routine with a position and a state; the routine draws the widget from
// the sprites of the skin sheet and the font sheet (queued as the frame's
// sprites at the viewport's near depth) and reports whether the mouse is
// over it; gui_Clicked turns a press and a release over the same widget
// into a click across frames. The program's main object derives from Gui
// and replaces SetState.
#ifndef HALCYRA_GUI_H
#define HALCYRA_GUI_H

#include "sheet.h"

// Widget states: 0 and 1 fixed looks, 2 to 6 active looks, 4 and 7 follow
// the mouse.
enum GuiAlign : i32 {
    GUI_ALIGN_LEFT = 0,
    GUI_ALIGN_RIGHT = 1,
    GUI_ALIGN_CENTRE = 2,
    GUI_ALIGN_FIT = 3, // the widget is as wide as its content
};

// Skin frames.
enum GuiSkinFrame : i32 {
    GUI_FRAME_LOWER_RIGHT = 3,
    GUI_FRAME_LOWER_LEFT = 4,
    GUI_FRAME_TOP_LEFT = 5,
    GUI_FRAME_TOP_RIGHT = 6,
    GUI_FRAME_LEFT = 7,
    GUI_FRAME_MIDDLE = 8,
    GUI_FRAME_RIGHT = 9,
    GUI_FRAME_ALT_LEFT = 13,
    GUI_FRAME_ALT_MIDDLE = 14,
    GUI_FRAME_ALT_RIGHT = 15,
    GUI_FRAME_UNSCALED = 16,
};

// Size of gui_Printf's text buffer, terminator included.
#define GUI_PRINTF_BUFFER 1024

class Gui {
public:
    Gui();
    // Deleting destructor: the base destructor, then the memory is freed
    // when bit 0 of flags is set.
    virtual void Destroy(u32 flags);
    // The skin and font colours and blend classes of a state.
    virtual void SetState(i32 state);

    SpriteSheet *skin;
    SpriteSheet *font;
    u8 colours[10][4]; // RGBA by state (see gui_Construct)
    u32 fontBlend;
    u32 fontBlendActive;
    u32 skinBlend;
    u32 pieceBlend;
    u32 globalAlpha; // every alpha * globalAlpha >> 8
    float frameScale;
    float textScaleBase;
    float xScale, yScale;
    float textScaleX, textScaleY, textScaleX2, textScaleY2;
    i32 hotId;
    i32 currentState;
    u8 mouseOver;
    u8 altStyle;
    u8 pressed;
    u8 textScaled;
    u8 quitRequested;
    u8 hitTestBlocked;
    i32 mouseOffsetX, mouseOffsetY;

protected:
    virtual ~Gui() = default;
};

void gui_Construct(Gui *gui);
void gui_Destruct(Gui *gui);
void gui_RequestQuit(Gui *gui);
i32 gui_ClearHover(Gui *gui);
i32 gui_ScaleX(const Gui *gui, float v);
i32 gui_ScaleY(const Gui *gui, float v);
void gui_SetTextScale(Gui *gui, float s);
void gui_SetScale(Gui *gui, float sx, float sy);
void gui_ScaleSkin(Gui *gui, float sx, float sy);
i32 gui_HitTest(const Gui *gui, i32 x, i32 y, i32 w, i32 h);
i32 gui_HitTestRow(const Gui *gui, i32 x, i32 y, i32 w);
i32 gui_Metric(const Gui *gui, i32 kind);
i32 gui_Printf(Gui *gui, i32 x, i32 y, const char *format, ...);
i32 gui_Clicked(Gui *gui, i32 id);
i32 gui_MouseDown(Gui *gui);
i32 gui_IsActive(const Gui *gui);
void gui_DrawCorners(Gui *gui);
i32 gui_DrawFrame(Gui *gui, i32 x, i32 y, i32 w, i32 contentWidth, i32 align, i32 state);
i32 gui_Button(Gui *gui, i32 x, i32 y, i32 w, const char *text, i32 align, i32 state);
i32 gui_EditBox(Gui *gui, i32 x, i32 y, i32 w, char *text, i32 capacity, i32 align, i32 state, bool *editing);
i32 gui_IconButton(Gui *gui, i32 x, i32 y, i32 w, SpriteRecord *icon, i32 align, i32 state, i32 drawIcon);
i32 gui_ButtonList(Gui *gui, i32 x, i32 y, i32 w, i32 align, const char **texts, i32 *selected, const u8 *disabled);

// The names the program's pages use.
inline void gui_Disable(Gui *gui) { gui_RequestQuit(gui); }
inline void gui_ApplySkin(Gui *gui) { gui_DrawCorners(gui); }

#endif
