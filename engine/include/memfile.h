// The memory-file driver: a read-only file-system driver whose handles are
// whole files loaded into memory from the disk driver. Clones share the
// loaded bytes and keep their own position.
#ifndef ORQ_MEMFILE_H
#define ORQ_MEMFILE_H

#include "file_system.h"

struct MemoryFile {
    u32 size;           // bytes of data
    u32 position;       // 0..size
    u8 *data;           // size + 1 bytes, the last one NUL
    MemoryFile *parent; // null when this record owns data; the original for a clone
};

extern FileSystemDriver g_memoryFileSystem;

FileHandle ORQ_CALL memfs_Open(const char *name, const char *mode); // mode 'r...' only
i32 ORQ_CALL memfs_Close(FileHandle h);                             // 0; a parent must outlive its clones
i32 ORQ_CALL memfs_Seek(FileHandle h, i32 offset, i32 whence);      // 0; the position stays in 0..size
u32 ORQ_CALL memfs_Read(void *buffer, u32 size, u32 count, FileHandle h);
i32 ORQ_CALL memfs_Getc(FileHandle h); // 0..255, -1 at the end
u32 ORQ_CALL memfs_Tell(FileHandle h);
i32 ORQ_CALL memfs_Eof(FileHandle h);
char *ORQ_CALL memfs_Gets(char *buffer, i32 size, FileHandle h);
u32 ORQ_CALL memfs_Size(FileHandle h);
FileHandle ORQ_CALL memfs_Clone(FileHandle h); // 0 for no file

#endif
