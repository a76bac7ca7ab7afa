// The start-up configuration: the switch, safe mode and its stored marker,
// the renderer choice with the Direct3D probe, the input flags from the
// settings, the engine's names and the render capacities.
#include "configure.h"
#include "options.h"
#include "registry.h"
#include "render_state.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages in the order they came. Each text is copied into a string, so it outlives the call that
// passed it. Tests that count messages clear the list between two starts.
std::vector<std::string> g_boxes;
void ORQ_CALL captureBox(const char *text) { g_boxes.push_back(text); }

// v starts at a number no test here expects, so a read that wrote nothing cannot pass for a stored
// 0, 1 or 2.
u32 stored(const char *name)
{
    u32 v = 0xdeadbeef;
    reg_GetDword(&v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name);
    return v;
}
void store(const char *name, u32 v) { reg_SetDword(v, REG_ROOT_CURRENT_USER, OPT_REGISTRY_KEY, name); }

// SetUp writes the four stored values afresh, so it does not matter what the test before left in
// the registry. TearDown puts back the globals but not the registry.
struct ConfigureTest : ::testing::Test {
    void SetUp() override
    {
        // The context is copied whole because the configuration call writes several of its fields.
        // It is taken before the hook is set, so TearDown removes the hook too.
        saved = g_sys;
        g_sys.printHook = captureBox;
        g_boxes.clear();
        g_startupMode = STARTUP_NORMAL;
        g_uiSoundsDisabled = 0;
        store("SafeMode", 0);
        // 1 is OpenGL, so the missing Direct3D plug-in comes into play in just those tests that
        // store 2 themselves.
        store("Renderer", 1);
        store("HMD", 0);
        store("DInput", 1);
    }
    void TearDown() override
    {
        g_sys = saved;
        g_startupMode = STARTUP_NORMAL;
        g_uiSoundsDisabled = 0;
    }
    SystemContext saved;
};

TEST_F(ConfigureTest, OnlyTheWholeSwitchCountsWithoutCase)
{
    struct Case {
        const char *line;
        i32 mode;
    };
    // The line must equal a switch from end to end: a trailing space, a second switch, a missing
    // dash or a slash leaves the mode at 0, as do null and an empty line.
    for (const Case &c : {Case{nullptr, 0}, Case{"", 0}, Case{"-SAFE", 1}, Case{"-Reset", 2}, Case{"-safe ", 0},
                          Case{"-safe -reset", 0}, Case{"safe", 0}, Case{"/reset", 0}}) {
        // The mode of the case before would otherwise carry over, and a non-zero marker can start
        // safe mode by itself. With both cleared, the line alone decides.
        g_startupMode = STARTUP_NORMAL;
        store("SafeMode", 0);
        shell_ConfigureFrom(c.line);
        // Streaming a null char pointer is undefined behaviour, hence the replacement text for the
        // first case.
        EXPECT_EQ(g_startupMode, c.mode) << (c.line ? c.line : "(null)");
    }
}

TEST_F(ConfigureTest, UnfinishedStartTurnsSafeModeOnOnce)
{
    // A non-zero marker stands for a start that did not finish, and its number reappears in the
    // message. Renderer is 2 here so that the override to software can be told from the stored
    // setting.
    store("SafeMode", 103);
    store("Renderer", 2);
    EXPECT_EQ(shell_ConfigureFrom(""), 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "!Safe Mode activated\nThis program didn't exit properly (error 103).\n"
                          "Software renderer driver mode has been temporarily activated\n");
    EXPECT_EQ(g_sys.rendererChoice, (u32)RENDERER_CHOICE_SOFTWARE);
    EXPECT_EQ(g_uiSoundsDisabled, 1);
    // The marker is cleared within the call itself, which is what makes the next start a normal
    // one.
    EXPECT_EQ(stored("SafeMode"), 0u);
    EXPECT_EQ(stored("Renderer"), 2u); // the setting keeps its value

    // The next start is a normal one (Direct3D is not loadable here: OpenGL).
    g_boxes.clear();
    // Safe mode has just set this to 1. It is cleared by hand so that the last check proves the
    // second start leaves it alone.
    g_uiSoundsDisabled = 0;
    shell_ConfigureFrom("");
    ASSERT_EQ(g_boxes.size(), 1u);
    // rfind from position 0 can match at the very start only, so this is a "begins with" test.
    EXPECT_EQ(g_boxes[0].rfind("!DirectX 9.0C June 2005 Installation Error.", 0), 0u);
    EXPECT_NE(g_boxes[0].find(HALCYRA_WEB_PAGE), std::string::npos);
    EXPECT_EQ(g_uiSoundsDisabled, 0);
}

TEST_F(ConfigureTest, SafeSwitchAndResetSwitch)
{
    shell_ConfigureFrom("-safe");
    ASSERT_EQ(g_boxes.size(), 1u);
    // No marker was stored, so the 1 comes from the switch. The marker is 0 afterwards, and safe
    // mode does not stick.
    EXPECT_NE(g_boxes[0].find("(error 1)"), std::string::npos);
    EXPECT_EQ(g_sys.rendererChoice, (u32)RENDERER_CHOICE_SOFTWARE);
    EXPECT_EQ(stored("SafeMode"), 0u);

    g_boxes.clear();
    g_startupMode = STARTUP_NORMAL;
    // Even with a marker in place, -reset shows no message, keeps the stored OpenGL choice and
    // clears the marker.
    store("SafeMode", 2);
    shell_ConfigureFrom("-reset");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_sys.rendererChoice, (u32)RENDERER_CHOICE_OPENGL);
    EXPECT_EQ(stored("SafeMode"), 0u);
}

TEST_F(ConfigureTest, MissingDirect3DPluginFallsBackToOpenGLAndStoresIt)
{
    store("Renderer", 2);
    shell_ConfigureFrom(nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_sys.rendererChoice, (u32)RENDERER_CHOICE_OPENGL);
    // Unlike safe mode, this fallback overwrites the setting: 2 becomes 1, so the second call
    // below has nothing left to warn about.
    EXPECT_EQ(stored("Renderer"), 1u);
    g_boxes.clear();
    shell_ConfigureFrom(nullptr);
    EXPECT_TRUE(g_boxes.empty()); // the warning comes once
}

TEST_F(ConfigureTest, RendererChoiceInputFlagsNamesAndCapacities)
{
    struct Case {
        u32 renderer;
        u32 choice;
    };
    // A stored value the setting cannot step to (3, 7) reads as its default,
    // OpenGL.
    for (const Case &c : {Case{0, RENDERER_CHOICE_SOFTWARE}, Case{1, RENDERER_CHOICE_OPENGL},
                          Case{3, RENDERER_CHOICE_OPENGL}, Case{7, RENDERER_CHOICE_OPENGL}}) {
        store("Renderer", c.renderer);
        shell_ConfigureFrom("");
        EXPECT_EQ(g_sys.rendererChoice, c.choice) << c.renderer;
    }
    store("HMD", 1);
    store("DInput", 0);
    // The flags start as the opposite of the stored settings, so both bits have to change: DInput
    // 0 clears one and HMD 1 sets the other.
    g_sys.inputFlags = INPUT_DIRECTINPUT;
    // Two unrelated bits are set first. The exact comparison below then shows that the call
    // replaces the whole word instead of adding to it.
    g_sys.flags = SYS_RESTART | SYS_RUNNING;
    shell_ConfigureFrom("");
    EXPECT_EQ(g_sys.inputFlags & (INPUT_DIRECTINPUT | INPUT_TRACKER), (u32)INPUT_TRACKER);
    EXPECT_EQ(g_sys.flags, (u32)SYS_PRESERVE_FPU);
    EXPECT_STREQ(g_sys.appName, "Halcyra");
    EXPECT_STREQ(g_sys.appSignature, "application/x-vnd.Morvane-Halcyra");
    EXPECT_EQ(g_sys.audioDevice, 1u);
    const RenderState *rs = g_sys.render;
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->lines.capacity, 2048u);
    EXPECT_EQ(rs->points.capacity, 4096u);
    EXPECT_EQ(rs->clipCapacity, 0x7fff);
    EXPECT_EQ(rs->pendingCapacity, 6000u);
    EXPECT_EQ(rs->poolCapacity, 6144);
    EXPECT_EQ(rs->materialCapacity, 6144);
    EXPECT_EQ(rs->visibleCapacity, 32);
    EXPECT_EQ(rs->poolVertices, 9);
    EXPECT_EQ(rs->poolFormat, 0x21c2u);
}

} // namespace
