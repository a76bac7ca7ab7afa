// libFuzzer harness of the language-file reader: any bytes parsed as a
// language file's text, then every entry read.
#include "lang.h"
#include "system_context.h"

#include <stdint.h>
#include <string.h>
#include <vector>

static void ORQ_CALL fuzz_Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_sys.printHook = fuzz_Quiet;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    lang_Parse(text.data());
    size_t total = strlen(g_language.name);
    for (i32 i = 0; i < LANG_MAX_ENTRIES; ++i)
        if (lang_Text(i))
            total += strlen(lang_Text(i));
    volatile size_t sink = total;
    (void)sink;
    lang_Free();
    return 0;
}
