// A stand-in VFXDRIVE.DLL for the tests: the four VFX1 functions the client
// looks up, serving the scripted angles and counting every call. Built with
// OMIT_<function> defined, that function is left out.
#include "standin_tracker.h"

#define EXPORT extern "C" __declspec(dllexport)

static StandinScript s_script;
static StandinCalls s_calls;

EXPORT void ORQ_CALL standin_Script(const StandinScript *script) { s_script = *script; }
EXPORT const StandinCalls *ORQ_CALL standin_Calls(void) { return &s_calls; }

EXPORT i32 ORQ_CALL VFXOpen(void)
{
    s_calls.total++;
    s_calls.vfxOpen++;
    return 0;
}

EXPORT i32 ORQ_CALL VFXClose(void)
{
    s_calls.total++;
    s_calls.vfxClose++;
    return 0;
}

EXPORT i32 ORQ_CALL VFXZeroSet(void)
{
    s_calls.total++;
    s_calls.vfxZeroSet++;
    return 0;
}

#if !defined(OMIT_VFXGetTracking)
EXPORT i32 ORQ_CALL VFXGetTracking(i32 *yaw, i32 *pitch, i32 *roll)
{
    s_calls.total++;
    s_calls.vfxGetTracking++;
    *yaw = s_script.vfxAngles[0];
    *pitch = s_script.vfxAngles[1];
    *roll = s_script.vfxAngles[2];
    return 0;
}
#endif
