// The audio plug-in record's conformance suite: one audio plug-in file,
// named on the command line, bound by its exports and driven only through
// ORQA_GetVersion, ORQA_GetDriver, ORQA_GetCDADriver, ORQA_GetMidiDriver
// and the records they give, opened on a window of the test display. A
// slot or export the plug-in does not bring is skipped with the reason;
// every slot it brings keeps its promise. DirectSound needs the test run's
// ALSA null device (ALSA_CONFIG_PATH), whose cursors run faster than real
// time: nothing here measures time.
//   usage: audio_conformance PLUGIN.DLL [gtest options]
#include <gtest/gtest.h>

#include "audio.h"
#include "audio_host.h"
#include "conformance.h"
#include "fileio.h"
#include "memory_interface.h"
#include "system_context.h"
#include "test_window_win32.h"

#include <math.h>
#include <string.h>
#include <vector>

namespace {

HWND testWindow()
{
    static HWND window = tst_MakeWindow("orq_audio_conformance", "audio conformance", 160, 120);
    return window;
}

// Voices outside the table: each voice slot does nothing with them.
const i32 kBadVoices[] = {-1, AUDIO_MAX_VOICES, AUDIO_MAX_VOICES + 1, 1000};
// Stream handles that are never open.
const i32 kBadStreams[] = {-1, 0, AUDIO_MAX_STREAMS, 1000};

class AudioConformance : public ::testing::Test {
protected:
    void SetUp() override
    {
        snd_Install();
        savedAudio = g_audio;
        g_audio.driver = nullptr;
        g_audio.cd = nullptr;
        g_audio.midi = nullptr;
        g_audio.voiceCount = 0;
        g_audio.deviceNumber = 0;
        g_audio.mixingRate = 0;
        module = sys_LoadLibrary(cf_PluginPath());
        ASSERT_NE(module, nullptr) << cf_PluginPath();
        getVersion = (AudioGetVersionFn)sys_GetProcAddress(module, AUDIO_EXPORT_GET_VERSION);
        getDriver = (AudioGetDriverFn)sys_GetProcAddress(module, AUDIO_EXPORT_GET_DRIVER);
        ASSERT_NE(getVersion, nullptr);
        ASSERT_NE(getDriver, nullptr);
        driver = getDriver(&g_sys);
        ASSERT_NE(driver, nullptr) << "ORQA_GetDriver gave no record";
    }
    void TearDown() override
    {
        if (driver && opened)
            driver->Close();
        for (SoundSample *s : samples) {
            if (!(s->flags & SOUND_KEEP_DATA))
                g_sys.memory->Free(s->data);
            delete s;
        }
        g_audio = savedAudio;
        if (module)
            sys_FreeLibrary(module);
    }

    void open()
    {
        ASSERT_EQ(driver->Open((OrqWindow)testWindow()), AUDIO_OPEN_OK);
        opened = true;
    }

    // Opens and sets up voices as the host does; skips when the record has
    // no voice slots.
    void openWithVoices()
    {
        if (!driver->PlayVoice || !driver->IsVoicePlaying || !driver->StopVoice || !driver->SetVoiceCount) {
            GTEST_SKIP() << driver->name << ": the record has no voice slots";
        }
        ASSERT_NO_FATAL_FAILURE(open());
        if (driver->Resume)
            driver->Resume();
        driver->SetVoiceCount(0, 8);
    }

    // A looping 16-bit mono sine of 100 ms at 22050 Hz, its data from the
    // context's memory as the driver's ReleaseSample expects.
    SoundSample *sine()
    {
        const u32 rate = 22050, count = rate / 10;
        SoundSample *s = new SoundSample();
        samples.push_back(s);
        s->owner = s;
        s->rate = rate;
        s->length = count * 2;
        s->loop = 1;
        s->flags = SOUND_16BIT;
        i16 *pcm = (i16 *)g_sys.memory->Alloc(s->length);
        for (u32 i = 0; pcm && i < count; i++)
            pcm[i] = (i16)(8000.0 * sin(i * 2.0 * 3.14159265 * 440.0 / rate));
        s->data = pcm;
        return s;
    }

    // The record one of the extra exports gives, which it also installs in
    // the audio state; null when the plug-in lacks the export.
    template <class Record>
    Record *bindExtraRecord(const char *exportName, Record *AudioState::*installed)
    {
        auto get = (Record * (ORQ_CALL *)(SystemContext *)) sys_GetProcAddress(module, exportName);
        if (!get)
            return nullptr;
        Record *record = get(&g_sys);
        EXPECT_NE(record, nullptr) << exportName << " gave no record";
        EXPECT_EQ(g_audio.*installed, record) << exportName << " installs its record in the audio state";
        return record;
    }

    AudioState savedAudio{};
    OrqModule module = nullptr;
    AudioGetVersionFn getVersion = nullptr;
    AudioGetDriverFn getDriver = nullptr;
    AudioDriver *driver = nullptr;
    bool opened = false;
    std::vector<SoundSample *> samples;
};

TEST_F(AudioConformance, ReportsTheInterfaceVersionAndInstallsItsRecord)
{
    EXPECT_EQ(getVersion(), AUDIO_INTERFACE_VERSION);
    EXPECT_EQ(g_audio.driver, driver) << "the record goes into the context's audio state";
    EXPECT_EQ(driver->module, nullptr) << "the host writes the module";
    EXPECT_FALSE(driver->flags & AUDIO_OPENED) << "the host sets the opened flag";
    ASSERT_NE(memchr(driver->name, '\0', sizeof driver->name), nullptr);
    EXPECT_NE(driver->name[0], '\0');
    // The host calls these two unchecked.
    EXPECT_NE(driver->Open, nullptr);
    EXPECT_NE(driver->Close, nullptr);
    EXPECT_EQ(driver->Reserved14, nullptr);
    if (driver->Reserved5) {
        EXPECT_EQ(driver->Reserved5(77), 77);
        EXPECT_EQ(driver->Reserved5(-3), -3);
    }
    if (driver->Reserved18) {
        EXPECT_EQ(driver->Reserved18(), 0);
    }
    if (driver->PrepareSample) {
        EXPECT_EQ(driver->PrepareSample(0, nullptr), 0);
    }
}

// Open on a window succeeds on the test run's device; Close releases what
// it opened, after which the plug-in opens again.
TEST_F(AudioConformance, OpensOnAWindowClosesAndOpensAgain)
{
    ASSERT_NO_FATAL_FAILURE(open());
    if (driver->devices) {
        EXPECT_NE(driver->devices[0], nullptr) << "a device list holds at least the default entry";
    }
    driver->Close();
    opened = false;
    EXPECT_EQ(driver->devices, nullptr) << "the device list goes with Close";
    ASSERT_NO_FATAL_FAILURE(open());
}

// SetVoiceCount keeps the low byte of the count, and 16 for 0.
TEST_F(AudioConformance, SetVoiceCountWritesTheAudioState)
{
    if (!driver->SetVoiceCount)
        GTEST_SKIP() << "no SetVoiceCount slot";
    ASSERT_NO_FATAL_FAILURE(open());
    const struct {
        i32 count;
        u32 stored;
    } cases[] = {{8, 8}, {0, 16}, {0x105, 5}, {32, 32}};
    for (const auto &c : cases) {
        driver->SetVoiceCount(0, c.count);
        EXPECT_EQ(g_audio.voiceCount, c.stored) << c.count;
    }
}

// A sample started on a voice is reported as playing and as the voice's
// sample until it is stopped; FindFreeVoice then offers a voice in use.
TEST_F(AudioConformance, ASamplePlaysOnAVoiceUntilStopped)
{
    ASSERT_NO_FATAL_FAILURE(openWithVoices());
    if (IsSkipped())
        return;
    SoundSample *s = sine();
    ASSERT_NE(s->data, nullptr);
    ASSERT_EQ(driver->PlayVoice(3, 22050, 1.0f, 0.0f, s), 1);
    EXPECT_EQ(driver->IsVoicePlaying(3), 1);
    EXPECT_EQ(driver->IsVoicePlaying(4), 0) << "another voice is not playing";
    if (driver->GetVoiceSample) {
        EXPECT_EQ(driver->GetVoiceSample(3), s);
    }
    if (driver->SetVoiceVolume)
        driver->SetVoiceVolume(3, 0.5f);
    if (driver->SetVoicePan)
        driver->SetVoicePan(3, -0.5f);
    if (driver->SetVoiceFrequency)
        driver->SetVoiceFrequency(3, 11025);
    EXPECT_EQ(driver->IsVoicePlaying(3), 1) << "volume, pan and frequency leave it playing";
    driver->StopVoice(3);
    EXPECT_EQ(driver->IsVoicePlaying(3), 0);
    if (driver->GetVoicePosition) {
        EXPECT_EQ(driver->GetVoicePosition(3), 0u) << "stopped and rewound";
    }
    if (driver->FindFreeVoice) {
        const i32 v = driver->FindFreeVoice(s);
        EXPECT_TRUE(v == -1 || (v >= 0 && v < (i32)g_audio.voiceCount)) << v;
    }
    if (driver->ReleaseSampleVoices && driver->GetVoiceSample) {
        driver->ReleaseSampleVoices(s);
        EXPECT_EQ(driver->GetVoiceSample(3), nullptr);
    }
}

// Voices outside the table and streams that are not open: each slot does
// nothing and answers its neutral value.
TEST_F(AudioConformance, VoicesOutsideTheTableAndClosedStreamsAnswerNeutrally)
{
    ASSERT_NO_FATAL_FAILURE(openWithVoices());
    if (IsSkipped())
        return;
    SoundSample *s = sine();
    for (i32 v : kBadVoices) {
        SCOPED_TRACE(v);
        EXPECT_EQ(driver->PlayVoice(v, 22050, 1.0f, 0.0f, s), 0);
        EXPECT_EQ(driver->IsVoicePlaying(v), 0);
        driver->StopVoice(v);
        if (driver->GetVoicePosition) {
            EXPECT_EQ(driver->GetVoicePosition(v), 0u);
        }
        if (driver->GetVoiceSample) {
            EXPECT_EQ(driver->GetVoiceSample(v), nullptr);
        }
        if (driver->SetVoiceVolume)
            driver->SetVoiceVolume(v, 1.0f);
        if (driver->SetVoicePan)
            driver->SetVoicePan(v, 0.0f);
        if (driver->SetVoiceFrequency)
            driver->SetVoiceFrequency(v, 22050);
        if (driver->SetVoice3D)
            driver->SetVoice3D(v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(s->voice, nullptr) << "no voice took the sample";
    if (!driver->StreamOpen)
        return;
    const u8 bytes[64] = {};
    for (i32 h : kBadStreams) {
        SCOPED_TRACE(h);
        EXPECT_EQ(driver->StreamGetPosition(h), -1);
        EXPECT_EQ(driver->StreamPoll(h), -1);
        EXPECT_EQ(driver->StreamWrite(h, bytes, sizeof bytes), -1);
        EXPECT_EQ(driver->StreamPlay(h), -1);
        EXPECT_EQ(driver->StreamGetVoice(h), -1);
        driver->StreamSetVolume(h, 1.0f);
        driver->StreamSetPan(h, 0.0f);
        driver->StreamSetFrequency(h, 22050);
        driver->StreamStop(h);
        driver->StreamClose(h);
    }
}

// A stream opens on a handle 1..7 holding a voice of the table; once
// closed, the handle answers as one never opened.
TEST_F(AudioConformance, AStreamOpensOnAHandleAndClosesIt)
{
    if (!driver->StreamOpen)
        GTEST_SKIP() << driver->name << ": the record has no stream slots";
    ASSERT_NO_FATAL_FAILURE(openWithVoices());
    if (IsSkipped())
        return;
    const i32 h = driver->StreamOpen(SOUND_16BIT, 22050, 8192);
    ASSERT_GE(h, 1);
    ASSERT_LT(h, AUDIO_MAX_STREAMS);
    const i32 voice = driver->StreamGetVoice(h);
    EXPECT_GE(voice, 0);
    EXPECT_LT(voice, AUDIO_MAX_VOICES);
    EXPECT_EQ(driver->StreamGetPosition(h), -1) << "not playing yet";
    driver->StreamClose(h);
    EXPECT_EQ(driver->StreamPoll(h), -1);
    EXPECT_EQ(driver->StreamGetVoice(h), -1);
}

// ---- the CD-audio and MIDI records ----

// Without a drive (as on the test machine) Open answers 0 and every slot
// answers its neutral value; the reserved bytes stay zero.
TEST_F(AudioConformance, TheCdRecordAnswersNeutrallyWithoutADrive)
{
    CdAudioDriver *cd = bindExtraRecord(AUDIO_EXPORT_GET_CD_DRIVER, &AudioState::cd);
    if (!cd)
        GTEST_SKIP() << "no CD-audio record (" AUDIO_EXPORT_GET_CD_DRIVER ")";
    const u8 zero[sizeof cd->reserved] = {};
    EXPECT_EQ(memcmp(cd->reserved, zero, sizeof zero), 0);
    i32 device = -1;
    const i32 opened = cd->Open(&device);
    ASSERT_TRUE(opened == 0 || opened == 1) << opened;
    if (opened == 1) {
        cd->Close(0);
        GTEST_SKIP() << "a CD drive is present: the neutral answers are not reachable";
    }
    EXPECT_EQ(device, -1) << "no device written without a drive";
    EXPECT_EQ(cd->Close(0), 0);
    EXPECT_EQ(cd->GetStatus(0), CD_STATUS_OTHER);
    for (i32 what : {(i32)CD_INFO_TRACKS, (i32)CD_INFO_TRACK, (i32)CD_INFO_POSITION, 0, 99})
        EXPECT_EQ(cd->GetInfo(0, what), 0) << what;
    EXPECT_EQ(cd->Eject(0), 0);
    EXPECT_EQ(cd->CloseDoor(0), 0);
    EXPECT_EQ(cd->SetVolume(0, 0.5f, 0.5f), 0);
    EXPECT_EQ(cd->Pause(0), 0);
    EXPECT_EQ(cd->Resume(0), 0);
    EXPECT_EQ(cd->Stop(0), 0);
    for (i32 track : {-1, 0, 1, 99})
        EXPECT_EQ(cd->PlayTrack(0, track), 0) << track;
    EXPECT_EQ(cd->Update(0), 0);
}

// The MIDI record: its name, the notify window kept, the reserved slots
// answering 0, a missing song refused, Stop and Unload answering 0.
TEST_F(AudioConformance, TheMidiRecordKeepsItsPromises)
{
    MidiDriver *midi = bindExtraRecord(AUDIO_EXPORT_GET_MIDI_DRIVER, &AudioState::midi);
    if (!midi)
        GTEST_SKIP() << "no MIDI record (" AUDIO_EXPORT_GET_MIDI_DRIVER ")";
    ASSERT_NE(memchr(midi->name, '\0', sizeof midi->name), nullptr);
    EXPECT_STREQ(midi->name, "MCI Player");
    EXPECT_EQ(midi->SetNotifyWindow((OrqWindow)testWindow()), 1);
    EXPECT_EQ(midi->Reserved1(), 0);
    EXPECT_EQ(midi->Reserved2(), 0);
    EXPECT_EQ(midi->Reserved3(), 0);
    EXPECT_EQ(midi->Reserved4(), 0);
    EXPECT_EQ(midi->LoadSong("Z:\\no\\such\\song.mid"), 0);
    EXPECT_EQ(midi->Stop(), 0);
    EXPECT_EQ(midi->Unload(), 0);
}

} // namespace

int main(int argc, char **argv) { return cf_Main(argc, argv); }
