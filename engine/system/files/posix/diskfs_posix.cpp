// The disk driver on POSIX systems (the native test build). A handle is the
// file descriptor plus one, so that descriptor 0 is never mistaken for "no
// file".
#include "fileio.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int diskfs_Fd(FileHandle h) { return h ? (int)(h - 1) : -1; }

// Opens by the first mode character: 'r' read, 'w' read/write emptied, 'a' write at the end.
FileHandle ORQ_CALL diskfs_Open(const char *name, const char *mode)
{
    if (!name || !mode)
        return 0;
    int flags;
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT; break;
    default: return 0;
    }
    int fd;
    do
        fd = open(name, flags | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return 0;
    }
    if (mode[0] == 'a')
        lseek(fd, 0, SEEK_END);
    return (FileHandle)fd + 1;
}

i32 ORQ_CALL diskfs_Close(FileHandle h)
{
    if (h)
        close(diskfs_Fd(h));
    return 0;
}

i32 ORQ_CALL diskfs_Seek(FileHandle h, i32 offset, i32 whence)
{
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    return (i32)lseek(diskfs_Fd(h), (off_t)offset, w);
}

// Transfers size x count bytes, retrying partial transfers; returns whole items.
u32 ORQ_CALL diskfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 total = (u64)size * count;
    if (total > 0xFFFFFFFFu)
        return 0;
    u8 *p = (u8 *)buffer;
    u64 done = 0;
    while (done < total) {
        ssize_t n = read(diskfs_Fd(h), p + done, (size_t)(total - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (u64)n;
    }
    return (u32)(done / size);
}

u32 ORQ_CALL diskfs_Write(const void *buffer, u32 size, u32 count, FileHandle h)
{
    if (size == 0)
        return 0;
    u64 total = (u64)size * count;
    if (total > 0xFFFFFFFFu)
        return 0;
    const u8 *p = (const u8 *)buffer;
    u64 done = 0;
    while (done < total) {
        ssize_t n = write(diskfs_Fd(h), p + done, (size_t)(total - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (u64)n;
    }
    return (u32)(done / size);
}

i32 ORQ_CALL diskfs_Getc(FileHandle h)
{
    u8 c;
    return diskfs_Read(&c, 1, 1, h) == 1 ? c : -1;
}

i32 ORQ_CALL diskfs_Putc(i32 c, FileHandle h)
{
    u8 b = (u8)c;
    return diskfs_Write(&b, 1, 1, h) == 1 ? 1 : -1;
}

u32 ORQ_CALL diskfs_Tell(FileHandle h)
{
    return (u32)lseek(diskfs_Fd(h), 0, SEEK_CUR);
}

u32 ORQ_CALL diskfs_Size(FileHandle h)
{
    struct stat st;
    if (fstat(diskfs_Fd(h), &st) != 0)
        return 0;
    return (u32)st.st_size;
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
    struct stat st;
    return name && stat(name, &st) == 0 ? 1 : 0;
}

i32 ORQ_CALL diskfs_Remove(const char *name) { return name && unlink(name) == 0 ? 1 : 0; }

i32 ORQ_CALL diskfs_Flush(FileHandle h) { return fsync(diskfs_Fd(h)) == 0 ? 0 : -1; }

i32 ORQ_CALL diskfs_Mkdir(const char *path) { return path && mkdir(path, 0777) == 0 ? 1 : 0; }

i32 ORQ_CALL diskfs_Rmdir(const char *path) { return path && rmdir(path) == 0 ? 1 : 0; }

i32 ORQ_CALL diskfs_Chdir(const char *path) { return path && chdir(path) == 0 ? 1 : 0; }

char *ORQ_CALL diskfs_Getcwd(char *buffer, u32 size)
{
    if (buffer && size && !getcwd(buffer, size))
        buffer[0] = 0;
    return buffer;
}
