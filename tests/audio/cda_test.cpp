// The CD-audio driver's 13 slots on a scripted MCI: every command, aux call
// and clock reading the driver makes is recorded, and the script answers
// them (this Wine has no CD drive, so the real device never opens).
#include "audio.h"
#include "cda_mci.h"
#include "sonvi.h"
#include "system_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the Windows multimedia calls behind the CD driver, so its behaviour can be checked
// without a drive. SetUp renews the script and hands the driver a table of the scripted functions
// before asking for its record. A test then sets answers in g_script, calls a driver slot, and
// compares both the slot's result and the recorded traffic. The script and its records are one
// shared global, so a test clears the calls or volumes before checking a later step on its own.
struct Call {
    UINT message;
    DWORD_PTR flags;
    // Both stay 0 for other messages. They are copied whatever the flags say, so `to` means
    // something only when MCI_TO is set.
    DWORD from, to; // MCI_PLAY parameters
    DWORD item;     // MCI_STATUS item
};

struct Script {
    MCIERROR openError = 0;
    MCIDEVICEID device = 42;
    DWORD tracks = 5;
    DWORD mode = MCI_MODE_STOP;
    DWORD currentTrack = 3;
    // In TMSF form the lowest byte is the track: 0x03 is track 3, then 0x15 is minute 21, 0x02
    // second 2 and 0x00 frame 0.
    DWORD position = 0x00021503;
    MCIERROR statusError = 0;
    MCIERROR setError = 0;
    MCIERROR playError = 0;
    MCIERROR stopError = 0;
    // The answer to messages without an error field of their own, such as pause, close and the
    // door commands.
    MCIERROR generalResult = 0;
    // Two CD entries, at 1 and 2, let a test tell whether the driver picks the first or the last
    // match.
    std::vector<WORD> auxTech = {AUXCAPS_AUXIN, AUXCAPS_CDAUDIO, AUXCAPS_CDAUDIO, AUXCAPS_AUXIN};
    std::vector<Call> calls;
    std::vector<std::pair<UINT, DWORD>> volumes;
    clock_t now = 1000;
    int clockReads = 0;
} g_script;

// Answers one MCI command from the script and records it. The result starts as generalResult, and
// status, time format, play and stop replace it with their own error field, so a test can make one
// kind of command fail while the others succeed.
MCIERROR WINAPI scriptedSend(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params)
{
    Call c = {message, flags, 0, 0, 0};
    Script &s = g_script;
    MCIERROR result = s.generalResult;
    switch (message) {
    case MCI_OPEN: {
        auto *p = (MCI_OPEN_PARMSA *)params;
        EXPECT_STREQ(p->lpstrDeviceType, "cdaudio");
        EXPECT_EQ(device, 0u);
        if (s.openError) {
            // A failed open returns early, so it must be recorded here. The device id is left
            // unwritten, as there is no device to name.
            s.calls.push_back(c);
            return s.openError;
        }
        p->wDeviceID = s.device;
        break;
    }
    case MCI_STATUS: {
        auto *p = (MCI_STATUS_PARMS *)params;
        c.item = p->dwItem;
        result = s.statusError;
        // On an error dwReturn is not filled in, so the driver has to go by the result and not by
        // the value.
        if (!result) {
            switch (p->dwItem) {
            case MCI_STATUS_NUMBER_OF_TRACKS: p->dwReturn = s.tracks; break;
            case MCI_STATUS_MODE: p->dwReturn = s.mode; break;
            case MCI_STATUS_CURRENT_TRACK: p->dwReturn = s.currentTrack; break;
            case MCI_STATUS_POSITION: p->dwReturn = s.position; break;
            }
        }
        break;
    }
    case MCI_SET: {
        auto *p = (MCI_SET_PARMS *)params;
        // Door commands also arrive as MCI_SET but without this flag. They skip the format check
        // and keep generalResult.
        if (flags & MCI_SET_TIME_FORMAT) {
            EXPECT_EQ(p->dwTimeFormat, (DWORD)MCI_FORMAT_TMSF);
            result = s.setError;
        }
        break;
    }
    case MCI_PLAY: {
        // The block is read even when the flags are 0, so Resume too must pass a valid one.
        auto *p = (MCI_PLAY_PARMS *)params;
        c.from = p->dwFrom;
        c.to = p->dwTo;
        result = s.playError;
        break;
    }
    case MCI_STOP: result = s.stopError; break;
    }
    // The tests pass 0 as the slot's device argument while the script expects 42, so this holds
    // the driver to the id it got from the open.
    if (message != MCI_OPEN) {
        EXPECT_EQ(device, s.device);
    }
    s.calls.push_back(c);
    return result;
}

UINT WINAPI scriptedAuxCount(void) { return (UINT)g_script.auxTech.size(); }

MMRESULT WINAPI scriptedAuxCaps(UINT_PTR device, LPAUXCAPSA caps, UINT)
{
    caps->wTechnology = g_script.auxTech[device];
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI scriptedAuxVolume(UINT device, DWORD volume)
{
    g_script.volumes.push_back({device, volume});
    // An unusual result, so a test can see that SetVolume hands back what the aux call returned.
    return 7;
}

clock_t scriptedClock(void)
{
    g_script.clockReads++;
    return g_script.now;
}

const CdMciTable k_scripted = {scriptedSend, scriptedAuxCount, scriptedAuxCaps, scriptedAuxVolume, scriptedClock};

class CdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = Script();
        cda_UseMci(&k_scripted);
        cd_ = ORQA_GetCDADriver(&g_sys);
    }
    // Takes the scripted table away again but does not close the device a test opened.
    void TearDown() override { cda_UseMci(nullptr); }

    // Reduces the record to message numbers in call order, so one comparison catches a missing,
    // extra or swapped command.
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> m;
        for (const Call &c : g_script.calls)
            m.push_back(c.message);
        return m;
    }

    CdAudioDriver *cd_ = nullptr;
};

// Runs first in this program: no device has been opened yet.
TEST_F(CdTest, WithoutADriveOpenFailsAndEverySlotIsNeutral)
{
    g_script.openError = 266;
    i32 device = -5;
    EXPECT_EQ(cd_->Open(&device), 0);
    // A failed open must leave the caller's variable as it was.
    EXPECT_EQ(device, -5);
    EXPECT_EQ(cd_->Close(0), 0);
    EXPECT_EQ(cd_->Reset(0), 1);
    EXPECT_EQ(cd_->GetStatus(0), CD_STATUS_OTHER);
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACKS), 0);
    EXPECT_EQ(cd_->PlayTrack(0, 1), 0);
    EXPECT_EQ(cd_->Stop(0), 0);
    EXPECT_EQ(cd_->Resume(0), 0);
    EXPECT_EQ(cd_->Update(0), 0);
    EXPECT_EQ(cd_->SetVolume(0, 1.0f, 1.0f), 0);
    EXPECT_EQ(Messages(), std::vector<UINT>{MCI_OPEN}) << "nothing but the failed open reached MCI";
    EXPECT_TRUE(g_script.volumes.empty());
}

TEST_F(CdTest, OpenResetsToTracksAndFindsTheCdAuxDevice)
{
    i32 device = 0;
    ASSERT_EQ(cd_->Open(&device), 1);
    EXPECT_EQ(device, 42);
    EXPECT_EQ(Messages(), (std::vector<UINT>{MCI_OPEN, MCI_STOP, MCI_SET, MCI_STATUS}));
    EXPECT_EQ(g_script.calls[0].flags, (DWORD_PTR)(MCI_OPEN_TYPE | MCI_WAIT));
    EXPECT_EQ(g_script.calls[2].flags, (DWORD_PTR)(MCI_SET_TIME_FORMAT | MCI_WAIT));
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACKS), 5);
    // The last of the CD aux devices takes the volume.
    EXPECT_EQ(cd_->SetVolume(0, 1.0f, 0.0f), 7);
    ASSERT_EQ(g_script.volumes.size(), 1u);
    EXPECT_EQ(g_script.volumes[0].first, 2u);
    EXPECT_EQ(g_script.volumes[0].second & 0xFFFF, 0xFF00u) << "left word";
    EXPECT_EQ(g_script.volumes[0].second >> 16, 0x00FFu) << "right word";

    // A failed time format leaves no tracks.
    g_script.setError = 5;
    EXPECT_EQ(cd_->Reset(0), 1);
    // The script would still report 5 tracks here, so the 0 shows that the count is remembered
    // from the reset and not asked for again.
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACKS), 0);
    g_script.setError = 0;
    EXPECT_EQ(cd_->Reset(0), 4);
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACKS), 5);
}

// Each level becomes a byte from 0 to 255 with the fraction dropped: 0.5 x 255 = 127.5 gives 0x7F.
// Out-of-range input is clamped first, so 2.5 and -1.0 give the same value as 1.0 and 0.0.
TEST_F(CdTest, VolumesAreClampedBeforeScaling)
{
    ASSERT_EQ(cd_->Open(nullptr), 1);
    struct V {
        f32 left, right;
        DWORD expected;
    } const cases[] = {
        {1.0f, 0.0f, 0x00FFFF00}, {2.5f, -1.0f, 0x00FFFF00}, {0.5f, 0.5f, 0x7F7F7F7F},
        {0.0f, 1.0f, 0xFF0000FF}, {1.0f, 1.0f, 0xFFFFFFFF},  {0.0f, 0.0f, 0x00000000},
    };
    for (const V &v : cases) {
        g_script.volumes.clear();
        cd_->SetVolume(0, v.left, v.right);
        ASSERT_EQ(g_script.volumes.size(), 1u);
        EXPECT_EQ(g_script.volumes[0].second, v.expected) << v.left << " " << v.right;
    }
}

TEST_F(CdTest, StatusAndInfoFromMci)
{
    ASSERT_EQ(cd_->Open(nullptr), 1);
    struct M {
        DWORD mode;
        i32 status;
    } const modes[] = {{MCI_MODE_STOP, 4},  {MCI_MODE_OPEN, 4}, {MCI_MODE_PLAY, 2},
                       {MCI_MODE_PAUSE, 3}, {MCI_MODE_SEEK, 1}, {MCI_MODE_NOT_READY, 1}};
    for (const M &m : modes) {
        g_script.mode = m.mode;
        EXPECT_EQ(cd_->GetStatus(0), m.status) << m.mode;
    }
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACK), 3);
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_POSITION), 0x00021503);
    EXPECT_EQ(cd_->GetInfo(0, 9), 0);
    // With a failing status query GetStatus gives 1, the same as for seeking or not ready, and the
    // queried values read 0.
    g_script.statusError = 1;
    EXPECT_EQ(cd_->GetStatus(0), 1);
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_TRACK), 0);
    EXPECT_EQ(cd_->GetInfo(0, CD_INFO_POSITION), 0);
}

TEST_F(CdTest, PlayTrackAndTheTransportSlots)
{
    ASSERT_EQ(cd_->Open(nullptr), 1);
    g_script.calls.clear();
    // With 5 tracks the valid range is 1 to 5. Anything else is refused before a command is sent.
    EXPECT_EQ(cd_->PlayTrack(0, 0), 0);
    EXPECT_EQ(cd_->PlayTrack(0, 6), 0);
    EXPECT_EQ(cd_->PlayTrack(0, -1), 0);
    EXPECT_TRUE(g_script.calls.empty());

    ASSERT_EQ(cd_->PlayTrack(0, 2), 1);
    ASSERT_EQ(g_script.calls.size(), 1u);
    EXPECT_EQ(g_script.calls[0].message, (UINT)MCI_PLAY);
    EXPECT_EQ(g_script.calls[0].flags, (DWORD_PTR)(MCI_FROM | MCI_TO));
    EXPECT_EQ(g_script.calls[0].from, MCI_MAKE_TMSF(2, 0, 0, 0));
    // The end is the start of the next track, so track 2 plays from 2:0:0:0 up to 3:0:0:0.
    EXPECT_EQ(g_script.calls[0].to, MCI_MAKE_TMSF(3, 0, 0, 0));
    // The last track plays to the end of the disc.
    ASSERT_EQ(cd_->PlayTrack(0, 5), 1);
    EXPECT_EQ(g_script.calls[1].flags, (DWORD_PTR)MCI_FROM);
    EXPECT_EQ(g_script.calls[1].from, MCI_MAKE_TMSF(5, 0, 0, 0));
    g_script.playError = 1;
    EXPECT_EQ(cd_->PlayTrack(0, 1), 0);
    g_script.playError = 0;

    g_script.calls.clear();
    // Pause, Eject and CloseDoor return the MCI result as it is, whereas Resume and Stop turn it
    // into 1 for success and 0 for failure.
    g_script.generalResult = 9;
    EXPECT_EQ(cd_->Pause(0), 9);
    EXPECT_EQ(cd_->Eject(0), 9);
    EXPECT_EQ(cd_->CloseDoor(0), 9);
    g_script.generalResult = 0;
    EXPECT_EQ(cd_->Resume(0), 1);
    EXPECT_EQ(cd_->Stop(0), 1);
    g_script.stopError = 3;
    EXPECT_EQ(cd_->Stop(0), 0);
    g_script.stopError = 0;
    ASSERT_EQ(g_script.calls.size(), 6u);
    EXPECT_EQ(g_script.calls[0].message, (UINT)MCI_PAUSE);
    EXPECT_EQ(g_script.calls[1].message, (UINT)MCI_SET);
    EXPECT_EQ(g_script.calls[1].flags, (DWORD_PTR)(MCI_SET_DOOR_OPEN | MCI_WAIT));
    EXPECT_EQ(g_script.calls[2].flags, (DWORD_PTR)(MCI_SET_DOOR_CLOSED | MCI_WAIT));
    EXPECT_EQ(g_script.calls[3].message, (UINT)MCI_PLAY);
    EXPECT_EQ(g_script.calls[3].flags, 0u) << "Resume plays on from where it is";

    g_script.calls.clear();
    g_script.generalResult = 0;
    EXPECT_EQ(cd_->Close(0), 0);
    // Close goes through the same stop, time format and track count commands as Open before it
    // releases the device.
    EXPECT_EQ(Messages(), (std::vector<UINT>{MCI_STOP, MCI_SET, MCI_STATUS, MCI_CLOSE}));
    EXPECT_EQ(g_script.calls.back().flags, (DWORD_PTR)MCI_WAIT);
}

// Update replays the remembered track once it has stopped, looking at the
// device at most once every 4000 clock ticks.
TEST_F(CdTest, UpdateLoopsTheLastTrackAtMostEvery4000Ticks)
{
    ASSERT_EQ(cd_->Open(nullptr), 1);
    ASSERT_EQ(cd_->PlayTrack(0, 4), 1);
    g_script.calls.clear();
    g_script.mode = MCI_MODE_STOP;
    g_script.now = 100000;
    cd_->Update(0);
    ASSERT_EQ(Messages(), (std::vector<UINT>{MCI_STATUS, MCI_PLAY}));
    EXPECT_EQ(g_script.calls[0].item, (DWORD)MCI_STATUS_MODE);
    // The replay has no end position although track 4 is not the last, unlike PlayTrack for the
    // same track.
    EXPECT_EQ(g_script.calls[1].flags, (DWORD_PTR)MCI_FROM);
    EXPECT_EQ(g_script.calls[1].from, MCI_MAKE_TMSF(4, 0, 0, 0));

    g_script.calls.clear();
    // The mode is still stopped, so an early look at the device would show up as a status and a
    // play command.
    g_script.now = 103999;
    cd_->Update(0);
    g_script.now = 104000;
    cd_->Update(0);
    EXPECT_TRUE(g_script.calls.empty()) << "checked once within 4000 ticks";
    // 104000 - 100000 is exactly 4000 and still too soon. The next look needs more than 4000
    // ticks, and 4001 is the first count that passes.
    g_script.now = 104001;
    g_script.mode = MCI_MODE_PLAY;
    cd_->Update(0);
    EXPECT_EQ(Messages(), std::vector<UINT>{MCI_STATUS}) << "a playing disc is left alone";
}

} // namespace
