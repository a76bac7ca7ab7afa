// The disk driver on Windows: real files through the Win32 file API. A
// handle is the Windows file handle; a failed open gives 0, never
// INVALID_HANDLE_VALUE.
#include "diskfs_os.h"

#include <windows.h>

// Carries out the driver's file calls with Win32 handles, which are cast to and from FileHandle
// unchanged. Zero can stand for a failed open because diskfs_Open turns INVALID_HANDLE_VALUE into
// it. The system keeps the file position, which reads, writes and seeks on a handle share. Calls
// that take a name or path answer 1 for success, while flushing answers 0.
static HANDLE diskfs_Handle(FileHandle h) { return (HANDLE)h; }

// Opens by the first mode character: 'r' read, 'w' read/write emptied, 'a' write at the end.
FileHandle ORQ_CALL diskfs_Open(const char *name, const char *mode)
{
    if (!name || !mode)
        return 0;
    DWORD access, share, disposition;
    switch (mode[0]) {
    case 'r':
        access = GENERIC_READ;
        // Other readers may open the file meanwhile, but this open fails while someone holds it
        // for writing.
        share = FILE_SHARE_READ;
        disposition = OPEN_EXISTING;
        break;
    case 'w':
        access = GENERIC_READ | GENERIC_WRITE;
        share = FILE_SHARE_READ;
        disposition = CREATE_ALWAYS;
        break;
    case 'a':
        access = GENERIC_WRITE;
        // Further writers are admitted but readers are not, so opening the same file with 'r'
        // fails until this handle is closed.
        share = FILE_SHARE_WRITE;
        disposition = OPEN_ALWAYS;
        break;
    default: return 0;
    }
    HANDLE h = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return 0;
    // OPEN_ALWAYS keeps existing content and starts at offset 0, so without this move writes would
    // overwrite the beginning.
    if (mode[0] == 'a')
        SetFilePointer(h, 0, nullptr, FILE_END);
    return (FileHandle)h;
}

i32 ORQ_CALL diskfs_Close(FileHandle h)
{
    if (h)
        CloseHandle(diskfs_Handle(h));
    return 0;
}

i32 ORQ_CALL diskfs_Seek(FileHandle h, i32 offset, i32 whence)
{
    DWORD method = whence == 1 ? FILE_CURRENT : whence == 2 ? FILE_END : FILE_BEGIN;
    // A failed move returns INVALID_SET_FILE_POINTER, which becomes -1 in the signed result.
    return (i32)SetFilePointer(diskfs_Handle(h), offset, nullptr, method);
}

u32 diskos_Read(FileHandle h, void *buffer, u32 bytes)
{
    DWORD done = 0;
    // At the end of the file ReadFile succeeds with done at 0, so a result of 0 can mean either
    // the end or an error.
    if (!ReadFile(diskfs_Handle(h), buffer, bytes, &done, nullptr))
        return 0;
    return (u32)done;
}

u32 diskos_Write(FileHandle h, const void *buffer, u32 bytes)
{
    DWORD done = 0;
    if (!WriteFile(diskfs_Handle(h), buffer, bytes, &done, nullptr))
        return 0;
    return (u32)done;
}

u32 ORQ_CALL diskfs_Tell(FileHandle h) { return (u32)SetFilePointer(diskfs_Handle(h), 0, nullptr, FILE_CURRENT); }

u32 ORQ_CALL diskfs_Size(FileHandle h)
{
    DWORD size = GetFileSize(diskfs_Handle(h), nullptr);
    return size == INVALID_FILE_SIZE ? 0 : (u32)size;
}

i32 ORQ_CALL diskfs_Exists(const char *name)
{
    // Attributes can be read for directories as well, so they count as existing.
    return name && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

i32 ORQ_CALL diskfs_Remove(const char *name) { return name && DeleteFileA(name) ? 1 : 0; }

i32 ORQ_CALL diskfs_Flush(FileHandle h) { return FlushFileBuffers(diskfs_Handle(h)) ? 0 : -1; }

i32 ORQ_CALL diskfs_Mkdir(const char *path) { return path && CreateDirectoryA(path, nullptr) ? 1 : 0; }

i32 ORQ_CALL diskfs_Rmdir(const char *path) { return path && RemoveDirectoryA(path) ? 1 : 0; }

i32 ORQ_CALL diskfs_Chdir(const char *path) { return path && SetCurrentDirectoryA(path) ? 1 : 0; }

char *ORQ_CALL diskfs_Getcwd(char *buffer, u32 size)
{
    if (buffer && size) {
        DWORD n = GetCurrentDirectoryA(size, buffer);
        // When the buffer is too small the call returns the length needed, terminator included: an
        // 8-character path gives 9 for size 8, but 8 for size 9, which fits.
        if (n == 0 || n >= size)
            buffer[0] = 0;
    }
    return buffer;
}
