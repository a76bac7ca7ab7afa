// The disk driver on POSIX systems (the native test build). A handle is the
// file descriptor plus one, so that descriptor 0 is never mistaken for "no
// file".
#include "diskfs_os.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Carries out the driver's file calls with POSIX descriptors. diskfs_Open adds one to the
// descriptor, and the calls that take a handle come through here to take it off again. Handle 0
// becomes -1, which the system rejects, so such calls fail without reaching a real file. The file
// position is kept by the system, so reads, writes and seeks on one handle all move it.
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
    // A read-only open succeeds on a directory, so directories are turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return 0;
    }
    // The position is set once, not before each write as O_APPEND would do, so a later seek moves
    // where writes land.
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
    // Any whence other than 1 or 2 counts from the start.
    int w = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    return (i32)lseek(diskfs_Fd(h), (off_t)offset, w);
}

// Retries partial and interrupted transfers until all moved or none can.
u32 diskos_Read(FileHandle h, void *buffer, u32 bytes)
{
    u8 *p = (u8 *)buffer;
    u32 done = 0;
    while (done < bytes) {
        ssize_t n = read(diskfs_Fd(h), p + done, (size_t)(bytes - done));
        // A signal arrived before any byte moved, so the same request is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file and a negative result an error; both end the loop, and the
        // caller sees a count below bytes.
        if (n <= 0)
            break;
        done += (u32)n;
    }
    return done;
}

u32 diskos_Write(FileHandle h, const void *buffer, u32 bytes)
{
    const u8 *p = (const u8 *)buffer;
    u32 done = 0;
    while (done < bytes) {
        ssize_t n = write(diskfs_Fd(h), p + done, (size_t)(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += (u32)n;
    }
    return done;
}

u32 ORQ_CALL diskfs_Tell(FileHandle h) { return (u32)lseek(diskfs_Fd(h), 0, SEEK_CUR); }

u32 ORQ_CALL diskfs_Size(FileHandle h)
{
    struct stat st;
    if (fstat(diskfs_Fd(h), &st) != 0)
        return 0;
    return (u32)st.st_size;
}

i32 ORQ_CALL diskfs_Exists(const char *name)
{
    struct stat st;
    // Directories count as existing too.
    return name && stat(name, &st) == 0 ? 1 : 0;
}

i32 ORQ_CALL diskfs_Remove(const char *name) { return name && unlink(name) == 0 ? 1 : 0; }

// Success is 0 here, while the calls that take a name or path answer 1.
i32 ORQ_CALL diskfs_Flush(FileHandle h) { return fsync(diskfs_Fd(h)) == 0 ? 0 : -1; }

i32 ORQ_CALL diskfs_Mkdir(const char *path) { return path && mkdir(path, 0777) == 0 ? 1 : 0; }

i32 ORQ_CALL diskfs_Rmdir(const char *path) { return path && rmdir(path) == 0 ? 1 : 0; }

i32 ORQ_CALL diskfs_Chdir(const char *path) { return path && chdir(path) == 0 ? 1 : 0; }

char *ORQ_CALL diskfs_Getcwd(char *buffer, u32 size)
{
    // The buffer's content is undefined after a failure, such as a path too long for size, so it
    // is made an empty string.
    if (buffer && size && !getcwd(buffer, size))
        buffer[0] = 0;
    return buffer;
}
