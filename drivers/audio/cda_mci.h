// The CD-audio driver's way to the system: every MCI command, auxiliary
// device call and clock reading goes through this table, so that a test can
// put a scripted device in place of the real one.
#ifndef SONVI_CDA_MCI_H
#define SONVI_CDA_MCI_H

#include <windows.h>
#include <mmsystem.h>
#include <time.h>

struct CdMciTable {
    MCIERROR(WINAPI *sendCommand)(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR params);
    UINT(WINAPI *auxGetNumDevs)(void);
    MMRESULT(WINAPI *auxGetDevCaps)(UINT_PTR device, LPAUXCAPSA caps, UINT size);
    MMRESULT(WINAPI *auxSetVolume)(UINT device, DWORD volume);
    clock_t (*clock)(void);
};

// The table in use: the real winmm functions and the C run-time clock
// unless a test installs its own (null puts the real one back).
extern const CdMciTable *g_cdMci;
void cda_UseMci(const CdMciTable *table);

#endif
