// The interface sounds on a recording audio driver: what is loaded, which
// sample each kind plays, the silences (safe mode, the setting, no driver,
// unknown kinds) and the release.
#include "audio.h"
#include "audio_host.h"
#include "configure.h"
#include "sound.h"
#include "system_context.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// The interface sounds run here against a fake driver that only writes down what it is asked.
// SetUp points g_audio.driver at it and writes four small wave files under media, relative to the
// working directory. A test then loads the samples, plays kinds by number and compares the two
// global lists, one of voice requests and one of plays. Both lists and the safe-mode switch are
// globals, so SetUp resets them before each test.
struct Played {
    i32 voice, rate;
    SoundSample *sample;
};
std::vector<Played> g_played;
std::vector<SoundSample *> g_asked;

// The fixed voice 3 lets a test check that the voice found here is the one handed on to PlayVoice.
i32 ORQ_CALL recFindFreeVoice(SoundSample *sample)
{
    g_asked.push_back(sample);
    return 3;
}
i32 ORQ_CALL recPlayVoice(i32 voice, i32 rate, f32, f32, SoundSample *sample)
{
    g_played.push_back({voice, rate, sample});
    return 0;
}

// A short 8-bit mono wave file at 11025 Hz.
std::vector<u8> wave()
{
    std::vector<u8> w;
    // Writes the low n bytes of v, lowest first, as RIFF requires: 11025 is 0x2B11, so four bytes
    // come out as 11 2B 00 00.
    auto put = [&](u32 v, int n) {
        for (int i = 0; i < n; i++)
            w.push_back((u8)(v >> (8 * i)));
    };
    const u32 samples = 64;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own eight-byte header: 4 for WAVE, 24 for the format chunk, 8
    // for the data header and 64 samples give 100.
    put(36 + samples, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // With one channel of one byte per sample, the byte rate equals the sample rate and the block
    // size is 1.
    put(16, 4), put(1, 2), put(1, 2), put(11025, 4), put(11025, 2 + 2), put(1, 2), put(8, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put(samples, 4);
    for (u32 i = 0; i < samples; i++)
        w.push_back((u8)(128 + (i % 8) * 8));
    return w;
}

struct SoundTest : ::testing::Test {
    void SetUp() override
    {
        snd_Install();
        // Registers the wave reader only when no format answers for a .wav name, since this runs
        // again for each test.
        if (!snd_FindFormat("any.wav"))
            wav_Register();
        driver = AudioDriver{};
        driver.flags = AUDIO_OPENED;
        driver.FindFreeVoice = recFindFreeVoice;
        driver.PlayVoice = recPlayVoice;
        // The driver is a member of the fixture, so TearDown must clear this pointer before the
        // fixture goes away.
        g_audio.driver = &driver;
        g_uiSoundsDisabled = 0;
        g_played.clear();
        g_asked.clear();
        std::filesystem::create_directories("media");
        for (const char *f : {"media/menu.wav", "media/option-change.wav", "media/error.wav", "media/click.wav"})
            tst_WriteFile(f, wave());
    }
    void TearDown() override
    {
        // Also runs after a test that has already freed the samples, so a second free of the same
        // struct has to work.
        sound_Free(&sounds);
        g_audio.driver = nullptr;
        g_uiSoundsDisabled = 0;
    }
    AudioDriver driver;
    UiSounds sounds = {};
};

TEST_F(SoundTest, EachKindPlaysItsOwnSampleAndTheClickTwice)
{
    sound_Load(&sounds);
    ASSERT_NE(sounds.menu, nullptr);
    EXPECT_EQ(sounds.menu->owner, sounds.menu);
    ASSERT_NE(sounds.menu->data, nullptr) << "the sample loses its owner or its data";
    EXPECT_EQ(sounds.menu->rate, 11025u);
    // Set beforehand so that the last check proves playing clears the flag, not that it was never
    // there.
    sounds.click->flags |= SOUND_3D;
    for (u32 kind = 0; kind <= 5; kind++)
        sound_Play(&sounds, true, kind);
    ASSERT_EQ(g_played.size(), 5u); // kind 5 plays nothing
    // Indexed by kind: 0 menu, 1 error, 2 option, and both 3 and 4 give the click.
    SoundSample *const expected[] = {sounds.menu, sounds.error, sounds.option, sounds.click, sounds.click};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(g_played[i].sample, expected[i]) << i;
        EXPECT_EQ(g_played[i].voice, 3);
        EXPECT_EQ(g_played[i].rate, 11025);
    }
    EXPECT_EQ(sounds.click->flags & SOUND_3D, 0) << "a 2D voice is asked for";
}

TEST_F(SoundTest, SilentInSafeModeWithTheSettingOffOrWithoutAnOpenDriver)
{
    g_uiSoundsDisabled = 1;
    sound_Load(&sounds);
    EXPECT_EQ(sounds.menu, nullptr) << "nothing is read in safe mode";
    g_uiSoundsDisabled = 0;
    sound_Load(&sounds);
    ASSERT_NE(sounds.menu, nullptr);

    sound_Play(&sounds, false, UI_SOUND_MENU); // the setting off keeps the samples
    EXPECT_NE(sounds.menu->data, nullptr);
    g_uiSoundsDisabled = 1;
    sound_Play(&sounds, true, UI_SOUND_MENU);
    g_uiSoundsDisabled = 0;
    // The driver stays installed but no longer counts as opened, which must be enough to silence
    // it.
    driver.flags = 0;
    sound_Play(&sounds, true, UI_SOUND_MENU);
    EXPECT_TRUE(g_played.empty());
    // No voice was even searched for, so the refusal comes before the driver is reached.
    EXPECT_TRUE(g_asked.empty());
    driver.flags = AUDIO_OPENED;
    // With every switch restored the same call sounds, which shows the silences above came from
    // the switches.
    sound_Play(&sounds, true, UI_SOUND_MENU);
    EXPECT_EQ(g_played.size(), 1u);

    sound_Free(&sounds);
    EXPECT_EQ(sounds.menu, nullptr);
    EXPECT_EQ(sounds.click, nullptr);
}

TEST_F(SoundTest, AMissingFileLeavesASampleWithoutData)
{
    // SetUp has just written this file, and writes it again for the next test.
    remove("media/error.wav");
    sound_Load(&sounds);
    ASSERT_NE(sounds.error, nullptr);
    EXPECT_EQ(sounds.error->data, nullptr);
    sound_Play(&sounds, true, UI_SOUND_ERROR);
    ASSERT_EQ(g_played.size(), 1u); // the driver turns the empty sample down itself
}

} // namespace
