// Logging, message boxes, the last system error and the special folders.
#ifndef ORQ_LOG_H
#define ORQ_LOG_H

#include "orq_types.h"

// Results of sys_Message and sys_Fatal: the button that closed the box
// (the values of the Windows button ids).
enum SysBoxResult : i32 {
    SYS_BOX_OK = 1,
    SYS_BOX_ABORT = 3,
    SYS_BOX_RETRY = 4,
    SYS_BOX_IGNORE = 5,
};

// Ids of sys_GetFolder.
enum SysFolder : u32 {
    SYS_FOLDER_TEMP = 0,
    SYS_FOLDER_APP_DATA = 1, // 1 to 11: the shell folders
    SYS_FOLDER_DESKTOP = 2,
    SYS_FOLDER_DOCUMENTS = 3,
    SYS_FOLDER_ROOT = 12, // the root separator
    SYS_FOLDER_WINDOWS = 13,
    SYS_FOLDER_SYSTEM = 14,
    SYS_FOLDER_PROGRAM = 15, // the program's own folder
};

void sys_Log(const char *format, ...);
i32 sys_Message(const char *format, ...);
i32 sys_Fatal(const char *format, ...);
char *sys_LastErrorText(void); // release with sys_FreeErrorText
void sys_FreeErrorText(char *text);
i32 sys_GetFolder(u32 id, char *buffer, u32 size);

// One directory entry as the scan callback sees it; only name is filled.
struct DirEntry {
    u32 reserved[2];
    char name[256];
};
typedef u32(ORQ_CALL *DirScanCallback)(const DirEntry *entry, void *user);
u32 sys_ScanDirectory(const char *directory, DirScanCallback callback, void *user);
i32 sys_GetDesktopMetrics(u32 *width, u32 *height, u32 *bitsPerPixel);

#endif
