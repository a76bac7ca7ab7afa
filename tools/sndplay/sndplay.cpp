// sndplay FILE.wav: plays a sound file through the audio host and the
// audio plug-in beside the program, on one voice, to its end, so that the
// driver can be heard on a machine with sound. Exit code 0 when the sound
// played to its end, 1 when no audio driver opened, 2 when the file did
// not load, 3 when no voice would play it.
#include "audio_host.h"
#include "orq_log.h"
#include "osversion.h"
#include "shell.h"
#include "system_context.h"

#include <windows.h>

#include <stdio.h>

static LRESULT CALLBACK sndplay_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// DirectSound's cooperative level needs a window of the program.
static HWND sndplay_Window(void)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = sndplay_WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "sndplay";
    RegisterClassA(&wc);
    return CreateWindowA("sndplay", "sndplay", WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr, wc.hInstance, nullptr);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: sndplay FILE.wav\n");
        return 2;
    }
    g_sys.appName = "sndplay";
    // The plug-in chain goes by the DirectX version.
    sys_GetOsVersion(g_sys.osName, &g_sys.directXVersion, &g_sys.osPlatform);
    g_sys.audioDevice = 1;
    g_sys.audioDriverFlags = AUDIO_PRIMARY_16BIT | AUDIO_PRIMARY_STEREO;
    g_sys.printHook = [](const char *text) { fprintf(stderr, "%s\n", text); };
    HWND window = sndplay_Window();
    shell_InitAudio(window);
    AudioDriver *driver = g_audio.driver;
    if (!driver || !(driver->flags & AUDIO_OPENED)) {
        fprintf(stderr, "sndplay: no audio driver opened\n");
        shell_ShutdownAudio();
        return 1;
    }
    shell_RegisterSoundFormats();
    SoundSample sample = {};
    sample.owner = &sample;
    const i32 loaded = snd_LoadSample(&sample, argv[1]);
    if (loaded != SOUND_OK || !sample.data) {
        fprintf(stderr, "sndplay: %s does not load (%d)\n", argv[1], loaded);
        shell_ShutdownAudio();
        return 2;
    }
    const i32 voice = driver->FindFreeVoice(&sample);
    int code = 3;
    if (voice >= 0 && driver->PlayVoice(voice, (i32)sample.rate, 1.0f, 0.0f, &sample)) {
        printf("sndplay: %s, %u bytes at %u Hz on voice %d of %s\n", argv[1], sample.length, sample.rate, voice,
               driver->name);
        while (driver->IsVoicePlaying(voice)) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            Sleep(10);
        }
        code = 0;
    }
    driver->ReleaseSampleVoices(&sample);
    driver->ReleaseSample(&sample);
    shell_ShutdownAudio();
    DestroyWindow(window);
    return code;
}
