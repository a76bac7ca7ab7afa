// The real main window under Wine on the test display: construction, the
// window procedure's feeding of the input clients (posted messages and real
// X input sent with xdotool), system commands, the message pump's inactive
// sleep and quitting, the Win32 and DirectInput 5 clients.
#include "app.h"
#include "input.h"
#include "input_win32.h"
#include "osversion.h"
#include "shell.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <windows.h>
#include <shlobj.h>

namespace {

// Drives a real window through its procedure and the message pump, then reads the results from the
// input clients, the shell and g_sys. One shell and one window serve all the tests: shell()
// creates them on first use, SetUp resets their state, and the last test destroys them, so it has
// to stay last. Posted messages wait for the next frame(), while sent ones act before SendMessageA
// returns. Input made with xdotool arrives some time later, so those tests pump and poll until its
// effect shows.
const char *kTitle = "Halcyra window test";

// The shell with the application-specific slots recorded.
class TestShell : public AppShell {
public:
    TestShell(const char *commandLine) : AppShell(GetModuleHandleA(nullptr), commandLine, SW_SHOWNORMAL) {}

    // The engine's own window of a fixed client size: these tests are of
    // the window procedure and the message pump, not of the program's
    // window, which the display driver sizes.
    bool CreateMainWindow() override { return winapp_CreateWindow(this, SHELL_WINDOW_WIDTH, SHELL_WINDOW_HEIGHT); }
    void DestroyMainWindow() override { winapp_DestroyWindow(this); }

    // The time is kept along with the command so that the inactive-pump test can prove the command
    // came through before the activation.
    void OnCommand(u32 wParam) override
    {
        lastCommand = wParam;
        commandTime = GetTickCount();
    }
    bool CanClose() override { return allowClose; }

    // Activation changes by the system (focus moving to another program on
    // the shared display) would make the pump sleep until reactivated; the
    // tests of activation let them through, the others keep the shell active.
    void SetActive(bool isActive) override
    {
        // Dropping the call leaves both the active flag and the input flags as they were, whatever
        // the system reports.
        if (followActivation)
            AppShell::SetActive(isActive);
    }

    // Turned on inside single tests; resetState turns it off again before the next one.
    bool followActivation = false;
    void OnDropFile(const char *path) override { dropped = path; }

    u32 lastCommand = 0;
    DWORD commandTime = 0;
    // The answer to CanClose. resetState does not touch it, so a test that clears it has to set it
    // back.
    bool allowClose = true;
    std::string dropped;
};

// Null until the first test asks for the shell and again after the last one has deleted it.
TestShell *g_shell;

HWND mainWindow() { return static_cast<HWND>(g_shell->window); }

// Creates the shared shell and its window once.
TestShell *shell()
{
    if (!g_shell) {
        g_shell = new TestShell("-test");
        // The slots are filled and the name is set before the window exists, because the window
        // takes its title from g_sys.appName and xdo later searches for that title.
        shell_Configure(g_shell);
        g_sys.appName = kTitle;
        // A true result means that the creation failed.
        if (g_shell->CreateMainWindow())
            return nullptr;
        // These two can be set only now, as the handle does not exist before CreateMainWindow has
        // succeeded.
        g_sys.window = g_shell->window;
        g_sys.app = g_shell;
    }
    return g_shell;
}

// Runs a program of the host system (xdotool) and waits for it.
void runHost(const std::string &commandLine)
{
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // CreateProcessA takes a writable command line, so the const argument is copied first.
    std::string line = commandLine;
    // A failed assertion leaves only this helper, not the calling test. A successful start does
    // not prove that the input has arrived either, which is why callers poll for its effect.
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << commandLine;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// xdotool on the test window, found by its title; the window is given the
// input focus first, since other programs on the display may have taken it.
void xdo(const std::string &actions)
{
    // The ^ and $ keep a window whose title merely contains this text from matching. With empty
    // actions the call does nothing but give the window the focus.
    runHost(std::string("/usr/bin/xdotool search --name \"^") + kTitle + "$\" windowfocus --sync " + actions);
}

// Moves the display's pointer to a point of the window's client area
// (screen and display coordinates are the same under Wine).
void pointerTo(int x, int y)
{
    POINT p = {x, y};
    // The conversion uses the window's present place, so a test may move the window and still aim
    // at client coordinates.
    ClientToScreen(mainWindow(), &p);
    xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
}

// Makes the shell active and the clients the Win32 ones, cleared.
void resetState()
{
    g_shell->followActivation = false;
    g_shell->active = 1;
    g_shell->quitRequested = 0;
    // Assigned rather than combined, so INPUT_WINDOWED, INPUT_DIRECTINPUT or SYS_MULTITHREADED
    // left by an earlier test is gone.
    g_sys.inputFlags = INPUT_INITIAL | INPUT_ACTIVE;
    g_sys.flags = SYS_PRESERVE_FPU;
    // Selecting the Win32 clients again also undoes the DirectInput tests, which leave their own
    // clients in g_sys.
    KeyboardClient *k = inp_UseWin32Keyboard();
    MouseClient *m = inp_UseWin32Mouse();
    memset(k->key, 0, sizeof k->key);
    memset(k->previousKey, 0, sizeof k->previousKey);
    k->lastKey = k->lastChar = 0;
    memset(m->buttons, 0, sizeof m->buttons);
    memset(m->previousButtons, 0, sizeof m->previousButtons);
    m->wheel = 0;
}

// One frame: pump, and report its result.
i32 frame() { return winapp_PumpMessages(); }

// Pumps frames until done() holds (at most about three seconds).
template <typename Pred>
bool pumpUntil(Pred done)
{
    // 150 rounds of 20 ms make up the three seconds.
    for (int i = 0; i < 150; i++) {
        // A nonzero result means the pump wants to quit, so further waiting would be useless.
        if (frame() != 0)
            return false;
        // Tested right after each pump, so the caller still sees the frame in which the change
        // happened, with the previous-state bytes holding the old value.
        if (done())
            return true;
        Sleep(20);
    }
    return false;
}

// Builds the lParam of a key message: repeat count 1, the scan code from bit 16, the extended flag
// in bit 24, and for a release bits 30 and 31. Right Ctrl going up, keyData(0x1D, true, true),
// gives 0xC11D0001.
LPARAM keyData(u32 scan, bool extended, bool up)
{
    return (LPARAM)(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (up ? 0xC0000000u : 0));
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If this fails, the test body is skipped, so the tests can use g_shell without checking
        // it.
        ASSERT_NE(shell(), nullptr);
        resetState();
        // Handles messages still queued from the test before, which would otherwise count as input
        // of the first frame.
        frame();
    }
};

TEST_F(Window, ConstructionIdentifiesTheSystemAndKeepsTheCommandLine)
{
    TestShell *app = g_shell;
    EXPECT_EQ(winapp_Instance(), app);
    EXPECT_EQ(app->argc, 2);
    ASSERT_NE(app->argv, nullptr);
    // The program name slot stays null but is counted, so the one argument makes argc 2 and sits
    // at index 1.
    EXPECT_EQ(app->argv[0], nullptr);
    EXPECT_STREQ(app->argv[1], "-test");
    EXPECT_EQ(app->showCommand, SW_SHOWNORMAL);
    // The test prefix reports 32-bit Windows XP; Wine provides d3d9.dll.
    EXPECT_STREQ(g_sys.osName, "Windows XP Professional ");
    EXPECT_EQ(g_sys.osPlatform, 2u);
    EXPECT_EQ(g_sys.directXVersion, 0x900u);
    EXPECT_EQ(sys_IsWow64(), 0);
    char again[80];
    u32 dx = 0, platform = 0;
    sys_GetOsVersion(again, &dx, &platform);
    EXPECT_STREQ(again, g_sys.osName);

    // The probe only ever raises the version, and stops at what is there.
    struct Probe {
        u32 before, after;
    } probes[] = {{0, 0x900}, {0x300, 0x900}, {0x801, 0x900}, {0x900, 0x900}, {0x950, 0x950}};
    // A start value of 0x950 is above what is found and must come back unchanged, while the lower
    // ones rise to 0x900.
    for (const Probe &p : probes) {
        u32 v = p.before;
        sys_ProbeDirectX(&v);
        EXPECT_EQ(v, p.after) << p.before;
    }

    char text[128];
    GetClassNameA(mainWindow(), text, sizeof text);
    EXPECT_STREQ(text, "application/x-vnd.Morvane-Halcyra");
    GetWindowTextA(mainWindow(), text, sizeof text);
    EXPECT_STREQ(text, kTitle);
    EXPECT_TRUE(IsWindowVisible(mainWindow()));
    // Compared as pointers: the class structure refers to the string in g_sys itself.
    EXPECT_EQ(app->windowClass.className, g_sys.appSignature);
    RECT client;
    GetClientRect(mainWindow(), &client);
    EXPECT_EQ(client.right, SHELL_WINDOW_WIDTH);
    EXPECT_EQ(client.bottom, SHELL_WINDOW_HEIGHT);
}

TEST_F(Window, ShellKeepsTheClientRectangleInScreenCoordinates)
{
    // SWP_NOSIZE makes the two zeros for the size count for nothing. 40,30 places the outer
    // corner, so the client origin is asked for separately below.
    SetWindowPos(mainWindow(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame();
    POINT origin = {0, 0};
    ClientToScreen(mainWindow(), &origin);
    EXPECT_EQ(g_shell->clientRect[0], origin.x);
    EXPECT_EQ(g_shell->clientRect[1], origin.y);
    // The rectangle holds left, top, right and bottom, with right and bottom just past the area,
    // so the differences are the full size.
    EXPECT_EQ(g_shell->clientRect[2] - g_shell->clientRect[0], SHELL_WINDOW_WIDTH);
    EXPECT_EQ(g_shell->clientRect[3] - g_shell->clientRect[1], SHELL_WINDOW_HEIGHT);
}

TEST_F(Window, PostedKeysReachTheKeyboardForThisAndThePreviousFrame)
{
    KeyboardClient *k = g_sys.keyboard;
    PostMessageA(mainWindow(), WM_KEYDOWN, 'A', keyData(0x1E, false, false));
    PostMessageA(mainWindow(), WM_CHAR, 'a', keyData(0x1E, false, false));
    EXPECT_EQ(frame(), 0);
    // The table is indexed by the scan code from the lParam, 0x1E, and not by the virtual key 'A'.
    EXPECT_EQ(k->key[0x1E], 0x80);
    EXPECT_EQ(k->previousKey[0x1E], 0);
    EXPECT_EQ(k->lastKey, 0x1E);
    EXPECT_EQ(k->lastChar, 'a');

    // No new message is posted here. The pump itself carries the current state over to the
    // previous one, so a held key reads 0x80 in both.
    EXPECT_EQ(frame(), 0); // held across two frames
    EXPECT_EQ(k->key[0x1E], 0x80);
    EXPECT_EQ(k->previousKey[0x1E], 0x80);

    PostMessageA(mainWindow(), WM_KEYUP, 'A', keyData(0x1E, false, true));
    frame();
    // Up now and down before is how a release looks, and it lasts for this one frame. The release
    // also clears the last key and the last character.
    EXPECT_EQ(k->key[0x1E], 0);
    EXPECT_EQ(k->previousKey[0x1E], 0x80);
    EXPECT_EQ(k->lastKey, 0);
    EXPECT_EQ(k->lastChar, 0);
}

TEST_F(Window, ExtendedKeysUseTheUpperHalfAndSystemKeysAreIgnored)
{
    KeyboardClient *k = g_sys.keyboard;
    PostMessageA(mainWindow(), WM_KEYDOWN, VK_CONTROL, keyData(0x1D, true, false)); // right Ctrl
    frame();
    // The extended flag adds 128 to the scan code: 0x1D is 29, and 29 + 128 is 157. The entry of
    // left Ctrl stays 0.
    EXPECT_EQ(k->lastKey, 157);
    EXPECT_EQ(k->key[157], 0x80);
    EXPECT_EQ(k->key[0x1D], 0);
    EXPECT_STREQ(k->GetKeyName(k->lastKey), "CTRL");
    // Posted before the release, so the character is stored first and the release then has
    // something to clear.
    PostMessageA(mainWindow(), WM_CHAR, 'x', 0);
    PostMessageA(mainWindow(), WM_KEYUP, VK_CONTROL, keyData(0x1D, true, true));
    frame();
    EXPECT_EQ(k->key[157], 0);
    EXPECT_EQ(k->previousKey[157], 0x80);
    EXPECT_EQ(k->lastKey, 0);
    EXPECT_EQ(k->lastChar, 0);

    PostMessageA(mainWindow(), WM_SYSKEYDOWN, VK_F10, keyData(0x44, false, false));
    // The system key itself is ignored, but its character message is still stored.
    PostMessageA(mainWindow(), WM_SYSCHAR, 'z', 0);
    frame();
    EXPECT_EQ(k->key[0x44], 0);
    EXPECT_EQ(k->lastKey, 0);
    EXPECT_EQ(k->lastChar, 'z');

    // While the application is not active nothing is fed.
    g_sys.inputFlags &= ~INPUT_ACTIVE;
    PostMessageA(mainWindow(), WM_KEYDOWN, 'B', keyData(0x30, false, false));
    frame();
    EXPECT_EQ(k->key[0x30], 0);
    EXPECT_EQ(k->lastChar, 'z');
}

TEST_F(Window, PostedButtonsIncludingXButtons)
{
    // X buttons share one message pair; the high word of wParam tells them apart and leads to
    // buttons 3 and 4.
    MouseClient *m = g_sys.mouse;
    struct Case {
        UINT down, up;
        WPARAM wParam;
        int button;
    } cases[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 0},
        {WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 1},
        {WM_MBUTTONDOWN, WM_MBUTTONUP, 0, 2},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 3},
        {WM_XBUTTONDOWN, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        PostMessageA(mainWindow(), c.down, c.wParam, MAKELPARAM(10, 10));
        frame();
        // All eight entries are checked, so a press that also lands on a second button is caught.
        for (int b = 0; b < 8; b++)
            EXPECT_EQ(m->buttons[b], b == c.button ? 0x80 : 0) << b;
        EXPECT_EQ(m->previousButtons[c.button], 0);
        frame();
        EXPECT_EQ(m->previousButtons[c.button], 0x80);
        PostMessageA(mainWindow(), c.up, c.wParam, MAKELPARAM(10, 10));
        frame();
        EXPECT_EQ(m->buttons[c.button], 0);
        EXPECT_EQ(m->previousButtons[c.button], 0x80);
    }
    // A double-click message alone does not count as a press. All buttons are up at this point, so
    // button 0 would show it.
    PostMessageA(mainWindow(), WM_LBUTTONDBLCLK, 0, 0);
    frame();
    EXPECT_EQ(m->buttons[0], 0);
}

TEST_F(Window, WheelStepsScaleTo32767PerNotchAndLastOneFrame)
{
    MouseClient *m = g_sys.mouse;
    // The wheel value is delta * 32767 / 120, cut towards zero: 1 gives 273.06, so 273. The
    // extreme -32768 gives a product of -1073709056, which still fits 32 bits, and then -8947575.
    struct Case {
        i16 delta;
        i32 wheel;
    } cases[] = {{120, 32767}, {-120, -32767}, {240, 65534}, {1, 273}, {-1, -273}, {-32768, -8947575}};
    for (const Case &c : cases) {
        PostMessageA(mainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)c.delta), 0);
        frame();
        EXPECT_EQ(m->wheel, c.wheel) << c.delta;
        // A frame without a wheel message sets the value back to 0.
        frame();
        EXPECT_EQ(m->wheel, 0);
    }
    // The key-state flags set buttons and never clear them.
    PostMessageA(mainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(MK_RBUTTON | 0x40, 120), 0);
    frame();
    EXPECT_EQ(m->buttons[1], 0x80);
    // The 0x40 in the key-state word stands for the second X button, which is entry 4.
    EXPECT_EQ(m->buttons[4], 0x80);
    EXPECT_EQ(m->buttons[0], 0);
    // Set by hand, so that the next wheel message, which carries no flags, has a pressed button it
    // could wrongly clear.
    m->buttons[0] = 0x80;
    PostMessageA(mainWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    frame();
    EXPECT_EQ(m->buttons[0], 0x80);
    EXPECT_EQ(m->buttons[1], 0x80);
}

TEST_F(Window, RealKeyboardInputFromTheDisplay)
{
    KeyboardClient *k = g_sys.keyboard;
    xdo("keydown a");
    ASSERT_TRUE(pumpUntil([&] { return k->key[0x1E] == 0x80; })) << "key-down never arrived";
    // Holds because pumpUntil stops in the very frame that delivers the key; one more pump would
    // make this 0x80.
    EXPECT_EQ(k->previousKey[0x1E], 0); // went down in this frame
    EXPECT_EQ(k->lastKey, 0x1E);
    EXPECT_EQ(k->lastChar, 'a');
    frame();
    EXPECT_EQ(k->key[0x1E], 0x80);
    EXPECT_EQ(k->previousKey[0x1E], 0x80);

    xdo("keyup a");
    ASSERT_TRUE(pumpUntil([&] { return k->key[0x1E] == 0; }));
    EXPECT_EQ(k->previousKey[0x1E], 0x80);
    EXPECT_EQ(k->lastKey, 0);
    EXPECT_EQ(k->lastChar, 0);

    // Right Ctrl arrives as an extended key.
    xdo("keydown Control_R");
    ASSERT_TRUE(pumpUntil([&] { return k->key[157] == 0x80; }));
    EXPECT_EQ(k->lastKey, 157);
    xdo("keyup Control_R");
    ASSERT_TRUE(pumpUntil([&] { return k->key[157] == 0; }));
}

TEST_F(Window, RealMouseInputFromTheDisplay)
{
    MouseClient *m = g_sys.mouse;
    ASSERT_EQ(m->Open(g_sys.window), 0);
    EXPECT_GE(m->buttonCount, 2u);
    EXPECT_EQ(m->axisCount, 2u);
    // Makes Poll report client coordinates, the same kind that pointerTo takes.
    g_sys.inputFlags |= INPUT_WINDOWED;
    // The pointer first, then the button: the system may see the two apart.
    pointerTo(120, 90);
    ASSERT_TRUE(pumpUntil([&] { return m->Poll(0) == 0 && m->x == 120 && m->y == 90; }))
        << "pointer at " << m->x << "," << m->y;
    xdo("mousedown 1");
    ASSERT_TRUE(pumpUntil([&] { return m->buttons[0] == 0x80; })) << "button never arrived";
    EXPECT_EQ(m->previousButtons[0], 0);
    frame();
    EXPECT_EQ(m->previousButtons[0], 0x80);
    xdo("mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return m->buttons[0] == 0; }));
    EXPECT_EQ(m->previousButtons[0], 0x80);

    pointerTo(150, 100);
    ASSERT_TRUE(pumpUntil([&] { return m->Poll(0) == 0 && m->x == 150; }));
    EXPECT_EQ(m->y, 100);
    pointerTo(160, 95);
    ASSERT_TRUE(pumpUntil([&] { return m->Poll(0) == 0 && m->x == 160; }));
    // The deltas are the difference from the last position polled: 160 - 150 = 10 and 95 - 100 =
    // -5. Polls made before the pointer moved do not change that position.
    EXPECT_EQ(m->dx, 10);
    EXPECT_EQ(m->dy, -5);

    // One notch up and one down, each for one frame.
    i32 seen = 0;
    // X reports the wheel as buttons, 4 for a notch up and 5 for a notch down. The condition
    // stores the value it saw, as the wheel is back at 0 one frame later.
    xdo("click 4");
    ASSERT_TRUE(pumpUntil([&] { return (seen = m->wheel) != 0; }));
    EXPECT_EQ(seen, 32767);
    frame();
    EXPECT_EQ(m->wheel, 0);
    xdo("click 5");
    ASSERT_TRUE(pumpUntil([&] { return (seen = m->wheel) != 0; }));
    EXPECT_EQ(seen, -32767);
}

TEST_F(Window, Win32MouseClampsAndConvertsToTheClientArea)
{
    MouseClient *m = g_sys.mouse;
    ASSERT_EQ(m->Open(g_sys.window), 0);
    SetWindowPos(mainWindow(), nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame();
    POINT origin = {0, 0};
    ClientToScreen(mainWindow(), &origin);
    // The pointer is put 5 pixels left of the client area next. Without that much room the screen
    // edge would stop it first.
    ASSERT_GT(origin.x, 5);

    g_sys.inputFlags |= INPUT_WINDOWED;
    SetCursorPos(origin.x - 5, origin.y + 20); // left of the client area
    EXPECT_EQ(m->Poll(0), 0);
    // The position is -5 in client coordinates and is clamped to 0.
    EXPECT_EQ(m->x, 0);
    EXPECT_EQ(m->y, 20);

    m->SetPosition(33, 44); // client coordinates while windowed
    EXPECT_EQ(m->x, 33);
    EXPECT_EQ(m->y, 44);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, origin.x + 33);
    EXPECT_EQ(p.y, origin.y + 44);
    EXPECT_EQ(m->Poll(0), 0);
    EXPECT_EQ(m->x, 33);
    // SetPosition also moves the stored position, so the jump does not appear as mouse movement in
    // the next Poll.
    EXPECT_EQ(m->dx, 0);

    g_sys.inputFlags &= ~INPUT_WINDOWED; // full screen: screen coordinates
    m->Poll(0);
    EXPECT_EQ(m->x, origin.x + 33);
    // Only the coordinate system has changed, not the pointer: origin.x + 33 less the stored 33
    // leaves origin.x.
    EXPECT_EQ(m->dx, origin.x);

    g_sys.inputFlags &= ~INPUT_ACTIVE;
    // An impossible position as a marker: an inactive Poll returns -1 and must leave it alone.
    m->x = -7;
    EXPECT_EQ(m->Poll(0), -1);
    EXPECT_EQ(m->x, -7);
    g_sys.inputFlags |= INPUT_ACTIVE;

    for (u32 shape = 0; shape <= 9; shape++)
        EXPECT_EQ(m->SetCursor(shape), 0);
    EXPECT_EQ(m->Reserved(), 0);
    // The system keeps a display count, not a switch. One call up and one down leave it where it
    // was.
    const i32 count = m->ShowCursor(1);
    EXPECT_EQ(m->ShowCursor(0), count - 1);
}

TEST_F(Window, DirectInputKeyboardAndMouseReadTheDevices)
{
    KeyboardClient *k = inp_UseDIKeyboard();
    MouseClient *m = inp_UseDIMouse();
    EXPECT_EQ(g_sys.keyboard, k);
    EXPECT_EQ(g_sys.mouse, m);
    EXPECT_STREQ(k->name, "DirectInput 5 Keyboard Client");
    EXPECT_STREQ(m->name, "DirectInput 5 Mouse Client");
    EXPECT_EQ(k->kind, 1u);
    EXPECT_EQ(m->kind, 1u);
    ASSERT_EQ(k->Open(g_sys.window), 0);
    ASSERT_EQ(m->Open(g_sys.window), 0);
    EXPECT_NE(inp_DirectInput(), nullptr);
    // Both clients share one DirectInput object, and each successful Open counts as one user.
    EXPECT_EQ(inp_DirectInputUsers(), 2u);
    EXPECT_GE(m->buttonCount, 3u);
    EXPECT_GE(m->axisCount, 2u);
    EXPECT_STREQ(k->GetKeyName(157), "CTRL");
    EXPECT_EQ(m->SetPosition, &inp_SetCursorPos);

    // Gives the window the focus before the first read. The Poll that follows sets the state the
    // later ones are compared with.
    xdo("");
    frame();
    EXPECT_EQ(k->Poll(0), 0);
    // This client reports 255 when no key is down, where the Win32 one has 0.
    EXPECT_EQ(k->lastKey, 255); // nothing down

    xdo("keydown b");
    bool down = false;
    // Written out instead of using pumpUntil, because the device is read only by Poll. The loop
    // ends with the first Poll that sees the key, so the previous state is still 0.
    for (int i = 0; i < 150 && !down; i++) {
        frame();
        k->Poll(0);
        down = k->key[0x30] & 0x80;
        if (!down)
            Sleep(20);
    }
    ASSERT_TRUE(down) << "DirectInput never saw the key";
    EXPECT_EQ(k->previousKey[0x30], 0);
    EXPECT_EQ(k->lastKey, 0x30);
    // The window procedure still gives the character, perhaps a frame later
    // than the device saw the key.
    EXPECT_TRUE(pumpUntil([&] { return k->lastChar == 'b'; }));
    k->Poll(0);
    EXPECT_EQ(k->previousKey[0x30], 0x80);
    xdo("keyup b");
    for (int i = 0; i < 150 && (k->key[0x30] & 0x80); i++) {
        frame();
        k->Poll(0);
        Sleep(20);
    }
    EXPECT_EQ(k->key[0x30], 0);
    EXPECT_EQ(k->lastKey, 255);

    // The window procedure does not write key bytes of a DirectInput keyboard.
    PostMessageA(mainWindow(), WM_KEYDOWN, 'C', keyData(0x2E, false, false));
    frame();
    // The window procedure still stores the last key for this client; just the key table is left
    // to the device.
    EXPECT_EQ(k->lastKey, 0x2E);
    EXPECT_EQ(k->key[0x2E], 0);

    g_sys.inputFlags |= INPUT_WINDOWED;
    pointerTo(200, 150);
    for (int i = 0; i < 150 && !(m->x == 200 && m->y == 150); i++) {
        frame();
        m->Poll(0);
        if (m->x != 200)
            Sleep(20);
    }
    xdo("mousedown 1");
    i32 pressed = 0;
    for (int i = 0; i < 150 && !pressed; i++) {
        frame();
        // This Poll returns the button state, 0x80 or 0, unlike the Win32 mouse, where 0 means
        // success and -1 inactive.
        pressed = m->Poll(0);
        if (!pressed)
            Sleep(20);
    }
    EXPECT_EQ(pressed, 0x80);
    EXPECT_EQ(m->buttons[0], 0x80);
    EXPECT_EQ(m->previousButtons[0], 0);
    EXPECT_EQ(m->x, 200);
    EXPECT_EQ(m->y, 150);
    xdo("mouseup 1");
    for (int i = 0; i < 150 && m->buttons[0]; i++) {
        frame();
        m->Poll(0);
        Sleep(20);
    }
    EXPECT_EQ(m->buttons[0], 0);
    EXPECT_EQ(m->previousButtons[0], 0x80);

    // Inactive: the mouse reads nothing and reports 0.
    g_sys.inputFlags &= ~INPUT_ACTIVE;
    // Shows another difference from the Win32 client: an inactive Poll here clears the movement
    // instead of leaving the fields as they were.
    m->dx = 5;
    EXPECT_EQ(m->Poll(0), 0);
    EXPECT_EQ(m->dx, 0);
    g_sys.inputFlags |= INPUT_ACTIVE;

    // The keyboard gives up its use alone, and the shared object must survive until the mouse
    // closes as well.
    k->Close();
    EXPECT_EQ(inp_DirectInputUsers(), 1u);
    EXPECT_NE(inp_DirectInput(), nullptr);
    m->Close();
    EXPECT_EQ(inp_DirectInputUsers(), 0u);
    EXPECT_EQ(inp_DirectInput(), nullptr);
}

TEST_F(Window, SharedDirectInputObjectIsCounted)
{
    EXPECT_EQ(inp_AddRefDirectInput(), 0);
    EXPECT_EQ(inp_AddRefDirectInput(), 0);
    EXPECT_EQ(inp_DirectInputUsers(), 2u);
    IDirectInputDevice2A *device = nullptr;
    EXPECT_EQ(inp_CreateDevice(GUID_SysKeyboard, &device), 0);
    ASSERT_NE(device, nullptr);
    // The device is released while the shared object that created it is still held.
    device->Release();
    inp_ReleaseDirectInput();
    EXPECT_NE(inp_DirectInput(), nullptr);
    inp_ReleaseDirectInput();
    EXPECT_EQ(inp_DirectInput(), nullptr);
    inp_ReleaseDirectInput(); // one release too many stays at 0
    EXPECT_EQ(inp_DirectInputUsers(), 0u);
}

// Kept outside the test because the print hook is a plain function that receives nothing but the
// text.
std::string g_printed;

void ORQ_CALL capturePrint(const char *text) { g_printed += text; }

TEST_F(Window, StartupPicksTheClientsByTheFlagAndLogsFailedOpens)
{
    g_sys.printHook = capturePrint;
    g_printed.clear();
    inp_Startup(g_sys.window);
    EXPECT_STREQ(g_sys.keyboard->name, "Win32 Keyboard Client");
    EXPECT_STREQ(g_sys.mouse->name, "Win32 Mouse Client");
    EXPECT_EQ(g_printed, "");

    // DirectInput on a handle that is no window: the cooperative level is refused.
    g_sys.inputFlags |= INPUT_DIRECTINPUT;
    // The handle belongs to no window, so both opens fail with -4. The DirectInput clients remain
    // selected all the same, and startup goes on to the mouse after the keyboard has failed.
    inp_Startup(reinterpret_cast<OrqWindow>(0x1234));
    EXPECT_STREQ(g_sys.keyboard->name, "DirectInput 5 Keyboard Client");
    EXPECT_STREQ(g_sys.mouse->name, "DirectInput 5 Mouse Client");
    EXPECT_EQ(g_printed, "keyboard: DirectInput 5 Keyboard Client initialization failed (-4)\n"
                         "mouse: DirectInput 5 Mouse Client initialization failed (-4)\n");
    // Removed before the test ends, so that later tests do not print into g_printed.
    g_sys.printHook = nullptr;
    // Close may follow a failed Open, and afterwards no user of DirectInput is left.
    g_sys.keyboard->Close();
    g_sys.mouse->Close();
    EXPECT_EQ(inp_DirectInputUsers(), 0u);
}

TEST_F(Window, SystemCommandsAndPowerMessages)
{
    HWND w = mainWindow();
    g_sys.flags |= SYS_NO_SCREENSAVER;
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    // The system uses the low four bits of a WM_SYSCOMMAND parameter itself, so the procedure has
    // to recognise the command with the 2 added.
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 2), 0);
    EXPECT_EQ(g_shell->active, 1u);
    // The same flag that blocks the screen saver also denies the request to suspend.
    EXPECT_EQ(SendMessageA(w, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), BROADCAST_QUERY_DENY);
    EXPECT_EQ(g_shell->active, 1u);

    g_sys.flags &= ~SYS_NO_SCREENSAVER;
    SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    // The flag changes although followActivation is off, so this path does not go through the
    // overridden SetActive.
    EXPECT_EQ(g_shell->active, 0u);
    EXPECT_EQ(SendMessageA(w, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), 1);
    EXPECT_EQ(g_shell->active, 1u);
    EXPECT_EQ(SendMessageA(w, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), 1);
    EXPECT_EQ(g_shell->active, 0u);
    SendMessageA(w, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);

    // Full screen: frame changes are refused, maximising still activates.
    g_shell->active = 0;
    // resetState has left INPUT_WINDOWED off, which is what full screen means here.
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0), 0);
    EXPECT_EQ(g_shell->active, 1u);
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_MOVE, 0), 0);
    EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    // Returning 1 tells the system that the cursor is dealt with, so it does not put the class
    // cursor back.
    EXPECT_EQ(SendMessageA(w, WM_SETCURSOR, (WPARAM)w, HTCLIENT), 1);

    // Windowed: maximising reaches the system.
    g_sys.inputFlags |= INPUT_WINDOWED;
    SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(w));
    SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(w));

    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_EQ(g_shell->active, 0u);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    // Restoring the window does not activate the shell here, as SetActive is blocked. Without this
    // line the following frame() would sleep as an inactive pump does.
    g_shell->active = 1;
    frame();
}

TEST_F(Window, CommandsAndDroppedFilesReachTheApplication)
{
    PostMessageA(mainWindow(), WM_COMMAND, 4711, 0);
    frame();
    EXPECT_EQ(g_shell->lastCommand, 4711u);

    // A drop record as the shell builds it: one name, a point, ANSI names.
    const char name[] = "C:\\skies\\orion.xml";
    // The name list ends with two zeros: sizeof name holds the first, the extra byte is the
    // second, and GHND has already zeroed it.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + sizeof name + 1);
    DROPFILES *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    // The offset from the start of the record to the names, which follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->pt.x = 300;
    drop->pt.y = 200;
    drop->fWide = FALSE;
    memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), name, sizeof name);
    GlobalUnlock(memory);
    SendMessageA(mainWindow(), WM_DROPFILES, (WPARAM)memory, 0);
    EXPECT_EQ(g_shell->dropped, name);
    // The mouse position becomes the drop point less the corner of the client rectangle.
    EXPECT_EQ(g_sys.mouse->x, 300 - g_shell->clientRect[0]);
    EXPECT_EQ(g_sys.mouse->y, 200 - g_shell->clientRect[1]);
}

// Posts messages to the window from another thread on a schedule.
struct Schedule {
    HWND window;
    // commandAt must not be larger than activateAt: the second sleep is their unsigned difference,
    // here 700 - 100 = 600 ms.
    DWORD commandAt, activateAt; // ms after start
    // Written by the posting thread and read by the test once that thread has ended.
    DWORD activatedTick;
};

DWORD WINAPI postOnSchedule(void *p)
{
    Schedule *s = static_cast<Schedule *>(p);
    Sleep(s->commandAt);
    PostMessageA(s->window, WM_COMMAND, 77, 0);
    Sleep(s->activateAt - s->commandAt);
    // Taken before the post, so the activation cannot be handled earlier than the recorded time.
    s->activatedTick = GetTickCount();
    PostMessageA(s->window, WM_ACTIVATEAPP, TRUE, 0);
    return 0;
}

TEST_F(Window, InactivePumpSleepsAndKeepsDispatchingUntilActivated)
{
    // Deactivation through the shell clears the active flag.
    g_shell->followActivation = true;
    SendMessageA(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(g_shell->active, 0u);
    EXPECT_EQ(g_sys.inputFlags & INPUT_ACTIVE, 0u);

    Schedule s = {mainWindow(), 100, 700, 0};
    const DWORD start = GetTickCount();
    // Started before the pump is called, because frame() blocks this thread and only a message
    // from another one can end the wait.
    HANDLE thread = CreateThread(nullptr, 0, postOnSchedule, &s, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(frame(), 0);
    const DWORD returned = GetTickCount();
    // The thread works on s, which lives on this stack, so it has to finish before s is read or
    // goes away.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);

    EXPECT_EQ(g_shell->lastCommand, 77u);
    EXPECT_LT(g_shell->commandTime, s.activatedTick) << "the command was dispatched while inactive";
    // 10 ms below the scheduled 700, since GetTickCount moves in coarse steps. The upper limit
    // adds one sleep of 250 ms and 150 ms of slack, 1100 ms in all.
    EXPECT_GE(returned - start, 690u);
    EXPECT_LT(returned - start, 700u + 250u + 150u) << "returned within one sleep of the activation";
    EXPECT_EQ(g_shell->active, 1u);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_ACTIVE);

    // Active: the pump returns at once.
    const DWORD quick = GetTickCount();
    EXPECT_EQ(frame(), 0);
    EXPECT_LT(GetTickCount() - quick, 100u);
}

TEST_F(Window, MultithreadedShellIgnoresActivation)
{
    g_shell->followActivation = true;
    g_sys.flags |= SYS_MULTITHREADED;
    // followActivation lets the call through, so it is the multithreaded flag that keeps both
    // active states set.
    SendMessageA(mainWindow(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(g_shell->active, 1u);
    EXPECT_TRUE(g_sys.inputFlags & INPUT_ACTIVE);
}

TEST_F(Window, RefusedCloseKeepsRunning)
{
    g_shell->allowClose = false;
    // A refusal shows as 1 when the message is sent. The posted one then shows that the pump does
    // not take a refused close for a quit.
    EXPECT_EQ(SendMessageA(mainWindow(), WM_CLOSE, 0, 0), 1);
    PostMessageA(mainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(g_shell->quitRequested, 0u);
    // The shell is shared, and the closing tests that follow need CanClose to agree.
    g_shell->allowClose = true;
}

TEST_F(Window, ClosingFromTheDisplayMakesThePumpQuitWithoutDestroying)
{
    // Alt+F4 on the display: the system command becomes a close message.
    xdo("key alt+F4");
    i32 result = 0;
    for (int i = 0; i < 150 && result == 0; i++) {
        result = frame();
        if (result == 0)
            Sleep(20);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_shell->quitRequested, 1u);
    EXPECT_TRUE(IsWindow(mainWindow())) << "the close message must not destroy the window";
    // The request stays set, so a further pump quits as well; resetState clears it for the next
    // test.
    EXPECT_EQ(frame(), -1);
}

TEST_F(Window, RequestQuitPostsCloseAndTheNextPumpQuits)
{
    g_shell->RequestQuit();
    EXPECT_EQ(g_shell->quitRequested, 1u);
    MSG msg;
    // Looks without removing, so that the close message is still there for the pump, which has to
    // consume it.
    EXPECT_TRUE(PeekMessageA(&msg, mainWindow(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
    EXPECT_EQ(frame(), -1);
    EXPECT_FALSE(PeekMessageA(&msg, mainWindow(), WM_CLOSE, WM_CLOSE, PM_NOREMOVE));
}

// Last: the window and the shell go away.
TEST_F(Window, DestroyingTheWindowPostsQuitAndDeleteRestoresTheScreenSaver)
{
    // Kept in a local because the shell clears its own handle on destruction.
    HWND w = mainWindow();
    BOOL before = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &before, 0);
    // Switched to the opposite state first, as otherwise there would be nothing for Delete to
    // restore.
    winapp_SetScreenSaver(before ? 0 : 1);
    // Starts as the old state, so a query that fails leaves it equal and the check below catches
    // that.
    BOOL changed = before;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &changed, 0);
    EXPECT_NE(!!changed, !!before);

    g_shell->DestroyMainWindow();
    EXPECT_EQ(g_shell->window, nullptr);
    EXPECT_FALSE(IsWindow(w));
    MSG msg;
    // Taken out of the thread's queue, where it would end any later message loop at once.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);

    g_shell->Delete(1);
    // shell() hands out whatever this pointer holds, so it must not keep pointing at the deleted
    // object.
    g_shell = nullptr;
    EXPECT_EQ(winapp_Instance(), nullptr);
    // Starts as the wrong answer, so that a failed query cannot pass for a restored setting.
    BOOL after = !before;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &after, 0);
    EXPECT_EQ(!!after, !!before);
    // g_sys refers to the same window and shell, so its pointers are dropped as well.
    g_sys.window = nullptr;
    g_sys.app = nullptr;
}

} // namespace
