// The audio state and the audio plug-in loader. Plug-ins are loaded by
// their full path from the program's own folder, never through the
// system's library search, so a file of the same name elsewhere cannot
// stand in for one of ours.
#include "audio_host.h"

#include "display_host.h"
#include "fileio.h"
#include "orq_log.h"
#include "system_context.h"

#include <string.h>

AudioState g_audio;

namespace {

enum {
    MSG_BAD_ENTRY = 5,
    MSG_WRONG_VERSION = 6,
    MSG_DLL_MISSING = 7,
};

// Copies src into a buffer of size bytes, cut to fit and terminated.
void copyCut(char *dst, const char *src, size_t size)
{
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

AudioState *snd_Install(void)
{
    if (!g_sys.audio) {
        g_sys.audio = &g_audio;
        if (!g_audio.soundDir[0])
            snd_SetDirectory("media");
    }
    return g_sys.audio;
}

void snd_Uninstall(void) { g_sys.audio = nullptr; }

void snd_SetDirectory(const char *dir) { copyCut(snd_Install()->soundDir, dir ? dir : "", sizeof g_audio.soundDir); }

AudioDriver *snd_LoadDriverFile(const char *fileName)
{
    if (!fileName)
        return nullptr;
    AudioState *state = snd_Install();
    char name[257];
    copyCut(name, fileName, sizeof name);

    char path[ORQ_MAX_PATH];
    OrqModule module = nullptr;
    if (sys_PluginPath(path, fileName) == 0)
        module = sys_LoadLibrary(path);
    if (!module) {
        sys_Message(display_ErrorText(MSG_DLL_MISSING), name);
        return nullptr;
    }

    auto getVersion = (AudioGetVersionFn)sys_GetProcAddress(module, AUDIO_EXPORT_GET_VERSION);
    auto getDriver = (AudioGetDriverFn)sys_GetProcAddress(module, AUDIO_EXPORT_GET_DRIVER);
    if (!getVersion || !getDriver) {
        sys_Message(display_ErrorText(MSG_BAD_ENTRY), name);
        sys_FreeLibrary(module);
        return nullptr;
    }
    const i32 version = getVersion();
    if (version != AUDIO_INTERFACE_VERSION) {
        sys_Message(display_ErrorText(MSG_WRONG_VERSION), name, version, AUDIO_INTERFACE_VERSION);
        sys_FreeLibrary(module);
        return nullptr;
    }

    // The plug-in writes its records into the state; a plug-in that gives
    // no record leaves the state as it found it.
    AudioDriver *driver = state->driver;
    MidiDriver *midi = state->midi;
    CdAudioDriver *cd = state->cd;
    AudioDriver *record = getDriver(&g_sys);
    if (!record) {
        state->driver = driver;
        state->midi = midi;
        state->cd = cd;
        sys_FreeLibrary(module);
        return nullptr;
    }
    record->module = module;
    record->flags |= AUDIO_OPENED;
    return record;
}

AudioDriver *snd_OpenDriver(const char *fileName)
{
    if (fileName) {
        if (AudioDriver *driver = snd_LoadDriverFile(fileName))
            return driver;
    }
    switch (snd_Install()->driverPreference) {
    case 0:
    case 1: {
        // The newest DirectSound plug-in the system's DirectX takes, then the older ones.
        static const struct {
            u32 minimum;
            const char *file;
        } k_directSound[] = {
            {DIRECTX_8, "sonvi_ds8.DLL"},
            {DIRECTX_7, "sonvi_ds7.DLL"},
            {DIRECTX_6, "sonvi_ds6.DLL"},
            {0, "sonvi_ds5.DLL"},
        };
        for (const auto &candidate : k_directSound) {
            if (g_sys.directXVersion < candidate.minimum)
                continue;
            if (AudioDriver *driver = snd_LoadDriverFile(candidate.file))
                return driver;
        }
        return nullptr;
    }
    case 2: return snd_LoadDriverFile("sonvi_a3d.DLL");
    default: return nullptr;
    }
}
