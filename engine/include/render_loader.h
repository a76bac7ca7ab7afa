// The renderer plug-in loader: the choice of file by the system context's
// renderer choice, binding one file by its three exports and the version
// handshake, the failure codes reported through the engine's report hook,
// and the unload.
#ifndef ORQ_RENDER_LOADER_H
#define ORQ_RENDER_LOADER_H

#include "render_state.h"

// Codes of the loader's reports: engineCallback(4, file name, code, 0).
enum RenderLoadCode : i32 {
    RENDER_LOAD_BAD_DRIVER = 9,    // an entry point is missing ("bad driver %s")
    RENDER_LOAD_BAD_VERSION = 10,  // orq_GetVersion is not 0x1413 ("bad version %s")
    RENDER_LOAD_NOT_FOUND = 11,    // no such file ("object not found %s")
    RENDER_LOAD_INCOMPATIBLE = 12, // the file exists but does not load ("incompatible driver %s")
};

// The report level of the loader's failures.
#define RENDER_LOAD_REPORT_LEVEL 4

// Chooses and loads a renderer: the named file only, else by
// SystemContext.rendererChoice (0 unloads); returns the installed driver
// or null. A plain file name is taken from the program's folder.
RenderDriver *renderSystem_LoadDriver(const char *name, DriverDescription *description);
// Binds one file; null on failure (reported while RenderState.flags has 0x1).
RenderDriver *renderSystem_LoadDriverFile(const char *file, DriverDescription *description);
// Unloads the installed renderer plug-in, if any, and detaches the render
// state when the render system is not started.
void renderSystem_UnloadDriver(void);
// Copies at most 256 characters of a file name into a static buffer, always
// terminated, and returns it (the text handed to engineCallback).
char *renderSystem_CopyDriverName(const char *name);
// Unloads a plug-in record whose first word is its module: frees that
// module and clears *record; nothing when *record is null.
void drv_Unload(void **record);

#endif
