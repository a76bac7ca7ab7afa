// The portable half of the disk driver: whole-item transfers, characters,
// lines and the end-of-file test, on the platform's raw transfers
// (diskfs_os.h) and its Tell and Size.
#include "diskfs_os.h"

namespace {

// The byte count of size x count items; false when there is nothing to
// move or the count does not fit in 32 bits.
bool transferBytes(u32 size, u32 count, u32 *bytes)
{
    const u64 total = (u64)size * count;
    if (size == 0 || total > 0xFFFFFFFFu)
        return false;
    *bytes = (u32)total;
    return true;
}

} // namespace

// Transfers size x count bytes; returns whole items.
u32 ORQ_CALL diskfs_Read(void *buffer, u32 size, u32 count, FileHandle h)
{
    u32 bytes;
    if (!transferBytes(size, count, &bytes))
        return 0;
    return diskos_Read(h, buffer, bytes) / size;
}

u32 ORQ_CALL diskfs_Write(const void *buffer, u32 size, u32 count, FileHandle h)
{
    u32 bytes;
    if (!transferBytes(size, count, &bytes))
        return 0;
    return diskos_Write(h, buffer, bytes) / size;
}

i32 ORQ_CALL diskfs_Getc(FileHandle h)
{
    u8 c;
    return diskos_Read(h, &c, 1) == 1 ? c : -1;
}

i32 ORQ_CALL diskfs_Putc(i32 c, FileHandle h)
{
    const u8 b = (u8)c;
    return diskos_Write(h, &b, 1) == 1 ? 1 : -1;
}

i32 ORQ_CALL diskfs_Eof(FileHandle h) { return diskfs_Tell(h) >= diskfs_Size(h) ? 1 : 0; }

// Reads a line of at most size - 1 bytes, keeping its line feed.
char *ORQ_CALL diskfs_Gets(char *buffer, i32 size, FileHandle h) { return fio_ReadLine(buffer, size, h, diskfs_Getc); }
