// libFuzzer harness of the gzip reader: any bytes read through the gzip
// driver in pieces, with a backward seek, a rewind and line reads.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz_WriteInput(data, size))
        return 0;
    FileHandle h = gzfs_Open(fuzz_Path(), "rb");
    if (!h)
        return 0;
    GzStream *s = (GzStream *)h;
    static u8 buffer[4096];
    u64 total = 0;
    i32 n;
    // Bounded: a small input can inflate to a great deal.
    while (total < (8u << 20) && (n = gz_Read(s, buffer, size % 2 ? 4096 : 7)) > 0)
        total += (u64)n;
    if (total > 0 && gz_Seek(s, (i32)(total / 2), 0) >= 0)
        gz_Read(s, buffer, sizeof buffer);
    gz_Rewind(s);
    char line[80];
    for (int i = 0; i < 16 && gzfs_Gets(line, sizeof line, h); i++) {
    }
    gzfs_Close(h);
    return 0;
}
