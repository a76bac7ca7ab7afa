// libFuzzer harness of the WAV reader: any bytes read through the
// memory-file driver with wav_Load, header only and with the data, the way
// sounds from the archives and the media folder are read.
#include "audio_host.h"
#include "fuzz_common.h"
#include "memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz_WriteInput(data, size))
        return 0;
    g_sys.fileSystem = &g_memoryFileSystem;
    for (u32 flags = 0; flags < 2; flags++) {
        FileHandle h = memfs_Open(fuzz_Path(), "rb");
        if (!h)
            return 0;
        SoundSample sample = {};
        sample.owner = &sample;
        const i32 result = wav_Load(h, flags, &sample);
        if (result == 0 && sample.data) {
            // Touch every byte the loader claims to hold.
            volatile u8 sum = 0;
            for (u32 i = 0; i < sample.length; i++)
                sum += ((const u8 *)sample.data)[i];
            (void)sum;
        }
        snd_FreeSampleData(&sample);
        memfs_Close(h);
    }
    return 0;
}
