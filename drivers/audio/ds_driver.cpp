// The DirectSound 8 audio driver: the 36 slots of the AudioDriver record on
// one DirectSound object, its primary buffer and 3D listener, 32 voices
// (each a secondary buffer, shared between voices that play one sample)
// and 7 streams, each a looping buffer on a voice of its own. Every slot
// runs on the caller's thread.
#include "ds_rules.h"
#include "sonvi.h"

#include "memory_interface.h"
#include "system_context.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Plays samples and streams through secondary buffers that DirectSound mixes into one primary
// buffer. ORQA_GetDriver hands out the record and keeps the audio state; ds_Open then creates the
// device, primary buffer and listener from that state and the record's flags, and ds_Close
// releases them. A caller picks a voice with ds_FindFreeVoice and starts it with ds_PlayVoice,
// which reuses, shares or fills a buffer. A stream takes a voice from the same table and marks it
// VOICE_STREAM, so that the voice search and ds_StopAll pass it over; its caller alternates
// ds_StreamPoll and ds_StreamWrite.
const char k_baseName[] = "DirectSound 8";

// The entry owns a reference to each of its two interfaces but only points at the sample. The
// sample's own voice pointer names the voice that ds_PrepareVoice filled, not one that shares a
// buffer by duplication.
struct DsVoice {
    IDirectSoundBuffer *buffer;
    IDirectSound3DBuffer *buffer3d;
    SoundSample *sample;
    u32 flags; // bit 0: owned by a stream
};

enum { VOICE_STREAM = 0x1, STREAM_OPEN = 0x1 };

// Handles index this table from 1, which leaves 0 free to mean that ds_StreamOpen failed. The byte
// counters start again at each ds_StreamPlay.
struct DsStream {
    u32 flags;     // STREAM_OPEN
    // ds_StreamPlay sets it to 1 and the first write brings it to 0; until then ds_StreamPoll asks
    // for data without looking at the cursor.
    i32 countdown; // first-write countdown
    i32 voice;
    u32 writeOffset; // bytes into the ring
    u32 lastCursor;  // write cursor at the last poll
    u32 consumed;    // bytes played since the last refill
    u32 total;       // bytes played since Play
    u32 queued;      // bytes written and not yet counted as played
    f32 volume;
    const void *lastData;
    u32 size; // ring bytes
    u32 rate; // Hz
    u16 sampleFlags;
    u8 priority;
};

SystemContext *s_context;
AudioState *s_state;
IDirectSound8 *s_ds;
IDirectSoundBuffer *s_primary;
IDirectSound3DListener *s_listener;
// The primary format tried last. createBuffer takes its rate from here, and ds_Close clears it.
WAVEFORMATEX s_format;
DsVoice s_voices[AUDIO_MAX_VOICES];
DsStream s_streams[AUDIO_MAX_STREAMS];

// The listener sits at the origin, faces +z and has +y up. The rolloff factor of 0 turns off
// fading with distance until ds_SetListener passes another one.
const DS3DLISTENER k_listenerDefaults = {
    sizeof(DS3DLISTENER), {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 0.0f, 1.0f,
};

// The outside-cone volume of 0 means no attenuation, so the zero cone angles have no audible
// effect until ds_SetVoice3D changes them.
const DS3DBUFFER k_bufferDefaults = {
    sizeof(DS3DBUFFER), {0, 0, 0}, {0, 0, 0}, 0, 0, {1, 0, 0}, 0, 1.0f, 1000000000.0f, DS3DMODE_NORMAL,
};

// Declared ahead because the functions below read its flags, while its initialiser needs their
// addresses.
extern AudioDriver s_driver;

// Voices that loops cover: the state's voice count, never past the table.
u32 voiceLimit(void)
{
    // Without an audio state the limit is 0: the loops do nothing and ds_FindFreeVoice finds no
    // voice. A stored count of 40 is cut to 32.
    u32 n = s_state ? s_state->voiceCount : 0;
    return n > (u32)AUDIO_MAX_VOICES ? (u32)AUDIO_MAX_VOICES : n;
}

// The voice's entry when v is a voice number with a buffer.
DsVoice *voiceWithBuffer(i32 v)
{
    if (v < 0 || v >= AUDIO_MAX_VOICES || !s_voices[v].buffer)
        return nullptr;
    return &s_voices[v];
}

DsStream *openStream(i32 h)
{
    if (h < 1 || h >= AUDIO_MAX_STREAMS || !(s_streams[h].flags & STREAM_OPEN))
        return nullptr;
    return &s_streams[h];
}

void releaseBuffers(DsVoice &v)
{
    // Both pointers are cleared afterwards, so a second call on the same entry does nothing.
    if (v.buffer3d)
        v.buffer3d->Release();
    if (v.buffer)
        v.buffer->Release();
    v.buffer3d = nullptr;
    v.buffer = nullptr;
}

// Stops, rewinds and releases a voice and clears its entry.
void releaseVoice(DsVoice &v)
{
    if (v.buffer) {
        v.buffer->Stop();
        v.buffer->SetCurrentPosition(0);
    }
    releaseBuffers(v);
    // A voice with a duplicated buffer must not clear the link, which then belongs to the voice
    // that was filled first.
    if (v.sample && v.sample->voice == &v)
        v.sample->voice = nullptr;
    v.sample = nullptr;
    v.flags = 0;
}

// Locks a region of a buffer, restoring it while it reports itself lost.
bool lockBuffer(IDirectSoundBuffer *b, u32 offset, u32 bytes, void **p1, DWORD *n1, void **p2, DWORD *n2)
{
    // Restore gives a lost buffer its memory back but not its contents, and the buffer can be lost
    // again before the next Lock, hence the bounded retry.
    for (int attempt = 0; attempt < 4; attempt++) {
        HRESULT hr = b->Lock(offset, bytes, p1, n1, p2, n2, 0);
        if (hr == DS_OK)
            return true;
        if (hr != DSERR_BUFFERLOST || b->Restore() != DS_OK)
            return false;
    }
    return false;
}

bool fillBuffer(IDirectSoundBuffer *b, const SoundSample *sample)
{
    void *p1, *p2;
    DWORD n1, n2;
    // A sample without data counts as a failure, so the callers drop the buffer instead of playing
    // whatever it holds.
    if (!sample->data || !lockBuffer(b, 0, sample->length, &p1, &n1, &p2, &n2))
        return false;
    memcpy(p1, sample->data, n1);
    if (p2 && n2)
        memcpy(p2, (const u8 *)sample->data + n1, n2);
    b->Unlock(p1, n1, p2, n2);
    return true;
}

// A secondary buffer at the primary's rate (the given one only when the
// primary has none).
IDirectSoundBuffer *createBuffer(u32 bits, u32 channels, u32 bytes, u32 rate, DWORD caps)
{
    if (!s_ds)
        return nullptr;
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = (WORD)channels;
    // This rate is only a starting value: ds_PlayVoice and ds_StreamPlay set the real one with
    // SetFrequency.
    f.nSamplesPerSec = s_format.nSamplesPerSec ? s_format.nSamplesPerSec : rate;
    f.wBitsPerSample = (WORD)bits;
    // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes a frame, which at 44100 Hz makes 176400 bytes
    // a second.
    f.nBlockAlign = (WORD)(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    DSBUFFERDESC desc = {};
    desc.dwSize = 36;
    desc.dwFlags = caps;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer *b = nullptr;
    if (s_ds->CreateSoundBuffer(&desc, &b, nullptr) != DS_OK)
        return nullptr;
    return b;
}

u32 bitsOf(u32 flags) { return (flags & SOUND_4BIT) ? 4 : (flags & SOUND_16BIT) ? 16 : 8; }

u32 channelsOf(u32 flags) { return (flags & SOUND_STEREO) ? 2 : 1; }

// DirectSound refuses SetVolume, SetPan and SetFrequency on a buffer created without the matching
// control flag. DSBCAPS_GETCURRENTPOSITION2 makes the cursor more exact, which ds_StreamPoll
// counts on.
const DWORD k_plainCaps = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

// Expects a buffer created with DSBCAPS_CTRL3D. When the interface can't be had the voice still
// plays, and ds_SetVoice3D leaves it alone. The reference gained here is given up in
// releaseBuffers.
void set3dDefaults(DsVoice &v)
{
    if (v.buffer->QueryInterface(IID_IDirectSound3DBuffer, (void **)&v.buffer3d) == DS_OK && v.buffer3d)
        v.buffer3d->SetAllParameters(&k_bufferDefaults, DS3D_IMMEDIATE);
    else
        v.buffer3d = nullptr;
}

// Makes voice v ready to play the sample: its own buffer again (refilled
// when it was lost), or a new buffer filled with the sample.
bool ds_PrepareVoice(i32 index, SoundSample *sample)
{
    DsVoice &v = s_voices[index];
    if (v.sample == sample && v.buffer) {
        DWORD status = 0;
        v.buffer->GetStatus(&status);
        if (status & DSBSTATUS_PLAYING)
            v.buffer->Stop();
        // Only a lost buffer needs its data again; any other still holds the sample from the first
        // fill.
        if ((status & DSBSTATUS_BUFFERLOST) && !fillBuffer(v.buffer, sample)) {
            // Dropping buffer and sample together keeps a later call from taking this entry for
            // one that holds the sample.
            releaseBuffers(v);
            v.sample = nullptr;
            return false;
        }
        return true;
    }
    releaseVoice(v);
    // A 3D buffer gets no volume or pan control, since DirectSound does not allow pan together
    // with DSBCAPS_CTRL3D; ds_PlayVoice skips both calls for such samples.
    DWORD caps = (sample->flags & SOUND_3D) ? (DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY) : k_plainCaps;
    if (sample->flags & SOUND_STATIC)
        caps |= DSBCAPS_STATIC;
    v.buffer = createBuffer(bitsOf(sample->flags), channelsOf(sample->flags), sample->length, sample->rate, caps);
    if (!v.buffer)
        return false;
    if (!fillBuffer(v.buffer, sample)) {
        // The sample field is still null from releaseVoice, so only the buffers have to go.
        releaseBuffers(v);
        return false;
    }
    v.sample = sample;
    sample->voice = &v;
    if (sample->flags & SOUND_3D)
        set3dDefaults(v);
    return true;
}

// Shares the buffer of another voice that holds the sample: its index, or
// -1 when none does or the duplicate cannot be made.
i32 ds_DuplicateVoice(i32 index, SoundSample *sample)
{
    const u32 n = voiceLimit();
    for (u32 j = 0; j < n; j++) {
        DsVoice &other = s_voices[j];
        // Stream voices are passed over because their buffers hold a ring of changing data.
        if ((i32)j == index || other.sample != sample || !other.buffer || (other.flags & VOICE_STREAM))
            continue;
        DsVoice &v = s_voices[index];
        // The old buffer must go first, as the call below overwrites the pointer. If duplication
        // then fails, the voice is empty and ds_PrepareVoice builds a buffer for it.
        releaseVoice(v);
        // A duplicate shares the sample memory but has its own cursor, volume, pan and frequency,
        // so one sample can sound on several voices at once.
        if (s_ds->DuplicateSoundBuffer(other.buffer, &v.buffer) != DS_OK || !v.buffer) {
            v.buffer = nullptr;
            return -1;
        }
        v.sample = sample;
        if (sample->flags & SOUND_3D)
            set3dDefaults(v);
        // This is the voice that lent its buffer, not the one that was set up; ds_PlayVoice tests
        // only the sign.
        return (i32)j;
    }
    return -1;
}

i32 ORQ_CALL ds_Open(OrqWindow window);
void ORQ_CALL ds_Close(void);

void ORQ_CALL ds_SetMasterVolume(f32 volume)
{
    if (s_primary)
        s_primary->SetVolume(ds_VolumeToDb(volume));
}

void ORQ_CALL ds_Resume(void)
{
    if (!s_primary)
        return;
    // The primary buffer is kept looping so that mixing goes on even while no voice plays.
    s_primary->Play(0, 0, DSBPLAY_LOOPING);
    // Volumes are attenuations in hundredths of a decibel: 0 is full volume and undoes the mute
    // from ds_Pause.
    s_primary->SetVolume(0);
}

void ORQ_CALL ds_Pause(void)
{
    if (!s_primary)
        return;
    DWORD status = 0;
    s_primary->GetStatus(&status);
    // -10000, or -100 dB, is the lowest volume DirectSound takes and stands for silence.
    if (status & DSBSTATUS_PLAYING)
        s_primary->SetVolume(-10000);
    s_primary->Stop();
}

i32 ORQ_CALL ds_Reserved5(i32 x) { return x; }

void ORQ_CALL ds_Commit3D(void)
{
    // ds_SetListener and ds_SetVoice3D pass DS3D_DEFERRED, so their changes are heard only after
    // this call, all at the same moment.
    if (s_listener)
        s_listener->CommitDeferredSettings();
}

void ORQ_CALL ds_SetListener(const f32 *matrix, const f32 *velocity, const f32 *distanceFactor,
                             const f32 *dopplerFactor, const f32 *rolloffFactor)
{
    if (!s_listener)
        return;
    // A null argument leaves that setting as it was. The matrix has its position in elements 12 to
    // 14, its front vector in 8 to 10 and its up vector in 4 to 6.
    if (matrix) {
        s_listener->SetPosition(matrix[12], matrix[13], matrix[14], DS3D_DEFERRED);
        s_listener->SetOrientation(matrix[8], matrix[9], matrix[10], matrix[4], matrix[5], matrix[6], DS3D_DEFERRED);
    }
    if (velocity)
        s_listener->SetVelocity(velocity[0], velocity[1], velocity[2], DS3D_DEFERRED);
    if (distanceFactor)
        s_listener->SetDistanceFactor(*distanceFactor, DS3D_DEFERRED);
    if (dopplerFactor)
        s_listener->SetDopplerFactor(*dopplerFactor, DS3D_DEFERRED);
    if (rolloffFactor)
        s_listener->SetRolloffFactor(*rolloffFactor, DS3D_DEFERRED);
}

void ORQ_CALL ds_SetVoiceCount(i32, i32 count)
{
    // Zero selects 16 voices; any other count keeps only its low byte, so 40 is stored as 40 and
    // 288 as 32. The table limit is applied later, in voiceLimit.
    if (s_state)
        s_state->voiceCount = count == 0 ? 16 : ((u32)count & 0xFF);
}

i32 ORQ_CALL ds_PlayVoice(i32 voice, i32 hz, f32 volume, f32 pan, SoundSample *sample)
{
    if (voice < 0 || voice >= AUDIO_MAX_VOICES || !sample || !s_ds)
        return 0;
    DsVoice &v = s_voices[voice];
    // A voice that already holds the sample plays its own buffer again;
    // otherwise another voice's buffer of the sample is shared.
    const bool own = v.sample == sample && v.buffer;
    // Order matters: a voice that holds the sample skips duplication, and a successful duplicate
    // skips preparation. Whatever is left, a lost buffer of its own included, goes through
    // ds_PrepareVoice.
    if ((own || ds_DuplicateVoice(voice, sample) < 0) && !ds_PrepareVoice(voice, sample))
        return 0;
    DWORD status = 0;
    v.buffer->GetStatus(&status);
    v.buffer->Play(0, 0, sample->loop ? DSBPLAY_LOOPING : 0);
    // Replaces the rate the buffer was created with, which was the primary's and not the sample's.
    v.buffer->SetFrequency((DWORD)hz);
    if (!(sample->flags & SOUND_3D)) {
        v.buffer->SetVolume(ds_VolumeToDb(volume));
        v.buffer->SetPan(ds_PanToDb(pan, (s_driver.flags & AUDIO_SWAP_PAN) != 0));
    }
    return 1;
}

void ORQ_CALL ds_StopVoice(i32 voice)
{
    // The buffer and sample stay in the entry, rewound, so that ds_PlayVoice can start the same
    // sample again without filling a buffer.
    if (DsVoice *v = voiceWithBuffer(voice)) {
        v->buffer->Stop();
        v->buffer->SetCurrentPosition(0);
    }
}

void ORQ_CALL ds_SetVoiceVolume(i32 voice, f32 volume)
{
    if (DsVoice *v = voiceWithBuffer(voice))
        v->buffer->SetVolume(ds_VolumeToDb(volume));
}

void ORQ_CALL ds_SetVoicePan(i32 voice, f32 pan)
{
    if (DsVoice *v = voiceWithBuffer(voice))
        v->buffer->SetPan(ds_PanToDb(pan, (s_driver.flags & AUDIO_SWAP_PAN) != 0));
}

void ORQ_CALL ds_SetVoiceFrequency(i32 voice, i32 hz)
{
    if (DsVoice *v = voiceWithBuffer(voice))
        v->buffer->SetFrequency((DWORD)hz);
}

i32 ORQ_CALL ds_IsVoicePlaying(i32 voice)
{
    DsVoice *v = voiceWithBuffer(voice);
    DWORD status = 0;
    if (!v || v->buffer->GetStatus(&status) != DS_OK)
        return 0;
    return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

u32 ORQ_CALL ds_GetVoicePosition(i32 voice)
{
    DsVoice *v = voiceWithBuffer(voice);
    DWORD play = 0, write = 0;
    // The result is the play cursor in bytes. A voice without a buffer also gives 0, so 0 alone
    // does not show that a voice has just started.
    if (!v || v->buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return 0;
    return play;
}

void ORQ_CALL ds_SetVoice3D(i32 voice, const f32 *position, const f32 *velocity, const f32 *minMax,
                            const f32 *coneAngles, const f32 *coneOrientation, const f32 *outsideVolume)
{
    DsVoice *v = voiceWithBuffer(voice);
    // Voices playing plain samples have no 3D interface and are skipped.
    if (!v || !v->buffer3d)
        return;
    IDirectSound3DBuffer *b = v->buffer3d;
    if (position)
        b->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
    if (velocity)
        b->SetVelocity(velocity[0], velocity[1], velocity[2], DS3D_DEFERRED);
    if (minMax) {
        b->SetMinDistance(minMax[0], DS3D_DEFERRED);
        b->SetMaxDistance(minMax[1], DS3D_DEFERRED);
    }
    if (coneAngles)
        b->SetConeAngles((DWORD)coneAngles[0], (DWORD)coneAngles[1], DS3D_DEFERRED);
    if (coneOrientation)
        b->SetConeOrientation(coneOrientation[0], coneOrientation[1], coneOrientation[2], DS3D_DEFERRED);
    // The caller gives a linear volume from 0 to 1, which is converted like any other: 0.5 becomes
    // -602.
    if (outsideVolume)
        b->SetConeOutsideVolume(ds_VolumeToDb(*outsideVolume), DS3D_DEFERRED);
}

// The status callback for ds_ChooseVoice: 1 playing, 0 stopped, -1 when there is no buffer or the
// query fails. It needs no user pointer because it reads s_voices directly.
i32 voiceStatus(void *, u32 voice)
{
    DWORD status = 0;
    if (!s_voices[voice].buffer || s_voices[voice].buffer->GetStatus(&status) != DS_OK)
        return -1;
    return (status & DSBSTATUS_PLAYING) ? 1 : 0;
}

i32 ORQ_CALL ds_FindFreeVoice(SoundSample *sample)
{
    // The choice works on a plain copy of the entries, so the rule itself needs no DirectSound
    // types. Only the first n views are filled, and n is passed along as the count.
    DsVoiceView views[AUDIO_MAX_VOICES];
    const u32 n = voiceLimit();
    for (u32 i = 0; i < n; i++) {
        views[i].hasBuffer = s_voices[i].buffer != nullptr;
        views[i].streamOwned = (s_voices[i].flags & VOICE_STREAM) != 0;
        views[i].sample = s_voices[i].sample;
    }
    return ds_ChooseVoice(views, n, sample, voiceStatus, nullptr);
}

void ORQ_CALL ds_StopAll(i32)
{
    const u32 n = voiceLimit();
    for (u32 i = 0; i < n; i++) {
        // Streams keep playing state and voice here; ds_StreamClose is what ends them.
        if (!(s_voices[i].flags & VOICE_STREAM))
            releaseVoice(s_voices[i]);
    }
    // Compact joins the free sound memory into one block, so it comes after the releases.
    if (s_ds)
        s_ds->Compact();
    if (s_primary) {
        ds_Pause();
        ds_Resume();
    }
}

void ORQ_CALL ds_ReleaseSampleVoices(SoundSample *sample)
{
    const u32 n = voiceLimit();
    for (u32 i = 0; i < n; i++) {
        DsVoice &v = s_voices[i];
        // Entries hold a bare pointer to the sample, so this has to run before the sample itself
        // goes away.
        if (v.sample == sample && !(v.flags & VOICE_STREAM))
            releaseVoice(v);
    }
}

SoundSample *ORQ_CALL ds_GetVoiceSample(i32 voice)
{
    if (voice < 0 || voice >= AUDIO_MAX_VOICES)
        return nullptr;
    return s_voices[voice].sample;
}

void ORQ_CALL ds_StreamClose(i32 h)
{
    DsStream *s = openStream(h);
    if (!s)
        return;
    if (s->voice >= 0 && s->voice < AUDIO_MAX_VOICES) {
        // releaseVoice stops and frees the ring, after which the voice can be chosen for samples
        // again.
        DsVoice &v = s_voices[s->voice];
        v.flags &= ~VOICE_STREAM;
        if (v.buffer)
            v.buffer->SetVolume(-10000);
        releaseVoice(v);
    }
    s->flags &= ~(u32)STREAM_OPEN;
}

i32 ORQ_CALL ds_StreamOpen(u16 flags, i32 rate, u32 bytes)
{
    // The search starts at 1, since 0 is the failure result.
    i32 h = 1;
    while (h < AUDIO_MAX_STREAMS && (s_streams[h].flags & STREAM_OPEN))
        h++;
    if (h >= AUDIO_MAX_STREAMS || !s_ds)
        return 0;
    DsStream &s = s_streams[h];
    memset(&s, 0, sizeof s);
    s.volume = 1.0f;
    s.priority = 255;
    s.sampleFlags = flags;
    s.rate = (u32)rate;
    s.size = bytes;
    // A null sample makes the search skip voices that hold a sample buffer, so opening a stream
    // does not cut off a sample.
    s.voice = ds_FindFreeVoice(nullptr);
    if (s.voice < 0)
        return 0;
    DsVoice &v = s_voices[s.voice];
    // Has to come before the flag is set, because releaseVoice clears the flags.
    releaseVoice(v);
    v.flags |= VOICE_STREAM;
    v.buffer = createBuffer(bitsOf(flags), channelsOf(flags), bytes, (u32)rate, k_plainCaps);
    if (!v.buffer) {
        v.flags = 0;
        return 0;
    }
    // Set last, so that each failure above leaves the entry free for the next ds_StreamOpen.
    s.flags |= STREAM_OPEN;
    return h;
}

i32 ORQ_CALL ds_StreamGetVoice(i32 h)
{
    DsStream *s = openStream(h);
    return s ? s->voice : -1;
}

i32 ORQ_CALL ds_StreamGetPosition(i32 h)
{
    DsStream *s = openStream(h);
    if (!s || !ds_IsVoicePlaying(s->voice))
        return -1;
    // Counted in bytes since ds_StreamPlay, and only as recent as the last ds_StreamPoll, which
    // does the adding.
    return (i32)s->total;
}

i32 ORQ_CALL ds_StreamPoll(i32 h)
{
    DsStream *s = openStream(h);
    DsVoice *v = s ? voiceWithBuffer(s->voice) : nullptr;
    if (!v)
        return -1;
    // After ds_StreamPlay nothing has been written yet, so the first block is wanted at once.
    if (s->countdown != 0)
        return 1;
    DWORD play = 0, write = 0;
    if (v->buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return -1;
    // The distance is measured around the ring, so a full turn between two polls can't be seen:
    // the caller must poll more often than the ring goes round.
    const u32 delta = ds_CursorDelta(s->lastCursor, write, s->size);
    s->consumed += delta;
    s->total += delta;
    s->lastCursor = write;
    // The result 1 asks for more data. With 4096 bytes queued and 4500 consumed, 404 stay in
    // consumed and count against the next block, so late polls do not add up to drift.
    if (s->consumed >= s->queued || s->queued == 0) {
        s->consumed -= s->queued < s->consumed ? s->queued : s->consumed;
        s->queued = 0;
        return 1;
    }
    return -1;
}

void ORQ_CALL ds_StreamSetVolume(i32 h, f32 volume)
{
    if (h < 1 || h >= AUDIO_MAX_STREAMS)
        return;
    // Remembered because ds_StreamPlay sets the buffer's volume again from this field.
    s_streams[h].volume = volume;
    if (DsStream *s = openStream(h))
        ds_SetVoiceVolume(s->voice, volume);
}

void ORQ_CALL ds_StreamSetFrequency(i32 h, i32 hz)
{
    if (DsStream *s = openStream(h))
        ds_SetVoiceFrequency(s->voice, hz);
}

void ORQ_CALL ds_StreamSetPan(i32 h, f32 pan)
{
    if (DsStream *s = openStream(h))
        ds_SetVoicePan(s->voice, pan);
}

i32 ORQ_CALL ds_StreamWrite(i32 h, const void *data, u32 bytes)
{
    DsStream *s = openStream(h);
    DsVoice *v = s ? voiceWithBuffer(s->voice) : nullptr;
    if (!v)
        return -1;
    // The ring holds at most its size; more would overwrite itself.
    if (bytes > s->size)
        bytes = s->size;
    u32 first, second;
    // With a ring of 8192 bytes, an offset of 6144 and 4096 bytes to write, 2048 go to the end of
    // the ring and 2048 to its start.
    ds_SplitWrite(s->writeOffset, bytes, s->size, &first, &second);
    void *p1, *p2;
    DWORD n1, n2;
    // A failed lock returns before any counter moves, so the same block can be offered again.
    if (!lockBuffer(v->buffer, s->writeOffset, bytes, &p1, &n1, &p2, &n2))
        return 0;
    // Each copy takes the smaller of the locked region and the computed part, so it stays inside
    // both.
    memcpy(p1, data, n1 < first ? n1 : first);
    if (p2 && n2)
        memcpy(p2, (const u8 *)data + first, n2 < second ? n2 : second);
    v->buffer->Unlock(p1, n1, p2, n2);
    s->lastData = data;
    s->queued += bytes;
    s->writeOffset += bytes;
    // One subtraction is enough: the offset was below the ring size and bytes is at most the ring
    // size. In the example above 10240 becomes 2048.
    if (s->writeOffset >= s->size)
        s->writeOffset -= s->size;
    // The first write after ds_StreamPlay went to offset 0 while the ring was already running, so
    // the cursor is put back to the start of that data and the counting begins there.
    if (s->countdown != 0) {
        s->countdown--;
        if (s->countdown == 0) {
            v->buffer->SetCurrentPosition(0);
            s->lastCursor = 0;
        }
    }
    return s->countdown;
}

i32 ORQ_CALL ds_StreamPlay(i32 h)
{
    DsStream *s = openStream(h);
    DsVoice *v = s ? voiceWithBuffer(s->voice) : nullptr;
    if (!v)
        return -1;
    IDirectSoundBuffer *b = v->buffer;
    b->SetCurrentPosition(0);
    b->SetPan(0);
    b->SetFrequency(s->rate);
    b->SetVolume(ds_VolumeToDb(s->volume));
    if (b->Play(0, 0, DSBPLAY_LOOPING) != DS_OK)
        return -1;
    // Reset only once Play has worked; a failed start leaves the old counters in place.
    s->writeOffset = s->lastCursor = s->consumed = s->total = s->queued = 0;
    // Makes ds_StreamPoll ask for the first block and the first ds_StreamWrite rewind the buffer.
    s->countdown = 1;
    return 0;
}

void ORQ_CALL ds_StreamStop(i32 h)
{
    DsStream *s = openStream(h);
    // The stream stays open and keeps its voice, so ds_StreamPlay can start it again from an empty
    // count.
    if (DsVoice *v = s ? voiceWithBuffer(s->voice) : nullptr)
        v->buffer->Stop();
}

// Nothing to do ahead of time: ds_PrepareVoice creates and fills the buffer when the sample is
// first played.
i32 ORQ_CALL ds_PrepareSample(i32, SoundSample *) { return 0; }

void ORQ_CALL ds_ReleaseSample(SoundSample *sample)
{
    if (!sample)
        return;
    // The data came from the context's current memory interface (the
    // sample loaders'); it goes back there.
    if (!(sample->flags & SOUND_KEEP_DATA) && sample->data && s_context)
        s_context->memory->Free(sample->data);
    sample->data = nullptr;
}

// The initialiser goes by position, so its entries must follow the field order of AudioDriver
// exactly. ds_Open rewrites the name and the device list.
AudioDriver s_driver = {
    nullptr,
    ds_Open,
    ds_Close,
    ds_SetMasterVolume,
    ds_Resume,
    ds_Pause,
    ds_Reserved5,
    ds_Commit3D,
    ds_SetListener,
    ds_SetVoiceCount,
    ds_PlayVoice,
    ds_StopVoice,
    ds_SetVoiceVolume,
    ds_SetVoicePan,
    ds_SetVoiceFrequency,
    nullptr,
    ds_IsVoicePlaying,
    ds_GetVoicePosition,
    ds_SetVoice3D,
    ds_ReturnZero,
    ds_FindFreeVoice,
    ds_StopAll,
    ds_ReleaseSampleVoices,
    ds_GetVoiceSample,
    ds_StreamClose,
    ds_StreamOpen,
    ds_StreamGetVoice,
    ds_StreamGetPosition,
    ds_StreamPoll,
    ds_StreamSetVolume,
    ds_StreamSetFrequency,
    ds_StreamSetPan,
    ds_StreamWrite,
    ds_StreamPlay,
    ds_StreamStop,
    ds_PrepareSample,
    ds_ReleaseSample,
    "DirectSound 8",
    0,
    0,
    nullptr,
};

// Device enumeration: counting, copying descriptions, or finding one entry.
struct Enumeration {
    u32 count;    // entries seen
    char **list;  // null: count only
    u32 capacity; // entries the list can take
    u32 wanted;   // entry index looked for
    GUID guid;
    bool found;
    char description[96];
};

// Called by DirectSound once for each device, with an Enumeration as the user pointer; returning
// FALSE ends the enumeration. A null description is treated as empty text.
BOOL CALLBACK enumerateDevice(LPGUID guid, LPCSTR description, LPCSTR, LPVOID user)
{
    Enumeration *e = (Enumeration *)user;
    const char *text = description ? description : "";
    if (e->list && e->count < e->capacity) {
        const size_t n = strlen(text);
        char *copy = (char *)malloc(n + 1);
        // When memory runs out the slot stays null but is still counted; buildDeviceList removes
        // the gap.
        if (copy) {
            memcpy(copy, text, n + 1);
            e->list[e->count] = copy;
        }
    }
    if (!e->list && e->count == e->wanted) {
        e->found = true;
        if (guid)
            e->guid = *guid;
        else
            memset(&e->guid, 0, sizeof e->guid);
        snprintf(e->description, sizeof e->description, "%s", text);
    }
    e->count++;
    // A list stops at its capacity: the second enumeration may find more.
    return !(e->list && e->count >= e->capacity);
}

void freeDeviceList(void)
{
    if (!s_driver.devices)
        return;
    // The list ends at its first null entry, so a gap inside it would leak the strings behind it.
    for (char **p = s_driver.devices; *p; p++)
        free(*p);
    free(s_driver.devices);
    s_driver.devices = nullptr;
}

void buildDeviceList(void)
{
    freeDeviceList();
    Enumeration counting = {};
    // An index no device reaches, so this pass only counts.
    counting.wanted = 0xFFFFFFFF;
    DirectSoundEnumerateA(enumerateDevice, &counting);
    // One entry more than the count holds the closing null, and the zeroed memory lets failed
    // copies show up as null.
    char **list = (char **)calloc(counting.count + 1, sizeof(char *));
    if (!list)
        return;
    Enumeration copying = {};
    copying.list = list;
    copying.capacity = counting.count;
    if (counting.count)
        DirectSoundEnumerateA(enumerateDevice, &copying);
    // Entries that failed to copy leave holes: close the list up.
    u32 k = 0;
    // A list of A, null, C becomes A, C, null. k never passes i, so no entry is overwritten before
    // it has been read.
    for (u32 i = 0; i < counting.count; i++)
        if (list[i])
            list[k++] = list[i];
    list[k] = nullptr;
    s_driver.devices = list;
}

// Tries one format on the primary buffer, which must exist by now. s_format keeps the values even
// when they are refused, until the next try replaces them.
bool acceptFormat(void *, const DsFormat &f)
{
    s_format.wFormatTag = WAVE_FORMAT_PCM;
    s_format.nChannels = (WORD)f.channels;
    s_format.nSamplesPerSec = f.rate;
    s_format.wBitsPerSample = (WORD)f.bits;
    s_format.nBlockAlign = (WORD)(f.channels * f.bits / 8);
    s_format.nAvgBytesPerSec = f.rate * s_format.nBlockAlign;
    s_format.cbSize = 0;
    return s_primary->SetFormat(&s_format) == DS_OK;
}

i32 ORQ_CALL ds_Open(OrqWindow window)
{
    buildDeviceList();
    snprintf(s_driver.name, sizeof s_driver.name, "%s", k_baseName);

    const u32 number = s_state ? s_state->deviceNumber : 0;
    if (number != 0) {
        Enumeration finding = {};
        finding.wanted = number;
        DirectSoundEnumerateA(enumerateDevice, &finding);
        // A number beyond the list opens the default device.
        if (finding.found) {
            snprintf(s_driver.name, sizeof s_driver.name, "%s/%s", k_baseName, finding.description);
            if (DirectSoundCreate8(&finding.guid, &s_ds, nullptr) != DS_OK)
                s_ds = nullptr;
        }
    }
    // Reached with s_ds still null when number 0 was asked for, the number was not found or that
    // device could not be created; all three get the default device.
    if (!s_ds && DirectSoundCreate8(nullptr, &s_ds, nullptr) != DS_OK)
        s_ds = nullptr;
    if (!s_ds)
        return AUDIO_OPEN_NO_DEVICE;
    // Setting the primary format and compacting sound memory both need a cooperative level above
    // the normal one.
    if (s_ds->SetCooperativeLevel((HWND)window, DSSCL_EXCLUSIVE) != DS_OK)
        return AUDIO_OPEN_COOPERATIVE;

    const u32 flags = s_driver.flags;
    DSBUFFERDESC desc = {};
    desc.dwSize = 36;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    if (flags & AUDIO_GLOBAL_FOCUS)
        desc.dwFlags |= DSBCAPS_GLOBALFOCUS;
    if (flags & AUDIO_3D) {
        desc.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
        // With several of these flags set, the first one tested decides; with none, the GUID stays
        // zero and DirectSound uses its default algorithm.
        if (flags & AUDIO_3D_HRTF_FULL)
            desc.guid3DAlgorithm = DS3DALG_HRTF_FULL;
        else if (flags & AUDIO_3D_HRTF_LIGHT)
            desc.guid3DAlgorithm = DS3DALG_HRTF_LIGHT;
        else if (flags & AUDIO_3D_NO_VIRTUAL)
            desc.guid3DAlgorithm = DS3DALG_NO_VIRTUALIZATION;
    }
    // A primary buffer must be described without size or format, so both stay zero here and the
    // format follows through SetFormat.
    if (s_ds->CreateSoundBuffer(&desc, &s_primary, nullptr) != DS_OK) {
        s_primary = nullptr;
        return AUDIO_OPEN_NO_PRIMARY;
    }
    DsFormat wanted;
    wanted.rate = (s_state && s_state->mixingRate) ? s_state->mixingRate : 44100;
    wanted.bits = (flags & AUDIO_PRIMARY_16BIT) ? 16 : 8;
    wanted.channels = (flags & AUDIO_PRIMARY_STEREO) ? 2 : 1;
    // If the wanted format is refused, the probe table is tried from the best format down. Opening
    // goes on whatever the outcome.
    if (!acceptFormat(nullptr, wanted)) {
        DsFormat kept;
        ds_FallBackFormat(acceptFormat, nullptr, &kept);
    }
    if (flags & AUDIO_3D) {
        // The listener can be had only from a primary buffer created with DSBCAPS_CTRL3D. Doing
        // without it is not an error: ds_SetListener and ds_Commit3D then do nothing.
        if (s_primary->QueryInterface(IID_IDirectSound3DListener, (void **)&s_listener) == DS_OK && s_listener)
            s_listener->SetAllParameters(&k_listenerDefaults, DS3D_IMMEDIATE);
        else
            s_listener = nullptr;
    }
    return AUDIO_OPEN_OK;
}

void ORQ_CALL ds_Close(void)
{
    s_driver.StopAll(0);
    for (i32 h = 1; h < AUDIO_MAX_STREAMS; h++)
        ds_StreamClose(h);
    // Covers the whole table, including voices above the current voice count that ds_StopAll does
    // not visit.
    for (DsVoice &v : s_voices)
        releaseVoice(v);
    if (s_primary) {
        DWORD status = 0;
        s_primary->GetStatus(&status);
        // ds_StopAll has just restarted the primary buffer, so it has to be stopped here.
        if (status & DSBSTATUS_PLAYING)
            s_primary->Stop();
    }
    // The listener and primary buffer are released before the device object that made them.
    if (s_listener)
        s_listener->Release();
    if (s_primary)
        s_primary->Release();
    if (s_ds)
        s_ds->Release();
    s_listener = nullptr;
    s_primary = nullptr;
    s_ds = nullptr;
    memset(&s_format, 0, sizeof s_format);
    freeDeviceList();
}

} // namespace

i32 ORQ_CALL ds_ReturnZero(void) { return 0; }

ORQ_EXPORT i32 ORQ_CALL ORQA_GetVersion(void) { return AUDIO_INTERFACE_VERSION; }

// Has to run before ds_Open, which reads s_state. With a null context ds_Open falls back to the
// default device and 44100 Hz, while voiceLimit stays at 0. The CD and MIDI drivers are attached
// to the same context on the way.
ORQ_EXPORT AudioDriver *ORQ_CALL ORQA_GetDriver(SystemContext *context)
{
    s_context = context;
    s_state = context ? context->audio : nullptr;
    if (s_state)
        s_state->driver = &s_driver;
    ORQA_GetCDADriver(context);
    ORQA_GetMidiDriver(context);
    return &s_driver;
}
