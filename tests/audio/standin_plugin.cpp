// A stand-in audio plug-in for the loader tests, built in variants:
// STANDIN_VERSION sets what ORQA_GetVersion answers, STANDIN_NO_GET_DRIVER
// and STANDIN_NO_GET_VERSION leave out an export, STANDIN_NO_RECORD makes
// ORQA_GetDriver give no record, STANDIN_OPEN_RESULT sets what Open
// answers. The record it gives carries the file's own name, so a test can
// tell which copy the loader bound; Resume counts its calls in the record's
// reserved word, SetVoiceCount stores the count in the audio state as the
// record promises and
// Close leaves "closed" in the context's last-error text.
#include "audio.h"
#include "system_context.h"

#include <string.h>

#include "standin_name.h"

#ifndef STANDIN_VERSION
#define STANDIN_VERSION AUDIO_INTERFACE_VERSION
#endif

#ifndef STANDIN_OPEN_RESULT
#define STANDIN_OPEN_RESULT 0
#endif

namespace {

SystemContext *s_context;

[[maybe_unused]] AudioDriver s_record = {};

[[maybe_unused]] i32 ORQ_CALL standinOpen(OrqWindow) { return STANDIN_OPEN_RESULT; }
[[maybe_unused]] void ORQ_CALL standinClose(void) { strcpy(s_context->lastError, "closed"); }
[[maybe_unused]] void ORQ_CALL standinResume(void) { s_record.reserved++; }
[[maybe_unused]] void ORQ_CALL standinSetVoiceCount(i32, i32 n)
{
    s_context->audio->voiceCount = n == 0 ? 16u : ((u32)n & 0xFF);
}

// The file name of this module, without its folder.
[[maybe_unused]] void ownName(char *out, size_t size)
{
    tst_ModuleName(reinterpret_cast<const void *>(&ownName), out, size);
}

} // namespace

#ifndef STANDIN_NO_GET_VERSION
ORQ_EXPORT i32 ORQ_CALL ORQA_GetVersion(void) { return STANDIN_VERSION; }
#endif

#ifndef STANDIN_NO_GET_DRIVER
ORQ_EXPORT AudioDriver *ORQ_CALL ORQA_GetDriver(SystemContext *context)
{
#ifdef STANDIN_NO_RECORD
    (void)context;
    return nullptr;
#else
    s_context = context;
    s_record.Open = standinOpen;
    s_record.Close = standinClose;
    s_record.Resume = standinResume;
    s_record.SetVoiceCount = standinSetVoiceCount;
    ownName(s_record.name, sizeof s_record.name);
    if (context && context->audio)
        context->audio->driver = &s_record;
    return &s_record;
#endif
}
#endif
