// The display-driver loader and the host's display sequences.
#include "display_host.h"

#include "fileio.h"
#include "orq_string.h"
#include "orq_log.h"
#include "system_context.h"

#include <stdio.h>
#include <string.h>

// Loads a display plug-in, checks it and drives it through the DisplayDriver record it installs.
// The functions reach the shared state through g_sys.display, and those that need a driver return
// early while none is installed. display_OpenDriver comes first, loading a driver if there is
// none; display_SetupMode then picks a mode and creates the surfaces, display_BeginFrame and
// display_EndFrame bracket each frame, and display_Shutdown releases everything in reverse.
DisplayState g_display;

namespace {

const char *const k_messages[9] = {
    "",
    "!File '%s' has not a correct size",
    "!File '%s' unsupported format or codec not installed",
    "*File '%s' not found",
    "*File '%s' file i/o error",
    "*Bad driver entry point in %s.",
    "*Wrong version of %s (found v.%x, expected v.%x).",
    "!A required .DLL file, %s, was not found.",
    "!%s is not compatible with your system.",
};

// These values index k_messages, so both must change together. The arguments passed to sys_Message
// must also match the placeholders of the chosen text: MSG_WRONG_VERSION takes the name, then the
// found and the expected version.
enum {
    MSG_BAD_ENTRY = 5,
    MSG_WRONG_VERSION = 6,
    MSG_DLL_MISSING = 7,
};

bool messagesWanted(void) { return g_sys.display && (g_sys.display->modeFlags & DISPLAY_MODE_MESSAGES); }

// The file name as the messages print it: at most 256 characters.
void copyName(char name[257], const char *fileName)
{
    size_t n = strlen(fileName);
    // The cut leaves room for the terminator: a 300-character name keeps its first 256 characters
    // and the zero goes into name[256], the last element.
    if (n > 256)
        n = 256;
    memcpy(name, fileName, n);
    name[n] = '\0';
}

const char *driverName(const DisplayDriver *driver) { return driver ? driver->name : "<unknown>"; }

} // namespace

const char *display_ErrorText(i32 code)
{
    // Valid codes are 0 to 8, the indexes of k_messages; -1 or 9 gives an empty string instead of
    // a read outside the table.
    if (code < 0 || code > 8)
        return "";
    return k_messages[code];
}

i32 display_DriverPath(char *path, const char *fileName) { return sys_PluginPath(path, fileName); }

DisplayDriver *display_LoadDriverFile(const char *fileName)
{
    DisplayState *state = g_sys.display;
    if (!fileName || !state)
        return nullptr;
    char name[257];
    copyName(name, fileName);

    // Plug-ins come from the program's own folder by their full path, never
    // through the system's library search.
    char path[ORQ_MAX_PATH];
    OrqModule module = nullptr;
    if (display_DriverPath(path, fileName) == 0)
        module = sys_LoadLibrary(path);
    if (!module) {
        if (messagesWanted())
            sys_Message(display_ErrorText(MSG_DLL_MISSING), name);
        return nullptr;
    }

    DisplayGetDriverFn getDriver =
        reinterpret_cast<DisplayGetDriverFn>(sys_GetProcAddress(module, DISPLAY_EXPORT_GET_DRIVER));
    DisplayGetVersionFn getVersion =
        reinterpret_cast<DisplayGetVersionFn>(sys_GetProcAddress(module, DISPLAY_EXPORT_GET_VERSION));
    if (!getDriver || !getVersion) {
        if (messagesWanted())
            sys_Message(display_ErrorText(MSG_BAD_ENTRY), name);
        sys_FreeLibrary(module);
        return nullptr;
    }

    // The version is compared before getDriver runs, so a plug-in built for another interface
    // never gets to write into g_sys.
    const i32 version = getVersion();
    if (version != DISPLAY_INTERFACE_VERSION) {
        if (messagesWanted())
            sys_Message(display_ErrorText(MSG_WRONG_VERSION), name, version, DISPLAY_INTERFACE_VERSION);
        sys_FreeLibrary(module);
        return nullptr;
    }

    // A plug-in that installs nothing must not be credited with the record
    // that was there before it.
    DisplayDriver *before = state->driver;
    // The plug-in returns its driver by storing it in the shared state, which is why state->driver
    // is read again afterwards.
    getDriver(&g_sys);
    DisplayDriver *driver = state->driver;
    if (!driver || driver == before) {
        state->driver = before;
        sys_FreeLibrary(module);
        return nullptr;
    }
    // The record carries its own module handle, so display_UnloadDriver can free the library from
    // the record alone.
    driver->module = module;
    return driver;
}

// A named file that fails to load is not an error here: the search goes on with the built-in list
// and ends with ZEG_DIB.DLL. Null means that this last choice failed too.
DisplayDriver *display_LoadDriver(const char *fileName)
{
    if (fileName) {
        if (DisplayDriver *driver = display_LoadDriverFile(fileName))
            return driver;
    }
    const u32 dx = g_sys.directXVersion;
    static const struct {
        u32 minimum;
        const char *file;
    } k_ddraw[] = {
        {DIRECTX_7, "ZEG_DDRAW7.DLL"},
        {DIRECTX_6, "ZEG_DDRAW6.DLL"},
        {DIRECTX_5, "ZEG_DDRAW5.DLL"},
        {DIRECTX_3, "ZEG_DDRAW3.DLL"},
    };
    // The list runs from the highest requirement down, and a failed load moves on to the next
    // entry. When dx equals DIRECTX_6, for instance, the first entry is passed over and
    // ZEG_DDRAW6.DLL is tried before the 5 and 3 files.
    for (const auto &candidate : k_ddraw) {
        if (dx >= candidate.minimum) {
            if (DisplayDriver *driver = display_LoadDriverFile(candidate.file))
                return driver;
        }
    }
    return display_LoadDriverFile("ZEG_DIB.DLL");
}

void display_UnloadDriver(DisplayDriver **slot)
{
    if (!slot || !*slot)
        return;
    if ((*slot)->module)
        sys_FreeLibrary((*slot)->module);
    *slot = nullptr;
}

// Returns 0 also when DISPLAY_START_DRIVER is not set, so success does not prove that a driver
// exists. After a failed OpenDisplay the driver stays in the state, and the next call opens it
// again without reloading.
i32 display_OpenDriver(OrqWindow window)
{
    DisplayState *state = g_sys.display;
    if (!(g_sys.displayFlags & DISPLAY_START_DRIVER) || !state)
        return 0;
    if (!state->driver)
        state->driver = display_LoadDriver(nullptr);
    if (!state->driver) {
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "renderSystem2D: couldn't load (%d)\n", -1);
        return -1;
    }
    const i32 result = state->driver->OpenDisplay(window, (i32)g_sys.displayOpenArg);
    if (result != 0) {
        snprintf(g_sys.lastError, sizeof g_sys.lastError, "renderSystem2D: display driver '%s' load failure (%d)\n",
                 driverName(state->driver), result);
        return result;
    }
    return 0;
}

i32 display_SetupMode(const DisplayModeRequest *request)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver || !request)
        return -4;
    DisplayDriver *driver = state->driver;

    // Starts from the current flags so that unrelated bits, such as DISPLAY_MODE_MESSAGES, survive
    // a mode change.
    u32 flags = state->modeFlags | DISPLAY_MODE_VSYNC | DISPLAY_MODE_RESIZABLE;
    if (request->samples) {
        flags |= DISPLAY_MODE_MULTISAMPLE;
        state->samples = (u8)request->samples;
    } else {
        flags &= ~DISPLAY_MODE_MULTISAMPLE;
    }
    if (request->softwareRenderer)
        flags &= ~DISPLAY_MODE_PAGE_FLIP;
    else
        flags |= DISPLAY_MODE_PAGE_FLIP;
    if (request->windowed)
        flags |= DISPLAY_MODE_WINDOWED;
    else
        flags &= ~DISPLAY_MODE_WINDOWED;
    // Stored before the driver is called, so FindMode, SetMode and CreateSurfaces run with the new
    // flags in place.
    state->modeFlags = flags;

    // Only the low 16 bits are the mode number, and 0 there means no match.
    const u32 mode = driver->FindMode(request->width, request->height, request->bitsPerPixel, -1) & 0xFFFF;
    if (mode == 0) {
        sys_Fatal("%s : Couldn't find display mode %d x %d", driver->name, request->width, request->height);
        return -1;
    }
    const i32 setResult = driver->SetMode(mode);
    if (setResult != 0) {
        sys_Fatal("%s :Couldn't set display mode (err=%d)", driver->name, setResult);
        return -2;
    }
    // The two callbacks bracket surface creation: this one runs with the mode already set but no
    // new surfaces yet, the other only once they exist.
    if (request->beforeSurfaces)
        request->beforeSurfaces(request->user);
    const i32 surfaceResult = driver->CreateSurfaces(1);
    if (surfaceResult != 0) {
        sys_Fatal("%s : Couldn't create display surface (err=%d)", driver->name, surfaceResult);
        return -3;
    }
    if (request->afterSurfaces)
        request->afterSurfaces(request->user);
    return 0;
}

// The flip happens here, not in display_EndFrame. Software frames also lock the surface, so both
// calls of a frame must get the same value of hardware.
void display_BeginFrame(bool hardware)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver)
        return;
    state->driver->Flip();
    if (!hardware)
        state->driver->Lock();
}

void display_EndFrame(bool hardware)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver || hardware)
        return;
    state->driver->Unlock();
}

i32 display_ReportResize(i32 width, i32 height)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver)
        return 0;
    // Such a driver is told the size already held in the state, whatever size the caller reports.
    if (state->driver->driverFlags & DISPLAY_DRIVER_KEEP_WINDOW) {
        width = state->width;
        height = state->height;
    }
    const i32 result = state->driver->WindowEvent(DISPLAY_EVENT_RESIZE, width, height);
    state->runtimeFlags |= result == -1 ? DISPLAY_RUN_LOST : DISPLAY_RUN_RESIZED;
    return result;
}

i32 display_ReportMove(i32 left, i32 top)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver)
        return 0;
    return state->driver->WindowEvent(DISPLAY_EVENT_MOVE, left, top);
}

void display_Shutdown(void)
{
    DisplayState *state = g_sys.display;
    if (!state || !state->driver)
        return;
    state->driver->ReleaseSurfaces();
    // A nonzero result unloads the module; on 0 it stays loaded and only the pointer is dropped.
    if (state->driver->CloseDisplay() != 0) {
        display_UnloadDriver(&state->driver);
        // The tables pointed into the module that is gone.
        memset(&state->primitives, 0, sizeof state->primitives);
        memset(&state->defaultPrimitives, 0, sizeof state->defaultPrimitives);
        memset(&state->combine, 0, sizeof state->combine);
    }
    state->driver = nullptr;
}
