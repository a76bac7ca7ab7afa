// The audio contract: the records that the host and the audio plug-in (a
// sonvi_*.DLL file) read and write in place, the 36 slots of the sound
// driver, the CD-audio and MIDI records the plug-in installs beside it, the
// loaded sound sample, the sound-format registry and the codec record. The
// host keeps one static AudioState; SystemContext.audio points at it. No C++
// types cross this boundary: plain records, fixed-width integers, pointers,
// cdecl slots.
#ifndef ORQ_AUDIO_H
#define ORQ_AUDIO_H

#include "file_system.h"
#include "orq_types.h"

struct SystemContext;
struct SoundSample;

// ORQA_GetVersion must return exactly this.
#define AUDIO_INTERFACE_VERSION 0x123
// CODEC_GetVersion of a codec plug-in must return exactly this.
#define CODEC_INTERFACE_VERSION 0x1021

#define AUDIO_EXPORT_GET_VERSION "ORQA_GetVersion"
#define AUDIO_EXPORT_GET_DRIVER "ORQA_GetDriver"
#define AUDIO_EXPORT_GET_CD_DRIVER "ORQA_GetCDADriver"
#define AUDIO_EXPORT_GET_MIDI_DRIVER "ORQA_GetMidiDriver"
#define CODEC_EXPORT_GET_VERSION "CODEC_GetVersion"
#define CODEC_EXPORT_GET_INTERFACE "CODEC_GetInterface"
#define CODEC_EXPORT_GET_INTERFACE2 "CODEC_GetInterface2"

// Voices of a driver: indices 0 .. AUDIO_MAX_VOICES - 1.
enum { AUDIO_MAX_VOICES = 32, AUDIO_MAX_STREAMS = 8, AUDIO_FORMAT_SLOTS = 32 };

// AudioDriver.flags.
enum AudioDriverFlags : u32 {
    AUDIO_OPENED = 0x1,          // set by the host; cleared when Open fails
    AUDIO_SWAP_PAN = 0x4,        // swap stereo pan
    AUDIO_PRIMARY_16BIT = 0x8,   // 16-bit primary buffer, else 8
    AUDIO_PRIMARY_STEREO = 0x10, // stereo primary buffer, else mono
    AUDIO_GLOBAL_FOCUS = 0x20,   // sound goes on while another program is active
    AUDIO_3D = 0x100,            // 3D listener
    AUDIO_3D_NO_VIRTUAL = 0x200, // 3D algorithm, tested after 0x800 and 0x400
    AUDIO_3D_HRTF_LIGHT = 0x400,
    AUDIO_3D_HRTF_FULL = 0x800,
};

// Results of AudioDriver::Open.
enum AudioOpenResult : i32 {
    AUDIO_OPEN_OK = 0,
    AUDIO_OPEN_NO_DEVICE = -1,
    AUDIO_OPEN_COOPERATIVE = -2,
    AUDIO_OPEN_NO_PRIMARY = -3,
};

// The sound driver record (288 bytes on the target). Volumes are 0.0 to
// 1.0, pans -1.0 (left) to 1.0 (right), frequencies in Hz, voices 0..31,
// stream handles 1..7. A voice outside 0..31 or without a buffer, and a
// stream handle that is not open, make a slot do nothing and answer its
// neutral value (0, or -1 where listed).
struct AudioDriver {
    OrqModule module;                            // written by the host after loading
    i32(ORQ_CALL *Open)(OrqWindow window);       // 0: AudioOpenResult
    void(ORQ_CALL *Close)(void);                 // 1: releases all it opened
    void(ORQ_CALL *SetMasterVolume)(f32 volume); // 2: primary buffer volume
    void(ORQ_CALL *Resume)(void);                // 3: primary plays looping at full volume
    void(ORQ_CALL *Pause)(void);                 // 4: primary muted and stopped
    i32(ORQ_CALL *Reserved5)(i32 x);             // 5: returns x; no caller
    void(ORQ_CALL *Commit3D)(void);              // 6: applies deferred 3D settings
    // 7: listener from the matrix (translation = position, third row =
    // front, second = top), velocity and three factors; each may be null;
    // deferred until Commit3D.
    void(ORQ_CALL *SetListener)(const f32 *matrix, const f32 *velocity, const f32 *distanceFactor,
                                const f32 *dopplerFactor, const f32 *rolloffFactor);
    void(ORQ_CALL *SetVoiceCount)(i32 ignored, i32 count); // 8: voiceCount = count & 0xFF, 16 for 0
    // 9: starts the sample on the voice (sharing a buffer of another voice
    // that holds it when it can) -> 1, or 0 when no buffer could be made.
    i32(ORQ_CALL *PlayVoice)(i32 voice, i32 frequencyHz, f32 volume, f32 pan, SoundSample *sample);
    void(ORQ_CALL *StopVoice)(i32 voice);                          // 10: stop and rewind
    void(ORQ_CALL *SetVoiceVolume)(i32 voice, f32 volume);         // 11
    void(ORQ_CALL *SetVoicePan)(i32 voice, f32 pan);               // 12
    void(ORQ_CALL *SetVoiceFrequency)(i32 voice, i32 frequencyHz); // 13
    void(ORQ_CALL *Reserved14)(void);                              // 14: null; never called
    i32(ORQ_CALL *IsVoicePlaying)(i32 voice);                      // 15: 1 or 0
    u32(ORQ_CALL *GetVoicePosition)(i32 voice);                    // 16: play cursor, bytes; 0 without buffer
    // 17: 3D placement of a voice (position, velocity, {min, max}
    // distance, {inside, outside} cone angles, cone orientation, outside
    // volume); each may be null; deferred until Commit3D.
    void(ORQ_CALL *SetVoice3D)(i32 voice, const f32 *position, const f32 *velocity, const f32 *minMax,
                               const f32 *coneAngles, const f32 *coneOrientation, const f32 *outsideVolume);
    i32(ORQ_CALL *Reserved18)(void);                   // 18: 0; never called
    i32(ORQ_CALL *FindFreeVoice)(SoundSample *sample); // 19: a voice for the sample (may be null) or -1
    void(ORQ_CALL *StopAll)(i32 ignored);              // 20: releases every non-stream voice, restarts the primary
    void(ORQ_CALL *ReleaseSampleVoices)(SoundSample *sample); // 21: releases the voices holding the sample
    SoundSample *(ORQ_CALL *GetVoiceSample)(i32 voice);       // 22: the voice's sample or null
    void(ORQ_CALL *StreamClose)(i32 handle);                  // 23: frees the stream's voice
    i32(ORQ_CALL *StreamOpen)(u16 sampleFlags, i32 rateHz, u32 bufferBytes); // 24: handle 1..7, 0 when none is free
    i32(ORQ_CALL *StreamGetVoice)(i32 handle);                               // 25: the stream's voice, -1 when not open
    i32(ORQ_CALL *StreamGetPosition)(i32 handle);                            // 26: bytes played, -1 when not playing
    i32(ORQ_CALL *StreamPoll)(i32 handle);                                   // 27: 1 write more, -1 not yet or closed
    void(ORQ_CALL *StreamSetVolume)(i32 handle, f32 volume);                 // 28
    void(ORQ_CALL *StreamSetFrequency)(i32 handle, i32 frequencyHz);         // 29
    void(ORQ_CALL *StreamSetPan)(i32 handle, f32 pan);                       // 30
    // 31: queues bytes at the write offset (wrapping) -> the first-write
    // countdown left, -1 closed or without buffer, 0 when the lock failed.
    i32(ORQ_CALL *StreamWrite)(i32 handle, const void *data, u32 bytes);
    i32(ORQ_CALL *StreamPlay)(i32 handle);                       // 32: 0, or -1 when not open or Play fails
    void(ORQ_CALL *StreamStop)(i32 handle);                      // 33
    i32(ORQ_CALL *PrepareSample)(i32 zero, SoundSample *sample); // 34: the sample loader's result (0)
    // 35: frees the sample's data through SystemContext.memory unless the
    // sample keeps it (SOUND_KEEP_DATA); the data pointer becomes null.
    void(ORQ_CALL *ReleaseSample)(SoundSample *sample);
    char name[128]; // "DirectSound 8", or "DirectSound 8/<device>"
    u32 flags;      // AudioDriverFlags
    u32 reserved;
    char **devices; // null-terminated device descriptions, built by Open
};

// The CD-audio record (13 slots, then 132 zero bytes). Every slot after
// Open ignores its first argument; without an open device each answers its
// neutral value.
struct CdAudioDriver {
    i32(ORQ_CALL *Open)(i32 *deviceOut);                // 0: 1 opened, 0 no drive
    i32(ORQ_CALL *Close)(i32);                          // 1: the MCI result; 0 without device
    i32(ORQ_CALL *Reset)(i32);                          // 2: 4 ok, 1 failure
    i32(ORQ_CALL *GetStatus)(i32);                      // 3: CD_STATUS_*; CD_STATUS_OTHER without device
    i32(ORQ_CALL *GetInfo)(i32, i32 what);              // 4: CD_INFO_* -> value, 0 on failure
    i32(ORQ_CALL *Eject)(i32);                          // 5: the MCI result
    i32(ORQ_CALL *CloseDoor)(i32);                      // 6: the MCI result
    i32(ORQ_CALL *SetVolume)(i32, f32 left, f32 right); // 7: the aux result; volumes 0..1
    i32(ORQ_CALL *Pause)(i32);                          // 8: the MCI result
    i32(ORQ_CALL *Resume)(i32);                         // 9: 1
    i32(ORQ_CALL *Stop)(i32);                           // 10: 1 when it succeeded
    i32(ORQ_CALL *PlayTrack)(i32, i32 track);           // 11: track 1..count -> 1, else 0
    i32(ORQ_CALL *Update)(i32);                         // 12: replays the remembered track once it stopped
    u8 reserved[132];
};

enum CdStatus : i32 { CD_STATUS_OTHER = 1, CD_STATUS_PLAYING = 2, CD_STATUS_PAUSED = 3, CD_STATUS_STOPPED = 4 };
enum CdInfo : i32 { CD_INFO_TRACKS = 1, CD_INFO_TRACK = 2, CD_INFO_POSITION = 3 };

// The MIDI record (11 slots, then the name "MCI Player").
struct MidiDriver {
    i32(ORQ_CALL *SetNotifyWindow)(OrqWindow window); // 0: keeps the window -> 1
    i32(ORQ_CALL *Reserved1)(void);                   // 1-4: nothing, 0
    i32(ORQ_CALL *Reserved2)(void);
    i32(ORQ_CALL *Reserved3)(void);
    i32(ORQ_CALL *Reserved4)(void);
    i32(ORQ_CALL *LoadSong)(const char *path); // 5: closes every MCI device, opens the file -> 1/0
    i32(ORQ_CALL *Play)(void);                 // 6: from the start, notifying the window -> 0
    i32(ORQ_CALL *Stop)(void);                 // 7: -> 0
    i32(ORQ_CALL *Resume)(void);               // 8: on from where it stood -> 1/0
    i32(ORQ_CALL *Pause)(void);                // 9: stops without rewinding -> 1/0
    i32(ORQ_CALL *Unload)(void);               // 10: closes every MCI device -> 0
    char name[32];
};

// SoundSample.flags (16 bits) and the codec bits above them that only
// snd_SelectCodec reads.
enum SoundSampleFlags : u32 {
    SOUND_STEREO = 0x2,
    SOUND_4BIT = 0x4,
    SOUND_16BIT = 0x10,
    SOUND_32BIT = 0x20,
    SOUND_STATIC = 0x40,     // static driver buffer
    SOUND_3D = 0x80,         // 3D voice
    SOUND_KEEP_DATA = 0x100, // the driver never frees the data
    SOUND_BIG_ENDIAN = 0x10000,
    SOUND_ADPCM = 0x20000,
    SOUND_MULAW = 0x40000,
};

struct SoundCodec;

// A loaded sound (52 bytes on the target), zeroed by its user, which sets
// owner to the sample itself.
struct SoundSample {
    void *data; // PCM or raw data, from SystemContext.memory
    u32 reserved0;
    void *voice; // the driver's voice entry
    u32 length;  // bytes of data
    u32 reserved1;
    u32 loop;              // non-zero: the voice loops
    u32 rate;              // Hz
    u32 streamBufferBytes; // 0: AudioState.streamBufferKb x 1024 when read
    u32 reserved2[2];
    u16 flags; // SoundSampleFlags (low 16 bits)
    u8 reserved3;
    u8 priority; // compared by FindFreeVoice
    SoundCodec *codec;
    void *owner; // the sample itself
};

// A decoder (13 words). A handle of 0 from Open means no codec.
struct SoundCodec {
    uintptr_t(ORQ_CALL *Open)(u32 blockSize, SystemContext *context);
    i32(ORQ_CALL *Close)(uintptr_t handle);
    // Input bytes to decode, 0 = until the end of the file; may be null.
    u32(ORQ_CALL *Prepare)(uintptr_t handle, FileHandle file, SoundSample *sample);
    // Decodes inBytes of in; *out and *outBytes describe the output (which
    // may be the input itself). 0 ok.
    i32(ORQ_CALL *Decode)(uintptr_t handle, void *in, u32 inBytes, void **out, u32 *outBytes);
    u32(ORQ_CALL *Copy)(uintptr_t handle, const void *src, void *dst, u32 bytes); // may be null
    char name[32];
};

// SoundLoadFn flags.
enum SoundLoadFlags : u32 {
    SOUND_LOAD_DATA = 0x1, // read the data; without it only the header is read
};

// Loader of a format: 0 data read, 1 streamed (data not read), negative an
// error; flags are SoundLoadFlags.
typedef i32 (*SoundLoadFn)(FileHandle file, u32 flags, SoundSample *sample);
// Writer of a format: 0; null when the format cannot be written.
typedef i32 (*SoundSaveFn)(const char *fileName, const SoundSample *sample);

// One entry of the format registry (44 bytes); free when ext[0] is 0.
struct SoundFormat {
    char ext[4]; // no terminator when four characters long
    SoundLoadFn Load;
    SoundSaveFn Save;
    char description[32];
};

// The host's audio state; SystemContext.audio points at it.
struct AudioState {
    AudioDriver *driver;  // null: no audio
    MidiDriver *midi;     // written by the plug-in
    CdAudioDriver *cd;    // written by the plug-in
    char soundDir[256];   // folder of the sound files ("media")
    u32 streamBufferKb;   // stream buffer given to every loaded sample, KB
    u32 voiceCount;       // voices in use, written by SetVoiceCount
    u32 mixingRate;       // Hz of the primary buffer; 0 = 44100
    u32 deviceNumber;     // 1 = first enumerated device (the default entry)
    i32 driverPreference; // 0 or 1 DirectSound, 2 A3D
    SoundFormat formats[AUDIO_FORMAT_SLOTS];
};

// Exports of an audio plug-in.
typedef i32(ORQ_CALL *AudioGetVersionFn)(void);
typedef AudioDriver *(ORQ_CALL *AudioGetDriverFn)(SystemContext *context);
// Exports of a codec plug-in.
typedef i32(ORQ_CALL *CodecGetVersionFn)(void);
typedef SoundCodec *(ORQ_CALL *CodecGetInterfaceFn)(void);

ORQ_CHECK_OFFSET(AudioDriver, Open, 4);
ORQ_CHECK_OFFSET(AudioDriver, SetVoiceCount, 36);
ORQ_CHECK_OFFSET(AudioDriver, FindFreeVoice, 80);
ORQ_CHECK_OFFSET(AudioDriver, StreamClose, 96);
ORQ_CHECK_OFFSET(AudioDriver, ReleaseSample, 144);
ORQ_CHECK_OFFSET(AudioDriver, name, 148);
ORQ_CHECK_OFFSET(AudioDriver, flags, 276);
ORQ_CHECK_OFFSET(AudioDriver, devices, 284);
ORQ_CHECK_SIZE(AudioDriver, 288);
ORQ_CHECK_SIZE(CdAudioDriver, 184);
ORQ_CHECK_OFFSET(MidiDriver, name, 44);
ORQ_CHECK_OFFSET(SoundSample, length, 12);
ORQ_CHECK_OFFSET(SoundSample, rate, 24);
ORQ_CHECK_OFFSET(SoundSample, streamBufferBytes, 28);
ORQ_CHECK_OFFSET(SoundSample, flags, 40);
ORQ_CHECK_OFFSET(SoundSample, priority, 43);
ORQ_CHECK_OFFSET(SoundSample, codec, 44);
ORQ_CHECK_SIZE(SoundSample, 52);
ORQ_CHECK_SIZE(SoundCodec, 52);
ORQ_CHECK_SIZE(SoundFormat, 44);
ORQ_CHECK_OFFSET(AudioState, soundDir, 12);
ORQ_CHECK_OFFSET(AudioState, streamBufferKb, 268);
ORQ_CHECK_OFFSET(AudioState, deviceNumber, 280);
ORQ_CHECK_OFFSET(AudioState, formats, 288);
ORQ_CHECK_SIZE(AudioState, 1696);

#endif
