// The application shell's overrides of WinApp.
#include "shell.h"
#include "system_context.h"

Shell::Shell(OrqModule moduleInstance, const char *commandLine, i32 show)
    : WinApp(moduleInstance, commandLine, show)
{
}

void Shell::Delete(u32 flags)
{
    WinApp::Delete(flags);
}

void Shell::SetActive(bool isActive)
{
    shell_SetActive(this, isActive);
}

bool Shell::CreateMainWindow()
{
    return winapp_CreateWindow(this, SHELL_WINDOW_WIDTH, SHELL_WINDOW_HEIGHT);
}

void Shell::DestroyMainWindow()
{
    winapp_DestroyWindow(this);
}

i32 Shell::OnSize(u32 wParam, u32 lParam)
{
    return shell_OnSize(this, wParam, lParam);
}

i32 Shell::OnMove(u32 wParam, u32 lParam)
{
    return shell_OnMove(this, wParam, lParam);
}

void shell_Configure(Shell *)
{
    // Clearing the restart bit here ends a restart loop unless the run asks again.
    g_sys.flags = SYS_PRESERVE_FPU;
    g_sys.appName = "Halcyra";
    g_sys.appSignature = "application/x-vnd.Morvane-Halcyra";
    g_sys.makerName = "Morvane";
    g_sys.audioDevice = 1;
}

// Activation changes are ignored while the engine runs multithreaded;
// otherwise the engine's handling runs and the shell keeps the flag (the 2D
// display's own veto on this arrives with the display driver).
void shell_SetActive(Shell *shell, bool active)
{
    if (g_sys.flags & SYS_MULTITHREADED)
        return;
    shell->WinApp::SetActive(active);
    shell->active = active ? 1 : 0;
}

// Keeps the client rectangle in screen coordinates current while the
// application is active; the window procedure's drop-point arithmetic
// reads it.
static void shell_StoreClientRect(Shell *shell)
{
    if (shell->active && shell->window)
        winapp_GetClientRect(shell, shell->clientRect);
}

i32 shell_OnSize(Shell *shell, u32, u32)
{
    shell_StoreClientRect(shell);
    return 0;
}

i32 shell_OnMove(Shell *shell, u32, u32)
{
    shell_StoreClientRect(shell);
    return 0;
}
