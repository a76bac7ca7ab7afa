// Program entry: constructs the application shell, configures it, opens
// the main window, starts the engine systems that exist so far (input, the
// render system with its renderer plug-in and the 2D display), runs the
// frame loop until the window is closed, and shuts everything down again;
// all of it once more while a restart is requested.
#include "app.h"
#include "cpu.h"
#include "display.h"
#include "input.h"
#include "render_state.h"
#include "shell.h"
#include "orq_log.h"
#include "system_context.h"
#include "timer.h"

// Closes the main window, clears the context's window and application and
// deletes the shell.
static void halcyra_EndShell(Shell *shell)
{
    shell->DestroyMainWindow();
    g_sys.window = nullptr;
    g_sys.app = nullptr;
    shell->Delete(1);
}

// One run of the shell; returns the process exit code.
static int halcyra_Run(OrqModule instance, const char *commandLine, i32 showCommand)
{
    Shell *shell = new Shell(instance, commandLine, showCommand);
    shell_Configure(shell);
    if (shell->CreateMainWindow()) {
        sys_Fatal("%s: the main window could not be created", g_sys.appName);
        shell->Delete(1);
        return 1;
    }

    g_sys.window = shell->window;
    g_sys.app = shell;
    cpu_Identify(&g_sys.cpu);
    inp_Startup(g_sys.window);
    shell_StartAudio(g_sys.window);
    i32 started = shell_Init3D(g_sys.window);
    if (started == 0)
        started = shell_Init2D(g_sys.window);
    if (started == 0) {
        started = shell_SetupDisplay();
        if (started == 0)
            shell_LoadScene();
    } else
        sys_Fatal("%s", g_sys.lastError);
    if (started != 0) {
        shell_ShutdownRender();
        shell_StopAudio();
        if (g_sys.keyboard)
            g_sys.keyboard->Close();
        halcyra_EndShell(shell);
        return 1;
    }
    shell_RegisterSoundFormats();
    g_sys.flags |= SYS_RUNNING;
    if (g_sys.flags & SYS_NO_SCREENSAVER)
        winapp_SetScreenSaver(0);
    sys_Log("%s: %s, %s, %u MHz", g_sys.appName, g_sys.osName, g_sys.cpu.name, g_sys.cpu.mhz);
    sys_Log("%s: renderer %s opened on display %s", g_sys.appName, g_sys.render->driver->name,
            g_sys.display->driver->name);

    FrameTimer timer;
    timer_Init(&timer, 60, 1);
    for (u32 frame = 0; winapp_PumpMessages() == 0; frame++) {
        g_sys.keyboard->Poll(0);
        g_sys.mouse->Poll(0);
        shell_DrawFrame(frame);
        timer_Wait(&timer);
    }
    timer_Shutdown(&timer);

    if (g_sys.flags & SYS_RUNNING) {
        shell_ShutdownRender();
        sys_Log("%s: renderer closed and unloaded", g_sys.appName);
        shell_StopAudio();
        if (g_sys.keyboard)
            g_sys.keyboard->Close();
        g_sys.flags &= ~SYS_RUNNING;
    }
    halcyra_EndShell(shell);
    return 0;
}

int main(int, char **)
{
    OrqModule instance;
    const char *commandLine;
    i32 showCommand;
    winapp_StartupInfo(&instance, &commandLine, &showCommand);
    int code;
    do {
        code = halcyra_Run(instance, commandLine, showCommand);
    } while (code == 0 && (g_sys.flags & SYS_RESTART));
    return code;
}
