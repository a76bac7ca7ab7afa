// libFuzzer harness of the archive reader: any bytes, opened as a plain,
// appended and in-memory archive; every entry is opened, sought and read
// through the archive driver and must stay within its bounds.
#include "fuzz_common.h"

#include "archive.h"

#include <string.h>

// Reads one entry every way the driver offers and checks the bounds it keeps.
static void fuzz_ReadEntry(const WadEntry *e)
{
    FileHandle h = wadfs_Open(e->name, "rb");
    if (!h)
        return;
    // Names may repeat: the handle is on the first entry of that name.
    const WadEntry *opened = ((WadSlot *)h)->entry;
    static u8 buffer[1 << 16];
    u32 total = 0, n;
    while ((n = wadfs_Read(buffer, 1, sizeof buffer, h)) > 0)
        total += n;
    if (total != opened->size)
        abort();
    wadfs_Seek(h, -3, 2);
    char line[64];
    while (wadfs_Gets(line, sizeof line, h)) {
    }
    wadfs_Seek(h, 0, 0);
    for (int i = 0; i < 64 && wadfs_Getc(h) >= 0; i++) {
    }
    if (wadfs_Tell(h) > opened->size)
        abort();
    wadfs_Close(h);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz_WriteInput(data, size))
        return 0;
    for (u32 flags : {0u, (u32)WAD_APPENDED, (u32)WAD_IN_MEMORY, (u32)(WAD_APPENDED | WAD_IN_MEMORY)}) {
        WadArchive *a = wad_Open(fuzz_Path(), flags);
        if (!a)
            continue;
        for (u32 i = 0; i < a->count && i < 64; i++)
            fuzz_ReadEntry(&a->entries[i]);
        wadfs_Exists("a");
        wad_Close(a);
    }
    return 0;
}
