// The process-wide system context. It is constant-initialised (no code runs
// to build it), so its address and initial values are valid before any
// static constructor of the program or of a plug-in touches it.
#include "system_context.h"
#include "display_host.h"
#include "fileio.h"
#include "orq_memory.h"

SystemContext g_sys = {
    sizeof(SystemContext),      // size
    &g_defaultAllocator,        // memory
    &g_heapInterface,           // heap
    &g_leakTracker,             // leakTracker
    &g_diskFileSystem,          // fileSystem
    nullptr,                    // gzipFileSystem: installed at start-up
    &g_diskFileSystem,          // diskFileSystem
    0,                          // flags
    {},                         // cpu: zero until cpu_Identify
    0,                          // osPlatform
    "",                         // osName
    "",                         // osExtra
    0,                          // directXVersion
    nullptr,                    // printHook
    "",                         // lastError
    &g_display,                 // display: the static 2D display state
    1,                          // displayFlags: open a 2D display driver
    0,                          // displayOpenArg
    nullptr,                    // render: installed by the render system while it runs
    5,                          // renderFlags: bit 0x1 starts the 3D render system
    0,                          // rendererChoice
    0,                          // renderOpenOptions
    nullptr,                    // mouse
    nullptr,                    // keyboard
    nullptr,                    // joystick: never set
    nullptr,                    // tracker
    INPUT_INITIAL | INPUT_ACTIVE,   // inputFlags = 3
    nullptr,                    // audio
    0,                          // audioDevice: no audio
    0,                          // audioDriverFlags
    "Default",                  // appName
    "application/x-orq",        // appSignature
    "Orq engine - Morvane",     // makerName
    nullptr,                    // window
    nullptr,                    // app
};
