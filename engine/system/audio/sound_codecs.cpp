// The built-in codecs (PCM, byte-swapped PCM, mu-law), the codec plug-in
// binding of OGG Vorbis and ADPCM, and the OGG loader.
#include "audio_host.h"

#include "fileio.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

namespace {

uintptr_t ORQ_CALL pcm_Open(u32, SystemContext *) { return 0; }
i32 ORQ_CALL pcm_Close(uintptr_t) { return 1; }

i32 ORQ_CALL pcm_Decode(uintptr_t, void *in, u32 inBytes, void **out, u32 *outBytes)
{
    *out = in;
    *outBytes = inBytes;
    return 0;
}

// Signed to unsigned 8-bit, in place.
i32 ORQ_CALL pcm_DecodeBig8(uintptr_t handle, void *in, u32 inBytes, void **out, u32 *outBytes)
{
    u8 *p = (u8 *)in;
    for (u32 i = 0; p && i < inBytes; i++)
        p[i] ^= 0x80;
    return pcm_Decode(handle, in, inBytes, out, outBytes);
}

// Big-endian to little-endian 16-bit words, in place; a trailing odd byte
// is left as it is.
i32 ORQ_CALL pcm_DecodeBig16(uintptr_t handle, void *in, u32 inBytes, void **out, u32 *outBytes)
{
    u8 *p = (u8 *)in;
    for (u32 i = 0; p && i + 1 < inBytes; i += 2) {
        const u8 t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
    }
    return pcm_Decode(handle, in, inBytes, out, outBytes);
}

u32 ORQ_CALL pcm_Copy(uintptr_t, const void *src, void *dst, u32 bytes)
{
    memcpy(dst, src, bytes);
    return bytes;
}

// A mu-law handle: the context it was opened with and an output buffer of
// twice the block size.
struct MulawHandle {
    SystemContext *context;
    u32 blockSize;  // input bytes one Decode can take
    i16 samples[1]; // 2 x blockSize bytes
};

uintptr_t ORQ_CALL mulaw_Open(u32 blockSize, SystemContext *context)
{
    if (!context || !context->memory)
        return 0;
    MulawHandle *h = (MulawHandle *)context->memory->Alloc((u32)offsetof(MulawHandle, samples) + 2 * blockSize);
    if (!h)
        return 0;
    h->context = context;
    h->blockSize = blockSize;
    return (uintptr_t)h;
}

i32 ORQ_CALL mulaw_Close(uintptr_t handle)
{
    MulawHandle *h = (MulawHandle *)handle;
    if (h)
        h->context->memory->Free(h);
    return 1;
}

// Without input only the output size is reported; input beyond the
// handle's block size is refused rather than written past its buffer.
i32 ORQ_CALL mulaw_Decode(uintptr_t handle, void *in, u32 inBytes, void **out, u32 *outBytes)
{
    *out = nullptr;
    *outBytes = 2 * inBytes;
    if (!in)
        return 0;
    MulawHandle *h = (MulawHandle *)handle;
    if (!h || inBytes > h->blockSize) {
        *outBytes = 0;
        return -1;
    }
    const u8 *src = (const u8 *)in;
    for (u32 i = 0; i < inBytes; i++)
        h->samples[i] = mulaw_Expand(src[i]);
    *out = h->samples;
    return 0;
}

uintptr_t ORQ_CALL ogg_BindCodec(u32 blockSize, SystemContext *context);
uintptr_t ORQ_CALL adpcm_BindStereo(u32 blockSize, SystemContext *context);
uintptr_t ORQ_CALL adpcm_BindMono(u32 blockSize, SystemContext *context);

SoundCodec s_codecs[CODEC_COUNT] = {
    {ogg_BindCodec, nullptr, nullptr, nullptr, nullptr, ""},
    {pcm_Open, pcm_Close, nullptr, pcm_DecodeBig8, pcm_Copy, "PCM Big8"},
    {pcm_Open, pcm_Close, nullptr, pcm_DecodeBig16, pcm_Copy, "PCM Big16"},
    {pcm_Open, pcm_Close, nullptr, pcm_Decode, pcm_Copy, "PCM"},
    {mulaw_Open, mulaw_Close, nullptr, mulaw_Decode, nullptr, ""},
    {adpcm_BindStereo, nullptr, nullptr, nullptr, nullptr, ""},
    {adpcm_BindMono, nullptr, nullptr, nullptr, nullptr, ""},
};

// Loads a codec plug-in from the program's folder and checks its version;
// null (module freed) on any failure.
OrqModule codec_LoadPlugin(const char *file, const char *const *exports, u32 exportCount)
{
    char path[ORQ_MAX_PATH];
    if (sys_PluginPath(path, file) != 0)
        return nullptr;
    OrqModule module = sys_LoadLibrary(path);
    if (!module)
        return nullptr;
    for (u32 i = 0; i < exportCount; i++) {
        if (!sys_GetProcAddress(module, exports[i])) {
            sys_FreeLibrary(module);
            return nullptr;
        }
    }
    auto getVersion = (CodecGetVersionFn)sys_GetProcAddress(module, CODEC_EXPORT_GET_VERSION);
    if (getVersion() != CODEC_INTERFACE_VERSION) {
        sys_FreeLibrary(module);
        return nullptr;
    }
    return module;
}

// Copies a plug-in's record over one of ours; false when it gives none.
bool codec_Take(OrqModule module, const char *exportName, SoundCodec *into)
{
    auto get = (CodecGetInterfaceFn)sys_GetProcAddress(module, exportName);
    const SoundCodec *record = get ? get() : nullptr;
    if (!record)
        return false;
    memcpy(into, record, sizeof *into);
    return true;
}

uintptr_t ORQ_CALL ogg_BindCodec(u32 blockSize, SystemContext *context)
{
    static const char *const exports[] = {CODEC_EXPORT_GET_INTERFACE, CODEC_EXPORT_GET_VERSION};
    OrqModule module = codec_LoadPlugin("sonvi_ogg.dll", exports, 2);
    if (!module)
        return 0;
    SoundCodec *ogg = &s_codecs[CODEC_OGG];
    if (!codec_Take(module, CODEC_EXPORT_GET_INTERFACE, ogg) || ogg->Open == ogg_BindCodec || !ogg->Open) {
        *ogg = {ogg_BindCodec, nullptr, nullptr, nullptr, nullptr, ""};
        sys_FreeLibrary(module);
        return 0;
    }
    return ogg->Open(blockSize, context);
}

// Binds both ADPCM records, then continues into the one the call came
// through.
uintptr_t adpcm_Bind(SoundCodecId through, u32 blockSize)
{
    static const char *const exports[] = {CODEC_EXPORT_GET_INTERFACE, CODEC_EXPORT_GET_INTERFACE2,
                                          CODEC_EXPORT_GET_VERSION};
    OrqModule module = codec_LoadPlugin("sonvi_ima.dll", exports, 3);
    if (!module)
        return 0;
    SoundCodec mono, stereo;
    if (!codec_Take(module, CODEC_EXPORT_GET_INTERFACE, &mono) ||
        !codec_Take(module, CODEC_EXPORT_GET_INTERFACE2, &stereo) || !mono.Open || !stereo.Open) {
        sys_FreeLibrary(module);
        return 0;
    }
    s_codecs[CODEC_ADPCM_MONO] = mono;
    s_codecs[CODEC_ADPCM_STEREO] = stereo;
    return s_codecs[through].Open(blockSize, &g_sys);
}

uintptr_t ORQ_CALL adpcm_BindStereo(u32 blockSize, SystemContext *)
{
    return adpcm_Bind(CODEC_ADPCM_STEREO, blockSize);
}

uintptr_t ORQ_CALL adpcm_BindMono(u32 blockSize, SystemContext *) { return adpcm_Bind(CODEC_ADPCM_MONO, blockSize); }

} // namespace

SoundCodec *snd_Codec(SoundCodecId id) { return (id >= 0 && id < CODEC_COUNT) ? &s_codecs[id] : nullptr; }

i16 mulaw_Expand(u8 code)
{
    static const i32 k_bias[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};
    const u8 u = (u8)~code;
    const u32 segment = (u >> 4) & 7;
    const i32 magnitude = k_bias[segment] + ((i32)(u & 0x0F) << (segment + 3));
    return (i16)((u & 0x80) ? -magnitude : magnitude);
}

bool snd_BindAdpcm(u32 channels)
{
    SoundCodec *codec = snd_Codec(channels == 2 ? CODEC_ADPCM_STEREO : CODEC_ADPCM_MONO);
    const uintptr_t handle = codec->Open(4096, &g_sys);
    if (!codec->Decode)
        return false;
    if (codec->Close)
        codec->Close(handle);
    return true;
}

i32 ogg_Load(FileHandle file, u32 flags, SoundSample *sample)
{
    if (!sample->streamBufferBytes)
        sample->streamBufferBytes = 0x10000;
    sample->codec = &s_codecs[CODEC_OGG];
    if (!(flags & SOUND_LOAD_DATA))
        return SOUND_STREAMED;
    return snd_DecodeWhole(sample, file);
}

void ogg_Register(void) { snd_RegisterFormat("ogg", ogg_Load, nullptr, "Ogg Vorbis"); }
