// The start-up configuration of one shell life: the command-line switch,
// the engine's names, flags and render capacities, the four settings read
// at start (HMD, Renderer, SafeMode, DInput), safe mode and the renderer
// choice, and the sound folder.
#ifndef HALCYRA_CONFIGURE_H
#define HALCYRA_CONFIGURE_H

#include "orq_types.h"

// The command-line switch of this start (StartupMode).
enum StartupMode : i32 {
    STARTUP_NORMAL = 0,
    STARTUP_SAFE = 1,  // "-safe": start once in safe mode
    STARTUP_RESET = 2, // "-reset": forget an unfinished start
};

extern i32 g_startupMode;
// Set by safe mode: the interface sounds play nothing.
extern u8 g_uiSoundsDisabled;

// The product's web page, named in the Direct3D warning and the console's
// welcome line.
#define HALCYRA_WEB_PAGE "http://www.morvane.example/halcyra"
// The Direct3D 9 renderer plug-in, probed when Renderer asks for it.
#define HALCYRA_D3D9_PLUGIN "orqdrv_d3d9.dll"

// Configures the engine for one shell life from the command line (the
// whole line, as the shell keeps it; null or empty for none). Returns 1.
i32 shell_ConfigureFrom(const char *commandLine);

#endif
