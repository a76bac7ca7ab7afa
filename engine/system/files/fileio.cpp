// The disk driver's table, the current-file-system switches and the file
// helpers that work on whichever driver is current.
#include "fileio.h"
#include "archive.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

static void ORQ_CALL diskfs_Startup(u32) {}
static void ORQ_CALL diskfs_Reserved13(void) {}

FileSystemDriver g_diskFileSystem = {
    diskfs_Open, diskfs_Close, diskfs_Seek, diskfs_Read,   diskfs_Getc,   diskfs_Write,   diskfs_Tell,
    diskfs_Eof,  diskfs_Gets,  diskfs_Size, diskfs_Exists, diskfs_Remove, diskfs_Startup, diskfs_Reserved13,
    diskfs_Putc, diskfs_Flush, nullptr,     diskfs_Mkdir,  diskfs_Rmdir,  diskfs_Chdir,   diskfs_Getcwd,
};

void fio_UseArchive(void) { g_sys.fileSystem = &g_archiveFileSystem; }

void fio_UseDisk(void) { g_sys.fileSystem = &g_diskFileSystem; }

// Makes the disk current for argument 0 and starts the current driver.
void fio_Startup(u32 argument)
{
    if (!g_sys.diskFileSystem)
        g_sys.diskFileSystem = &g_diskFileSystem;
    if (argument == 0 || !g_sys.fileSystem)
        fio_UseDisk();
    if (g_sys.fileSystem->Startup)
        g_sys.fileSystem->Startup(argument);
}

// Loads a whole file through the current driver; the data is followed by a NUL.
i32 fio_LoadFile(const char *name, u8 **buffer, u32 *size)
{
    *buffer = nullptr;
    *size = 0;
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle f = fs->Open(name, "rb");
    if (!f)
        return -1;
    u32 n = fs->Size(f);
    if (n == 0xFFFFFFFFu) { // n + 1 would wrap to an empty buffer
        fs->Close(f);
        return -1;
    }
    u8 *data = (u8 *)g_sys.memory->Alloc(n + 1);
    if (!data) {
        fs->Close(f);
        return -1;
    }
    data[n] = 0;
    if (n)
        fs->Read(data, 1, n, f);
    fs->Close(f);
    *buffer = data;
    *size = n;
    return 0;
}

// Copies length bytes between disk handles through one 64 KB buffer.
i32 fio_CopyStream(FileHandle dst, FileHandle src, u32 length, CopyProgress progress)
{
    const u32 chunk = 65536;
    FileSystemDriver *disk = g_sys.diskFileSystem;
    u8 *buffer = (u8 *)g_sys.memory->Alloc(chunk);
    if (!buffer)
        return -1;
    i32 result = 0;
    u32 done = 0;
    while (done < length) {
        u32 n = length - done > chunk - 1 ? chunk : length - done;
        if (disk->Read(buffer, 1, n, src) != n || disk->Write(buffer, 1, n, dst) != n) {
            result = -1;
            break;
        }
        done += n;
        if (progress)
            progress(done, length);
    }
    g_sys.memory->Free(buffer);
    return result;
}

// Finds a file by itself or in one of the ';'-separated folders.
const char *fio_SearchPath(const char *name, const char *pathList)
{
    static char found[ORQ_MAX_PATH];
    if (!name || !name[0])
        return nullptr;
    FileSystemDriver *fs = g_sys.fileSystem;
    if (fs->Exists(name))
        return name;
    if (!pathList)
        return nullptr;
    const char *p = pathList;
    while (*p) {
        const char *end = strchr(p, ';');
        u32 len = end ? (u32)(end - p) : (u32)strlen(p);
        // An entry too long for the buffer cannot name an existing file
        // that fits: skip it rather than try a cut-down folder.
        if (len > 0 && len < ORQ_MAX_PATH) {
            char entry[ORQ_MAX_PATH];
            memcpy(entry, p, len);
            entry[len] = 0;
            if (path_Join(found, entry, name) == 0 && fs->Exists(found))
                return found;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return nullptr;
}

char *fio_ReadLine(char *buffer, i32 size, FileHandle h, i32(ORQ_CALL *getc)(FileHandle))
{
    if (!buffer || size < 1)
        return nullptr;
    i32 n = 0;
    while (n < size - 1) {
        const i32 c = getc(h);
        if (c < 0)
            break;
        buffer[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return n == 0 && size > 1 ? nullptr : buffer;
}
