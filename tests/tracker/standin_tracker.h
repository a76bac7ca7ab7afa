// The control side of the stand-in tracker libraries (ISENSE.DLL and
// VFXDRIVE.DLL built from standin_isense.cpp and standin_vfx.cpp, for the
// tests only): a script of what the device reports, and a count of every
// vendor function called. Both are exported as "standin_Script" and
// "standin_Calls".
#ifndef STANDIN_TRACKER_H
#define STANDIN_TRACKER_H

#include "orq_types.h"

struct StandinScript {
    i32 opens;            // 0: the tracker does not open
    u32 model;            // InterSense tracker model number
    u16 openTrackers;     // InterSense: what ISD_NumOpenTrackers reports
    float orientation[3]; // InterSense: degrees
    float position[3];    // InterSense
    float timeStamp;      // InterSense: seconds
    u8 buttons;           // InterSense: bit i pressed = button i
    i32 vfxAngles[3];     // VFX1: what VFXGetTracking reports
};

struct StandinCalls {
    i32 total; // every vendor function
    i32 open, close, getData, resetHeading, setStation;
    i32 vfxOpen, vfxClose, vfxZeroSet, vfxGetTracking;
    u16 resetStation;                                 // station of the last ISD_ResetHeading
    u16 configStation;                                // station of the last ISD_SetStationConfig
    i32 compass, angleFormat, timeStamped, getInputs; // as last written
};

typedef void(ORQ_CALL *StandinScriptFn)(const StandinScript *script);
typedef const StandinCalls *(ORQ_CALL *StandinCallsFn)(void);

#endif
