// The disk driver on Windows: real files through the Win32 file API. A
// handle is the Windows file handle; a failed open gives 0, never
// INVALID_HANDLE_VALUE.
#include "fileio.h"

#include <windows.h>

static HANDLE diskfs_Handle(FileHandle h) { return (HANDLE)h; }

// Opens by the first mode character: 'r' read, 'w' read/write emptied, 'a' write at the end.
FileHandle ORQ_CALL diskfs_Open(const char *name, const char *mode)
{
    if (!name || !mode)
        return 0;
    DWORD access, share, disposition;
    switch (mode[0]) {
    case 'r': access = GENERIC_READ; share = FILE_SHARE_READ; disposition = OPEN_EXISTING; break;
    case 'w': access = GENERIC_READ | GENERIC_WRITE; share = FILE_SHARE_READ; disposition = CREATE_ALWAYS; break;
    case 'a': access = GENERIC_WRITE; share = FILE_SHARE_WRITE; disposition = OPEN_ALWAYS; break;
    default: return 0;
    }
    HANDLE h = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return 0;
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
    return (i32)SetFilePointer(diskfs_Handle(h), offset, nullptr, method);
}

// Transfers size x count bytes in one call; returns whole items.
u32 ORQ_CALL diskfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 total = (u64)size * count;
    if (total > 0xFFFFFFFFu)
        return 0;
    DWORD done = 0;
    ReadFile(diskfs_Handle(h), buffer, (DWORD)total, &done, nullptr);
    return done / size;
}

u32 ORQ_CALL diskfs_Write(const void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 total = (u64)size * count;
    if (total > 0xFFFFFFFFu)
        return 0;
    DWORD done = 0;
    WriteFile(diskfs_Handle(h), buffer, (DWORD)total, &done, nullptr);
    return done / size;
}

i32 ORQ_CALL diskfs_Getc(FileHandle h)
{
    u8 c;
    DWORD done = 0;
    if (!ReadFile(diskfs_Handle(h), &c, 1, &done, nullptr) || done != 1)
        return -1;
    return c;
}

i32 ORQ_CALL diskfs_Putc(i32 c, FileHandle h)
{
    u8 b = (u8)c;
    DWORD done = 0;
    if (!WriteFile(diskfs_Handle(h), &b, 1, &done, nullptr) || done != 1)
        return -1;
    return 1;
}

u32 ORQ_CALL diskfs_Tell(FileHandle h)
{
    return (u32)SetFilePointer(diskfs_Handle(h), 0, nullptr, FILE_CURRENT);
}

u32 ORQ_CALL diskfs_Size(FileHandle h)
{
    DWORD size = GetFileSize(diskfs_Handle(h), nullptr);
    return size == INVALID_FILE_SIZE ? 0 : (u32)size;
}

i32 ORQ_CALL diskfs_Eof(FileHandle h)
{
    return diskfs_Tell(h) >= diskfs_Size(h) ? 1 : 0;
}

// Reads a line of at most size - 1 bytes, keeping its line feed.
char *ORQ_CALL diskfs_Gets(char *buffer, i32 size, FileHandle h)
{
    if (!buffer || size < 1)
        return nullptr;
    i32 n = 0;
    while (n < size - 1) {
        i32 c = diskfs_Getc(h);
        if (c < 0)
            break;
        buffer[n++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return n == 0 && size > 1 ? nullptr : buffer;
}

i32 ORQ_CALL diskfs_Exists(const char *name)
{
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
        if (n == 0 || n >= size)
            buffer[0] = 0;
    }
    return buffer;
}
