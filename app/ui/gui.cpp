// The screen widgets: layout from the skin's caps and middle piece, state
// colours, hit tests against the mouse, clicks across frames, text through
// the font sheet, edit boxes and button lists.
#include "gui.h"

#include "display.h"
#include "font.h"
#include "input.h"
#include "render_state.h"
#include "system_context.h"
#include "timer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Draws immediate-mode widgets from skin and font sprites and tells the caller whether the mouse
// is over them. gui_DrawFrame is the centre: it settles the state from the mouse, has SetState
// write that state's colours into the two sheets' shared materials, lays out left cap, middle and
// right cap, and returns the x at which content starts. The button, edit box and icon routines
// draw their content over that frame. What lasts between frames is the Gui object, the shared
// materials and s_editChar. The skin's pieces need g_sys.render to be set before they are drawn.
const u8 kDefaultColours[10][4] = {
    {150, 150, 150, 200}, {128, 128, 128, 200}, {128, 128, 128, 200}, {128, 128, 100, 200}, {128, 128, 128, 200},
    {255, 253, 253, 200}, {0, 0, 0, 200},       {255, 253, 253, 100}, {160, 160, 160, 50},  {255, 253, 253, 50},
};

// The skin and font entries of the colour table by state 0 to 6.
const u8 kSkinEntry[7] = {1, 3, 5, 7, 5, 3, 9};
// State 3, for example, takes skin row 7 (255, 253, 253, alpha 100) and font row 6 (black, alpha
// 200). State 7 has no entry here, so gui_DrawFrame turns it into 2 or 3 before SetState sees it.
const u8 kFontEntry[7] = {0, 2, 4, 6, 4, 2, 8};

// The character the edit boxes took last; a key must be released (which
// clears the keyboard's last character) before it is taken again.
u8 s_editChar = 0;

// Bit 0x80 of the button byte means held. With no mouse client the button counts as up.
bool leftDown()
{
    const MouseClient *m = g_sys.mouse;
    return m && (m->buttons[0] & 0x80);
}

// The same test on the previous sample; together with leftDown being false it marks the frame of a
// release.
bool leftWasDown()
{
    const MouseClient *m = g_sys.mouse;
    return m && (m->previousButtons[0] & 0x80);
}

// A non-null result has both a drawn sprite and a frame, so callers need just one null check
// before using either.
SpriteRecord *skinPiece(const Gui *gui, i32 frame)
{
    SpriteRecord *r = nullptr;
    if (!gui->skin || !sheet_GetSprite(gui->skin, &r, frame) || !r || !r->drawn || !r->frame)
        return nullptr;
    return r;
}

Font *fontOf(const Gui *gui) { return gui->font && gui->font->set ? &gui->font->set->font : nullptr; }

Material *sharedMaterial(SpriteSheet *sheet) { return sheet && sheet->shared ? &sheet->shared->material : nullptr; }

Material *pieceMaterial(SpriteRecord *r)
{
    return r->recoloured && r->recoloured->polygon.material ? r->recoloured->polygon.material : nullptr;
}

// Masking after the shift keeps an oversized blend class from spilling into the material's other
// flags.
void setBlend(Material *m, u32 blendClass)
{
    if (m)
        m->flags =
            (m->flags & ~(u32)MATERIAL_BLEND_MASK) | ((blendClass << MATERIAL_BLEND_SHIFT) & MATERIAL_BLEND_MASK);
}

u32 frameSize(SpriteRecord *r, u32 size[2])
{
    size[0] = r->frame->width;
    size[1] = r->frame->height;
    return 0;
}

// A corner piece or a left cap: its own depth, first corner at (x, y).
void placePiece(SpriteRecord *r, float x, float y)
{
    r->quadFlags = 0;
    Sprite *s = r->drawn;
    s->x = x;
    s->y = y;
    // Only the left cap and the corner pieces are moved to the near plane here; attachPiece leaves
    // z alone.
    s->z = g_sys.render->viewport.nearZ;
    s->perspective = SPRITE_NEAR_PERSPECTIVE;
    r->quadFlags |= SPRITE_QUAD_DEPTH;
    u32 size[2];
    frameSize(r, size);
    // The own-size and corner bits go to this build alone; the record keeps just the depth bit.
    sprite_BuildQuad(s, size, r->quadFlags | SPRITE_QUAD_OWN_SIZE | SPRITE_QUAD_CORNER);
    sprite_Draw(s, r->frame, 0);
}

// A middle piece or a right cap, joined at the previous piece's top-right
// corner and keeping the depth its sprite has.
void attachPiece(SpriteRecord *r, const Sprite *previous)
{
    r->quadFlags = SPRITE_QUAD_CORNER;
    Sprite *s = r->drawn;
    // Corner 3 is read from the previous quad's built positions, so that piece must have gone
    // through sprite_BuildQuad first.
    s->x = previous->polygon.positions[3][0];
    s->y = previous->polygon.positions[3][1];
    u32 size[2];
    frameSize(r, size);
    sprite_BuildQuad(s, size, SPRITE_QUAD_OWN_SIZE | SPRITE_QUAD_CORNER);
    sprite_Draw(s, r->frame, 0);
}

// Reads the sprite's width, not the frame's, so scaling by gui_ScaleSkin counts. Fractions are cut
// off and a missing piece is 0 wide.
i32 pieceWidth(const SpriteRecord *r) { return r ? (i32)r->drawn->width : 0; }
i32 pieceHeight(const SpriteRecord *r) { return r ? (i32)r->drawn->height : 0; }

// This height is the row height of the whole module: hit tests, text placement and list spacing
// all use it.
i32 leftCapHeight(const Gui *gui)
{
    return pieceHeight(skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_LEFT : GUI_FRAME_LEFT));
}
i32 leftCapWidth(const Gui *gui)
{
    return pieceWidth(skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_LEFT : GUI_FRAME_LEFT));
}

// Scales are passed as 16.16 fixed point: 1.0 becomes 65536 and 1.5 becomes 98304. Text at scale 1
// takes the simple routine instead.
void drawText(Gui *gui, const char *text, i32 x, i32 y)
{
    Font *font = fontOf(gui);
    if (!font || !text)
        return;
    if (gui->textScaled)
        font_DrawText(text, x, y, (i32)(gui->textScaleX * 65536), (i32)(gui->textScaleY * 65536), font, 1);
    else
        font_DrawTextSimple(text, x, y, font, 0);
}

i32 textWidth(const Gui *gui, const char *text)
{
    const Font *font = fontOf(gui);
    return font && text ? font_TextWidthScaled(text, (i32)(gui->textScaleX * 65536), font) : 0;
}

// The text's top row: the cap's height less the first glyph's, halved.
i32 textTop(const Gui *gui, i32 y)
{
    const Font *font = fontOf(gui);
    const float glyph = font && font->count ? (float)font->glyphs[0].height : 0.0f;
    // A cap 32 high with a glyph 16 high at scale 1 puts the text 8 rows below y.
    return y + (i32)(((float)leftCapHeight(gui) - glyph * gui->textScaleX) * 0.5f);
}

} // namespace

Gui::Gui() { gui_Construct(this); }

void Gui::Destroy(u32 flags)
{
    gui_Destruct(this);
    if (flags & 1)
        delete this;
}

void Gui::SetState(i32 state)
{
    const RenderDriver *d = g_sys.render ? g_sys.render->driver : nullptr;
    // With the software renderer a repeated state returns here, so an edit to colours or
    // globalAlpha shows only after the state changes. Other renderers get the materials rewritten
    // on each call.
    if (d && d->rendererKind == RENDERER_SOFTWARE && state == currentState)
        return;
    // A state outside 0 to 6 leaves the materials as they are but is still recorded as the current
    // one.
    if (state >= 0 && state <= 6) {
        u8 skinColour[4], fontColour[4];
        memcpy(skinColour, colours[kSkinEntry[state]], 4);
        memcpy(fontColour, colours[kFontEntry[state]], 4);
        // With globalAlpha 255 an alpha of 200 becomes 51000 >> 8 = 199, a shade below the table's
        // value.
        skinColour[3] = (u8)((skinColour[3] * globalAlpha) >> 8);
        fontColour[3] = (u8)((fontColour[3] * globalAlpha) >> 8);
        setBlend(sharedMaterial(skin), skinBlend);
        sheet_SetColour(skin, skinColour);
        setBlend(sharedMaterial(font), state <= 1 ? fontBlend : fontBlendActive);
        sheet_SetColour(font, fontColour);
    }
    currentState = state;
}

// Sets the defaults, and drops the sheet pointers without freeing the sheets, so both must be
// assigned after this call.
void gui_Construct(Gui *gui)
{
    gui->skin = gui->font = nullptr;
    memcpy(gui->colours, kDefaultColours, sizeof gui->colours);
    gui->fontBlend = gui->fontBlendActive = gui->skinBlend = gui->pieceBlend = MATERIAL_BLEND_ALPHA;
    gui->globalAlpha = 255;
    gui->frameScale = gui->textScaleBase = 1.0f;
    gui->xScale = gui->yScale = 1.0f;
    gui->textScaleX = gui->textScaleY = gui->textScaleX2 = gui->textScaleY2 = 1.0f;
    gui->hotId = 0;
    gui->currentState = 0;
    gui->mouseOver = gui->altStyle = gui->pressed = gui->textScaled = 0;
    gui->quitRequested = gui->hitTestBlocked = 0;
    gui->mouseOffsetX = gui->mouseOffsetY = 0;
}

// Frees nothing: the Gui only points at its sheets, and their release is left to whoever loaded
// them.
void gui_Destruct(Gui *) {}

void gui_RequestQuit(Gui *gui) { gui->quitRequested = 1; }

// After this gui_IsActive answers 0 until gui_Clicked or gui_MouseDown marks the mouse as over
// something again.
i32 gui_ClearHover(Gui *gui)
{
    gui->mouseOver = 0;
    return 1;
}

i32 gui_ScaleX(const Gui *gui, float v) { return (i32)(v * gui->xScale); }
i32 gui_ScaleY(const Gui *gui, float v) { return (i32)(v * gui->yScale); }

// The scale is relative to textScaleBase: with a base of 1.5, s = 2 gives 3. Only a product of
// exactly 1 selects the unscaled text routine.
void gui_SetTextScale(Gui *gui, float s)
{
    const float t = s * gui->textScaleBase;
    gui->textScaleX = gui->textScaleY = gui->textScaleX2 = gui->textScaleY2 = t;
    gui->textScaled = t != 1.0f;
}

// Only stores the factors; the skin's pieces keep their size until gui_ScaleSkin runs.
void gui_SetScale(Gui *gui, float sx, float sy)
{
    gui->xScale = sx;
    gui->yScale = sy;
}

// Sizes are worked out from the frame's own pixels each time, so repeated calls do not compound. A
// frame 32 wide with xScale 2 and sx 1.5 becomes 96. The loop starts at the left cap, which leaves
// the corner pieces, frames 3 to 6, unscaled.
void gui_ScaleSkin(Gui *gui, float sx, float sy)
{
    const i32 count = gui->skin && gui->skin->set ? gui->skin->set->font.count : 0;
    for (i32 i = GUI_FRAME_LEFT; i < count; ++i) {
        SpriteRecord *r = skinPiece(gui, i);
        if (i == GUI_FRAME_UNSCALED || !r)
            continue;
        r->drawn->width = (float)r->frame->width * gui->xScale * sx;
        r->drawn->height = (float)r->frame->height * gui->yScale * sy;
        r->quadFlags |= SPRITE_QUAD_OWN_SIZE;
    }
    gui->frameScale = sx * gui->yScale;
    // Text already scaled keeps its size; gui_SetTextScale has to be called again to take up the
    // new base.
    gui->textScaleBase = sy * gui->yScale;
}

// Both edges count as inside: x = 10 and w = 20 accept columns 10 to 30. Widgets placed edge to
// edge would therefore both answer on the shared line.
i32 gui_HitTest(const Gui *gui, i32 x, i32 y, i32 w, i32 h)
{
    const MouseClient *m = g_sys.mouse;
    if (gui->hitTestBlocked || !m)
        return 0;
    const i32 mx = m->x + gui->mouseOffsetX, my = m->y + gui->mouseOffsetY;
    return mx >= x && mx <= x + w && my >= y && my <= y + h ? 1 : 0;
}

i32 gui_HitTestRow(const Gui *gui, i32 x, i32 y, i32 w) { return gui_HitTest(gui, x, y, w, leftCapHeight(gui)); }

// Kinds 0, 5 and 6 measure the caps; 1 to 4 are the screen margins on the left, right, top and
// bottom pattern of the switch, and an unknown kind gives 0. The display is read before the
// switch, so it must exist for each kind.
i32 gui_Metric(const Gui *gui, i32 kind)
{
    const DisplayState *d = g_sys.display;
    const i32 m = d->width > 256 ? 8 : 1;
    // On a display 640 wide with frameScale 1.5 the margin is 12, which puts the right-hand limit
    // at 628.
    const i32 margin = (i32)((float)m * gui->frameScale);
    switch (kind) {
    case 0: return leftCapHeight(gui);
    case 1:
    case 3: return margin;
    case 2: return d->width - margin;
    case 4: return d->height - margin;
    case 5:
        return leftCapWidth(gui) + pieceWidth(skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_RIGHT : GUI_FRAME_RIGHT));
    case 6: return leftCapWidth(gui);
    default: return 0;
    }
}

// Output longer than 1023 characters is cut off, and without a font nothing is drawn. The result
// is 0 in either case.
i32 gui_Printf(Gui *gui, i32 x, i32 y, const char *format, ...)
{
    char text[GUI_PRINTF_BUFFER];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Font *font = fontOf(gui);
    if (!font)
        return 0;
    font_DrawText(text, x, y, (i32)(gui->textScaleX * 65536), (i32)(gui->textScaleY * 65536), font, 1);
    return 0;
}

// Meant to be called while the mouse is over widget id, since it does no hit test itself. With id
// 5, calls while the button is held store hotId = 5; in the frame where the button is up but was
// down before, the same id returns 1. hotId is rewritten on each call during the hold, so the last
// id passed before the release is the one that counts.
i32 gui_Clicked(Gui *gui, i32 id)
{
    if (leftDown()) {
        gui->hotId = id;
        gui->pressed = 1;
    } else if (gui->pressed && leftWasDown()) {
        gui->pressed = 0;
        if (id == gui->hotId) {
            // -1 marks the press as used up.
            gui->hotId = -1;
            return 1;
        }
    }
    gui->mouseOver = 1;
    return 0;
}

// Sets mouseOver from the button alone, so a call with the button up also clears it.
i32 gui_MouseDown(Gui *gui)
{
    const i32 down = leftDown() ? 1 : 0;
    gui->mouseOver = (u8)down;
    return down;
}

i32 gui_IsActive(const Gui *gui) { return leftDown() && gui->mouseOver ? 1 : 0; }

void gui_DrawCorners(Gui *gui)
{
    Material *skin = sharedMaterial(gui->skin);
    if (!skin)
        return;
    setBlend(skin, gui->skinBlend);
    skin->diffuse[0] = skin->diffuse[1] = skin->diffuse[2] = 255;
    // globalAlpha goes in directly here, cut to a byte, so it has to stay within 0 to 255.
    skin->opacity = (u8)gui->globalAlpha;
    const Viewport &vp = g_sys.render->viewport;
    static const i32 frames[4] = {GUI_FRAME_TOP_LEFT, GUI_FRAME_LOWER_LEFT, GUI_FRAME_LOWER_RIGHT, GUI_FRAME_TOP_RIGHT};
    for (i32 f : frames) {
        SpriteRecord *r = skinPiece(gui, f);
        if (!r)
            continue;
        if (Material *m = pieceMaterial(r)) {
            m->opacity = 255;
            setBlend(m, gui->pieceBlend);
        }
        const i32 w = pieceWidth(r), h = pieceHeight(r);
        switch (f) {
        case GUI_FRAME_TOP_LEFT: placePiece(r, vp.x0, vp.y0); break;
        // The viewport's far edges are inclusive, hence the + 1: with y1 = 479 and a piece 32 high
        // the top row is 448 and the last 479.
        case GUI_FRAME_LOWER_LEFT: placePiece(r, vp.x0, (float)(i32)(vp.y1 + 1 - (float)h)); break;
        case GUI_FRAME_LOWER_RIGHT:
            placePiece(r, (float)(i32)(vp.x1 + 1 - (float)w), (float)(i32)(vp.y1 + 1 - (float)h));
            break;
        default: placePiece(r, (float)(i32)(vp.x1 + 1 - (float)w), vp.y0); break;
        }
    }
}

// The returned x is valid even when pieces are missing, so callers can still draw their text.
// Widths and hit test come first, because the state depends on them and the colours must be set
// before the pieces are drawn.
i32 gui_DrawFrame(Gui *gui, i32 x, i32 y, i32 w, i32 contentWidth, i32 align, i32 state)
{
    SpriteRecord *L = skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_LEFT : GUI_FRAME_LEFT);
    SpriteRecord *M = skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_MIDDLE : GUI_FRAME_MIDDLE);
    SpriteRecord *R = skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_RIGHT : GUI_FRAME_RIGHT);
    const i32 lw = pieceWidth(L);
    const i32 capWidth = lw + pieceWidth(R);
    i32 contentX = x;
    // Here the caller's w is ignored and the caps are added outside the content.
    if (align == GUI_ALIGN_FIT) {
        w = contentWidth;
        contentX = x + lw;
    } else if (align == GUI_ALIGN_CENTRE) {
        contentX = w > capWidth ? x + (w - contentWidth) / 2 : x + (capWidth - w) / 2;
    }
    // A fitted widget is tested over its content only, leaving out the left cap; the others are
    // tested over the full width from x.
    const i32 over = align == GUI_ALIGN_FIT ? gui_HitTestRow(gui, contentX, y, w) : gui_HitTestRow(gui, x, y, w);
    // The middle takes what the caps leave: w = 200 with two caps of 16 gives 168. A frame no
    // wider than its caps has no middle.
    const i32 middle = align == GUI_ALIGN_FIT ? contentWidth : (w > capWidth ? w - capWidth : 0);
    // State 4 becomes 3 under an idle mouse and 2 elsewhere; state 7 is the reverse, 2 under the
    // mouse and 3 elsewhere. Pressing over the widget gives 2 for both.
    if (state == 4 || state == 7) {
        if (over && leftDown())
            state = 2;
        else if (state == 4)
            state = over ? 3 : 2;
        else
            state = over ? 2 : 3;
    }
    // A virtual call, so a derived class's colours apply. It comes before the check for missing
    // pieces so that the text is still coloured.
    gui->SetState(state);
    // Without its three pieces the frame draws nothing.
    if (!L || !M || !R)
        return contentX;
    placePiece(L, (float)x, (float)y);
    i32 runningX = x + lw;
    // The next joint is read from recoloured, though placePiece built drawn. This relies on both
    // naming the same sprite, as sheet_BuildSprites sets them up.
    const Sprite *last = L->recoloured ? L->recoloured : L->drawn;
    // With no middle the right cap joins the left one directly.
    if (middle != 0) {
        if (Material *m = pieceMaterial(M))
            if (Material *skin = sharedMaterial(gui->skin))
                m->opacity = skin->opacity;
        // The middle sprite is shared by all frames of this style, so its width is set anew for
        // each one drawn.
        M->drawn->width = (float)middle;
        M->drawn->height = (float)(i32)M->drawn->height;
        attachPiece(M, last);
        M->quadFlags = SPRITE_QUAD_CORNER | SPRITE_QUAD_OWN_SIZE;
        last = M->recoloured ? M->recoloured : M->drawn;
    }
    if (align == GUI_ALIGN_LEFT)
        contentX = runningX;
    else if (align == GUI_ALIGN_RIGHT)
        contentX = runningX - contentWidth + middle;
    attachPiece(R, last);
    return contentX;
}

// Returns whether the mouse is over the button, not whether it was clicked; that takes
// gui_Clicked. The answer does not depend on the state, so a caller must discount a disabled
// button itself.
i32 gui_Button(Gui *gui, i32 x, i32 y, i32 w, const char *text, i32 align, i32 state)
{
    const i32 tw = textWidth(gui, text);
    // A negative width asks for a fit to the text, with room for a left cap on both sides.
    if (w < 0)
        w = tw + 2 * leftCapWidth(gui);
    // A negative x centres the button in the clip range: 0 to 640 with w = 200 gives 220.
    if (x < 0) {
        const DisplayState *d = g_sys.display;
        x = d->clipX0 + (d->clipX1 - d->clipX0 - w) / 2;
    }
    const i32 over = gui_HitTestRow(gui, x, y, w);
    if (Material *m = sharedMaterial(gui->font)) {
        // Row 0 is the font colour that stands if SetState returns early or leaves the font alone;
        // otherwise the state's own colour replaces it.
        memcpy(m->diffuse, gui->colours[0], 3);
        m->opacity = gui->colours[0][3];
    }
    if (state == 4)
        state = over && leftDown() ? 2 : over ? 3 : 2;
    const i32 contentX = gui_DrawFrame(gui, x, y, w, tw, align, state);
    drawText(gui, text, contentX, textTop(gui, y));
    return over;
}

// Draws the text and, while *editing is true, takes at most one character a call. The text is
// drawn before the key is handled, so a change shows on the next call. A null editing pointer
// makes it display only.
i32 gui_EditBox(Gui *gui, i32 x, i32 y, i32 w, char *text, i32 capacity, i32 align, i32 state, bool *editing)
{
    const i32 tw = textWidth(gui, text);
    const i32 contentX = gui_DrawFrame(gui, x, y, w, tw, align, state);
    const i32 textY = align == GUI_ALIGN_CENTRE ? textTop(gui, y) : y + 1;
    drawText(gui, text, contentX, textY);
    if (editing && *editing) {
        Font *font = fontOf(gui);
        // The cursor shows only while the timer's value is odd, which makes it blink.
        if (font && (timer_Seconds() & 1))
            font_DrawText("_", contentX + tw, textY, (i32)(gui->textScaleX * 65536), (i32)(gui->textScaleY * 65536),
                          font, 1);
        const KeyboardClient *k = g_sys.keyboard;
        const u8 c = k ? k->lastChar : 0;
        // Only a change from no character to some character is taken, so a held key types once.
        if (c != 0 && s_editChar == 0 && text) {
            const size_t length = strlen(text);
            // Escape and Enter both end the editing and keep the text as it stands; nothing
            // restores the earlier text.
            if (c == 27 || c == 13) {
                *editing = false;
            } else if (c == 8) {
                if (length > 0)
                    text[length - 1] = 0;
            } else if (c >= 32 && c <= 126 && capacity > 0 && length < (size_t)capacity - 1) {
                text[length] = (char)c;
                text[length + 1] = 0;
            }
        }
        // One variable serves all edit boxes, so a key still held when editing moves to another
        // box is not typed there too.
        s_editChar = c;
    }
    return gui_HitTestRow(gui, x, y, w);
}

// Draws the frame first and the icon over its middle. An icon lacking its sprite or frame counts
// as 0 wide and is not drawn, but the frame and the hit test remain.
i32 gui_IconButton(Gui *gui, i32 x, i32 y, i32 w, SpriteRecord *icon, i32 align, i32 state, i32 drawIcon)
{
    const bool haveIcon = icon && icon->drawn && icon->frame;
    const i32 iw = haveIcon ? (i32)icon->drawn->width : 0;
    const i32 cw = align == GUI_ALIGN_FIT ? iw : w + iw;
    SpriteRecord *L = skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_LEFT : GUI_FRAME_LEFT);
    SpriteRecord *R = skinPiece(gui, gui->altStyle ? GUI_FRAME_ALT_RIGHT : GUI_FRAME_RIGHT);
    const i32 capWidth = pieceWidth(L) + pieceWidth(R);
    gui_DrawFrame(gui, x, y, w, cw, align, state);
    // Only the low byte of drawIcon decides.
    if ((drawIcon & 0xff) && haveIcon) {
        icon->quadFlags = 0;
        if (Material *m = pieceMaterial(icon)) {
            m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 255;
            m->opacity = 255;
        }
        i32 cx;
        if (align != GUI_ALIGN_FIT) {
            const i32 b = capWidth > cw ? capWidth : w;
            cx = x + b / 2;
        } else {
            // With x = 100, a left cap of 16 and an icon 32 wide the centre falls at 132.
            cx = x + pieceWidth(L) + cw / 2;
        }
        const i32 cy = y + leftCapHeight(gui) / 2;
        Sprite *s = icon->drawn;
        s->x = (float)cx;
        s->y = (float)cy;
        s->z = g_sys.render->viewport.nearZ;
        s->perspective = SPRITE_NEAR_PERSPECTIVE;
        // The centred bit makes x and y the icon's middle rather than its first corner.
        icon->quadFlags = SPRITE_QUAD_DEPTH | SPRITE_QUAD_OWN_SIZE | SPRITE_QUAD_CENTRED;
        u32 size[2];
        frameSize(icon, size);
        sprite_BuildQuad(s, size, icon->quadFlags);
        sprite_Draw(s, icon->frame, 0);
    }
    return gui_HitTestRow(gui, x, y, capWidth > cw ? capWidth : cw);
}

// texts ends with a null pointer, and disabled, when given, needs an entry for each text. Returns
// 1 when the mouse is over an enabled entry, whether or not a button is pressed, and stores that
// entry in *selected.
i32 gui_ButtonList(Gui *gui, i32 x, i32 y, i32 w, i32 align, const char **texts, i32 *selected, const u8 *disabled)
{
    if (!texts || !texts[0])
        return 0;
    // The choice is held back until the loop ends, so each row is coloured by the selection at
    // entry and a new one shows on the next call.
    i32 result = 0, chosen = *selected;
    // The extra row keeps neighbours apart, since hit tests include both edges: with caps 20 high,
    // row 0 answers for 0 to 20 and row 1 starts at 21.
    const i32 step = leftCapHeight(gui) + 1;
    for (i32 i = 0; texts[i]; ++i) {
        i32 state;
        const bool off = disabled && disabled[i];
        // A selection of -1 gives each enabled row look 3 and -2 gives each look 2; otherwise only
        // the selected row has look 2.
        if (off)
            state = 6;
        else if (*selected == -1)
            state = 3;
        else if (*selected == -2)
            state = 2;
        else
            state = i == *selected ? 2 : 3;
        if (gui_Button(gui, x, y + i * step, w, texts[i], align, state) && !off) {
            chosen = i;
            result = 1;
        }
    }
    *selected = chosen;
    return result;
}
