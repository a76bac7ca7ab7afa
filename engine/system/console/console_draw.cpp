// Drawing the console: the background quad into the frame's polygons and
// the text through the font, from the prompt at the bottom upwards; only
// the lines that fit are walked, however many are stored.
#include <stdio.h>

#include "console_internal.h"
#include "material.h"
#include "polygon.h"
#include "render_state.h"
#include "system_context.h"
#include "texture.h"

// Places the background over the visible part of the rectangle and queues
// it (no clipping: it lies on the screen).
static void con_QueueBackground(Console *c)
{
    Polygon *quad = c->background;
    if (!quad || !quad->positions || !g_sys.render)
        return;
    const float corners[4][2] = {
        {c->x, c->y}, {c->x, c->y + c->height}, {c->x + c->width, c->y + c->height}, {c->x + c->width, c->y}};
    for (u32 i = 0; i < 4; i++) {
        quad->positions[i][0] = corners[i][0];
        quad->positions[i][1] = corners[i][1];
        quad->positions[i][2] = 0.0f;
        quad->positions[i][3] = 1.0f;
    }
    material_Prepare(&c->material);
    material_LoadOwnTextures(&c->material);
    frame_AddPolygon(quad, 0);
}

void con_Draw(Console *c)
{
    if (!c->open || !con_FontHasGlyphs(c->font))
        return;
    con_QueueBackground(c);

    Font *font = c->font;
    const i32 scale = (i32)(c->scale * 65536.0f);
    const float left = c->x + 10.0f, right = c->x + c->width - 10.0f, top = c->y + 10.0f;
    const i32 box = (i32)(right - left);
    const float rowHeight = (float)((i32)font->glyphs[0].height + font->lineGap) * c->scale;
    float pen = c->y + c->height - 10.0f - (float)font->glyphs[0].height;

    const u32 time = g_sys.render ? g_sys.render->time : 0;
    char prompt[600];
    snprintf(prompt, sizeof prompt, "$>%s%c", c->input, time % 1000 < 500 ? '_' : ' ');
    i32 rows = font_DrawTextScaled(prompt, (i32)left, (i32)pen, box, scale, scale, font, 0);
    if (pen >= top) {
        font_DrawTextScaled(prompt, (i32)left, (i32)pen, box, scale, scale, font, FONT_DRAW);
        pen -= (float)rows * rowHeight;
    }
    for (ConsoleLine *line = c->viewLine; line; line = line->previous) {
        rows = font_DrawTextScaled(line->text, (i32)left, (i32)pen, box, scale, scale, font, 0);
        pen -= (float)rows * rowHeight;
        if (pen < top)
            break;
        font_DrawTextScaled(line->text, (i32)left, (i32)pen, box, scale, scale, font, FONT_DRAW);
    }
}
