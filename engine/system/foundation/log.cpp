// Log lines, message boxes, the fatal-error box and the special folders: the
// portable part. The operating system is reached through log_os.h.
#include "orq_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "log_os.h"
#include "orq_string.h"
#include "system_context.h"

static char s_text[8192];   // shared by sys_Log and sys_Message
static char s_logPath[260]; // desktop folder + "debug.log", made on first use
static bool s_logPathReady;

// The log file's path: "debug.log" in the user's desktop folder.
static const char *sys_LogPath(void)
{
    if (!s_logPathReady) {
        char folder[260];
        sys_GetFolder(SYS_FOLDER_DESKTOP, folder, sizeof folder);
        snprintf(s_logPath, sizeof s_logPath, "%s%cdebug.log", folder, sysos_PathSeparator());
        s_logPathReady = true;
    }
    return s_logPath;
}

// Formats a line; it goes to the print hook when one is installed, otherwise
// to the debugger output and, ended by "\r\n", to the log file.
void sys_Log(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(s_text, sizeof s_text, format, args);
    va_end(args);
    if (g_sys.printHook) {
        g_sys.printHook(s_text);
        return;
    }
    sysos_DebugOutput(s_text);
    sysos_AppendLine(sys_LogPath(), s_text);
}

// Formats a text, prints it through the hook when there is one, and shows it
// in a box chosen by its first character: '!' warning, '*' error (Abort ends
// the process with 255), anything else information. Returns the button.
i32 sys_Message(const char *format, ...)
{
    memset(s_text, 0, sizeof s_text);
    va_list args;
    va_start(args, format);
    vsnprintf(s_text, sizeof s_text, format, args);
    va_end(args);
    if (g_sys.printHook)
        g_sys.printHook(s_text);

    if (s_text[0] == '!')
        return sysos_MessageBox(SYS_BOX_WARNING, "Warning", s_text + 1);
    if (s_text[0] == '*') {
        i32 result = sysos_MessageBox(SYS_BOX_ERROR, "Error", s_text + 1);
        if (result == SYS_BOX_ABORT)
            sysos_Exit(255);
        if (result == SYS_BOX_RETRY)
            sysos_DebugBreakIfAttached();
        return result;
    }
    return sysos_MessageBox(SYS_BOX_INFO, "Information", s_text);
}

// Keeps the text as the last error, logs it and shows it in the error box.
i32 sys_Fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_sys.lastError, sizeof g_sys.lastError, format, args);
    va_end(args);
    sys_Log("%s", g_sys.lastError);
    return sys_Message("*%s\n\n(Press Retry to debug application -JIT must be enabled)", g_sys.lastError);
}

// Writes a special folder's path into buffer: 0 temporary, 1 to 11 the shell
// folders (result: the shell's code), 12 the root separator, 13 Windows,
// 14 system, 15 the program's folder. The buffer holds "." first; ids above
// 15 return -1 and leave it so.
i32 sys_GetFolder(u32 id, char *buffer, u32 size)
{
    if (!buffer || size == 0)
        return -1;
    str_CopyCut(buffer, ".", size);
    if (id > SYS_FOLDER_PROGRAM)
        return -1;
    const char separator = sysos_PathSeparator();
    if (id == SYS_FOLDER_ROOT) {
        const char root[2] = {separator, '\0'};
        str_CopyCut(buffer, root, size);
        return 0;
    }
    if (id == SYS_FOLDER_PROGRAM) {
        if (!sysos_GetProgramFile(buffer, size))
            return 0;
        // The folder is the file name cut at its last separator; a doubled
        // separator is cut at its first half.
        char *cut = strrchr(buffer, separator);
        if (cut) {
            if (cut > buffer && cut[-1] == separator)
                cut--;
            *cut = '\0';
        }
        return 0;
    }
    i32 result = sysos_GetFolder(id, buffer, size);
    if (id == SYS_FOLDER_TEMP || id == SYS_FOLDER_WINDOWS || id == SYS_FOLDER_SYSTEM)
        return 0;
    return result;
}
