// The interface sounds: four wave files loaded once per run and played on
// request through the audio plug-in; silent without an opened driver, in
// safe mode, or with the Sound setting off.
#ifndef HALCYRA_SOUND_H
#define HALCYRA_SOUND_H

#include "orq_types.h"

struct SoundSample;

// The sounds of app_PlaySound.
enum UiSound : u32 {
    UI_SOUND_MENU = 0,
    UI_SOUND_ERROR = 1,
    UI_SOUND_OPTION = 2,
    UI_SOUND_CLICK = 3,
    UI_SOUND_CLICK_ALT = 4, // the click's sample again
};

struct UiSounds {
    SoundSample *menu;
    SoundSample *option;
    SoundSample *error;
    SoundSample *click;
};

// Whether sounds can play: not in safe mode, and an audio driver is open.
bool sound_Available(void);
// Loads menu, option change, error and click (when sounds are available);
// a sample that cannot be allocated stays null.
void sound_Load(UiSounds *sounds);
// Plays a sound on a free voice; nothing when the Sound setting (soundOn)
// is off, sounds are not available or the kind is unknown.
void sound_Play(const UiSounds *sounds, bool soundOn, u32 kind);
// Frees the samples and their data; the fields become null.
void sound_Free(UiSounds *sounds);

#endif
