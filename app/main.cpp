// Program entry: one life of the application shell after another, for as
// long as a life asks for a restart. A life that cannot go on throws its
// code, which ends in the fatal-error box.
#include "app.h"
#include "shell.h"
#include "system_context.h"

int main(int, char **)
{
    OrqModule instance;
    const char *commandLine;
    i32 showCommand;
    winapp_StartupInfo(&instance, &commandLine, &showCommand);
    do {
        AppShell *shell = new AppShell(instance, commandLine, showCommand);
        try {
            shell_Run(shell);
        } catch (i32 code) {
            shell_FatalErrorBox(code);
        }
        shell->Delete(1);
    } while (g_sys.flags & SYS_RESTART);
    return 0;
}
