// A small read-only file system over a fuzzer's input buffer: every name
// opens the same bytes. Shared by the file-reader fuzzers.
#ifndef FUZZ_FS_H
#define FUZZ_FS_H

#include "fileio.h"
#include "system_context.h"

#include <stdint.h>
#include <string.h>

static const uint8_t *s_fuzzData;
static u32 s_fuzzSize, s_fuzzPos;

static FileHandle ORQ_CALL fuzzfs_Open(const char *, const char *)
{
    s_fuzzPos = 0;
    return 1;
}
static i32 ORQ_CALL fuzzfs_Close(FileHandle) { return 0; }
static i32 ORQ_CALL fuzzfs_Seek(FileHandle, i32 offset, i32 whence)
{
    i64 base = whence == 0 ? 0 : whence == 1 ? (i64)s_fuzzPos : (i64)s_fuzzSize;
    i64 to = base + offset;
    s_fuzzPos = to < 0 ? 0 : to > (i64)s_fuzzSize ? s_fuzzSize : (u32)to;
    return (i32)s_fuzzPos;
}
static u32 ORQ_CALL fuzzfs_Read(void *buffer, u32 size, u32 count, FileHandle)
{
    if (size == 0)
        return 0;
    u32 items = (s_fuzzSize - s_fuzzPos) / size;
    if (items > count)
        items = count;
    memcpy(buffer, s_fuzzData + s_fuzzPos, (size_t)items * size);
    s_fuzzPos += items * size;
    return items;
}
static u32 ORQ_CALL fuzzfs_Tell(FileHandle) { return s_fuzzPos; }
static u32 ORQ_CALL fuzzfs_Size(FileHandle) { return s_fuzzSize; }
static i32 ORQ_CALL fuzzfs_Exists(const char *) { return 1; }

static FileSystemDriver s_fuzzFileSystem;

// Makes the fuzz file system current (the disk driver's other slots stay).
static void fuzzfs_Install(void)
{
    s_fuzzFileSystem = g_diskFileSystem;
    s_fuzzFileSystem.Open = fuzzfs_Open;
    s_fuzzFileSystem.Close = fuzzfs_Close;
    s_fuzzFileSystem.Seek = fuzzfs_Seek;
    s_fuzzFileSystem.Read = fuzzfs_Read;
    s_fuzzFileSystem.Tell = fuzzfs_Tell;
    s_fuzzFileSystem.Size = fuzzfs_Size;
    s_fuzzFileSystem.Exists = fuzzfs_Exists;
    g_sys.fileSystem = &s_fuzzFileSystem;
}

static void ORQ_CALL fuzzfs_Quiet(const char *) {}

// The common start of a reader fuzzer: log lines dropped, the disk started
// and the fuzz file system made current, once. True on the first call, for
// the harness's own set-up.
static bool fuzzfs_Start(void)
{
    static bool ready;
    if (ready)
        return false;
    ready = true;
    g_sys.printHook = fuzzfs_Quiet;
    fio_Startup(0);
    fuzzfs_Install();
    return true;
}

// The bytes the next opens read (inputs above 256 MB are cut).
static void fuzzfs_Serve(const uint8_t *data, size_t size)
{
    s_fuzzData = data;
    s_fuzzSize = size > 0xFFFFFFFu ? 0xFFFFFFFu : (u32)size;
}

#endif
