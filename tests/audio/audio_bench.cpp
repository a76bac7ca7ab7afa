// Interface click cost: FindFreeVoice + PlayVoice of a 50 ms sample through
// sonvi_ds8.dll, repeated, against a bare DirectSound loop
// (DuplicateSoundBuffer, Play, Release) on a buffer of the same sample, in
// the same run. Prints both per-click times and their ratio.
#include "audio_host.h"
#include "render_loader.h"
#include "system_context.h"
#include "test_window_win32.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>

// Times the same number of clicks along two paths with the performance counter and prints the
// average cost of each. The engine path runs first, and its driver is closed and unloaded before
// the bare DirectSound device is created. Both paths take their samples from one PCM vector in
// main, which outlives both loops. A driver, device or buffer that cannot be had ends the run with
// exit code 1, before any result is printed.
static double seconds(void)
{
    static LARGE_INTEGER frequency;
    // The counter's frequency is fixed while the system runs, so zero marks the first call and
    // later calls skip the query.
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

int main()
{
    const int clicks = 2000;
    HWND window = tst_MakeWindow("AudioBench", "audio bench", 160, 120);
    snd_Install();
    AudioDriver *driver = snd_LoadDriverFile("sonvi_ds8.dll");
    if (!driver || driver->Open(window) != AUDIO_OPEN_OK) {
        fprintf(stderr, "audio_bench: sonvi_ds8.dll does not open\n");
        return 1;
    }
    driver->Resume();
    driver->SetVoiceCount(0, 8);

    // Integer division gives 22050 / 20 = 1102 samples, or 2204 bytes of 16-bit mono.
    const u32 rate = 22050, n = rate / 20;
    std::vector<i16> pcm(n);
    for (u32 i = 0; i < n; i++)
        pcm[i] = (i16)(6000.0 * sin(i * 2.0 * 3.14159265 * 880.0 / rate));
    SoundSample click = {};
    click.owner = &click;
    click.data = pcm.data();
    click.length = n * 2;
    click.rate = rate;
    click.flags = SOUND_16BIT | SOUND_KEEP_DATA;

    double t0 = seconds();
    int played = 0;
    for (int i = 0; i < clicks; i++) {
        const i32 v = driver->FindFreeVoice(&click);
        // A negative voice number short-circuits the play call and adds 0. Such clicks still count
        // in the average, so read the time together with the played count.
        played += v >= 0 && driver->PlayVoice(v, (i32)rate, 1.0f, 0.0f, &click);
    }
    const double engine = (seconds() - t0) / clicks;
    driver->Close();
    drv_Unload(reinterpret_cast<void **>(&g_audio.driver));

    IDirectSound8 *ds = nullptr;
    if (DirectSoundCreate8(nullptr, &ds, nullptr) != DS_OK ||
        ds->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK) {
        fprintf(stderr, "audio_bench: no DirectSound device\n");
        return 1;
    }
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0};
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    desc.dwBufferBytes = n * 2;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer *master = nullptr;
    ds->CreateSoundBuffer(&desc, &master, nullptr);
    void *p1, *p2;
    DWORD n1, n2;
    // Locking the whole buffer from offset 0 cannot wrap, so the first piece covers it all and one
    // memcpy suffices.
    if (!master || master->Lock(0, n * 2, &p1, &n1, &p2, &n2, 0) != DS_OK) {
        fprintf(stderr, "audio_bench: no buffer\n");
        return 1;
    }
    memcpy(p1, pcm.data(), n1);
    master->Unlock(p1, n1, p2, n2);
    t0 = seconds();
    int bare = 0;
    for (int i = 0; i < clicks; i++) {
        IDirectSoundBuffer *copy = nullptr;
        if (ds->DuplicateSoundBuffer(master, &copy) == DS_OK && copy) {
            // Duplicates share the master's sample memory, so no PCM is copied here. Releasing the
            // copy at once also stops it.
            bare += copy->Play(0, 0, 0) == DS_OK;
            copy->Release();
        }
    }
    const double direct = (seconds() - t0) / clicks;
    master->Release();
    ds->Release();

    printf("audio_bench: %d clicks; FindFreeVoice+PlayVoice %.1f us (%d played), bare Duplicate+Play+Release "
           "%.1f us (%d played)\n",
           clicks, engine * 1e6, played, direct * 1e6, bare);
    // For example, 100 us per click is 0.6% of a 16.67 ms frame.
    printf("audio_bench: ratio engine/bare = %.2f; a click costs %.3f%% of a 60 Hz frame\n", engine / direct,
           engine * 100.0 / (1.0 / 60.0));
    return 0;
}
