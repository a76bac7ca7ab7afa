// The file-system driver table: 21 stdio-like operations on opaque 32-bit
// handles (0 = no file). Seek's whence: 0 from the start, 1 from the current
// position, 2 from the end.
#ifndef ORQ_FILE_SYSTEM_H
#define ORQ_FILE_SYSTEM_H

#include "orq_types.h"

// 32 bits on the target; pointer-sized so the portable drivers can keep a
// record address in it when built natively for tests.
typedef uintptr_t FileHandle;

struct FileSystemDriver {
    FileHandle(ORQ_CALL *Open)(const char *name, const char *mode); // 0 on failure
    i32(ORQ_CALL *Close)(FileHandle h);
    i32(ORQ_CALL *Seek)(FileHandle h, i32 offset, i32 whence);
    u32(ORQ_CALL *Read)(void *buffer, u32 size, u32 count, FileHandle h); // items read
    i32(ORQ_CALL *Getc)(FileHandle h);                                    // 0..255 or -1
    u32(ORQ_CALL *Write)(const void *buffer, u32 size, u32 count, FileHandle h);
    u32(ORQ_CALL *Tell)(FileHandle h);
    i32(ORQ_CALL *Eof)(FileHandle h);                             // non-zero at the end
    char *(ORQ_CALL *Gets)(char *buffer, i32 size, FileHandle h); // buffer or null
    u32(ORQ_CALL *Size)(FileHandle h);                            // bytes
    i32(ORQ_CALL *Exists)(const char *name);                      // non-zero when present
    i32(ORQ_CALL *Remove)(const char *name);
    void(ORQ_CALL *Startup)(u32 argument);    // may be null
    void(ORQ_CALL *Reserved13)(void);         // never called
    i32(ORQ_CALL *Putc)(i32 c, FileHandle h); // 1 or -1
    i32(ORQ_CALL *Flush)(FileHandle h);
    FileHandle(ORQ_CALL *Clone)(FileHandle h); // may be null
    i32(ORQ_CALL *Mkdir)(const char *path);
    i32(ORQ_CALL *Rmdir)(const char *path);
    i32(ORQ_CALL *Chdir)(const char *path);
    char *(ORQ_CALL *Getcwd)(char *buffer, u32 size);
};

ORQ_CHECK_SIZE(FileSystemDriver, 84);
ORQ_CHECK_OFFSET(FileSystemDriver, Startup, 48);
ORQ_CHECK_OFFSET(FileSystemDriver, Clone, 64);
ORQ_CHECK_OFFSET(FileSystemDriver, Getcwd, 80);

#endif
