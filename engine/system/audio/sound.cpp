// Sound samples: the format registry, loading through the sound folder,
// codec choice, whole-file decoding and the sound streams' close and stop.
#include "audio_host.h"

#include "archive.h"
#include "fileio.h"
#include "memory_interface.h"
#include "system_context.h"

#include <string.h>

namespace {

// Turns a sound file name into a playable sample and tears down open streams. A load goes through
// the sound folder, matches the name's extension against the formats registered in the audio
// state, lets that format's loader fill the sample, then completes its codec and buffer size and
// offers it to the driver. Whole-file decoding runs a sample's codec over an open file into one
// memory block. Streams live in this fixed table; stopping and releasing both act only on entries
// flagged open.
SoundStream s_streams[AUDIO_MAX_STREAMS];

// The extension of a registry entry as a terminated string.
void entryExtension(const SoundFormat &format, char ext[5])
{
    memcpy(ext, format.ext, 4);
    ext[4] = '\0';
}

} // namespace

// Takes the first slot with an empty extension and returns 1, or 0 when the table is full. Slots
// therefore fill from the front without gaps, which snd_FindFormat relies on.
i32 snd_RegisterFormat(const char *ext, SoundLoadFn load, SoundSaveFn save, const char *description)
{
    AudioState *state = snd_Install();
    for (SoundFormat &format : state->formats) {
        if (format.ext[0])
            continue;
        memset(&format, 0, sizeof format);
        const size_t n = strlen(ext);
        // An extension that fills the field is stored without a terminator, which is why
        // entryExtension adds one before any string comparison.
        memcpy(format.ext, ext, n < sizeof format.ext ? n : sizeof format.ext);
        format.Load = load;
        format.Save = save;
        strncpy(format.description, description ? description : "", sizeof format.description - 1);
        return 1;
    }
    return 0;
}

// The first match in registration order wins, so a second entry for the same extension is not
// reached. Null comes back for a null name or no match, and snd_ReadSample turns that into
// SOUND_NO_FORMAT.
SoundFormat *snd_FindFormat(const char *fileName)
{
    if (!fileName)
        return nullptr;
    AudioState *state = snd_Install();
    for (SoundFormat &format : state->formats) {
        if (!format.ext[0])
            break;
        char ext[5];
        entryExtension(format, ext);
        if (path_HasExtension(fileName, ext))
            return &format;
    }
    return nullptr;
}

i32 snd_LoadSample(SoundSample *sample, const char *name)
{
    AudioState *state = snd_Install();
    const char *path = fio_SearchPath(name, state->soundDir);
    if (!path)
        return SOUND_NOT_FOUND;
    FileSystemDriver *fs = g_sys.fileSystem;
    FileHandle file = fs->Open(path, "rb");
    if (!file)
        return SOUND_NOT_FOUND;
    // The format is chosen from the name the caller gave, not from the path the search returned.
    i32 result = snd_ReadSample(sample, file, snd_FindFormat(name));
    // The driver sees the sample only after a good read, and its result then replaces the
    // loader's. The file is closed either way.
    if (result == SOUND_OK && state->driver && state->driver->PrepareSample)
        result = state->driver->PrepareSample(0, sample);
    fs->Close(file);
    return result;
}

i32 snd_ReadSample(SoundSample *sample, FileHandle file, const SoundFormat *format)
{
    if (!format || !format->Load)
        return SOUND_NO_FORMAT;
    const i32 result = format->Load(file, SOUND_LOAD_DATA, sample);
    // A codec or buffer size set by the loader is kept; only zero fields get defaults. A
    // streamBufferKb of 16 gives 16384 bytes.
    if (!sample->codec)
        sample->codec = snd_SelectCodec(sample);
    if (!sample->streamBufferBytes)
        sample->streamBufferBytes = snd_Install()->streamBufferKb * 1024;
    return result;
}

void snd_FreeSampleData(SoundSample *sample)
{
    if (sample->data)
        g_sys.memory->Free(sample->data);
    sample->data = nullptr;
}

// The tests run in order of precedence: ADPCM, then mu-law, then big-endian PCM, with plain PCM as
// the fallback.
SoundCodec *snd_SelectCodec(const SoundSample *sample)
{
    // The flags word is 16 bits wide, so the codec bits above it are never
    // set by a loader: every sample read here gets PCM.
    const u32 flags = sample->flags;
    if (flags & SOUND_ADPCM)
        return snd_Codec((flags & SOUND_STEREO) ? CODEC_ADPCM_STEREO : CODEC_ADPCM_MONO);
    if (flags & SOUND_MULAW)
        return snd_Codec(CODEC_MULAW);
    if (flags & SOUND_BIG_ENDIAN)
        return snd_Codec((flags & SOUND_16BIT) ? CODEC_PCM_BIG16 : CODEC_PCM_BIG8);
    return snd_Codec(CODEC_PCM);
}

// Returns the decoded byte count, or 0 without a decoder or on a decoding error. A null dst only
// measures. No capacity is passed, so dst must have room for the codec's entire output.
u32 codec_DecodeBlock(SoundCodec *codec, uintptr_t handle, void *in, u32 inBytes, void *dst)
{
    if (!codec->Decode)
        return 0;
    void *out = nullptr;
    u32 outBytes = 0;
    if (codec->Decode(handle, in, inBytes, &out, &outBytes) != 0)
        return 0;
    if (out && dst)
        memcpy(dst, out, outBytes);
    return outBytes;
}

i32 snd_DecodeWhole(SoundSample *sample, FileHandle file)
{
    SoundCodec *codec = sample->codec;
    MemoryInterface *memory = g_sys.memory;
    FileSystemDriver *fs = g_sys.fileSystem;
    sample->data = nullptr;
    if (!codec || !codec->Open) {
        sample->length = 0;
        return SOUND_UNSUPPORTED;
    }
    const uintptr_t handle = codec->Open(4096, &g_sys);
    // Open of a codec plug-in that did not bind leaves the record without a
    // decoder: nothing to run.
    if (!codec->Decode) {
        sample->length = 0;
        return SOUND_UNSUPPORTED;
    }
    auto closeCodec = [&] {
        if (codec->Close)
            codec->Close(handle);
    };

    u32 budget;
    bool budgeted;
    u32 outSize;
    // Without Prepare, a decode call with no input supplies the output size, and the sample's
    // length is the number of input bytes to read. With Prepare, its return value is that budget,
    // 0 meaning read to the end of the file, and the output gets one percent of headroom: a length
    // of 50000 allocates 50500.
    if (!codec->Prepare) {
        outSize = codec_DecodeBlock(codec, handle, nullptr, sample->length, nullptr);
        budget = sample->length;
        budgeted = true;
    } else {
        budget = codec->Prepare(handle, file, sample);
        budgeted = budget != 0;
        const u32 l = sample->length;
        outSize = l + l / 100;
    }

    u8 *input = (u8 *)memory->Alloc(4096);
    u8 *output = outSize ? (u8 *)memory->Alloc(outSize) : nullptr;
    if (!input || (outSize && !output)) {
        if (input)
            memory->Free(input);
        if (output)
            memory->Free(output);
        closeCodec();
        sample->length = 0;
        return SOUND_NO_MEMORY;
    }

    u32 total = 0;
    bool reachedEnd = false;
    for (;;) {
        if (budgeted && budget == 0)
            break;
        u32 want = 4096;
        if (budgeted && budget < want)
            want = budget;
        const u32 got = fs->Read(input, 1, want, file);
        if (got == 0) {
            reachedEnd = true;
            break;
        }
        void *out = nullptr;
        u32 outBytes = 0;
        // A block that fails to decode adds no output, but its input still counts against the
        // budget and the loop goes on.
        if (codec->Decode(handle, input, got, &out, &outBytes) == 0 && out) {
            // total never passes outSize, so this cannot wrap. With 10000 allocated and 9000
            // written, a 4096-byte block is cut to 1000 and later ones to 0.
            const u32 room = outSize - total;
            if (outBytes > room)
                outBytes = room;
            if (outBytes) {
                memcpy(output + total, out, outBytes);
                total += outBytes;
            }
        }
        // got is at most want, which is at most budget, so the subtraction stops at 0. A budget of
        // 10000 is read as 4096, 4096 and 1808.
        if (budgeted)
            budget -= got;
    }

    closeCodec();
    memory->Free(input);
    sample->data = output;
    sample->streamBufferBytes = 0;
    sample->length = reachedEnd ? total : outSize;
    return SOUND_OK;
}

SoundStream *snd_GetStream(i32 index)
{
    if (index < 0 || index >= AUDIO_MAX_STREAMS)
        return nullptr;
    return &s_streams[index];
}

// The driver streams of a stream, bounded by the four it can hold.
static u32 snd_StreamCount(const SoundStream *stream) { return stream->count > 4 ? 4 : stream->count; }

// StreamStop on each driver stream of an open stream.
static void snd_StopDriverStreams(SoundStream *stream)
{
    AudioDriver *driver = g_sys.audio ? g_sys.audio->driver : nullptr;
    if (!stream || !(stream->flags & SOUND_STREAM_OPEN) || !driver)
        return;
    for (u32 i = 0; i < snd_StreamCount(stream); i++)
        driver->StreamStop(stream->handles[i]);
}

void snd_StopStreamVoices(SoundStream *stream)
{
    if (!stream || !(stream->flags & SOUND_STREAM_OPEN))
        return;
    stream->flags &= ~SOUND_STREAM_PLAYING;
    snd_StopDriverStreams(stream);
}

void snd_ReleaseStream(SoundStream *stream)
{
    if (!stream || !(stream->flags & SOUND_STREAM_OPEN))
        return;
    // Stopping has to precede clearing SOUND_STREAM_OPEN, since the stop helpers ignore a stream
    // that is not open.
    snd_StopStreamVoices(stream);
    WadArchive *previous = wad_GetCurrent();
    // The stream's own archive is current while its file is closed; the caller's choice is put
    // back at the end.
    wad_SetCurrent(stream->archive);
    stream->flags &= ~SOUND_STREAM_OPEN;
    if (stream->file)
        g_sys.fileSystem->Close(stream->file);
    stream->file = 0;
    AudioDriver *driver = g_sys.audio ? g_sys.audio->driver : nullptr;
    SoundCodec *codec = stream->header.codec;
    for (u32 i = 0; i < snd_StreamCount(stream); i++) {
        if (stream->buffers[i])
            g_sys.heap->Free(stream->buffers[i]);
        stream->buffers[i] = nullptr;
        if (driver)
            driver->StreamClose(stream->handles[i]);
        if (codec && codec->Close)
            codec->Close(stream->codecHandles[i]);
        stream->codecHandles[i] = 0;
    }
    wad_SetCurrent(previous);
}

// An index out of range becomes a null stream, which the release ignores.
void snd_CloseStream(i32 index) { snd_ReleaseStream(snd_GetStream(index)); }

void snd_StopStream(i32 index) { snd_StopDriverStreams(snd_GetStream(index)); }
