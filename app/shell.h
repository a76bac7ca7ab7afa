// The application shell: the program's WinApp. For now it only gives the
// window procedure what it relies on (activation, the client rectangle)
// and opens and closes the main window; the planetarium builds on it.
#ifndef HALCYRA_SHELL_H
#define HALCYRA_SHELL_H

#include "app.h"

class Shell : public WinApp {
public:
    Shell(OrqModule instance, const char *commandLine, i32 showCommand);

    void Delete(u32 flags) override;
    void SetActive(bool active) override;
    bool CreateMainWindow() override;
    void DestroyMainWindow() override;
    i32 OnSize(u32 wParam, u32 lParam) override;
    i32 OnMove(u32 wParam, u32 lParam) override;

protected:
    ~Shell() = default;
};

// Client size of the main window when it opens, pixels.
enum { SHELL_WINDOW_WIDTH = 800, SHELL_WINDOW_HEIGHT = 600 };

// The scene halcyra.exe shows: the camera's field of view (steps, 4096 a
// turn), the scene's ambient grey, the point light's place, the Earth's
// tessellation, distance and turn per frame (steps).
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

// The configure step's part that exists so far: flags, names, audio choice.
void shell_Configure(Shell *shell);

// The shell's overrides by their own names.
void shell_SetActive(Shell *shell, bool active);
i32 shell_OnSize(Shell *shell, u32 wParam, u32 lParam);
i32 shell_OnMove(Shell *shell, u32 wParam, u32 lParam);

// Audio start-up (only when SystemContext.audioDevice is not 0): binds the
// audio plug-in, gives it the wanted flags and the device number and opens
// it on the window; an opened driver plays and gets 8 voices. A driver that
// fails to open stays installed without its opened flag.
void shell_StartAudio(OrqWindow window);
// Registers the WAV and OGG sound formats (once per process).
void shell_RegisterSoundFormats(void);
// Closes and unloads the audio plug-in and uninstalls the audio state.
void shell_StopAudio(void);

// The 3D render system's start-up: the render state, the renderer plug-in
// chosen by SystemContext.rendererChoice, the 2D display when the renderer
// brought none, and the renderer's Open. 0, or a negative code with the
// reason in SystemContext.lastError.
i32 shell_Init3D(OrqWindow window);
// Opens the 2D display driver (the renderer's display half when it
// installed one) on the window; 0 or a negative code as shell_Init3D.
i32 shell_Init2D(OrqWindow window);
// Sets the windowed display mode of the main window's size and creates the
// display's surfaces; 0 or the display's negative code.
i32 shell_SetupDisplay(void);
// Stops the render system, releases and closes the 2D display, closes and
// unloads the renderer plug-in.
void shell_ShutdownRender(void);
// Registers the image codecs and builds the scene from the media folder:
// the camera, the point light and the Earth (a sphere textured with
// "earth.jpg"; a missing picture leaves it untextured).
void shell_LoadScene(void);
// Releases the scene and everything it owns (before the renderer closes).
void shell_ReleaseScene(void);
// One frame: the Earth turned a step further, the scene's clear, the scene
// transform and the frame drawn through the renderer, presented; nothing
// while the display has no surfaces.
void shell_DrawFrame(u32 frame);

// Where the frame's textured quad lies, in client pixels.
enum { SHELL_QUAD_X0 = 480, SHELL_QUAD_Y0 = 60, SHELL_QUAD_X1 = 736, SHELL_QUAD_Y1 = 188 };

#endif
