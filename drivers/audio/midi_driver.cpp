// The MIDI driver: the 11 slots of the MidiDriver record as MCI command
// strings on a sequencer device opened under the alias MUSIC.
#include "sonvi.h"

#include "system_context.h"

#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>
#include <string.h>

namespace {

SystemContext *s_context;
HWND s_notify;

bool command(const char *text, bool notify)
{
    return mciSendStringA(text, nullptr, 0, notify ? s_notify : nullptr) == 0;
}

i32 ORQ_CALL midi_SetNotifyWindow(OrqWindow window)
{
    s_notify = (HWND)window;
    return 1;
}

i32 ORQ_CALL midi_Nop(void) { return 0; }

// The path goes into the command in quotes, so that spaces and words in it
// stay part of the file name; a path that does not fit the command buffer,
// or that holds a quote of its own, is refused.
i32 ORQ_CALL midi_LoadSong(const char *path)
{
    command("close all", false);
    if (!path || strchr(path, '"'))
        return 0;
    char text[260];
    const int n = snprintf(text, sizeof text, "open \"%s\" type sequencer alias MUSIC", path);
    if (n < 0 || n >= (int)sizeof text)
        return 0;
    return command(text, false) ? 1 : 0;
}

i32 ORQ_CALL midi_Play(void)
{
    command("play MUSIC from 0 notify", true);
    return 0;
}

i32 ORQ_CALL midi_Stop(void)
{
    command("stop MUSIC", false);
    return 0;
}

i32 ORQ_CALL midi_Resume(void) { return command("play MUSIC notify", true) ? 1 : 0; }

i32 ORQ_CALL midi_Pause(void) { return command("stop MUSIC", false) ? 1 : 0; }

i32 ORQ_CALL midi_Unload(void)
{
    command("close all", false);
    return 0;
}

MidiDriver s_record = {
    midi_SetNotifyWindow, midi_Nop,   ds_ReturnZero, ds_ReturnZero, midi_Nop, midi_LoadSong, midi_Play, midi_Stop,
    midi_Resume,          midi_Pause, midi_Unload,   "MCI Player",
};

} // namespace

ORQ_EXPORT MidiDriver *ORQ_CALL ORQA_GetMidiDriver(SystemContext *context)
{
    s_context = context;
    if (context && context->audio)
        context->audio->midi = &s_record;
    return &s_record;
}
