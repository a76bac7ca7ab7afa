// Portable rules of the DirectSound driver.
#include "ds_rules.h"

#include <math.h>

// Holds the driver's arithmetic and choices without calling DirectSound itself: level conversion,
// primary formats to try, the choice of a voice and positions in a stream's ring. Levels come out
// in hundredths of a decibel, so a volume of 0.5 gives 2000 * log10(0.5), cut to -602.
i32 ds_VolumeToDb(f32 volume)
{
    if (volume <= 0.0f)
        return -10000;
    if (volume >= 1.0f)
        return 0;
    return (i32)(2000.0 * log10((double)volume));
}

// The sign names the side and the size is the other side's attenuation: 0.5 gives 602, -0.5 gives
// -602, and 1 gives 10000.
i32 ds_PanToDb(f32 pan, bool swap)
{
    if (swap)
        pan = -pan;
    const f32 q = pan + 1.0f;
    if (q > 1.0f)
        return -ds_VolumeToDb(2.0f - q);
    if (q < 1.0f)
        return ds_VolumeToDb(q);
    return 0;
}

DsFormat ds_ProbeFormat(u32 index)
{
    // Codes: rate class x 1000 + channels x 100 + bits.
    static const u32 k_codes[DS_FORMAT_PROBES] = {44216, 44116, 44208, 44108, 22216, 22116, 22208, 22108,
                                                  11216, 11116, 11208, 11108, 8216,  8116,  8208,  8108};
    const u32 code = k_codes[index % DS_FORMAT_PROBES];
    DsFormat f;
    // 44216 gives 44216 / 11000 = 4, and 4 * 11025 = 44100 Hz, with 2 channels and 16 bits. 8000
    // is no multiple of 11025 and needs its own case.
    f.rate = code / 1000 == 8 ? 8000 : (code / 11000) * 11025;
    f.channels = (code / 100) % 10;
    f.bits = code % 100;
    return f;
}

i32 ds_FallBackFormat(DsAcceptFormatFn accept, void *user, DsFormat *kept)
{
    for (u32 i = 0; i < DS_FORMAT_PROBES; i++) {
        const DsFormat f = ds_ProbeFormat(i);
        *kept = f;
        if (accept(user, f)) {
            accept(user, f);
            return (i32)i;
        }
    }
    return -1;
}

i32 ds_ChooseVoice(const DsVoiceView *voices, u32 count, const SoundSample *sample, DsVoiceStatusFn status, void *user)
{
    if (count > AUDIO_MAX_VOICES)
        count = AUDIO_MAX_VOICES;
    i32 stoppedSame = -1, idle = -1, lowerPriority = -1, empty = -1;
    for (u32 i = 0; i < count; i++) {
        const DsVoiceView &v = voices[i];
        if (v.streamOwned)
            continue;
        if (!v.hasBuffer) {
            // Voice 0 is never taken as idle, and later voices replace earlier ones, so the
            // highest index wins.
            if (i > 0)
                idle = (i32)i;
            if (!v.sample && empty < 0)
                empty = (i32)i;
            continue;
        }
        const i32 st = sample ? status(user, i) : -1;
        if (st < 0) {
            if (!v.sample && empty < 0)
                empty = (i32)i;
            continue;
        }
        if (st == 0) {
            if (v.sample == sample)
                stoppedSame = (i32)i;
            if (i > 0)
                idle = (i32)i;
        } else if (v.sample && v.sample->priority <= sample->priority) {
            lowerPriority = (i32)i;
        }
    }
    // A stopped voice with the same sample comes first, as its buffer can be reused; a playing
    // voice is cut off only when nothing is idle.
    if (stoppedSame >= 0)
        return stoppedSame;
    if (idle >= 0)
        return idle;
    if (lowerPriority >= 0)
        return lowerPriority;
    return empty;
}

// From 7000 to 1000 in a ring of 8192 the cursor moved 1000 + 8192 - 7000 = 2192 bytes.
u32 ds_CursorDelta(u32 last, u32 now, u32 size) { return now >= last ? now - last : now + size - last; }

void ds_SplitWrite(u32 offset, u32 bytes, u32 size, u32 *first, u32 *second)
{
    const u32 toEnd = offset < size ? size - offset : 0;
    *first = bytes < toEnd ? bytes : toEnd;
    *second = bytes - *first;
}
