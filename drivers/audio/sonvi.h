// Shared pieces of the sonvi_ds8 plug-in: its three records' installers
// and the slot that answers 0.
#ifndef SONVI_H
#define SONVI_H

#include "audio.h"

i32 ORQ_CALL ds_ReturnZero(void);

ORQ_EXPORT i32 ORQ_CALL ORQA_GetVersion(void);
ORQ_EXPORT AudioDriver *ORQ_CALL ORQA_GetDriver(SystemContext *context);
ORQ_EXPORT CdAudioDriver *ORQ_CALL ORQA_GetCDADriver(SystemContext *context);
ORQ_EXPORT MidiDriver *ORQ_CALL ORQA_GetMidiDriver(SystemContext *context);

#endif
