// The system context: the one record that the engine and every plug-in
// share. The host owns a single static instance (g_sys) and passes its
// address to every plug-in entry point; plug-ins keep the pointer and read
// memory, heap, flags, cpu.leaf1[3], display, render, inputFlags and audio
// through it, and write only inputFlags bit 0x10. The field order and widths
// are therefore fixed: see the offset checks at the end.
#ifndef ORQ_SYSTEM_CONTEXT_H
#define ORQ_SYSTEM_CONTEXT_H

#include "orq_types.h"

struct MemoryInterface;
struct FileSystemDriver;
struct DisplayState;
struct RenderState;
struct AudioState;
struct MouseClient;
struct KeyboardClient;
struct JoystickClient;
struct TrackerClient;
class WinApp;

// Processor description filled by cpu_Identify; zero before identification.
struct CpuInfo {
    char vendor[16]; // CPUID vendor text, 12 characters and a NUL
    char name[48];   // brand string or a name from the identification rules
    u32 serial[3];   // leaf-1 EAX, leaf-3 EDX, leaf-3 ECX when the serial feature exists
    u32 reserved;
    u32 leaf1[4];     // CPUID leaf 1 EAX, EBX, ECX, EDX
    u32 extLeaf1[4];  // CPUID leaf 0x80000001 EAX, EBX, ECX, EDX
    u32 cpuClass;     // 1 plain, 2 MMX, 4 3DNow!, 5 ext 3DNow!, 6 Cyrix ext MMX, 7 SSE2, 8 SSE3
    u32 featureFlags; // CPU_FEATURE_* bits
    u32 mhz;          // clock in MHz, 0 when not measured
    u32 familyCode;   // 3 initially; see cpu_Identify
    u32 l1CacheKb;
    u32 l2CacheKb;
    u32 l3CacheKb;
    u32 cpuCount; // always 1
};

enum SystemFlags : u32 {
    SYS_RUNNING = 0x02,        // all systems started; shut-down runs only when set
    SYS_MULTITHREADED = 0x04,  // never set by this system
    SYS_PRESERVE_FPU = 0x10,   // Direct3D device keeps full floating-point precision
    SYS_RESTART = 0x40,        // the outer program loop runs again
    SYS_NO_SCREENSAVER = 0x80, // keep screen saver and power saving off
};

enum InputFlags : u32 {
    INPUT_INITIAL = 0x01,
    INPUT_ACTIVE = 0x02,      // application active: input clients are fed
    INPUT_DIRECTINPUT = 0x04, // use the DirectInput clients
    INPUT_TRACKER = 0x08,     // use a head tracker
    INPUT_WINDOWED = 0x10,    // display is windowed (written by renderer plug-ins)
};

// SystemContext.displayFlags: what the 2D start-up does.
enum DisplayStartFlags : u32 {
    DISPLAY_START_DRIVER = 0x1, // open a 2D display driver
};

// SystemContext.renderFlags: what the 3D start-up does; no other bit is tested.
enum RenderStartFlags : u32 {
    RENDER_START_SYSTEM = 0x1, // start the 3D render system
};

// SystemContext.rendererChoice: which renderer plug-in the loader tries.
enum RendererChoice : u32 {
    RENDERER_CHOICE_NONE = 0,     // unload the installed renderer
    RENDERER_CHOICE_SOFTWARE = 1, // also every value above 4
    RENDERER_CHOICE_OPENGL = 2,
    RENDERER_CHOICE_DIRECT3D = 3, // the Direct3D files by DirectX version, then OpenGL
    RENDERER_CHOICE_GLIDE = 4,
};

typedef void(ORQ_CALL *PrintHook)(const char *text);

// DirectXVersion: SystemContext.directXVersion, major << 8 | minor, as the
// plug-in loaders compare it.
enum DirectXVersion : u32 {
    DIRECTX_3 = 0x300,
    DIRECTX_5 = 0x500,
    DIRECTX_6 = 0x600,
    DIRECTX_7 = 0x700,
    DIRECTX_8 = 0x800,
    DIRECTX_9 = 0x900,
};

struct SystemContext {
    u32 size;                // size of the whole record
    MemoryInterface *memory; // current allocator (zero-filling by default)
    MemoryInterface *heap;   // process heap
    MemoryInterface *leakTracker;
    FileSystemDriver *fileSystem;     // current file system: disk or archive
    FileSystemDriver *gzipFileSystem; // null until installed at start-up
    FileSystemDriver *diskFileSystem; // always the disk driver
    u32 flags;                        // SystemFlags
    CpuInfo cpu;
    u32 osPlatform;      // Windows platform id
    char osName[80];     // Windows name and edition text
    char osExtra[16];    // always empty
    u32 directXVersion;  // DirectXVersion, DIRECTX_3 .. DIRECTX_9
    PrintHook printHook; // the console's print, when it exists
    char lastError[256];
    DisplayState *display; // static 2D display state
    u32 displayFlags;      // DisplayStartFlags
    u32 displayOpenArg;    // second argument of DisplayDriver::OpenDisplay
    RenderState *render;   // the 3D render state while the render system runs, else null
    u32 renderFlags;       // RenderStartFlags
    u32 rendererChoice;    // RendererChoice
    u32 renderOpenOptions; // passed to RenderDriver::Open
    MouseClient *mouse;
    KeyboardClient *keyboard;
    JoystickClient *joystick; // never set: null means no joystick
    TrackerClient *tracker;
    u32 inputFlags;           // InputFlags
    AudioState *audio;        // static audio state
    u32 audioDevice;          // 0 = no audio
    u32 audioDriverFlags;     // ORed with 0x1 into the audio driver's flags
    const char *appName;      // main window title
    const char *appSignature; // main window class name
    const char *makerName;
    OrqWindow window; // main window
    WinApp *app;      // application object
};

// The process-wide instance, defined in the engine.
extern SystemContext g_sys;

ORQ_CHECK_SIZE(CpuInfo, 144);
ORQ_CHECK_OFFSET(CpuInfo, leaf1, 80);
ORQ_CHECK_OFFSET(CpuInfo, cpuClass, 112);
ORQ_CHECK_OFFSET(SystemContext, memory, 4);
ORQ_CHECK_OFFSET(SystemContext, heap, 8);
ORQ_CHECK_OFFSET(SystemContext, fileSystem, 16);
ORQ_CHECK_OFFSET(SystemContext, flags, 28);
ORQ_CHECK_OFFSET(SystemContext, cpu, 32);
ORQ_CHECK_OFFSET(SystemContext, osPlatform, 176);
ORQ_CHECK_OFFSET(SystemContext, directXVersion, 276);
ORQ_CHECK_OFFSET(SystemContext, printHook, 280);
ORQ_CHECK_OFFSET(SystemContext, lastError, 284);
ORQ_CHECK_OFFSET(SystemContext, display, 540);
ORQ_CHECK_OFFSET(SystemContext, render, 552);
ORQ_CHECK_OFFSET(SystemContext, rendererChoice, 560);
ORQ_CHECK_OFFSET(SystemContext, mouse, 568);
ORQ_CHECK_OFFSET(SystemContext, inputFlags, 584);
ORQ_CHECK_OFFSET(SystemContext, audio, 588);
ORQ_CHECK_OFFSET(SystemContext, appName, 600);
ORQ_CHECK_OFFSET(SystemContext, window, 612);
ORQ_CHECK_OFFSET(SystemContext, app, 616);
ORQ_CHECK_SIZE(SystemContext, 620);

#endif
