// Helpers of the interface tests: the recording renderer on an 800 x 600
// display, scripted mouse and keyboard clients, and skin and font sheets
// written as PNG and SPC files of known frame sizes.
#ifndef HALCYRA_TEST_UI_FIXTURE_H
#define HALCYRA_TEST_UI_FIXTURE_H

#include "display.h"
#include "input.h"
#include "rec_fixture.h"
#include "screen_fixture.h"
#include "sheet.h"

#include <string>
#include <vector>

struct UiRect {
    i16 x0, y0, x1, y1;
};

// The SPC bytes of the rectangles.
std::vector<u8> ui_SpcBytes(const std::vector<UiRect> &rects);

class UiTest : public RecRendererTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string file(const char *name) const { return media + "/" + name; }
    // A white 32-bit PNG of the size.
    void writeImage(const char *name, u32 w, u32 h);
    // A sheet of the rectangles over a 256 x 128 image, loaded with the
    // colour-source flag.
    SpriteSheet *makeSheet(const char *base, const std::vector<UiRect> &rects);
    // The skin: frames 0 to 16, caps 7 (6 x 20) and 9 (5 x 20), middle 8
    // (4 x 20), corners 3 to 6 (8 x 8), alternative pieces 13 to 15 (7, 3
    // and 7 x 24); or only its first `count` frames.
    SpriteSheet *makeSkin(u32 count = 17);
    // The font: 94 glyphs of 6 x 10 for the characters 33 to 126.
    SpriteSheet *makeFont();
    // The mouse for this frame: position and left button; the previous
    // frame's buttons move into previousButtons.
    void mouseAt(i32 x, i32 y, bool down);
    void typeChar(u8 c) { keyboard.lastChar = c; }

    std::string media;
    MouseClient mouse{};
    KeyboardClient keyboard{};
    MouseClient *savedMouse = nullptr;
    KeyboardClient *savedKeyboard = nullptr;
    TestScreen screen;
};

#endif
