// The memory-file driver.
#include "memfile.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

// Serves files from memory: opening reads the whole file through the disk driver, and later reads
// and seeks touch only that buffer. A handle is a pointer to a MemoryFile with its own position,
// while clones share the bytes of the handle they came from. Only a handle without a parent frees
// those bytes, so it must be closed after its clones. The position stays within 0..size, and the
// reading calls rely on that.
FileSystemDriver g_memoryFileSystem = {
    memfs_Open, memfs_Close, memfs_Seek,  memfs_Read, memfs_Getc, nullptr, memfs_Tell,
    memfs_Eof,  memfs_Gets,  memfs_Size,  nullptr,    nullptr,    nullptr, nullptr,
    nullptr,    nullptr,     memfs_Clone, nullptr,    nullptr,    nullptr, nullptr,
};

static MemoryFile *memfs_File(FileHandle h) { return (MemoryFile *)h; }

// Loads the whole file from the disk driver.
FileHandle ORQ_CALL memfs_Open(const char *name, const char *mode)
{
    if (!mode || mode[0] != 'r')
        return 0;
    FileSystemDriver *disk = g_sys.diskFileSystem;
    FileHandle f = disk->Open(name, "rb");
    if (!f)
        return 0;
    u32 size = disk->Size(f);
    MemoryFile *m = (MemoryFile *)g_sys.memory->Alloc(sizeof(MemoryFile));
    // One extra byte holds the terminating zero. A size of 0xFFFFFFFF is refused because size + 1
    // would wrap to 0 and the terminator would land outside the block.
    u8 *data = size < 0xFFFFFFFFu && m ? (u8 *)g_sys.memory->Alloc(size + 1) : nullptr;
    // A short read would leave zeros that pass for the file's bytes.
    if (!data || (size && disk->Read(data, 1, size, f) != size)) {
        if (data)
            g_sys.memory->Free(data);
        if (m)
            g_sys.memory->Free(m);
        disk->Close(f);
        return 0;
    }
    disk->Close(f);
    data[size] = 0;
    m->size = size;
    m->position = 0;
    m->data = data;
    m->parent = nullptr;
    return (FileHandle)m;
}

FileHandle ORQ_CALL memfs_Clone(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    if (!f)
        return 0;
    MemoryFile *c = (MemoryFile *)g_sys.memory->Alloc(sizeof(MemoryFile));
    if (!c)
        return 0;
    c->size = f->size;
    c->position = f->position;
    c->data = f->data;
    // A clone of a clone gets a parent too, so the bytes keep a single owner.
    c->parent = f;
    return (FileHandle)c;
}

i32 ORQ_CALL memfs_Close(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    if (!f)
        return 0;
    if (!f->parent)
        g_sys.memory->Free(f->data);
    g_sys.memory->Free(f);
    return 0;
}

// Moves the position, clamped to 0..size whatever the whence.
i32 ORQ_CALL memfs_Seek(FileHandle h, i32 offset, i32 whence)
{
    MemoryFile *f = memfs_File(h);
    if (!f)
        return 0;
    // 64 bits keep the sums from wrapping before the clamp: position 10 with offset -20 gives -10,
    // then 0.
    i64 target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = (i64)f->position + offset; break;
    case 2: target = (i64)f->size + offset; break;
    default: return 0;
    }
    if (target < 0)
        target = 0;
    if (target > f->size)
        target = f->size;
    f->position = (u32)target;
    return 0;
}

u32 ORQ_CALL memfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    if (!f || size == 0)
        return 0;
    // Works in bytes, not whole elements: with size 4, count 10 and 6 bytes left, 6 are copied,
    // the position moves by 6 and the result is 1.
    u64 n = (u64)size * count;
    u32 left = f->size - f->position;
    if (n > left)
        n = left;
    if (n)
        memcpy(buffer, f->data + f->position, (size_t)n);
    f->position += (u32)n;
    return (u32)(n / size);
}

i32 ORQ_CALL memfs_Getc(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    if (!f || f->position >= f->size)
        return -1;
    return f->data[f->position++];
}

u32 ORQ_CALL memfs_Tell(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    return f ? f->position : 0;
}

i32 ORQ_CALL memfs_Eof(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    // True once the last byte is consumed, with no failed read needed first; a null handle counts
    // as ended.
    return !f || f->position >= f->size ? 1 : 0;
}

u32 ORQ_CALL memfs_Size(FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    return f ? f->size : 0;
}

// Reads a line of at most size - 1 bytes, keeping its line feed.
char *ORQ_CALL memfs_Gets(char *buffer, i32 size, FileHandle h)
{
    MemoryFile *f = memfs_File(h);
    if (!buffer || size < 1)
        return nullptr;
    i32 n = 0;
    while (f && n < size - 1 && f->position < f->size) {
        char c = (char)f->data[f->position++];
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    // Null means nothing was left to read; a size of 1 has room only for the terminator and gives
    // an empty string.
    return n == 0 && size > 1 ? nullptr : buffer;
}
