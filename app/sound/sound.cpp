// The interface sounds.
#include "sound.h"

#include "audio.h"
#include "audio_host.h"
#include "configure.h"
#include "orq_memory.h"
#include "system_context.h"

#include <string.h>

namespace {

// Null unless a driver is both installed and opened, since one that failed to open stays installed
// without the flag.
AudioDriver *sound_Driver(void)
{
    AudioState *state = g_sys.audio;
    return state && state->driver && (state->driver->flags & AUDIO_OPENED) ? state->driver : nullptr;
}

// A sample of the program's allocator, zeroed before it points at itself:
// zeroing after would clear the owner, and a sample without an owner never
// plays.
SoundSample *sound_LoadOne(const char *file)
{
    SoundSample *sample = (SoundSample *)mem_Alloc(sizeof(SoundSample));
    if (!sample)
        return nullptr;
    memset(sample, 0, sizeof *sample);
    sample->owner = sample;
    snd_LoadSample(sample, file);
    return sample;
}

} // namespace

bool sound_Available(void) { return !g_uiSoundsDisabled && sound_Driver() != nullptr; }

// When sounds are unavailable this returns without touching the fields, so the caller must hand in
// a zeroed UiSounds; otherwise sound_Free would follow stray pointers.
void sound_Load(UiSounds *sounds)
{
    if (!sound_Available())
        return;
    sounds->menu = sound_LoadOne("media/menu.wav");
    sounds->option = sound_LoadOne("media/option-change.wav");
    sounds->error = sound_LoadOne("media/error.wav");
    sounds->click = sound_LoadOne("media/click.wav");
}

void sound_Play(const UiSounds *sounds, bool soundOn, u32 kind)
{
    // The kind is unsigned, so this one upper bound keeps the index within the five entries below.
    if (!soundOn || !sound_Available() || kind > UI_SOUND_CLICK_ALT)
        return;
    // Ordered by UiSound, not by the fields of UiSounds: kind 1 is the error sound, though the
    // second field is option.
    SoundSample *const byKind[] = {sounds->menu, sounds->error, sounds->option, sounds->click, sounds->click};
    SoundSample *sample = byKind[kind] ? (SoundSample *)byKind[kind]->owner : nullptr;
    if (!sample)
        return;
    AudioDriver *driver = sound_Driver();
    sample->flags &= (u16)~SOUND_3D;
    const i32 voice = driver->FindFreeVoice(sample);
    // Without a free voice (-1) the driver itself turns the request down.
    driver->PlayVoice(voice, (i32)sample->rate, 1.0f, 0.0f, sample);
}

void sound_Free(UiSounds *sounds)
{
    SoundSample **const all[] = {&sounds->menu, &sounds->option, &sounds->error, &sounds->click};
    for (SoundSample **slot : all) {
        SoundSample *sample = *slot;
        if (!sample)
            continue;
        // While a sample is its own owner, both data tests read the same pointer, and the second
        // relies on snd_FreeSampleData having cleared it. The data must go before mem_Free
        // releases the block that points to them.
        SoundSample *owner = (SoundSample *)sample->owner;
        if (owner && owner->data)
            snd_FreeSampleData(owner);
        if (sample->data)
            snd_FreeSampleData(sample);
        mem_Free(sample);
        *slot = nullptr;
    }
}
