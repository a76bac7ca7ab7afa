// A stand-in display-driver file for the loader tests, built in variants:
// STANDIN_VERSION sets what zeg_GetVersion answers, STANDIN_NO_GET_DRIVER
// and STANDIN_NO_GET_VERSION leave out an export, STANDIN_NO_INSTALL makes
// zeg_GetDriver install nothing. A record that is installed carries the
// file's own name in its name field, so a test can tell which copy the
// loader bound; OpenDisplay answers the low byte of the open argument it is
// given, and bit 0x100 of that argument makes CloseDisplay answer 0.
#include "display.h"
#include "system_context.h"

#include <string.h>

#include "standin_name.h"

#ifndef STANDIN_VERSION
#define STANDIN_VERSION DISPLAY_INTERFACE_VERSION
#endif

namespace {

[[maybe_unused]] SystemContext *s_context;
i32 s_closeAnswer = 1;

intptr_t ORQ_CALL standinLock(void) { return 0; }
void ORQ_CALL standinVoid(void) {}
DisplayMode *ORQ_CALL standinEnumModes(i32) { return nullptr; }
i32 ORQ_CALL standinSetMode(u32) { return 0; }
u32 ORQ_CALL standinFindMode(i32, i32, i32, i32) { return 1; }
i32 ORQ_CALL standinCreateSurfaces(i32) { return 0; }
i32 ORQ_CALL standinClose(void) { return s_closeAnswer; }
i32 ORQ_CALL standinOpen(OrqWindow, i32 arg) { return arg & 0xFF; }
i32 ORQ_CALL standinWindowEvent(i32, i32, i32) { return 0; }
i32 ORQ_CALL standinGetInfo(u32, void *) { return 1; }

[[maybe_unused]] DisplayDriver s_record = {
    nullptr,
    standinLock,
    standinVoid,
    standinVoid,
    standinVoid,
    standinEnumModes,
    standinSetMode,
    standinFindMode,
    standinCreateSurfaces,
    standinVoid,
    standinClose,
    standinOpen,
    standinWindowEvent,
    standinGetInfo,
    "",
    0,
    0,
    0,
};

// The file name of this module, without its folder.
[[maybe_unused]] void ownName(char *out, size_t size)
{
    tst_ModuleName(reinterpret_cast<const void *>(&ownName), out, size);
}

} // namespace

#ifndef STANDIN_NO_GET_VERSION
ORQ_EXPORT i32 ORQ_CALL zeg_GetVersion(void) { return STANDIN_VERSION; }
#endif

#ifndef STANDIN_NO_GET_DRIVER
ORQ_EXPORT void *ORQ_CALL zeg_GetDriver(SystemContext *context)
{
    s_context = context;
#ifndef STANDIN_NO_INSTALL
    ownName(s_record.name, sizeof s_record.name);
    // The open argument's bit 0x100 asks CloseDisplay to keep the module.
    s_closeAnswer = (context->displayOpenArg & 0x100) ? 0 : 1;
    context->display->driver = &s_record;
#endif
    return &s_record;
}
#endif
