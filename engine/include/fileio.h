// The disk file-system driver, the current-file-system switches, the file
// helpers built on the current driver, the path-text helpers and the
// dynamic-library wrappers.
#ifndef ORQ_FILEIO_H
#define ORQ_FILEIO_H

#include "file_system.h"

// Longest path the engine handles, terminating NUL included.
#define ORQ_MAX_PATH 260

// The disk driver: real files through the platform's file API. It is the
// initial value of SystemContext.fileSystem and the permanent value of
// SystemContext.diskFileSystem.
extern FileSystemDriver g_diskFileSystem;

// Disk driver slots. A handle is the platform's file handle (never the
// platform's invalid-handle value: a failed open gives 0).
FileHandle ORQ_CALL diskfs_Open(const char *name, const char *mode); // 'r', 'w', 'a' by the first character
i32 ORQ_CALL diskfs_Close(FileHandle h);                             // 0
i32 ORQ_CALL diskfs_Seek(FileHandle h, i32 offset, i32 whence);      // new position
u32 ORQ_CALL diskfs_Read(void *buffer, u32 size, u32 count, FileHandle h);
i32 ORQ_CALL diskfs_Getc(FileHandle h);
u32 ORQ_CALL diskfs_Write(const void *buffer, u32 size, u32 count, FileHandle h);
u32 ORQ_CALL diskfs_Tell(FileHandle h);
i32 ORQ_CALL diskfs_Eof(FileHandle h);
char *ORQ_CALL diskfs_Gets(char *buffer, i32 size, FileHandle h);
u32 ORQ_CALL diskfs_Size(FileHandle h);
i32 ORQ_CALL diskfs_Exists(const char *name);         // 1 or 0
i32 ORQ_CALL diskfs_Remove(const char *name);         // non-zero success
i32 ORQ_CALL diskfs_Putc(i32 c, FileHandle h);        // 1 or -1
i32 ORQ_CALL diskfs_Flush(FileHandle h);              // 0 success, -1 failure
i32 ORQ_CALL diskfs_Mkdir(const char *path);          // non-zero success
i32 ORQ_CALL diskfs_Rmdir(const char *path);          // non-zero success
i32 ORQ_CALL diskfs_Chdir(const char *path);          // non-zero success
char *ORQ_CALL diskfs_Getcwd(char *buffer, u32 size); // buffer

// Current file system.
void fio_UseArchive(void);      // SystemContext.fileSystem = the archive driver
void fio_UseDisk(void);         // SystemContext.fileSystem = the disk driver
void fio_Startup(u32 argument); // 0 makes the disk current; then the current driver's Startup

// Reads a whole file through the current file system into a zero-filled
// buffer of size + 1 bytes from SystemContext.memory (the caller frees it
// there). 0 on success; -1 with both outputs 0 when the file cannot be
// opened, its size would wrap or the buffer cannot be allocated.
i32 fio_LoadFile(const char *name, u8 **buffer, u32 *size);

// Progress callback of fio_CopyStream: bytes copied so far, total bytes.
typedef void(ORQ_CALL *CopyProgress)(u32 done, u32 total);

// Copies length bytes between two disk-driver handles in 64 KB chunks. 0 when
// every byte was read and written; -1 when the buffer could not be allocated
// or a read or write came up short (copying stops there).
i32 fio_CopyStream(FileHandle dst, FileHandle src, u32 length, CopyProgress progress);

// The line reader of the drivers' Gets: reads characters through getc until
// a line feed (kept) or size - 1 of them; always terminated. Null for no
// buffer, a size below 1, or nothing read at the end of the file (with a
// size of 1 the empty text).
char *fio_ReadLine(char *buffer, i32 size, FileHandle h, i32(ORQ_CALL *getc)(FileHandle));

// The name itself when the current driver finds it, else the first
// entry/name of the ';'-separated list that exists (in a static buffer of
// ORQ_MAX_PATH characters); null for an empty name or when none exists.
const char *fio_SearchPath(const char *name, const char *pathList);

// Path-text helpers. dst holds ORQ_MAX_PATH characters. path_Join and
// path_JoinCopy return 0, or -1 (dst emptied) when the result would not fit.
i32 path_Join(char *dst, const char *directory, const char *name);
i32 path_JoinCopy(char *dst, const char *directory, const char *name); // name may lie in dst
const char *path_FileName(const char *path);
char *path_Directory(char *dst, const char *path, u32 capacity = ORQ_MAX_PATH);
i32 path_HasExtension(const char *path, const char *ext); // 1 or 0

// The full path of a plug-in file: a rooted name ("/x", "\\x", "C:...") as
// given, any other name below folder (the program's folder for
// sys_PluginPath), joined with the folder's own separator. 0, or -1 with
// path emptied when the name is empty, the result does not fit in
// ORQ_MAX_PATH characters, or a name needs the folder and it is unknown
// (null, or its lookup failed).
// Plug-ins are always loaded by such a path, never through the system's
// library search.
i32 path_Plugin(char *path, const char *folder, const char *fileName);
i32 sys_PluginPath(char *path, const char *fileName);

// Removes element index of an array of count elements by moving the later
// ones down by one.
void array_Erase(void *base, i32 index, u32 elementSize, u32 count);

// Dynamic libraries.
OrqModule sys_LoadLibrary(const char *name);                  // 0 on failure
void *sys_GetProcAddress(OrqModule module, const char *name); // 0 when missing
i32 sys_FreeLibrary(OrqModule module);                        // non-zero success

#endif
