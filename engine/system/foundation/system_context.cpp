// The process-wide system context. It is constant-initialised (no code runs
// to build it), so its address and initial values are valid before any
// static constructor of the program or of a plug-in touches it.
#include "system_context.h"
#include "display_host.h"
#include "fileio.h"
#include "orq_memory.h"

SystemContext g_sys = {
    sizeof(SystemContext),        // size
    &g_defaultAllocator,          // memory
    &g_heapInterface,             // heap
    &g_leakTracker,               // leakTracker
    &g_diskFileSystem,            // fileSystem
    nullptr,                      // gzipFileSystem: installed at start-up
    &g_diskFileSystem,            // diskFileSystem
    0,                            // flags
    {},                           // cpu: zero until cpu_Identify
    0,                            // osPlatform
    "",                           // osName
    "",                           // osExtra
    0,                            // directXVersion
    nullptr,                      // printHook
    "",                           // lastError
    &g_display,                   // display: the static 2D display state
    DISPLAY_START_DRIVER,         // displayFlags
    0,                            // displayOpenArg
    nullptr,                      // render: installed by the render system while it runs
    RENDER_START_SYSTEM | 0x4,    // renderFlags (0x4 is set but never tested)
    RENDERER_CHOICE_NONE,         // rendererChoice
    0,                            // renderOpenOptions
    nullptr,                      // mouse
    nullptr,                      // keyboard
    nullptr,                      // joystick: never set
    nullptr,                      // tracker
    INPUT_INITIAL | INPUT_ACTIVE, // inputFlags = 3
    nullptr,                      // audio
    0,                            // audioDevice: no audio
    0,                            // audioDriverFlags
    "Default",                    // appName
    "application/x-orq",          // appSignature
    "Orq engine - Morvane",       // makerName
    nullptr,                      // window
    nullptr,                      // app
};
