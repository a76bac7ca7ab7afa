// A stand-in codec plug-in that decodes a trivial format, for the codec
// binding tests: every input byte b becomes the 16-bit sample (b - 128) x
// 256. Built as sonvi_ogg.dll (CODEC_GetInterface, with a Prepare that reads
// a 12-byte header "TOGG", rate, sample count, 0 for all the rest) and as sonvi_ima.dll
// (STANDIN_IMA: CODEC_GetInterface and CODEC_GetInterface2, no Prepare).
// STANDIN_CODEC_VERSION sets what CODEC_GetVersion answers.
#include "audio.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

#ifndef STANDIN_CODEC_VERSION
#define STANDIN_CODEC_VERSION CODEC_INTERFACE_VERSION
#endif

namespace {

struct Handle {
    SystemContext *context;
    u32 blockSize;
    i16 out[1];
};

uintptr_t ORQ_CALL codecOpen(u32 blockSize, SystemContext *context)
{
    Handle *h = (Handle *)context->memory->Alloc((u32)offsetof(Handle, out) + 2 * blockSize);
    if (!h)
        return 0;
    h->context = context;
    h->blockSize = blockSize;
    return (uintptr_t)h;
}

i32 ORQ_CALL codecClose(uintptr_t handle)
{
    Handle *h = (Handle *)handle;
    if (h)
        h->context->memory->Free(h);
    return 1;
}

[[maybe_unused]] u32 ORQ_CALL codecPrepare(uintptr_t handle, FileHandle file, SoundSample *sample)
{
    Handle *h = (Handle *)handle;
    u8 header[12];
    if (h->context->fileSystem->Read(header, 1, 12, file) != 12 || memcmp(header, "TOGG", 4) != 0) {
        sample->length = 0;
        return 0;
    }
    u32 rate, count;
    memcpy(&rate, header + 4, 4);
    memcpy(&count, header + 8, 4);
    sample->rate = rate;
    sample->flags = SOUND_16BIT;
    // A count of 0: decode to the end of the file, whose size gives the length.
    const u32 size = h->context->fileSystem->Size(file);
    sample->length = 2 * (count ? count : (size > 12 ? size - 12 : 0));
    return count;
}

i32 ORQ_CALL codecDecode(uintptr_t handle, void *in, u32 inBytes, void **out, u32 *outBytes)
{
    *out = nullptr;
    *outBytes = 2 * inBytes;
    if (!in)
        return 0;
    Handle *h = (Handle *)handle;
    if (!h || inBytes > h->blockSize)
        return -1;
    const u8 *src = (const u8 *)in;
    for (u32 i = 0; i < inBytes; i++)
        h->out[i] = (i16)((src[i] - 128) * 256);
    *out = h->out;
    return 0;
}

#ifdef STANDIN_IMA
SoundCodec s_mono = {codecOpen, codecClose, nullptr, codecDecode, nullptr, "stand-in ADPCM mono"};
SoundCodec s_stereo = {codecOpen, codecClose, nullptr, codecDecode, nullptr, "stand-in ADPCM stereo"};
#else
SoundCodec s_codec = {codecOpen, codecClose, codecPrepare, codecDecode, nullptr, "stand-in OGG"};
#endif

} // namespace

ORQ_EXPORT i32 ORQ_CALL CODEC_GetVersion(void) { return STANDIN_CODEC_VERSION; }

#ifdef STANDIN_IMA
ORQ_EXPORT SoundCodec *ORQ_CALL CODEC_GetInterface(void) { return &s_mono; }

ORQ_EXPORT SoundCodec *ORQ_CALL CODEC_GetInterface2(void) { return &s_stereo; }
#else
ORQ_EXPORT SoundCodec *ORQ_CALL CODEC_GetInterface(void) { return &s_codec; }
#endif
