// The MIDI driver of sonvi_ds8.dll through the real MCI sequencer: a small
// .mid file written here is loaded, played, paused, resumed, stopped and
// unloaded through the record, and the device's state is read back with
// MCI's own status and seek commands.
#include "audio_host.h"
#include "render_loader.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <windows.h>
#include <mmsystem.h>

namespace {

// Format 0, one track, 96 ticks a quarter at 120 bpm: 24 quarter notes,
// twelve seconds of music.
Bytes tinyMidi()
{
    Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    for (int i = 0; i < 24; i++) {
        const u8 note = (u8)(60 + i % 12);
        track.insert(track.end(), {0x00, 0x90, note, 0x50, 0x60, 0x80, note, 0x00});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const u32 n = (u32)track.size();
    file.insert(file.end(), {(u8)(n >> 24), (u8)(n >> 16), (u8)(n >> 8), (u8)n});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// The answer of an MCI status query, "" when the query fails.
std::string mci(const std::string &command)
{
    char answer[128] = "";
    if (mciSendStringA(command.c_str(), answer, sizeof answer, nullptr) != 0)
        return "";
    return answer;
}

long position() { return atol(mci("status MUSIC position").c_str()); }

class MidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        snd_Install();
        ASSERT_NE(snd_LoadDriverFile("sonvi_ds8.dll"), nullptr);
        midi_ = g_audio.midi;
        ASSERT_NE(midi_, nullptr);
        // A folder with a space: the path is quoted in the open command.
        const std::string folder = tst_Scratch("midi songs");
        tst_WriteFile(folder + "/tiny song.mid", tinyMidi());
        char full[MAX_PATH];
        GetFullPathNameA((folder + "/tiny song.mid").c_str(), MAX_PATH, full, nullptr);
        path_ = full;
    }
    void TearDown() override
    {
        midi_->Unload();
        drv_Unload(reinterpret_cast<void **>(&g_audio.driver));
    }

    MidiDriver *midi_ = nullptr;
    std::string path_;
};

TEST_F(MidiTest, PlaysPausesResumesAndStartsOver)
{
    EXPECT_EQ(midi_->SetNotifyWindow(nullptr), 1);
    EXPECT_EQ(midi_->Play(), 0);
    EXPECT_EQ(mci("status MUSIC mode"), "") << "nothing plays before a song is loaded";

    ASSERT_EQ(midi_->LoadSong(path_.c_str()), 1);
    mci("set MUSIC time format milliseconds");
    EXPECT_EQ(mci("status MUSIC mode"), "stopped");
    EXPECT_EQ(midi_->Play(), 0);
    EXPECT_EQ(mci("status MUSIC mode"), "playing");
    EXPECT_EQ(midi_->Pause(), 1);
    EXPECT_NE(mci("status MUSIC mode"), "playing");
    // Without a MIDI output device this sequencer's clock does not move:
    // a seek puts the song where playing would have brought it.
    mci("seek MUSIC to 3000");
    ASSERT_EQ(position(), 3000);
    EXPECT_EQ(midi_->Resume(), 1);
    EXPECT_EQ(mci("status MUSIC mode"), "playing");
    EXPECT_GE(position(), 3000) << "resume goes on from where the song stood";

    EXPECT_EQ(midi_->Stop(), 0);
    EXPECT_NE(mci("status MUSIC mode"), "playing");
    EXPECT_GE(position(), 3000) << "stop does not rewind either";
    EXPECT_EQ(midi_->Play(), 0);
    EXPECT_LT(position(), 3000) << "play starts over from 0";
    EXPECT_EQ(mci("status MUSIC mode"), "playing");

    EXPECT_EQ(midi_->Unload(), 0);
    EXPECT_EQ(mci("status MUSIC mode"), "");
    EXPECT_EQ(midi_->Resume(), 0);
    EXPECT_EQ(midi_->Pause(), 0);
}

TEST_F(MidiTest, LoadSongRefusals)
{
    ASSERT_EQ(midi_->LoadSong(path_.c_str()), 1);
    EXPECT_EQ(midi_->LoadSong("C:\\no\\such\\song.mid"), 0);
    EXPECT_EQ(mci("status MUSIC mode"), "") << "the earlier song was closed first";
    // 228 characters of path do not fit the 260-character command.
    const std::string longPath = "C:\\" + std::string(225, 'a');
    EXPECT_EQ(midi_->LoadSong(longPath.c_str()), 0);
    EXPECT_EQ(midi_->LoadSong("a\" type waveaudio alias MUSIC \"b"), 0);
    EXPECT_EQ(midi_->LoadSong(nullptr), 0);
    EXPECT_EQ(midi_->Reserved2(), 0);
    EXPECT_EQ(midi_->Reserved3(), 0);
}

} // namespace
