// The CD-audio driver: the 13 slots of the CdAudioDriver record on the MCI
// "cdaudio" device in tracks/minutes/seconds/frames time, with the volume
// set on the CD auxiliary device. Every system call goes through g_cdMci.
#include "cda_mci.h"
#include "sonvi.h"

#include "system_context.h"

#include <string.h>

namespace {

// Plays CD audio by turning each slot of a driver record into MCI commands for one device.
// cda_Open obtains the device id that the other slots test before they act, and cda_Reset sets the
// time format and reads the track count that bounds cda_PlayTrack. cda_PlayTrack leaves its
// parameters in s_play and its number in s_lastTrack, and cda_Update reads both when it finds the
// drive stopped. Volume takes another path, through the auxiliary device that cda_Open looked up.
clock_t realClock(void) { return clock(); }

const CdMciTable k_realMci = {mciSendCommandA, auxGetNumDevs, auxGetDevCapsA, auxSetVolume, realClock};

SystemContext *s_context;
MCIDEVICEID s_device;
bool s_opened;
i32 s_trackCount;
i32 s_lastTrack;
MCI_PLAY_PARMS s_play;
UINT s_auxDevice;
clock_t s_nextCheck;

MCIERROR send(UINT message, DWORD_PTR flags, void *params)
{
    return g_cdMci->sendCommand(s_device, message, flags, (DWORD_PTR)params);
}

// One MCI_STATUS item; false when the query failed.
bool status(DWORD item, DWORD_PTR *value)
{
    MCI_STATUS_PARMS p = {};
    p.dwItem = item;
    if (send(MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, &p) != 0)
        return false;
    *value = p.dwReturn;
    return true;
}

i32 ORQ_CALL cda_Reset(i32)
{
    if (!s_device)
        return 1;
    send(MCI_STOP, MCI_WAIT, nullptr);
    // Cleared before the query, so that a failed count leaves 0 and cda_PlayTrack refuses every
    // track number.
    s_trackCount = 0;
    MCI_SET_PARMS set = {};
    // cda_PlayTrack builds its positions with MCI_MAKE_TMSF, which the device reads correctly only
    // in this format.
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    if (send(MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, &set) != 0)
        return 1;
    DWORD_PTR tracks = 0;
    if (status(MCI_STATUS_NUMBER_OF_TRACKS, &tracks))
        s_trackCount = (i32)tracks;
    return 4;
}

i32 ORQ_CALL cda_Open(i32 *deviceOut)
{
    s_opened = false;
    MCI_OPEN_PARMSA open = {};
    open.lpstrDeviceType = "cdaudio";
    // No device id exists yet, so this goes to device 0 directly instead of through send.
    if (g_cdMci->sendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, (DWORD_PTR)&open) != 0)
        return 0;
    s_device = open.wDeviceID;
    if (deviceOut)
        *deviceOut = (i32)s_device;
    cda_Reset(0);
    const UINT n = g_cdMci->auxGetNumDevs();
    // The loop has no early exit: with several CD auxiliary devices the last one is kept.
    for (UINT i = 0; i < n; i++) {
        AUXCAPSA caps = {};
        if (g_cdMci->auxGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR && caps.wTechnology == AUXCAPS_CDAUDIO)
            s_auxDevice = i;
    }
    s_opened = true;
    return 1;
}

i32 ORQ_CALL cda_Close(i32)
{
    if (!s_device)
        return 0;
    cda_Reset(0);
    return (i32)send(MCI_CLOSE, MCI_WAIT, nullptr);
}

i32 ORQ_CALL cda_GetStatus(i32)
{
    DWORD_PTR mode = 0;
    if (!s_device || !status(MCI_STATUS_MODE, &mode))
        return CD_STATUS_OTHER;
    switch (mode) {
    // An open door counts as stopped; modes without a case of their own, such as seeking, come
    // back as CD_STATUS_OTHER.
    case MCI_MODE_STOP:
    case MCI_MODE_OPEN: return CD_STATUS_STOPPED;
    case MCI_MODE_PLAY: return CD_STATUS_PLAYING;
    case MCI_MODE_PAUSE: return CD_STATUS_PAUSED;
    default: return CD_STATUS_OTHER;
    }
}

i32 ORQ_CALL cda_GetInfo(i32, i32 what)
{
    if (!s_device)
        return 0;
    DWORD_PTR value = 0;
    switch (what) {
    case CD_INFO_TRACKS: return s_trackCount;
    case CD_INFO_TRACK: return status(MCI_STATUS_CURRENT_TRACK, &value) ? (i32)value : 0;
    case CD_INFO_POSITION: return status(MCI_STATUS_POSITION, &value) ? (i32)value : 0;
    default: return 0;
    }
}

i32 door(DWORD which)
{
    if (!s_device)
        return 0;
    MCI_SET_PARMS set = {};
    return (i32)send(MCI_SET, which | MCI_WAIT, &set);
}

i32 ORQ_CALL cda_Eject(i32) { return door(MCI_SET_DOOR_OPEN); }

i32 ORQ_CALL cda_CloseDoor(i32) { return door(MCI_SET_DOOR_CLOSED); }

// Volumes are clamped to 0..1 before scaling, so that a value out of range
// cannot spill into the other channel's byte.
i32 ORQ_CALL cda_SetVolume(i32, f32 left, f32 right)
{
    if (!s_device)
        return 0;
    auto scale = [](f32 v) -> DWORD {
        if (!(v > 0.0f))
            return 0;
        if (v > 1.0f)
            v = 1.0f;
        return (DWORD)(v * 255.0f);
    };
    // Each channel's word has its own level in the high byte and the other's in the low byte. Left
    // 1.0 and right 0.5 scale to 0xFF and 0x7F, the words are 0xFF7F and 0x7FFF, and the device
    // gets 0x7FFFFF7F.
    const DWORD l = scale(left), r = scale(right);
    const DWORD low = l << 8 | r, high = r << 8 | l;
    return (i32)g_cdMci->auxSetVolume(s_auxDevice, high << 16 | low);
}

i32 ORQ_CALL cda_Pause(i32)
{
    if (!s_device)
        return 0;
    MCI_GENERIC_PARMS p = {};
    // Returns the MCI error itself, so 0 is success here, while cda_Stop returns 1 for success.
    return (i32)send(MCI_PAUSE, 0, &p);
}

i32 ORQ_CALL cda_Resume(i32)
{
    if (!s_device)
        return 0;
    MCI_PLAY_PARMS p = {};
    // Without MCI_FROM the device goes on from its current position.
    send(MCI_PLAY, 0, &p);
    return 1;
}

i32 ORQ_CALL cda_Stop(i32)
{
    if (!s_device)
        return 0;
    MCI_GENERIC_PARMS p = {};
    return send(MCI_STOP, 0, &p) == 0 ? 1 : 0;
}

i32 ORQ_CALL cda_PlayTrack(i32, i32 track)
{
    if (!s_device || track <= 0 || track > s_trackCount)
        return 0;
    memset(&s_play, 0, sizeof s_play);
    // Track 3 of 10 plays from 3:00:00:00 to 4:00:00:00, that is, up to the start of track 4.
    s_play.dwFrom = MCI_MAKE_TMSF(track & 0xFF, 0, 0, 0);
    s_play.dwTo = MCI_MAKE_TMSF((track + 1) & 0xFF, 0, 0, 0);
    // The last track plays to the end of the disc.
    const DWORD flags = track < s_trackCount ? (MCI_FROM | MCI_TO) : MCI_FROM;
    if (send(MCI_PLAY, flags, &s_play) != 0)
        return 0;
    s_lastTrack = track;
    return 1;
}

i32 ORQ_CALL cda_Update(i32)
{
    if (!s_device)
        return 0;
    const clock_t now = g_cdMci->clock();
    // Limits the MCI query to one in 4000 clock ticks, however often the slot is called.
    if (now <= s_nextCheck)
        return 0;
    s_nextCheck = now + 4000;
    DWORD_PTR mode = 0;
    if (status(MCI_STATUS_MODE, &mode) && mode == MCI_MODE_STOP && s_lastTrack > 0)
        send(MCI_PLAY, MCI_FROM, &s_play);
    return 0;
}

CdAudioDriver s_record = {
    cda_Open,      cda_Close, cda_Reset,  cda_GetStatus, cda_GetInfo,   cda_Eject,  cda_CloseDoor,
    cda_SetVolume, cda_Pause, cda_Resume, cda_Stop,      cda_PlayTrack, cda_Update, {},
};

} // namespace

const CdMciTable *g_cdMci = &k_realMci;

void cda_UseMci(const CdMciTable *table) { g_cdMci = table ? table : &k_realMci; }

ORQ_EXPORT CdAudioDriver *ORQ_CALL ORQA_GetCDADriver(SystemContext *context)
{
    s_context = context;
    if (context && context->audio)
        context->audio->cd = &s_record;
    return &s_record;
}
