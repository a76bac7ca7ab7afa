// The WAV (RIFF/WAVE) loader and writer. Files come from the archives and
// the media folder, so every chunk size is checked against what the file
// still holds: a chunk that runs past the end fails with SOUND_NOT_WAVE,
// except the data chunk, which is cut to the bytes present.
#include "audio_host.h"

#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

namespace {

enum : u16 {
    WAVE_PCM = 1,
    WAVE_MS_ADPCM = 2,
    WAVE_MULAW = 7,
    WAVE_IMA_ADPCM = 0x69,
};

u32 le32(const u8 *p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

u16 le16(const u8 *p) { return (u16)(p[0] | p[1] << 8); }

void put32(u8 *p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

void put16(u8 *p, u16 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
}

// A reader that knows where the file ends.
struct WavReader {
    FileSystemDriver *fs;
    FileHandle file;
    u32 size;

    u32 Remaining() const
    {
        const u32 at = fs->Tell(file);
        return at < size ? size - at : 0;
    }
    bool Read(void *buffer, u32 bytes) { return fs->Read(buffer, 1, bytes, file) == bytes; }
    // Skips bytes when the file holds them.
    bool Skip(u32 bytes)
    {
        if (bytes > Remaining())
            return false;
        if (bytes == 0)
            return true;
        const u32 to = fs->Tell(file) + bytes;
        fs->Seek(file, (i32)to, 0);
        return fs->Tell(file) == to;
    }
    // Skips chunks up to the header of the one named want and gives its
    // size; false when the file ends first or a chunk runs past its end.
    // (A "fact" chunk is passed over like any other.)
    bool Find(const char *want, u32 *bytes)
    {
        for (;;) {
            u8 header[8];
            if (!Read(header, 8))
                return false;
            *bytes = le32(header + 4);
            if (memcmp(header, want, 4) == 0)
                return true;
            if (!Skip(*bytes))
                return false;
        }
    }
};

// Turns the compressed data at the file's position into 16-bit PCM with
// the sample's codec; afterwards the sample describes the PCM.
i32 wav_DecodeToPcm(FileHandle file, SoundSample *sample)
{
    const i32 result = snd_DecodeWhole(sample, file);
    if (result != SOUND_OK)
        return result;
    sample->codec = snd_Codec(CODEC_PCM);
    return SOUND_OK;
}

} // namespace

i32 wav_Load(FileHandle file, u32 flags, SoundSample *sample)
{
    WavReader r = {g_sys.fileSystem, file, 0};
    r.size = r.fs->Size(file);
    u8 riff[12];
    if (!r.Read(riff, 12) || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
        return SOUND_NOT_WAVE;

    u32 bytes;
    u8 fmt[16];
    if (!r.Find("fmt ", &bytes) || bytes < 16 || !r.Read(fmt, 16) || !r.Skip(bytes - 16))
        return SOUND_NOT_WAVE;
    if (!r.Find("data", &bytes))
        return SOUND_NOT_WAVE;
    // A data chunk longer than the file is cut to what is there.
    if (bytes > r.Remaining())
        bytes = r.Remaining();

    const u16 tag = le16(fmt);
    const u16 channels = le16(fmt + 2);
    const u16 bits = le16(fmt + 14);
    u32 sampleFlags = 0;
    if (bits == 4)
        sampleFlags |= SOUND_4BIT;
    else if (bits == 16)
        sampleFlags |= SOUND_16BIT;
    else if (bits == 32)
        sampleFlags |= SOUND_32BIT;
    if (channels == 2)
        sampleFlags |= SOUND_STEREO;

    SoundCodec *decoder = nullptr;
    switch (tag) {
    case WAVE_PCM: break;
    case WAVE_MULAW: decoder = snd_Codec(CODEC_MULAW); break;
    case WAVE_MS_ADPCM:
    case WAVE_IMA_ADPCM:
        // Without a decoder the data would play as noise.
        if (!snd_BindAdpcm(channels))
            return SOUND_UNSUPPORTED;
        decoder = snd_Codec(channels == 2 ? CODEC_ADPCM_STEREO : CODEC_ADPCM_MONO);
        break;
    default: return SOUND_UNSUPPORTED;
    }

    sample->rate = le32(fmt + 4);
    sample->length = bytes;
    sample->data = nullptr;
    if (decoder) {
        // The compressed data becomes 16-bit PCM: length and flags
        // describe the decoded sound.
        sample->flags = (u16)((sampleFlags & ~(SOUND_4BIT | SOUND_32BIT)) | SOUND_16BIT);
        sample->codec = decoder;
        if (!(flags & SOUND_LOAD_DATA)) {
            sample->length = codec_DecodeBlock(decoder, 0, nullptr, bytes, nullptr);
            return SOUND_OK;
        }
        return wav_DecodeToPcm(file, sample);
    }
    sample->flags = (u16)sampleFlags;
    if ((flags & SOUND_LOAD_DATA) && bytes) {
        void *data = g_sys.memory->Alloc(bytes);
        if (!data) {
            sample->length = 0;
            return SOUND_NO_MEMORY;
        }
        sample->data = data;
        sample->length = r.fs->Read(data, 1, bytes, file);
    }
    return SOUND_OK;
}

i32 wav_Save(const char *fileName, const SoundSample *sample)
{
    FileSystemDriver *fs = g_sys.diskFileSystem;
    FileHandle file = fs->Open(fileName, "wb");
    if (!file)
        return -4;
    const u32 channels = (sample->flags & SOUND_STEREO) ? 2 : 1;
    const u32 bytesPerSample = (sample->flags & SOUND_16BIT) ? 2 : 1;
    u8 h[44];
    memcpy(h, "RIFF", 4);
    put32(h + 4, sample->length + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, (u16)channels);
    put32(h + 24, sample->rate);
    put32(h + 28, channels * bytesPerSample * sample->rate);
    put16(h + 32, (u16)(channels * bytesPerSample));
    put16(h + 34, (u16)(bytesPerSample * 8));
    memcpy(h + 36, "data", 4);
    put32(h + 40, sample->length);
    bool ok = fs->Write(h, 1, sizeof h, file) == sizeof h;
    if (ok && sample->length && sample->data)
        ok = fs->Write(sample->data, 1, sample->length, file) == sample->length;
    fs->Close(file);
    return ok ? 0 : -4;
}

void wav_Register(void) { snd_RegisterFormat("wav", wav_Load, wav_Save, "Windows waveform"); }
