// Head-tracker clients over the InterSense and VFX1 vendor libraries,
// loaded at run time, and the start-up choice between them.
#include "tracker.h"

#include <string.h>

#include "fileio.h"
#include "orq_log.h"
#include "system_context.h"
#include "tracker_vendor.h"

// ---- InterSense ----

static const char *const k_isenseNames[15] = {
    "ISD_OpenTracker",      "ISD_OpenAllTrackers",  "ISD_CloseTracker",     "ISD_GetCommInfo", "ISD_GetTrackerConfig",
    "ISD_SetTrackerConfig", "ISD_GetStationConfig", "ISD_SetStationConfig", "ISD_GetData",     "ISD_GetCameraData",
    "ISD_SendScript",       "ISD_NumOpenTrackers",  "ISD_OpenConfigWindow", "ISD_ResetAngles", "ISD_ResetHeading"};
// The values are positions in k_isenseNames, and therefore in s_isense, so the two lists must
// change together. Eight entries are called through, but trk_LoadAll demands all fifteen.
enum IsenseFunction {
    ISD_OPEN_TRACKER = 0,
    ISD_CLOSE_TRACKER = 2,
    ISD_GET_TRACKER_CONFIG = 4,
    ISD_GET_STATION_CONFIG = 6,
    ISD_SET_STATION_CONFIG = 7,
    ISD_GET_DATA = 8,
    ISD_NUM_OPEN_TRACKERS = 11,
    ISD_RESET_HEADING = 14,
};

// The addresses in s_isense are valid only while s_isenseModule is loaded; the two are filled and
// cleared together.
static OrqModule s_isenseModule;
static void *s_isense[15];
static IsdHandle s_isenseHandle;

// Looks every name up; when one is missing the module is freed and nothing
// of it is kept, so no function of a partial library is ever called.
static OrqModule trk_LoadAll(const char *file, const char *const *names, u32 count, void **functions)
{
    OrqModule module = sys_LoadLibrary(file);
    if (!module)
        return nullptr;
    for (u32 i = 0; i < count; i++) {
        functions[i] = sys_GetProcAddress(module, names[i]);
        if (!functions[i]) {
            sys_Log("%s lacks %s", file, names[i]);
            // Entries found before the missing one point into the module about to be freed, so the
            // whole table is cleared, not just the failed entry.
            memset(functions, 0, count * sizeof *functions);
            sys_FreeLibrary(module);
            return nullptr;
        }
    }
    return module;
}

// Loads once and returns the kept module afterwards. A failed load leaves the module null, so the
// next call tries again.
OrqModule isense_LoadLibrary(void)
{
    if (!s_isenseModule)
        s_isenseModule = trk_LoadAll("ISENSE.DLL", k_isenseNames, 15, s_isense);
    return s_isenseModule;
}

// May be called with nothing loaded: the table is cleared again and the free is skipped.
void isense_UnloadLibrary(void)
{
    memset(s_isense, 0, sizeof s_isense);
    if (s_isenseModule)
        sys_FreeLibrary(s_isenseModule);
    s_isenseModule = nullptr;
}

const char *isense_GetModelName(u32 model)
{
    static const char *const names[12] = {"Unknown",      "IS-300 Series",    "IS-600 Series",  "IS-900 Series",
                                          "InterTrax 30", "InterTrax2",       "InterTraxLS",    "InterTraxLC",
                                          "InertiaCube2", "InertiaCube2 Pro", "IS-1200 Series", "InertiaCube3"};
    // The model is unsigned, so one upper bound covers every bad value: 9 gives "InertiaCube2
    // Pro", 12 gives "Unknown". The strings are static, so isense_Open can store the pointer in
    // the client without owning it.
    return model < 12 ? names[model] : names[0];
}

// Declared ahead because the client record below needs their addresses while their bodies use the
// record.
static i32 ORQ_CALL isense_Open(OrqWindow window);
static void ORQ_CALL isense_Close(void);
static void ORQ_CALL isense_ResetHeading(void);
static i32 ORQ_CALL isense_Poll(u32);

static TrackerClient s_isenseClient = {"InterSense HMD Client",
                                       isense_Open,
                                       isense_Close,
                                       isense_ResetHeading,
                                       isense_Poll,
                                       nullptr,
                                       {0, 0, 0},
                                       {0, 0, 0},
                                       {0},
                                       {0},
                                       0,
                                       0};

// Loads the library, opens a tracker, then names and configures it; the calls depend on that order
// because the later ones need the handle. If no tracker answers, the library stays loaded until
// isense_Close, which trk_Shutdown reaches because trk_Startup leaves this client selected.
static i32 ORQ_CALL isense_Open(OrqWindow window)
{
    if (!isense_LoadLibrary())
        return -1;
    s_isenseHandle = ((IsdOpenTrackerFn)s_isense[ISD_OPEN_TRACKER])(window, 0, 0, 0);
    if (!s_isenseHandle)
        return -1;
    // Starts at 0 so that a call that writes nothing counts as no tracker. The count then gates
    // polling, heading reset and closing.
    u16 count = 0;
    ((IsdNumOpenTrackersFn)s_isense[ISD_NUM_OPEN_TRACKERS])(&count);
    s_isenseClient.openCount = count;
    IsdTrackerConfig tracker;
    // If the query fills nothing in, the model stays 0 and the name becomes "Unknown".
    memset(&tracker, 0, sizeof tracker);
    ((IsdGetTrackerConfigFn)s_isense[ISD_GET_TRACKER_CONFIG])(s_isenseHandle, &tracker, 0);
    s_isenseClient.name = isense_GetModelName(tracker.trackerModel);
    // Station 1 reports Euler angles, time stamps and buttons, without the
    // compass (which drifts near monitors).
    IsdStationConfig station;
    // The station's current settings are read first and written back with four fields changed, so
    // the others keep the values the library reported.
    memset(&station, 0, sizeof station);
    ((IsdStationConfigFn)s_isense[ISD_GET_STATION_CONFIG])(s_isenseHandle, &station, 1, 0);
    station.compass = 0;
    station.angleFormat = ISD_EULER;
    station.timeStamped = 1;
    station.getInputs = 1;
    ((IsdStationConfigFn)s_isense[ISD_SET_STATION_CONFIG])(s_isenseHandle, &station, 1, 0);
    s_isenseClient.device = &s_isenseHandle;
    return 0;
}

static i32 ORQ_CALL isense_Poll(u32)
{
    if (s_isenseClient.openCount == 0)
        return 0;
    IsdTrackerData data;
    memset(&data, 0, sizeof data);
    ((IsdGetDataFn)s_isense[ISD_GET_DATA])(s_isenseHandle, &data);
    const IsdStationData &s = data.station[0];
    // The old buttons must be saved before the loop overwrites them; comparing the two arrays
    // shows what changed between two polls.
    memcpy(s_isenseClient.previousButtons, s_isenseClient.buttons, sizeof s_isenseClient.buttons);
    // Any non-zero value becomes 0x80, the bit DirectInput also uses for a pressed button.
    for (u32 i = 0; i < 8; i++)
        s_isenseClient.buttons[i] = s.buttons[i] ? 0x80 : 0;
    for (u32 i = 0; i < 3; i++) {
        // Scales degrees so that a full turn is 65535 and cuts the fraction toward zero: 90
        // degrees gives 16383.75, stored as 16383, and -90 gives -16383.
        s_isenseClient.angles[i] = (i32)((double)s.orientation[i] * 65535.0 / 360.0);
        s_isenseClient.position[i] = s.position[i];
    }
    // The fraction of a second is dropped here: 12.9 is kept as 12.
    s_isenseClient.timeStamp = (i32)s.timeStamp;
    return 0;
}

// Station 1 is the one that isense_Open configured and isense_Poll reads at index 0.
static void ORQ_CALL isense_ResetHeading(void)
{
    if (s_isenseClient.openCount != 0)
        ((IsdResetHeadingFn)s_isense[ISD_RESET_HEADING])(s_isenseHandle, 1);
}

// The tracker is closed first because the function that closes it lives in the library unloaded at
// the end. The unload happens even with a count of 0, which covers an open that loaded the library
// but found no tracker.
static void ORQ_CALL isense_Close(void)
{
    if (s_isenseClient.openCount != 0)
        ((IsdCloseTrackerFn)s_isense[ISD_CLOSE_TRACKER])(s_isenseHandle);
    s_isenseClient.openCount = 0;
    s_isenseHandle = 0;
    isense_UnloadLibrary();
}

TrackerClient *trk_GetInterSenseClient(void) { return &s_isenseClient; }

// ---- VFX1 ----

static const char *const k_vfxNames[4] = {"VFXOpen", "VFXClose", "VFXZeroSet", "VFXGetTracking"};
// The order must match k_vfxNames, since each value indexes the s_vfx table filled from it.
enum VfxFunction { VFX_OPEN, VFX_CLOSE, VFX_ZERO_SET, VFX_GET_TRACKING };

static OrqModule s_vfxModule;
static void *s_vfx[4];

OrqModule vfx_LoadLibrary(void)
{
    if (!s_vfxModule)
        s_vfxModule = trk_LoadAll("VFXDRIVE.DLL", k_vfxNames, 4, s_vfx);
    return s_vfxModule;
}

static i32 ORQ_CALL vfx_Open(OrqWindow);
static void ORQ_CALL vfx_Close(void);
static void ORQ_CALL vfx_ResetHeading(void);
static i32 ORQ_CALL vfx_Poll(u32);

static TrackerClient s_vfxClient = {
    "VFX1 HMD Client", vfx_Open, vfx_Close, vfx_ResetHeading, vfx_Poll, nullptr, {0, 0, 0}, {0, 0, 0}, {0}, {0}, 0, 0};

// Ignores the window and succeeds once the library has loaded with its four functions. Setting
// openCount is what enables the other calls.
static i32 ORQ_CALL vfx_Open(OrqWindow)
{
    if (!vfx_LoadLibrary())
        return -1;
    s_vfxClient.openCount = 1;
    ((VfxCallFn)s_vfx[VFX_OPEN])();
    return 0;
}

static i32 ORQ_CALL vfx_Poll(u32)
{
    if (s_vfxClient.openCount != 0) {
        // Zeroed so that an output the library leaves alone reads as 0. The three values are
        // stored unscaled, unlike the InterSense angles, and the client's position and buttons are
        // not touched.
        i32 a = 0, b = 0, c = 0;
        ((VfxGetTrackingFn)s_vfx[VFX_GET_TRACKING])(&a, &b, &c);
        s_vfxClient.angles[0] = a;
        s_vfxClient.angles[1] = b;
        s_vfxClient.angles[2] = c;
    }
    return 0;
}

static void ORQ_CALL vfx_ResetHeading(void)
{
    if (s_vfxClient.openCount != 0)
        ((VfxCallFn)s_vfx[VFX_ZERO_SET])();
}

// Does nothing unless open, so closing twice is harmless. VFXClose must run before the table is
// cleared and the module freed.
static void ORQ_CALL vfx_Close(void)
{
    if (s_vfxClient.openCount == 0)
        return;
    ((VfxCallFn)s_vfx[VFX_CLOSE])();
    s_vfxClient.openCount = 0;
    memset(s_vfx, 0, sizeof s_vfx);
    sys_FreeLibrary(s_vfxModule);
    s_vfxModule = nullptr;
}

TrackerClient *trk_GetVfx1Client(void) { return &s_vfxClient; }

// ---- The choice ----

TrackerClient *trk_Startup(OrqWindow window)
{
    // VFX1 is tried first and InterSense only if that fails. The result is never null: with
    // neither present the InterSense client stays selected, and its count of 0 makes polling and
    // heading reset do nothing.
    g_sys.tracker = &s_vfxClient;
    if (s_vfxClient.Open(window) != 0) {
        g_sys.tracker = &s_isenseClient;
        if (s_isenseClient.Open(window) != 0)
            sys_Log("No head tracker found");
    }
    return g_sys.tracker;
}

void trk_Shutdown(void)
{
    if (g_sys.tracker)
        g_sys.tracker->Close();
    // Cleared after closing, so a second shutdown finds no client and skips the call.
    g_sys.tracker = nullptr;
}
