// Shared set-up of the console tests: a console made on a scripted keyboard
// and a small hand-made font, the lines it holds as texts, and the engine
// records the system commands read, restored after each test.
#ifndef CONSOLE_FIXTURE_H
#define CONSOLE_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console.h"
#include "display_host.h"
#include "font.h"
#include "input.h"
#include "render_state.h"
#include "system_context.h"

// A font of 96 glyphs of 6 x 8 pixels (no pixels: drawing is recorded).
struct TestFont {
    std::vector<SpriteFrame> glyphs;
    Font font;
    TestFont(u32 width = 6, u32 height = 8)
    {
        glyphs.assign(96, SpriteFrame{width, height, 0, 0, nullptr});
        memset(&font, 0, sizeof font);
        font.glyphs = glyphs.data();
        font.count = 96;
        font_ChooseCharMap(&font);
    }
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSys = g_sys;
        memset(&keyboard, 0, sizeof keyboard);
        keyboard.name = "Scripted Keyboard";
        g_sys.keyboard = &keyboard;
        g_sys.render = &g_renderState;
        savedCallback = g_renderState.engineCallback;
        g_renderState.engineCallback = nullptr;
        memset(&console, 0, sizeof console);
        con_Create(&console);
        con_SetFont(&console, &font.font);
    }
    void TearDown() override
    {
        con_Release(&console);
        g_renderState.engineCallback = savedCallback;
        g_sys = savedSys;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (ConsoleLine *l = console.firstLine; l; l = l->next)
            lines.push_back(l->text);
        return lines;
    }
    // The lines printed by running one command line.
    std::vector<std::string> Run(const char *line)
    {
        con_FreeLines(&console);
        std::string copy = line;
        con_Execute(&console, &copy[0]);
        return Lines();
    }
    // One frame of the keyboard: key bytes as they are now, the last key
    // and character, then con_Update; the bytes become the previous ones.
    void Frame(u8 lastKey, u8 lastChar = 0, bool toggleDown = false)
    {
        memcpy(keyboard.previousKey, keyboard.key, sizeof keyboard.key);
        keyboard.key[CONSOLE_TOGGLE_KEY] = toggleDown ? 0x80 : 0;
        keyboard.lastKey = lastKey;
        keyboard.lastChar = lastChar;
        con_Update(&console);
    }
    // Presses and releases a key over two frames.
    void Type(u8 scan, u8 ch = 0)
    {
        Frame(scan, ch);
        Frame(0, 0);
    }
    void Toggle()
    {
        Frame(CONSOLE_TOGGLE_KEY, '`', true);
        Frame(0, 0, false);
    }

    SystemContext savedSys;
    EngineCallback savedCallback;
    KeyboardClient keyboard;
    TestFont font;
    Console console;
};

#endif
