// The DirectSound driver's rules that need no DirectSound: the volume and
// pan scales, the primary format fall-back order, the voice choice of
// FindFreeVoice and the stream cursor arithmetic. Kept apart so that they
// build and are tested natively too.
#ifndef SONVI_DS_RULES_H
#define SONVI_DS_RULES_H

#include "audio.h"

// Volume 0..1 to hundredths of a decibel: <= 0 gives -10000, >= 1 gives 0.
i32 ds_VolumeToDb(f32 volume);
// Pan -1 (left) .. 1 (right) to hundredths of a decibel, negated first
// when swap is set: left pans negative, right pans positive.
i32 ds_PanToDb(f32 pan, bool swap);

// One primary-buffer format.
struct DsFormat {
    u32 rate;     // Hz
    u32 channels; // 1 or 2
    u32 bits;     // 8 or 16
};
// The 16 formats the primary buffer falls back through, in order.
enum { DS_FORMAT_PROBES = 16 };
DsFormat ds_ProbeFormat(u32 index);
// Tries the 16 formats in turn with accept (true: the format was set);
// the first accepted is set once more and kept. Returns its index and
// stores it in *kept, or -1 with *kept the last format tried.
typedef bool (*DsAcceptFormatFn)(void *user, const DsFormat &format);
i32 ds_FallBackFormat(DsAcceptFormatFn accept, void *user, DsFormat *kept);

// What FindFreeVoice needs to know of a voice.
struct DsVoiceView {
    bool hasBuffer;
    bool streamOwned;
    const SoundSample *sample;
};
// Status of a voice's buffer: 1 playing, 0 not playing, -1 unreadable.
typedef i32 (*DsVoiceStatusFn)(void *user, u32 voice);
// The voice for a sample (or for no sample) among the first count voices,
// by the four rules in order: a stopped voice holding this sample (last);
// a voice above 0 without a buffer or not playing (last); a playing voice
// whose sample's priority is at most the sample's (last); a voice without
// a sample (first). -1 when none applies. Without a sample no status is read.
i32 ds_ChooseVoice(const DsVoiceView *voices, u32 count, const SoundSample *sample, DsVoiceStatusFn status, void *user);

// Bytes the cursor moved from last to now in a ring of size bytes.
u32 ds_CursorDelta(u32 last, u32 now, u32 size);
// A write of bytes at offset into a ring of size bytes: the part up to the
// end and the part from the start.
void ds_SplitWrite(u32 offset, u32 bytes, u32 size, u32 *first, u32 *second);

#endif
