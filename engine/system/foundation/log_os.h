// The operating-system side of logging, message boxes and special folders,
// implemented once for Windows (win32/log_win32.cpp) and once for the native
// build (posix/log_posix.cpp). Only log.cpp calls these.
#ifndef ORQ_LOG_OS_H
#define ORQ_LOG_OS_H

#include "orq_types.h"

// Box kinds of sysos_MessageBox.
enum SysBoxKind : u32 {
    SYS_BOX_WARNING = 0, // exclamation icon, OK
    SYS_BOX_ERROR = 1,   // stop icon, Abort, Retry, Ignore
    SYS_BOX_INFO = 2,    // information icon, OK
};

// Sends a text to the debugger output.
void sysos_DebugOutput(const char *text);
// Appends text and "\r\n" to the file at path (created when missing, shared
// for reading, closed again); a file that cannot be opened loses the line.
void sysos_AppendLine(const char *path, const char *text);
// Shows a modal box owned by the active window; returns a SysBoxResult.
i32 sysos_MessageBox(u32 kind, const char *caption, const char *text);
// Ends the process at once with the exit code.
void sysos_Exit(u32 code);
// Breaks into the debugger when one is attached; otherwise does nothing.
void sysos_DebugBreakIfAttached(void);
// Special folder ids 0 to 11, 13 and 14 of sys_GetFolder into buffer (size
// bytes, always terminated); 0 on success, negative on failure.
i32 sysos_GetFolder(u32 id, char *buffer, u32 size);
// The program's full file name; false when it cannot be had.
bool sysos_GetProgramFile(char *buffer, u32 size);
// The platform's directory separator.
char sysos_PathSeparator(void);

#endif
