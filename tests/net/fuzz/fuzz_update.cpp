// libFuzzer harness of the update-information reader and with it the XML
// reader: any bytes read as the update file, asked for two product ids.
#include <string.h>

#include "fuzz_common.h"
#include "net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!fuzz_WriteInput(data, size))
        return 0;
    g_sys.fileSystem = g_sys.diskFileSystem;
    static const char *const ids[2] = {"halcyra", ""};
    for (const char *id : ids) {
        UpdateInfo info;
        memset(&info, 0x55, sizeof info);
        info.changes[511] = info.infoUrl[255] = info.version[31] = info.lastRelease[15] = '\0';
        update_Parse(fuzz_Path(), id, &info);
        // Every field must still be terminated inside itself.
        if (strlen(info.changes) > 511 || strlen(info.infoUrl) > 255 || strlen(info.version) > 31 ||
            strlen(info.lastRelease) > 15)
            __builtin_trap();
    }
    return 0;
}
