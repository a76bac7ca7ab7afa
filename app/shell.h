// The application shell: the program's WinApp. One life of the shell
// configures the engine, opens the main window, starts the input, audio,
// 3D and 2D systems, runs the application's data phase and stops it all
// again; WinMain repeats lives while a restart is asked for.
#ifndef HALCYRA_SHELL_H
#define HALCYRA_SHELL_H

#include "app.h"

class AppShell : public WinApp {
public:
    AppShell(OrqModule instance, const char *commandLine, i32 showCommand);

    void Delete(u32 flags) override;
    void SetActive(bool active) override;
    bool CreateMainWindow() override;
    void DestroyMainWindow() override;
    i32 OnSize(u32 wParam, u32 lParam) override;
    i32 OnMove(u32 wParam, u32 lParam) override;

    void *menu; // the window's menu handle; always null in this program

protected:
    ~AppShell() = default;
};

// Codes a shell life throws when it cannot go on.
enum ShellFailure : i32 {
    SHELL_NO_WINDOW = -2,  // the main window could not be made
    SHELL_NO_SYSTEMS = -4, // a system failed to start
};

// The icon resource of the main window.
#define SHELL_ICON_RESOURCE 105

// One life of the shell; throws a ShellFailure code. Returns 0.
i32 shell_Run(AppShell *shell);
// The fatal-error box of a thrown code: the last-error text and the notice
// that the program ends (nothing for code 0).
void shell_FatalErrorBox(i32 code);
// The command-line switch, the engine's names, flags and capacities, the
// settings read at start, safe mode and the renderer choice. Returns 1.
i32 shell_Configure(AppShell *shell);
// The main window and its class; true when either could not be made.
bool shell_CreateMainWindow(AppShell *shell);
void shell_DestroyMainWindow(AppShell *shell);

// The shell's overrides by their own names.
void shell_SetActive(AppShell *shell, bool active);
i32 shell_OnSize(AppShell *shell, u32 wParam, u32 lParam);
i32 shell_OnMove(AppShell *shell, u32 wParam, u32 lParam);

// The systems' start in the order input, audio, 3D, 2D: 0 or the first
// failing step's code, with its reason in SystemContext.lastError.
i32 shell_InitSystems(AppShell *shell, OrqWindow window);
i32 shell_InitInput(OrqWindow window);
// Audio start-up (only when SystemContext.audioDevice is not 0): binds the
// audio plug-in, gives it the wanted flags and the device number and opens
// it on the window. A driver that fails to open stays installed without
// its opened flag.
i32 shell_InitAudio(OrqWindow window);
// The 3D render system's start-up: the render state, the renderer plug-in
// chosen by SystemContext.rendererChoice, the 2D display when the renderer
// brought none, and the renderer's Open. 0, or a negative code with the
// reason in SystemContext.lastError.
i32 shell_Init3D(OrqWindow window);
// Opens the 2D display driver (the renderer's display half when it
// installed one) on the window; 0 or the driver's code.
i32 shell_Init2D(OrqWindow window);
// The data phase: languages, the audio start, the sound and image formats,
// the application.
void shell_RunApplication(void);
// Registers the WAV and OGG sound formats (once per process).
void shell_RegisterSoundFormats(void);
// Stops what shell_InitSystems started (while the running flag is set).
void shell_ShutdownSystems(void);
// Closes and unloads the audio plug-in and uninstalls the audio state.
void shell_ShutdownAudio(void);
// Stops the render system, releases and closes the 2D display, closes and
// unloads the renderer plug-in.
void shell_ShutdownRender(void);
// The scene halcyra.exe shows until the application's pages take over: its
// windowed display size, the camera's field of view (steps, 4096 a turn),
// the scene's ambient grey, the point light's place, the Earth's
// tessellation, distance and turn per frame (steps).
enum { SHELL_WINDOW_WIDTH = 800, SHELL_WINDOW_HEIGHT = 600 };
enum {
    SHELL_FIELD_OF_VIEW = 640,
    SHELL_AMBIENT = 24,
    SHELL_EARTH_RINGS = 32,
    SHELL_EARTH_SEGMENTS = 64,
    SHELL_TURN_STEPS = 8,
};
#define SHELL_LIGHT_X -6.0f
#define SHELL_LIGHT_Y 2.0f
#define SHELL_LIGHT_Z 0.0f
#define SHELL_EARTH_Z -3.0f
// Sets the display mode and creates the display's surfaces; 0 or the
// display's negative code.
i32 shell_SetupDisplay(i32 width, i32 height, i32 bitsPerPixel, bool windowed, i32 samples);
// Runs the scene frame by frame: -1 when the program ends, -2 when the
// display was lost, 0 when the display is to be re-created.
struct Application;
i32 shell_SceneLoop(Application *app);
void shell_LoadScene(void);
void shell_ReleaseScene(void);
void shell_DrawFrame(u32 frame);

// printf-style text into SystemContext.lastError (at most 255 characters).
void shell_SetErrorText(const char *format, ...);

#endif
