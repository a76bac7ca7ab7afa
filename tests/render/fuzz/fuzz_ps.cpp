// libFuzzer harness of the ps.1.4 translator: any text through ps_Compile
// with recording stand-ins for the ATI entry points; every register and
// opcode handed to them must be one the name table gives, and every
// message must fit its size.
#include "ps_translate.h"

#include <stdlib.h>
#include <string.h>
#include <string>

static void check(u32 v)
{
    if (v != 0 && !(v >= PS_GL_REG_0 && v < PS_GL_REG_0 + 6) && !(v >= PS_GL_CON_0 && v < PS_GL_CON_0 + 8) &&
        !(v >= PS_GL_TEXTURE0 && v < PS_GL_TEXTURE0 + 8) && v != PS_GL_PRIMARY_COLOR &&
        v != PS_GL_SECONDARY_INTERPOLATOR && !(v >= PS_GL_MOV && v <= PS_GL_DOT2_ADD))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PsAtiCalls calls = {
        [](u32 d, const float *) { check(d); },
        [](u32 d, u32 s, u32) { check(d), check(s); },
        [](u32 d, u32 s, u32) { check(d), check(s); },
        [](u32 op, u32 d, u32, u32, u32 a, u32, u32) { check(op), check(d), check(a); },
        [](u32 op, u32 d, u32, u32, u32 a, u32, u32, u32 b, u32, u32) { check(op), check(d), check(a), check(b); },
        [](u32 op, u32 d, u32, u32, u32 a, u32, u32, u32 b, u32, u32, u32 c, u32, u32) {
            check(op), check(d), check(a), check(b), check(c);
        },
        [](u32 op, u32 d, u32, u32 a, u32, u32) { check(op), check(d), check(a); },
        [](u32 op, u32 d, u32, u32 a, u32, u32, u32 b, u32, u32) { check(op), check(d), check(a), check(b); },
        [](u32 op, u32 d, u32, u32 a, u32, u32, u32 b, u32, u32, u32 c, u32, u32) {
            check(op), check(d), check(a), check(b), check(c);
        },
    };
    const std::string text((const char *)data, size);
    const i32 r = ps_Compile(text.c_str(), &calls);
    if (r < -1 || r > 1)
        abort();
    for (i32 i = 0; i < ps_ErrorCount(); i++)
        if (strlen(ps_GetError(i)) >= PS_ERROR_SIZE)
            abort();
    if (ps_ErrorCount() > PS_MAX_ERRORS)
        abort();
    return 0;
}
