// Head-tracker clients: records that drive an outside vendor library loaded
// at run time (InterSense over ISENSE.DLL, VFX1 over VFXDRIVE.DLL) and whose
// state callers read directly. SystemContext.tracker points at the chosen
// one. A machine without the vendor libraries runs with no tracker: Open
// then gives -1 and the client reports no data.
#ifndef ORQ_TRACKER_H
#define ORQ_TRACKER_H

#include "orq_types.h"

struct TrackerClient {
    const char *name; // "InterSense HMD Client" / "VFX1 HMD Client"; InterSense: the model's name once open
    i32(ORQ_CALL *Open)(OrqWindow window); // 0, or -1 with no library, a function missing or no tracker
    void(ORQ_CALL *Close)(void);           // closes the tracker and frees the library
    void(ORQ_CALL *ResetHeading)(void);
    i32(ORQ_CALL *Poll)(u32 ignored); // 0; copies the device's state below while open
    void *device;                     // InterSense: address of the open tracker handle
    i32 angles[3];                    // InterSense: degrees x 65535 / 360, truncated; VFX1: as reported
    float position[3];                // InterSense station position
    u8 buttons[8];                    // 0x80 pressed
    u8 previousButtons[8];            // buttons of the previous poll
    u32 openCount;                    // 0 closed; InterSense: open trackers; VFX1: 1
    i32 timeStamp;                    // InterSense time stamp, truncated
};

TrackerClient *trk_GetInterSenseClient(void);
TrackerClient *trk_GetVfx1Client(void);

// The start-up choice: the VFX1 client becomes SystemContext's tracker and
// is opened; when that fails the InterSense client takes its place and is
// opened, and stays whatever its Open returns. Returns the tracker.
TrackerClient *trk_Startup(OrqWindow window);
// Closes SystemContext's tracker (if any) and forgets it.
void trk_Shutdown(void);

// The vendor libraries: the module, or 0 when the file is missing or lacks
// one of the functions (it is then freed again).
OrqModule isense_LoadLibrary(void);
void isense_UnloadLibrary(void);
OrqModule vfx_LoadLibrary(void);
// InterSense model names by model number; "Unknown" for any other.
const char *isense_GetModelName(u32 model);

#endif
