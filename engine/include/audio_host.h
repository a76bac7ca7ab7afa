// The host side of audio: the static audio state, the audio plug-in loader
// with its file chain and version handshake, the sound-format registry, the
// WAV and OGG loaders, the built-in codecs and the codec plug-in binding,
// whole-file decoding and the sound streams' close and stop.
#ifndef ORQ_AUDIO_HOST_H
#define ORQ_AUDIO_HOST_H

#include "audio.h"

// The host's one audio state.
extern AudioState g_audio;

// Makes SystemContext.audio point at the host's state (sound folder
// "media" when none is set) and returns it; snd_Uninstall clears the
// pointer again.
AudioState *snd_Install(void);
void snd_Uninstall(void);

// Binds one plug-in file from the program's own folder (a name with a
// folder part is taken as it is): load it (message 7 on failure), both
// exports (message 5), version 0x123 exactly (message 6), then
// ORQA_GetDriver(&SystemContext). The record gets the module handle and
// flag 0x1. Any failure frees the module and returns null.
AudioDriver *snd_LoadDriverFile(const char *fileName);

// The given file first (when not null), then by driverPreference and
// SystemContext.directXVersion: "sonvi_ds8.DLL" (>= 0x800), "sonvi_ds7.DLL"
// (>= 0x700), then "sonvi_ds5.DLL" below 0x600, else "sonvi_ds6.DLL" and
// "sonvi_ds5.DLL"; preference 2 "sonvi_a3d.DLL". Null when none binds.
AudioDriver *snd_OpenDriver(const char *fileName);

// Copies dir (at most 255 characters) into AudioState.soundDir.
void snd_SetDirectory(const char *dir);

// Result codes of the sample loaders.
enum SoundResult : i32 {
    SOUND_OK = 0,
    SOUND_STREAMED = 1,      // header read, data left in the file
    SOUND_NO_FORMAT = -1,    // no registered format for the extension
    SOUND_NOT_FOUND = -2,    // the file is not in the sound folder or cannot be opened
    SOUND_NOT_WAVE = -11,    // not a RIFF/WAVE file, or it ends inside a header or chunk
    SOUND_UNSUPPORTED = -12, // unsupported format tag, or its codec cannot be bound
    SOUND_NO_MEMORY = -13,   // the data block could not be allocated
};

// Format registry: fills the first free of the 32 entries -> 1, 0 when full.
i32 snd_RegisterFormat(const char *ext, SoundLoadFn load, SoundSaveFn save, const char *description);
// The first registered entry whose extension matches the file name's
// (case-insensitive), or null.
SoundFormat *snd_FindFormat(const char *fileName);
void wav_Register(void);
void ogg_Register(void);

// Finds name in the sound folder, opens it through the current file system
// and reads it with the format its extension names; a sample read whole is
// handed to the driver's PrepareSample, whose answer is the result.
i32 snd_LoadSample(SoundSample *sample, const char *name);
// format->Load(file, 1, sample) (SOUND_NO_FORMAT without a format); then
// an empty codec becomes snd_SelectCodec's and an empty stream size the
// state's streamBufferKb x 1024.
i32 snd_ReadSample(SoundSample *sample, FileHandle file, const SoundFormat *format);
void snd_FreeSampleData(SoundSample *sample);
// The codec by the codec bits of flags (ADPCM, mu-law, big-endian), else PCM.
SoundCodec *snd_SelectCodec(const SoundSample *sample);

// The loaders (flags bit 0x1: read the data) and the writer.
i32 wav_Load(FileHandle file, u32 flags, SoundSample *sample);
i32 wav_Save(const char *fileName, const SoundSample *sample); // 0, or -4 when the file cannot be written
i32 ogg_Load(FileHandle file, u32 flags, SoundSample *sample);

// The built-in codec records.
enum SoundCodecId {
    CODEC_OGG,
    CODEC_PCM_BIG8,
    CODEC_PCM_BIG16,
    CODEC_PCM,
    CODEC_MULAW,
    CODEC_ADPCM_STEREO,
    CODEC_ADPCM_MONO,
    CODEC_COUNT
};
SoundCodec *snd_Codec(SoundCodecId id);
// ITU-T G.711 mu-law byte to a signed 16-bit sample.
i16 mulaw_Expand(u8 code);

// Runs Decode on one block and copies its output to dst when Decode gave an
// output pointer and dst is not null -> the output bytes, 0 when it failed.
u32 codec_DecodeBlock(SoundCodec *codec, uintptr_t handle, void *in, u32 inBytes, void *dst);
// Decodes the rest of the file with the sample's codec into a new data
// block. 0, or SOUND_UNSUPPORTED when the codec has no decoder (its plug-in
// did not bind), SOUND_NO_MEMORY when a buffer cannot be had; on failure
// the sample has no data and length 0.
i32 snd_DecodeWhole(SoundSample *sample, FileHandle file);

// True when the ADPCM codec plug-in binds for the channel count (1 or 2).
bool snd_BindAdpcm(u32 channels);

// A sound stream: a sample header, up to 4 driver streams with their
// buffers and codec handles, the open file and the archive it came from.
struct WadArchive;
enum SoundStreamFlags : u32 { SOUND_STREAM_OPEN = 0x1, SOUND_STREAM_PLAYING = 0x200 };
struct SoundStream {
    SoundSample header;
    u32 count;        // driver streams, at most 4
    u32 flags;        // SoundStreamFlags
    i32 handles[4];   // driver stream handles
    void *buffers[4]; // from SystemContext.heap
    uintptr_t codecHandles[4];
    FileHandle file;
    WadArchive *archive;
};
SoundStream *snd_GetStream(i32 index); // 0..7, null outside
void snd_StopStreamVoices(SoundStream *stream);
void snd_ReleaseStream(SoundStream *stream);
void snd_CloseStream(i32 index);
void snd_StopStream(i32 index);

#endif
