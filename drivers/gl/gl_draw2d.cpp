// The OpenGL plug-in's drawing table for the 2D display interface: lines,
// frames, boxes and pixels in immediate mode, in the 2D projection with x
// and y in pixels from the upper-left corner. The routines draw into the
// current context; only the clears make the main context current first.
#include <GL/glew.h>
#include "rdc_windows.h"

#include <string.h>

#include "gl_driver.h"

namespace {

u8 component(u32 pixel, u8 bits, u8 shift) { return (u8)pix_Unpack(pixel, bits, shift); }

// The current GL colour from a pixel in the display's layout; alpha is
// the pixel's top byte unless the layout's alpha is asked for.
void setColour(u32 pixel, bool layoutAlpha, i32 alphaOverride)
{
    u8 rgba[4];
    gl_DecodeColour(pixel, rgba);
    if (layoutAlpha)
        rgba[3] = component(pixel, gl_display->layout.alphaBits, gl_display->layout.alphaShift);
    if (alphaOverride >= 0)
        rgba[3] = (u8)alphaOverride;
    glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void quad(i32 x1, i32 y1, i32 x2, i32 y2)
{
    glBegin(GL_QUADS);
    glVertex2i(x1, y1);
    glVertex2i(x1, y2);
    glVertex2i(x2, y2);
    glVertex2i(x2, y1);
    glEnd();
}

void ORQ_CALL reserved(void) {}

i32 ORQ_CALL noSprite(SpriteFrame *, i32, i32, i32, i32) { return 0; }

} // namespace

void gl_DecodeColour(u32 pixel, u8 rgba[4])
{
    const PixelLayout &l = gl_display->layout;
    rgba[0] = component(pixel, l.redBits, l.redShift);
    rgba[1] = component(pixel, l.greenBits, l.greenShift);
    rgba[2] = component(pixel, l.blueBits, l.blueShift);
    rgba[3] = (u8)(pixel >> 24);
}

void ORQ_CALL gl_DrawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 c)
{
    setColour(c, false, -1);
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
}

void ORQ_CALL gl_DrawHLine(i32 x, i32 y, i32 n, u32 c) { gl_DrawLine(x, y, x + n - 1, y, c); }

void ORQ_CALL gl_DrawVLine(i32 x, i32 y, i32 n, u32 c) { gl_DrawLine(x, y, x, y + n, c); }

void ORQ_CALL gl_DrawFrame(i32 x1, i32 y1, i32 x2, i32 y2, u32 c)
{
    setColour(c, false, -1);
    glBegin(GL_LINE_LOOP);
    glVertex2i(x1, y1);
    glVertex2i(x1, y2);
    glVertex2i(x2, y2);
    glVertex2i(x2, y1);
    glEnd();
}

void ORQ_CALL gl_FillBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 c)
{
    setColour(c, false, -1);
    quad(x1, y1, x2, y2);
}

void ORQ_CALL gl_DrawShadedBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 c)
{
    glEnable(GL_BLEND);
    setColour(c, false, 128);
    quad(x1, y1, x2, y2);
    glDisable(GL_BLEND);
}

void ORQ_CALL gl_DrawBoxPixel(i32 x1, i32 y1, i32 x2, i32 y2, u32 p)
{
    glEnable(GL_BLEND);
    setColour(p, true, -1);
    quad(x1, y1, x2, y2);
    glDisable(GL_BLEND);
}

void ORQ_CALL gl_PutPixel(i32 x, i32 y, u32 c)
{
    setColour(c, false, -1);
    glBegin(GL_POINTS);
    glVertex2i(x, y);
    glEnd();
}

u32 ORQ_CALL gl_GetPixel(i32 x, i32 y)
{
    u8 rgba[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (u32)rgba[0] | (u32)rgba[1] << 8 | (u32)rgba[2] << 16 | (u32)rgba[3] << 24;
}

void ORQ_CALL gl_Clear2D(void)
{
    gl_MakeCurrent();
    glClear(GL_COLOR_BUFFER_BIT);
}

void ORQ_CALL gl_ClearPages(void)
{
    gl_MakeCurrent();
    glClear(GL_COLOR_BUFFER_BIT);
    gl_displayDriver.Flip();
    glClear(GL_COLOR_BUFFER_BIT);
    gl_displayDriver.Flip();
}

DisplayState *gl_InstallPrimitives(DisplayState *display)
{
    static const DisplayPrimitives kTable = {
        gl_DrawLine,     gl_DrawLine,   gl_DrawHLine, gl_DrawVLine, gl_DrawFrame, gl_DrawShadedBox,
        gl_DrawBoxPixel, gl_FillBox,    reserved,     gl_PutPixel,  gl_PutPixel,  gl_GetPixel,
        gl_Clear2D,      gl_ClearPages, nullptr,      nullptr,      nullptr,      nullptr,
        nullptr,         nullptr,       nullptr,      noSprite,
    };
    display->defaultPrimitives = kTable;
    display->primitives = kTable;
    return display;
}
