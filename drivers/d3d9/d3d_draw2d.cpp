// The Direct3D 9 plug-in's drawing table for the 2D display interface:
// boxes and clears through the device's Clear, lines queued into the render
// state's line list (drawn with the frame's lines), the gamma ramp and D3DX
// text.
#include "d3d_driver.h"

#include <stdio.h>
#include <string.h>

void d3d_DecodePixel(u32 pixel, u8 rgb[3])
{
    const PixelLayout &l = g_d3d.display->layout;
    rgb[0] = (u8)pix_Unpack(pixel, l.redBits, l.redShift);
    rgb[1] = (u8)pix_Unpack(pixel, l.greenBits, l.greenShift);
    rgb[2] = (u8)pix_Unpack(pixel, l.blueBits, l.blueShift);
}

void d3d_ReleaseFont(void)
{
    if (g_d3d.font) {
        g_d3d.font->Release();
        g_d3d.font = nullptr;
    }
}

namespace {

// The depth value of 2D drawing: the viewport's depth term, kept inside
// the range the device clips to.
float depth2D(void)
{
    const float z = g_d3d.render ? -g_d3d.render->viewport.depthOffset : 0.0f;
    return z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
}

void clearRect(i32 x1, i32 y1, i32 x2, i32 y2, D3DCOLOR colour)
{
    if (!g_d3d.device)
        return;
    const D3DRECT r = {x1, y1, x2, y2};
    g_d3d.device->Clear(1, &r, D3DCLEAR_TARGET, colour, depth2D(), 0);
}

// Without a render state (a host of the display half alone) there is no
// frame to draw the queued lines with: the line is drawn at once.
void drawLineNow(const float xy[2][2], const u8 rgb[3])
{
    const float z = depth2D();
    const float p[2][4] = {{xy[0][0], xy[0][1], z, 1}, {xy[1][0], xy[1][1], z, 1}};
    u32 c[2];
    const u8 bytes[4] = {rgb[0], rgb[1], rgb[2], 255};
    memcpy(&c[0], bytes, 4);
    memcpy(&c[1], bytes, 4);
    const bool open = g_d3d.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN;
    if (!open)
        d3d_BeginScene();
    d3d_DrawLinesPoints(RENDER_DRAW_LINES, p, c, 2, 0, 1.0f, 0);
    if (!open)
        d3d_EndScene();
}

void ORQ_CALL drawLine(i32 x1, i32 y1, i32 x2, i32 y2, u32 pixel)
{
    const float xy[2][2] = {{(float)x1, (float)y1}, {(float)x2, (float)y2}};
    u8 rgb[3];
    d3d_DecodePixel(pixel, rgb);
    if (!g_d3d.render) {
        if (g_d3d.device)
            drawLineNow(xy, rgb);
        return;
    }
    LineList &l = g_d3d.render->lines;
    // A full list drops the line.
    if (!l.positions || !l.colours || l.count + 2 >= l.capacity)
        return;
    const float z = depth2D();
    for (int i = 0; i < 2; i++) {
        float *p = l.positions[l.count + i];
        p[0] = xy[i][0];
        p[1] = xy[i][1];
        p[2] = z;
        memcpy(&l.colours[l.count + i], rgb, 3);
    }
    l.count += 2;
}

void ORQ_CALL drawHLine(i32 x, i32 y, i32 length, u32 pixel) { drawLine(x, y, x + length, y, pixel); }

void ORQ_CALL drawVLine(i32 x, i32 y, i32 length, u32 pixel) { drawLine(x, y, x, y + length, pixel); }

void ORQ_CALL drawFrame(i32 x1, i32 y1, i32 x2, i32 y2, u32 pixel)
{
    drawLine(x1, y1, x1, y2, pixel);
    drawLine(x1, y2, x2, y2, pixel);
    drawLine(x2, y2, x2, y1, pixel);
    drawLine(x2, y1, x1, y1, pixel);
}

// Right and lower edges exclusive, as the device's clear takes them.
void ORQ_CALL fillBox(i32 x1, i32 y1, i32 x2, i32 y2, u32 pixel)
{
    u8 rgb[3];
    d3d_DecodePixel(pixel, rgb);
    clearRect(x1, y1, x2, y2, d3d_Colour(rgb));
}

void ORQ_CALL putPixel(i32 x, i32 y, u32 pixel) { fillBox(x, y, x + 1, y + 1, pixel); }

u32 ORQ_CALL getPixel(i32, i32) { return 0; }

void ORQ_CALL clear2D(void)
{
    if (!g_d3d.display)
        return;
    float x0, y0, x1, y1;
    d3d_ViewRect(&x0, &y0, &x1, &y1);
    clearRect((i32)x0, (i32)y0, (i32)x1 + 1, (i32)y1 + 1, 0xFF000000u);
}

void ORQ_CALL clearPages(void)
{
    clear2D();
    d3d_PresentFrame();
    clear2D();
    d3d_PresentFrame();
}

void ORQ_CALL noOp(void) {}

void ORQ_CALL setGammaRamp(const u16 ramp[256][3])
{
    if (!g_d3d.device || !ramp)
        return;
    D3DGAMMARAMP g;
    for (int i = 0; i < 256; i++) {
        g.red[i] = ramp[i][0];
        g.green[i] = ramp[i][1];
        g.blue[i] = ramp[i][2];
    }
    g_d3d.device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &g);
}

void ORQ_CALL getGammaRamp(u16 (*)[3]) {}

i32 ORQ_CALL drawText(const char *text, i32 x, i32 y, i32 size, u32 pixel, const char *faceName, u32 flags)
{
    d3d_ReleaseFont();
    if (faceName)
        snprintf(g_d3d.faceName, sizeof g_d3d.faceName, "%s", faceName);
    if (g_d3d.device)
        D3DXCreateFontA(g_d3d.device, size, (UINT)size, 0, 1, (flags & DISPLAY_TEXT_ITALIC) != 0, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, g_d3d.faceName, &g_d3d.font);
    if (!text)
        return 0;
    if (flags & DISPLAY_TEXT_MEASURE) {
        // The window's context carries no font of ours: measure in one of
        // the same face and height.
        HDC dc = GetDC(g_d3d.window);
        SetMapMode(dc, MM_TEXT);
        HFONT font =
            CreateFontA(size, 0, 0, 0, FW_NORMAL, (flags & DISPLAY_TEXT_ITALIC) != 0, 0, 0, ANSI_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, g_d3d.faceName);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SIZE extent = {0, 0};
        GetTextExtentPoint32A(dc, text, (int)strlen(text), &extent);
        if (old)
            SelectObject(dc, old);
        if (font)
            DeleteObject(font);
        ReleaseDC(g_d3d.window, dc);
        return extent.cx;
    }
    if (!g_d3d.device || !g_d3d.font)
        return 0;
    const bool open = g_d3d.display->runtimeFlags & DISPLAY_RUN_SCENE_OPEN;
    if (!open)
        d3d_BeginScene();
    g_d3d.device->SetRenderState(D3DRS_ZENABLE, 0);
    g_d3d.device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    u8 rgb[3];
    d3d_DecodePixel(pixel, rgb);
    // The rectangle reaches the display's right edge and one line down,
    // with no clipping, so that nothing of the text is cut.
    RECT r = {x, y, g_d3d.display->width, y + size};
    g_d3d.font->DrawTextA(nullptr, text, -1, &r, DT_NOCLIP, pixel ? d3d_Colour(rgb) : 0xFFFFFFFFu);
    if (!open)
        d3d_EndScene();
    return 0;
}

i32 ORQ_CALL noSprite(SpriteFrame *, i32, i32, i32, i32) { return 0; }

} // namespace

// The table the host draws its 2D frame through, with the pixel layout it
// packs colours in: 16 bits as 5-5-5-1, deeper as 8-8-8.
void d3d_InstallPrimitives(DisplayState *d)
{
    static const DisplayPrimitives kTable = {
        drawLine,     drawLine,     drawHLine, drawVLine, drawFrame, fillBox,    fillBox, fillBox,
        noOp,         putPixel,     putPixel,  getPixel,  clear2D,   clearPages, nullptr, noOp,
        setGammaRamp, getGammaRamp, nullptr,   nullptr,   drawText,  noSprite,
    };
    d->defaultPrimitives = kTable;
    d->primitives = kTable;
    if (d->bitsPerPixel == 16)
        d->layout = {5, 0, 5, 5, 5, 10, 1, 11};
    else
        d->layout = {8, 0, 8, 8, 8, 16, 0, 24};
}
