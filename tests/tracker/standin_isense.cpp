// A stand-in ISENSE.DLL for the tests: exports the InterSense functions the
// client looks up over our own declarations of the vendor records, serves
// the scripted model, angles, position, time stamp and buttons, and counts
// every call. Built with OMIT_<function> defined, that function is left
// out.
#include <string.h>

#include "standin_tracker.h"
#include "tracker_vendor.h"

// Plays the part of the tracker driver from two static records: the script a test hands in and the
// counts it reads back. Each vendor function adds to the total before doing anything else, while
// the two control functions are not counted, so a test can prove that a client made no vendor call
// at all. The records live as long as the library stays loaded.
#define EXPORT extern "C" __declspec(dllexport)

static StandinScript s_script;
static StandinCalls s_calls;

// Copies the whole script, so a test that changes its own struct must call this again for the
// change to show.
EXPORT void ORQ_CALL standin_Script(const StandinScript *script) { s_script = *script; }
// Hands out the live record, so a pointer fetched once keeps showing new counts until the library
// is unloaded.
EXPORT const StandinCalls *ORQ_CALL standin_Calls(void) { return &s_calls; }

#if !defined(OMIT_ISD_OpenTracker)
// The handle is 7 when the script lets the tracker open and 0 when it does not; the attempt is
// counted either way.
EXPORT IsdHandle ORQ_CALL ISD_OpenTracker(OrqWindow, i32, i32, i32)
{
    s_calls.total++;
    s_calls.open++;
    return s_script.opens ? 7 : 0;
}
#endif

EXPORT i32 ORQ_CALL ISD_OpenAllTrackers(OrqWindow, IsdHandle *, i32, i32)
{
    s_calls.total++;
    return 0;
}

EXPORT i32 ORQ_CALL ISD_CloseTracker(IsdHandle)
{
    s_calls.total++;
    s_calls.close++;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_GetCommInfo(IsdHandle, void *)
{
    s_calls.total++;
    return 1;
}

// Fills in the model alone and leaves the other fields as the caller had them.
EXPORT i32 ORQ_CALL ISD_GetTrackerConfig(IsdHandle, IsdTrackerConfig *config, i32)
{
    s_calls.total++;
    config->trackerModel = s_script.model;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_SetTrackerConfig(IsdHandle, IsdTrackerConfig *, i32)
{
    s_calls.total++;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_GetStationConfig(IsdHandle, IsdStationConfig *config, u16 station, i32)
{
    s_calls.total++;
    config->id = station;
    // Compass and angle format start at 2, values the client is expected to change, so a test can
    // tell its settings from these.
    config->compass = 2;
    config->angleFormat = 2;
    return 1;
}

// Keeps only the latest settings, and setStation tells how often they were written.
EXPORT i32 ORQ_CALL ISD_SetStationConfig(IsdHandle, IsdStationConfig *config, u16 station, i32)
{
    s_calls.total++;
    s_calls.setStation++;
    s_calls.configStation = station;
    s_calls.compass = config->compass;
    s_calls.angleFormat = config->angleFormat;
    s_calls.timeStamped = config->timeStamped;
    s_calls.getInputs = config->getInputs;
    return 1;
}

#if !defined(OMIT_ISD_GetData)
EXPORT i32 ORQ_CALL ISD_GetData(IsdHandle, IsdTrackerData *data)
{
    s_calls.total++;
    s_calls.getData++;
    // Only the first station's record is filled.
    IsdStationData &s = data->station[0];
    for (int i = 0; i < 3; i++) {
        s.orientation[i] = s_script.orientation[i];
        s.position[i] = s_script.position[i];
    }
    s.timeStamp = s_script.timeStamp;
    // Spreads the bits over the array, one button each: 0x05 sets entries 0 and 2 to 1 and the
    // rest to 0.
    for (int i = 0; i < ISD_MAX_BUTTONS; i++)
        s.buttons[i] = (s_script.buttons >> i) & 1;
    return 1;
}
#endif

EXPORT i32 ORQ_CALL ISD_GetCameraData(IsdHandle, void *)
{
    s_calls.total++;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_SendScript(IsdHandle, const char *)
{
    s_calls.total++;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_NumOpenTrackers(u16 *count)
{
    s_calls.total++;
    *count = s_script.openTrackers;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_OpenConfigWindow(IsdHandle)
{
    s_calls.total++;
    return 1;
}

EXPORT i32 ORQ_CALL ISD_ResetAngles(IsdHandle, float, float, float)
{
    s_calls.total++;
    return 1;
}

#if !defined(OMIT_ISD_ResetHeading)
EXPORT i32 ORQ_CALL ISD_ResetHeading(IsdHandle, u16 station)
{
    s_calls.total++;
    s_calls.resetHeading++;
    s_calls.resetStation = station;
    return 1;
}
#endif
