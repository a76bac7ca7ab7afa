// sonvi_ds8.dll bound through the host's loader from the program's folder
// and opened on a window of the test display (DirectSound on the ALSA null
// device of the test run, where playback runs faster than real time: no
// check here measures time). Voices, buffer sharing, streams, the sample
// release and the shell's start and shut-down of audio.
#include "audio_host.h"
#include "fileio.h"
#include "orq_log.h"
#include "render_loader.h"
#include "shell.h"
#include "system_context.h"
#include "test_files.h"
#include "test_window_win32.h"
#include "wav_builder.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

HWND testWindow()
{
    static HWND window = tst_MakeWindow("AudioDriverTest", "audio driver test", 160, 120);
    return window;
}

// Waits (pumping messages) until done() holds or about ten seconds pass.
template <class F>
bool waitFor(F done)
{
    for (int i = 0; i < 1000; i++) {
        if (done())
            return true;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    return done();
}

// 16-bit mono sine of ms milliseconds at rate Hz, as a WAV file's bytes.
WavBytes sineWav(u32 rate, u32 ms)
{
    WavBytes data;
    const u32 n = rate * ms / 1000;
    for (u32 i = 0; i < n; i++)
        wav_Put16(data, (u16)(i16)(8000.0 * sin(i * 2.0 * 3.14159265 * 440.0 / rate)));
    return wav_Simple(1, 1, rate, 16, data);
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        snd_Install();
        if (!snd_FindFormat("x.wav"))
            wav_Register();
        g_audio.deviceNumber = 0;
        g_audio.mixingRate = 0;
        driver_ = snd_LoadDriverFile("sonvi_ds8.dll");
        ASSERT_NE(driver_, nullptr);
        ASSERT_EQ(g_audio.driver, driver_);
        driver_->flags |= AUDIO_PRIMARY_16BIT | AUDIO_PRIMARY_STEREO;
        ASSERT_EQ(driver_->Open(testWindow()), AUDIO_OPEN_OK);
        driver_->Resume();
        driver_->SetVoiceCount(0, 8);
    }

    void TearDown() override
    {
        if (driver_) {
            driver_->Close();
            EXPECT_EQ(driver_->devices, nullptr);
        }
        drv_Unload(reinterpret_cast<void **>(&g_audio.driver));
        for (SoundSample *s : samples_)
            snd_FreeSampleData(s), delete s;
    }

    // A sample loaded from the sound folder by name.
    SoundSample *Load(const char *name, const WavBytes &bytes)
    {
        const std::string folder = tst_Scratch("media");
        tst_WriteFile(folder + "/" + name, bytes);
        snd_SetDirectory(folder.c_str());
        SoundSample *s = new SoundSample();
        s->owner = s;
        samples_.push_back(s);
        EXPECT_EQ(snd_LoadSample(s, name), 0);
        snd_SetDirectory("media");
        return s;
    }

    AudioDriver *driver_ = nullptr;
    std::vector<SoundSample *> samples_;
};

TEST_F(DriverTest, InstallsAllThreeRecordsAndListsTheDevices)
{
    EXPECT_NE(driver_->module, nullptr);
    EXPECT_STREQ(driver_->name, "DirectSound 8");
    ASSERT_NE(driver_->devices, nullptr);
    ASSERT_NE(driver_->devices[0], nullptr) << "the default entry is always listed";
    ASSERT_NE(g_audio.cd, nullptr);
    ASSERT_NE(g_audio.midi, nullptr);
    EXPECT_STREQ(g_audio.midi->name, "MCI Player");
    const u8 zero[132] = {};
    EXPECT_EQ(memcmp(g_audio.cd->reserved, zero, sizeof zero), 0);
    EXPECT_EQ(driver_->Reserved14, nullptr);
    EXPECT_EQ(driver_->Reserved5(77), 77);
    EXPECT_EQ(driver_->Reserved18(), 0);
    EXPECT_EQ(driver_->PrepareSample(0, nullptr), 0);
}

// Device number n opens the n-th entry of the list (counting the default
// one at 0) and names it; a number beyond the list opens the default.
TEST_F(DriverTest, DeviceNumberChoosesTheEntryOrTheDefault)
{
    std::vector<std::string> devices;
    for (char **p = driver_->devices; *p; p++)
        devices.push_back(*p);
    driver_->Close();
    for (u32 number = 1; number <= devices.size() + 2; number++) {
        SCOPED_TRACE(number);
        g_audio.deviceNumber = number;
        ASSERT_EQ(driver_->Open(testWindow()), AUDIO_OPEN_OK);
        if (number < devices.size())
            EXPECT_EQ(std::string(driver_->name), "DirectSound 8/" + devices[number]);
        else
            EXPECT_STREQ(driver_->name, "DirectSound 8");
        driver_->Close();
    }
    g_audio.deviceNumber = 0;
    ASSERT_EQ(driver_->Open(testWindow()), AUDIO_OPEN_OK);
}

TEST_F(DriverTest, VoiceCountKeepsTheLowByte)
{
    struct C {
        i32 n;
        u32 stored;
    } const cases[] = {{0, 16}, {8, 8}, {300, 44}, {32, 32}, {255, 255}};
    for (const C &c : cases) {
        driver_->SetVoiceCount(0, c.n);
        EXPECT_EQ(g_audio.voiceCount, c.stored) << c.n;
    }
    // With more voices counted than the table has, voice loops stop at 32.
    driver_->SetVoiceCount(0, 300);
    SoundSample *s = Load("tick.wav", sineWav(22050, 20));
    for (i32 v = 0; v < 32; v++)
        ASSERT_EQ(driver_->PlayVoice(v, 22050, 1.0f, 0.0f, s), 1) << v;
    driver_->ReleaseSampleVoices(s);
    driver_->StopAll(0);
    for (i32 v = 0; v < 32; v++)
        EXPECT_EQ(driver_->GetVoiceSample(v), nullptr) << v;
}

TEST_F(DriverTest, AWavPlaysOnAVoiceToItsEnd)
{
    // Two seconds, so that even a loaded machine polls the cursor while it
    // runs (Wine's null device plays several times faster than real time).
    SoundSample *s = Load("chime.wav", sineWav(22050, 2000));
    ASSERT_EQ(s->length, 22050u * 2000 / 1000 * 2);
    const i32 v = driver_->FindFreeVoice(s);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 8);
    ASSERT_EQ(driver_->PlayVoice(v, 22050, 0.8f, -0.3f, s), 1);
    EXPECT_EQ(driver_->GetVoiceSample(v), s);
    EXPECT_EQ(s->voice != nullptr, true);
    EXPECT_EQ(driver_->IsVoicePlaying(v), 1);
    u32 furthest = 0;
    EXPECT_TRUE(waitFor([&] {
        const u32 at = driver_->GetVoicePosition(v);
        furthest = at > furthest ? at : furthest;
        return driver_->IsVoicePlaying(v) == 0;
    })) << "the voice never finished";
    EXPECT_GT(furthest, 0u) << "the play cursor moved";
    // A finished voice holding the sample is the one chosen for it again.
    EXPECT_EQ(driver_->FindFreeVoice(s), v);
    ASSERT_EQ(driver_->PlayVoice(v, 22050, 1.0f, 0.0f, s), 1);
    EXPECT_EQ(driver_->IsVoicePlaying(v), 1);
    driver_->StopVoice(v);
    EXPECT_EQ(driver_->IsVoicePlaying(v), 0);
    EXPECT_EQ(driver_->GetVoicePosition(v), 0u);
}

// Voices of one sample share its buffer; outside 0..31 a voice slot does
// nothing, as for a negative voice.
TEST_F(DriverTest, SharingAndVoicesOutsideTheTable)
{
    SoundSample *s = Load("loop.wav", sineWav(22050, 100));
    s->loop = 1;
    ASSERT_EQ(driver_->PlayVoice(2, 22050, 1.0f, 0.0f, s), 1);
    ASSERT_EQ(driver_->PlayVoice(5, 11025, 0.5f, 1.0f, s), 1);
    EXPECT_EQ(driver_->GetVoiceSample(2), s);
    EXPECT_EQ(driver_->GetVoiceSample(5), s);
    EXPECT_EQ(driver_->IsVoicePlaying(2), 1);
    EXPECT_EQ(driver_->IsVoicePlaying(5), 1);
    driver_->SetVoiceVolume(5, 0.1f);
    driver_->SetVoicePan(5, -1.0f);
    driver_->SetVoiceFrequency(5, 8000);
    // Looping voices keep playing; the stopped copy leaves the other alone.
    driver_->StopVoice(2);
    EXPECT_EQ(driver_->IsVoicePlaying(2), 0);
    EXPECT_EQ(driver_->IsVoicePlaying(5), 1);

    for (i32 v : {-1, 32, 33, 1000}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(driver_->PlayVoice(v, 22050, 1.0f, 0.0f, s), 0);
        EXPECT_EQ(driver_->IsVoicePlaying(v), 0);
        EXPECT_EQ(driver_->GetVoicePosition(v), 0u);
        EXPECT_EQ(driver_->GetVoiceSample(v), nullptr);
        driver_->StopVoice(v);
        driver_->SetVoiceVolume(v, 1.0f);
        driver_->SetVoicePan(v, 0.0f);
        driver_->SetVoiceFrequency(v, 22050);
        driver_->SetVoice3D(v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    driver_->ReleaseSampleVoices(s);
    EXPECT_EQ(driver_->GetVoiceSample(2), nullptr);
    EXPECT_EQ(driver_->GetVoiceSample(5), nullptr);
    EXPECT_EQ(driver_->IsVoicePlaying(5), 0);
    EXPECT_EQ(s->voice, nullptr);
}

// A busy driver: every voice playing a sample of higher priority leaves
// none for a new one; StopAll frees them all.
TEST_F(DriverTest, FindFreeVoiceOnRealVoices)
{
    SoundSample *music = Load("music.wav", sineWav(22050, 100));
    SoundSample *click = Load("click.wav", sineWav(22050, 50));
    music->loop = 1;
    music->priority = 200;
    click->priority = 10;
    EXPECT_EQ(driver_->FindFreeVoice(click), 7) << "the last voice without a buffer";
    for (i32 v = 0; v < 8; v++)
        ASSERT_EQ(driver_->PlayVoice(v, 22050, 0.0f, 0.0f, music), 1);
    EXPECT_EQ(driver_->FindFreeVoice(click), -1);
    click->priority = 200;
    EXPECT_EQ(driver_->FindFreeVoice(click), 7) << "equal priority may take the last playing voice";
    driver_->StopAll(0);
    for (i32 v = 0; v < 8; v++)
        EXPECT_EQ(driver_->GetVoiceSample(v), nullptr);
    EXPECT_EQ(driver_->FindFreeVoice(nullptr), 7);
}

TEST_F(DriverTest, StreamsOpenToTheLimitWriteAcrossTheWrapAndPoll)
{
    i32 handles[7];
    std::vector<i32> voices;
    for (i32 i = 0; i < 7; i++) {
        handles[i] = driver_->StreamOpen(SOUND_16BIT, 22050, 4096);
        ASSERT_EQ(handles[i], i + 1);
        voices.push_back(driver_->StreamGetVoice(handles[i]));
    }
    EXPECT_EQ(driver_->StreamOpen(SOUND_16BIT, 22050, 4096), 0) << "seven streams at most";
    for (size_t i = 0; i < voices.size(); i++)
        for (size_t j = i + 1; j < voices.size(); j++)
            EXPECT_NE(voices[i], voices[j]);
    // Stream voices are never handed out to samples, nor stopped by StopAll.
    SoundSample *s = Load("blip.wav", sineWav(22050, 30));
    const i32 free = driver_->FindFreeVoice(s);
    for (i32 v : voices)
        EXPECT_NE(free, v);
    for (i32 h : handles)
        driver_->StreamClose(h);
    EXPECT_EQ(driver_->StreamGetVoice(handles[0]), -1);

    const i32 h = driver_->StreamOpen(SOUND_16BIT, 22050, 4096);
    ASSERT_GE(h, 1);
    std::vector<u8> data(3072, 0x40);
    EXPECT_EQ(driver_->StreamWrite(h, data.data(), 1024), 0) << "before Play there is no countdown";
    ASSERT_EQ(driver_->StreamPlay(h), 0);
    EXPECT_EQ(driver_->StreamPoll(h), 1) << "asks for its first data";
    EXPECT_EQ(driver_->StreamWrite(h, data.data(), 3072), 0);
    EXPECT_EQ(driver_->StreamWrite(h, data.data(), 3072), 0) << "the second write wraps";
    EXPECT_GE(driver_->StreamGetPosition(h), 0);
    // The queued 6144 bytes are played: the poll then asks for more.
    i32 played = -1;
    EXPECT_TRUE(waitFor([&] { return (played = driver_->StreamPoll(h)) == 1; }));
    EXPECT_GE(driver_->StreamGetPosition(h), 6144 - 4096);
    driver_->StreamSetVolume(h, 0.5f);
    driver_->StreamSetPan(h, 0.5f);
    driver_->StreamSetFrequency(h, 11025);
    driver_->StreamStop(h);
    EXPECT_EQ(driver_->StreamGetPosition(h), -1);
    driver_->StreamClose(h);
    for (i32 bad : {0, h, 7, 8, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(driver_->StreamWrite(bad, data.data(), 16), -1);
        EXPECT_EQ(driver_->StreamPoll(bad), -1);
        EXPECT_EQ(driver_->StreamPlay(bad), -1);
        EXPECT_EQ(driver_->StreamGetPosition(bad), -1);
        driver_->StreamStop(bad);
        driver_->StreamClose(bad);
    }
}

TEST_F(DriverTest, ReleaseSampleFreesUnlessTheSampleKeepsItsData)
{
    SoundSample *s = Load("a.wav", sineWav(8000, 10));
    ASSERT_NE(s->data, nullptr);
    driver_->ReleaseSample(s);
    EXPECT_EQ(s->data, nullptr);
    static u8 kept[16];
    SoundSample k = {};
    k.data = kept;
    k.flags = SOUND_KEEP_DATA;
    driver_->ReleaseSample(&k);
    EXPECT_EQ(k.data, nullptr) << "the pointer is cleared either way";
}

TEST_F(DriverTest, ThreeDListenerAndVoices)
{
    driver_->Close();
    driver_->flags |= AUDIO_3D | AUDIO_3D_HRTF_LIGHT;
    ASSERT_EQ(driver_->Open(testWindow()), AUDIO_OPEN_OK);
    driver_->SetVoiceCount(0, 8);
    WavBytes bytes = sineWav(22050, 100);
    SoundSample *s = Load("3d.wav", bytes);
    s->flags |= SOUND_3D;
    s->loop = 1;
    ASSERT_EQ(driver_->PlayVoice(3, 22050, 1.0f, 0.0f, s), 1);
    const f32 matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1};
    const f32 velocity[3] = {0, 0, 1}, factor = 1.0f, minMax[2] = {1, 100}, cone[2] = {90, 180},
              orientation[3] = {0, 0, 1}, outside = 0.5f;
    driver_->SetListener(matrix, velocity, &factor, &factor, &factor);
    driver_->SetListener(nullptr, nullptr, nullptr, nullptr, nullptr);
    driver_->SetVoice3D(3, matrix + 12, velocity, minMax, cone, orientation, &outside);
    driver_->Commit3D();
    EXPECT_EQ(driver_->IsVoicePlaying(3), 1);
    ASSERT_EQ(driver_->PlayVoice(4, 22050, 1.0f, 0.0f, s), 1) << "a 3D voice shares the buffer too";
    EXPECT_EQ(driver_->IsVoicePlaying(4), 1);
    driver_->SetMasterVolume(0.5f);
    driver_->Pause();
    driver_->Resume();
    driver_->ReleaseSampleVoices(s);
    driver_->flags &= ~(AUDIO_3D | AUDIO_3D_HRTF_LIGHT);
}

// The shell's start: nothing at all with device 0; otherwise the plug-in
// from beside the program, opened with the wanted flags and 8 voices, and
// closed and unloaded at the end.
TEST(ShellAudio, StartsAndStopsAroundTheSystems)
{
    std::vector<std::string> printed;
    static std::vector<std::string> *sink;
    sink = &printed;
    const PrintHook savedHook = g_sys.printHook;
    g_sys.printHook = [](const char *text) { sink->push_back(text); };
    g_sys.appName = "Halcyra";
    g_sys.directXVersion = 0x900;

    g_sys.audioDevice = 0;
    shell_InitAudio(testWindow());
    EXPECT_EQ(g_sys.audio, &g_audio);
    EXPECT_EQ(g_audio.driver, nullptr);
    EXPECT_EQ(GetModuleHandleA("sonvi_ds8.dll"), nullptr);
    shell_ShutdownAudio();
    EXPECT_EQ(g_sys.audio, nullptr);

    g_sys.audioDevice = 1;
    g_sys.audioDriverFlags = AUDIO_PRIMARY_16BIT;
    shell_InitAudio(testWindow());
    ASSERT_NE(g_audio.driver, nullptr);
    EXPECT_EQ(g_audio.driver->flags, (u32)(AUDIO_PRIMARY_16BIT | AUDIO_OPENED));
    EXPECT_EQ(g_audio.deviceNumber, 1u);
    EXPECT_EQ(g_audio.voiceCount, 8u);
    EXPECT_NE(GetModuleHandleA("sonvi_ds8.dll"), nullptr);
    shell_ShutdownAudio();
    EXPECT_EQ(g_audio.driver, nullptr);
    EXPECT_EQ(GetModuleHandleA("sonvi_ds8.dll"), nullptr);
    g_sys.printHook = savedHook;
    g_sys.audioDevice = 0;
    g_sys.audioDriverFlags = 0;
    // No box: the only lines are the log's.
    for (const std::string &line : printed)
        EXPECT_TRUE(line.rfind("Halcyra: audio driver", 0) == 0) << line;
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1], "Halcyra: audio driver closed and unloaded");
}

} // namespace

namespace {

// Runs a program beside this one and returns its exit code, -1 when it
// does not end.
long runBeside(const std::string &program, const std::string &arguments)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path = self;
    path = path.substr(0, path.find_last_of('\\') + 1) + program;
    std::string line = "\"" + path + "\" " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -2;
    long code = -1;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(pi.hProcess, &exitCode);
        code = (long)exitCode;
    } else {
        TerminateProcess(pi.hProcess, 99);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// The tool a user runs to hear the driver: a file plays to its end.
TEST(SndPlay, PlaysAFileToItsEnd)
{
    const std::string folder = tst_Scratch("sndplay");
    tst_WriteFile(folder + "/tone.wav", sineWav(22050, 300));
    char full[MAX_PATH];
    GetFullPathNameA((folder + "/tone.wav").c_str(), MAX_PATH, full, nullptr);
    EXPECT_EQ(runBeside("sndplay.exe", std::string("\"") + full + "\""), 0);
    EXPECT_EQ(runBeside("sndplay.exe", "no-such-file.wav"), 2);
}

// The program's interface sounds, as the build made them into the media
// folder beside the program, each play to its end through the plug-in.
TEST(SndPlay, InterfaceSoundsPlayToTheirEnd)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string media = self;
    media = media.substr(0, media.find_last_of('\\') + 1) + "media\\";
    for (const char *name : {"menu.wav", "option-change.wav", "error.wav", "click.wav"})
        EXPECT_EQ(runBeside("sndplay.exe", "\"" + media + name + "\""), 0) << name;
}

} // namespace
