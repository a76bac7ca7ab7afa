// The start-up configuration.
#include "configure.h"

#include "audio_host.h"
#include "fileio.h"
#include "options.h"
#include "orq_log.h"
#include "orq_string.h"
#include "render_state.h"
#include "render_system.h"
#include "system_context.h"

i32 g_startupMode;
u8 g_uiSoundsDisabled;

namespace {

// The render system keeps these instead of its smaller defaults.
void shell_SetCapacities(RenderState *rs)
{
    rs->lines.capacity = 2048;
    rs->points.capacity = 4096;
    rs->clipCapacity = 0x7fff;
    rs->pendingCapacity = 6000;
    rs->poolCapacity = 6144;
    rs->materialCapacity = 6144;
    rs->visibleCapacity = 32;
    rs->poolVertices = 9;
    rs->poolFormat = FVF_XYZ | FVF_DIFFUSE | FVF_SPECULAR | FVF_TEX1 | FVF_INDEX;
}

} // namespace

i32 shell_ConfigureFrom(const char *commandLine)
{
    if (commandLine && commandLine[0]) {
        if (str_ICompare(commandLine, "-safe") == 0)
            g_startupMode = STARTUP_SAFE;
        else if (str_ICompare(commandLine, "-reset") == 0)
            g_startupMode = STARTUP_RESET;
    }

    g_sys.appName = "Halcyra";
    g_sys.appSignature = "application/x-vnd.Morvane-Halcyra";
    g_sys.makerName = "Morvane";
    g_sys.flags = SYS_PRESERVE_FPU;
    renderSystem_Attach();
    shell_SetCapacities(g_sys.render);

    // Built in this order and destroyed in the reverse one; each destructor
    // stores its value, so a changed Renderer or SafeMode is kept from now.
    HMDOption *hmd = new HMDOption;
    RendererOption *renderer = new RendererOption;
    SafeModeOption *safeMode = new SafeModeOption;
    DInputOption *dinput = new DInputOption;

    g_sys.inputFlags &= ~(u32)(INPUT_DIRECTINPUT | INPUT_TRACKER);
    if (dinput->value)
        g_sys.inputFlags |= INPUT_DIRECTINPUT;
    if (hmd->value)
        g_sys.inputFlags |= INPUT_TRACKER;

    if (g_startupMode == STARTUP_RESET)
        safeMode->value = 0;
    if (g_startupMode == STARTUP_SAFE && safeMode->value == 0)
        safeMode->value = 1;
    if (safeMode->value != 0) {
        sys_Message("!Safe Mode activated\nThis program didn't exit properly (error %d).\n"
                    "Software renderer driver mode has been temporarily activated\n",
                    safeMode->value);
        safeMode->value = 0;
        g_uiSoundsDisabled = 1;
        g_sys.rendererChoice = RENDERER_CHOICE_SOFTWARE;
    } else {
        g_sys.rendererChoice = (u32)opt_RendererDriverIndex(renderer);
        // The Direct3D plug-in needs the DirectX runtime; without it the
        // OpenGL renderer is chosen and kept. The probe leaves the module
        // loaded for the renderer loader.
        if (g_sys.rendererChoice == RENDERER_CHOICE_DIRECT3D && !sys_LoadLibrary(HALCYRA_D3D9_PLUGIN)) {
            sys_Message("!DirectX 9.0C June 2005 Installation Error.\n\n"
                        "This program was unable to load the Direct3D renderer (D3DX9_26.DLL).\n"
                        " You need to install DirectX 9.0C June 2005 (See the web page %s).\n\n"
                        "The program will now uses the OpenGL Renderer",
                        HALCYRA_WEB_PAGE);
            renderer->value = 1;
            g_sys.rendererChoice = RENDERER_CHOICE_OPENGL;
        }
    }

    snd_SetDirectory("media");
    g_sys.audioDevice = 1;

    dinput->Delete(1);
    safeMode->Delete(1);
    renderer->Delete(1);
    hmd->Delete(1);
    return 1;
}
