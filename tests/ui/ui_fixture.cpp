/*
 * Puts a test on a scripted interface: SetUp points the global renderer state and input clients at
 * the fixture's own objects, and TearDown puts the saved ones back. Sheets pass through real
 * files, as makeSkin and makeFont choose rectangles and makeSheet writes the PNG and SPC pair that
 * sheet_Load reads. Rectangle corners are inclusive, so 0 to 5 is 6 pixels wide.
 */
#include "ui_fixture.h"

#include "image.h"
#include "render_system.h"
#include "system_context.h"
#include "test_files.h"
#include "viewport.h"

#include <stdio.h>
#include <string.h>

std::vector<u8> ui_SpcBytes(const std::vector<UiRect> &rects)
{
    // The count and the coordinates are stored low byte first, so 300 rectangles give 0x2C, 0x01.
    // The file takes 6 + 8 * n bytes, and n must fit in 16 bits.
    std::vector<u8> b = {'S', 'P', 'C', 1, (u8)rects.size(), (u8)(rects.size() >> 8)};
    for (const UiRect &r : rects)
        for (i16 v : {r.x0, r.y0, r.x1, r.y1}) {
            b.push_back((u8)v);
            b.push_back((u8)((u16)v >> 8));
        }
    return b;
}

void UiTest::SetUp()
{
    // The base goes first, since the lines below write through g_renderState.driver.
    RecRendererTest::SetUp();
    img_RegisterCodecs();
    media = tst_Scratch("ui");
    snprintf(g_renderState.mediaPath, sizeof g_renderState.mediaPath, "%s", media.c_str());
    g_renderState.driver->caps = RENDER_CAP_HARDWARE | RENDER_CAP_CLIPS_SCREEN;
    g_renderState.driver->maxTextureLog2 = 11;
    screen.use(800, 600);
    savedMouse = g_sys.mouse;
    savedKeyboard = g_sys.keyboard;
    g_sys.mouse = &mouse;
    g_sys.keyboard = &keyboard;
    renderSystem_ResetFrame();
}

void UiTest::TearDown()
{
    // The scripted clients are members of the fixture, so g_sys must let go of them before it is
    // destroyed.
    g_sys.mouse = savedMouse;
    g_sys.keyboard = savedKeyboard;
    screen.restore();
    RecRendererTest::TearDown();
}

void UiTest::writeImage(const char *name, u32 w, u32 h) { ASSERT_EQ(tst_WriteWhitePng(file(name), w, h), 0); }

SpriteSheet *UiTest::makeSheet(const char *base, const std::vector<UiRect> &rects)
{
    const std::string png = std::string(base) + ".png", spc = std::string(base) + ".spc";
    writeImage(png.c_str(), 256, 128);
    tst_WriteFile(file(spc.c_str()), ui_SpcBytes(rects));
    return sheet_Load(file(png.c_str()).c_str(), file(spc.c_str()).c_str(), 1);
}

SpriteSheet *UiTest::makeSkin(u32 count)
{
    std::vector<UiRect> r(17, UiRect{0, 0, 3, 3});
    for (int i = 3; i <= 6; i++)
        r[i] = UiRect{(i16)(i * 10), 0, (i16)(i * 10 + 7), 7};
    r[7] = {0, 30, 5, 49};
    r[8] = {10, 30, 13, 49};
    r[9] = {20, 30, 24, 49};
    r[13] = {30, 30, 36, 53};
    r[14] = {40, 30, 42, 53};
    r[15] = {50, 30, 56, 53};
    r[16] = {60, 30, 69, 39};
    r.resize(count);
    return makeSheet("skin", r);
}

SpriteSheet *UiTest::makeFont()
{
    std::vector<UiRect> r;
    // Glyph i stands for character 33 + i, 32 to a row: 'A' (65) is glyph 32, at x 0, y 12.
    for (int i = 0; i < 94; i++)
        r.push_back({(i16)((i % 32) * 8), (i16)((i / 32) * 12), (i16)((i % 32) * 8 + 5), (i16)((i / 32) * 12 + 9)});
    return makeSheet("font", r);
}

void UiTest::mouseAt(i32 x, i32 y, bool down)
{
    // Copy before the new state is written: up then down leaves 0 in previousButtons and 0x80 in
    // buttons, a fresh press. A second call with down reads as held.
    memcpy(mouse.previousButtons, mouse.buttons, sizeof mouse.buttons);
    mouse.x = x;
    mouse.y = y;
    mouse.buttons[0] = down ? 0x80 : 0;
}
