// The resource-archive format: checking a directory read from a file and
// writing one. Pure byte work, shared by the engine's reader, the packer and
// the tests.
#include "archive.h"

#include <string.h>

u32 wad_GetU32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

void wad_PutU32(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

// The directory must lie inside the archive and the data must start inside it.
const char *wad_CheckHeader(u32 archiveLength, u32 dataOffset, u32 count)
{
    if (archiveLength < WAD_HEADER_SIZE)
        return "header cut short";
    if (count > (archiveLength - WAD_HEADER_SIZE) / WAD_ENTRY_SIZE)
        return "directory larger than the file";
    if (dataOffset > archiveLength)
        return "data offset outside the file";
    return nullptr;
}

// Lays the entries back to back from the data offset, each inside the file.
const char *wad_LayEntries(WadEntry *entries, u32 count, u32 archiveStart, u32 dataOffset, u32 fileSize)
{
    u64 offset = (u64)archiveStart + dataOffset;
    if (offset > fileSize)
        return "data offset outside the file";
    for (u32 i = 0; i < count; i++) {
        WadEntry *e = &entries[i];
        if (!memchr(e->name, 0, WAD_NAME_SIZE))
            return "entry name not terminated";
        e->size = wad_GetU32((const u8 *)&e->size);
        if (offset + e->size > fileSize)
            return "entry data outside the file";
        e->offset = (u32)offset;
        offset += e->size;
    }
    return nullptr;
}

i32 wad_IsSafeName(const char *name)
{
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\')
        return 0;
    if (strchr(name, ':'))
        return 0;
    const char *part = name;
    for (;;) {
        const char *end = part;
        while (*end && *end != '/' && *end != '\\')
            end++;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return 0;
        if (!*end)
            break;
        part = end + 1;
    }
    return 1;
}

u32 wad_DataOffset(u32 count)
{
    u64 offset = WAD_HEADER_SIZE + (u64)count * WAD_ENTRY_SIZE;
    return offset > 0x7FFFFFFFu ? 0 : (u32)offset;
}

void wad_PutHeader(u8 *out, u32 count, u32 headerWord)
{
    wad_PutU32(out, 0u - wad_DataOffset(count));
    wad_PutU32(out + 4, count);
    wad_PutU32(out + 8, headerWord);
    wad_PutU32(out + 12, 0);
}

i32 wad_PutEntry(u8 *out, const char *name, u32 size, u32 offset)
{
    size_t len = name ? strlen(name) : 0;
    if (len == 0 || len >= WAD_NAME_SIZE)
        return -1;
    memset(out, 0, WAD_NAME_SIZE);
    memcpy(out, name, len);
    wad_PutU32(out + WAD_NAME_SIZE, size);
    wad_PutU32(out + WAD_NAME_SIZE + 4, offset);
    return 0;
}
