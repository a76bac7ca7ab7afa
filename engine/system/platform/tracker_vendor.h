// Our own declarations of what the head trackers' vendor libraries offer:
// the exported functions the clients call and the records they pass, with
// only the fields the clients read or write. The libraries' real layouts
// are their own; each record carries spare room after the named fields so
// that a library writing more than we name stays inside it.
#ifndef ORQ_TRACKER_VENDOR_H
#define ORQ_TRACKER_VENDOR_H

#include "orq_types.h"

// ---- InterSense (ISENSE.DLL) ----

typedef i32 IsdHandle; // 0: no tracker

#define ISD_MAX_STATIONS 8
#define ISD_MAX_BUTTONS 8
#define ISD_EULER 1 // angle format: yaw, pitch, roll in degrees

struct IsdTrackerConfig {
    u32 trackerType;
    u32 trackerModel; // 1 .. 11, see isense_GetModelName
    u32 spare[62];
};

struct IsdStationConfig {
    u32 id;
    i32 state;
    i32 compass;     // 0 off
    i32 angleFormat; // ISD_EULER
    i32 timeStamped; // 1: data carries time stamps
    i32 getInputs;   // 1: data carries the buttons
    u32 spare[58];
};

struct IsdStationData {
    float orientation[4]; // Euler: yaw, pitch, roll in degrees
    float position[3];
    float timeStamp;              // seconds
    i32 buttons[ISD_MAX_BUTTONS]; // non-zero pressed
    u32 spare[48];
};

struct IsdTrackerData {
    IsdStationData station[ISD_MAX_STATIONS]; // station n at index n - 1
};

typedef IsdHandle(ORQ_CALL *IsdOpenTrackerFn)(OrqWindow window, i32 commPort, i32 infoScreen, i32 verbose);
typedef i32(ORQ_CALL *IsdCloseTrackerFn)(IsdHandle handle);
typedef i32(ORQ_CALL *IsdNumOpenTrackersFn)(u16 *count);
typedef i32(ORQ_CALL *IsdGetTrackerConfigFn)(IsdHandle handle, IsdTrackerConfig *config, i32 verbose);
typedef i32(ORQ_CALL *IsdStationConfigFn)(IsdHandle handle, IsdStationConfig *config, u16 station, i32 verbose);
typedef i32(ORQ_CALL *IsdGetDataFn)(IsdHandle handle, IsdTrackerData *data);
typedef i32(ORQ_CALL *IsdResetHeadingFn)(IsdHandle handle, u16 station);

// ---- VFX1 (VFXDRIVE.DLL) ----

typedef i32(ORQ_CALL *VfxCallFn)(void); // VFXOpen, VFXClose, VFXZeroSet
typedef i32(ORQ_CALL *VfxGetTrackingFn)(i32 *yaw, i32 *pitch, i32 *roll);

#endif
